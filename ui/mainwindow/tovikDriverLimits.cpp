// Kept apart from the GLEW users: Qt's GL headers and GLEW's do not mix.
#include "tovikDriverLimits.h"

#include <QGLFormat>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

int tovikMax3DTextureSide(const QGLFormat& format)
{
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
