// DGL::NanoVG drawn in software: paths are transformed to device space as they
// are built, flattened at fill/stroke time, and rasterized by kit_gfx into a
// premultiplied RGBA8 frame.
#include "NanoVG.hpp"

#include "gfx/Font.hpp"
#include "gfx/Path.hpp"
#include "gfx/Raster.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

START_NAMESPACE_DGL

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Control point distance of a quarter circle drawn as a cubic.
constexpr float kKappa90 = 0.5522847493f;
// Deepest the save stack goes; a save() at this depth is logged but pushes nothing.
constexpr size_t kMaxStates = 32;
// Frames larger than this a side are refused: no window of ours gets near it,
// and it keeps width * height * 4 far from overflowing.
constexpr uint kMaxFrameSide = 16384;
// Name under which loadSharedResources registers the built-in font and by which it finds it again,
// so the font is loaded once.
const char* const kBuiltinFontName = "__dpf_dejavusans_ttf__";

void assertionFailure(const char* what, int line)
{
    std::fprintf(stderr, "assertion failure: \"%s\" in file %s, line %i\n", what, __FILE__, line);
}

// On a false condition it logs and returns ret from the enclosing function; an empty ret suits
// void functions, as in scale().
#define QR_NVG_SAFE_ASSERT_RETURN(cond, ret) \
    if (!(cond)) {                            \
        assertionFailure(#cond, __LINE__);    \
        return ret;                           \
    }

// A transform is six floats [a b c d e f] mapping (x, y) to (a·x + c·y + e, b·x + d·y + f), which
// is how xf applies it.
void identity(float* t)
{
    t[0] = 1; t[1] = 0; t[2] = 0; t[3] = 1; t[4] = 0; t[5] = 0;
}

// t = t followed by s.
void multiply(float* t, const float* s)
{
    // The new t[0], t[2], t[4] wait in temporaries because the old values are still needed for
    // t[1], t[3], t[5].
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// t = s followed by t (s is applied to the coordinates first).
void premultiply(float* t, const float* s)
{
    // Builds s followed by t on a copy: with t = scale 2 and s = translate (5, 0), x maps to 2·(x
    // + 5) = 2x + 10, so each new transform acts in the space already set up.
    float s2[6];
    std::memcpy(s2, s, sizeof(s2));
    multiply(s2, t);
    std::memcpy(t, s2, sizeof(s2));
}

kitgfx::RGBA rgba(const Color& c)
{
    kitgfx::RGBA r;
    r.r = c.red;
    r.g = c.green;
    r.b = c.blue;
    r.a = c.alpha;
    return r;
}

} // namespace

// ------------------------------------------------------------------------------------------------

NanoVG::Paint::Paint() noexcept
    : kind(SOLID), sx(0), sy(0), ex(0), ey(0), innerColor(), outerColor()
{
    identity(xform);
}

NanoVG::Paint::Paint(const Color& color) noexcept
    : kind(SOLID), sx(0), sy(0), ex(0), ey(0), innerColor(color), outerColor(color)
{
    identity(xform);
}

// Holds all drawing state of one NanoVG: the save stack, the target frame, the path being built
// (already in device space), scratch polylines, loaded fonts and the optional call log.
struct NanoVG::Context {
    struct State {
        float xform[6];
        Paint fill;
        Paint stroke;
        float strokeWidth;
        float miterLimit;
        LineCap lineCap;
        LineCap lineJoin;
        float alpha;
        // Index into fonts, or -1 when none is selected, in which case text() draws nothing.
        FontId font;
        float fontSize;
        int align;

        // Defaults: white fill, black stroke of width 1, butt caps, miter joins limited at 10,
        // opaque, no font, size 16, left and baseline alignment.
        State()
            : fill(Color(1.0f, 1.0f, 1.0f)), stroke(Color(0.0f, 0.0f, 0.0f)), strokeWidth(1.0f),
              miterLimit(10.0f), lineCap(BUTT), lineJoin(MITER), alpha(1.0f), font(-1), fontSize(16.0f),
              align(ALIGN_LEFT | ALIGN_BASELINE)
        {
            identity(xform);
        }
    };

    struct FontEntry {
        std::string name;
        kitgfx::Font font;
    };

    std::vector<State> states;
    kitgfx::Frame frame;
    kitgfx::Rasterizer raster;
    kitgfx::PathCommands path;
    kitgfx::Polylines lines;
    float lastX = 0, lastY = 0;   // current point, device space
    // Flattening tolerance in device pixels, reset from the scale factor by each beginFrame.
    float tessTol = 0.25f;
    // Each font sits behind its own pointer, so the Font that currentFont returns keeps its
    // address while more fonts are added.
    std::vector<std::unique_ptr<FontEntry>> fonts;

    bool recording = false;
    std::vector<RecordedOp> ops;

    Context()
    {
        states.reserve(kMaxStates);
        // The stack is never left empty: beginFrame pushes a fresh base state and restore() stops
        // at one, so st() always has a state to return.
        states.emplace_back();
    }

    State& st() { return states.back(); }

    // Returns null when not recording, so callers attach colors or text only to a real entry; at
    // most eight arguments are kept and unused slots are zeroed.
    RecordedOp* record(const char* name, std::initializer_list<float> args)
    {
        if (!recording)
            return nullptr;
        RecordedOp op;
        op.name = name;
        op.argCount = 0;
        for (float& a : op.args)
            a = 0.0f;
        for (float a : args)
            if (op.argCount < 8)
                op.args[op.argCount++] = a;
        ops.push_back(op);
        return &ops.back();
    }

    void xf(float x, float y, float& ox, float& oy) const
    {
        const float* t = states.back().xform;
        ox = x * t[0] + y * t[2] + t[4];
        oy = x * t[1] + y * t[3] + t[5];
    }

    // Averages the lengths of the two rows of the linear part: after scale(2, 3) it is (2 + 3) / 2
    // = 2.5, so a stroke of width 1 comes out 2.5 pixels wide.
    float averageScale() const
    {
        const float* t = states.back().xform;
        const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
        const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
        return (sx + sy) * 0.5f;
    }

    // Path building in local coordinates, without recording.
    void moveTo(float x, float y)
    {
        xf(x, y, lastX, lastY);
        path.moveTo(lastX, lastY);
    }
    void lineTo(float x, float y)
    {
        xf(x, y, lastX, lastY);
        path.lineTo(lastX, lastY);
    }
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        float a, b, c, d;
        xf(c1x, c1y, a, b);
        xf(c2x, c2y, c, d);
        xf(x, y, lastX, lastY);
        path.bezierTo(a, b, c, d, lastX, lastY);
    }
    void close() { path.close(); }

    // Gradients use the transform stored in the paint, while the global alpha comes from the state
    // at the time of the fill or stroke, not when the paint was set.
    kitgfx::DevicePaint devicePaint(const Paint& p) const
    {
        const float alpha = states.back().alpha;
        if (p.kind == Paint::LINEAR_GRADIENT)
            return kitgfx::DevicePaint::linear(p.xform, p.sx, p.sy, p.ex, p.ey, rgba(p.innerColor),
                                               rgba(p.outerColor), alpha);
        return kitgfx::DevicePaint::solid(rgba(p.innerColor), alpha);
    }

    kitgfx::Font* currentFont()
    {
        const FontId id = states.back().font;
        if (id < 0 || static_cast<size_t>(id) >= fonts.size())
            return nullptr;
        return &fonts[static_cast<size_t>(id)]->font;
    }
};

