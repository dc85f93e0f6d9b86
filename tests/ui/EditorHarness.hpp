// An editor opened through the kit's bridge on an offscreen window, with a
// recording sink and a window that logs repaint requests in the same list.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OffscreenWindow.hpp"
#include "QuorbelUI.hpp"
#include "UIBridge.hpp"

namespace DISTRHO {

// Reaches the editor's private state for the tests.
struct QuorbelUITestAccess {
    // Returns the editor's own array, so writes through it change what the editor draws without
    // going through the bridge.
    static float* values(QuorbelUI& ui) { return ui.fValues; }
    static int32 dragIndex(QuorbelUI& ui) { return ui.fDragIndex; }
    static int32 hoverIndex(QuorbelUI& ui) { return ui.fHoverIndex; }
    static float dragStartY(QuorbelUI& ui) { return ui.fDragStartY; }
    static float dragStartValue(QuorbelUI& ui) { return ui.fDragStartValue; }
    static uint32 presetIndex(QuorbelUI& ui) { return ui.fPresetIndex; }
    static float mapX(QuorbelUI& ui, double x) { return ui.mapX(x); }
    static float mapY(QuorbelUI& ui, double y) { return ui.mapY(y); }
    static void drawKnob(QuorbelUI& ui, const KnobSpec& knob) { ui.drawKnob(knob); }
    static void drawMeter(QuorbelUI& ui, float x, float y, float w, const char* label, float value, bool reduction)
    {
        ui.drawMeter(x, y, w, label, value, reduction);
    }
    static void drawLogo(QuorbelUI& ui, float x, float y) { ui.drawLogo(x, y); }
    // Builds an event with only the button, press state and position set, leaving the rest at
    // their defaults, and returns whether the editor took it.
    static bool mouse(QuorbelUI& ui, uint32 button, bool press, double x, double y)
    {
        DGL::Widget::MouseEvent ev;
        ev.button = button;
        ev.press = press;
        ev.pos = DGL::Point<double>(x, y);
        return ui.onMouse(ev);
    }
    static bool motion(QuorbelUI& ui, double x, double y)
    {
        DGL::Widget::MotionEvent ev;
        ev.pos = DGL::Point<double>(x, y);
        return ui.onMotion(ev);
    }
    static void display(QuorbelUI& ui) { ui.onNanoDisplay(); }
    static void parameterChanged(QuorbelUI& ui, uint32 index, float value) { ui.parameterChanged(index, value); }
    static void programLoaded(QuorbelUI& ui, uint32 index) { ui.programLoaded(index); }
};

}  // namespace DISTRHO

namespace uitest {

using namespace DISTRHO;

// One entry in the shared log. The sink adds Begin, End and Value entries, and the window adds
// Repaint entries.
struct Event {
    enum Kind { Begin, End, Value, Repaint } kind;
    uint32 index;
    float value;

    bool operator==(const Event& o) const
    {
        // value is compared only for Value entries, and exactly, so begin(3) matches any Begin
        // entry on index 3.
        return kind == o.kind && index == o.index && (kind != Value || value == o.value);
    }
};

inline Event begin(uint32 i) { return {Event::Begin, i, 0.0f}; }
inline Event end(uint32 i) { return {Event::End, i, 0.0f}; }
inline Event value(uint32 i, float v) { return {Event::Value, i, v}; }
inline Event repaintEv() { return {Event::Repaint, 0, 0.0f}; }

class FakeSource final : public UIBridgeSource {
public:
    float values[kParameterCount];
    uint32 program = 0;
    uint64 marks = 0;
    bool programMark = false;

    // Every value starts at its table default, as a fresh plugin would report.
    FakeSource()
    {
        for (uint32 i = 0; i < kParameterCount; ++i)
            values[i] = kParameterTable[i].def;
    }
    uint32 getParameterCount() const noexcept override { return kParameterCount; }
    bool isParameterInput(uint32 index) const noexcept override { return index < kInputParameterCount; }
    // An index out of range reads 0 instead of past the array.
    float getCachedValue(uint32 index) const noexcept override { return index < kParameterCount ? values[index] : 0.0f; }
    uint32 getCurrentProgram() const noexcept override { return program; }
    // Taking the marks clears them, so a second call with no new marks returns 0.
    uint64 takeEditorMarks() noexcept override
    {
        const uint64 m = marks;
        marks = 0;
        return m;
    }
    bool takeProgramMark() noexcept override
    {
        const bool m = programMark;
        programMark = false;
        return m;
    }
    // index must be below kParameterCount for the array and below 64 for the shift; each marked
    // index sets its own bit.
    void mark(uint32 index, float v)
    {
        values[index] = v;
        marks |= uint64(1) << index;
    }
};

class RecordingSink final : public UIBridgeSink {
public:
    explicit RecordingSink(std::vector<Event>& log) : fLog(log) {}
    void editParameter(uint32 index, bool started) override
    {
        fLog.push_back(started ? begin(index) : end(index));
    }
    void setParameterValue(uint32 index, float v) override { fLog.push_back(value(index, v)); }

private:
    std::vector<Event>& fLog;
};

class LoggingWindow final : public KitPlatform::OffscreenWindow {
public:
    explicit LoggingWindow(std::vector<Event>& log) : fLog(log) {}
    void requestRepaint() noexcept override
    {
        // Logs before forwarding, so the Repaint entry sits in order among the sink's entries.
        fLog.push_back(repaintEv());
        OffscreenWindow::requestRepaint();
    }

private:
    std::vector<Event>& fLog;
};

// Sizes are window pixels; at 960 x 640 they equal design units.
struct Editor {
    // Declaration order matters: log is built before sink binds to it, and source is built before
    // open hands it to the bridge.
    FakeSource source;
    std::vector<Event> log;
    RecordingSink sink{log};
    // Does not own the window: open moves ownership into the bridge, so this pointer is valid only
    // while bridge holds it.
    LoggingWindow* window = nullptr;
    std::unique_ptr<UIBridge> bridge;

    explicit Editor(double hostScale = 1.0, uint32 width = 960, uint32 height = 640) { open(hostScale, width, height); }
    Editor(const FakeSource& preset, double hostScale, uint32 width, uint32 height) : source(preset)
    {
        open(hostScale, width, height);
    }

    void open(double hostScale, uint32 width, uint32 height)
    {
        std::unique_ptr<LoggingWindow> owned(new LoggingWindow(log));
        window = owned.get();
        UIBridge::Options options;
        options.hostScale = hostScale;
        bridge = UIBridge::create(source, sink, std::move(owned), options);
        // A width of 0 keeps whatever size the bridge opened with.
        if (bridge && width > 0)
            bridge->setSize(width, height);
        // Settling clears the log, so entries from opening never reach a test's expectations.
        settle();
    }

    // Draws what is pending and forgets the log so far.
    void settle()
    {
        if (window != nullptr)
            window->paintIfPending();
        log.clear();
    }

    // bridge must be non-null; open itself checks for null only before setSize.
    QuorbelUI& ui() const { return *static_cast<QuorbelUI*>(bridge->getUI()); }
    float* values() const { return QuorbelUITestAccess::values(ui()); }
};

// Runs one edit sequence's expected events.
inline void appendEdit(std::vector<Event>& events, uint32 index, float v)
{
    // The expected order is begin, value, one repaint, end; a log compared with this needs the
    // repaint in exactly that place.
    events.push_back(begin(index));
    events.push_back(value(index, v));
    events.push_back(repaintEv());
    events.push_back(end(index));
}

}  // namespace uitest
