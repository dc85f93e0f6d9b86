/*
 * Scan-converts polygon edges into per-pixel coverage and paints solid or linear-gradient fills
 * into a premultiplied RGBA8 frame. begin sets the size and empties the cell list. Each addLine
 * clips an edge to the frame's rows and splits it into cells that hold a signed area and cover.
 * fill or coverage then sorts the cells by row and x and sweeps each row from left to right,
 * adding up the cover so that pixels between cells get the running winding coverage. Its absolute
 * value is used, so edges drawn in either direction fill alike.
 */
#include "gfx/Raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kitgfx {

namespace {

// Coverage below this is treated as empty, above 1 - this as full: float sums of
// edge contributions leave residues of about 1e-6 where the true value is 0 or 1.
constexpr float kCoverageEpsilon = 1.0f / 2048.0f;

inline float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline unsigned to8(float v)
{
    // v is in [0, 1]; round to nearest.
    return static_cast<unsigned>(v * 255.0f + 0.5f);
}

} // namespace

// Negative sizes count as 0. The pixels are zeroed on every call, even when the size is unchanged.
void Frame::resize(int w, int h)
{
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.resize(static_cast<size_t>(width) * height * 4);
    clear();
}

void Frame::clear()
{
    if (!pixels.empty())
        std::memset(pixels.data(), 0, pixels.size());
}

// For a SOLID paint, fill reads only inner; outer is set to the same colour.
DevicePaint DevicePaint::solid(const RGBA& c, float alpha)
{
    DevicePaint p;
    p.kind = SOLID;
    p.inner = c;
    p.outer = c;
    p.alpha = alpha;
    return p;
}

DevicePaint DevicePaint::linear(const float m[6], float sx, float sy, float ex, float ey,
                                const RGBA& inner, const RGBA& outer, float alpha)
{
    DevicePaint p;
    p.kind = LINEAR;
    p.inner = inner;
    p.outer = outer;
    p.alpha = alpha;

    float dx = ex - sx, dy = ey - sy;
    float len2 = dx * dx + dy * dy;
    if (!(len2 > 1e-12f)) {
        // Coincident ends: a step one unit long downwards from the start.
        dx = 0.0f;
        dy = 1.0f;
        len2 = 1.0f;
    }

    // Device -> paint space through the inverse of m.
    const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[2]) * m[1];
    if (std::fabs(det) < 1e-12) {
        // A singular transform maps everything onto a line: show the start colour.
        p.kind = SOLID;
        p.outer = inner;
        return p;
    }
    const double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    const double ie = -(ia * m[4] + ic * m[5]);
    const double iff = -(ib * m[4] + id * m[5]);
    // paint point: u = ia x + ic y + ie, v = ib x + id y + iff
    // t = ((u - sx) dx + (v - sy) dy) / len2
    const double kx = dx / static_cast<double>(len2), ky = dy / static_cast<double>(len2);
    p.tx = static_cast<float>(ia * kx + ib * ky);
    p.ty = static_cast<float>(ic * kx + id * ky);
    p.t0 = static_cast<float>((ie - sx) * kx + (iff - sy) * ky);
    return p;
}

void Rasterizer::begin(int width, int height)
{
    fWidth = width > 0 ? width : 0;
    fHeight = height > 0 ? height : 0;
    fCells.clear();
    // The row range stays empty (min above max) until the first cell arrives.
    fMinY = fHeight;
    fMaxY = -1;
}

// A cell merges only with the cell just before it at the same pixel. Other repeats stay separate
// and are summed during the sweep.
void Rasterizer::addCell(int x, int y, float area, float cover)
{
    if (!fCells.empty()) {
        Cell& last = fCells.back();
        if (last.x == x && last.y == y) {
            last.area += area;
            last.cover += cover;
            return;
        }
    }
    fCells.push_back(Cell{x, y, area, cover});
    if (y < fMinY)
        fMinY = y;
    if (y > fMaxY)
        fMaxY = y;
}

