// The editor's drawing, read back through NanoVG's recording mode and turned
// into filled paths, stroked paths and texts with the style they were drawn in.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <limits>
#include <string>

#include "CommaLocale.hpp"
#include "EditorHarness.hpp"

using namespace uitest;

namespace {

using Access = QuorbelUITestAccess;
using DGL::Color;
using Op = DGL::NanoVG::RecordedOp;

// One fill, stroke or text call, reduced to the path, style and text the tests compare.
struct Item {
    enum Kind { Fill, Stroke, Text } kind = Fill;
    std::vector<Op> path;  // the path calls since beginPath
    Color color;           // fill, stroke or text colour; a gradient's inner colour
    Color color2;          // a gradient's outer colour
    bool gradient = false;
    float gradientArgs[4] = {};
    float strokeWidth = 0;
    std::string text;
    float x = 0, y = 0, size = 0;
    int align = 0;
};

// Replays recorded NanoVG calls with a running state: the current path, fill style, stroke colour
// and width, font size and alignment. It emits one Item at each fill, stroke or text call. save
// and restore are not modelled, so style set inside a saved block carries on after restore.
std::vector<Item> interpret(const std::vector<Op>& ops)
{
    std::vector<Item> items;
    std::vector<Op> path;
    Item fill;
    Color strokeColor;
    float strokeWidth = 1, fontSize = 16;
    int align = 0;
    for (const Op& op : ops) {
        const std::string name = op.name;
        if (name == "beginPath") {
            // Only beginPath clears the path. A fill followed by a stroke therefore both get the
            // same path.
            path.clear();
        } else if (name == "moveTo" || name == "lineTo" || name == "arc" || name == "circle" || name == "roundedRect" ||
                   name == "closePath" || name == "rect") {
            path.push_back(op);
        } else if (name == "fillColor") {
            fill.color = op.color;
            // A plain fill colour turns off the gradient flag, so a later fill is not reported
            // with a gradient that has already been replaced.
            fill.gradient = false;
        } else if (name == "fillPaint") {
            fill.color = op.color;
            fill.color2 = op.color2;
            fill.gradient = true;
            std::memcpy(fill.gradientArgs, op.args, sizeof(fill.gradientArgs));
        } else if (name == "strokeColor") {
            strokeColor = op.color;
        } else if (name == "strokeWidth") {
            strokeWidth = op.args[0];
        } else if (name == "fontSize") {
            fontSize = op.args[0];
        } else if (name == "textAlign") {
            align = int(op.args[0]);
        } else if (name == "fill") {
            Item item = fill;
            item.path = path;
            items.push_back(item);
        } else if (name == "stroke") {
            Item item;
            item.kind = Item::Stroke;
            item.path = path;
            item.color = strokeColor;
            item.strokeWidth = strokeWidth;
            items.push_back(item);
        } else if (name == "text") {
            // A text item takes the current fill colour, since the interpretation uses the fill
            // colour for text.
            Item item;
            item.kind = Item::Text;
            item.color = fill.color;
            item.text = op.text;
            item.x = op.args[0];
            item.y = op.args[1];
            item.size = fontSize;
            item.align = align;
            items.push_back(item);
        }
    }
    return items;
}

// Renders one full frame through the window and returns its calls. The recording is cleared first,
// so only this frame's calls come back.
std::vector<Op> recordFrame(Editor& editor)
{
    editor.ui().clearRecording();
    editor.ui().setRecording(true);
    editor.window->expose();
    editor.ui().setRecording(false);
    return editor.ui().getRecording();
}

// Draws in a 960 × 640 frame at a scale of 1, so the recorded coordinates are design units.
// Recording is switched on after beginFrame and off before endFrame, so the result holds only the
// calls made by draw.
template <typename Fn>
std::vector<Op> recordInFrame(Editor& editor, Fn&& draw)
{
    QuorbelUI& ui = editor.ui();
    ui.beginFrame(960, 640);
    ui.clearRecording();
    ui.setRecording(true);
    draw(ui);
    ui.setRecording(false);
    ui.endFrame();
    return ui.getRecording();
}

// Returns the first text item with exactly this string, or null.
const Item* findText(const std::vector<Item>& items, const std::string& text)
{
    for (const Item& item : items)
        if (item.kind == Item::Text && item.text == text)
            return &item;
    return nullptr;
}

// Matches a fill whose path is a single roundedRect with exactly these x, y, width, height and
// radius. The floats are compared exactly.
bool isBox(const Item& item, const float (&box)[5])
{
    if (item.kind != Item::Fill || item.path.size() != 1 || std::strcmp(item.path[0].name, "roundedRect") != 0)
        return false;
    for (int i = 0; i < 5; ++i)
        if (item.path[0].args[i] != box[i])
            return false;
    return true;
}

const Item* findBox(const std::vector<Item>& items, const float (&box)[5])
{
    for (const Item& item : items)
        if (isBox(item, box))
            return &item;
    return nullptr;
}

const Color kText(231, 233, 237, 1.0f);
const Color kDim(133, 143, 153, 1.0f);
const Color kAccent(190, 237, 150, 1.0f);
const Color kHot(243, 128, 102, 1.0f);

// These are the textAlign values the recorded texts are compared against.
constexpr int kLeft = 17, kCentre = 18, kRight = 20;

TEST(UiDrawing, FrameSetUpScalesTheDesignSpaceAndSelectsTheFontOnce)
{
    const struct {
        uint32 w, h;
        float sx, sy;
    } cases[] = {{780, 520, 0.8125f, 0.8125f}, {600, 400, 0.625f, 0.625f}, {900, 520, 0.9375f, 0.8125f},
                 {960, 480, 1.0f, 0.75f}, {1560, 1040, 1.625f, 1.625f}};
    for (const auto& c : cases) {
        Editor editor(1.0, c.w, c.h);
        const std::vector<Op> ops = recordFrame(editor);
        ASSERT_GE(ops.size(), 6u);
        EXPECT_STREQ(ops[0].name, "beginFrame");
        EXPECT_EQ(ops[0].args[0], float(c.w));
        EXPECT_EQ(ops[0].args[1], float(c.h));
        EXPECT_STREQ(ops[1].name, "save");
        EXPECT_STREQ(ops[2].name, "scale");
        EXPECT_EQ(ops[2].args[0], c.sx);
        EXPECT_EQ(ops[2].args[1], c.sy);
        EXPECT_STREQ(ops[3].name, "fontFace");
        EXPECT_EQ(ops[3].text, "__dpf_dejavusans_ttf__");
        EXPECT_STREQ(ops[ops.size() - 2].name, "restore");
        EXPECT_STREQ(ops.back().name, "endFrame");

        // save and restore must balance and nest at most two deep. The font is selected once per
        // frame, by name or by id.
        int depth = 0, deepest = 0, fontFaces = 0;
        for (const Op& op : ops) {
            depth += std::strcmp(op.name, "save") == 0;
            depth -= std::strcmp(op.name, "restore") == 0;
            deepest = std::max(deepest, depth);
            fontFaces += std::strcmp(op.name, "fontFace") == 0 || std::strcmp(op.name, "fontFaceId") == 0;
        }
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(deepest, 2);
        EXPECT_EQ(fontFaces, 1);
    }
}

TEST(UiDrawing, FixedTextsBoxesAndRules)
{
    Editor editor(1.0, 780, 520);
    const std::vector<Item> items = interpret(recordFrame(editor));

    const struct {
        const char* text;
        float x, y, size;
        int align;
        Color color;
    } texts[] = {
        {"Quorbel", 112, 57, 28, kLeft, kText},
        {"INSTRUMENTAL PROCESSOR", 113, 83, 9, kLeft, kDim},
        {"RUMBELO", 910, 50, 17, kRight, kText},
        {"0.1.2 / BETA", 910, 75, 10, kRight, kDim},
        {"01 - Instrumental equilibrada", 62, 149, 12, kLeft, kText},
        {">", 691, 149, 17, kCentre, kAccent},
        {"ACTIVO", 823, 149, 11, kCentre, kAccent},
        {"TU RUMBELO.", 250, 204, 11, kCentre, kDim},
        {"Balance / pegada / margen de salida", 250, 412, 11, kCentre, kDim},
        {"Bus instrumental > Rumbelo > exporta WAV. Solo beat; no necesita voces.", 48, 603, 10, kLeft, kDim},
        {"-90.0 dB", 450, 487, 10, kRight, kText},
        {"CONTROL GRAVES", 490, 535, 10, kLeft, kDim},
    };
    for (const auto& t : texts) {
        const Item* item = findText(items, t.text);
        ASSERT_NE(item, nullptr) << t.text;
        EXPECT_EQ(item->x, t.x) << t.text;
        EXPECT_EQ(item->y, t.y) << t.text;
        EXPECT_EQ(item->size, t.size) << t.text;
        EXPECT_EQ(item->align, t.align) << t.text;
        EXPECT_EQ(item->color, t.color) << t.text;
    }
    // With bypass off, its label is not drawn at all.
    EXPECT_EQ(findText(items, "BYPASS / ORIGINAL"), nullptr);

    const struct {
        float box[5];
        Color color;
    } boxes[] = {
        {{0, 0, 960, 640, 0}, Color(12, 15, 19, 1.0f)},      {{18, 18, 924, 604, 18}, Color(18, 22, 27, 1.0f)},
        {{47, 133, 665, 32, 6}, Color(28, 34, 40, 1.0f)},    {{735, 133, 176, 32, 6}, Color(37, 47, 39, 1.0f)},
        {{48, 187, 365, 259, 14}, Color(21, 27, 32, 1.0f)},
    };
    for (const auto& b : boxes) {
        const Item* item = findBox(items, b.box);
        ASSERT_NE(item, nullptr) << b.box[0] << "," << b.box[1];
        EXPECT_FALSE(item->gradient);
        EXPECT_EQ(item->color, b.color) << b.box[0] << "," << b.box[1];
    }
    // The background comes first and covers the design space.
    ASSERT_FALSE(items.empty());
    // The first recorded item must be the full design-space background, so everything else is
    // drawn over it.
    EXPECT_TRUE(isBox(items[0], boxes[0].box));

    const struct {
        float x1, x2, y;
        Color color;
    } rules[] = {
        {45, 915, 113, Color(48, 54, 61, 1.0f)},
        {448, 900, 308, Color(38, 45, 51, 1.0f)},
        {48, 912, 458, Color(48, 54, 61, 1.0f)},
        {48, 912, 580, Color(48, 54, 61, 1.0f)},
    };
    for (const auto& r : rules) {
        bool found = false;
        // A rule is a two-point moveTo/lineTo stroke at constant y, drawn one unit wide.
        for (const Item& item : items) {
            if (item.kind != Item::Stroke || item.path.size() != 2 || std::strcmp(item.path[0].name, "moveTo") != 0)
                continue;
            if (item.path[0].args[0] != r.x1 || item.path[0].args[1] != r.y || item.path[1].args[0] != r.x2 ||
                item.path[1].args[1] != r.y)
                continue;
            found = true;
            EXPECT_EQ(item.color, r.color) << r.y;
            EXPECT_EQ(item.strokeWidth, 1.0f) << r.y;
        }
        EXPECT_TRUE(found) << "rule at y " << r.y;
    }
}

TEST(UiDrawing, BypassLook)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float box[5] = {735, 133, 176, 32, 6};
    const struct {
        float bypass;
        const char* text;
        Color textColor, boxColor;
    } cases[] = {
        {0.0f, "ACTIVO", kAccent, Color(37, 47, 39, 1.0f)},
        {0.5f, "ACTIVO", kAccent, Color(37, 47, 39, 1.0f)},
        {nan, "ACTIVO", kAccent, Color(37, 47, 39, 1.0f)},
        {0.51f, "BYPASS / ORIGINAL", kText, Color(83, 49, 44, 1.0f)},
        {1.0f, "BYPASS / ORIGINAL", kText, Color(83, 49, 44, 1.0f)},
    };
    for (const auto& c : cases) {
        Editor editor;
        editor.bridge->reportParameterChanged(kBypass, c.bypass);
        const std::vector<Item> items = interpret(recordFrame(editor));
        const Item* label = findText(items, c.text);
        ASSERT_NE(label, nullptr) << c.bypass;
        EXPECT_EQ(label->color, c.textColor) << c.bypass;
        EXPECT_EQ(label->x, 823.0f);
        const Item* button = findBox(items, box);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->color, c.boxColor) << c.bypass;
    }
}

