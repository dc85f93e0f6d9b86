/*
 * Simulates a window in memory. Injected mouse, wheel and time calls go straight to the sink.
 * advanceTime fires 16 ms timer ticks and then paints if a repaint is pending. present keeps a
 * copy of the frame that the sink draws during onPlatformDisplay. Without a sink, the size, time
 * and held buttons still change; only the callbacks are skipped.
 */
#include "OffscreenWindow.hpp"

#include <cstddef>

namespace KitPlatform {

void OffscreenWindow::setSize(uint32_t width, uint32_t height)
{
    // A repaint is marked only when takeSize reports a real change, so the next advanceTime or
    // paintIfPending draws at the new size.
    if (takeSize(fWidth, fHeight, width, height, fSink))
        fRepaintPending = true;
}

void OffscreenWindow::present(const unsigned char* rgba, uint32_t width, uint32_t height)
{
    ++fPresentCount;
    fFrameWidth = width;
    fFrameHeight = height;
    // A null or empty frame is still counted and its size recorded, but getFrame becomes empty.
    if (rgba == nullptr || width == 0 || height == 0) {
        fFrame.clear();
        return;
    }
    fFrame.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4u);
}

void OffscreenWindow::mousePress(uint32_t button, double x, double y, uint32_t mods)
{
    if (button >= 1 && button <= 5)
        fHeldButtons |= 1u << button;
    if (fSink != nullptr)
        fSink->onPlatformMouse(button, true, x, y, mods, fTimeMs);
}

void OffscreenWindow::mouseRelease(uint32_t button, double x, double y, uint32_t mods)
{
    if (button >= 1 && button <= 5)
        fHeldButtons &= ~(1u << button);
    if (fSink != nullptr)
        fSink->onPlatformMouse(button, false, x, y, mods, fTimeMs);
}

void OffscreenWindow::mouseMotion(double x, double y, uint32_t mods)
{
    if (fSink != nullptr)
        fSink->onPlatformMotion(x, y, mods, fTimeMs);
}

void OffscreenWindow::mouseWheel(double x, double y, double wheelDelta, uint32_t mods)
{
    // 240 system units become dy = 2, and -120 becomes -1.
    if (fSink != nullptr)
        fSink->onPlatformScroll(x, y, 0.0, wheelDelta / 120.0, mods, fTimeMs);
}

void OffscreenWindow::mouseHorizontalWheel(double x, double y, double wheelDelta, uint32_t mods)
{
    if (fSink != nullptr)
        fSink->onPlatformScroll(x, y, wheelDelta / 120.0, 0.0, mods, fTimeMs);
}

void OffscreenWindow::advanceTime(uint32_t milliseconds)
{
    fTimeMs += milliseconds;
    fTimerPhaseMs += milliseconds;
    // The remainder carries over: a phase of 10 plus 40 ms gives 50, which ticks twice and leaves
    // 18.
    while (fTimerPhaseMs >= kTimerIntervalMs) {
        fTimerPhaseMs -= kTimerIntervalMs;
        if (fSink != nullptr)
            fSink->onPlatformTimer();
    }
    paintIfPending();
}

bool OffscreenWindow::paintIfPending()
{
    if (!fRepaintPending)
        return false;
    expose();
    return true;
}

void OffscreenWindow::expose()
{
    // Cleared before the sink paints, so a repaint requested while painting stays pending for the
    // next call.
    fRepaintPending = false;
    if (fSink != nullptr)
        fSink->onPlatformDisplay();
}

}  // namespace KitPlatform
