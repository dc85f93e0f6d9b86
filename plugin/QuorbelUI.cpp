/*
 * Draws the editor in a fixed 960 x 640 design space scaled to the window, and turns pointer input
 * into parameter edits. fValues mirrors all fourteen parameters: parameterChanged and
 * programLoaded fill it from the host, and every edit writes it before sending, so drawing reads
 * only fValues, fPresetIndex and fHoverIndex. Pointer positions go through mapX and mapY into
 * design units before being tested against the preset row and the knob table. Clicks, scrolls and
 * preset changes are single runEdit gestures, while a knob drag opens its gesture on press, sends
 * each motion and closes it on release.
 */
#include "QuorbelUI.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

START_NAMESPACE_DISTRHO

using DGL::Color;
using DGL::NanoVG;

namespace {

// onNanoDisplay selects this face by name; the constructor's loadSharedResources call is what
// makes it available.
constexpr const char* kFontName = "__dpf_dejavusans_ttf__";

constexpr int kAlignLeftMiddle = NanoVG::ALIGN_LEFT | NanoVG::ALIGN_MIDDLE;
constexpr int kAlignCenterMiddle = NanoVG::ALIGN_CENTER | NanoVG::ALIGN_MIDDLE;
constexpr int kAlignRightMiddle = NanoVG::ALIGN_RIGHT | NanoVG::ALIGN_MIDDLE;

// Areas of the preset row, design units, bounds included.
constexpr float kRowTop = 133.0f;
constexpr float kRowBottom = 165.0f;
// These bounds are the preset and bypass boxes drawn in onNanoDisplay: 47 + 665 = 712, 735 + 176 =
// 911 and 133 + 32 = 165.
constexpr float kPresetLeft = 47.0f;
constexpr float kPresetRight = 712.0f;
constexpr float kBypassLeft = 735.0f;
constexpr float kBypassRight = 911.0f;

// Added to each knob's radius for hit-testing, so a knob of radius 35 answers within 47 units of
// its centre.
constexpr float kKnobHitMargin = 12.0f;
// Design units of vertical drag that cover a parameter's whole range: on Improve, 0 to 100, a
// 36-unit drag moves the value by 20.
constexpr float kDragTravel = 180.0f;
// Fraction of the range per unit of scroll delta: 0.3 dB on Output, whose range is 30 dB, or 1 on
// a percent knob.
constexpr float kScrollStep = 0.01f;
// Bypass counts as on strictly above this value, both for drawing and for the toggle.
constexpr float kBypassThreshold = 0.5f;

// Track angles: 3pi/4 to 9pi/4, open at the bottom.
constexpr float kKnobStartAngle = 2.3561945f;
constexpr float kKnobEndAngle = 7.0685835f;
// Equals end minus start, 3pi/2; drawKnob places a value at start + t * sweep, where t is its
// fraction of the range.
constexpr float kKnobSweep = 4.712389f;

const char* const kGeneralHelp = "Bus instrumental > Rumbelo > exporta WAV. Solo beat; no necesita voces.";

// Maps the hovered parameter to its help line; -1, kInput, kBypass and any other index get the
// general text.
const char* helpText(int32 hoverIndex) noexcept
{
    switch (hoverIndex) {
    case kImprove:
        return "MEJORAR: coordina el tratamiento del beat. Empieza suave; compara a volumen similar.";
    case kLow:
        return "GRAVES FIRMES: reduce acumulacion de graves del conjunto. No separa kick y 808.";
    case kPunch:
        return "PEGADA: realza ataques con un limite moderado. Reduce si la bateria queda agresiva.";
    case kClean:
        return "LIMPIEZA: controla medios bajos densos y agudos dominantes mediante deteccion por bandas.";
    case kDefinition:
        return "DEFINICION: presencia moderada para el detalle de la instrumental. Reduce si queda agresiva.";
    case kCharacter:
        return "CARACTER: color suave en graves. No es reverb ni un maximizador de volumen.";
    case kMix:
        return "MEZCLA: original / procesado. El margen de -6 dBFS se aplica solo a la senal procesada.";
    case kOutput:
        return "SALIDA: ajuste previo al control de picos a -6 dBFS. No es un limitador true-peak.";
    default:
        return kGeneralHelp;
    }
}

// The logo mark, in its own units: a faceted bowl leaning forward, and a
// quill-like tail sweeping down and to the left from its lower edge, like a
// note head with its stem; 14 corners each.
struct LogoPoint {
    float x, y;
};

// drawLogo draws this at 0.36 scale, so the 124 x 169 bowl covers about 45 x 61 design units; the
// tail's negative x reaches left of the logo origin.
constexpr LogoPoint kLogoBowl[14] = {
    {50.0f, 0.0f},    {104.0f, 0.0f},  {118.0f, 10.0f}, {124.0f, 30.0f}, {116.0f, 100.0f},
    {102.0f, 136.0f}, {80.0f, 160.0f}, {56.0f, 169.0f}, {30.0f, 166.0f}, {10.0f, 152.0f},
    {0.0f, 128.0f},   {4.0f, 70.0f},   {14.0f, 30.0f},  {30.0f, 8.0f},
};

constexpr LogoPoint kLogoTail[14] = {
    {30.0f, 114.0f}, {43.0f, 126.0f},  {38.0f, 150.0f},  {28.0f, 172.0f},  {14.0f, 192.0f},
    {0.0f, 207.0f},  {-10.0f, 217.0f}, {-15.0f, 212.0f}, {-11.0f, 198.0f}, {-4.0f, 180.0f},
    {4.0f, 160.0f},  {12.0f, 140.0f},  {18.0f, 124.0f},  {24.0f, 116.0f},
};

}  // namespace

