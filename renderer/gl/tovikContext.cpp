/*
 * Forwards the constructor arguments to QGLWidget and adds no behaviour of its own.
 */
#include "tovikContext.h"

tovikContext::tovikContext(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget,
                           Qt::WindowFlags flags)
    : QGLWidget(format, parent, shareWidget, flags)
{
}

tovikContext::~tovikContext() = default;
