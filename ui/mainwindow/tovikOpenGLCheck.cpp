#include "tovikOpenGLCheck.h"

#include <QGLFormat>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <sstream>

bool tovikHasOpenGL33(std::string* report)
{
    auto say = [report](const std::string& text) {
        if (report)
            *report = text;
    };
    if (!QGLFormat::hasOpenGL()) {
        say("the platform has no OpenGL");
        return false;
    }
    QSurfaceFormat wanted;
    wanted.setVersion(3, 3);
    wanted.setProfile(QSurfaceFormat::CoreProfile);
    wanted.setDepthBufferSize(24);
    wanted.setAlphaBufferSize(8);

    QOffscreenSurface surface;
    surface.setFormat(wanted);
    surface.create();
    QOpenGLContext context;
    context.setFormat(wanted);
    if (!surface.isValid() || !context.create() || !context.isValid()) {
        say("no OpenGL context could be made");
        return false;
    }
    const QSurfaceFormat got = context.format();
    std::ostringstream text;
    text << "OpenGL " << got.majorVersion() << "." << got.minorVersion()
         << (got.profile() == QSurfaceFormat::CoreProfile ? " core profile" : "");
    say(text.str());
    if (got.version() < qMakePair(3, 3))
        return false;
    // A context that cannot be made current on the surface is of no use either.
    if (!context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}
