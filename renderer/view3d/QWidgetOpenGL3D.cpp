#include "QWidgetOpenGL3D.h"

#include "tovikControl.h"
#include "tovikRender3D.h"

#include <QMouseEvent>
#include <QTimer>

QWidgetOpenGL3D::QWidgetOpenGL3D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                 const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : tovikRayCastView(tovikRender3D::kType, "QWidgetOpenGL3D: Renderer is not a TOVIK_RENDERER_3D_GL_330_CORE_FLINDO!",
                       format, parent, shareWidget, flags)
{
    acceptRenderer(renderer);
    tovikControl::strokePointCount = 0;
    m_refineTimer = new QTimer(this);
    m_refineTimer->setSingleShot(true);
    m_refineTimer->setInterval(kRefineDelay);
    connect(m_refineTimer, &QTimer::timeout, this, &QWidgetOpenGL3D::refine);
}

QWidgetOpenGL3D::QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent)
    : QWidgetOpenGL3D(format, parent, nullptr) { }

QWidgetOpenGL3D::QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : tovikRayCastView(tovikRender3D::kType, "QWidgetOpenGL3D: Renderer is not a TOVIK_RENDERER_3D_GL_330_CORE_FLINDO!",
                       format, parent, shareWidget)
{
}

tovikRender3D* QWidgetOpenGL3D::getRenderer() const
{
    return static_cast<tovikRender3D*>(rayCastRenderer());
}

// --- GL callbacks.

void QWidgetOpenGL3D::prepareRenderer()
{
    getRenderer()->setWidget(this);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
}

void QWidgetOpenGL3D::rendererInitialized()
{
    getRenderer()->fixedLowStepsEnabled = m_fixedLowStepsEnabled;
    getRenderer()->progressiveRefinement = m_progressiveRefinement;
    // A threshold given before the first frame (a new study's tab starts at
    // its background's noise floor) outlives the renderer's initialisation.
    getRenderer()->thresholdEnabled = m_thresholdEnabled;
    if (m_thresholdGiven)
        getRenderer()->setThreshold(m_thresholdLevel);
}

// --- Mouse.

void QWidgetOpenGL3D::mousePressEvent(QMouseEvent* event)
{
    m_lastStrokePoint[0] = static_cast<float>(event->localPos().x());
    m_lastStrokePoint[1] = static_cast<float>(event->localPos().y());
    tovikRayCastView::mousePressEvent(event);
    // A stroke starts on a mask of the view's size as it is now, made by
    // the first stroke and again when the view has been resized since; a
    // resize during the stroke leaves its mask as it is, and its writes
    // stay inside the mask's own size.
    m_strokeUnderWay = tovikControl::paintMode && event->buttons() == Qt::LeftButton;
    if (m_strokeUnderWay && (m_paintMask.getWidth() != width() || m_paintMask.getHeight() != height()))
        m_paintMask.reset(width(), height());
}

void QWidgetOpenGL3D::beforePick()
{
    stopMoving();
}

bool QWidgetOpenGL3D::moveCursor(int x, int y)
{
    return getRenderer()->moveCursorFromMouse(x, y);
}

void QWidgetOpenGL3D::dragStep(const QMouseEvent* event, float x, float y)
{
    // The top row (y = 0) has no mask row: GL window y would be the height.
    if (tovikControl::paintMode && event->buttons() == Qt::LeftButton && x >= 0 && x < width() && y > 0 && y < height())
        paintStep(x, y);
}

bool QWidgetOpenGL3D::mousePaints() const
{
    return tovikControl::paintMode;
}

void QWidgetOpenGL3D::paintStep(float x, float y)
{
    m_paintMask.strokeTo(m_lastStrokePoint[0], m_lastStrokePoint[1], x, y, height());
    m_lastStrokePoint[0] = static_cast<float>(static_cast<int>(x));
    m_lastStrokePoint[1] = static_cast<float>(static_cast<int>(y));
    // A stroke longer than the shared array keeps its first points; the
    // mask still records the whole stroke.
    tovikControl::appendStrokePoint(x, static_cast<float>(height()) - y);
    update();
}

void QWidgetOpenGL3D::mouseReleaseEvent(QMouseEvent*)
{
    // The drag is over: its last frame at full size now.
    if (stopMoving())
        update();
    makeCurrent();
    m_strokeUnderWay = false;
    if (tovikControl::paintMode) {
        fillPaintedMask();
        // The stroke is lifted through the depth of a paint-mode frame of
        // the view as it is now: no frame may have been drawn since the
        // press (the first stroke of a session had none at all).
        updateGL();
        // After a stroke that made no surface the paint tool stays on, so
        // that the next drag paints again instead of turning the view.
        tovikControl::paintMode = !meshFromPaintedRegion();
        m_paintMask.clear();
        tovikControl::strokePointCount = 0;
        update();
    }
    emit releaseMouseOnWidget();
}

// --- Frames while moving.

void QWidgetOpenGL3D::beforeFrame(bool first)
{
    if (first && m_progressiveRefinement && getRenderer() && !getRenderer()->isMoving()) {
        getRenderer()->setMoving(true);
        // Nothing moves after the first frame: the full-size frame follows
        // once the events already queued are handled (the other views'
        // first frames among them), not after a move's delay.
        m_refineTimer->start(0);
    }
}

void QWidgetOpenGL3D::viewMoved()
{
    updateWhileMoving();
}

void QWidgetOpenGL3D::updateWhileMoving()
{
    if (getRenderer() && m_progressiveRefinement && !getRenderer()->isMoving() && isValid()) {
        makeCurrent();
        getRenderer()->setMoving(true);
    }
    if (m_progressiveRefinement)
        m_refineTimer->start(kRefineDelay);
    update();
}

bool QWidgetOpenGL3D::isRefinePending() const
{
    return m_refineTimer && m_refineTimer->isActive();
}

bool QWidgetOpenGL3D::stopMoving()
{
    if (m_refineTimer)
        m_refineTimer->stop();
    if (!getRenderer() || !getRenderer()->isMoving())
        return false;
    makeCurrent();
    getRenderer()->setMoving(false);
    return true;
}

void QWidgetOpenGL3D::refine()
{
    if (stopMoving())
        update();
}

// --- Slots of the tool panels.

void QWidgetOpenGL3D::setEnabledThreshold(int id)
{
    m_thresholdEnabled = id != 0;
    if (getRenderer())
        getRenderer()->thresholdEnabled = m_thresholdEnabled;
    updateGL();
}

void QWidgetOpenGL3D::setThreshold(int value)
{
    m_thresholdGiven = true;
    m_thresholdLevel = value;
    makeCurrent();
    if (getRenderer())
        getRenderer()->setThreshold(value);
    updateGL();
}

void QWidgetOpenGL3D::updateSlider() { }

void QWidgetOpenGL3D::fboSizeChanged()
{
    getRenderer()->render();
}

void QWidgetOpenGL3D::setEnableFixedLowSteps(bool enable)
{
    m_fixedLowStepsEnabled = enable;
    if (getRenderer())
        getRenderer()->fixedLowStepsEnabled = enable;
}

void QWidgetOpenGL3D::setEnableProgressiveRefinement(bool enable)
{
    if (!enable && stopMoving())
        update();
    m_progressiveRefinement = enable;
    if (getRenderer())
        getRenderer()->progressiveRefinement = enable;
}
