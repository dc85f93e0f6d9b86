/*
 * Converts between UTF-8 and UTF-16 with the Win32 conversion calls, and builds paths and argument
 * lists from UTF-8. On Windows, paths are made from wide strings, and arguments are read again
 * from the wide command line rather than from argv. On other platforms the text passes through as
 * bytes.
 */
#include "Utf8Path.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace plughost {

#ifdef _WIN32

std::wstring wideFromUtf8(const std::string& utf8) {
    if (utf8.empty())
        return std::wstring();
    // The first call only measures. Passing the size excludes a terminator, so the result holds
    // exactly n characters, and a failed conversion (n of 0) gives an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string utf8FromWide(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::filesystem::path pathFromUtf8(const std::string& utf8) { return std::filesystem::path(wideFromUtf8(utf8)); }

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be parsed, the ANSI argv is used as it is.
    if (wide == nullptr) {
        args.assign(argv, argv + argc);
        return args;
    }
    for (int i = 0; i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    // The array from CommandLineToArgvW is released with a single LocalFree.
    LocalFree(wide);
    return args;
}

#else

std::filesystem::path pathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

// Here argv's bytes are taken as UTF-8, unchanged.
std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

#endif

}  // namespace plughost
