#include "QWidgetOpenGLRegistration2D.h"

#include "tovikControl.h"
#include "tovikRenderRegistration2D.h"
#include "tovikSaveWhole.h"
#include "tovikSliceGeometry.h"

#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <cstdlib>

namespace {
bool isRegistration2DType(int type)
{
    return type == 6 || type == 7 || type == 8;
}

// Position rounded to the nearest integers, halves upwards, as Qt rounds.
QPoint rounded(const QMouseEvent* event)
{
    return QPoint(static_cast<int>(std::floor(event->localPos().x() + 0.5)),
                  static_cast<int>(std::floor(event->localPos().y() + 0.5)));
}
}

QWidgetOpenGLRegistration2D::QWidgetOpenGLRegistration2D(tovikAbstractRender* renderer, const QGLFormat& format,
                                                         QWidget* parent, const QGLWidget* shareWidget,
                                                         Qt::WindowFlags flags)
    : QWidgetOpenGL(format, parent, shareWidget, flags)
{
    if (renderer != nullptr && isRegistration2DType(renderer->getType()))
        m_renderer = static_cast<tovikRenderRegistration2D*>(renderer);
}

QWidgetOpenGLRegistration2D::~QWidgetOpenGLRegistration2D()
{
    // The renderer outlives the view, its GL objects do not: they go while
    // this view's context, which holds its vertex arrays, is still current.
    releaseRenderer();
}

void QWidgetOpenGLRegistration2D::releaseRenderer()
{
    if (m_renderer == nullptr || !isValid())
        return;
    makeCurrent();
    m_renderer->release();
    doneCurrent();
}

void QWidgetOpenGLRegistration2D::setRenderer(tovikAbstractRender* renderer)
{
    if (renderer != m_renderer)
        releaseRenderer();
    if (renderer == nullptr || !isRegistration2DType(renderer->getType())) {
        m_renderer = nullptr;
        return;
    }
    m_renderer = static_cast<tovikRenderRegistration2D*>(renderer);
    makeCurrent();
    initializeGL();
}

void QWidgetOpenGLRegistration2D::updateRegistrationMatrix()
{
    if (!m_renderer)
        return;
    makeCurrent();
    m_renderer->updateRegistrationMatrix();
    updateGL();
}

bool QWidgetOpenGLRegistration2D::saveImageToFile(const QString& filename, QString* reason)
{
    return tovikSaveWhole::report(tovikSaveWhole::saveImage(grabFrameBuffer(false), filename), reason);
}

void QWidgetOpenGLRegistration2D::initializeScene()
{
    if (!m_renderer)
        return;
    initializeGlew();
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    m_renderer->initialize();
}

void QWidgetOpenGLRegistration2D::resizeScene(int width, int height)
{
    if (m_renderer)
        m_renderer->resize(width, height);
}

void QWidgetOpenGLRegistration2D::paintScene()
{
    if (!m_renderer)
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

vmath::Vector3f QWidgetOpenGLRegistration2D::pickPoint(const QMouseEvent* event) const
{
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    const vmath::Vector2<float> at = tovikSliceGeometry::pixelCentre(x, y, height());
    const std::array<int, 4> square = tovikSliceGeometry::squareViewport(width(), height());
    vmath::Vector3f p;
    tovikRenderRegistration2D::unprojectPoint(at.x, at.y, 1.0f, vmath::Matrix4f(), square.data(), p);
    return p;
}

void QWidgetOpenGLRegistration2D::mousePressEvent(QMouseEvent* event)
{
    if (!m_renderer)
        return;
    m_lastMousePosition[0] = static_cast<float>(event->localPos().x());
    m_lastMousePosition[1] = static_cast<float>(event->localPos().y());
    const vmath::Vector3f p = pickPoint(event);
    m_lastPick[0] = p.x;
    m_lastPick[1] = p.y;
    const QPoint r = rounded(event);
    m_scaleReference[0] = static_cast<float>(r.x());
    m_scaleReference[1] = static_cast<float>(r.y());
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode)) {
        tovikControl::markPointPicked = true;
        // The press itself places the cursor: the pointer starts here, not
        // where the previous drag ended.
        const int x = static_cast<int>(event->localPos().x()), y = static_cast<int>(event->localPos().y());
        m_renderer->setClipLinePoint(x, y);
        m_renderer->setClipLinePoint(x, y);
    }
    if (event->button() == Qt::RightButton && tovikControl::measuringMode)
        emit updateLandMark();
    emit lastFocus(m_renderer->getPlane() + 1);
    if (!tovikControl::cursorOnSurface)
        emit updateCursor();
}

