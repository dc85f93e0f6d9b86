#include "Vst3BundlePath.hpp"

#include "Vst3Platform.hpp"

#if QR_VST3_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vst3 {

std::string bundlePathFromModulePath(const std::string& modulePath, char separator) {
    std::string path = modulePath;
    for (int cut = 0; cut < 2; ++cut) {
        const size_t at = path.rfind(separator);
        if (at == std::string::npos)
            return "error";
        path.erase(at);
    }
    const std::string contents = std::string(1, separator) + "Contents";
    if (path.size() < contents.size() || path.compare(path.size() - contents.size(), contents.size(), contents) != 0)
        return "error";
    path.erase(path.size() - contents.size());
    return path;
}

std::string currentModulePath() {
#if QR_VST3_WINDOWS
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&currentModulePath), &module))
        return std::string();
    char buffer[4096];
    const DWORD n = GetModuleFileNameA(module, buffer, sizeof(buffer));
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&currentModulePath), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return std::string(info.dli_fname);
#endif
}

}  // namespace vst3
