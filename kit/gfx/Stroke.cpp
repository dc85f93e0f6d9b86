// Stroke expansion: each contour's stroke becomes closed outlines that the
// rasterizer fills with non-zero winding. Inner sides of joins go through the
// vertex itself, which keeps the winding of the whole stroke body non-zero even
// for sharp turns on short segments.
#include "gfx/Path.hpp"
#include "gfx/Raster.hpp"

#include <algorithm>
#include <cmath>

namespace kitgfx {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Emits a closed outline point by point as rasterizer edges.
class Outline {
public:
    explicit Outline(Rasterizer& r) : fR(r) {}
    void point(float x, float y)
    {
        if (fOpen) {
            fR.addLine(fLastX, fLastY, x, y);
        } else {
            fFirstX = x;
            fFirstY = y;
            fOpen = true;
        }
        fLastX = x;
        fLastY = y;
    }
    void close()
    {
        if (fOpen)
            fR.addLine(fLastX, fLastY, fFirstX, fFirstY);
        fOpen = false;
    }

private:
    Rasterizer& fR;
    bool fOpen = false;
    float fFirstX = 0, fFirstY = 0, fLastX = 0, fLastY = 0;
};

struct Seg {
    float dx, dy;   // unit direction
    float nx, ny;   // unit normal (dy, -dx)
};

inline Seg segment(const Vec2& a, const Vec2& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    }
    return Seg{dx, dy, dy, -dx};
}

int arcSteps(float angle, float radius, float tol)
{
    const float da = 2.0f * std::acos(std::max(-1.0f, std::min(1.0f, radius / (radius + tol))));
    const float n = std::ceil(std::fabs(angle) / std::max(da, 1e-3f));
    return static_cast<int>(std::max(2.0f, std::min(n, 128.0f)));
}

// Points of an arc of radius hw about (cx, cy) from angle a0 to a1 (exclusive of neither end).
void arcPoints(Outline& o, float cx, float cy, float hw, float a0, float a1, float tol)
{
    const int n = arcSteps(a1 - a0, hw, tol);
    for (int i = 0; i <= n; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
        o.point(cx + std::cos(a) * hw, cy + std::sin(a) * hw);
    }
}

// The join at vertex p between the incoming segment's normal (n0) and the
// outgoing one's (n1), on side s (+1 or -1). 'outer' tells whether this side
// is the outside of the turn.
void join(Outline& o, const Vec2& p, float n0x, float n0y, float n1x, float n1y, float s, bool outer,
          float hw, Join kind, float miterLimit, float tol)
{
    const float ax = p.x + s * hw * n0x, ay = p.y + s * hw * n0y;
    const float bx = p.x + s * hw * n1x, by = p.y + s * hw * n1y;
    if (!outer) {
        o.point(ax, ay);
        o.point(p.x, p.y);
        o.point(bx, by);
        return;
    }
    if (kind == Join::Miter) {
        const float mx = 0.5f * (n0x + n1x), my = 0.5f * (n0y + n1y);
        const float m2 = mx * mx + my * my;
        if (m2 > 1e-6f && m2 * miterLimit * miterLimit >= 1.0f) {
            o.point(p.x + s * hw * mx / m2, p.y + s * hw * my / m2);
            return;
        }
    } else if (kind == Join::Round) {
        float a0 = std::atan2(s * n0y, s * n0x);
        float a1 = std::atan2(s * n1y, s * n1x);
        // Go the short way round, which is the outside of the turn.
        if (a1 - a0 > kPi)
            a1 -= 2 * kPi;
        else if (a0 - a1 > kPi)
            a1 += 2 * kPi;
        arcPoints(o, p.x, p.y, hw, a0, a1, tol);
        return;
    }
    o.point(ax, ay);
    o.point(bx, by);
}

