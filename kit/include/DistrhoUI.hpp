// The kit's editor API: the base class an editor derives from.
#pragma once

#include "DistrhoPlugin.hpp"
#include "dgl/NanoWidget.hpp"

namespace DISTRHO {

class UIBridge;

// An editor: a top-level widget filling the kit's window, drawing with its own
// NanoVG context. The kit makes it through createUI right after preparing the
// window; the constructor takes that window up.
class UI : public DGL::NanoBaseWidget<DGL::TopLevelWidget> {
public:
    // Sizes the window to width x height times the scale factor (truncated).
    // With the flag set, that size also becomes the minimum, aspect kept.
    UI(uint32 width = 0, uint32 height = 0, bool automaticallyScaleAndSetAsMinimumSize = false);
    ~UI() override;

    double getSampleRate() const noexcept;

    // A user gesture on a parameter begins (true) or ends (false).
    void editParameter(uint32 index, bool started);
    // Sends an edited value to the host and the processing object.
    void setParameterValue(uint32 index, float value);

protected:
    // Reports from the kit, on the UI thread.
    virtual void parameterChanged(uint32 index, float value) = 0;
    virtual void programLoaded(uint32 index) { (void)index; }
    virtual void sampleRateChanged(double newSampleRate) { (void)newSampleRate; }
    // The kit's 16 ms idle tick, after its exchange with the plug-in.
    virtual void uiIdle() {}

public:
    struct PrivateData;

private:
    friend class UIBridge;
    PrivateData* const uiData;

    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;
};

// Defined by the plug-in: makes a new editor on the heap.
UI* createUI();

}  // namespace DISTRHO

#ifndef DONT_SET_USING_DISTRHO_NAMESPACE
using namespace DISTRHO;
#endif
