// PNG writing and reading, and image comparison for screenshot tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kitgfx {

// Straight (not premultiplied) RGBA8, row-major.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Un-premultiplies a premultiplied RGBA8 frame.
Image imageFromPremultiplied(const uint8_t* pixels, int width, int height);

// Writes opaque RGB when every pixel is opaque, else RGBA. Returns false on failure.
bool writePng(const std::string& path, const Image& image);
// The same PNG file's bytes in memory, for a writer that checks the whole
// write (stb's file writer does not see a failed close).
bool encodePng(const Image& image, std::vector<uint8_t>& bytes);
// Writes a premultiplied frame (un-premultiplied on the way).
bool writePremultipliedPng(const std::string& path, const uint8_t* pixels, int width, int height);
// Reads any PNG as straight RGBA8.
bool readPng(const std::string& path, Image& out);

struct CompareResult {
    bool sizeMatches = false;
    long differingPixels = 0;   // pixels with a channel difference above the tolerance
    int maxDifference = 0;      // largest channel difference over all pixels
    bool passed = false;        // sizes match and differingPixels <= the allowed count
};

// Compares channel by channel. When the comparison fails and diffPath is not
// empty, writes a difference image there: differing pixels red, the rest a faded
// copy of the expected image.
CompareResult compareImages(const Image& actual, const Image& expected, int tolerance,
                            long maxDifferingPixels, const std::string& diffPath = std::string());

} // namespace kitgfx
