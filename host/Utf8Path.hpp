// Paths and arguments as UTF-8 text on every platform. Windows hands a
// program its arguments in the ANSI code page, which cannot hold every file
// name; the wide command line can.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plughost {

// A filesystem path from UTF-8 text (wide on Windows).
std::filesystem::path pathFromUtf8(const std::string& utf8);

// The program's arguments as UTF-8, argv[0] included.
std::vector<std::string> utf8Arguments(int argc, char** argv);

#ifdef _WIN32
std::wstring wideFromUtf8(const std::string& utf8);
std::string utf8FromWide(const std::wstring& wide);
#endif

}  // namespace plughost
