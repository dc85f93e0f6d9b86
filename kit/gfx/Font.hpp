// TrueType fonts for vector text: metrics, kerning and glyph outlines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kitgfx {

// A glyph outline in font units (y up): commands with their points.
struct GlyphShape {
    enum Op : uint8_t { MOVE, LINE, QUAD, CUBIC };
    struct Cmd {
        Op op;
        float x, y, cx, cy, cx1, cy1;   // end point; control point(s) for QUAD/CUBIC
    };
    std::vector<Cmd> cmds;
};

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads the font; when owns is true the data is released with free() by the
    // font (also when reading fails). Returns false for data that is no TrueType font.
    bool init(const uint8_t* data, size_t size, bool owns);

    // Scale from font units to pixels for a size that is the pixel height from
    // ascent to descent.
    float scaleForSize(float size) const;
    // Ascender and descender divided by (ascent - descent); the descender is negative.
    float ascender() const { return fAscender; }
    float descender() const { return fDescender; }

    int glyphIndex(uint32_t codepoint) const;
    float advance(int glyph) const;              // font units
    float kerning(int glyph1, int glyph2) const; // font units
    // Cached after the first request.
    const GlyphShape& shape(int glyph);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    float fAscender = 0, fDescender = 0;
    std::unordered_map<int, GlyphShape> fShapes;
};

// The kit's built-in font (DejaVu Sans), embedded at build time.
const uint8_t* builtinFontData();
size_t builtinFontSize();

// Decodes one UTF-8 code point from [s, end); advances s. Malformed input gives U+FFFD.
uint32_t decodeUtf8(const char*& s, const char* end);

} // namespace kitgfx
