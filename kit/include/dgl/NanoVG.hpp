// DGL::NanoVG: a NanoVG-style vector drawing context that renders in software
// into a premultiplied RGBA8 frame.
#pragma once

#include "Base.hpp"
#include "Color.hpp"
#include "Geometry.hpp"

#include <string>
#include <vector>

START_NAMESPACE_DGL

class NanoVG {
public:
    enum CreateFlags {
        CREATE_ANTIALIAS = 1 << 0,
        CREATE_STENCIL_STROKES = 1 << 1,
        CREATE_DEBUG = 1 << 2,
    };

    enum Align {
        // horizontal
        ALIGN_LEFT = 1 << 0,
        ALIGN_CENTER = 1 << 1,
        ALIGN_RIGHT = 1 << 2,
        // vertical
        ALIGN_TOP = 1 << 3,
        ALIGN_MIDDLE = 1 << 4,
        ALIGN_BOTTOM = 1 << 5,
        ALIGN_BASELINE = 1 << 6,
    };

    enum Winding { CCW = 1, CW = 2 };

    enum LineCap { BUTT, ROUND, SQUARE, BEVEL, MITER };

    typedef int FontId;

    // How a fill or stroke is coloured: a solid colour or a linear gradient.
    // The gradient runs from innerColor at (sx, sy) to outerColor at (ex, ey) in
    // paint space; xform maps paint space to device space. It is the identity
    // when the paint is made and takes the current transform when the paint is
    // set with fillPaint/strokePaint.
    struct Paint {
        enum Kind { SOLID, LINEAR_GRADIENT };
        Kind kind;
        float xform[6];
        float sx, sy, ex, ey;
        Color innerColor;
        Color outerColor;

        Paint() noexcept;
        explicit Paint(const Color& color) noexcept;
    };

    explicit NanoVG(int flags = CREATE_ANTIALIAS);
    virtual ~NanoVG();

    NanoVG(const NanoVG&) = delete;
    NanoVG& operator=(const NanoVG&) = delete;

    // ---- frame ----
    // Starts a frame of the given pixel size: clears it to transparent and
    // resets the drawing state.
    void beginFrame(uint width, uint height, float scaleFactor = 1.0f);
    void cancelFrame();
    void endFrame();

    // ---- state ----
    void save();
    void restore();
    void reset();

    // ---- render styles ----
    void strokeColor(const Color& color);
    void strokePaint(const Paint& paint);
    void fillColor(const Color& color);
    void fillPaint(const Paint& paint);
    void strokeWidth(float size);   // a size that is not positive is ignored
    void miterLimit(float limit);
    void lineCap(LineCap cap = BUTT);
    void lineJoin(LineCap join = MITER);
    void globalAlpha(float alpha);

    // ---- transforms ----
    void resetTransform();
    void translate(float x, float y);
    void rotate(float angle);
    void scale(float x, float y);   // a zero factor is refused, the transform stays

    // ---- paints ----
    Paint linearGradient(float sx, float sy, float ex, float ey, const Color& icol, const Color& ocol);

    // ---- paths ----
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arc(float cx, float cy, float r, float a0, float a1, Winding dir);
    void closePath();
    void rect(float x, float y, float w, float h);
    void roundedRect(float x, float y, float w, float h, float r);
    void ellipse(float cx, float cy, float rx, float ry);
    void circle(float cx, float cy, float r);
    void fill();
    void stroke();

    // ---- text ----
    // Registers a TrueType font under a name. The data must stay valid for the
    // context's life unless freeData is true, in which case the context takes
    // ownership of it (it must have been allocated with malloc).
    FontId createFontFromMemory(const char* name, const uchar* data, uint dataSize, bool freeData);
    FontId findFont(const char* name);   // -1 when unknown
    void fontFace(const char* font);
    void fontFaceId(FontId font);
    void fontSize(float size);           // a size that is not positive is ignored
    void textAlign(Align align);
    void textAlign(int align);
    // Draws the string (up to end, or its terminating zero when end is null) in
    // the fill colour; returns the x where the advance ends. A null or empty
    // string is refused and returns x.
    float text(float x, float y, const char* string, const char* end);

    // Registers the kit's built-in font "__dpf_dejavusans_ttf__" unless the
    // context already holds a font of that name.
    bool loadSharedResources();

    // ---- kit additions ----
    // The frame that beginFrame..endFrame drew into: premultiplied RGBA8,
    // row-major, width*4 bytes a row.
    const unsigned char* getFramePixels() const noexcept;
    uint getFrameWidth() const noexcept;
    uint getFrameHeight() const noexcept;

    // Recording for tests: while on, every public drawing call is appended to a
    // list with its float arguments in call order, its text argument (text,
    // fontFace) and its colour arguments. Drawing still happens while recording.
    struct RecordedOp {
        const char* name;
        float args[8];
        int argCount;
        std::string text;
        Color color;
        Color color2;
    };
    void setRecording(bool on);
    const std::vector<RecordedOp>& getRecording() const noexcept;
    void clearRecording();

    struct Context;

private:
    Context* fContext;
};

END_NAMESPACE_DGL