UI* createUI()
{
    return new QuorbelUI();
}

// Starts at 780 x 520, which is 0.8125 of the design size on both axes.
QuorbelUI::QuorbelUI()
    : UI(780, 520, false),
      fValues{},
      fDragIndex(-1),
      fHoverIndex(-1),
      fDragStartY(0.0f),
      fDragStartValue(0.0f),
      fPresetIndex(0),
      kTextColor(231, 233, 237, 1.0f),
      kDimTextColor(133, 143, 153, 1.0f),
      kAccentColor(190, 237, 150, 1.0f),
      fKnobs{kKnobLayout[0], kKnobLayout[1], kKnobLayout[2], kKnobLayout[3], kKnobLayout[4],
             kKnobLayout[5], kKnobLayout[6], kKnobLayout[7], kKnobLayout[8]}
{
    // Shows the table defaults until the host reports the real values through parameterChanged.
    for (uint32 i = 0; i < kParameterCount; ++i)
        fValues[i] = kParameterTable[i].def;

    loadSharedResources();

    const double s = getScaleFactor();
    // Truncated, not rounded: at 1.15, 400 x 1.15 is 459.99999999999994.
    const uint minWidth = static_cast<uint>(600.0 * s);
    const uint minHeight = static_cast<uint>(400.0 * s);
    // The third argument keeps the window at the aspect ratio of these minimums, 1.5, which is
    // also the design's 960 / 640.
    setGeometryConstraints(minWidth, minHeight, true, false, false);
}

QuorbelUI::~QuorbelUI() {}

// ---------------------------------------------------------------------------
// Reports from the kit

void QuorbelUI::parameterChanged(uint32 index, float value)
{
    // The same test as index >= kParameterCount; meter values arrive here too and are drawn as
    // reported.
    if (index > kParameterCount - 1)
        return;
    fValues[index] = value;
    repaint();
}

void QuorbelUI::programLoaded(uint32 index)
{
    if (index > kPresetCount - 1)
        return;
    // Only the ten input values come from the program table; the meters keep their last readings.
    fPresetIndex = index;
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        fValues[i] = kPresetValues[index][i];
    repaint();
}

// ---------------------------------------------------------------------------
// Pointer

float QuorbelUI::mapX(double x) const noexcept
{
    // Converts window pixels to design units; for example, x = 390 in a 780-wide window becomes
    // 480.
    return (static_cast<float>(x) * kDesignWidth) / static_cast<float>(getWindow().getWidth());
}

