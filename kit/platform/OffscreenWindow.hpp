// A window that lives only in memory: events are injected by calls, time is
// advanced by calls, and the last presented frame is kept for reading back.
// There is no thread of its own; everything runs in the caller's.
#pragma once

#include <vector>

#include "PlatformWindow.hpp"

namespace KitPlatform {

class OffscreenWindow : public PlatformWindow {
public:
    OffscreenWindow() = default;
    explicit OffscreenWindow(double displayScale) noexcept : fDisplayScale(displayScale) {}

    // PlatformWindow
    void setEventSink(WindowEventSink* sink) noexcept override { fSink = sink; }
    uint32_t getWidth() const noexcept override { return fWidth; }
    uint32_t getHeight() const noexcept override { return fHeight; }
    void setSize(uint32_t width, uint32_t height) override;
    double getDisplayScale() const noexcept override { return fDisplayScale; }
    void requestRepaint() noexcept override { fRepaintPending = true; }
    bool isRepaintPending() const noexcept override { return fRepaintPending; }
    void present(const unsigned char* rgba, uint32_t width, uint32_t height) override;
    bool setParent(void* parent) noexcept override
    {
        fParent = parent;
        return true;
    }
    void setVisible(bool visible) noexcept override { fVisible = visible; }
    void* getParent() const noexcept { return fParent; }
    bool isVisible() const noexcept { return fVisible; }

    // Injected input. While a button is held the pointer is captured, so
    // positions outside the window are delivered as they are.
    void mousePress(uint32_t button, double x, double y, uint32_t mods = 0);
    void mouseRelease(uint32_t button, double x, double y, uint32_t mods = 0);
    void mouseMotion(double x, double y, uint32_t mods = 0);
    // wheelDelta in system units: 120 per notch.
    void mouseWheel(double x, double y, double wheelDelta, uint32_t mods = 0);
    void mouseHorizontalWheel(double x, double y, double wheelDelta, uint32_t mods = 0);

    // Advances the clock: one timer tick per 16 ms boundary crossed, then a
    // paint if one was requested.
    void advanceTime(uint32_t milliseconds);
    // Paints now if a repaint is pending; true when it painted.
    bool paintIfPending();
    // Paints unconditionally, as when the system exposes the window.
    void expose();

    uint32_t getTimeMs() const noexcept { return fTimeMs; }
    uint32_t getHeldButtons() const noexcept { return fHeldButtons; }

    // Frames presented so far and the last of them.
    uint32_t getPresentCount() const noexcept { return fPresentCount; }
    const std::vector<unsigned char>& getFrame() const noexcept { return fFrame; }
    uint32_t getFrameWidth() const noexcept { return fFrameWidth; }
    uint32_t getFrameHeight() const noexcept { return fFrameHeight; }

private:
    WindowEventSink* fSink = nullptr;
    void* fParent = nullptr;
    bool fVisible = false;
    uint32_t fWidth = 0, fHeight = 0;
    double fDisplayScale = 1.0;
    bool fRepaintPending = false;
    uint32_t fTimeMs = 0;
    uint32_t fTimerPhaseMs = 0;
    uint32_t fHeldButtons = 0;  // bit n set while button n is held
    uint32_t fPresentCount = 0;
    std::vector<unsigned char> fFrame;
    uint32_t fFrameWidth = 0, fFrameHeight = 0;
};

}  // namespace KitPlatform
