#include "QWidgetOpenGL3D.h"

#include "tovikControl.h"
#include "tovikRender3D.h"
#include "tovikSaveWhole.h"

#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <iostream>

namespace {
// Integer pixel of a mouse coordinate: nearest, halves away from zero.
int pixel(double coordinate)
{
    return static_cast<int>(std::lround(coordinate));
}
}

QWidgetOpenGL3D::QWidgetOpenGL3D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                 const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : QWidgetOpenGL(format, parent, shareWidget, flags)
{
    acceptRenderer(renderer);
    tovikControl::strokePointCount = 0;
    m_paintMask.reset(width(), height());
    m_refineTimer = new QTimer(this);
    m_refineTimer->setSingleShot(true);
    m_refineTimer->setInterval(kRefineDelay);
    connect(m_refineTimer, &QTimer::timeout, this, &QWidgetOpenGL3D::refine);
}

QWidgetOpenGL3D::QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent) : QWidgetOpenGL(format, parent) { }

QWidgetOpenGL3D::QWidgetOpenGL3D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : QWidgetOpenGL(format, parent, shareWidget)
{
}

QWidgetOpenGL3D::~QWidgetOpenGL3D()
{
    // The renderer outlives the view, its GL objects do not.
    releaseRenderer();
}

void QWidgetOpenGL3D::releaseRenderer()
{
    releaseInContext([this]() {
        if (m_renderer)
            m_renderer->release();
    });
}

void QWidgetOpenGL3D::acceptRenderer(tovikAbstractRender* renderer)
{
    if (renderer != nullptr && renderer->getType() == tovikRender3D::kType) {
        m_renderer = static_cast<tovikRender3D*>(renderer);
        return;
    }
    m_renderer = nullptr;
    std::cerr << "QWidgetOpenGL3D: Renderer is not a TOVIK_RENDERER_3D_GL_330_CORE_FLINDO!" << std::endl;
}

void QWidgetOpenGL3D::setRenderer(tovikAbstractRender* renderer)
{
    if (renderer != m_renderer)
        releaseRenderer();
    acceptRenderer(renderer);
    if (m_renderer == nullptr || !isValid())
        return;
    makeCurrent();
    initializeGL();
}

bool QWidgetOpenGL3D::saveImageToFile(const QString& fileName, QString* reason)
{
    return tovikSaveWhole::report(tovikSaveWhole::saveImage(grabFrameBuffer(false), fileName), reason);
}

// --- GL callbacks.

void QWidgetOpenGL3D::initializeScene()
{
    m_view.reset();
    m_view.setMouseTool(tovikViewController3D::RotateTool);
    if (!m_renderer)
        return;
    m_renderer->setWidget(this);
    copyViewToRenderer();
    makeCurrent();
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    m_renderer->initialize();
    // The renderer starts its switches off: it gets this view's copies.
    m_renderer->fixedLowStepsEnabled = m_fixedLowStepsEnabled;
    m_renderer->progressiveRefinement = m_progressiveRefinement;
}

void QWidgetOpenGL3D::resizeScene(int width, int height)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->resize(width, height);
    // A stroke under way keeps its mask; its writes stay inside the mask's
    // own size.
    if (!tovikControl::paintMode)
        m_paintMask.reset(this->width(), this->height());
}

