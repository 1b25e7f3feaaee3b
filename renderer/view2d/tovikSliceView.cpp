#include "tovikSliceView.h"

#include "tovikControl.h"
#include "tovikRenderSlice.h"
#include "tovikSaveWhole.h"
#include "tovikSliceGeometry.h"

#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <cstdlib>

QPoint tovikSliceView::rounded(const QMouseEvent* event)
{
    return QPoint(static_cast<int>(std::floor(event->localPos().x() + 0.5)),
                  static_cast<int>(std::floor(event->localPos().y() + 0.5)));
}

tovikSliceView::tovikSliceView(int firstType, int lastType, tovikAbstractRender* renderer, const QGLFormat& format,
                               QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : QWidgetOpenGL(format, parent, shareWidget, flags), m_firstType(firstType), m_lastType(lastType)
{
    if (renderer != nullptr && renderer->getType() >= firstType && renderer->getType() <= lastType)
        m_renderer = static_cast<tovikRenderSlice*>(renderer);
}

tovikSliceView::~tovikSliceView()
{
    // The renderer outlives the view, its GL objects do not: they go while
    // this view's context, which holds its vertex arrays, is still current.
    releaseRenderer();
}

void tovikSliceView::releaseRenderer()
{
    if (m_renderer != nullptr)
        releaseInContext([this]() { m_renderer->release(); });
}

void tovikSliceView::setRenderer(tovikAbstractRender* renderer)
{
    if (renderer != m_renderer)
        releaseRenderer();
    if (renderer == nullptr || renderer->getType() < m_firstType || renderer->getType() > m_lastType) {
        m_renderer = nullptr;
        return;
    }
    m_renderer = static_cast<tovikRenderSlice*>(renderer);
    makeCurrent();
    initializeGL();
}

bool tovikSliceView::saveImageToFile(const QString& fileName, QString* reason)
{
    QImage frame = grabFrameBuffer(false);
    if (m_saveScale != 1)
        frame = frame.scaled(m_saveScale * width(), m_saveScale * height(), Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    return tovikSaveWhole::report(tovikSaveWhole::saveImage(frame, fileName), reason);
}

void tovikSliceView::initializeScene()
{
    if (!m_renderer)
        return;
    initializeGlew();
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    m_renderer->initialize();
}

void tovikSliceView::resizeScene(int width, int height)
{
    if (m_renderer)
        m_renderer->resize(width, height);
}

void tovikSliceView::paintScene()
{
    if (!m_renderer)
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

void tovikSliceView::mousePressEvent(QMouseEvent* event)
{
    if (!m_renderer)
        return;
    // Picking may read this view's GL state.
    makeCurrent();
    m_dragReference[0] = static_cast<float>(event->localPos().x());
    m_dragReference[1] = static_cast<float>(event->localPos().y());
    const QPoint r = rounded(event);
    m_zoomReference[0] = static_cast<float>(r.x());
    m_zoomReference[1] = static_cast<float>(r.y());
    const vmath::Vector3f p = pickPoint(event);
    m_panAnchor[0] = p.x;
    m_panAnchor[1] = p.y;
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode)) {
        tovikControl::markPointPicked = true;
        placePointer(static_cast<int>(event->localPos().x()), static_cast<int>(event->localPos().y()), true);
    }
    pressed(event);
    emit lastFocus(m_renderer->getPlane() + 1);
    placeCursor();
}

void tovikSliceView::mouseMoveEvent(QMouseEvent* event)
{
    // Under X the window system sends a move with no button held to where a
    // press is about to come: only drags step the tools, the window and level
    // or the pointer.
    if (!m_renderer || event->buttons() == Qt::NoButton)
        return;
    tovikControl::windowLevelChanged = true;
    if (event->buttons() == Qt::LeftButton && (m_mouseState || tovikControl::markPointsMode))
        placePointer(static_cast<int>(event->localPos().x()), static_cast<int>(event->localPos().y()), false);
    if (event->buttons() == Qt::RightButton)
        rightDragged(event);
    applyMouseTool(event);
    placeCursor();
}

void tovikSliceView::placeCursor()
{
    if (tovikControl::cursorOnSurface)
        return;
    // The pointer places the shared cursor now, not at the next frame, so
    // that the sliders read the slices it lies in.
    m_renderer->stepCursor();
    emit updateCursor();
}

void tovikSliceView::mouseReleaseEvent(QMouseEvent*)
{
    tovikControl::markPointPicked = false;
    tovikControl::windowLevelChanged = false;
    tovikControl::focusedView2DIndex = -1;
    dragEnded();
}

void tovikSliceView::dragEnded()
{
    emit updateCursor();
}

void tovikSliceView::applyMouseTool(const QMouseEvent* event)
{
    switch (m_programWideTool ? tovikControl::mouseTool2D : m_mouseTool) {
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

void tovikSliceView::zoomView(const QMouseEvent* event)
{
    const QPoint p = rounded(event);
    // A drag longer than the diagonal would flatten or mirror the slice and
    // leave the view without an inverse for picking: that step comes as 0
    // and is skipped.
    const float factor = tovikSliceGeometry::zoomStep(m_zoomReference, p.x(), p.y(), width(), height());
    if (factor != 0.0f)
        zoomBy(factor);
}

void tovikSliceView::zoomBy(float factor)
{
    if (!m_renderer)
        return;
    m_zoomStep = vmath::Matrix4f();
    m_zoomStep.data[0] = m_zoomStep.data[5] = m_zoomStep.data[10] = factor;
    m_scaleMatrix = m_zoomStep * m_scaleMatrix;
    m_renderer->m_scaleMatrix = m_scaleMatrix;
    makeCurrent();
    updateGL();
}

void tovikSliceView::panView(const QMouseEvent* event)
{
    makeCurrent();
    const vmath::Vector3f p = pickPoint(event);
    m_panStep = vmath::Matrix4f();
    m_panStep.data[12] = p.x - m_panAnchor[0];
    m_panStep.data[13] = p.y - m_panAnchor[1];
    m_translationMatrix = lastPanStep() * m_translationMatrix;
    m_renderer->m_translationMatrix = m_translationMatrix;
    // The next step is measured from this pointer (picked through the frame
    // drawn last, which the frame below then replaces).
    m_panAnchor[0] = p.x;
    m_panAnchor[1] = p.y;
    updateGL();
}

void tovikSliceView::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    m_mouseTool = m_idButtomMenuMouseTools;
    if (m_programWideTool)
        tovikControl::mouseTool2D = m_idButtomMenuMouseTools;
}

void tovikSliceView::resetTransformationMouseTools()
{
    makeCurrent();
    m_scaleMatrix = m_translationMatrix = m_rotationMatrix = m_zoomStep = m_panStep = vmath::Matrix4f();
    transformationReset();
    if (m_renderer) {
        m_renderer->m_scaleMatrix = m_renderer->m_rotationMatrix = m_renderer->m_translationMatrix = vmath::Matrix4f();
        m_renderer->m_modelViewMatrix = vmath::Matrix4f();
    }
    updateGL();
}

void tovikSliceView::setSlices(int slice)
{
    makeCurrent();
    if (m_renderer)
        showSlice(slice);
    updateGL();
}

void tovikSliceView::setVoxelOrder(int VoxelOrder)
{
    makeCurrent();
    if (m_renderer)
        m_renderer->setVoxelOrder(std::abs(VoxelOrder) - 2);
    updateGL();
}

void tovikSliceView::setMouseState(bool state)
{
    makeCurrent();
    m_mouseState = state;
    mouseStateChanged(state);
    updateGL();
}
