// Anti-aliased scanline rasterizer with non-zero winding and exact area
// coverage, and the paints it fills with, into a premultiplied RGBA8 frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kitgfx {

// A premultiplied RGBA8 image, row-major, width*4 bytes a row.
struct Frame {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;

    // Reuses the buffer when it is large enough; the content is cleared to transparent.
    void resize(int w, int h);
    void clear();
    const uint8_t* pixel(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A colour with float components, not premultiplied.
struct RGBA {
    float r = 0, g = 0, b = 0, a = 1;
};

// How covered pixels are coloured, in device space.
struct DevicePaint {
    enum Kind { SOLID, LINEAR };
    Kind kind = SOLID;
    RGBA inner;        // the solid colour, or the gradient's colour at t = 0
    RGBA outer;        // the gradient's colour at t = 1
    float alpha = 1;   // multiplies both colours' alpha
    // Linear gradient parameter at a device point: t = tx*x + ty*y + t0, clamped to [0, 1].
    float tx = 0, ty = 0, t0 = 0;

    static DevicePaint solid(const RGBA& c, float alpha = 1.0f);
    // The gradient from (sx, sy) to (ex, ey) in paint space; xform maps paint
    // space to device space (a b c d e f: x' = a x + c y + e, y' = b x + d y + f).
    static DevicePaint linear(const float xform[6], float sx, float sy, float ex, float ey,
                              const RGBA& inner, const RGBA& outer, float alpha = 1.0f);
};

// Accumulates edges for one fill, then blends the covered pixels.
class Rasterizer {
public:
    // Starts a new shape clipped to [0, width) x [0, height).
    void begin(int width, int height);
    // One directed edge; a closed polygon is a sequence of edges ending at its start.
    void addLine(float x0, float y0, float x1, float y1);
    // Blends the accumulated coverage with the paint into the frame (non-zero winding).
    void fill(Frame& frame, const DevicePaint& paint);
    // Coverage of each pixel in [0, 1], for tests: width*height values.
    void coverage(std::vector<float>& out);

    bool empty() const { return fCells.empty(); }

private:
    struct Cell {
        int x, y;
        float area;   // added to this pixel only
        float cover;  // added to every pixel to the right of this one
    };

    void rowSegment(int row, float xa, float xb, float dy);
    void cellSegment(int row, float xa, float xb, float dy);
    void addCell(int x, int y, float area, float cover);
    void sortCells();

    template <typename SpanFn>
    void sweep(SpanFn&& span);

    int fWidth = 0, fHeight = 0;
    int fMinY = 0, fMaxY = -1;
    std::vector<Cell> fCells;
    std::vector<Cell> fSorted;
    std::vector<int> fRowStart;
};

// Source-over of a premultiplied 8-bit source onto a premultiplied 8-bit destination:
// out = src + dst * (255 - srcAlpha) / 255, rounded to nearest.
inline uint8_t mulDiv255(unsigned v, unsigned f)
{
    unsigned t = v * f + 128u;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

inline void blendPixel(uint8_t* d, unsigned r, unsigned g, unsigned b, unsigned a)
{
    const unsigned inv = 255u - a;
    d[0] = static_cast<uint8_t>(r + mulDiv255(d[0], inv));
    d[1] = static_cast<uint8_t>(g + mulDiv255(d[1], inv));
    d[2] = static_cast<uint8_t>(b + mulDiv255(d[2], inv));
    d[3] = static_cast<uint8_t>(a + mulDiv255(d[3], inv));
}

} // namespace kitgfx
