#include "QWidgetOpenGL.h"

#include "tovikGLStartup.h"
#include "tovikOutOfMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <new>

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

void QWidgetOpenGL::giveUpForMemory(const char* during, const std::bad_alloc& failure)
{
    // A renderer that ran out of memory half way is not drawn again: the
    // view stays blank, and the window says why.
    m_outOfMemory = true;
    reportOutOfMemory(tovikOutOfMemoryText(during, failure) + " The view stays blank.");
}

void QWidgetOpenGL::initializeGL()
{
    initializeGlew();
    if (m_outOfMemory)
        return;
    try {
        initializeScene();
    } catch (const std::bad_alloc& failure) {
        giveUpForMemory("setting up a view", failure);
    }
    // A renderer initialised again (a new one) takes the view's size before
    // its next frame.
    m_resizePending = true;
    m_pendingWidth = width();
    m_pendingHeight = height();
}

void QWidgetOpenGL::resizeGL(int width, int height)
{
    m_resizePending = true;
    m_pendingWidth = width;
    m_pendingHeight = height;
}

void QWidgetOpenGL::paintGL()
{
    if (m_paintedFrames == 0) {
        // The window's buffers are set up at its first swap, and what was
        // drawn before it does not stay in them: a cleared frame is swapped
        // first, so that the first real frame stays readable once shown
        // (2D picks read its depth, image saves its pixels).
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swapBuffers();
    }
    ++m_paintedFrames;
    if (m_outOfMemory) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    try {
        beforeFrame(m_paintedFrames == 1);
        if (m_resizePending) {
            m_resizePending = false;
            resizeScene(m_pendingWidth, m_pendingHeight);
        }
        paintScene();
    } catch (const std::bad_alloc& failure) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        giveUpForMemory("drawing a view", failure);
    }
}

void QWidgetOpenGL::paintEvent(QPaintEvent* event)
{
    if (m_paintedFrames > 0) {
        QGLWidget::paintEvent(event);
        return;
    }
    // A frame drawn before the view's window is on the screen is lost: the
    // expose that shows the window asks for the first frame again.
    if (windowHandle() != nullptr && !windowHandle()->isExposed())
        return;
    scheduleFirstFrame(firstFrameAfterOthers() ? 2 : 1);
}

void QWidgetOpenGL::scheduleFirstFrame(int rounds)
{
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    m_firstFrameRounds = rounds;
    // Posted at the priority of the window's own update requests: the
    // layout's resizes and the other repaints queued by now come first, so
    // that the view draws once, at the size it keeps.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(firstFrameEventType())), Qt::LowEventPriority);
}

int QWidgetOpenGL::firstFrameEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

bool QWidgetOpenGL::event(QEvent* event)
{
    // The main window's style sheet has hover rules, which make every
    // widget repaint as the pointer enters or leaves it: a view draws
    // nothing different under the pointer, and draws no frame for it.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        return true;
    if (event->type() != firstFrameEventType())
        return QGLWidget::event(event);
    if (--m_firstFrameRounds > 0) {
        // Once more behind the frames asked for meanwhile (the slices'
        // before the ray cast's).
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(firstFrameEventType())), Qt::LowEventPriority);
        return true;
    }
    m_frameScheduled = false;
    if (m_paintedFrames == 0)
        updateGL();
    return true;
}

void QWidgetOpenGL::initializeGlew()
{
    startGlew(format());
}

void QWidgetOpenGL::startGlew(const QGLFormat& format)
{
    if (glewStarted)
        return;
    glewStarted = true;
    initGlew(format);
}
