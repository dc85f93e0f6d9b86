// The kit's side of a DGL::Window: the platform window it wraps, the scale
// factor fixed at creation, the geometry constraints, and the dispatch of
// platform events to the top-level widget.
#pragma once

#include <cstdint>

#include "PlatformWindow.hpp"
#include "TopLevelWidget.hpp"
#include "Window.hpp"

START_NAMESPACE_DGL

// Reads the editor's scale factor: the host's content scale when given
// (hostScale > 0); else the environment variable "DPF_SCALE_FACTOR", at least
// 1; else the display's scale; else 1. A value that is not finite counts as
// not given.
double computeWindowScaleFactor(double hostScale, double displayScale) noexcept;

// Width or height times the scale factor, truncated, saturating at the largest
// size a window may take.
uint scaleWindowExtent(uint extent, double scaleFactor) noexcept;

// Lets the window dispatch into a widget's protected handlers.
struct WidgetAccess {
    static void display(Widget& w) { w.onDisplay(); }
    static bool mouse(Widget& w, const Widget::MouseEvent& ev) { return w.onMouse(ev); }
    static bool motion(Widget& w, const Widget::MotionEvent& ev) { return w.onMotion(ev); }
    static bool scroll(Widget& w, const Widget::ScrollEvent& ev) { return w.onScroll(ev); }
};

// Told of the 16 ms tick, before anything else happens on it.
class WindowIdleCallback {
public:
    virtual ~WindowIdleCallback() = default;
    virtual void windowIdle() = 0;
};

struct Window::PrivateData final : KitPlatform::WindowEventSink {
    PrivateData(KitPlatform::PlatformWindow& platformWindow, double hostScale);
    ~PrivateData() override;

    Window& getWindow() noexcept { return window; }

    // The size the window would take for a requested one, from the geometry
    // constraints; both modules answer the host's negotiation with it.
    void adjustSize(uint& width, uint& height) const noexcept;

    // Resizes the platform window; the widget follows through onPlatformResize.
    void setSize(uint width, uint height);

    // KitPlatform::WindowEventSink
    void onPlatformMouse(uint32_t button, bool press, double x, double y, uint32_t mods, uint32_t time) override;
    void onPlatformMotion(double x, double y, uint32_t mods, uint32_t time) override;
    void onPlatformScroll(double x, double y, double dx, double dy, uint32_t mods, uint32_t time) override;
    void onPlatformResize(uint32_t width, uint32_t height) override;
    void onPlatformDisplay() override;
    void onPlatformTimer() override;

    Window window;
    KitPlatform::PlatformWindow& platform;
    const double scaleFactor;
    TopLevelWidget* topLevel = nullptr;
    WindowIdleCallback* idleCallback = nullptr;

    uint minWidth = 0, minHeight = 0;
    bool keepAspectRatio = false;
    bool autoScaling = false;

    uint32_t framesDrawn = 0;
};

END_NAMESPACE_DGL
