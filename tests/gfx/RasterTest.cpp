// The rasterizer against exact geometry: per-pixel coverage equals the area of
// the pixel inside the polygon.
#include "gfx/Path.hpp"
#include "gfx/Raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kitgfx;

namespace {

// Plain double-precision point. The exact reference works in doubles, and addPolygon narrows each
// vertex to float only when it hands it to the rasterizer.
struct P {
    double x, y;
};

// Area of a convex polygon clipped to the unit pixel at (px, py) (Sutherland-Hodgman).
double pixelArea(std::vector<P> poly, int px, int py)
{
    // One Sutherland-Hodgman pass against a single half-plane. It walks every edge a→b, wrapping
    // the last vertex back to the first. It keeps a when a is inside, and adds the crossing point
    // whenever the edge enters or leaves. A convex input stays convex, so the four passes below
    // leave exactly the part inside the pixel.
    auto clip = [](const std::vector<P>& in, auto inside, auto cross) {
        std::vector<P> out;
        for (size_t i = 0; i < in.size(); ++i) {
            const P& a = in[i];
            const P& b = in[(i + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        return out;
    };
    // Indexed by side. Side 0 keeps x >= px, side 1 keeps y >= py, side 2 keeps x <= px + 1 and
    // side 3 keeps y <= py + 1. For sides 0 and 1 keepGreater is true, and for sides 0 and 2 isX
    // is true.
    const double bounds[4] = {double(px), double(py), double(px + 1), double(py + 1)};
    // Once a pass leaves nothing, the polygon misses the pixel. The remaining sides are skipped,
    // and the area loop below runs zero times and returns 0.
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
        const bool isX = side == 0 || side == 2;
        const double v = bounds[side];
        const bool keepGreater = side < 2;
        poly = clip(
            poly,
            [&](const P& p) { return keepGreater ? (isX ? p.x : p.y) >= v : (isX ? p.x : p.y) <= v; },
            [&](const P& a, const P& b) {
                // Only called when a and b lie on opposite sides of v, one at or beyond it and one
                // strictly short of it. The denominator is therefore never zero, and t falls in
                // [0, 1).
                const double t = isX ? (v - a.x) / (b.x - a.x) : (v - a.y) / (b.y - a.y);
                return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            });
    }
    // Shoelace formula. For the unit square (0,0),(1,0),(1,1),(0,1) the cross terms are 0, 1, 1,
    // 0, giving 2 and then area 1. Taking fabs makes the result the same for either winding.
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::fabs(area) * 0.5;
}

// Feeds every edge, including the closing one from the last vertex back to the first, so the
// rasterizer sees a closed outline.
void addPolygon(Rasterizer& r, const std::vector<P>& poly)
{
    for (size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        r.addLine(float(a.x), float(a.y), float(b.x), float(b.y));
    }
}

// Small frame, so the per-pixel loops stay cheap. Several shapes below reach past it on purpose to
// exercise clipping at the frame edges.
constexpr int kW = 24, kH = 20;

} // namespace

struct ConvexCase {
    const char* name;
    std::vector<P> poly;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ConvexCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConvexCoverage : public ::testing::TestWithParam<ConvexCase> {};

TEST_P(ConvexCoverage, EachPixelGetsItsExactArea)
{
    const ConvexCase& c = GetParam();
    // Under the non-zero rule a polygon and its reverse fill the same area. Both runs are
    // therefore checked against pixelArea of the unreversed c.poly, which does not depend on
    // winding.
    for (bool reversed : {false, true}) {
        std::vector<P> poly = c.poly;
        if (reversed)
            std::reverse(poly.begin(), poly.end());
        Rasterizer r;
        // The frame size is set before any edge is added. The coverage buffer it yields is read
        // row-major as y * kW + x.
        r.begin(kW, kH);
        addPolygon(r, poly);
        std::vector<float> cov;
        r.coverage(cov);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                // Coverage under 1/2048 is dropped as empty: invisible in 8 bits.
                ASSERT_NEAR(cov[size_t(y) * kW + x], pixelArea(c.poly, x, y), 6e-4)
                    << c.name << (reversed ? " reversed" : "") << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ConvexCoverage,
    ::testing::Values(
        ConvexCase{"rect on the grid", {{2, 3}, {10, 3}, {10, 9}, {2, 9}}},
        ConvexCase{"rect at fractions", {{2.25, 3.5}, {10.75, 3.5}, {10.75, 9.125}, {2.25, 9.125}}},
        ConvexCase{"rect inside one pixel", {{5.2, 6.1}, {5.7, 6.1}, {5.7, 6.9}, {5.2, 6.9}}},
        ConvexCase{"rect one pixel thin across cells", {{1.5, 4.3}, {20.5, 4.3}, {20.5, 4.6}, {1.5, 4.6}}},
        ConvexCase{"rect clipped on all sides", {{-5.5, -3.25}, {30.5, -3.25}, {30.5, 25.75}, {-5.5, 25.75}}},
        ConvexCase{"rect crossing the left edge", {{-3.7, 2.5}, {4.3, 2.5}, {4.3, 7.5}, {-3.7, 7.5}}},
        ConvexCase{"triangle", {{3.3, 2.1}, {19.6, 7.7}, {6.2, 17.4}}},
        ConvexCase{"thin sliver", {{1.1, 1.2}, {22.9, 3.4}, {22.9, 3.9}}},
        ConvexCase{"diamond over the left and top edges", {{-4, 6}, {6, -4}, {16, 6}, {6, 16}}},
        ConvexCase{"steep and shallow edges", {{11.5, 0.5}, {12.3, 18.7}, {2.2, 10.1}}}),
    [](const ::testing::TestParamInfo<ConvexCase>& i) {
        // Test names may only hold letters, digits and underscores, so every other character
        // becomes '_'. For example, "rect on the grid" becomes "rect_on_the_grid".
        std::string n = i.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Winding, OverlapsFollowTheNonZeroRule)
{
    // Two rects that overlap in [8,12) x [4,10): same direction fills the
    // overlap, opposite direction makes it a hole.
    const std::vector<P> a = {{2, 4}, {12, 4}, {12, 10}, {2, 10}};
    // Shares the edge x = 8..12 region with a. With both traced in the same direction the overlap
    // has winding 2, which non-zero fills.
    const std::vector<P> b = {{8, 4}, {18, 4}, {18, 10}, {8, 10}};
    // The same rectangle traced the other way, so the overlap sums to winding 0 and is left empty.
    std::vector<P> bReversed(b.rbegin(), b.rend());
    struct Case {
        const std::vector<P>* second;
        float overlap;
    } cases[] = {{&b, 1.0f}, {&bReversed, 0.0f}};
    for (const Case& c : cases) {
        Rasterizer r;
        r.begin(kW, kH);
        addPolygon(r, a);
        addPolygon(r, *c.second);
        std::vector<float> cov;
        r.coverage(cov);
        // Pixel (10, 6) lies in the overlap [8,12) x [4,10). Pixel (4, 6) lies only in a, and
        // pixel (15, 6) only in b. Both of those must be full whichever way b winds.
        EXPECT_FLOAT_EQ(cov[6 * kW + 10], c.overlap);
        EXPECT_FLOAT_EQ(cov[6 * kW + 4], 1.0f);
        EXPECT_FLOAT_EQ(cov[6 * kW + 15], 1.0f);
    }

    // A pentagram drawn in one stroke winds twice around its centre: non-zero fills it.
    std::vector<P> star;
    // Each step turns by 4π/5, so the path visits every second point of a regular pentagon and
    // crosses itself. It starts at -π/2, which puts the first point straight above the centre, and
    // radius 9 about (12, 10) keeps the star inside the 24 x 20 frame.
    for (int i = 0; i < 5; ++i) {
        const double ang = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({12 + 9 * std::cos(ang), 10 + 9 * std::sin(ang)});
    }
    Rasterizer r;
    r.begin(kW, kH);
    addPolygon(r, star);
    std::vector<float> cov;
    r.coverage(cov);
    // The centre pixel and its left neighbour both lie in the inner pentagon, which the stroke
    // circles twice. The corner pixel (1, 1) lies outside every arm.
    EXPECT_FLOAT_EQ(cov[10 * kW + 12], 1.0f);
    EXPECT_FLOAT_EQ(cov[10 * kW + 11], 1.0f);
    EXPECT_FLOAT_EQ(cov[1 * kW + 1], 0.0f);
}

TEST(Blend, SourceOverOnPremultipliedBytes)
{
    // {dst rgba, colour rgba (straight), coverage, expected}
    struct Case {
        uint8_t dst[4];
        RGBA src;
        float cov;
        uint8_t want[4];
    } cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 1.0f, {255, 255, 255, 255}},
        {{0, 0, 0, 255}, {1, 1, 1, 0.5f}, 1.0f, {128, 128, 128, 255}},
        // red at 50% over opaque blue: 128 red + blue * 127/255
        {{0, 0, 255, 255}, {1, 0, 0, 0.5f}, 1.0f, {128, 0, 127, 255}},
        // over a transparent frame the result stays premultiplied
        {{0, 0, 0, 0}, {0.2f, 0.4f, 1.0f, 0.5f}, 1.0f, {26, 51, 128, 128}},
        // coverage acts like alpha
        {{0, 0, 0, 255}, {1, 1, 1, 1}, 0.25f, {64, 64, 64, 255}},
        {{200, 100, 50, 255}, {0, 0, 0, 1}, 1.0f, {0, 0, 0, 255}},
        {{100, 100, 100, 100}, {1, 1, 1, 0}, 1.0f, {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        Frame f;
        f.resize(4, 1);
        // Only pixel 1 (bytes 4..7) gets the starting colour. Pixel 0 is left as resize made it,
        // and the loop after fill expects it to read 0, so any spill of coverage is caught.
        std::copy(c.dst, c.dst + 4, f.pixels.begin() + 4);
        Rasterizer r;
        r.begin(4, 1);
        // A pixel-wide rect of height cov covers pixel 1 by exactly cov.
        addPolygon(r, {{1, 0}, {2, 0}, {2, c.cov}, {1, c.cov}});
        r.fill(f, DevicePaint::solid(c.src));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(f.pixels[4 + k]), int(c.want[k])) << "channel " << k << " of case " << (&c - cases);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(f.pixels[k]), 0) << "neighbour touched";
    }
}

TEST(Gradient, EndColoursAtTheEndsAndBeyond)
{
    // These six values are taken as the identity affine transform, so the gradient's end points
    // are given directly in pixel units.
    const float id[6] = {1, 0, 0, 1, 0, 0};
    RGBA red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    Frame f;
    f.resize(100, 2);
    Rasterizer r;
    r.begin(100, 2);
    addPolygon(r, {{0, 0}, {100, 0}, {100, 2}, {0, 2}});
    // The gradient runs from x = 20.5 to x = 80.5, so pixel 20's centre sits exactly on the red
    // end and pixel 80's on the blue end. Pixel 50's centre at 50.5 gives t = 30 / 60 = 0.5, or
    // 127.5 per channel, which the table expects as 128 ± 1. Pixels 0..19 and 81..99 must hold the
    // end colours.
    r.fill(f, DevicePaint::linear(id, 20.5f, 0, 80.5f, 0, red, blue));
    auto px = [&](int x) { return f.pixel(x, 1); };
    // {x, red, blue}: pixel centres are at x + 0.5
    struct Case {
        int x;
        int r, b;
    } cases[] = {{0, 255, 0}, {10, 255, 0}, {20, 255, 0}, {50, 128, 128}, {80, 0, 255}, {99, 0, 255}};
    for (const Case& c : cases) {
        EXPECT_NEAR(px(c.x)[0], c.r, 1) << c.x;
        EXPECT_NEAR(px(c.x)[2], c.b, 1) << c.x;
        EXPECT_EQ(px(c.x)[3], 255);
    }
    // Monotone in between.
    for (int x = 21; x < 80; ++x)
        EXPECT_LE(px(x)[0], px(x - 1)[0]);
}

TEST(Stroke, ButtLineCoversItsRectangle)
{
    Polylines l;
    l.moveTo(4.0f, 10.0f);
    l.lineTo(20.0f, 10.0f);
    Rasterizer r;
    r.begin(kW, kH);
    // The expected rectangle spans 1.5 on each side of the line and stops at both end points,
    // since a butt cap adds nothing past the ends.
    addStrokeEdges(r, l, 1.5f, Cap::Butt, Join::Miter, 10.0f, 0.25f);
    std::vector<float> cov;
    r.coverage(cov);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_NEAR(cov[size_t(y) * kW + x], pixelArea({{4, 8.5}, {20, 8.5}, {20, 11.5}, {4, 11.5}}, x, y), 2e-4)
                << x << "," << y;
}
