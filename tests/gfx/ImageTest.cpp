// PNG writing/reading and the comparison that screenshot tests use.
#include "gfx/Image.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace kitgfx;

namespace {

std::string tempPath(const char* name)
{
    return ::testing::TempDir() + name;
}

// A PNG file has an 8-byte signature, then the IHDR length, type, width, height and bit depth, so
// byte 25 is the colour type. A missing or short file leaves the stream failed and gives -1.
int pngColourType(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> head(26);
    f.read(head.data(), 26);
    return f ? static_cast<unsigned char>(head[25]) : -1;
}

} // namespace

TEST(Png, WritesUnpremultipliedRgbaOrOpaqueRgb)
{
    // pixel 0: opaque grey; pixel 1: half-transparent red (premultiplied 128,0,0,128); pixel 2: empty
    const std::vector<uint8_t> frame = {90, 90, 90, 255, 128, 0, 0, 128, 0, 0, 0, 0};
    const std::string path = tempPath("qr_gfx_rgba.png");
    ASSERT_TRUE(writePremultipliedPng(path, frame.data(), 3, 1));
    // Colour type 6 is RGBA; it is needed because two pixels are not opaque.
    EXPECT_EQ(pngColourType(path), 6);
    Image img;
    ASSERT_TRUE(readPng(path, img));
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 1);
    // Un-premultiplying gives red 128 * 255 / 128 = 255 at alpha 128; the empty pixel stays all
    // zero.
    EXPECT_EQ(img.rgba, (std::vector<uint8_t>{90, 90, 90, 255, 255, 0, 0, 128, 0, 0, 0, 0}));

    const std::vector<uint8_t> opaque = {10, 20, 30, 255, 40, 50, 60, 255};
    const std::string path2 = tempPath("qr_gfx_rgb.png");
    ASSERT_TRUE(writePremultipliedPng(path2, opaque.data(), 2, 1));
    // Every alpha is 255, so the file is written as RGB (type 2), and reading it back restores
    // alpha 255.
    EXPECT_EQ(pngColourType(path2), 2);
    ASSERT_TRUE(readPng(path2, img));
    EXPECT_EQ(img.rgba, opaque);

    EXPECT_FALSE(readPng(tempPath("qr_gfx_missing.png"), img));
    EXPECT_FALSE(writePremultipliedPng(tempPath("qr_gfx_empty.png"), nullptr, 0, 0));
}

TEST(Png, CompareCountsPixelsBeyondTheToleranceAndWritesTheDifference)
{
    Image a;
    a.width = 4;
    a.height = 2;
    a.rgba.assign(4 * 2 * 4, 100);
    Image b = a;
    // Byte offset 5 * 4 + 1 is the green channel of pixel 5.
    b.rgba[5 * 4 + 1] = 110;   // one pixel off by 10 in green
    b.rgba[6 * 4 + 2] = 104;   // one off by 4: within tolerance

    const std::string diff = tempPath("qr_gfx_diff.png");
    std::remove(diff.c_str());
    struct Case {
        int tolerance;
        long allowed;
        long differing;
        bool passed;
    } cases[] = {{8, 0, 1, false}, {8, 1, 1, true}, {10, 0, 0, true}, {3, 1, 2, false}};
    for (const Case& c : cases) {
        const CompareResult r = compareImages(b, a, c.tolerance, c.allowed, diff);
        EXPECT_TRUE(r.sizeMatches);
        EXPECT_EQ(r.differingPixels, c.differing) << c.tolerance;
        EXPECT_EQ(r.passed, c.passed) << c.tolerance;
        EXPECT_EQ(r.maxDifference, 10);
    }
    Image d;
    ASSERT_TRUE(readPng(diff, d));
    // The last call wrote the diff with tolerance 3. Its differing pixel 5 is marked pure red,
    // while the matching pixel 0 keeps a non-zero green.
    EXPECT_EQ(d.rgba[5 * 4 + 0], 255);
    EXPECT_EQ(d.rgba[5 * 4 + 1], 0);
    EXPECT_NE(d.rgba[0 * 4 + 1], 0);

    Image other = a;
    other.width = 8;
    other.height = 1;
    // Different sizes fail even at the largest tolerance and allowance; no diff path is given
    // here.
    const CompareResult r = compareImages(other, a, 255, 1000);
    EXPECT_FALSE(r.sizeMatches);
    EXPECT_FALSE(r.passed);
}