TEST(UiDrawing, HelpLineFollowsTheHoveredParameter)
{
    const struct {
        int32 hover;  // parameter index of the knob under the pointer, -1 none
        const char* prefix;
    } cases[] = {
        {-1, "Bus instrumental >"}, {kInput, "Bus instrumental >"}, {kImprove, "MEJORAR:"},
        {kLow, "GRAVES FIRMES:"},   {kPunch, "PEGADA:"},            {kClean, "LIMPIEZA:"},
        {kDefinition, "DEFINICION:"}, {kCharacter, "CARACTER:"},    {kMix, "MEZCLA:"},
        {kOutput, "SALIDA:"},
    };
    for (const auto& c : cases) {
        Editor editor;
        // Moving the pointer to a knob's centre makes it the hover target. A case of -1 matches no
        // knob, so the pointer never moves.
        for (const KnobSpec& knob : kKnobLayout)
            if (knob.param == c.hover)
                editor.window->mouseMotion(knob.x, knob.y);
        ASSERT_EQ(Access::hoverIndex(editor.ui()), c.hover);
        std::string help;
        // The help line is the text drawn at y 603. The last one found wins.
        for (const Item& item : interpret(recordFrame(editor)))
            if (item.kind == Item::Text && item.y == 603.0f)
                help = item.text;
        // rfind with position 0 returns 0 only when the help text starts with the prefix.
        EXPECT_EQ(help.rfind(c.prefix, 0), 0u) << c.hover << ": " << help;
    }
}