// ------------------------------------------------------------------------------------------------

NanoVG::NanoVG(int /*flags: rendering is always anti-aliased*/)
    : fContext(new Context)
{
}

NanoVG::~NanoVG()
{
    delete fContext;
}

void NanoVG::beginFrame(uint width, uint height, float scaleFactor)
{
    Context& c = *fContext;
    // Logged with the size asked for, before an oversized one is refused.
    c.record("beginFrame", {static_cast<float>(width), static_cast<float>(height), scaleFactor});
    // A side over 16384 is reported and the frame becomes 0 by 0, which makes fill, stroke and
    // text skip drawing.
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        assertionFailure("width <= 16384 && height <= 16384", __LINE__);
        width = height = 0;
    }
    c.frame.resize(static_cast<int>(width), static_cast<int>(height));
    c.states.clear();
    c.states.emplace_back();
    c.path.clear();
    // The tolerance shrinks with the scale factor: 0.25 at scale 1, 0.125 at scale 2; a zero,
    // negative or NaN scale counts as 1.
    c.tessTol = 0.25f / (scaleFactor > 0.0f ? scaleFactor : 1.0f);
}

void NanoVG::cancelFrame()
{
    fContext->record("cancelFrame", {});
    // Nothing of a cancelled frame is shown.
    fContext->frame.clear();
    fContext->path.clear();
}

