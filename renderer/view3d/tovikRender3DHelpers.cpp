// Drawing steps and queries of the 3D renderer beside the frame: the
// current reformatting mesh, the cursor at the shared position, window
// points, and the centre of the study's non-zero voxels.
#include "tovikRender3D.h"

#include "tovikAcquisition.h"
#include "tovikCarvedVolume.h"
#include "tovikControl.h"

#include <array>
#include <limits>

void tovikRender3D::drawCurrentCRMesh()
{
    const vmath::Matrix4f projection = tovikControl::cursorOnSurface ? boxDepthProjection() : m_projectionMatrix;
    drawMesh(tovikControl::currentCRMesh, -1, projection * modelViewMatrix);
}

void tovikRender3D::drawPercentileBox()
{
    const float* b = tovikControl::percentileLevel;
    auto corner = [b](int x, int y, int z) { return vmath::Vector4f(b[x], b[2 + y], b[4 + z], 1.0f); };
    // The near square, the far one, then the three other sides towards the
    // near face, along edges already drawn between them: every edge with
    // one strip of 17 points.
    const int path[17][3]
        = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
           {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}};
    std::vector<vmath::Vector4f> strip;
    for (const auto& c : path)
        strip.push_back(corner(c[0], c[1], c[2]));
    drawOverlayVertices(strip, GL_LINE_STRIP, 1, 6.0f);
}

void tovikRender3D::drawMeshDrawList(int type)
{
    std::vector<vmath::Vector4f> points;
    points.reserve(tovikControl::meshDrawList.size());
    for (const vmath::Vector3f& p : tovikControl::meshDrawList)
        points.emplace_back(p.x, p.y, p.z, 1.0f);
    drawPointSet(points, type, 5.0f);
}

void tovikRender3D::drawCursor3DAtSharedPosition()
{
    const float* c = tovikControl::cursorPosition;
    drawCursor3D(vmath::Vector3f(c[0], c[1], c[2]));
}

void tovikRender3D::toGLWindowPoint(const int point[2], int& x, int& y) const
{
    x = point[0];
    y = windowHeight - point[1];
}

void tovikRender3D::carvedVolumeCentroid(double& x, double& y, double& z) const
{
    // Nothing is carved: the depth maps the carving would read are never
    // drawn, so every non-zero voxel counts.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> c = acquisition != nullptr ? tovikCarvedVolume::centroid(*acquisition, {})
                                                           : std::array<double, 3>{none, none, none};
    x = c[0];
    y = c[1];
    z = c[2];
}
