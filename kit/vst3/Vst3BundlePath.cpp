/*
 * Finds the folder of the bundle that holds the running module. currentModulePath asks the
 * operating system for the file that contains this very function, so it names the plug-in's own
 * library rather than the host's executable. bundlePathFromModulePath then trims such a path down
 * to the bundle's root. The two functions share no state; a caller passes the first one's result,
 * with the platform's separator, to the second.
 */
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
    // Two cuts drop the file name and then its folder. For example, "/x/P.vst3/Contents/arch/P.so"
    // with '/' becomes "/x/P.vst3/Contents", and then "/x/P.vst3" once the "/Contents" ending is
    // removed.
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
    // The wide name, converted to UTF-8: the ANSI one loses every character
    // outside the user's code page ("Música", Cyrillic folder names).
    HMODULE module = nullptr;
    // Looking up by an address inside this function finds the module that holds it. Leaving the
    // reference count unchanged means no matching free call is needed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&currentModulePath), &module))
        return std::string();
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &wide[0], static_cast<DWORD>(wide.size()));
        if (n == 0)
            return std::string();
        // A result equal to the buffer size means the name was cut short, so the buffer doubles
        // (260, 520, and so on) until the name fits or the size reaches the cap.
        if (n < wide.size()) {
            wide.resize(n);
            break;
        }
        if (wide.size() >= 32768)  // the longest path Windows has
            return std::string();
        wide.resize(wide.size() * 2);
    }
    // The first call only measures the UTF-8 length; the second call fills a string of exactly
    // that size.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
#else
    Dl_info info{};
    // dladdr on this function's address names the shared object that holds it, not the host
    // program.
    if (dladdr(reinterpret_cast<void*>(&currentModulePath), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return std::string(info.dli_fname);
#endif
}

}  // namespace vst3