void NanoVG::endFrame()
{
    fContext->record("endFrame", {});
    fContext->path.clear();
}

// ---- state ----

void NanoVG::save()
{
    Context& c = *fContext;
    c.record("save", {});
    if (c.states.size() >= kMaxStates)
        return;
    c.states.push_back(c.states.back());
}

void NanoVG::restore()
{
    Context& c = *fContext;
    c.record("restore", {});
    // The base state is never popped, so an extra restore() leaves the stack at one.
    if (c.states.size() <= 1)
        return;
    c.states.pop_back();
}

void NanoVG::reset()
{
    fContext->record("reset", {});
    // Only the top state returns to defaults, transform included; states saved below it are
    // untouched.
    fContext->st() = Context::State();
}

// ---- render styles ----

void NanoVG::strokeColor(const Color& color)
{
    if (RecordedOp* op = fContext->record("strokeColor", {}))
        op->color = color;
    fContext->st().stroke = Paint(color);
}

void NanoVG::strokePaint(const Paint& paint)
{
    if (RecordedOp* op = fContext->record("strokePaint", {paint.sx, paint.sy, paint.ex, paint.ey})) {
        op->color = paint.innerColor;
        op->color2 = paint.outerColor;
    }
    // The paint's own transform is followed by the current state transform, so gradient points
    // given in local coordinates end up in device space like the path.
    Paint& p = fContext->st().stroke;
    p = paint;
    multiply(p.xform, fContext->st().xform);
}

void NanoVG::fillColor(const Color& color)
{
    if (RecordedOp* op = fContext->record("fillColor", {}))
        op->color = color;
    fContext->st().fill = Paint(color);
}

void NanoVG::fillPaint(const Paint& paint)
{
    if (RecordedOp* op = fContext->record("fillPaint", {paint.sx, paint.sy, paint.ex, paint.ey})) {
        op->color = paint.innerColor;
        op->color2 = paint.outerColor;
    }
    Paint& p = fContext->st().fill;
    p = paint;
    multiply(p.xform, fContext->st().xform);
}

void NanoVG::strokeWidth(float size)
{
    fContext->record("strokeWidth", {size});
    // Zero, negative or NaN widths leave the previous width in place.
    if (size > 0.0f)
        fContext->st().strokeWidth = size;
}

void NanoVG::miterLimit(float limit)
{
    fContext->record("miterLimit", {limit});
    if (limit > 0.0f)
        fContext->st().miterLimit = limit;
}

void NanoVG::lineCap(LineCap cap)
{
    fContext->record("lineCap", {static_cast<float>(cap)});
    fContext->st().lineCap = cap;
}

void NanoVG::lineJoin(LineCap join)
{
    fContext->record("lineJoin", {static_cast<float>(join)});
    fContext->st().lineJoin = join;
}

void NanoVG::globalAlpha(float alpha)
{
    fContext->record("globalAlpha", {alpha});
    fContext->st().alpha = alpha;
}

// ---- transforms ----

void NanoVG::resetTransform()
{
    fContext->record("resetTransform", {});
    identity(fContext->st().xform);
}

void NanoVG::translate(float x, float y)
{
    fContext->record("translate", {x, y});
    // Premultiplied, so the new step applies before those already set: translate(10, 0) after
    // scale(2, 2) moves by 20 pixels.
    const float t[6] = {1, 0, 0, 1, x, y};
    premultiply(fContext->st().xform, t);
}

void NanoVG::rotate(float angle)
{
    fContext->record("rotate", {angle});
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float t[6] = {cs, sn, -sn, cs, 0, 0};
    premultiply(fContext->st().xform, t);
}

void NanoVG::scale(float x, float y)
{
    fContext->record("scale", {x, y});
    // A zero factor would collapse the transform; the call is logged and reported but changes
    // nothing.
    QR_NVG_SAFE_ASSERT_RETURN(x != 0.0f && y != 0.0f, );
    const float t[6] = {x, 0, 0, y, 0, 0};
    premultiply(fContext->st().xform, t);
}

// ---- paints ----