float QuorbelUI::mapY(double y) const noexcept
{
    return (static_cast<float>(y) * kDesignHeight) / static_cast<float>(getWindow().getHeight());
}

int32 QuorbelUI::hitTestKnob(float x, float y) const noexcept
{
    for (const KnobSpec& knob : fKnobs) {
        const float dx = x - knob.x;
        const float dy = y - knob.y;
        const float r = knob.radius + kKnobHitMargin;
        // Distances are compared squared, so no square root is needed; a point exactly on the
        // circle misses.
        if (dx * dx + dy * dy < r * r)
            return knob.param;
    }
    return -1;
}

void QuorbelUI::runEdit(uint32 index, float value)
{
    editParameter(index, true);
    const float clamped = clampToParameterRange(index, value);
    // fValues is written here rather than left to the host's report, so the next draw shows the
    // clamped value either way.
    fValues[index] = clamped;
    setParameterValue(index, clamped);
    repaint();
    editParameter(index, false);
}

bool QuorbelUI::onMouse(const MouseEvent& ev)
{
    // A release of any button ends an open drag gesture; a release with no drag returns false and
    // is left to other handlers.
    if (!ev.press) {
        if (fDragIndex >= 0) {
            editParameter(static_cast<uint32>(fDragIndex), false);
            fDragIndex = -1;
            return true;
        }
        return false;
    }

    const float x = mapX(ev.pos.getX());
    const float y = mapY(ev.pos.getY());

    // Only the left button acts on the row, and the row's areas take the click before any knob
    // test.
    if (y >= kRowTop && y <= kRowBottom && ev.button == 1) {
        if (x >= kPresetLeft && x <= kPresetRight) {
            // Cycles through the programs, with 4 wrapping to 0, and sends all ten values, each as
            // its own begin-and-end gesture.
            fPresetIndex = (fPresetIndex + 1) % kPresetCount;
            for (uint32 p = 0; p < kInputParameterCount; ++p)
                runEdit(p, kPresetValues[fPresetIndex][p]);
            return true;
        }
        if (x >= kBypassLeft && x <= kBypassRight) {
            // Toggles from the local value: 0.7 counts as on and sends 0, while anything at or
            // below 0.5 sends 1.
            runEdit(kBypass, fValues[kBypass] > kBypassThreshold ? 0.0f : 1.0f);
            return true;
        }
    }

    const int32 p = hitTestKnob(x, y);
    if (p < 0)
        return false;

    switch (ev.button) {
    case 1:
        // The gesture stays open until release; onMotion sends values in between, measured from
        // these start values.
        fDragIndex = p;
        fDragStartY = y;
        fDragStartValue = fValues[p];
        editParameter(static_cast<uint32>(p), true);
        return true;
    case 3:
        // The right button resets the knob to its table default in one gesture; other buttons are
        // not handled.
        runEdit(static_cast<uint32>(p), kParameterTable[p].def);
        return true;
    default:
        return false;
    }
}

bool QuorbelUI::onMotion(const MotionEvent& ev)
{
    const float y = mapY(ev.pos.getY());

    if (fDragIndex >= 0) {
        const uint32 p = static_cast<uint32>(fDragIndex);
        const ParameterSpec& spec = kParameterTable[p];
        // Computed from the press position rather than added per motion, so clamping at an end
        // loses nothing. Dragging Improve up 36 units from 45 gives 100 * 36 / 180 + 45 = 65;
        // moving up lowers y, so it raises the value.
        const float value = clampToParameterRange(p, ((spec.max - spec.min) * (fDragStartY - y)) / kDragTravel + fDragStartValue);
        fValues[p] = value;
        setParameterValue(p, value);
        repaint();
        return true;
    }

    // Without a drag, only the hover index changes, with a repaint only when it differs; returning
    // false lets the event go on.
    const int32 h = hitTestKnob(mapX(ev.pos.getX()), y);
    if (h != fHoverIndex) {
        fHoverIndex = h;
        repaint();
    }
    return false;
}

