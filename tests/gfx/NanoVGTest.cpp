// DGL::NanoVG: state, transforms, paths, strokes and paints as seen in the frame.
#include "NanoVG.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using DGL::Color;
using DGL::NanoVG;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The frame is tightly packed RGBA rows, so the alpha byte of (x, y) is at (y * width + x) * 4 +
// 3, e.g. (2, 1) in a 100-wide frame is byte 411.
int alphaAt(const NanoVG& vg, int x, int y)
{
    return vg.getFramePixels()[(size_t(y) * vg.getFrameWidth() + size_t(x)) * 4 + 3];
}

const unsigned char* px(const NanoVG& vg, int x, int y)
{
    return vg.getFramePixels() + (size_t(y) * vg.getFrameWidth() + size_t(x)) * 4;
}

struct Probe {
    int x, y;
    bool covered;   // fully covered (alpha 255) or untouched (alpha 0)
};

// Only exact 255 or 0 is accepted, so probes must sit clear of anti-aliased edges.
void expectProbes(const NanoVG& vg, const std::vector<Probe>& probes, const std::string& name)
{
    for (const Probe& p : probes)
        EXPECT_EQ(alphaAt(vg, p.x, p.y), p.covered ? 255 : 0)
            << name << ": pixel " << p.x << "," << p.y << " should be " << (p.covered ? "covered" : "empty");
}

struct DrawCase {
    const char* name;
    std::function<void(NanoVG&)> draw;
    std::vector<Probe> probes;
};

// Each case gets a fresh 100 by 100 instance with white stroke and fill, so no state carries from
// one case to the next.
void runCases(const std::vector<DrawCase>& cases)
{
    for (const DrawCase& c : cases) {
        NanoVG vg;
        vg.beginFrame(100, 100);
        vg.strokeColor(Color(255, 255, 255));
        vg.fillColor(Color(255, 255, 255));
        c.draw(vg);
        vg.endFrame();
        expectProbes(vg, c.probes, c.name);
    }
}

// A 4-wide stroke along y = 20 covers rows 18 to 21. It covers columns 10 to 49, because a butt
// cap adds no length, so column 9, column 50 and rows 17 and 22 stay empty.
const std::vector<Probe> kButtLineProbes = {
    {10, 19, true}, {49, 18, true}, {49, 21, true}, {9, 19, false}, {50, 19, false}, {30, 17, false}, {30, 22, false}};

} // namespace

TEST(NanoVGStroke, WidthCapsAndJoins)
{
    const auto line = [](NanoVG& vg) {
        vg.beginPath();
        vg.moveTo(10, 20);
        vg.lineTo(50, 20);
    };
    const auto corner = [](NanoVG& vg) {
        vg.beginPath();
        vg.moveTo(10, 40);
        vg.lineTo(40, 40);
        vg.lineTo(40, 10);
    };
    const auto spike = [](NanoVG& vg) {   // about 4.6 degrees: miter length 25 widths
        vg.beginPath();
        vg.moveTo(10, 60);
        vg.lineTo(60, 62);
        vg.lineTo(10, 64);
    };
    // A width of 0 or -2 leaves the earlier 4, so the line matches the butt probes. A square cap
    // extends each end by half the width, giving columns 8 to 51. A miter of width 6 fills the
    // outer corner up to (43, 43), while a bevel cuts it off. The closed rect has its stroke
    // centred on the edges, and its corners joined.
    runCases({
        {"butt line", [&](NanoVG& vg) { line(vg); vg.strokeWidth(4); vg.stroke(); }, kButtLineProbes},
        {"non-positive widths are ignored",
         [&](NanoVG& vg) { line(vg); vg.strokeWidth(4); vg.strokeWidth(0); vg.strokeWidth(-2); vg.stroke(); },
         kButtLineProbes},
        {"width scales with the transform",
         [&](NanoVG& vg) {
             // Scale 2 maps (5, 10)-(25, 10) onto (10, 20)-(50, 20) and width 2 onto 4,
             // reproducing the butt line exactly.
             vg.scale(2, 2);
             vg.beginPath();
             vg.moveTo(5, 10);
             vg.lineTo(25, 10);
             vg.strokeWidth(2);
             vg.stroke();
         },
         kButtLineProbes},
        {"square cap",
         [&](NanoVG& vg) { line(vg); vg.strokeWidth(4); vg.lineCap(NanoVG::SQUARE); vg.stroke(); },
         {{8, 19, true}, {51, 19, true}, {7, 19, false}, {52, 19, false}}},
        {"miter corner",
         [&](NanoVG& vg) { corner(vg); vg.strokeWidth(6); vg.stroke(); },
         {{42, 42, true}, {42, 12, true}, {12, 42, true}, {36, 36, false}, {44, 44, false}}},
        {"bevel corner", [&](NanoVG& vg) { corner(vg); vg.strokeWidth(6); vg.lineJoin(NanoVG::BEVEL); vg.stroke(); },
         {{42, 42, false}, {40, 40, true}, {42, 38, true}}},
        {"sharp miter over the limit bevels",
         [&](NanoVG& vg) { spike(vg); vg.strokeWidth(6); vg.stroke(); },
         {{58, 61, true}, {65, 61, false}, {80, 62, false}}},
        {"sharp miter under a raised limit",
         [&](NanoVG& vg) { spike(vg); vg.strokeWidth(6); vg.miterLimit(30); vg.stroke(); },
         {{65, 61, true}, {80, 61, true}}},
        {"closed rect", [&](NanoVG& vg) { vg.beginPath(); vg.rect(20, 70, 30, 20); vg.strokeWidth(4); vg.stroke(); },
         {{18, 68, true}, {51, 91, true}, {35, 69, true}, {35, 80, false}, {22, 72, false}, {16, 80, false}}},
    });
}