NanoVG::Paint NanoVG::linearGradient(float sx, float sy, float ex, float ey, const Color& icol, const Color& ocol)
{
    if (RecordedOp* op = fContext->record("linearGradient", {sx, sy, ex, ey})) {
        op->color = icol;
        op->color2 = ocol;
    }
    // Only the paint is built, in the coordinates given; the current transform is attached when
    // fillPaint or strokePaint takes it.
    Paint p;
    p.kind = Paint::LINEAR_GRADIENT;
    p.sx = sx;
    p.sy = sy;
    p.ex = ex;
    p.ey = ey;
    p.innerColor = icol;
    p.outerColor = ocol;
    return p;
}

// ---- paths ----

void NanoVG::beginPath()
{
    fContext->record("beginPath", {});
    fContext->path.clear();
}

void NanoVG::moveTo(float x, float y)
{
    fContext->record("moveTo", {x, y});
    fContext->moveTo(x, y);
}

void NanoVG::lineTo(float x, float y)
{
    fContext->record("lineTo", {x, y});
    fContext->lineTo(x, y);
}

void NanoVG::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    fContext->record("bezierTo", {c1x, c1y, c2x, c2y, x, y});
    fContext->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void NanoVG::quadTo(float cx, float cy, float x, float y)
{
    Context& c = *fContext;
    c.record("quadTo", {cx, cy, x, y});
    // Raised to a cubic in device space, where the current point lives.
    const float x0 = c.lastX, y0 = c.lastY;
    float qx, qy, px, py;
    c.xf(cx, cy, qx, qy);
    c.xf(x, y, px, py);
    // Each cubic control lies two thirds of the way from an end to the quadratic control: start
    // (0,0), control (3,3), end (6,0) give (2,2) and (4,2); this is exact after an affine
    // transform.
    c.path.bezierTo(x0 + 2.0f / 3.0f * (qx - x0), y0 + 2.0f / 3.0f * (qy - y0),
                    px + 2.0f / 3.0f * (qx - px), py + 2.0f / 3.0f * (qy - py), px, py);
    c.lastX = px;
    c.lastY = py;
}

void NanoVG::arc(float cx, float cy, float r, float a0, float a1, Winding dir)
{
    Context& c = *fContext;
    c.record("arc", {cx, cy, r, a0, a1, static_cast<float>(dir)});
    // A NaN or infinite argument adds nothing to the path, though the call is still logged.
    if (!(std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r) && std::isfinite(a0) && std::isfinite(a1)))
        return;

    // The sweep is made to follow the winding: CW keeps it in [0, 2π], CCW in [-2π, 0], and a turn
    // or more becomes exactly one. CW from 0 to -π/2 sweeps 3π/2.
    float da = a1 - a0;
    if (dir == CW) {
        if (std::fabs(da) >= 2.0f * kPi)
            da = 2.0f * kPi;
        else
            while (da < 0.0f)
                da += 2.0f * kPi;
    } else {
        if (std::fabs(da) >= 2.0f * kPi)
            da = -2.0f * kPi;
        else
            while (da > 0.0f)
                da -= 2.0f * kPi;
    }

    // At most a quarter turn per cubic keeps the approximation within 0.03% of r.
    int ndivs = static_cast<int>(std::fabs(da) / (kPi * 0.5f) + 0.5f);
    // Quarter turns rounded to nearest, at least one: a 3π/2 sweep gives 3.5, truncated to 3
    // segments of π/2.
    ndivs = ndivs < 1 ? 1 : (ndivs > 5 ? 5 : ndivs);
    const float step = da / static_cast<float>(ndivs);
    // Tangent length factor for each segment: for a quarter turn 4/3·tan(π/8) ≈ 0.5523, the same
    // as kKappa90.
    const float k = 4.0f / 3.0f * std::tan(step / 4.0f);

    float px = cx + std::cos(a0) * r, py = cy + std::sin(a0) * r;
    float tx = -std::sin(a0) * r * k, ty = std::cos(a0) * r * k;
    // On an empty path the arc starts a new subpath; otherwise a straight line joins the current
    // point to the arc's start.
    if (c.path.empty())
        c.moveTo(px, py);
    else
        c.lineTo(px, py);
    for (int i = 1; i <= ndivs; ++i) {
        const float a = a0 + step * static_cast<float>(i);
        const float nx = cx + std::cos(a) * r, ny = cy + std::sin(a) * r;
        const float ntx = -std::sin(a) * r * k, nty = std::cos(a) * r * k;
        c.bezierTo(px + tx, py + ty, nx - ntx, ny - nty, nx, ny);
        px = nx;
        py = ny;
        tx = ntx;
        ty = nty;
    }
}