bool QuorbelUI::onScroll(const ScrollEvent& ev)
{
    const int32 p = hitTestKnob(mapX(ev.pos.getX()), mapY(ev.pos.getY()));
    if (p < 0)
        return false;
    const ParameterSpec& spec = kParameterTable[p];
    const float d = static_cast<float>(ev.delta.getY());
    // Measured from the current local value: a delta of 1 on Output adds 30 * 0.01 = 0.3 dB, and
    // runEdit then clamps the result.
    runEdit(static_cast<uint32>(p), ((spec.max - spec.min) * d) * kScrollStep + fValues[p]);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

void filledBox(NanoVG& vg, float x, float y, float w, float h, float r, const Color& color)
{
    vg.beginPath();
    vg.roundedRect(x, y, w, h, r);
    vg.fillColor(color);
    vg.fill();
}

void rule(NanoVG& vg, float x1, float x2, float y, const Color& color)
{
    vg.beginPath();
    vg.moveTo(x1, y);
    vg.lineTo(x2, y);
    vg.strokeColor(color);
    vg.strokeWidth(1.0f);
    vg.stroke();
}

void label(NanoVG& vg, float x, float y, const char* text, float size, const Color& color, int align)
{
    vg.fontSize(size);
    vg.fillColor(color);
    vg.textAlign(align);
    vg.text(x, y, text, nullptr);
}

// The text snprintf(out, 32, "%+.Nf" or "%.Nf", value) followed by suffix gives
// in the "C" locale, whatever locale the host process runs in: a point as the
// decimal separator always. Cut at 31 characters like snprintf.
void formatFixed(char (&out)[32], double value, int precision, bool plusSign, const char* suffix) noexcept
{
    // The number may write only up to 8 bytes short of the end, leaving room for a short suffix;
    // the final text is cut to 31 characters.
    char scratch[96];
    size_t length = 0;
    // Uses signbit rather than value >= 0, so -0.0 prints as "-0.0" with no plus, as printf does.
    if (plusSign && !std::signbit(value))
        scratch[length++] = '+';
    // With precision 1 and plusSign, 12.0 gives "+12.0"; drawMeter's -6.04 with suffix " dB" gives
    // "-6.0 dB".
    const auto result =
        std::to_chars(scratch + length, scratch + sizeof(scratch) - 8, value, std::chars_format::fixed, precision);
    // If to_chars fails, the number is left out and only the plus sign, if one was written, stays.
    length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - scratch) : length;
    for (const char* c = suffix; *c != '\0' && length < sizeof(scratch) - 1; ++c)
        scratch[length++] = *c;
    if (length > sizeof(out) - 1)
        length = sizeof(out) - 1;
    std::memcpy(out, scratch, length);
    out[length] = '\0';
}

// Adds one closed subpath; the caller begins the path and chooses the fill.
void polygon(NanoVG& vg, const LogoPoint (&points)[14])
{
    vg.moveTo(points[0].x, points[0].y);
    for (int i = 1; i < 14; ++i)
        vg.lineTo(points[i].x, points[i].y);
    vg.closePath();
}

}  // namespace