TEST(UiDrawing, PresetBarShowsTheProgramAndMetersGetValuesUnclamped)
{
    Editor editor;
    editor.bridge->reportProgramLoaded(4);
    // A 30 dB reading is shown as given, while its bar stops at the full 190-unit track, as the
    // meter test's 30 dB reduction case also shows.
    editor.bridge->reportParameterChanged(kPeakGr, 30.0f);
    editor.bridge->reportParameterChanged(kOutPeak, -120.0f);
    const std::vector<Item> items = interpret(recordFrame(editor));
    EXPECT_NE(findText(items, "05 - Referencia original"), nullptr);
    EXPECT_NE(findText(items, "BYPASS / ORIGINAL"), nullptr);
    EXPECT_NE(findText(items, "30.0 dB"), nullptr);
    EXPECT_NE(findText(items, "-120.0 dB"), nullptr);
    // The peak-control bar fills its 190-unit track.
    const float fullBar[5] = {260, 548, 190, 5, 2};
    const Item* bar = nullptr;
    for (const Item& item : items)
        if (isBox(item, fullBar) && item.color == kAccent)
            bar = &item;
    EXPECT_NE(bar, nullptr);
}

// drawKnob, directly.
struct KnobCase {
    const char* what;
    KnobSpec knob;
    float value;
    bool valueArc;
    const char* text;
    float angle;  // of the value arc's end and the pointer
};

