// The overlays of the 3D view drawn over the ray-cast image, the surface
// depth maps and picking. This build draws none of them yet: the frame ends
// with the ray-cast image.
#include "tovikRender3D.h"

void tovikRender3D::drawOverlays() { }

void tovikRender3D::computeDepthRange(const vmath::Matrix4f&, float& zmax, float& zmin)
{
    zmax = -100.0f;
    zmin = 100.0f;
}

vmath::Vector3f tovikRender3D::unprojectPoint(float, float, float, const vmath::Matrix4f&, const int*)
{
    return vmath::Vector3f(0.0f, 0.0f, 0.0f);
}

vmath::Vector3f tovikRender3D::pickSurfacePoint(int, int)
{
    return vmath::Vector3f(0.0f, 0.0f, 0.0f);
}

void tovikRender3D::updateCursorFromMouse(int, int) { }

void tovikRender3D::moveCursorFromMouse(int, int) { }

void tovikRender3D::setMeasureData(const QList<vmath::Vector3f>& points, const QString& label)
{
    measurePoints = points;
    measureLabel = label;
}

int tovikRender3D::intersectSegmentPlane(const vmath::Vector3f&, const vmath::Vector3f&, const vmath::Vector3f&,
                                         const vmath::Vector3f&, vmath::Vector3f&)
{
    return 0;
}
