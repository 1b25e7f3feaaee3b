#include "QWidgetOpenGL2D.h"

#include "tovikControl.h"
#include "tovikRender2D.h"
#include "tovikSaveWhole.h"
#include "tovikSliceGeometry.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {
bool isRender2DType(int type)
{
    return type == 2 || type == 3 || type == 4;
}

// Position rounded to the nearest integers, halves upwards, as Qt rounds.
QPoint rounded(const QMouseEvent* event)
{
    return QPoint(static_cast<int>(std::floor(event->localPos().x() + 0.5)),
                  static_cast<int>(std::floor(event->localPos().y() + 0.5)));
}

// The rotation matrix of a quaternion, normalised first (the stored
// rotation may carry the small offset of an absorbed step).
void writeRotation(vmath::Matrix4f& m, vmath::Quaternion<float> q)
{
    q.normalize();
    const float w = q.w, x = q.v.x, y = q.v.y, z = q.v.z;
    m.data[0] = 1 - 2 * (y * y + z * z);
    m.data[1] = 2 * (x * y + w * z);
    m.data[2] = 2 * (x * z - w * y);
    m.data[4] = 2 * (x * y - w * z);
    m.data[5] = 1 - 2 * (x * x + z * z);
    m.data[6] = 2 * (y * z + w * x);
    m.data[8] = 2 * (x * z + w * y);
    m.data[9] = 2 * (y * z - w * x);
    m.data[10] = 1 - 2 * (x * x + y * y);
}
}

QWidgetOpenGL2D::QWidgetOpenGL2D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* mainWindow,
                                 const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : QWidgetOpenGL(format, mainWindow, shareWidget, flags), m_mainWindow(mainWindow)
{
    if (renderer != nullptr && isRender2DType(renderer->getType()))
        m_renderer = static_cast<tovikRender2D*>(renderer);
    if (m_renderer)
        m_renderer->setMouseState(false);
    // A click gives the view the keys.
    setFocusPolicy(Qt::ClickFocus);
}

QWidgetOpenGL2D::QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent) : QWidgetOpenGL(format, parent) { }

QWidgetOpenGL2D::QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : QWidgetOpenGL(format, parent, shareWidget)
{
}

QWidgetOpenGL2D::~QWidgetOpenGL2D()
{
    // The renderer outlives the view, its GL objects do not: they go while
    // this view's context, which holds its vertex arrays, is still current.
    releaseRenderer();
}

void QWidgetOpenGL2D::releaseRenderer()
{
    if (m_renderer == nullptr || !isValid())
        return;
    makeCurrent();
    m_renderer->release();
    doneCurrent();
}

void QWidgetOpenGL2D::setRenderer(tovikAbstractRender* renderer)
{
    if (renderer != m_renderer)
        releaseRenderer();
    if (renderer == nullptr || !isRender2DType(renderer->getType())) {
        m_renderer = nullptr;
        return;
    }
    m_renderer = static_cast<tovikRender2D*>(renderer);
    makeCurrent();
    initializeGL();
}

void QWidgetOpenGL2D::initializeScene()
{
    m_rotation = m_previousRotation = vmath::Quaternion<float>(1, 0, 0, 0);
    if (!m_renderer)
        return;
    initializeGlew();
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    m_renderer->initialize();
}

void QWidgetOpenGL2D::resizeScene(int width, int height)
{
    if (m_renderer)
        m_renderer->resize(width, height);
}