TEST(UiDrawing, KnobGeometryAtItsEdges)
{
    // The sweep runs from 3π/4 to 9π/4, a span of 3π/2 (4.712389). The angle is kStart + t × span,
    // where t is the value's place in the knob's range. For example, input at 0 dB in -18…18 gives
    // t = 0.5.
    const float kStart = 2.3561945f, kEnd = 7.0685835f;
    const KnobSpec input = kKnobLayout[7], output = kKnobLayout[8], improve = kKnobLayout[0], mix = kKnobLayout[6];
    const KnobSpec radius50 = {kMix, 480, 320, 50, "R50"};
    const KnobCase cases[] = {
        {"input at its minimum", input, -18.0f, false, "-18.0", kStart},
        {"input at 0 dB points up", input, 0.0f, true, "+0.0", kStart + 0.5f * 4.712389f},
        {"input at its maximum", input, 18.0f, true, "+18.0", kEnd},
        {"output at its maximum", output, 6.0f, true, "+6.0", kEnd},
        {"percentage at 0", mix, 0.0f, false, "0", kStart},
        {"t of exactly 0.001", mix, 0.1f, false, "0", kStart + 0.001f * 4.712389f},
        {"t just above 0.001", mix, 0.11f, true, "0", kStart + 0.0011f * 4.712389f},
        {"percentage at 100", mix, 100.0f, true, "100", kEnd},
        {"main knob", improve, 45.0f, true, "45", kStart + 0.45f * 4.712389f},
        {"below the range turns back", mix, -20.0f, false, "-20", kStart - 0.2f * 4.712389f},
        {"radius of exactly 50 is small", radius50, 50.0f, true, "50", kStart + 0.5f * 4.712389f},
    };
    for (const KnobCase& c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor;
        editor.values()[c.knob.param] = c.value;
        const std::vector<Item> items =
            interpret(recordInFrame(editor, [&](QuorbelUI& ui) { Access::drawKnob(ui, c.knob); }));
        // Large knobs get 7-wide strokes and a 46-unit value text centred on the knob. Small ones
        // get 4-wide strokes and a 15-unit text two units below centre.
        const bool large = c.knob.radius > 50.0f;
        const float w = large ? 7.0f : 4.0f;
        const float cx = c.knob.x, cy = c.knob.y, r = c.knob.radius;

        // Track, optional value arc, body fill, body outline, pointer, two texts.
        ASSERT_EQ(items.size(), c.valueArc ? 7u : 6u);
        size_t k = 0;
        const Item& track = items[k++];
        ASSERT_EQ(track.path.size(), 1u);
        EXPECT_STREQ(track.path[0].name, "arc");
        const float trackArgs[6] = {cx, cy, r, kStart, kEnd, float(DGL::NanoVG::CW)};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(track.path[0].args[i], trackArgs[i]) << i;
        EXPECT_EQ(track.color, Color(43, 49, 54, 1.0f));
        EXPECT_EQ(track.strokeWidth, w);
        if (c.valueArc) {
            const Item& arc = items[k++];
            EXPECT_EQ(arc.kind, Item::Stroke);
            EXPECT_FLOAT_EQ(arc.path[0].args[3], kStart);
            EXPECT_NEAR(arc.path[0].args[4], c.angle, 1e-5f);
            EXPECT_EQ(arc.color, c.knob.param == kImprove ? kAccent : kText);
            EXPECT_EQ(arc.strokeWidth, w);
        }
        const Item& body = items[k++];
        EXPECT_EQ(body.kind, Item::Fill);
        EXPECT_STREQ(body.path[0].name, "circle");
        EXPECT_EQ(body.path[0].args[2], r - 10.0f);
        EXPECT_TRUE(body.gradient);
        // The body gradient runs vertically from the top of the knob's radius to the bottom,
        // through its centre.
        const float gradient[4] = {cx, cy - r, cx, cy + r};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(body.gradientArgs[i], gradient[i]);
        EXPECT_EQ(body.color, Color(46, 51, 57, 1.0f));
        EXPECT_EQ(body.color2, Color(19, 23, 28, 1.0f));
        const Item& outline = items[k++];
        EXPECT_EQ(outline.kind, Item::Stroke);
        EXPECT_EQ(outline.color, Color(60, 67, 75, 1.0f));
        EXPECT_EQ(outline.strokeWidth, 1.0f);

        const Item& pointer = items[k++];
        ASSERT_EQ(pointer.path.size(), 2u);
        // The pointer is a short segment along the value angle, from r − 21 to r − 14 from the
        // centre.
        EXPECT_NEAR(pointer.path[0].args[0], cx + (r - 21) * std::cos(c.angle), 1e-3f);
        EXPECT_NEAR(pointer.path[0].args[1], cy + (r - 21) * std::sin(c.angle), 1e-3f);
        EXPECT_NEAR(pointer.path[1].args[0], cx + (r - 14) * std::cos(c.angle), 1e-3f);
        EXPECT_NEAR(pointer.path[1].args[1], cy + (r - 14) * std::sin(c.angle), 1e-3f);
        EXPECT_EQ(pointer.color, kAccent);
        EXPECT_EQ(pointer.strokeWidth, 2.0f);

        const Item& valueText = items[k++];
        EXPECT_EQ(valueText.text, c.text);
        EXPECT_EQ(valueText.size, large ? 46.0f : 15.0f);
        EXPECT_EQ(valueText.y, large ? cy : cy + 2.0f);
        EXPECT_EQ(valueText.align, kCentre);
        EXPECT_EQ(valueText.color, kText);
        const Item& label = items[k++];
        EXPECT_EQ(label.text, c.knob.label);
        // The label sits 22 units below the knob's edge at a fixed size of 10.
        EXPECT_EQ(label.y, cy + r + 22.0f);
        EXPECT_EQ(label.size, 10.0f);
        EXPECT_EQ(label.color, kDim);
    }
}