void QWidgetOpenGL3D::paintScene()
{
    if (!m_renderer)
        return;
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

// --- Mouse and wheel.

void QWidgetOpenGL3D::mousePressEvent(QMouseEvent* event)
{
    tovikControl::pickFromDepthPending = event->buttons() == Qt::RightButton;
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    m_view.setLastMousePosition(x, y);
    m_lastStrokePoint[0] = x;
    m_lastStrokePoint[1] = y;
    emit lastFocus(0);
    if (m_renderer && tovikControl::cursorOnSurface && tovikControl::pickFromDepthPending) {
        stopMoving();
        makeCurrent();
        m_renderer->updateCursorFromMouse(pixel(x), pixel(y));
        updateGL();
        emit updateCursor();
    }
}

void QWidgetOpenGL3D::mouseMoveEvent(QMouseEvent* event)
{
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    tovikControl::pickFromDepthPending = false;
    if (event->buttons() == Qt::RightButton) {
        tovikControl::pickFromDepthPending = true;
        if (m_renderer && tovikControl::cursorOnSurface) {
            stopMoving();
            makeCurrent();
            m_renderer->moveCursorFromMouse(pixel(x), pixel(y));
            updateGL();
            emit updateCursor();
        }
        return;
    }
    // The top row (y = 0) has no mask row: GL window y would be the height.
    if (tovikControl::paintMode && event->buttons() == Qt::LeftButton && x >= 0 && x < width() && y > 0 && y < height())
        paintStep(x, y);
    if (!tovikControl::markPointsMode)
        applyMouseTool(x, y);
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

void QWidgetOpenGL3D::applyMouseTool(float x, float y)
{
    if (!m_renderer)
        return;
    pullViewState();
    if (!tovikControl::paintMode) {
        if (m_view.applyTool(x, y)) {
            copyViewToRenderer();
            updateWhileMoving();
        }
    }
    pushViewStateIfRegistered();
}

void QWidgetOpenGL3D::wheelEvent(QWheelEvent* event)
{
    if (!m_renderer)
        return;
    pullViewState();
    m_view.syncZoomWithMatrix();
    if (!tovikControl::paintMode) {
        if (!m_view.wheelStep(event->angleDelta().y()))
            return;
        copyViewToRenderer();
        updateWhileMoving();
    }
    pushViewStateIfRegistered();
}

void QWidgetOpenGL3D::mouseReleaseEvent(QMouseEvent*)
{
    // The drag is over: its last frame at full size now.
    if (stopMoving())
        update();
    makeCurrent();
    if (tovikControl::paintMode) {
        fillPaintedMask();
        meshFromPaintedRegion();
        tovikControl::paintMode = false;
        m_paintMask.clear();
        tovikControl::strokePointCount = 0;
        update();
    }
    emit releaseMouseOnWidget();
}

// --- Frames while moving.

void QWidgetOpenGL3D::updateWhileMoving()
{
    if (m_renderer && m_progressiveRefinement && !m_renderer->isMoving() && isValid()) {
        makeCurrent();
        m_renderer->setMoving(true);
    }
    if (m_progressiveRefinement)
        m_refineTimer->start();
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
    if (!m_renderer || !m_renderer->isMoving())
        return false;
    makeCurrent();
    m_renderer->setMoving(false);
    return true;
}

void QWidgetOpenGL3D::refine()
{
    if (stopMoving())
        update();
}

// --- View state.

void QWidgetOpenGL3D::copyViewToRenderer()
{
    if (!m_renderer)
        return;
    m_renderer->rotationMatrix = m_view.getRotationMatrix();
    m_renderer->zoomMatrix = m_view.getZoomMatrix();
    m_renderer->panMatrix = m_view.getPanMatrix();
}

void QWidgetOpenGL3D::pushViewState()
{
    if (m_renderer)
        m_view.pushViewState(m_renderer->getId());
}

void QWidgetOpenGL3D::pullViewState()
{
    // Taking the shared state makes this view its owner, after which its
    // renderer no longer takes it by itself: hand it over here.
    if (m_renderer && m_view.pullViewState(m_renderer->getId()))
        copyViewToRenderer();
}

void QWidgetOpenGL3D::pushViewStateIfRegistered()
{
    if (tovikControl::registrationDone)
        pushViewState();
}

void QWidgetOpenGL3D::resetTransformationMouseTools()
{
    makeCurrent();
    m_resetModelViewMatrix = vmath::Matrix4f();
    m_view.reset();
    if (m_renderer) {
        copyViewToRenderer();
        m_renderer->modelViewMatrix = m_resetModelViewMatrix;
    }
    pushViewStateIfRegistered();
    updateGL();
}

// --- Slots of the tool panels.

void QWidgetOpenGL3D::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    m_view.setMouseTool(m_idButtomMenuMouseTools);
}

void QWidgetOpenGL3D::setEnabledThreshold(int id)
{
    m_thresholdEnabled = id != 0;
    if (m_renderer)
        m_renderer->thresholdEnabled = m_thresholdEnabled;
    updateGL();
}

void QWidgetOpenGL3D::setThreshold(int value)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setThreshold(value);
    updateGL();
}

void QWidgetOpenGL3D::updateSlider() { }

void QWidgetOpenGL3D::setFBOSize(int iSelected)
{
    makeCurrent();
    if (m_renderer) {
        m_renderer->setFBOSize(iSelected);
        m_renderer->render();
    }
    updateGL();
}

void QWidgetOpenGL3D::setSteps(int numSteps)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->steps = numSteps;
    updateGL();
}

void QWidgetOpenGL3D::setEnableFixedLowSteps(bool enable)
{
    m_fixedLowStepsEnabled = enable;
    if (m_renderer)
        m_renderer->fixedLowStepsEnabled = enable;
}

void QWidgetOpenGL3D::setEnableProgressiveRefinement(bool enable)
{
    if (!enable && stopMoving())
        update();
    m_progressiveRefinement = enable;
    if (m_renderer)
        m_renderer->progressiveRefinement = enable;
}

void QWidgetOpenGL3D::setFixedLowSteps()
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setFixedLowSteps();
    updateGL();
}

void QWidgetOpenGL3D::unsetFixedLowSteps()
{
    makeCurrent();
    if (m_renderer)
        m_renderer->unsetFixedLowSteps();
    updateGL();
}

void QWidgetOpenGL3D::setClippingValues(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack,
                                        float fZFront)
{
    makeCurrent();
    auto cube = [](float v) { return 2.0f * v - 1.0f; };
    if (m_renderer)
        m_renderer->setClippingValues(cube(fXLeft), cube(fXRight), cube(fYBottom), cube(fYTop), cube(fZBack),
                                      cube(fZFront));
    updateGL();
}
