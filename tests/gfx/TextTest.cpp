// Vector text: placement by alignment, scaling with the transform, kerning,
// and the cases where nothing may be drawn.
#include "NanoVG.hpp"
#include "gfx/Font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using DGL::Color;
using DGL::NanoVG;

namespace {

// The name the shared resources register. After loadSharedResources, findFont returns id 0 for it.
const char* const kFont = "__dpf_dejavusans_ttf__";

struct Box {
    // Starts inverted, so the first inked pixel sets all four edges. x1 staying at -1 is what
    // empty() reports.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;   // pixel edges of the ink (x1, y1 exclusive)
    bool empty() const { return x1 < 0; }
    float cx() const { return 0.5f * float(x0 + x1); }
};

// Pixels at least half covered: their edges are within half a pixel of the outline.
Box inkBox(const NanoVG& vg)
{
    // Reads the alpha byte, at offset 3 of each 4-byte pixel. Alpha 128 or more means the pixel is
    // at least half covered.
    Box b;
    const uint w = vg.getFrameWidth(), h = vg.getFrameHeight();
    for (uint y = 0; y < h; ++y)
        for (uint x = 0; x < w; ++x)
            if (vg.getFramePixels()[(size_t(y) * w + x) * 4 + 3] >= 128) {
                b.x0 = std::min(b.x0, int(x));
                b.y0 = std::min(b.y0, int(y));
                b.x1 = std::max(b.x1, int(x) + 1);
                b.y1 = std::max(b.y1, int(y) + 1);
            }
    return b;
}

bool anyInk(const NanoVG& vg)
{
    // Checks every byte of every channel, so even faint coverage or a stray colour counts as ink.
    const size_t n = size_t(vg.getFrameWidth()) * vg.getFrameHeight() * 4;
    return std::any_of(vg.getFramePixels(), vg.getFramePixels() + n, [](unsigned char v) { return v != 0; });
}

struct TextFixture : ::testing::Test {
    NanoVG vg;
    void SetUp() override
    {
        // A fresh NanoVG is built for each test. If the shared fonts fail to load, the test stops
        // here before anything is drawn, and every test starts on a 200 x 120 frame with kFont
        // selected.
        ASSERT_TRUE(vg.loadSharedResources());
        vg.beginFrame(200, 120);
        vg.fontFace(kFont);
    }
    float advance(const char* s, float size)
    {
        vg.fontSize(size);
        vg.textAlign(NanoVG::ALIGN_LEFT | NanoVG::ALIGN_BASELINE);
        // text() returns the x where the pen ends. Started at x = 0 and left-aligned, that end is
        // exactly the advance width.
        return vg.text(0, -1000, s, nullptr);   // off the frame: measures only
    }
};

} // namespace