void QWidgetOpenGL2D::paintScene()
{
    if (!m_renderer)
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

vmath::Vector3f QWidgetOpenGL2D::pickPoint(const QMouseEvent* event)
{
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    // The slice's square viewport, which mvpMatrix maps to (the GL viewport
    // of the last frame is the texts' whole window); rows count from the
    // window's bottom; the point is the pixel's centre.
    const vmath::Vector2<float> at = tovikSliceGeometry::pixelCentre(x, y, height());
    float depth = 1.0f;
    glReadPixels(x, height() - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return tovikRender2D::unprojectPoint(at.x, at.y, depth, m_renderer->mvpMatrix, m_renderer->getViewport());
}

void QWidgetOpenGL2D::mousePressEvent(QMouseEvent* event)
{
    if (!m_renderer)
        return;
    // Picking reads this view's GL state.
    makeCurrent();
    m_dragReference[0] = static_cast<float>(event->localPos().x());
    m_dragReference[1] = static_cast<float>(event->localPos().y());
    const vmath::Vector3f p = pickPoint(event);
    m_panAnchor[0] = p.x;
    m_panAnchor[1] = p.y;
    // Every drag's first window/level step is measured from its own press,
    // not from where the previous drag ended.
    m_lastWindowLevelPosition[0] = m_dragReference[0];
    m_lastWindowLevelPosition[1] = m_dragReference[1];
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode)) {
        m_renderer->pickVoxel(static_cast<int>(event->localPos().x()), static_cast<int>(event->localPos().y()));
        tovikControl::markPointPicked = true;
    }
    if (event->button() == Qt::RightButton && (tovikControl::measuringMode || tovikControl::landmarkSelection))
        emit updateMarkPoint();
    emit lastFocus(m_renderer->getPlane() + 1);
    if (!tovikControl::cursorOnSurface)
        emit updateCursor();
}

void QWidgetOpenGL2D::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_renderer)
        return;
    tovikControl::windowLevelChanged = true;
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode))
        m_renderer->setCursorPosition(static_cast<int>(event->localPos().x()), static_cast<int>(event->localPos().y()));
    if (event->buttons() == Qt::RightButton)
        windowLevelStep(event);
    applyMouseTool(event);
    if (!tovikControl::cursorOnSurface)
        emit updateCursor();
}

void QWidgetOpenGL2D::windowLevelStep(const QMouseEvent* event)
{
    const double dx = event->localPos().x() - m_lastWindowLevelPosition[0];
    const double dy = event->localPos().y() - m_lastWindowLevelPosition[1];
    const float adx = static_cast<float>(std::fabs(dx)), ady = static_cast<float>(std::fabs(dy));
    float horizontal = 0.01f, vertical = 0.01f;
    if (!tovikControl::cortexMode) {
        horizontal = static_cast<float>(tovikControl::Umax) / 15.0f;
        vertical = 14.0f;
    }
    m_lastWindowLevelPosition[0] = static_cast<float>(event->localPos().x());
    m_lastWindowLevelPosition[1] = static_cast<float>(event->localPos().y());
    if (adx > ady) {
        setCursor(Qt::SizeHorCursor);
        emit updateWindowWidth(dx < 0 ? -horizontal : horizontal, 0.0f);
    } else {
        setCursor(Qt::SizeVerCursor);
        emit updateWindowWidth(0.0f, dy > 0 ? -vertical : vertical);
    }
}

void QWidgetOpenGL2D::applyMouseTool(const QMouseEvent* event)
{
    switch (tovikControl::mouseTool2D) {
    case -2:
        rotateView(event);
        break;
    case -3:
        zoomView(event);
        break;
    case -4:
        panView(event);
        break;
    default:
        break;
    }
}

void QWidgetOpenGL2D::rotateView(const QMouseEvent* event)
{
    makeCurrent();
    const double dx = event->localPos().x() - m_dragReference[0];
    if (dx == 0.0) {
        // A step without an axis: absorbed, as the previous rotation with a
        // slightly larger w (the matrix is built from the normalised value).
        m_rotation = m_previousRotation;
        m_rotation.w += 0.001f;
        return;
    }
    const float sign = dx > 0 ? 1.0f : -1.0f;
    const vmath::Quaternion<float> step(0.99965733f, 0.0f, 0.0f, sign * 0.026176948f);
    m_rotation = step * m_rotation;
    writeRotation(m_rotationMatrix, m_rotation);
    m_renderer->rotationMatrix = m_rotationMatrix;
    const QPoint p = rounded(event);
    m_dragReference[0] = static_cast<float>(p.x());
    m_dragReference[1] = static_cast<float>(p.y());
    m_previousRotation = m_rotation;
    updateGL();
}

void QWidgetOpenGL2D::zoomView(const QMouseEvent* event)
{
    const QPoint p = rounded(event);
    // A step that would flatten or mirror the view comes as 0 and is
    // skipped: the view matrices must stay invertible for picking.
    const float factor = tovikSliceGeometry::zoomStep(m_dragReference, p.x(), p.y(), width(), height());
    if (factor != 0.0f)
        zoomBy(factor);
}