TEST(NanoVGPath, ArcDirectionAndStartPoint)
{
    // Circle about (50, 50), radius 30; y points down, so +pi/2 is the bottom.
    const std::vector<Probe> topHalfOpen = {{50, 20, true}, {20, 50, true}, {79, 50, true}, {50, 79, false}};
    const std::vector<Probe> bottomOnly = {{50, 79, true}, {50, 20, false}, {20, 50, false}, {79, 50, false}};
    // Returns a draw function that strokes, at width 4, an arc of radius 30 about (50, 50) between
    // the given angles.
    const auto arcStroke = [](float a0, float a1, NanoVG::Winding dir) {
        return [=](NanoVG& vg) {
            vg.beginPath();
            vg.arc(50, 50, 30, a0, a1, dir);
            vg.strokeWidth(4);
            vg.stroke();
        };
    };
    // CW raises the angle. From 3pi/4 it passes pi (left), 3pi/2 (top) and 2pi (right) before it
    // stops at 9pi/4, missing the bottom. CCW from 3pi/4 falls through pi/2 (the bottom) to pi/4.
    // A CW end below the start is moved up by a full turn, and a sweep of 5pi is cut to one
    // circle.
    runCases({
        {"CW from 3pi/4 to 9pi/4 runs over the top", arcStroke(3 * kPi / 4, 9 * kPi / 4, NanoVG::CW), topHalfOpen},
        {"CCW between the same angles runs under the bottom", arcStroke(3 * kPi / 4, 9 * kPi / 4, NanoVG::CCW),
         bottomOnly},
        {"CW with a1 < a0 wraps forward", arcStroke(3 * kPi / 4, kPi / 4, NanoVG::CW), topHalfOpen},
        {"a sweep of a full turn or more is one full circle", arcStroke(1.0f, 1.0f - 5 * kPi, NanoVG::CW),
         {{50, 20, true}, {20, 50, true}, {79, 50, true}, {50, 79, true}, {50, 50, false}}},
        {"on an empty path the arc starts a sub-path at its start",
         arcStroke(0, kPi / 2, NanoVG::CW), {{79, 50, true}, {50, 79, true}, {65, 50, false}, {50, 20, false}}},
        {"after a point the arc lines to its start",
         [](NanoVG& vg) {
             // The point at the centre makes the arc join it with a line to (80, 50), so (65, 50)
             // is covered. In the empty-path case above it stays empty.
             vg.beginPath();
             vg.moveTo(50, 50);
             vg.arc(50, 50, 30, 0, kPi / 2, NanoVG::CW);
             vg.strokeWidth(4);
             vg.stroke();
         },
         {{65, 50, true}, {79, 50, true}, {50, 79, true}, {50, 65, false}}},
    });
}

