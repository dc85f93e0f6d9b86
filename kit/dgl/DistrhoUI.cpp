/*
 * Hands each editor its window, edit target and sample rate through thread-local slots: the kit
 * calls setNextWindow on the editor's thread, and the UI constructor then copies all three into
 * its own PrivateData. A UI built on a thread with no window set throws instead. The slots keep
 * their values after use until the next setNextWindow. Edits from the editor go to the edit
 * target, or nowhere when none was given.
 */
#include "UIPrivate.hpp"

#include <stdexcept>

namespace DISTRHO {

namespace {
// The window for the editor being made on this thread.
thread_local DGL::Window::PrivateData* tNextWindow = nullptr;
thread_local UIEditTarget* tNextEditTarget = nullptr;
thread_local double tNextSampleRate = 0.0;

DGL::Window& takeNextWindow()
{
    // An editor made outside the kit has no window to take up; failing here
    // is better than drawing into nothing.
    if (tNextWindow == nullptr)
        throw std::runtime_error("UI made outside the kit");
    return tNextWindow->getWindow();
}
}  // namespace

DGL::Window::PrivateData* UI::PrivateData::getNextWindow() noexcept { return tNextWindow; }
UIEditTarget* UI::PrivateData::getNextEditTarget() noexcept { return tNextEditTarget; }
double UI::PrivateData::getNextSampleRate() noexcept { return tNextSampleRate; }

void UI::PrivateData::setNextWindow(DGL::Window::PrivateData* data, UIEditTarget* target, double sampleRate) noexcept
{
    tNextWindow = data;
    tNextEditTarget = target;
    tNextSampleRate = sampleRate;
}

// takeNextWindow runs in the base initializer, so a missing window throws before uiData is
// allocated.
UI::UI(uint32 width, uint32 height, bool automaticallyScaleAndSetAsMinimumSize)
    : NanoBaseWidget<DGL::TopLevelWidget>(takeNextWindow()),
      uiData(new PrivateData)
{
    uiData->windowData = tNextWindow;
    uiData->editTarget = tNextEditTarget;
    uiData->sampleRate = tNextSampleRate;

    // A zero width or height keeps the window's size; otherwise both go through scaleWindowExtent
    // with the scale factor and, if asked, become a minimum size that keeps the aspect ratio.
    if (width > 0 && height > 0) {
        const double scale = getScaleFactor();
        const uint32 scaledWidth = DGL::scaleWindowExtent(width, scale);
        const uint32 scaledHeight = DGL::scaleWindowExtent(height, scale);
        getWindow().setSize(scaledWidth, scaledHeight);
        if (automaticallyScaleAndSetAsMinimumSize)
            setGeometryConstraints(scaledWidth, scaledHeight, true, false, false);
    }
}

UI::~UI()
{
    delete uiData;
}

double UI::getSampleRate() const noexcept
{
    return uiData->sampleRate;
}

void UI::editParameter(uint32 index, bool started)
{
    if (uiData->editTarget != nullptr)
        uiData->editTarget->uiEditParameter(index, started);
}

void UI::setParameterValue(uint32 index, float value)
{
    if (uiData->editTarget != nullptr)
        uiData->editTarget->uiSetParameterValue(index, value);
}

}  // namespace DISTRHO
