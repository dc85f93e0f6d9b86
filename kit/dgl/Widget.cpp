/*
 * Stores a widget's new size and passes the old and new sizes to onResize, skipping a size that
 * has not changed.
 */
#include "Widget.hpp"

START_NAMESPACE_DGL

Widget::~Widget() {}

void Widget::setSize(uint width, uint height)
{
    const Size<uint> newSize(width, height);
    if (newSize == fSize)
        return;
    ResizeEvent ev;
    ev.oldSize = fSize;
    ev.size = newSize;
    fSize = newSize;
    onResize(ev);
}

END_NAMESPACE_DGL
