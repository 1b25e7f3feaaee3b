/*
 * Turns pointer input and slider values into state of a registration slice renderer, then
 * repaints. The renderer and the drag's reference point come from tovikSliceView, whose virtual
 * steps are filled in here for picking, rotating, choosing a slice and placing the cursor. Where a
 * change is followed by a repaint, the widget's context is made current before the renderer is
 * touched. The registration matrix and the blend weight may also arrive while there is no
 * renderer.
 */
#include "QWidgetOpenGLRegistration2D.h"

#include "tovikControl.h"
#include "tovikRenderRegistration2D.h"
#include "tovikSliceGeometry.h"

#include <QMouseEvent>

#include <cmath>

QWidgetOpenGLRegistration2D::QWidgetOpenGLRegistration2D(tovikAbstractRender* renderer, const QGLFormat& format,
                                                         QWidget* parent, const QGLWidget* shareWidget,
                                                         Qt::WindowFlags flags)
    : tovikSliceView(6, 8, renderer, format, parent, shareWidget, flags)
{
}

tovikRenderRegistration2D* QWidgetOpenGLRegistration2D::getRenderer() const
{
    // The cast is unchecked: it relies on the type range 6 to 8 given to the base constructor.
    return static_cast<tovikRenderRegistration2D*>(sliceRenderer());
}

void QWidgetOpenGLRegistration2D::updateRegistrationMatrix()
{
    if (!getRenderer())
        return;
    makeCurrent();
    getRenderer()->updateRegistrationMatrix();
    updateGL();
}

vmath::Vector3f QWidgetOpenGLRegistration2D::pickPoint(const QMouseEvent* event)
{
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    const vmath::Vector2<float> at = tovikSliceGeometry::pixelCentre(x, y, height());
    const std::array<int, 4> square = tovikSliceGeometry::squareViewport(width(), height());
    vmath::Vector3f p;
    // The identity matrix leaves only the viewport mapping, so the picked point does not depend on
    // the slice's present rotation, zoom or pan.
    tovikRenderRegistration2D::unprojectPoint(at.x, at.y, 1.0f, vmath::Matrix4f(), square.data(), p);
    return p;
}

void QWidgetOpenGLRegistration2D::placePointer(int x, int y, bool pressed)
{
    getRenderer()->setClipLinePoint(x, y);
    // The press itself places the cursor: the pointer starts here, not
    // where the previous drag ended.
    if (pressed)
        getRenderer()->setClipLinePoint(x, y);
}

void QWidgetOpenGLRegistration2D::pressed(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && tovikControl::measuringMode)
        emit updateLandMark();
}

void QWidgetOpenGLRegistration2D::rotateView(const QMouseEvent* event)
{
    makeCurrent();
    // A pointer 90 pixels right of the reference gives c = 0 and s = 1; column 0 is then (0, 1),
    // so the x axis turns onto the y axis.
    const double angle = (event->localPos().x() - m_dragReference[0]) * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    vmath::Matrix4f rotation;
    rotation.data[0] = c;
    rotation.data[1] = s;
    rotation.data[4] = -s;
    rotation.data[5] = c;
    getRenderer()->m_rotationMatrix = rotation;
    updateGL();
}

void QWidgetOpenGLRegistration2D::showSlice(int slice)
{
    getRenderer()->setSlices(slice);
}

void QWidgetOpenGLRegistration2D::setBlendingFactor(int weight)
{
    makeCurrent();
    if (getRenderer())
        getRenderer()->setBlendingFactor(static_cast<float>(weight) / 100.0f);
    updateGL();
}