void QuorbelUI::onNanoDisplay()
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());

    save();
    // Scales x and y separately, so every coordinate below is in design units; save and restore
    // keep this scale from carrying past the frame.
    scale(w / kDesignWidth, h / kDesignHeight);
    fontFace(kFontName);

    // Drawn in order, each over the last: background, panel, then content.
    filledBox(*this, 0.0f, 0.0f, 960.0f, 640.0f, 0.0f, Color(12, 15, 19, 1.0f));
    filledBox(*this, 18.0f, 18.0f, 924.0f, 604.0f, 18.0f, Color(18, 22, 27, 1.0f));
    drawLogo(53.0f, 34.0f);
    label(*this, 112.0f, 57.0f, "Quorbel", 28.0f, kTextColor, kAlignLeftMiddle);
    label(*this, 113.0f, 83.0f, "INSTRUMENTAL PROCESSOR", 9.0f, kDimTextColor, kAlignLeftMiddle);
    label(*this, 910.0f, 50.0f, "RUMBELO", 17.0f, kTextColor, kAlignRightMiddle);
    label(*this, 910.0f, 75.0f, "0.1.2 / BETA", 10.0f, kDimTextColor, kAlignRightMiddle);
    rule(*this, 45.0f, 915.0f, 113.0f, Color(48, 54, 61, 1.0f));

    // The same box as the preset hit area, so a click anywhere on it cycles the programs.
    filledBox(*this, 47.0f, 133.0f, 665.0f, 32.0f, 6.0f, Color(28, 34, 40, 1.0f));
    label(*this, 62.0f, 149.0f, kPresetNames[fPresetIndex], 12.0f, kTextColor, kAlignLeftMiddle);
    label(*this, 691.0f, 149.0f, ">", 17.0f, kAccentColor, kAlignCenterMiddle);

    // The button colour and text follow the local bypass value, using the same threshold as the
    // toggle.
    const bool bypassed = fValues[kBypass] > kBypassThreshold;
    filledBox(*this, 735.0f, 133.0f, 176.0f, 32.0f, 6.0f,
              bypassed ? Color(83, 49, 44, 1.0f) : Color(37, 47, 39, 1.0f));
    if (bypassed)
        label(*this, 823.0f, 149.0f, "BYPASS / ORIGINAL", 11.0f, kTextColor, kAlignCenterMiddle);
    else
        label(*this, 823.0f, 149.0f, "ACTIVO", 11.0f, kAccentColor, kAlignCenterMiddle);

    filledBox(*this, 48.0f, 187.0f, 365.0f, 259.0f, 14.0f, Color(21, 27, 32, 1.0f));
    label(*this, 250.0f, 204.0f, "TU RUMBELO.", 11.0f, kDimTextColor, kAlignCenterMiddle);
    for (const KnobSpec& knob : fKnobs)
        drawKnob(knob);
    label(*this, 250.0f, 412.0f, "Balance / pegada / margen de salida", 11.0f, kDimTextColor, kAlignCenterMiddle);
    rule(*this, 448.0f, 900.0f, 308.0f, Color(38, 45, 51, 1.0f));

    rule(*this, 48.0f, 912.0f, 458.0f, Color(48, 54, 61, 1.0f));
    // The two peak meters show levels in dB; the two reduction meters pass true and are scaled to
    // 18 dB.
    drawMeter(260.0f, 487.0f, 190.0f, "ENTRADA", fValues[kInPeak], false);
    drawMeter(490.0f, 487.0f, 190.0f, "SALIDA", fValues[kOutPeak], false);
    drawMeter(260.0f, 535.0f, 190.0f, "CONTROL PICOS", fValues[kPeakGr], true);
    drawMeter(490.0f, 535.0f, 190.0f, "CONTROL GRAVES", fValues[kLowGr], true);

    rule(*this, 48.0f, 912.0f, 580.0f, Color(48, 54, 61, 1.0f));
    // The help line follows the knob under the pointer, or shows the general text when there is
    // none.
    label(*this, 48.0f, 603.0f, helpText(fHoverIndex), 10.0f, kDimTextColor, kAlignLeftMiddle);

    restore();
}

void QuorbelUI::drawLogo(float x, float y)
{
    save();
    translate(x, y);
    // Translates first, then scales by 0.36, so the points and the gradient ends are all in logo
    // units.
    scale(0.36f, 0.36f);

    beginPath();
    polygon(*this, kLogoBowl);
    fillPaint(linearGradient(0.0f, 0.0f, 95.0f, 180.0f, Color(249, 250, 251, 1.0f), Color(116, 125, 137, 1.0f)));
    fill();

    beginPath();
    polygon(*this, kLogoTail);
    fillPaint(linearGradient(0.0f, 115.0f, 20.0f, 220.0f, kTextColor, Color(109, 117, 126, 1.0f)));
    fill();

    restore();
}

