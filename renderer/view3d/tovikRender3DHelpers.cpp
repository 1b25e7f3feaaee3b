// Drawing steps and queries of the 3D renderer that the frame does not use:
// the box outline, a point list, the current layer's depth, the current
// reformatting mesh, the cursor at the shared position, the window viewport
// and window points, and the centre of the study's non-zero voxels.
#include "tovikRender3D.h"

#include "tovikAcquisition.h"
#include "tovikCarvedVolume.h"
#include "tovikControl.h"
#include "tovikFrameBufferObject.h"

#include <array>
#include <limits>

void tovikRender3D::drawBoxOutline(float x0, float x1, float y0, float y1, float z0, float z1)
{
    // Bottom square, up, top square, then the three remaining uprights: 17
    // points, every edge once or twice.
    const float corners[17][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1},
                                  {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0},
                                  {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}};
    std::vector<vmath::Vector4f> points;
    for (const float* c : corners)
        points.emplace_back(c[0], c[1], c[2], 1.0f);
    drawOverlayVertices(points, GL_LINE_STRIP, 1, 6.0f);
}

void tovikRender3D::drawPointList(const std::vector<float>& points, int type)
{
    std::vector<vmath::Vector4f> vertices;
    for (std::size_t i = 0; i + 3 <= points.size(); i += 3)
        vertices.emplace_back(points[i], points[i + 1], points[i + 2], 1.0f);
    drawOverlayVertices(vertices, GL_POINTS, type, 5.0f);
}

void tovikRender3D::renderClippingSurfaceDepth()
{
    if (!initialized)
        return;
    bindClearedPaintTarget();
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, scaledWidth(), scaledHeight());
    drawClippingSurface(tovikControl::crDepth);
    paintFBO->release();
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
}

void tovikRender3D::drawCurrentCRMesh()
{
    const vmath::Matrix4f projection = tovikControl::cursorOnSurface ? boxDepthProjection() : m_projectionMatrix;
    drawMesh(tovikControl::currentCRMesh, -1, projection * modelViewMatrix);
}

void tovikRender3D::drawCursor3DAtSharedPosition()
{
    drawCursor3D(vmath::Vector3f(tovikControl::cursorPosition[0], tovikControl::cursorPosition[1],
                                 tovikControl::cursorPosition[2]));
}

void tovikRender3D::getWindowViewport(int out[4])
{
    setWindowViewport();
    for (int i = 0; i < 4; ++i)
        out[i] = viewport[i];
}

void tovikRender3D::toGLWindowPoint(const int point[2], int& x, int& y) const
{
    x = point[0];
    y = windowHeight - point[1];
}

void tovikRender3D::carvedVolumeCentroid(double& x, double& y, double& z) const
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> c = acquisition != nullptr ? tovikCarvedVolume::centroid(*acquisition, {})
                                                           : std::array<double, 3>{none, none, none};
    x = c[0];
    y = c[1];
    z = c[2];
}
