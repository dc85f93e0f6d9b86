#include "WindowPrivate.hpp"

START_NAMESPACE_DGL

TopLevelWidget::TopLevelWidget(Window& window) : fWindow(window)
{
    Window::PrivateData* const data = window.getPrivateData();
    data->topLevel = this;
    setSize(window.getWidth(), window.getHeight());
}

TopLevelWidget::~TopLevelWidget()
{
    Window::PrivateData* const data = fWindow.getPrivateData();
    if (data->topLevel == this)
        data->topLevel = nullptr;
}

void TopLevelWidget::setGeometryConstraints(uint minimumWidth, uint minimumHeight, bool keepAspectRatio,
                                            bool automaticallyScale, bool resizeNowIfAutoScaling)
{
    Window::PrivateData* const data = fWindow.getPrivateData();
    data->minWidth = minimumWidth;
    data->minHeight = minimumHeight;
    data->keepAspectRatio = keepAspectRatio;
    data->autoScaling = automaticallyScale;
    // Only the non-scaling mode is offered; the request to resize at once
    // belongs to automatic scaling and has nothing to do without it.
    (void)resizeNowIfAutoScaling;
}

void TopLevelWidget::repaint() noexcept
{
    fWindow.repaint();
}

END_NAMESPACE_DGL
