#include "tovikWindowPlacement.h"

#include <algorithm>

QRect tovikPlaceWindow(const QSize& formSize, const QRect& available, const QSize& frame)
{
    const int width = std::max(1, std::min(formSize.width(), available.width() - frame.width()));
    const int height = std::max(1, std::min(formSize.height(), available.height() - frame.height()));
    // Each border is half the frame's width; the title bar takes the rest of
    // its height, above the contents.
    const int border = frame.width() / 2;
    const int left = available.left() + (available.width() - width - frame.width()) / 2 + border;
    const int top = available.top() + (available.height() - height - frame.height()) / 2 + frame.height() - border;
    return QRect(std::max(available.left(), left), std::max(available.top(), top), width, height);
}
