/*
 * Picks a context, either the shared widget's or a temporary one on an offscreen surface, and
 * hands its format to judge() with a callback that tries to make it current. The callback hides
 * the differences between the QGLWidget and QOpenGLContext interfaces. When no context is found,
 * the report gets the reason and judge() is not reached.
 */
#include "tovikOpenGLCheck.h"

#include <QGLFormat>
#include <QGLWidget>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <functional>
#include <sstream>

namespace {

// The version and profile of a context that was made, then whether it is
// 3.3 or later and can be made current (makeCurrent does both halves).
bool judge(const QSurfaceFormat& got, const std::function<bool()>& makeCurrent,
           const std::function<void(const std::string&)>& say)
{
    std::ostringstream text;
    text << "OpenGL " << got.majorVersion() << "." << got.minorVersion()
         << (got.profile() == QSurfaceFormat::CoreProfile ? " core profile" : "");
    // Written before the tests, so a refused context still leaves its version in the report.
    say(text.str());
    // The pairs compare major first, then minor: 3.2 is refused, while 4.0 passes although its
    // minor number is below 3.
    if (got.version() < qMakePair(3, 3))
        return false;
    // A context that cannot be made current on its surface is of no use
    // either.
    return makeCurrent();
}

} // namespace

bool tovikHasOpenGL33(std::string* report, QGLWidget* shared)
{
    auto say = [report](const std::string& text) {
        if (report)
            *report = text;
    };
    if (!QGLFormat::hasOpenGL()) {
        say("the platform has no OpenGL");
        return false;
    }
    if (shared != nullptr) {
        // isValid() comes first, so an invalid widget is never asked for its context.
        QOpenGLContext* context = shared->isValid() ? shared->context()->contextHandle() : nullptr;
        if (context == nullptr || !context->isValid()) {
            say("no OpenGL context could be made");
            return false;
        }
        return judge(
            context->format(),
            [shared, context]() {
                shared->makeCurrent();
                // QGLWidget::makeCurrent() returns nothing, so success is read from which context
                // is current afterwards.
                const bool current = QOpenGLContext::currentContext() == context;
                shared->doneCurrent();
                return current;
            },
            say);
    }
    QSurfaceFormat wanted;
    wanted.setVersion(3, 3);
    wanted.setProfile(QSurfaceFormat::CoreProfile);
    wanted.setDepthBufferSize(24);
    wanted.setAlphaBufferSize(8);

    // Declared before the context, so it is destroyed after it.
    QOffscreenSurface surface;
    surface.setFormat(wanted);
    surface.create();
    QOpenGLContext context;
    context.setFormat(wanted);
    if (!surface.isValid() || !context.create() || !context.isValid()) {
        say("no OpenGL context could be made");
        return false;
    }
    // Judges the format the created context reports, which can differ from the one wanted.
    return judge(
        context.format(),
        [&context, &surface]() {
            if (!context.makeCurrent(&surface))
                return false;
            context.doneCurrent();
            return true;
        },
        say);
}
