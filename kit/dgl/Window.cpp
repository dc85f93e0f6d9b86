/*
 * Chooses the window's scale factor and scales extents by it, forwards Window's size and repaint
 * calls to the platform window, and turns platform callbacks into widget events. PrivateData
 * registers itself as the platform's event sink when constructed and clears the sink in its
 * destructor. Each event handler returns early while no top-level widget is attached, and catches
 * every exception so none reaches the host's message loop. Timer ticks go to the idle callback,
 * not to the widget.
 */
#include "WindowPrivate.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "NanoVG.hpp"

START_NAMESPACE_DGL

namespace {
// Larger windows than this are not made, whatever the scale factor asks.
constexpr uint kLargestWindowExtent = 16384;
}

// Far beyond any display; larger factors would overflow the editor's
// minimum size (600 x 400 times the factor) in whole pixels.
static constexpr double kMaxScaleFactor = 16.0;

static double limitScaleFactor(double scale) noexcept
{
    // This is only an upper bound; each caller has already rejected non-finite values and made
    // sure the value is above zero.
    return scale < kMaxScaleFactor ? scale : kMaxScaleFactor;
}

double computeWindowScaleFactor(double hostScale, double displayScale) noexcept
{
    // A positive, finite host scale wins outright; zero, negative values, NaN and infinity fall
    // through to the environment.
    if (hostScale > 0.0 && std::isfinite(hostScale))
        return limitScaleFactor(hostScale);

    if (const char* const env = std::getenv("DPF_SCALE_FACTOR")) {
        // An empty variable counts as unset. Any other value decides the result, even when it does
        // not parse.
        if (env[0] != '\0') {
            // from_chars reads the "C" way whatever the process's locale.
            double value = 0.0;
            const char* const end = env + std::strlen(env);
            const char* begin = env;
            // from_chars does not skip leading whitespace, so spaces and tabs are skipped here;
            // text after the number is ignored, so "2.5x" reads as 2.5.
            while (begin < end && (*begin == ' ' || *begin == '\t'))
                ++begin;
            const auto result = std::from_chars(begin, end, value);
            // A parse failure or an infinite value becomes 0, and the floor below raises that to
            // 1: "abc" and "0.5" both give 1.0, and "40" gives 16.0.
            if (result.ec != std::errc() || !std::isfinite(value))
                value = 0.0;
            return limitScaleFactor(value >= 1.0 ? value : 1.0);
        }
    }

    // Same test as for the host scale; the display's value is used only when neither the host nor
    // the environment gave one.
    if (displayScale > 0.0 && std::isfinite(displayScale))
        return limitScaleFactor(displayScale);

    return 1.0;
}

uint scaleWindowExtent(uint extent, double scaleFactor) noexcept
{
    const double scaled = static_cast<double>(extent) * scaleFactor;
    // Also catches a NaN product and zero or negative products, all of which give 0.
    if (!(scaled > 0.0))
        return 0;
    // Clamping before the cast keeps the conversion within uint's range; 1200 at factor 16 gives
    // 19200, which becomes 16384.
    if (scaled >= static_cast<double>(kLargestWindowExtent))
        return kLargestWindowExtent;
    // Truncates toward zero: 601 at factor 1.5 gives 901.5, so 901.
    return static_cast<uint>(scaled);
}

// ---------------------------------------------------------------------------

uint Window::getWidth() const noexcept { return pData->platform.getWidth(); }
uint Window::getHeight() const noexcept { return pData->platform.getHeight(); }
Size<uint> Window::getSize() const noexcept { return Size<uint>(getWidth(), getHeight()); }
// The value is fixed at construction and does not follow later display changes.
double Window::getScaleFactor() const noexcept { return pData->scaleFactor; }
// Goes through PrivateData so the top-level widget is resized at once as well.
void Window::setSize(uint width, uint height) { pData->setSize(width, height); }
void Window::repaint() noexcept { pData->platform.requestRepaint(); }

// ---------------------------------------------------------------------------

Window::PrivateData::PrivateData(KitPlatform::PlatformWindow& platformWindow, double hostScale)
    : window(this),
      platform(platformWindow),
      scaleFactor(computeWindowScaleFactor(hostScale, platformWindow.getDisplayScale()))
{
    // From here on, platform callbacks arrive at this object's onPlatform handlers.
    platform.setEventSink(this);
}

Window::PrivateData::~PrivateData()
{
    // Detached first so the platform keeps no pointer to this object while its members are
    // destroyed.
    platform.setEventSink(nullptr);
}