void Rasterizer::addLine(float x0, float y0, float x1, float y1)
{
    if (fWidth == 0 || fHeight == 0)
        return;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return;
    // A horizontal edge changes no winding, so it adds nothing.
    if (y0 == y1)
        return;
    // Edges are walked from top to bottom, and dir keeps the original direction as the sign of the
    // coverage.
    float dir = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1.0f;
    }
    const float H = static_cast<float>(fHeight);
    // The edge lies entirely above or below the frame.
    if (y1 <= 0.0f || y0 >= H)
        return;

    const double dxdy = (static_cast<double>(x1) - x0) / (static_cast<double>(y1) - y0);
    const float ys = std::max(y0, 0.0f);
    const float ye = std::min(y1, H);
    const int r0 = static_cast<int>(std::floor(ys));
    // The rows touched run from floor(ys) to ceil(ye)-1: an edge from y 2.5 to 4 covers rows 2 and
    // 3, with heights 0.5 and 1.
    int r1 = static_cast<int>(std::ceil(ye)) - 1;
    if (r1 >= fHeight)
        r1 = fHeight - 1;
    for (int r = r0; r <= r1; ++r) {
        const float ya = std::max(ys, static_cast<float>(r));
        const float yb = std::min(ye, static_cast<float>(r + 1));
        if (!(yb > ya))
            continue;
        // x at the clipped top and bottom of the row, taken from the line through the unclipped
        // ends.
        const float xa = static_cast<float>(x0 + (ya - y0) * dxdy);
        const float xb = static_cast<float>(x0 + (yb - y0) * dxdy);
        rowSegment(r, xa, xb, (yb - ya) * dir);
    }
}

void Rasterizer::rowSegment(int row, float xa, float xb, float dy)
{
    // Only the horizontal split depends on which end is left; dy keeps its sign.
    if (xa > xb)
        std::swap(xa, xb);
    const float W = static_cast<float>(fWidth);
    if (xa >= W)
        return;  // covers only pixels right of the frame
    if (xb <= 0.0f) {
        // Entirely left of the frame: it covers every pixel of the row.
        addCell(0, row, dy, dy);
        return;
    }
    const float span = xb - xa;
    if (xa < 0.0f) {
        // The part left of x = 0 acts as an edge along x = 0.
        const float dl = dy * (-xa / span);
        addCell(0, row, dl, dl);
        dy -= dl;
        xa = 0.0f;
    }
    if (xb > W) {
        // The part right of the frame affects no pixel, so its share is dropped.
        dy -= dy * ((xb - W) / span);
        xb = W;
    }
    cellSegment(row, xa, xb, dy);
}

void Rasterizer::cellSegment(int row, float xa, float xb, float dy)
{
    // Columns are found by truncation; the clamps catch an end lying exactly at the frame width.
    int ia = static_cast<int>(xa);
    int ib = static_cast<int>(xb);
    if (ib >= fWidth)
        ib = fWidth - 1;
    if (ia >= fWidth)
        ia = fWidth - 1;
    if (ia == ib) {
        // Within one column, the area is dy times the part of the pixel right of the segment's
        // middle x: for xa 2.2, xb 2.6 and dy 1, the middle is 2.4, the area is 0.6 and the cover
        // is 1.
        addCell(ia, row, dy * (1.0f - ((xa + xb) * 0.5f - static_cast<float>(ia))), dy);
        return;
    }
    // dy is spread across the columns in proportion to the x extent in each.
    const float slope = dy / (xb - xa);
    for (int i = ia; i <= ib; ++i) {
        const float fi = static_cast<float>(i);
        const float xs = std::max(xa, fi);
        const float xe = std::min(xb, fi + 1.0f);
        const float d = (xe - xs) * slope;
        if (d != 0.0f)
            addCell(i, row, d * (1.0f - ((xs + xe) * 0.5f - fi)), d);
    }
}