void QWidgetOpenGLRegistration2D::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_renderer)
        return;
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode))
        m_renderer->setClipLinePoint(static_cast<int>(event->localPos().x()), static_cast<int>(event->localPos().y()));
    tovikControl::windowLevelChanged = true;
    applyMouseTool(event);
    if (!tovikControl::cursorOnSurface)
        emit updateCursor();
}

void QWidgetOpenGLRegistration2D::mouseReleaseEvent(QMouseEvent*)
{
    tovikControl::markPointPicked = false;
    tovikControl::windowLevelChanged = false;
    tovikControl::focusedView2DIndex = -1;
    emit updateCursor();
}

void QWidgetOpenGLRegistration2D::applyMouseTool(const QMouseEvent* event)
{
    switch (m_mouseTool) {
    case -4:
        translationStep(event);
        break;
    case -3:
        scalingStep(event);
        break;
    case -2:
        rotationStep(event);
        break;
    default:
        break;
    }
}

void QWidgetOpenGLRegistration2D::rotationStep(const QMouseEvent* event)
{
    makeCurrent();
    // One degree per pixel from the press point, replacing the previous
    // rotation.
    const double angle = (event->localPos().x() - m_lastMousePosition[0]) * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    vmath::Matrix4f rotation;
    rotation.data[0] = c;
    rotation.data[1] = s;
    rotation.data[4] = -s;
    rotation.data[5] = c;
    m_renderer->rotationMatrix = rotation;
    updateGL();
}

void QWidgetOpenGLRegistration2D::scalingStep(const QMouseEvent* event)
{
    const QPoint p = rounded(event);
    // A drag longer than the diagonal would flatten or mirror the slice and
    // leave the view without an inverse for picking: that step comes as 0
    // and is skipped.
    const float factor = tovikSliceGeometry::zoomStep(m_scaleReference, p.x(), p.y(), width(), height());
    if (factor == 0.0f)
        return;
    m_scaleStep = vmath::Matrix4f();
    m_scaleStep.data[0] = m_scaleStep.data[5] = m_scaleStep.data[10] = factor;
    m_scaleMatrix = m_scaleStep * m_scaleMatrix;
    m_renderer->scaleMatrix = m_scaleMatrix;
    makeCurrent();
    updateGL();
}

void QWidgetOpenGLRegistration2D::translationStep(const QMouseEvent* event)
{
    makeCurrent();
    const vmath::Vector3f p = pickPoint(event);
    m_translationStep = vmath::Matrix4f();
    m_translationStep.data[12] = p.x - m_lastPick[0];
    m_translationStep.data[13] = p.y - m_lastPick[1];
    m_translationMatrix = m_translationStep * m_translationMatrix;
    m_renderer->translationMatrix = m_translationMatrix;
    m_lastPick[0] = p.x;
    m_lastPick[1] = p.y;
    updateGL();
}

void QWidgetOpenGLRegistration2D::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    m_mouseTool = m_idButtomMenuMouseTools;
}

void QWidgetOpenGLRegistration2D::resetTransformationMouseTools()
{
    makeCurrent();
    m_rotationMatrix = m_translationMatrix = m_scaleMatrix = m_translationStep = m_scaleStep = vmath::Matrix4f();
    if (m_renderer) {
        m_renderer->scaleMatrix = m_scaleMatrix;
        m_renderer->rotationMatrix = m_rotationMatrix;
        m_renderer->translationMatrix = m_translationMatrix;
    }
    updateGL();
}

void QWidgetOpenGLRegistration2D::setSlices(int slice)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setSlices(slice);
    updateGL();
}

void QWidgetOpenGLRegistration2D::setVoxelOrder(int VoxelOrder)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setVoxelOrder(std::abs(VoxelOrder) - 2);
    updateGL();
}

void QWidgetOpenGLRegistration2D::setMouseState(bool state)
{
    makeCurrent();
    m_mouseState = state;
    updateGL();
}

void QWidgetOpenGLRegistration2D::setBlendingFactor(int weight)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setBlendingFactor(static_cast<float>(weight) / 100.0f);
    updateGL();
}