TEST_F(TextFixture, AlignmentPlacesTheLineBoxAtThePoint)
{
    kitgfx::Font metrics;
    // A separate font object loaded from the same built-in data, used only to read ascender and
    // descender. Both are multiplied by size, so they are taken as fractions of the font size.
    ASSERT_TRUE(metrics.init(kitgfx::builtinFontData(), kitgfx::builtinFontSize(), false));
    const float size = 40, x = 100, y = 60;
    const float width = advance("H", size);
    ASSERT_GT(width, 20.0f);
    const float asc = metrics.ascender() * size, desc = metrics.descender() * size;

    struct H {
        int bit;
        // returned is the pen's end x. LEFT starts at x and ends at x + width. CENTER starts at x
        // - width / 2 and so ends at x + width / 2. RIGHT ends at x itself.
        float inkCentre;   // "H" is symmetric in its advance
        float returned;
    } hs[] = {{NanoVG::ALIGN_LEFT, x + width / 2, x + width},
              {NanoVG::ALIGN_CENTER, x, x + width / 2},
              {NanoVG::ALIGN_RIGHT, x - width / 2, x}};
    struct V {
        int bit;
        float baseline;
    } vs[] = {{NanoVG::ALIGN_TOP, y + asc},
              {NanoVG::ALIGN_MIDDLE, y + (asc + desc) / 2},   // the middle of ascender..descender at y
              {NanoVG::ALIGN_BASELINE, y},
              {NanoVG::ALIGN_BOTTOM, y + desc}};
    for (const H& h : hs)
        for (const V& v : vs) {
            // All twelve alignment pairs are drawn on a fresh frame, with face, size and colour
            // set again, so ink from an earlier pair cannot widen the box.
            vg.beginFrame(200, 120);
            vg.fontFace(kFont);
            vg.fontSize(size);
            vg.fillColor(Color(255, 255, 255));
            vg.textAlign(h.bit | v.bit);
            EXPECT_FLOAT_EQ(vg.text(x, y, "H", nullptr), h.returned) << h.bit << "|" << v.bit;
            const Box b = inkBox(vg);
            ASSERT_FALSE(b.empty());
            EXPECT_NEAR(b.cx(), h.inkCentre, 1.0f) << h.bit << "|" << v.bit;
            // y1 is the exclusive bottom edge of the ink. Since "H" has no descender, that edge
            // should lie within 0.75 px of the baseline.
            EXPECT_NEAR(float(b.y1), v.baseline, 0.75f) << h.bit << "|" << v.bit;   // "H" stands on the baseline
        }
    // With MIDDLE the ascender and descender lines are size/2 above and below y.
    EXPECT_NEAR((y + (asc + desc) / 2) - asc, y - size / 2, 1e-3);
}

TEST_F(TextFixture, TextScalesWithTheTransform)
{
    // Returns a copy of the frame's bytes. The save/restore pair keeps the scale from carrying
    // into the next draw.
    const auto draw = [&](float sc, float size, float x, float y) {
        vg.beginFrame(200, 120);
        vg.save();
        vg.scale(sc, sc);
        vg.fontFace(kFont);
        vg.fontSize(size);
        vg.fillColor(Color(255, 255, 255));
        vg.textAlign(NanoVG::ALIGN_LEFT | NanoVG::ALIGN_MIDDLE);
        vg.text(x, y, "Quorbel", nullptr);
        vg.restore();
        return std::vector<unsigned char>(vg.getFramePixels(), vg.getFramePixels() + 200 * 120 * 4);
    };
    // Scale 2 maps size 20 at (10, 30) onto size 40 at (20, 60), which is exactly what plain
    // draws. Every byte must then match within 2.
    const auto scaled = draw(2, 20, 10, 30);
    const auto plain = draw(1, 40, 20, 60);
    int worst = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        worst = std::max(worst, std::abs(int(scaled[i]) - int(plain[i])));
    EXPECT_LE(worst, 2);
    const auto small = draw(1, 20, 10, 30);
    // The unscaled size-20 draw must differ, which shows the match above comes from the transform
    // reaching the glyphs.
    EXPECT_NE(small, plain);
}

TEST_F(TextFixture, KerningTightensPairs)
{
    const float av = advance("AV", 40), a = advance("A", 40), v = advance("V", 40);
    // The kerned pair must come out at least half a pixel shorter than the two glyphs measured
    // apart.
    EXPECT_LT(av, a + v - 0.5f);
    // A pair without kerning keeps the plain sum.
    EXPECT_NEAR(advance("HH", 40), 2 * advance("H", 40), 1e-3);
}

TEST_F(TextFixture, TextIsDrawnInTheFillColour)
{
    vg.fontSize(30);
    vg.fillColor(Color(255, 0, 0));
    vg.text(10, 50, "Wm", nullptr);
    int full = 0;
    for (size_t i = 0; i < 200 * 120; ++i) {
        const unsigned char* p = vg.getFramePixels() + i * 4;
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
        // Bytes are premultiplied, so pure red gives green 0, blue 0 and red equal to alpha at
        // every pixel, partly covered edges included.
        EXPECT_EQ(p[0], p[3]);
        full += p[3] == 255;
    }
    // Requiring more than 50 fully covered pixels rules out a pass in which only faint edge pixels
    // were drawn.
    EXPECT_GT(full, 50);
}

