// Renders the plug-in's editor offscreen, through the kit's editor bridge, as
// a module would open it: used by the editor-shot tool and the screenshot
// tests, so both draw the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace editorshot {

struct Options {
    uint32_t width = 0;   // 0: the editor's own size
    uint32_t height = 0;
    double scale = 1.0;   // given to the editor as the host's content scale
    int program = -1;     // -1: program 0 with the defaults
    std::vector<std::pair<uint32_t, float>> values;  // applied after the program
    int hover = -1;       // parameter index of the knob to hover, -1 none
};

// Straight (not premultiplied) RGBA8, row-major.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgba;
};

// Parameter index for a symbol or a number, or -1.
int parameterIndexFromText(const std::string& text);

bool render(const Options& options, Image& image, std::string& error);

// Writes the image to the UTF-8 path; false, with *error naming the file,
// when any part of the write fails (the final flush and close included).
bool writePng(const std::string& path, const Image& image, std::string* error = nullptr);
bool readPng(const std::string& path, Image& image);

}  // namespace editorshot