void NanoVG::closePath()
{
    fContext->record("closePath", {});
    fContext->close();
}

void NanoVG::rect(float x, float y, float w, float h)
{
    Context& c = *fContext;
    c.record("rect", {x, y, w, h});
    c.moveTo(x, y);
    c.lineTo(x, y + h);
    c.lineTo(x + w, y + h);
    c.lineTo(x + w, y);
    c.close();
}

void NanoVG::roundedRect(float x, float y, float w, float h, float r)
{
    Context& c = *fContext;
    c.record("roundedRect", {x, y, w, h, r});
    // Radii below 0.1, and NaN, fall back to a plain rectangle.
    if (!(r >= 0.1f)) {
        c.moveTo(x, y);
        c.lineTo(x, y + h);
        c.lineTo(x + w, y + h);
        c.lineTo(x + w, y);
        c.close();
        return;
    }
    // The radius never exceeds half of either side; negative sizes mirror the corners.
    const float rx = std::fmin(r, std::fabs(w) * 0.5f) * (w < 0 ? -1.0f : 1.0f);
    const float ry = std::fmin(r, std::fabs(h) * 0.5f) * (h < 0 ? -1.0f : 1.0f);
    // Each control point sits κ·r from its tangent point toward the corner, so (1 − κ)·r from the
    // corner itself: r = 10 gives about 4.48.
    const float kx = rx * (1.0f - kKappa90), ky = ry * (1.0f - kKappa90);
    c.moveTo(x, y + ry);
    c.lineTo(x, y + h - ry);
    c.bezierTo(x, y + h - ky, x + kx, y + h, x + rx, y + h);
    c.lineTo(x + w - rx, y + h);
    c.bezierTo(x + w - kx, y + h, x + w, y + h - ky, x + w, y + h - ry);
    c.lineTo(x + w, y + ry);
    c.bezierTo(x + w, y + ky, x + w - kx, y, x + w - rx, y);
    c.lineTo(x + rx, y);
    c.bezierTo(x + kx, y, x, y + ky, x, y + ry);
    c.close();
}

void NanoVG::ellipse(float cx, float cy, float rx, float ry)
{
    Context& c = *fContext;
    c.record("ellipse", {cx, cy, rx, ry});
    // Four cubics, one per quadrant, starting and ending at the leftmost point, each control κ·r
    // along the tangent from its end point.
    const float kx = rx * kKappa90, ky = ry * kKappa90;
    c.moveTo(cx - rx, cy);
    c.bezierTo(cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry);
    c.bezierTo(cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy);
    c.bezierTo(cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry);
    c.bezierTo(cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy);
    c.close();
}

void NanoVG::circle(float cx, float cy, float r)
{
    Context& c = *fContext;
    c.record("circle", {cx, cy, r});
    // The nested ellipse() would log its own entry; recording is paused so the log shows one
    // "circle".
    const bool wasRecording = c.recording;
    c.recording = false;
    ellipse(cx, cy, r, r);
    c.recording = wasRecording;
}

void NanoVG::fill()
{
    Context& c = *fContext;
    c.record("fill", {});
    // A 0-width frame or empty path draws nothing; the path is not cleared either way, so it can
    // be filled and then stroked.
    if (c.frame.width == 0 || c.path.empty())
        return;
    // The path is flattened afresh at the frame's tolerance, then rasterized over the whole frame
    // with the top state's fill paint.
    c.path.flatten(c.lines, c.tessTol);
    c.raster.begin(c.frame.width, c.frame.height);
    kitgfx::addFillEdges(c.raster, c.lines);
    c.raster.fill(c.frame, c.devicePaint(c.st().fill));
}