TEST(NanoVGPath, RoundedRectRadiusIsLimitedByTheSides)
{
    // Fills the drawn shape into a fresh 60 by 40 frame and copies its RGBA bytes for a byte-wise
    // comparison.
    const auto frameOf = [](const std::function<void(NanoVG&)>& draw) {
        NanoVG vg;
        vg.beginFrame(60, 40);
        vg.beginPath();
        draw(vg);
        vg.fillColor(Color(255, 255, 255));
        vg.fill();
        return std::vector<unsigned char>(vg.getFramePixels(), vg.getFramePixels() + 60 * 40 * 4);
    };
    // With the radius cut to 20 across and 10 down, the shape is the ellipse inside the box.
    const auto limited = frameOf([](NanoVG& vg) { vg.roundedRect(10, 10, 40, 20, 100); });
    const auto ellipse = frameOf([](NanoVG& vg) { vg.ellipse(30, 20, 20, 10); });
    int worst = 0;
    for (size_t i = 0; i < limited.size(); ++i)
        worst = std::max(worst, std::abs(int(limited[i]) - int(ellipse[i])));
    // A gap of up to 2 per byte allows for anti-aliasing differences between the two ways the
    // curve is built.
    EXPECT_LE(worst, 2);

    // Radius 0 is a plain rectangle: the corner pixel is fully covered.
    NanoVG vg;
    vg.beginFrame(60, 40);
    vg.beginPath();
    vg.roundedRect(10, 10, 40, 20, 0);
    vg.fill();
    // (10, 10) is the first pixel inside the box and (49, 29) the last.
    EXPECT_EQ(alphaAt(vg, 10, 10), 255);
    EXPECT_EQ(alphaAt(vg, 49, 29), 255);
    EXPECT_EQ(alphaAt(vg, 9, 10), 0);
    // A radius of 5 leaves the corner pixel empty but the edge middle full.
    vg.beginFrame(60, 40);
    vg.beginPath();
    vg.roundedRect(10, 10, 40, 20, 5);
    vg.fill();
    // The pixel spanning 10..11 has its nearest point (11, 11) about 5.66 from the arc centre (15,
    // 15), which is beyond radius 5, so none of it is covered.
    EXPECT_EQ(alphaAt(vg, 10, 10), 0);
    EXPECT_EQ(alphaAt(vg, 10, 20), 255);
}

TEST(NanoVGState, SaveRestoreBringsBackTheWholeState)
{
    NanoVG vg;
    vg.loadSharedResources();
    vg.beginFrame(100, 60);
    vg.fontFace("__dpf_dejavusans_ttf__");
    vg.fontSize(10);
    // The returned end x with size 10 and default left alignment is the reference for checking
    // that both are restored.
    const float plainEnd = vg.text(0, 30, "Hm", nullptr);

    vg.beginFrame(100, 60);
    // The size is set before save but no face is, so restore must return to having no face.
    vg.fontSize(10);   // no face yet
    vg.save();
    vg.translate(30, 0);
    vg.fillColor(Color(255, 0, 0));
    vg.strokeWidth(9);
    vg.fontFace("__dpf_dejavusans_ttf__");
    vg.fontSize(33);
    vg.textAlign(NanoVG::ALIGN_RIGHT);
    vg.restore();

    // Transform and fill colour are back: white at the origin.
    vg.beginPath();
    vg.rect(0, 0, 10, 10);
    vg.fill();
    // Red and green both at 255 show the default white fill, not the red set after save. Nothing
    // at x 35 shows the translation by 30 is gone.
    EXPECT_EQ(px(vg, 5, 5)[0], 255);
    EXPECT_EQ(px(vg, 5, 5)[1], 255);
    EXPECT_EQ(alphaAt(vg, 35, 5), 0);
    // The stroke width is back to 1: a horizontal line covers one row.
    vg.beginPath();
    vg.moveTo(0, 20);
    vg.lineTo(50, 20);
    vg.stroke();
    // A 1-wide line on y = 20 spans 19.5 to 20.5, half-covering row 19, hence alpha 128.
    EXPECT_EQ(alphaAt(vg, 20, 19), 128);
    EXPECT_EQ(alphaAt(vg, 20, 18), 0);
    // The font face is back to none: text draws nothing and returns x.
    EXPECT_EQ(vg.text(0, 40, "Hm", nullptr), 0.0f);
    // Size and alignment are back: same advance as before, left aligned.
    vg.fontFace("__dpf_dejavusans_ttf__");
    EXPECT_FLOAT_EQ(vg.text(0, 30, "Hm", nullptr), plainEnd);
}

TEST(NanoVGTransform, ZeroScaleIsRefusedAndLogged)
{
    NanoVG vg;
    vg.beginFrame(40, 40);
    vg.translate(10, 10);
    testing::internal::CaptureStderr();
    // Both calls are refused, each one logging an assertion message. Only the translation (10, 10)
    // is left, so the 5 by 5 rect lands on 10..15.
    vg.scale(0.0f, 2.0f);
    vg.scale(2.0f, 0.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("assertion failure"), std::string::npos) << err;
    vg.beginPath();
    vg.rect(0, 0, 5, 5);
    vg.fill();
    EXPECT_EQ(alphaAt(vg, 12, 12), 255);
    EXPECT_EQ(alphaAt(vg, 16, 16), 0);
}

