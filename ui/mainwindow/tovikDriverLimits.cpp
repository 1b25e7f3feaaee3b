// Kept apart from the GLEW users: Qt's GL headers and GLEW's do not mix.
#include "tovikDriverLimits.h"

#include <QGLFormat>
#include <QGLWidget>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

int tovikMax3DTextureSide(const QGLFormat& format, QGLWidget* shared)
{
    // The shared context is there already: a context made for the question
    // alone costs as much as a view's.
    if (shared != nullptr && shared->isValid() && shared->context()->contextHandle() != nullptr) {
        shared->makeCurrent();
        GLint side = 0;
        shared->context()->contextHandle()->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &side);
        shared->doneCurrent();
        if (side > 0)
            return side;
    }
    QOffscreenSurface surface;
    surface.setFormat(QGLFormat::toSurfaceFormat(format));
    surface.create();
    QOpenGLContext context;
    context.setFormat(surface.format());
    if (!context.create() || !context.makeCurrent(&surface))
        return 0;
    GLint side = 0;
    context.functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &side);
    context.doneCurrent();
    return side;
}
