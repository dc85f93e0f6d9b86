// The plug-in's editor: a 960 x 640 design space stretched over the window,
// with a header, a preset bar, a bypass button, nine knobs, four meters and a
// help line, edited with the pointer.
#pragma once

#include "DistrhoUI.hpp"
#include "QuorbelParameters.hpp"

START_NAMESPACE_DISTRHO

// One knob of the layout, in design units.
struct KnobSpec {
    int32 param;        // the ParameterId it shows and edits
    float x;            // centre
    float y;
    float radius;       // of the track
    const char* label;  // drawn under the knob; not owned
};

static constexpr float kDesignWidth = 960.0f;
static constexpr float kDesignHeight = 640.0f;
static constexpr uint32 kKnobCount = 9;

// Drawing and hit-testing order.
static constexpr KnobSpec kKnobLayout[kKnobCount] = {
    {kImprove, 250.0f, 291.0f, 75.0f, "MEJORAR"},
    {kLow, 492.0f, 235.0f, 35.0f, "GRAVES FIRMES"},
    {kPunch, 640.0f, 235.0f, 35.0f, "PEGADA"},
    {kClean, 788.0f, 235.0f, 35.0f, "LIMPIEZA"},
    {kDefinition, 492.0f, 375.0f, 35.0f, "DEFINICION"},
    {kCharacter, 640.0f, 375.0f, 35.0f, "CARACTER"},
    {kMix, 788.0f, 375.0f, 35.0f, "MEZCLA"},
    {kInput, 170.0f, 507.0f, 26.0f, "ENTRADA"},
    {kOutput, 790.0f, 507.0f, 26.0f, "SALIDA"},
};

class QuorbelUI : public UI {
public:
    QuorbelUI();
    ~QuorbelUI() override;

    // The param of the knob whose hit circle (radius + 12) holds the design
    // point, first in table order, or -1.
    int32 hitTestKnob(float x, float y) const noexcept;

protected:
    bool onMouse(const MouseEvent& ev) override;
    bool onMotion(const MotionEvent& ev) override;
    bool onScroll(const ScrollEvent& ev) override;
    void onNanoDisplay() override;
    void parameterChanged(uint32 index, float value) override;
    void programLoaded(uint32 index) override;

    void drawLogo(float x, float y);
    void drawKnob(const KnobSpec& knob);
    void drawMeter(float x, float y, float width, const char* label, float value, bool isReduction);

private:
    friend struct QuorbelUITestAccess;

    float fValues[kParameterCount];
    int32 fDragIndex;
    int32 fHoverIndex;
    float fDragStartY;
    float fDragStartValue;
    uint32 fPresetIndex;
    const DGL::Color kTextColor;
    const DGL::Color kDimTextColor;
    const DGL::Color kAccentColor;
    KnobSpec fKnobs[kKnobCount];

    float mapX(double x) const noexcept;
    float mapY(double y) const noexcept;
    // Begin, store, send, repaint, end.
    void runEdit(uint32 index, float value);
};

END_NAMESPACE_DISTRHO