void Window::PrivateData::adjustSize(uint& width, uint& height) const noexcept
{
    // The minimums apply first, so the aspect fit below starts from a box that is at least the
    // minimum size.
    if (width < minWidth)
        width = minWidth;
    if (height < minHeight)
        height = minHeight;

    if (keepAspectRatio && minWidth > 0 && minHeight > 0) {
        // Fit the largest size of the minimum's ratio into the requested box;
        // as the box is no smaller than the minimum, neither is the result.
        const double ratio = static_cast<double>(minWidth) / static_cast<double>(minHeight);
        const double requested = static_cast<double>(width) / static_cast<double>(height);
        // With a minimum of 600x400 (ratio 1.5), a request of 1000x500 (ratio 2.0) gets width
        // lround(500*1.5) = 750, giving 750x500. A request of 600x800 (ratio 0.75) gets height
        // lround(600/1.5) = 400.
        if (requested > ratio) {
            const uint fitted = static_cast<uint>(std::lround(static_cast<double>(height) * ratio));
            width = fitted < minWidth ? minWidth : fitted;
        } else if (requested < ratio) {
            const uint fitted = static_cast<uint>(std::lround(static_cast<double>(width) / ratio));
            height = fitted < minHeight ? minHeight : fitted;
        }
    }
}

void Window::PrivateData::setSize(uint width, uint height)
{
    // The platform may change the requested size; reading it back gives the widget the size the
    // window actually took.
    platform.setSize(width, height);
    // Some platforms report the change later; keep the widget in step now.
    if (topLevel != nullptr)
        topLevel->setSize(platform.getWidth(), platform.getHeight());
}

void Window::PrivateData::onPlatformMouse(uint32_t button, bool press, double x, double y, uint32_t mods,
                                          uint32_t time)
{
    if (topLevel == nullptr)
        return;
    Widget::MouseEvent ev;
    ev.mod = mods;
    ev.time = time;
    ev.button = button;
    ev.press = press;
    ev.pos = Point<double>(x, y);
    // The top-level widget fills the window, so window and widget coordinates are the same.
    ev.absolutePos = ev.pos;
    try {
        WidgetAccess::mouse(*topLevel, ev);
    } catch (...) {
        // Events arrive from the host's message loop; nothing may escape into it.
    }
}

void Window::PrivateData::onPlatformMotion(double x, double y, uint32_t mods, uint32_t time)
{
    if (topLevel == nullptr)
        return;
    Widget::MotionEvent ev;
    ev.mod = mods;
    ev.time = time;
    ev.pos = Point<double>(x, y);
    ev.absolutePos = ev.pos;
    try {
        WidgetAccess::motion(*topLevel, ev);
    } catch (...) {
    }
}

void Window::PrivateData::onPlatformScroll(double x, double y, double dx, double dy, uint32_t mods,
                                           uint32_t time)
{
    if (topLevel == nullptr)
        return;
    Widget::ScrollEvent ev;
    ev.mod = mods;
    ev.time = time;
    ev.pos = Point<double>(x, y);
    ev.absolutePos = ev.pos;
    ev.delta = Point<double>(dx, dy);
    // The vertical delta decides first, so dx=3, dy=-1 counts as kScrollDown. Only a zero delta on
    // both axes gives kScrollSmooth.
    if (dy > 0.0)
        ev.direction = kScrollUp;
    else if (dy < 0.0)
        ev.direction = kScrollDown;
    else if (dx > 0.0)
        ev.direction = kScrollRight;
    else if (dx < 0.0)
        ev.direction = kScrollLeft;
    else
        ev.direction = kScrollSmooth;
    try {
        WidgetAccess::scroll(*topLevel, ev);
    } catch (...) {
    }
}

void Window::PrivateData::onPlatformResize(uint32_t width, uint32_t height)
{
    // Automatic scaling is off for every editor of this kit, so the widget
    // gets the window's size in pixels.
    if (topLevel == nullptr)
        return;
    try {
        topLevel->setSize(width, height);
    } catch (...) {
    }
}

void Window::PrivateData::onPlatformDisplay()
{
    if (topLevel == nullptr)
        return;
    try {
        WidgetAccess::display(*topLevel);
        // Counts only frames whose display returned without throwing.
        ++framesDrawn;
        // Only a NanoVG widget has a pixel buffer to present; other widgets are displayed, but
        // nothing is presented here.
        if (const NanoVG* const nano = dynamic_cast<const NanoVG*>(topLevel))
            platform.present(nano->getFramePixels(), nano->getFrameWidth(), nano->getFrameHeight());
    } catch (...) {
    }
}

void Window::PrivateData::onPlatformTimer()
{
    // With no idle callback set, ticks are ignored.
    if (idleCallback != nullptr)
        idleCallback->windowIdle();
}

END_NAMESPACE_DGL
