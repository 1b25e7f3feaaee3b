#include "QWidgetOpenGL.h"

#include "tovikGLStartup.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {
// GLEW's entry points serve every context of the process: one start-up.
bool glewStarted = false;
}

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent) : QGLWidget(format, parent)
{
    keepAncestorsAlien();
}

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : QGLWidget(format, parent, shareWidget)
{
    keepAncestorsAlien();
}

QWidgetOpenGL::QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget,
                             Qt::WindowFlags flags)
    : QGLWidget(format, parent, shareWidget, flags)
{
    keepAncestorsAlien();
}

void QWidgetOpenGL::keepAncestorsAlien()
{
    // Qt gives every ancestor of a native widget a window of its own: the
    // tab page, its frames and splitters, each one more window for the X
    // server to make, map and move, and for Qt to ask the server about at
    // every move (its frame margins walk the window tree, one round trip a
    // level). The view's window sits in the main window's instead, where Qt
    // moves it with its place in the layout.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    watchAncestors();
}

void QWidgetOpenGL::watchAncestors()
{
    for (const QPointer<QWidget>& ancestor : m_watchedAncestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_watchedAncestors.clear();
    const QWidget* nativeParent = nativeParentWidget();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr && ancestor != nativeParent;
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watchedAncestors.append(ancestor);
    }
}

void QWidgetOpenGL::placeNativeWindow()
{
    // Qt places a native child at its own moves and resizes, not at those
    // of the alien widgets around it: a tab page or frame moved by a pixel
    // (the tab bar's first show) would leave the view's window where it was.
    QWindow* own = windowHandle();
    QWidget* nativeParent = nativeParentWidget();
    if (own == nullptr || nativeParent == nullptr || isWindow())
        return;
    const QPoint place = mapTo(nativeParent, QPoint(0, 0));
    if (own->position() != place)
        own->setPosition(place);
}

bool QWidgetOpenGL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move)
        placeNativeWindow();
    else if (event->type() == QEvent::ParentChange)
        watchAncestors();
    return QGLWidget::eventFilter(watched, event);
}

bool QWidgetOpenGL::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchAncestors();
    return QGLWidget::event(event);
}

void QWidgetOpenGL::updateGL()
{
    // A view whose ancestors have no windows of their own is unmapped and
    // mapped again when its tab is hidden and shown, and Qt's updateGL draws
    // nothing until the server says it is mapped. A frame asked for once the
    // view is shown again (a control set right after the tab is chosen, an
    // image saved) is drawn at once, as when the tab page held the window.
    // Before the first frame the view waits for its layout as ever.
    if (m_paintedFrames > 0 && updatesEnabled() && isVisible() && !testAttribute(Qt::WA_Mapped)) {
        glDraw();
        return;
    }
    QGLWidget::updateGL();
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
    beforeFrame(m_paintedFrames == 0);
    if (m_resizePending) {
        m_resizePending = false;
        resizeScene(m_pendingWidth, m_pendingHeight);
    }
    ++m_paintedFrames;
    paintScene();
}

void QWidgetOpenGL::paintEvent(QPaintEvent* event)
{
    if (m_paintedFrames > 0) {
        QGLWidget::paintEvent(event);
        return;
    }
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    // A zero timer runs once the events already queued (the layout's
    // resizes, the other exposes) have been handled.
    QTimer::singleShot(0, this, [this]() {
        m_frameScheduled = false;
        updateGL();
    });
}

void QWidgetOpenGL::initializeGlew()
{
    if (glewStarted)
        return;
    glewStarted = true;
    initGlew(format());
}