void QuorbelUI::drawKnob(const KnobSpec& knob)
{
    const ParameterSpec& spec = kParameterTable[knob.param];
    const float cx = knob.x;
    const float cy = knob.y;
    const float r = knob.radius;
    const float v = fValues[knob.param];
    // Only the Improve knob, with radius 75, is large: it gets the wider stroke and a 46-point
    // value.
    const bool large = r > 50.0f;
    const float w = large ? 7.0f : 4.0f;

    // The fraction of the range sets the angle: Improve at 45 gives t = 0.45 and a = 0.45 *
    // 4.712389 + 2.3561945, about 4.477 radians.
    const float t = (v - spec.min) / (spec.max - spec.min);
    const float a = t * kKnobSweep + kKnobStartAngle;

    beginPath();
    arc(cx, cy, r, kKnobStartAngle, kKnobEndAngle, NanoVG::CW);
    strokeColor(Color(43, 49, 54, 1.0f));
    strokeWidth(w);
    stroke();

    // At the minimum, only the grey track is drawn, with no value arc.
    if (t > 0.001f) {
        beginPath();
        arc(cx, cy, r, kKnobStartAngle, a, NanoVG::CW);
        strokeColor(knob.param == kImprove ? kAccentColor : kTextColor);
        strokeWidth(w);
        stroke();
    }

    beginPath();
    circle(cx, cy, r - 10.0f);
    fillPaint(linearGradient(cx, cy - r, cx, cy + r, Color(46, 51, 57, 1.0f), Color(19, 23, 28, 1.0f)));
    fill();
    strokeWidth(1.0f);
    strokeColor(Color(60, 67, 75, 1.0f));
    stroke();

    const float ca = std::cos(a);
    const float sa = std::sin(a);
    beginPath();
    // The accent tick runs from 21 to 14 units inside the track, along the value's angle.
    moveTo(cx + (r - 21.0f) * ca, cy + (r - 21.0f) * sa);
    lineTo(cx + (r - 14.0f) * ca, cy + (r - 14.0f) * sa);
    strokeColor(kAccentColor);
    strokeWidth(2.0f);
    stroke();

    char buffer[32];
    // Input and Output show a signed value with one decimal, so 0 reads "+0.0"; the percent knobs
    // show whole numbers such as "45".
    const bool decibels = knob.param == kInput || knob.param == kOutput;
    if (decibels)
        formatFixed(buffer, static_cast<double>(v), 1, true, "");
    else
        formatFixed(buffer, static_cast<double>(v), 0, false, "");
    label(*this, cx, large ? cy : cy + 2.0f, buffer, large ? 46.0f : 15.0f, kTextColor, kAlignCenterMiddle);

    label(*this, cx, cy + r + 22.0f, knob.label, 10.0f, kDimTextColor, kAlignCenterMiddle);
}

void QuorbelUI::drawMeter(float x, float y, float width, const char* meterLabel, float value, bool isReduction)
{
    label(*this, x, y, meterLabel, 10.0f, kDimTextColor, kAlignLeftMiddle);

    char buffer[32];
    formatFixed(buffer, static_cast<double>(value), 1, false, " dB");
    label(*this, x + width, y, buffer, 10.0f, kTextColor, kAlignRightMiddle);

    beginPath();
    roundedRect(x, y + 13.0f, width, 5.0f, 2.0f);
    fillColor(Color(36, 42, 47, 1.0f));
    fill();

    // Reductions fill over 0 to 18 dB, so 6 dB fills a third. Levels fill over -60 to 0 dB, so -12
    // dB fills 0.8, and the bar turns red above -0.5 dB.
    float f;
    Color barColor = kAccentColor;
    if (isReduction) {
        f = value / 18.0f;
    } else {
        f = (value + 60.0f) / 60.0f;
        if (value > -0.5f)
            barColor = Color(243, 128, 102, 1.0f);
    }
    // The fill is clamped to 0 to 1 and kept at least 1 unit long, so an empty meter still shows a
    // sliver.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const float length = std::fmax(f * width, 1.0f);

    beginPath();
    roundedRect(x, y + 13.0f, length, 5.0f, 2.0f);
    fillColor(barColor);
    fill();
}

END_NAMESPACE_DISTRHO
