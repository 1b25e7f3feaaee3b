#ifndef TOVIKWINDOWPLACEMENT_H
#define TOVIKWINDOWPLACEMENT_H

// Where the main window opens: at the size of its form when the screen's
// available area holds it with the window's frame, otherwise as large as
// that area allows; centred in the area in both cases.

#include <QRect>
#include <QSize>

// The geometry of the window's contents (without the frame) for a form of
// formSize on a screen whose available area is available; frame is what the
// frame adds in width and height (title bar and borders).
QRect tovikPlaceWindow(const QSize& formSize, const QRect& available, const QSize& frame);

#endif
