#include "QWidgetOpenGL.h"

#include "tovikGLStartup.h"

namespace {
// GLEW's entry points serve every context of the process: one start-up.
bool glewStarted = false;
}

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent) : QGLWidget(format, parent) { }

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : QGLWidget(format, parent, shareWidget)
{
}

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget,
                             Qt::WindowFlags flags)
    : QGLWidget(format, parent, shareWidget, flags)
{
}

QWidgetOpenGL::~QWidgetOpenGL() = default;

bool QWidgetOpenGL::isGlewInitialized()
{
    return glewStarted;
}

void QWidgetOpenGL::initializeGL()
{
    initializeGlew();
    initializeScene();
}

void QWidgetOpenGL::resizeGL(int width, int height)
{
    resizeScene(width, height);
}

void QWidgetOpenGL::paintGL()
{
    ++m_paintedFrames;
    paintScene();
}

void QWidgetOpenGL::initializeGlew()
{
    if (glewStarted)
        return;
    glewStarted = true;
    initGlew(format());
}
