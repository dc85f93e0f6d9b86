// DGL::NanoBaseWidget: a widget that draws with its own NanoVG context.
#pragma once

#include "NanoVG.hpp"
#include "TopLevelWidget.hpp"

START_NAMESPACE_DGL

template <class BaseWidget>
class NanoBaseWidget : public BaseWidget, public NanoVG {
public:
    explicit NanoBaseWidget(Window& window, int flags = NanoVG::CREATE_ANTIALIAS)
        : BaseWidget(window), NanoVG(flags) {}
    ~NanoBaseWidget() override {}

protected:
    // Draws one frame of the widget's pixel size.
    virtual void onNanoDisplay() = 0;

    void onDisplay() override
    {
        NanoVG::beginFrame(BaseWidget::getWidth(), BaseWidget::getHeight(), 1.0f);
        onNanoDisplay();
        NanoVG::endFrame();
    }
};

typedef NanoBaseWidget<TopLevelWidget> NanoTopLevelWidget;

END_NAMESPACE_DGL
