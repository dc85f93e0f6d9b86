// The kit's side of a DISTRHO::UI: where its edits go, and the window data
// that the kit prepares just before createUI.
#pragma once

#include "DistrhoUI.hpp"
#include "WindowPrivate.hpp"

namespace DISTRHO {

// Receives the editor's gestures and values; the editor bridge implements it.
class UIEditTarget {
public:
    virtual ~UIEditTarget() = default;
    virtual void uiEditParameter(uint32 index, bool started) = 0;
    virtual void uiSetParameterValue(uint32 index, float value) = 0;
};

struct UI::PrivateData {
    DGL::Window::PrivateData* windowData = nullptr;
    UIEditTarget* editTarget = nullptr;
    double sampleRate = 0.0;

    // Set by the kit right before createUI and taken up by the UI constructor.
    static DGL::Window::PrivateData* getNextWindow() noexcept;
    static void setNextWindow(DGL::Window::PrivateData* data, UIEditTarget* target, double sampleRate) noexcept;
    static UIEditTarget* getNextEditTarget() noexcept;
    static double getNextSampleRate() noexcept;
};

}  // namespace DISTRHO