// Cap at an end p of a contour. outDir is +1 at the last point (the cap runs
// from side A to side B) and -1 at the first point (from side B to side A);
// either way it bulges along outDir * direction.
void cap(Outline& o, const Vec2& p, const Seg& sg, float outDir, float hw, Cap kind, float tol)
{
    const float nx = sg.nx * outDir, ny = sg.ny * outDir;
    const float ex = sg.dx * outDir, ey = sg.dy * outDir;
    if (kind == Cap::Square) {
        o.point(p.x + hw * nx + hw * ex, p.y + hw * ny + hw * ey);
        o.point(p.x - hw * nx + hw * ex, p.y - hw * ny + hw * ey);
    } else if (kind == Cap::Round) {
        const float a0 = std::atan2(ny, nx);
        const float ae = std::atan2(ey, ex);
        // Of the two half turns from +n to -n, take the one through e.
        const float a1 = std::cos(a0 + 0.5f * kPi - ae) > 0.0f ? a0 + kPi : a0 - kPi;
        arcPoints(o, p.x, p.y, hw, a0, a1, tol);
    } else {
        o.point(p.x + hw * nx, p.y + hw * ny);
        o.point(p.x - hw * nx, p.y - hw * ny);
    }
}

inline bool sideAIsOuter(const Seg& a, const Seg& b)
{
    // Side A (+n) is inside the turn when the outgoing direction leans towards +n.
    return (b.dx * a.nx + b.dy * a.ny) <= 0.0f;
}

} // namespace

void addStrokeEdges(Rasterizer& r, const Polylines& lines, float hw, Cap capKind, Join joinKind,
                    float miterLimit, float tol)
{
    if (!(hw > 0.0f))
        return;
    const std::vector<Vec2>& pts = lines.points();
    Outline o(r);
    for (const Polylines::Contour& c : lines.contours()) {
        const Vec2* p = pts.data() + c.start;
        const size_t n = c.count;
        if (c.closed && n >= 3) {
            // Side A forward, side B backward: two loops of opposite direction.
            for (size_t i = 0; i < n; ++i) {
                const Seg a = segment(p[(i + n - 1) % n], p[i]);
                const Seg b = segment(p[i], p[(i + 1) % n]);
                join(o, p[i], a.nx, a.ny, b.nx, b.ny, 1.0f, sideAIsOuter(a, b), hw, joinKind, miterLimit, tol);
            }
            o.close();
            for (size_t k = n; k-- > 0;) {
                const Seg a = segment(p[(k + n - 1) % n], p[k]);
                const Seg b = segment(p[k], p[(k + 1) % n]);
                join(o, p[k], b.nx, b.ny, a.nx, a.ny, -1.0f, !sideAIsOuter(a, b), hw, joinKind, miterLimit, tol);
            }
            o.close();
            continue;
        }
        if (n < 2)
            continue;
        // Open (or a closed run too short to enclose anything): one outline
        // going out along side A and back along side B.
        const Seg first = segment(p[0], p[1]);
        const Seg last = segment(p[n - 2], p[n - 1]);
        cap(o, p[0], first, -1.0f, hw, capKind, tol);
        for (size_t i = 1; i + 1 < n; ++i) {
            const Seg a = segment(p[i - 1], p[i]);
            const Seg b = segment(p[i], p[i + 1]);
            join(o, p[i], a.nx, a.ny, b.nx, b.ny, 1.0f, sideAIsOuter(a, b), hw, joinKind, miterLimit, tol);
        }
        cap(o, p[n - 1], last, 1.0f, hw, capKind, tol);
        for (size_t i = n - 1; i-- > 1;) {
            const Seg a = segment(p[i - 1], p[i]);
            const Seg b = segment(p[i], p[i + 1]);
            join(o, p[i], b.nx, b.ny, a.nx, a.ny, -1.0f, !sideAIsOuter(a, b), hw, joinKind, miterLimit, tol);
        }
        o.close();
    }
}

} // namespace kitgfx
