// DGL::Widget: something that draws itself and takes pointer events.
#pragma once

#include "Base.hpp"
#include "Geometry.hpp"

START_NAMESPACE_DGL

class Window;

enum ScrollDirection {
    kScrollUp,
    kScrollDown,
    kScrollLeft,
    kScrollRight,
    kScrollSmooth,
};

class Widget {
public:
    struct BaseEvent {
        uint mod = 0;    // modifier keys held
        uint flags = 0;
        uint time = 0;   // milliseconds
    };

    struct MouseEvent : BaseEvent {
        uint button = 0;  // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
        bool press = false;
        Point<double> pos;          // in the widget's pixels
        Point<double> absolutePos;  // in the window's pixels
    };

    struct MotionEvent : BaseEvent {
        Point<double> pos;
        Point<double> absolutePos;
    };

    struct ScrollEvent : BaseEvent {
        Point<double> pos;
        Point<double> absolutePos;
        Point<double> delta;  // y: +1 per wheel notch away from the user
        ScrollDirection direction = kScrollSmooth;
    };

    struct ResizeEvent {
        Size<uint> size;
        Size<uint> oldSize;
    };

    Widget() noexcept = default;
    virtual ~Widget();

    uint getWidth() const noexcept { return fSize.getWidth(); }
    uint getHeight() const noexcept { return fSize.getHeight(); }
    const Size<uint>& getSize() const noexcept { return fSize; }

    // Changes the size and calls onResize when it changed.
    void setSize(uint width, uint height);

    // Asks for the widget to be drawn again at the next paint.
    virtual void repaint() noexcept {}

protected:
    virtual void onDisplay() = 0;
    virtual bool onMouse(const MouseEvent&) { return false; }
    virtual bool onMotion(const MotionEvent&) { return false; }
    virtual bool onScroll(const ScrollEvent&) { return false; }
    virtual void onResize(const ResizeEvent&) {}

private:
    friend struct WidgetAccess;
    Size<uint> fSize;

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
};

END_NAMESPACE_DGL