TEST(UiDrawing, MeterBarsAndReadings)
{
    const struct {
        float value;
        bool reduction;
        float length;
        Color color;
        const char* reading;
    } cases[] = {
        {-0.5f, false, 190.0f * 59.5f / 60.0f, kAccent, "-0.5 dB"},
        {-0.4f, false, 190.0f * 59.6f / 60.0f, kHot, "-0.4 dB"},
        {0.0f, false, 190.0f, kHot, "0.0 dB"},
        {6.0f, false, 190.0f, kHot, "6.0 dB"},
        {-30.0f, false, 95.0f, kAccent, "-30.0 dB"},
        {-60.0f, false, 1.0f, kAccent, "-60.0 dB"},
        {-90.0f, false, 1.0f, kAccent, "-90.0 dB"},
        {0.0f, true, 1.0f, kAccent, "0.0 dB"},
        {9.0f, true, 95.0f, kAccent, "9.0 dB"},
        {18.0f, true, 190.0f, kAccent, "18.0 dB"},
        {30.0f, true, 190.0f, kAccent, "30.0 dB"},
        {-2.0f, true, 1.0f, kAccent, "-2.0 dB"},
    };
    for (const auto& c : cases) {
        Editor editor;
        const std::vector<Item> items = interpret(recordInFrame(
            editor, [&](QuorbelUI& ui) { Access::drawMeter(ui, 260, 487, 190, "LBL", c.value, c.reduction); }));
        // The order is label, reading, track, bar. The reading is right-aligned at x + width
        // (450), and the track and bar sit 13 units below y.
        ASSERT_EQ(items.size(), 4u) << c.value;
        EXPECT_EQ(items[0].text, "LBL");
        EXPECT_EQ(items[0].align, kLeft);
        EXPECT_EQ(items[0].color, kDim);
        EXPECT_EQ(items[1].text, c.reading);
        EXPECT_EQ(items[1].x, 450.0f);
        EXPECT_EQ(items[1].align, kRight);
        EXPECT_EQ(items[1].color, kText);
        const float track[5] = {260, 500, 190, 5, 2};
        EXPECT_TRUE(isBox(items[2], track));
        EXPECT_EQ(items[2].color, Color(36, 42, 47, 1.0f));
        ASSERT_EQ(items[3].path.size(), 1u);
        EXPECT_NEAR(items[3].path[0].args[2], c.length, 1e-3f) << c.value;
        EXPECT_EQ(items[3].color, c.color) << c.value;
    }
}