void QWidgetOpenGL2D::panView(const QMouseEvent* event)
{
    makeCurrent();
    const vmath::Vector3f p = pickPoint(event);
    m_panStep = vmath::Matrix4f();
    m_panStep.data[12] = p.x - m_panAnchor[0];
    m_panStep.data[13] = p.y - m_panAnchor[1];
    m_translationMatrix = m_panStep * m_translationMatrix;
    m_renderer->translationMatrix = m_translationMatrix;
    const vmath::Vector3f again = pickPoint(event);
    m_panAnchor[0] = again.x;
    m_panAnchor[1] = again.y;
    updateGL();
}

void QWidgetOpenGL2D::mouseReleaseEvent(QMouseEvent*)
{
    tovikControl::markPointPicked = false;
    tovikControl::windowLevelChanged = false;
    tovikControl::focusedView2DIndex = -1;
    if (m_renderer && !tovikControl::cursorOnSurface)
        emit updateCursor();
    setCursor(Qt::ArrowCursor);
}

void QWidgetOpenGL2D::wheelEvent(QWheelEvent* event)
{
    stepSlice(event->angleDelta().y() / 120);
}

void QWidgetOpenGL2D::stepSlice(int steps)
{
    if (!m_renderer || !m_mainWindow)
        return;
    QMetaObject::invokeMethod(m_mainWindow, "stepSlice", Qt::DirectConnection, Q_ARG(int, m_renderer->getPlane()),
                              Q_ARG(int, steps));
}

void QWidgetOpenGL2D::keyPressEvent(QKeyEvent* event)
{
    const int kPageSlices = 10;
    const float kKeyZoom = 1.25f;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepSlice(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepSlice(-1);
        break;
    case Qt::Key_PageUp:
        stepSlice(kPageSlices);
        break;
    case Qt::Key_PageDown:
        stepSlice(-kPageSlices);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most layouts
        zoomBy(kKeyZoom);
        break;
    case Qt::Key_Minus:
        zoomBy(1.0f / kKeyZoom);
        break;
    default:
        QWidgetOpenGL::keyPressEvent(event);
    }
}

void QWidgetOpenGL2D::zoomBy(float factor)
{
    if (!m_renderer)
        return;
    m_zoomStep = vmath::Matrix4f();
    m_zoomStep.data[0] = m_zoomStep.data[5] = m_zoomStep.data[10] = factor;
    m_scaleMatrix = m_zoomStep * m_scaleMatrix;
    m_renderer->scaleMatrix = m_scaleMatrix;
    makeCurrent();
    updateGL();
}

void QWidgetOpenGL2D::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    tovikControl::mouseTool2D = m_idButtomMenuMouseTools;
}

void QWidgetOpenGL2D::resetTransformationMouseTools()
{
    makeCurrent();
    m_rotation = m_previousRotation = vmath::Quaternion<float>(1, 0, 0, 0);
    m_zoomStep = m_panStep = m_scaleMatrix = m_translationMatrix = m_rotationMatrix = vmath::Matrix4f();
    if (m_renderer) {
        m_renderer->scaleMatrix = m_renderer->rotationMatrix = m_renderer->translationMatrix = vmath::Matrix4f();
        m_renderer->modelViewMatrix = vmath::Matrix4f();
    }
    updateGL();
}

void QWidgetOpenGL2D::setSlices(int slice)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setSlice(slice);
    updateGL();
}

void QWidgetOpenGL2D::setVoxelOrder(int VoxelOrder)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setVoxelOrder(std::abs(VoxelOrder) - 2);
    updateGL();
}

void QWidgetOpenGL2D::setMouseState(bool state)
{
    makeCurrent();
    m_mouseState = state;
    if (m_renderer)
        m_renderer->setMouseState(state);
    updateGL();
}

void QWidgetOpenGL2D::updateSlider()
{
    makeCurrent();
    std::cout << "updateSlider 2D" << std::endl;
    update();
}

bool QWidgetOpenGL2D::saveImageToFile(const QString& fileName, QString* reason)
{
    const QImage frame = grabFrameBuffer(false);
    return tovikSaveWhole::report(
        tovikSaveWhole::saveImage(
            frame.scaled(2 * width(), 2 * height(), Qt::IgnoreAspectRatio, Qt::FastTransformation), fileName),
        reason);
}