TEST(NanoVGTransform, RotateAndTranslateCompose)
{
    // translate then rotate by 90 degrees: local +x maps to device +y.
    NanoVG vg;
    vg.beginFrame(40, 40);
    vg.translate(20, 10);
    vg.rotate(kPi / 2);
    vg.beginPath();
    vg.rect(0, -2, 10, 4);   // local x 0..10 -> device y 10..20 at x 18..22
    vg.fill();
    // The rect covers x 18..22 and y 10..20, so (25, 12) is to its right and (19, 21) below it.
    EXPECT_EQ(alphaAt(vg, 19, 15), 255);
    EXPECT_EQ(alphaAt(vg, 25, 12), 0);
    EXPECT_EQ(alphaAt(vg, 19, 21), 0);
}

// A gradient's coordinates are fixed by the transform current when it is created. A translation of
// 50 puts 0..10 at 50..60, a translation made later does not move 20..30, and a scale of 2 puts
// 15..20 at 30..40.
TEST(NanoVGPaint, GradientIsFixedInTheTransformWhenSet)
{
    const Color red(255, 0, 0), blue(0, 0, 255);
    struct Case {
        const char* name;
        std::function<void(NanoVG&)> draw;
        int startX;   // device x where the gradient begins (it is 10 long)
    } cases[] = {
        {"set under a translation, drawn without",
         [&](NanoVG& vg) {
             vg.translate(50, 0);
             vg.fillPaint(vg.linearGradient(0, 0, 10, 0, red, blue));
             vg.resetTransform();
         },
         50},
        {"set before a translation",
         [&](NanoVG& vg) {
             vg.fillPaint(vg.linearGradient(20, 0, 30, 0, red, blue));
             vg.translate(40, 0);
         },
         20},
        {"set under a scale", [&](NanoVG& vg) {
             vg.scale(2, 1);
             vg.fillPaint(vg.linearGradient(15, 0, 20, 0, red, blue));
             vg.resetTransform();
         },
         30},
    };
    for (const Case& c : cases) {
        NanoVG vg;
        vg.beginFrame(100, 4);
        c.draw(vg);
        vg.beginPath();
        vg.rect(-200, 0, 400, 4);   // whatever the transform, covers the frame
        vg.fill();
        // Three pixels before the start is pure red and four pixels in is roughly halfway. From
        // thirteen pixels on, and out to the last column, is pure blue, because the end colours
        // extend past the gradient.
        EXPECT_EQ(px(vg, c.startX - 3, 1)[0], 255) << c.name;
        EXPECT_EQ(px(vg, c.startX - 3, 1)[2], 0) << c.name;
        EXPECT_NEAR(px(vg, c.startX + 4, 1)[0], 255 / 2, 16) << c.name;
        EXPECT_EQ(px(vg, c.startX + 13, 1)[2], 255) << c.name;
        EXPECT_EQ(px(vg, 99, 1)[2], 255) << c.name;
    }
}

TEST(NanoVGPaint, GlobalAlphaScalesEveryPaint)
{
    NanoVG vg;
    vg.beginFrame(20, 10);
    vg.globalAlpha(0.5f);
    vg.beginPath();
    vg.rect(0, 0, 10, 10);
    vg.fillColor(Color(255, 255, 255));
    vg.fill();
    vg.beginPath();
    vg.rect(10, 0, 10, 10);
    vg.fillPaint(vg.linearGradient(0, 0, 1, 0, Color(255, 255, 255), Color(255, 255, 255)));
    vg.fill();
    // Half of 255 rounds to 128, for the plain colour and the gradient paint alike.
    EXPECT_EQ(alphaAt(vg, 5, 5), 128);
    EXPECT_EQ(alphaAt(vg, 15, 5), 128);
}

TEST(NanoVGFrame, BeginFrameClearsAndResets)
{
    NanoVG vg;
    vg.beginFrame(10, 10);
    vg.translate(100, 100);
    vg.beginPath();
    vg.rect(0, 0, 10, 10);
    vg.resetTransform();
    vg.fill();
    EXPECT_EQ(alphaAt(vg, 5, 5), 0);   // points are placed when added: the rect was far outside
    vg.beginPath();
    vg.rect(0, 0, 10, 10);
    vg.fill();
    EXPECT_EQ(alphaAt(vg, 5, 5), 255);

    // This translation is set before the new frame, which must reset it as well as clear and
    // resize the pixels.
    vg.translate(3, 0);
    vg.beginFrame(12, 8);
    EXPECT_EQ(vg.getFrameWidth(), 12u);
    EXPECT_EQ(vg.getFrameHeight(), 8u);
    // Every byte of the 12 by 8 RGBA buffer is zero, so nothing of the earlier 10 by 10 frame
    // remains.
    for (uint i = 0; i < 12 * 8 * 4; ++i)
        ASSERT_EQ(vg.getFramePixels()[i], 0) << i;
    vg.beginPath();
    vg.rect(0, 0, 2, 2);
    vg.fill();
    EXPECT_EQ(alphaAt(vg, 0, 0), 255);   // the translation did not survive the new frame
}