TEST(UiDrawing, LogoPolygonsSpanTheirBoxes)
{
    Editor editor;
    const std::vector<Op> ops = recordInFrame(editor, [](QuorbelUI& ui) { Access::drawLogo(ui, 53, 34); });
    ASSERT_GE(ops.size(), 3u);
    EXPECT_STREQ(ops[0].name, "save");
    EXPECT_STREQ(ops[1].name, "translate");
    EXPECT_EQ(ops[1].args[0], 53.0f);
    EXPECT_EQ(ops[1].args[1], 34.0f);
    EXPECT_STREQ(ops[2].name, "scale");
    // The logo is drawn in its own coordinates, translated to its place and scaled by 0.36 inside
    // a save/restore pair.
    EXPECT_EQ(ops[2].args[0], 0.36f);
    EXPECT_STREQ(ops.back().name, "restore");

    const std::vector<Item> items = interpret(ops);
    ASSERT_EQ(items.size(), 2u);
    const struct {
        float minX, maxX, minY, maxY;
        float gradient[4];
        Color inner, outer;
    } shapes[] = {
        {0, 124, 0, 169, {0, 0, 95, 180}, Color(249, 250, 251, 1.0f), Color(116, 125, 137, 1.0f)},
        {-15, 43, 114, 217, {0, 115, 20, 220}, kText, Color(109, 117, 126, 1.0f)},
    };
    for (size_t s = 0; s < 2; ++s) {
        const Item& item = items[s];
        EXPECT_EQ(item.kind, Item::Fill);
        // Each logo shape is a closed 14-point polygon with its own vertical-ish linear gradient.
        ASSERT_EQ(item.path.size(), 15u);  // moveTo, 13 lineTo, closePath
        EXPECT_STREQ(item.path[0].name, "moveTo");
        EXPECT_STREQ(item.path[14].name, "closePath");
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (size_t i = 0; i < 14; ++i) {
            EXPECT_STREQ(item.path[i].name, i == 0 ? "moveTo" : "lineTo");
            minX = std::min(minX, item.path[i].args[0]);
            maxX = std::max(maxX, item.path[i].args[0]);
            minY = std::min(minY, item.path[i].args[1]);
            maxY = std::max(maxY, item.path[i].args[1]);
        }
        EXPECT_EQ(minX, shapes[s].minX);
        EXPECT_EQ(maxX, shapes[s].maxX);
        EXPECT_EQ(minY, shapes[s].minY);
        EXPECT_EQ(maxY, shapes[s].maxY);
        EXPECT_TRUE(item.gradient);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(item.gradientArgs[i], shapes[s].gradient[i]);
        EXPECT_EQ(item.color, shapes[s].inner);
        EXPECT_EQ(item.color2, shapes[s].outer);
    }
    // In design units the mark ends just above the header rule and inside the panel.
    EXPECT_NEAR(34.0f + 217.0f * 0.36f, 112.12f, 1e-4f);
    EXPECT_NEAR(53.0f - 15.0f * 0.36f, 47.6f, 1e-4f);
}

