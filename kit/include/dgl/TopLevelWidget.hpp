// DGL::TopLevelWidget: the widget that fills a window.
#pragma once

#include "Widget.hpp"
#include "Window.hpp"

START_NAMESPACE_DGL

class TopLevelWidget : public Widget {
public:
    explicit TopLevelWidget(Window& window);
    ~TopLevelWidget() override;

    Window& getWindow() const noexcept { return fWindow; }
    double getScaleFactor() const noexcept { return fWindow.getScaleFactor(); }

    // Constraints that the kit applies whenever it resizes the window and
    // answers the host's resize negotiation with: no smaller than the
    // minimum, and, with keepAspectRatio, the minimum's width:height ratio.
    void setGeometryConstraints(uint minimumWidth, uint minimumHeight, bool keepAspectRatio = false,
                                bool automaticallyScale = false, bool resizeNowIfAutoScaling = true);

    // Marks the whole window for redrawing and returns at once.
    void repaint() noexcept override;

private:
    Window& fWindow;
};

END_NAMESPACE_DGL
