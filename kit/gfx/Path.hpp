// Paths in device space: commands, and their flattening into polylines.
#pragma once

#include <cstddef>
#include <vector>

namespace kitgfx {

class Rasterizer;

struct Vec2 {
    float x, y;
};

// Flattened sub-paths: runs of points, each run open or closed.
class Polylines {
public:
    struct Contour {
        size_t start;
        size_t count;
        bool closed;
    };

    void clear();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // Cubic from the current point, flattened so that no point of the curve is
    // further than tol from the polyline.
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y, float tol);
    void close();

    const std::vector<Vec2>& points() const { return fPoints; }
    const std::vector<Contour>& contours() const { return fContours; }

private:
    void addPoint(float x, float y);

    std::vector<Vec2> fPoints;
    std::vector<Contour> fContours;
};

// Device-space path commands as nanovg-style path building produces them.
class PathCommands {
public:
    void clear() { fData.clear(); }
    bool empty() const { return fData.empty(); }
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();

    // Flattens every sub-path with the given tolerance.
    void flatten(Polylines& out, float tol) const;

private:
    enum Op { MOVE = 0, LINE = 1, BEZIER = 2, CLOSE = 3 };
    std::vector<float> fData;
};

// Adds every contour, closed or not, as a closed polygon (for filling).
void addFillEdges(Rasterizer& r, const Polylines& lines);

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

// Adds the outline of the stroke of every contour: half width hw in device
// pixels; a miter longer than miterLimit times the half width becomes a bevel.
void addStrokeEdges(Rasterizer& r, const Polylines& lines, float hw, Cap cap, Join join,
                    float miterLimit, float tol);

} // namespace kitgfx