TEST(UiDrawing, DrawingChangesNothingAndAsksForNoRepaint)
{
    Editor editor;
    editor.window->mouseMotion(788, 375);
    editor.log.clear();
    float before[kParameterCount];
    std::memcpy(before, editor.values(), sizeof(before));
    editor.window->expose();
    // A paint sends nothing to the host and asks for no repaint. It leaves every value and the
    // hover target as they were.
    EXPECT_TRUE(editor.log.empty());
    EXPECT_EQ(std::memcmp(before, editor.values(), sizeof(before)), 0);
    EXPECT_EQ(Access::hoverIndex(editor.ui()), int32(kMix));
}

}  // namespace

namespace {

TEST(UiDrawing, AnEmptyWindowDrawsUnscaledWithoutFault)
{
    // A zero factor is refused by the context, so the frame is drawn unscaled.
    Editor editor(1.0, 0, 0);
    editor.bridge->setSize(0, 0);
    const std::vector<Op> ops = recordFrame(editor);
    ASSERT_GE(ops.size(), 3u);
    EXPECT_STREQ(ops[2].name, "scale");
    // The frame still records a scale call, with a factor of 0. The frame width stays 0 rather
    // than failing.
    EXPECT_EQ(ops[2].args[0], 0.0f);
    EXPECT_EQ(editor.window->getFrameWidth(), 0u);
}

}  // namespace

