#include "PlatformWindowFactory.hpp"

#include <cstring>
#include <string>

namespace KitPlatform {
namespace {

struct InstalledFactory {
    std::string api;
    PlatformWindowFactory make;
};

InstalledFactory& installed()
{
    static InstalledFactory factory;
    return factory;
}

bool sameApi(const char* a, const std::string& b) noexcept
{
    return a != nullptr && !b.empty() && b == a;
}

}  // namespace

// No build has windows of its own yet: the win32 window comes with the
// Windows build.
bool hasBuiltinWindowApi(const char*) noexcept { return false; }

bool canCreatePlatformWindow(const char* api) noexcept
{
    const InstalledFactory& f = installed();
    if (f.make && sameApi(api, f.api))
        return true;
    return hasBuiltinWindowApi(api);
}

std::unique_ptr<PlatformWindow> createPlatformWindow(const char* api, void* parent, uint32_t width,
                                                     uint32_t height) noexcept
{
    try {
        const InstalledFactory& f = installed();
        if (f.make && sameApi(api, f.api))
            return f.make(api, parent, width, height);
    } catch (...) {
    }
    return nullptr;
}

void setPlatformWindowFactory(const char* api, PlatformWindowFactory factory)
{
    InstalledFactory& f = installed();
    f.api = api != nullptr ? api : "";
    f.make = std::move(factory);
}

}  // namespace KitPlatform
