// editor-shot: renders the editor offscreen and writes a PNG.
//   editor-shot [--width W --height H] [--scale S] [--program N]
//               [--set SYMBOL=VALUE]... [--hover PARAM] --out FILE.png
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "EditorShot.hpp"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: editor-shot [--width W --height H] [--scale S] [--program N]\n"
                 "                   [--set SYMBOL=VALUE]... [--hover PARAM] --out FILE.png\n");
}

// Locale-independent number reading.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* const begin = text.c_str();
    const char* const end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

int main(int argc, char** argv)
{
    editorshot::Options options;
    std::string out;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](std::string& value) {
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--width" && next(value) && parseNumber(value, options.width)) {
        } else if (arg == "--height" && next(value) && parseNumber(value, options.height)) {
        } else if (arg == "--scale" && next(value) && parseNumber(value, options.scale) && options.scale > 0.0) {
        } else if (arg == "--program" && next(value) && parseNumber(value, options.program)) {
        } else if (arg == "--out" && next(value)) {
            out = value;
        } else if (arg == "--hover" && next(value)) {
            options.hover = editorshot::parameterIndexFromText(value);
            if (options.hover < 0) {
                std::fprintf(stderr, "editor-shot: unknown parameter '%s'\n", value.c_str());
                return 2;
            }
        } else if (arg == "--set" && next(value)) {
            const size_t eq = value.find('=');
            float number = 0.0f;
            const int index = eq == std::string::npos ? -1 : editorshot::parameterIndexFromText(value.substr(0, eq));
            if (index < 0 || !parseNumber(value.substr(eq + 1), number)) {
                std::fprintf(stderr, "editor-shot: bad --set '%s'\n", value.c_str());
                return 2;
            }
            options.values.emplace_back(static_cast<uint32_t>(index), number);
        } else {
            std::fprintf(stderr, "editor-shot: bad argument '%s'\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (out.empty() || (options.width == 0) != (options.height == 0)) {
        usage();
        return 2;
    }

    editorshot::Image image;
    std::string error;
    if (!editorshot::render(options, image, error)) {
        std::fprintf(stderr, "editor-shot: %s\n", error.c_str());
        return 1;
    }
    if (!editorshot::writePng(out, image)) {
        std::fprintf(stderr, "editor-shot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %ux%u\n", out.c_str(), image.width, image.height);
    return 0;
}