void NanoVG::stroke()
{
    Context& c = *fContext;
    c.record("stroke", {});
    if (c.frame.width == 0 || c.path.empty())
        return;
    const Context::State& s = c.st();
    // Half the width in device pixels: width 3 at average scale 2 gives 3; a zero or NaN result
    // draws nothing.
    const float hw = 0.5f * s.strokeWidth * c.averageScale();
    if (!(hw > 0.0f))
        return;
    c.path.flatten(c.lines, c.tessTol);
    c.raster.begin(c.frame.width, c.frame.height);
    const kitgfx::Cap cap = s.lineCap == ROUND ? kitgfx::Cap::Round
                            : s.lineCap == SQUARE ? kitgfx::Cap::Square
                                                  : kitgfx::Cap::Butt;
    const kitgfx::Join join = s.lineJoin == ROUND ? kitgfx::Join::Round
                              : s.lineJoin == BEVEL ? kitgfx::Join::Bevel
                                                    : kitgfx::Join::Miter;
    kitgfx::addStrokeEdges(c.raster, c.lines, hw, cap, join, s.miterLimit, c.tessTol);
    c.raster.fill(c.frame, c.devicePaint(s.stroke));
}

// ---- text ----

NanoVG::FontId NanoVG::createFontFromMemory(const char* name, const uchar* data, uint dataSize, bool freeData)
{
    Context& c = *fContext;
    // With freeData set, data passes to this call: it is freed here on bad arguments and otherwise
    // handed to Font::init.
    if (name == nullptr || data == nullptr || dataSize == 0) {
        if (freeData && data != nullptr)
            std::free(const_cast<uchar*>(data));
        return -1;
    }
    std::unique_ptr<Context::FontEntry> e(new Context::FontEntry);
    e->name = name;
    if (!e->font.init(data, dataSize, freeData))
        return -1;
    c.fonts.push_back(std::move(e));
    // Ids are indices in load order from 0; a repeated name is added again, and findFont returns
    // the first.
    return static_cast<FontId>(c.fonts.size() - 1);
}

NanoVG::FontId NanoVG::findFont(const char* name)
{
    if (name == nullptr)
        return -1;
    const Context& c = *fContext;
    for (size_t i = 0; i < c.fonts.size(); ++i)
        if (c.fonts[i]->name == name)
            return static_cast<FontId>(i);
    return -1;
}

void NanoVG::fontFace(const char* font)
{
    if (RecordedOp* op = fContext->record("fontFace", {}))
        op->text = font != nullptr ? font : "";
    // A null or unknown name selects -1, so text draws nothing until a valid face is set; null is
    // logged as empty text.
    fContext->st().font = findFont(font);
}

void NanoVG::fontFaceId(FontId font)
{
    fContext->record("fontFaceId", {static_cast<float>(font)});
    fContext->st().font = (font >= 0 && static_cast<size_t>(font) < fContext->fonts.size()) ? font : -1;
}

void NanoVG::fontSize(float size)
{
    fContext->record("fontSize", {size});
    if (size > 0.0f)
        fContext->st().fontSize = size;
}

void NanoVG::textAlign(Align align)
{
    textAlign(static_cast<int>(align));
}

void NanoVG::textAlign(int align)
{
    fContext->record("textAlign", {static_cast<float>(align)});
    fContext->st().align = align;
}

