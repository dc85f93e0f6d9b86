/*
 * Chooses who makes a window for a window API. A factory installed through
 * setPlatformWindowFactory is asked first, and only for the API it was installed with. After that
 * come the build's own win32 windows. The installed factory lives in one process-wide slot that
 * every query reads.
 */
#include "PlatformWindowFactory.hpp"

#include <cstring>
#include <string>

#ifdef _WIN32
#include "win32/Win32Window.hpp"
#endif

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
    // An empty stored API matches nothing, so a factory installed with a null API is never chosen.
    return a != nullptr && !b.empty() && b == a;
}

}  // namespace

bool hasBuiltinWindowApi(const char* api) noexcept
{
#ifdef _WIN32
    return api != nullptr && std::strcmp(api, "win32") == 0;
#else
    (void)api;
    return false;
#endif
}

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
    // Exceptions from the factory or from window creation become a null result.
    try {
        const InstalledFactory& f = installed();
        if (f.make && sameApi(api, f.api))
            return f.make(api, parent, width, height);
#ifdef _WIN32
        if (hasBuiltinWindowApi(api))
            return createWin32Window(parent, width, height);
#endif
    } catch (...) {
    }
    return nullptr;
}

double estimateDisplayScale(const char* api, void* parent) noexcept
{
    const InstalledFactory& f = installed();
    // Installed factories give no estimate, so the answer is 0, meaning unknown.
    if (f.make && sameApi(api, f.api))
        return 0.0;
#ifdef _WIN32
    if (hasBuiltinWindowApi(api))
        return win32DisplayScale(parent);
#endif
    (void)parent;
    return 0.0;
}

void setPlatformWindowFactory(const char* api, PlatformWindowFactory factory)
{
    InstalledFactory& f = installed();
    f.api = api != nullptr ? api : "";
    f.make = std::move(factory);
}

}  // namespace KitPlatform