namespace {

// The value texts read the same whatever locale the host process runs in;
// in the "C" locale they are what snprintf gives.
TEST(UiDrawing, ValueTextsIgnoreTheProcessLocale)
{
    const struct {
        int32 knob;  // row of kKnobLayout, or -1 for a meter
        float value;
        const char* format;
    } cases[] = {
        {7, 0.0f, "%+.1f"},   {7, -0.0f, "%+.1f"},  {8, 2.25f, "%+.1f"},  {7, -18.0f, "%+.1f"},
        {6, 45.5f, "%.0f"},   {6, 44.5f, "%.0f"},   {6, 250.0f, "%.0f"},  {6, 1e30f, "%.0f"},
        {-1, -0.05f, "%.1f dB"}, {-1, -90.0f, "%.1f dB"}, {-1, 3e38f, "%.1f dB"},
        {6, std::numeric_limits<float>::quiet_NaN(), "%.0f"},
        {7, std::numeric_limits<float>::infinity(), "%+.1f"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        char buffer[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The expected texts are formatted before the comma locale is installed. Formatted after
        // it, they would carry the locale's decimal comma.
        std::snprintf(buffer, sizeof(buffer), c.format, static_cast<double>(c.value));
#pragma GCC diagnostic pop
        expected.push_back(buffer);
    }

    // From here until comma is destroyed, the process runs in a decimal-comma locale if one is
    // installed. Otherwise the same checks run in the C locale.
    const testsupport::CommaLocale comma;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        Editor editor;
        std::vector<Item> items;
        if (c.knob >= 0) {
            const KnobSpec& knob = kKnobLayout[c.knob];
            editor.values()[knob.param] = c.value;
            items = interpret(recordInFrame(editor, [&](QuorbelUI& ui) { Access::drawKnob(ui, knob); }));
            ASSERT_GE(items.size(), 2u);
            // In drawKnob's output the value text is next to last, just before the label.
            EXPECT_EQ(items[items.size() - 2].text, expected[i]) << c.format << " " << c.value;
        } else {
            items = interpret(recordInFrame(
                editor, [&](QuorbelUI& ui) { Access::drawMeter(ui, 260, 487, 190, "M", c.value, false); }));
            ASSERT_GE(items.size(), 2u);
            // In drawMeter's output the reading is the second item, after the label.
            EXPECT_EQ(items[1].text, expected[i]) << c.format << " " << c.value;
        }
    }
    // The skip comes after every check has run, so the C-locale results are still asserted when no
    // comma locale exists.
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale is installed; only the C locale was checked";
}

}  // namespace