// Draws UTF-8 text with the fill paint and returns where the next text would start, in the
// caller's local x; a null end means up to the terminating zero.
float NanoVG::text(float x, float y, const char* string, const char* end)
{
    Context& c = *fContext;
    if (string != nullptr && end == nullptr)
        end = string + std::strlen(string);
    if (RecordedOp* op = c.record("text", {x, y}))
        op->text = string != nullptr ? std::string(string, end) : std::string();
    if (string == nullptr || string >= end)
        return x;
    kitgfx::Font* font = c.currentFont();
    if (font == nullptr)
        return x;

    const Context::State& s = c.st();
    // scaleForSize turns font units into local units for this size; every advance and outline
    // point is multiplied by it.
    const float scale = font->scaleForSize(s.fontSize);

    // Advance width with kerning, for the horizontal alignment.
    float width = 0.0f;
    int prev = -1;
    for (const char* p = string; p < end;) {
        const int g = font->glyphIndex(kitgfx::decodeUtf8(p, end));
        if (prev >= 0)
            width += font->kerning(prev, g) * scale;
        width += font->advance(g) * scale;
        prev = g;
    }

    float x0 = x;
    // Center wins over right when both bits are set; width 40 centered at x = 100 starts at 80.
    if (s.align & ALIGN_CENTER)
        x0 = x - width * 0.5f;
    else if (s.align & ALIGN_RIGHT)
        x0 = x - width;

    // The baseline, from the line box the size spans (ascender down to descender).
    float baseline = y;
    // Top is checked before middle and bottom; ascender and descender are multiplied by the font
    // size, not by scale.
    if (s.align & ALIGN_TOP)
        baseline = y + font->ascender() * s.fontSize;
    else if (s.align & ALIGN_MIDDLE)
        baseline = y + (font->ascender() + font->descender()) * 0.5f * s.fontSize;
    else if (s.align & ALIGN_BOTTOM)
        baseline = y + font->descender() * s.fontSize;

    // Measuring runs even without a frame, so the returned end is right for a 0-size frame too.
    if (c.frame.width > 0) {
        // Glyph outlines go straight into the scratch polylines in device space, so the user's
        // current path is left as it was.
        c.lines.clear();
        float pen = x0;
        prev = -1;
        for (const char* p = string; p < end;) {
            const int g = font->glyphIndex(kitgfx::decodeUtf8(p, end));
            if (prev >= 0)
                pen += font->kerning(prev, g) * scale;
            const kitgfx::GlyphShape& shape = font->shape(g);
            float lx = 0, ly = 0;   // last point, font units
            for (const kitgfx::GlyphShape::Cmd& cmd : shape.cmds) {
                float dx, dy;
                // Font y grows upward, so it is subtracted from the baseline before the state
                // transform is applied.
                c.xf(pen + cmd.x * scale, baseline - cmd.y * scale, dx, dy);
                switch (cmd.op) {
                case kitgfx::GlyphShape::MOVE:
                    c.lines.moveTo(dx, dy);
                    break;
                case kitgfx::GlyphShape::LINE:
                    c.lines.lineTo(dx, dy);
                    break;
                case kitgfx::GlyphShape::QUAD: {
                    float qx, qy, sx, sy;
                    c.xf(pen + cmd.cx * scale, baseline - cmd.cy * scale, qx, qy);
                    // A quadratic starts at the previous command's end point, kept in font units
                    // in lx, ly, and is raised to a cubic as in quadTo.
                    c.xf(pen + lx * scale, baseline - ly * scale, sx, sy);
                    c.lines.cubicTo(sx + 2.0f / 3.0f * (qx - sx), sy + 2.0f / 3.0f * (qy - sy),
                                    dx + 2.0f / 3.0f * (qx - dx), dy + 2.0f / 3.0f * (qy - dy), dx, dy, c.tessTol);
                    break;
                }
                case kitgfx::GlyphShape::CUBIC: {
                    float ax, ay, bx, by;
                    c.xf(pen + cmd.cx * scale, baseline - cmd.cy * scale, ax, ay);
                    c.xf(pen + cmd.cx1 * scale, baseline - cmd.cy1 * scale, bx, by);
                    c.lines.cubicTo(ax, ay, bx, by, dx, dy, c.tessTol);
                    break;
                }
                }
                lx = cmd.x;
                ly = cmd.y;
            }
            pen += font->advance(g) * scale;
            prev = g;
        }
        c.raster.begin(c.frame.width, c.frame.height);
        kitgfx::addFillEdges(c.raster, c.lines);
        c.raster.fill(c.frame, c.devicePaint(s.fill));
    }
    return x0 + width;
}

bool NanoVG::loadSharedResources()
{
    // A second call finds the font by name and loads nothing; the data goes in with freeData
    // false, so it is not freed here.
    if (findFont(kBuiltinFontName) >= 0)
        return true;
    return createFontFromMemory(kBuiltinFontName, kitgfx::builtinFontData(),
                                static_cast<uint>(kitgfx::builtinFontSize()), false) >= 0;
}

// ---- kit additions ----

const unsigned char* NanoVG::getFramePixels() const noexcept
{
    return fContext->frame.pixels.empty() ? nullptr : fContext->frame.pixels.data();
}

uint NanoVG::getFrameWidth() const noexcept
{
    return static_cast<uint>(fContext->frame.width);
}

uint NanoVG::getFrameHeight() const noexcept
{
    return static_cast<uint>(fContext->frame.height);
}

void NanoVG::setRecording(bool on)
{
    fContext->recording = on;
}

const std::vector<NanoVG::RecordedOp>& NanoVG::getRecording() const noexcept
{
    return fContext->ops;
}

void NanoVG::clearRecording()
{
    fContext->ops.clear();
}

END_NAMESPACE_DGL