TEST(Text, RefusedCasesDrawNothing)
{
    struct Case {
        const char* name;
        std::function<float(NanoVG&)> draw;
    } cases[] = {
        {"no font selected", [](NanoVG& vg) { return vg.text(5, 20, "Hello", nullptr); }},
        {"unknown font name",
         [](NanoVG& vg) {
             vg.fontFace("no such font");
             return vg.text(5, 20, "Hello", nullptr);
         }},
        {"known font, then an unknown one",
         [](NanoVG& vg) {
             vg.fontFace(kFont);
             vg.fontFace("no such font");
             return vg.text(5, 20, "Hello", nullptr);
         }},
        {"null string",
         [](NanoVG& vg) {
             vg.fontFace(kFont);
             return vg.text(5, 20, nullptr, nullptr);
         }},
        {"empty string",
         [](NanoVG& vg) {
             vg.fontFace(kFont);
             return vg.text(5, 20, "", nullptr);
         }},
        {"empty range",
         [](NanoVG& vg) {
             vg.fontFace(kFont);
             const char* s = "Hello";
             return vg.text(5, 20, s, s);
         }},
        {"non-positive size is ignored, not drawn at 0",
         [](NanoVG& vg) {
             vg.fontFace(kFont);
             vg.fontSize(-3);
             vg.fontSize(0);
             vg.text(5, 20, "H", nullptr);
             // This case always returns 5 so the shared return check passes. Its real check is the
             // ink box in the branch below.
             return 5.0f;   // drawn at the default size: checked below
         }},
    };
    for (const Case& c : cases) {
        NanoVG vg;
        // Each case builds its own NanoVG, so the font and size chosen by one case never reach the
        // next.
        vg.loadSharedResources();
        vg.beginFrame(60, 30);
        vg.fillColor(Color(255, 255, 255));
        const float end = c.draw(vg);
        // When text() draws nothing it must return the start x, 5, unchanged.
        EXPECT_EQ(end, 5.0f) << c.name;
        // rfind with position 0 only matches at the start, so this is a prefix test on the case
        // name.
        if (std::string(c.name).rfind("non-positive", 0) == 0) {
            const Box b = inkBox(vg);
            ASSERT_FALSE(b.empty()) << c.name;
            EXPECT_GT(b.y1 - b.y0, 9) << "default size 16 keeps a cap height near 12";
        } else {
            EXPECT_FALSE(anyInk(vg)) << c.name;
        }
    }
}

TEST(Text, FontsAreRegisteredOnceAndBadDataIsRefused)
{
    NanoVG vg;
    EXPECT_EQ(vg.findFont(kFont), -1);
    EXPECT_TRUE(vg.loadSharedResources());
    // Loading a second time still succeeds. The font id check below shows it registers nothing
    // new.
    EXPECT_TRUE(vg.loadSharedResources());
    EXPECT_EQ(vg.findFont(kFont), 0);
    static const unsigned char junk[64] = {1, 2, 3};
    // Data that is not a font is rejected with -1, and the rejected name stays unregistered, as
    // the findFont check shows.
    EXPECT_EQ(vg.createFontFromMemory("junk", junk, sizeof(junk), false), -1);
    EXPECT_EQ(vg.createFontFromMemory("none", nullptr, 0, false), -1);
    EXPECT_EQ(vg.findFont("junk"), -1);
    // The next good font gets id 1: the second loadSharedResources added none.
    EXPECT_EQ(vg.createFontFromMemory("copy", kitgfx::builtinFontData(), unsigned(kitgfx::builtinFontSize()), false),
              1);

    // Non-ASCII text (UTF-8) draws, and a font picked by id works like by name.
    vg.beginFrame(60, 30);
    // Id 1 is the copy just created from the built-in data.
    vg.fontFaceId(1);
    vg.fontSize(20);
    vg.text(5, 22, "\xC3\xA9\xE2\x82\xAC", nullptr);   // e acute, euro sign
    EXPECT_FALSE(inkBox(vg).empty());
}
