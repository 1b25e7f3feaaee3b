/*
 * Turns the mouse, wheel and key events of a slice view into calls on its renderer, signals, and
 * slice requests to the main window. The rotation is kept as a quaternion: m_rotation is the
 * current one, m_previousRotation the last one drawn, and the renderer gets the matrix made from
 * it. Right drags measure from m_lastWindowLevelPosition, which pressed sets from m_dragReference,
 * so a press has to come before its drag. A view made without a main window never steps its slice.
 */
#include "QWidgetOpenGL2D.h"

#include "tovikControl.h"
#include "tovikRender2D.h"
#include "tovikSliceGeometry.h"
#include "tovikWindowLevel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <iostream>

namespace {
// Renderer types of the study slice views.
const int kFirstType = 2, kLastType = 4;

// The rotation matrix of a quaternion, normalised first (the stored
// rotation may carry the small offset of an absorbed step).
void writeRotation(vmath::Matrix4f& m, vmath::Quaternion<float> q)
{
    // The formula below holds only for a unit quaternion; any other length would scale the slice
    // as well as turn it.
    q.normalize();
    const float w = q.w, x = q.v.x, y = q.v.y, z = q.v.z;
    // The matrix is stored column by column, so data[1] is the second row of the first column. For
    // the 3 degree step of rotateView, data[0] is 0.9986 (the cosine) and data[1] 0.0523 (the
    // sine). The fourth row and column are left as they were.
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
    : tovikSliceView(kFirstType, kLastType, renderer, format, mainWindow, shareWidget, flags), m_mainWindow(mainWindow)
{
    setProgramWideTool();
    setSaveScale(2);
    // setMouseState also writes the program-wide tovikControl::cursorVisible, so opening a view
    // hides the shared cursor in the other slice views too.
    if (getRenderer())
        getRenderer()->setMouseState(false);
    // A click gives the view the keys.
    setFocusPolicy(Qt::ClickFocus);
}

// m_mainWindow stays null here although there is a parent, so the wheel and the slice keys do
// nothing in such a view.
QWidgetOpenGL2D::QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent)
    : tovikSliceView(kFirstType, kLastType, nullptr, format, parent, nullptr, Qt::WindowFlags())
{
    setProgramWideTool();
    setSaveScale(2);
}

QWidgetOpenGL2D::QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget)
    : tovikSliceView(kFirstType, kLastType, nullptr, format, parent, shareWidget, Qt::WindowFlags())
{
    setProgramWideTool();
    setSaveScale(2);
}

// The cast is not checked at run time. It rests on the type range given to the base class, which
// admits only 2D renderers; the result may be null.
tovikRender2D* QWidgetOpenGL2D::getRenderer() const
{
    return static_cast<tovikRender2D*>(sliceRenderer());
}

void QWidgetOpenGL2D::initializeScene()
{
    m_rotation = m_previousRotation = vmath::Quaternion<float>(1, 0, 0, 0);
    tovikSliceView::initializeScene();
}

