/*
 * Converts the renderer's premultiplied frames into straight RGBA images, writes and reads PNG
 * files through stb_image_write and stb_image, and compares images pixel by pixel for screenshot
 * tests. writePng and encodePng share one helper that checks the buffer size and drops the alpha
 * channel when every pixel is opaque, so only the final sink differs between them. compareImages
 * writes a difference PNG through writePng only when the comparison fails and a path was given.
 */
#include "gfx/Image.hpp"

#include <algorithm>
#include <cstdlib>

// File names are UTF-8 on every platform (wide-character opens on Windows).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_WINDOWS_UTF8
#include <stb_image.h>

namespace kitgfx {

Image imageFromPremultiplied(const uint8_t* px, int width, int height)
{
    Image img;
    if (px == nullptr || width <= 0 || height <= 0)
        return img;
    img.width = width;
    img.height = height;
    // Width and height are positive here; px must hold at least width*height*4 bytes.
    const size_t n = static_cast<size_t>(width) * height;
    img.rgba.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = px + i * 4;
        uint8_t* d = img.rgba.data() + i * 4;
        const unsigned a = s[3];
        // Full and zero alpha need no division. Zero alpha forces black, so transparent pixels
        // carry no colour.
        if (a == 255 || a == 0) {
            d[0] = a ? s[0] : 0;
            d[1] = a ? s[1] : 0;
            d[2] = a ? s[2] : 0;
        } else {
            // Rounds to nearest and caps at 255 when a premultiplied value exceeds its alpha:
            // value 64 at alpha 128 gives (16320+64)/128 = 128.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a));
        }
        d[3] = static_cast<uint8_t>(a);
    }
    return img;
}

namespace {

void appendBytes(void* context, void* data, int size)
{
    // context is the byte vector handed to stbi_write_png_to_func; each chunk of output is
    // appended to it.
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

// Calls write(components, pixels, stride) with opaque RGB when every pixel
// is opaque, else with the RGBA pixels.
template <typename WriteFn>
bool writeEitherLayout(const Image& image, WriteFn&& write)
{
    // Rejects an empty size and a pixel buffer shorter than width*height*4; any extra bytes are
    // ignored.
    if (image.width <= 0 || image.height <= 0
        || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return false;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    bool opaque = true;
    // The scan stops at the first pixel that is not opaque.
    for (size_t i = 0; i < n && opaque; ++i)
        opaque = image.rgba[i * 4 + 3] == 255;
    if (opaque) {
        std::vector<uint8_t> rgb(n * 3);
        for (size_t i = 0; i < n; ++i) {
            rgb[i * 3 + 0] = image.rgba[i * 4 + 0];
            rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
            rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
        }
        // The stride is the byte count of one row in the layout being passed.
        return write(3, rgb.data(), image.width * 3);
    }
    return write(4, image.rgba.data(), image.width * 4);
}

} // namespace

bool writePng(const std::string& path, const Image& image)
{
    return writeEitherLayout(image, [&](int components, const uint8_t* pixels, int stride) {
        return stbi_write_png(path.c_str(), image.width, image.height, components, pixels, stride) != 0;
    });
}

bool encodePng(const Image& image, std::vector<uint8_t>& bytes)
{
    // Cleared first, so the result holds only the bytes of this encode.
    bytes.clear();
    return writeEitherLayout(image, [&](int components, const uint8_t* pixels, int stride) {
        return stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, components, pixels, stride)
               != 0;
    });
}

bool writePremultipliedPng(const std::string& path, const uint8_t* pixels, int width, int height)
{
    return writePng(path, imageFromPremultiplied(pixels, width, height));
}

bool readPng(const std::string& path, Image& out)
{
    int w = 0, h = 0, comp = 0;
    // Asks for 4 channels, so grey, RGB and palette images all come back as RGBA8.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (data == nullptr)
        return false;
    out.width = w;
    out.height = h;
    // The pixels are copied out because the stb buffer must be released with stbi_image_free.
    out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

CompareResult compareImages(const Image& actual, const Image& expected, int tolerance, long maxDifferingPixels,
                            const std::string& diffPath)
{
    CompareResult r;
    r.sizeMatches = actual.width == expected.width && actual.height == expected.height
                    && actual.rgba.size() == expected.rgba.size();
    // A size mismatch returns with passed false, no counts and no diff image.
    if (!r.sizeMatches)
        return r;
    const size_t n = static_cast<size_t>(actual.width) * actual.height;
    Image diff;
    const bool wantDiff = !diffPath.empty();
    if (wantDiff) {
        diff.width = actual.width;
        diff.height = actual.height;
        diff.rgba.resize(n * 4);
    }
    for (size_t i = 0; i < n; ++i) {
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(actual.rgba[i * 4 + c]) - int(expected.rgba[i * 4 + c])));
        r.maxDifference = std::max(r.maxDifference, worst);
        // A difference equal to the tolerance still counts as matching.
        const bool differs = worst > tolerance;
        if (differs)
            ++r.differingPixels;
        if (wantDiff) {
            uint8_t* d = diff.rgba.data() + i * 4;
            if (differs) {
                d[0] = 255;
                d[1] = 0;
                d[2] = 0;
            } else {
                // Maps each channel from 0..255 into 160..255 to give a lightened copy: 0 becomes
                // 160 and 255 stays 255.
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(160 + expected.rgba[i * 4 + c] * 95 / 255);
            }
            d[3] = 255;
        }
    }
    r.passed = r.differingPixels <= maxDifferingPixels;
    // The diff image is built in every case but written only when the comparison fails.
    if (!r.passed && wantDiff)
        writePng(diffPath, diff);
    return r;
}

} // namespace kitgfx