void Rasterizer::sortCells()
{
    // Needs at least one cell, so fMaxY >= fMinY. This is a counting sort by row: cells are
    // counted into slot row+1, prefix sums give each row's start, and the cells are then
    // scattered.
    const int rows = fMaxY - fMinY + 1;
    fRowStart.assign(static_cast<size_t>(rows) + 1, 0);
    for (const Cell& c : fCells)
        ++fRowStart[static_cast<size_t>(c.y - fMinY) + 1];
    for (int r = 0; r < rows; ++r)
        fRowStart[static_cast<size_t>(r) + 1] += fRowStart[static_cast<size_t>(r)];
    fSorted.resize(fCells.size());
    // Scatter through a cursor per row; reuse fCells' y as scratch is not needed
    // because the cursor array is rebuilt from fRowStart afterwards.
    for (const Cell& c : fCells) {
        int& pos = fRowStart[static_cast<size_t>(c.y - fMinY)];
        fSorted[static_cast<size_t>(pos++)] = c;
    }
    // The cursors now point at the next row's start: shift them back.
    for (int r = rows; r > 0; --r)
        fRowStart[static_cast<size_t>(r)] = fRowStart[static_cast<size_t>(r) - 1];
    fRowStart[0] = 0;

    for (int r = 0; r < rows; ++r) {
        Cell* b = fSorted.data() + fRowStart[static_cast<size_t>(r)];
        Cell* e = fSorted.data() + fRowStart[static_cast<size_t>(r) + 1];
        const auto byX = [](const Cell& p, const Cell& q) { return p.x < q.x; };
        // Short rows use insertion sort, which keeps cells of equal x in insertion order.
        // std::sort may reorder them, which is harmless because equal-x cells are summed.
        if (e - b <= 16) {
            for (Cell* i = b + 1; i < e; ++i) {
                Cell v = *i;
                Cell* j = i;
                while (j > b && (j - 1)->x > v.x) {
                    *j = *(j - 1);
                    --j;
                }
                *j = v;
            }
        } else {
            std::sort(b, e, byX);
        }
    }
}

template <typename SpanFn>
void Rasterizer::sweep(SpanFn&& span)
{
    if (fCells.empty())
        return;
    sortCells();
    const int rows = fMaxY - fMinY + 1;
    for (int r = 0; r < rows; ++r) {
        const int y = fMinY + r;
        const Cell* c = fSorted.data() + fRowStart[static_cast<size_t>(r)];
        const Cell* e = fSorted.data() + fRowStart[static_cast<size_t>(r) + 1];
        // acc is the running cover of all cells to the left, which is the winding coverage of the
        // pixels between cells.
        float acc = 0.0f;
        while (c < e) {
            const int x = c->x;
            float area = 0.0f, cover = 0.0f;
            while (c < e && c->x == x) {
                area += c->area;
                cover += c->cover;
                ++c;
            }
            // A cell's pixel gets the cover from the left plus its own partial area.
            const float v = std::fabs(acc + area);
            if (v > kCoverageEpsilon)
                span(y, x, 1, v >= 1.0f - kCoverageEpsilon ? 1.0f : v);
            acc += cover;
            // The run after a cell reaches to the next cell or to the row's end, and only acc
            // colours it: cells at x 3 and 7 give one span of pixels 4..6.
            const int nx = c < e ? c->x : fWidth;
            if (nx > x + 1) {
                const float a = std::fabs(acc);
                if (a > kCoverageEpsilon)
                    span(y, x + 1, nx - x - 1, a >= 1.0f - kCoverageEpsilon ? 1.0f : a);
            }
        }
    }
}

void Rasterizer::coverage(std::vector<float>& out)
{
    // Pixels the sweep does not reach keep 0.
    out.assign(static_cast<size_t>(fWidth) * fHeight, 0.0f);
    sweep([&](int y, int x, int len, float cov) {
        float* row = out.data() + static_cast<size_t>(y) * fWidth;
        for (int i = 0; i < len; ++i)
            row[x + i] = cov;
    });
}

namespace {

// A span of one colour (premultiplied floats) at one coverage.
inline void solidSpan(uint8_t* d, int len, float cov, const float pc[4])
{
    // Nothing is drawn when the alpha rounds to 0. Colour channels are capped at the alpha so that
    // rounding cannot leave a premultiplied value above it.
    const unsigned s3 = to8(pc[3] * cov);
    if (s3 == 0)
        return;
    const unsigned s0 = std::min(to8(pc[0] * cov), s3), s1 = std::min(to8(pc[1] * cov), s3),
                   s2 = std::min(to8(pc[2] * cov), s3);
    if (s3 == 255) {
        // Opaque: plain stores.
        const uint8_t one[4] = {static_cast<uint8_t>(s0), static_cast<uint8_t>(s1), static_cast<uint8_t>(s2), 255};
        // memcpy packs the four bytes into one word for the row stores without an aliasing cast.
        uint32_t packed;
        std::memcpy(&packed, one, 4);
        for (int i = 0; i < len; ++i)
            std::memcpy(d + static_cast<size_t>(i) * 4, &packed, 4);
        return;
    }
    // Partly transparent spans go through blendPixel one pixel at a time.
    for (int i = 0; i < len; ++i, d += 4)
        blendPixel(d, s0, s1, s2, s3);
}

} // namespace