vmath::Vector3f QWidgetOpenGL2D::pickPoint(const QMouseEvent* event)
{
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    // The slice's square viewport, which mvpMatrix maps to (the GL viewport
    // of the last frame is the texts' whole window); rows count from the
    // window's bottom; the point is the pixel's centre.
    const vmath::Vector2<float> at = tovikSliceGeometry::pixelCentre(x, y, height());
    // Depth 1, the far plane, stands if the read writes nothing.
    float depth = 1.0f;
    // GL counts rows from the bottom: in a window 400 pixels high, the widget's row 0 is row 399
    // here.
    glReadPixels(x, height() - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return tovikRender2D::unprojectPoint(at.x, at.y, depth, getRenderer()->m_mvpMatrix, getRenderer()->getViewport());
}

// A press also moves the renderer's previous pointer position to where the cross is drawn, so the
// next cursor step runs from the cross to the mouse. A move only hands over the new position.
void QWidgetOpenGL2D::placePointer(int x, int y, bool pressed)
{
    if (pressed)
        getRenderer()->pickVoxel(x, y);
    else
        getRenderer()->setCursorPosition(x, y);
}

void QWidgetOpenGL2D::pressed(const QMouseEvent* event)
{
    // Every drag's first window/level step is measured from its own press,
    // not from where the previous drag ended.
    m_lastWindowLevelPosition[0] = m_dragReference[0];
    m_lastWindowLevelPosition[1] = m_dragReference[1];
    const bool marks = tovikControl::measuringMode || tovikControl::landmarkSelection;
    // Picking temporal points passes this test as well and moves the cursor, but updateMarkPoint
    // goes out only for measuring and landmarks.
    if (event->button() != Qt::RightButton || !(marks || tovikControl::temporalPointPicking))
        return;
    // The voxel under the mouse, whether the cursor box is ticked or not.
    if (!getRenderer()->pickVoxelUnderPointer(static_cast<int>(event->localPos().x()),
                                              static_cast<int>(event->localPos().y()))) {
        emit statusMessage(tr("No voxel under the pointer: nothing was picked"));
        return;
    }
    if (marks)
        emit updateMarkPoint();
}

// Each step covers the way since the last move event, not since the press, so the receiver has to
// add the steps up.
void QWidgetOpenGL2D::rightDragged(const QMouseEvent* event)
{
    const double dx = event->localPos().x() - m_lastWindowLevelPosition[0];
    const double dy = event->localPos().y() - m_lastWindowLevelPosition[1];
    m_lastWindowLevelPosition[0] = static_cast<float>(event->localPos().x());
    m_lastWindowLevelPosition[1] = static_cast<float>(event->localPos().y());
    const tovikWindowLevelDrag step = windowLevelDrag(dx, dy);
    setCursor(step.horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    if (step.width != 0.0f || step.level != 0.0f)
        emit updateWindowWidth(step.width, step.level);
}

// Turns the slice by a fixed 3 degrees per event, whatever the distance: dx = 1 and dx = 40 give
// the same step, and only the sign of dx picks the direction.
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
    // A quaternion carries half the angle: 0.99965733 is the cosine of 1.5 degrees and 0.026176948
    // the sine, which makes a turn of 3 degrees about z.
    const vmath::Quaternion<float> step(0.99965733f, 0.0f, 0.0f, sign * 0.026176948f);
    m_rotation = step * m_rotation;
    writeRotation(m_rotationMatrix, m_rotation);
    getRenderer()->m_rotationMatrix = m_rotationMatrix;
    const QPoint p = rounded(event);
    // The reference moves along with each step, so turning back the mouse reverses the rotation at
    // once instead of after passing the press point again.
    m_dragReference[0] = static_cast<float>(p.x());
    m_dragReference[1] = static_cast<float>(p.y());
    m_previousRotation = m_rotation;
    updateGL();
}

void QWidgetOpenGL2D::dragEnded()
{
    if (getRenderer() && !tovikControl::cursorOnSurface)
        emit updateCursor();
    setCursor(Qt::ArrowCursor);
}

void QWidgetOpenGL2D::wheelEvent(QWheelEvent* event)
{
    // A notch of a common wheel reports 120: a delta of 240 steps two slices forward, -120 one
    // back.
    stepSlice(event->angleDelta().y() / 120);
}

void QWidgetOpenGL2D::stepSlice(int steps)
{
    if (!getRenderer() || !m_mainWindow)
        return;
    // The slot is found by its name at run time, so renaming it or changing its parameters in the
    // main window still compiles but stops the stepping. The direct connection runs it before this
    // call returns.
    QMetaObject::invokeMethod(m_mainWindow, "stepSlice", Qt::DirectConnection, Q_ARG(int, getRenderer()->getPlane()),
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
        // The factor is 0.8, the reciprocal of the + key's, so one press of each cancels out.
        zoomBy(1.0f / kKeyZoom);
        break;
    default:
        tovikSliceView::keyPressEvent(event);
    }
}

// Both quaternions go back together: rotateView restores m_rotation from m_previousRotation on a
// step without an axis, and would bring the old angle back if only one were reset.
void QWidgetOpenGL2D::transformationReset()
{
    m_rotation = m_previousRotation = vmath::Quaternion<float>(1, 0, 0, 0);
}

void QWidgetOpenGL2D::showSlice(int slice)
{
    getRenderer()->setSlice(slice);
}

void QWidgetOpenGL2D::mouseStateChanged(bool state)
{
    if (getRenderer())
        getRenderer()->setMouseState(state);
}

void QWidgetOpenGL2D::updateSlider()
{
    makeCurrent();
    std::cout << "updateSlider 2D" << std::endl;
    // update() only schedules a paint, unlike the updateGL() of rotateView, which draws at once.
    update();
}
