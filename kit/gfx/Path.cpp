/*
 * Flattens device-space paths into polylines and turns the resulting contours into rasterizer
 * edges. PathCommands records moves, lines, cubic Béziers and closes as a flat float array.
 * flatten replays that array into a cleared Polylines, which splits cubics into straight segments
 * by a tolerance and merges points that lie almost on top of each other. addFillEdges then walks
 * each contour of three or more points and adds its edges, closing it back to its first point.
 */
#include "gfx/Path.hpp"
#include "gfx/Raster.hpp"

#include <algorithm>
#include <cmath>

namespace kitgfx {

namespace {
// Points closer than this (device pixels) are merged: they add nothing visible
// and would give a stroke segment without direction.
constexpr float kDistTol = 0.01f;
}

void Polylines::clear()
{
    fPoints.clear();
    fContours.clear();
}

void Polylines::moveTo(float x, float y)
{
    // A contour starts as an open, empty run at the current end of the point array. Points are
    // only appended, so runs never overlap.
    fContours.push_back(Contour{fPoints.size(), 0, false});
    addPoint(x, y);
}

void Polylines::lineTo(float x, float y)
{
    // With no open contour, a line restarts from the last closed contour's first point. When there
    // is no point to start from, it becomes a moveTo to its own end.
    if (fContours.empty() || fContours.back().closed) {
        // A line after a close starts from the closed sub-path's first point.
        if (!fContours.empty() && fContours.back().count > 0) {
            // Copied by value because moveTo appends to fPoints, which may reallocate.
            const Vec2 p = fPoints[fContours.back().start];
            moveTo(p.x, p.y);
        } else {
            moveTo(x, y);
            return;
        }
    }
    addPoint(x, y);
}

void Polylines::addPoint(float x, float y)
{
    Contour& c = fContours.back();
    if (c.count > 0) {
        const Vec2& last = fPoints.back();
        // A point is dropped only when both axes are within kDistTol of the last point; the first
        // point of a contour is always kept.
        if (std::fabs(last.x - x) < kDistTol && std::fabs(last.y - y) < kDistTol)
            return;
    }
    fPoints.push_back(Vec2{x, y});
    ++c.count;
}

void Polylines::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y, float tol)
{
    // As with lineTo, a curve after a close continues from the closed contour's start.
    if (!fContours.empty() && fContours.back().closed && fContours.back().count > 0) {
        const Vec2 s = fPoints[fContours.back().start];
        moveTo(s.x, s.y);
    }
    // Without a current point a curve has no start, so only its end point is kept, as a moveTo.
    if (fContours.empty() || fContours.back().count == 0) {
        moveTo(x, y);
        return;
    }
    // Copied because addPoint below may reallocate fPoints.
    const Vec2 p0 = fPoints.back();
    // Segment count from the largest second difference of the control polygon:
    // n >= sqrt(3/4 * M / tol) bounds the distance of the curve to its chords.
    const float ax = p0.x - 2 * c1x + c2x, ay = p0.y - 2 * c1y + c2y;
    const float bx = c1x - 2 * c2x + x, by = c1y - 2 * c2y + y;
    const float m = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
    // For p0 (0,0), c1 (0,100), c2 (100,100), end (100,0) and tol 0.25: a=(100,-100),
    // b=(-100,-100), m=141.4, sqrt(0.75*141.4/0.25)=20.6, so 21 segments. tol is floored at 1e-3.
    float nf = std::ceil(std::sqrt(0.75f * m / std::max(tol, 1e-3f)));
    // Catches NaN from non-finite input, and the zero count that a straight curve gives.
    if (!(nf >= 1.0f))
        nf = 1.0f;
    // At most 512 segments per curve. The loop adds the n-1 inner points, and the end point is
    // added after it.
    const int n = static_cast<int>(std::min(nf, 512.0f));
    for (int i = 1; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        addPoint(w0 * p0.x + w1 * c1x + w2 * c2x + w3 * x, w0 * p0.y + w1 * c1y + w2 * c2y + w3 * y);
    }
    addPoint(x, y);
}

void Polylines::close()
{
    if (fContours.empty())
        return;
    Contour& c = fContours.back();
    // The closing segment is implicit: drop a repeated start point.
    if (c.count > 1) {
        const Vec2& first = fPoints[c.start];
        const Vec2& last = fPoints.back();
        if (std::fabs(last.x - first.x) < kDistTol && std::fabs(last.y - first.y) < kDistTol) {
            fPoints.pop_back();
            --c.count;
        }
    }
    // A later line or curve opens a new contour from this one's start.
    c.closed = true;
}

void PathCommands::moveTo(float x, float y)
{
    // Each record is an op code stored as a float followed by its coordinates: 3 floats for move
    // and line, 7 for a Bézier, 1 for close.
    fData.insert(fData.end(), {static_cast<float>(MOVE), x, y});
}

void PathCommands::lineTo(float x, float y)
{
    fData.insert(fData.end(), {static_cast<float>(LINE), x, y});
}

void PathCommands::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    fData.insert(fData.end(), {static_cast<float>(BEZIER), c1x, c1y, c2x, c2y, x, y});
}

void PathCommands::close()
{
    fData.push_back(static_cast<float>(CLOSE));
}

void PathCommands::flatten(Polylines& out, float tol) const
{
    out.clear();
    size_t i = 0;
    const size_t n = fData.size();
    while (i < n) {
        // The op codes are small integers and exact as floats; any value other than MOVE, LINE or
        // BEZIER is treated as a close.
        switch (static_cast<int>(fData[i])) {
        case MOVE:
            out.moveTo(fData[i + 1], fData[i + 2]);
            i += 3;
            break;
        case LINE:
            out.lineTo(fData[i + 1], fData[i + 2]);
            i += 3;
            break;
        case BEZIER:
            out.cubicTo(fData[i + 1], fData[i + 2], fData[i + 3], fData[i + 4], fData[i + 5], fData[i + 6], tol);
            i += 7;
            break;
        default:
            out.close();
            i += 1;
            break;
        }
    }
}

void addFillEdges(Rasterizer& r, const Polylines& lines)
{
    const std::vector<Vec2>& pts = lines.points();
    for (const Polylines::Contour& c : lines.contours()) {
        // Fewer than three points enclose no area, so such contours are skipped.
        if (c.count < 3)
            continue;
        const Vec2* p = pts.data() + c.start;
        for (size_t i = 0; i + 1 < c.count; ++i)
            r.addLine(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
        // Every contour is closed back to its first point, whether or not it was closed as a path.
        r.addLine(p[c.count - 1].x, p[c.count - 1].y, p[0].x, p[0].y);
    }
}

} // namespace kitgfx