void Rasterizer::fill(Frame& frame, const DevicePaint& paint)
{
    // The frame must have the size given to begin. Otherwise, or when there are no edges, nothing
    // is painted.
    if (frame.width != fWidth || frame.height != fHeight || fCells.empty())
        return;
    const float ga = clamp01(paint.alpha);
    const RGBA& ci = paint.inner;
    // Colours and the global alpha are clamped and premultiplied once per fill: r 1.0 at a 0.5
    // with paint alpha 0.5 gives pi (0.25, ..., 0.25).
    const float ia = clamp01(ci.a) * ga;
    const float pi[4] = {clamp01(ci.r) * ia, clamp01(ci.g) * ia, clamp01(ci.b) * ia, ia};
    uint8_t* const base = frame.pixels.data();
    const size_t stride = static_cast<size_t>(fWidth) * 4;

    if (paint.kind == DevicePaint::SOLID) {
        // A colour whose alpha rounds to zero is invisible at any coverage.
        if (to8(pi[3]) == 0)
            return;
        sweep([&](int y, int x, int len, float cov) {
            solidSpan(base + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, len, cov, pi);
        });
        return;
    }

    const RGBA& co = paint.outer;
    const float oa = clamp01(co.a) * ga;
    const float po[4] = {clamp01(co.r) * oa, clamp01(co.g) * oa, clamp01(co.b) * oa, oa};
    // A premultiplied difference, so each channel is pi + dp*u for u in [0, 1].
    const float dp[4] = {po[0] - pi[0], po[1] - pi[1], po[2] - pi[2], po[3] - pi[3]};
    const float tx = paint.tx, ty = paint.ty, t0 = paint.t0;
    sweep([&](int y, int x, int len, float cov) {
        uint8_t* d = base + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        // t at the first pixel's centre; it grows by tx per pixel along the row, and tEnd is the
        // last pixel's value.
        const float tStart = tx * (static_cast<float>(x) + 0.5f) + ty * (static_cast<float>(y) + 0.5f) + t0;
        const float tEnd = tStart + tx * static_cast<float>(len - 1);
        // t is clamped, so pixels beyond either end take that end's colour. Because t is linear
        // along the span, equal clamped ends mean one colour throughout.
        const float ua = clamp01(tStart), ub = clamp01(tEnd);
        if (ua == ub) {
            // One colour along the span: a vertical gradient, or beyond an end.
            const float pc[4] = {pi[0] + dp[0] * ua, pi[1] + dp[1] * ua, pi[2] + dp[2] * ua, pi[3] + dp[3] * ua};
            solidSpan(d, len, cov, pc);
            return;
        }
        float t = tStart;
        for (int i = 0; i < len; ++i, d += 4, t += tx) {
            const float u = clamp01(t);
            const unsigned s3 = to8((pi[3] + dp[3] * u) * cov);
            if (s3 == 0)
                continue;
            // Keep each colour component within the alpha after rounding.
            const unsigned s0 = std::min(to8((pi[0] + dp[0] * u) * cov), s3);
            const unsigned s1 = std::min(to8((pi[1] + dp[1] * u) * cov), s3);
            const unsigned s2 = std::min(to8((pi[2] + dp[2] * u) * cov), s3);
            // An opaque result overwrites the pixel.
            if (s3 == 255) {
                d[0] = static_cast<uint8_t>(s0);
                d[1] = static_cast<uint8_t>(s1);
                d[2] = static_cast<uint8_t>(s2);
                d[3] = 255;
            } else {
                blendPixel(d, s0, s1, s2, s3);
            }
        }
    });
}

} // namespace kitgfx
