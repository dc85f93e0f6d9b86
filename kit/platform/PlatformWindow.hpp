// The small window interface that the editor machinery drives. A platform
// (win32 for the product, offscreen for tests and tools) implements it; it
// knows nothing of paths, paints or widgets.
#pragma once

#include <cstdint>

namespace KitPlatform {

// What a window reports to its owner. Positions are in window pixels.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    // button: 1 left, 2 right, 3 middle, 4 and 5 the side buttons.
    virtual void onPlatformMouse(uint32_t button, bool press, double x, double y, uint32_t mods, uint32_t time) = 0;
    virtual void onPlatformMotion(double x, double y, uint32_t mods, uint32_t time) = 0;
    // dy is the wheel delta divided by 120: +1 per notch away from the user.
    virtual void onPlatformScroll(double x, double y, double dx, double dy, uint32_t mods, uint32_t time) = 0;
    virtual void onPlatformResize(uint32_t width, uint32_t height) = 0;
    // Paint now; the sink presents what it drew through PlatformWindow::present.
    virtual void onPlatformDisplay() = 0;
    // The 16 ms idle tick.
    virtual void onPlatformTimer() = 0;
};

class PlatformWindow {
public:
    static constexpr uint32_t kTimerIntervalMs = 16;

    virtual ~PlatformWindow() = default;

    virtual void setEventSink(WindowEventSink* sink) noexcept = 0;

    virtual uint32_t getWidth() const noexcept = 0;
    virtual uint32_t getHeight() const noexcept = 0;
    // Changes the client size and reports it to the sink when it changed.
    virtual void setSize(uint32_t width, uint32_t height) = 0;

    // The scale of the display that holds the window, or 0 when unknown.
    virtual double getDisplayScale() const noexcept = 0;

    // Marks the whole window for painting; the paint follows later, once for
    // any number of requests.
    virtual void requestRepaint() noexcept = 0;
    virtual bool isRepaintPending() const noexcept = 0;

    // Shows a frame: premultiplied RGBA8, row-major, width * 4 bytes a row.
    virtual void present(const unsigned char* rgba, uint32_t width, uint32_t height) = 0;

    // Embeds the window into a host's parent window (a native handle); false
    // when this platform cannot. Windows that have nothing to embed into
    // accept any parent.
    virtual bool setParent(void* parent) noexcept
    {
        (void)parent;
        return true;
    }
    // Shows or hides the window; it keeps its resources while hidden.
    virtual void setVisible(bool visible) noexcept { (void)visible; }

    // Makes the window's drawing context current on this thread (the editor
    // is made and deleted inside), and gives the thread back the context it
    // had before. Windows without a context of their own do nothing.
    virtual void enterDrawingContext() noexcept {}
    virtual void leaveDrawingContext() noexcept {}

protected:
    // Keeps a new client size and reports it to the sink (if any); false
    // when the size is the one kept.
    static bool takeSize(uint32_t& width, uint32_t& height, uint32_t newWidth, uint32_t newHeight,
                         WindowEventSink* sink)
    {
        if (newWidth == width && newHeight == height)
            return false;
        width = newWidth;
        height = newHeight;
        if (sink != nullptr)
            sink->onPlatformResize(newWidth, newHeight);
        return true;
    }
};

class DrawingContextScope {
public:
    explicit DrawingContextScope(PlatformWindow& window) noexcept : fWindow(window) { fWindow.enterDrawingContext(); }
    ~DrawingContextScope() { fWindow.leaveDrawingContext(); }
    DrawingContextScope(const DrawingContextScope&) = delete;
    DrawingContextScope& operator=(const DrawingContextScope&) = delete;

private:
    PlatformWindow& fWindow;
};

}  // namespace KitPlatform
