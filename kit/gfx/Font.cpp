/*
 * Wraps stb_truetype to read a TrueType font from memory and report metrics, kerning and glyph
 * outlines in font units, and decodes UTF-8 into code points for glyph lookup. init builds a fresh
 * Impl each time, and every other method reads that Impl, so init must run first. Each glyph
 * outline is converted once into GlyphShape commands and kept in a map until the next init.
 */
#include "gfx/Font.hpp"

#include <cstdlib>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

extern const unsigned char kit_gfx_dejavusans_ttf[];
extern const unsigned int kit_gfx_dejavusans_ttf_size;

namespace kitgfx {

// Holds the stb font state and the font bytes it reads from; the bytes must stay alive as long as
// info does, and they are freed here only when owned.
struct Font::Impl {
    stbtt_fontinfo info{};
    const uint8_t* data = nullptr;
    bool owns = false;
    int ascent = 0, descent = 0;
    ~Impl()
    {
        if (owns)
            std::free(const_cast<uint8_t*>(data));
    }
};

Font::Font() = default;
Font::~Font() = default;

bool Font::init(const uint8_t* data, size_t size, bool owns)
{
    // The new Impl is made before any check, so ownership of data is recorded even when reading
    // fails. The reset also releases the previous Impl and any data it owned.
    fImpl.reset(new Impl);
    fImpl->data = data;
    fImpl->owns = owns;
    // The cached shapes belong to the previous font.
    fShapes.clear();
    // The reader trusts the table directory, so at least the header must be there.
    if (data == nullptr || size < 12)
        return false;
    // Index 0 picks the first font in a collection; a negative offset means the data was not
    // recognised.
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || static_cast<size_t>(offset) >= size)
        return false;
    if (!stbtt_InitFont(&fImpl->info, data, offset))
        return false;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&fImpl->info, &fImpl->ascent, &fImpl->descent, &lineGap);
    // Ascent minus descent (descent is negative) is the full height used for normalising. Ascent
    // 1900 and descent -500 give fh 2400, an ascender of 0.79 and a descender of -0.21.
    const int fh = fImpl->ascent - fImpl->descent;
    if (fh <= 0)
        return false;
    fAscender = static_cast<float>(fImpl->ascent) / static_cast<float>(fh);
    fDescender = static_cast<float>(fImpl->descent) / static_cast<float>(fh);
    return true;
}

float Font::scaleForSize(float size) const
{
    // Gives size divided by (ascent - descent), so multiplying font units by it maps that full
    // height to size pixels.
    return stbtt_ScaleForPixelHeight(&fImpl->info, size);
}

int Font::glyphIndex(uint32_t codepoint) const
{
    // Returns 0 for a code point the font has no glyph for.
    return stbtt_FindGlyphIndex(&fImpl->info, static_cast<int>(codepoint));
}

float Font::advance(int glyph) const
{
    int adv = 0, lsb = 0;
    // Only the advance width is used; the left side bearing is discarded.
    stbtt_GetGlyphHMetrics(&fImpl->info, glyph, &adv, &lsb);
    return static_cast<float>(adv);
}

float Font::kerning(int glyph1, int glyph2) const
{
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&fImpl->info, glyph1, glyph2));
}

const GlyphShape& Font::shape(int glyph)
{
    auto it = fShapes.find(glyph);
    if (it != fShapes.end())
        return it->second;
    // The entry is inserted before extraction, so a glyph with no outline (n of 0 or less) is
    // still cached, with no commands.
    GlyphShape& gs = fShapes[glyph];
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(&fImpl->info, glyph, &v);
    gs.cmds.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        GlyphShape::Cmd c{};
        c.x = v[i].x;
        c.y = v[i].y;
        c.cx = v[i].cx;
        c.cy = v[i].cy;
        c.cx1 = v[i].cx1;
        c.cy1 = v[i].cy1;
        // Any type other than move, line or quadratic is taken as cubic.
        switch (v[i].type) {
        case STBTT_vmove: c.op = GlyphShape::MOVE; break;
        case STBTT_vline: c.op = GlyphShape::LINE; break;
        case STBTT_vcurve: c.op = GlyphShape::QUAD; break;
        default: c.op = GlyphShape::CUBIC; break;
        }
        gs.cmds.push_back(c);
    }
    if (v != nullptr)
        stbtt_FreeShape(&fImpl->info, v);
    return gs;
}

const uint8_t* builtinFontData()
{
    return kit_gfx_dejavusans_ttf;
}

size_t builtinFontSize()
{
    return kit_gfx_dejavusans_ttf_size;
}

uint32_t decodeUtf8(const char*& s, const char* end)
{
    // The caller must ensure s < end, because the first byte is read without a check.
    const unsigned char c0 = static_cast<unsigned char>(*s++);
    if (c0 < 0x80)
        return c0;
    int extra;
    uint32_t cp;
    // The lead byte's high bits give the count of continuation bytes: 0xE2 has prefix 1110, so two
    // bytes follow and it contributes its low 4 bits.
    if ((c0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = c0 & 0x1F;
    } else if ((c0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = c0 & 0x0F;
    } else if ((c0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = c0 & 0x07;
    } else {
        // A stray continuation byte or a lead byte of 0xF8 and above gives U+FFFD after one byte
        // has been consumed.
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        // On a truncated or broken sequence, s stays at the offending byte, so the next call
        // resumes there.
        if (s >= end || (static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(*s++) & 0x3F);
    }
    // Values beyond U+10FFFF and UTF-16 surrogate values are not valid code points.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

} // namespace kitgfx