TEST(NanoVGRecording, RecordsCallsWithArgumentsTextAndColours)
{
    NanoVG vg;
    vg.beginFrame(20, 20);
    vg.beginPath();
    vg.rect(0, 0, 1, 1);   // before recording: not listed
    // Only calls between turning recording on and off are listed, so the earlier rect and the
    // later stroke are absent.
    vg.setRecording(true);
    vg.roundedRect(1, 2, 3, 4, 5);
    vg.arc(10, 11, 12, 0.5f, 1.5f, NanoVG::CW);
    vg.fillColor(Color(255, 0, 0, 0.5f));
    vg.fillPaint(vg.linearGradient(1, 2, 3, 4, Color(0, 255, 0), Color(0, 0, 255)));
    vg.fontFace("unknown face");
    vg.textAlign(NanoVG::ALIGN_CENTER | NanoVG::ALIGN_MIDDLE);
    vg.text(7, 8, "hello world", nullptr);
    const char* hw = "hello world";
    vg.text(7, 8, hw, hw + 5);
    vg.circle(5, 6, 7);   // one entry, not the ellipse inside it
    vg.fill();
    vg.setRecording(false);
    vg.stroke();

    const auto& ops = vg.getRecording();
    // linearGradient is listed before fillPaint because the argument is evaluated before the paint
    // call.
    const std::vector<std::string> names = {"roundedRect", "arc",  "fillColor", "linearGradient", "fillPaint", "fontFace",
                                            "textAlign",   "text", "text",      "circle",         "fill"};
    ASSERT_EQ(ops.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ops[i].name, names[i]) << i;
    EXPECT_EQ(ops[0].argCount, 5);
    EXPECT_EQ(std::vector<float>(ops[0].args, ops[0].args + 5), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ops[1].argCount, 6);
    // The winding is stored as the sixth float argument.
    EXPECT_EQ(ops[1].args[5], float(NanoVG::CW));
    EXPECT_EQ(ops[2].color, Color(255, 0, 0, 0.5f));
    EXPECT_EQ(ops[3].color, Color(0, 255, 0));
    EXPECT_EQ(ops[3].color2, Color(0, 0, 255));
    // The fillPaint entry carries the colours of the gradient it received.
    EXPECT_EQ(ops[4].color2, Color(0, 0, 255));
    EXPECT_EQ(ops[5].text, "unknown face");
    // The OR-ed alignment flags are recorded as a single float argument.
    EXPECT_EQ(ops[6].args[0], 18.0f);
    EXPECT_EQ(ops[7].text, "hello world");
    // text records only x and y as arguments; the string goes into the text field.
    EXPECT_EQ(ops[7].argCount, 2);
    EXPECT_EQ(ops[7].args[1], 8.0f);
    // An end pointer of hw + 5 limits the recorded text to its first five characters.
    EXPECT_EQ(ops[8].text, "hello");

    // clearRecording empties the list.
    vg.clearRecording();
    EXPECT_TRUE(vg.getRecording().empty());
}

TEST(Color, ConstructorsScaleAndClamp)
{
    // The integer constructor divides by 255 and clamps, so 510 becomes 1, and an alpha of 2 also
    // clamps to 1. The float constructor clamps each component to [0, 1].
    const Color a(255, 0, 510, 2.0f);
    EXPECT_FLOAT_EQ(a.red, 1.0f);
    EXPECT_FLOAT_EQ(a.green, 0.0f);
    EXPECT_FLOAT_EQ(a.blue, 1.0f);
    EXPECT_FLOAT_EQ(a.alpha, 1.0f);
    const Color b(-0.5f, 0.25f, 1.5f, -1.0f);
    EXPECT_FLOAT_EQ(b.red, 0.0f);
    EXPECT_FLOAT_EQ(b.green, 0.25f);
    EXPECT_FLOAT_EQ(b.blue, 1.0f);
    EXPECT_FLOAT_EQ(b.alpha, 0.0f);
    EXPECT_EQ(Color(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Equality compares every component, so a blue of 0.21 against 51/255 = 0.2 makes the colours
    // unequal.
    EXPECT_NE(Color(51, 51, 51), Color(0.2f, 0.2f, 0.21f));
}
