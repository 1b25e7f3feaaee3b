#include "tovikView3DGeometry.h"

#include <algorithm>
#include <cmath>

namespace tovikView3DGeometry {

void computeDepthRange(const vmath::Matrix4f& m, float& zmax, float& zmin)
{
    zmax = -100.0f;
    zmin = 100.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? 1.0f : -1.0f;
        const float y = (corner & 2) ? 1.0f : -1.0f;
        const float z = (corner & 4) ? 1.0f : -1.0f;
        const float eyeZ = m.data[2] * x + m.data[6] * y + m.data[10] * z + m.data[14];
        zmax = std::max(zmax, eyeZ);
        zmin = std::min(zmin, eyeZ);
    }
}

vmath::Matrix4f depthRangeProjection(float zmax, float zmin)
{
    vmath::Matrix4f p;
    const float range = zmax - zmin;
    if (!(range > 0.0f))
        return p;
    p.data[10] = -2.0f / range;
    p.data[14] = (zmax + zmin) / range;
    return p;
}

vmath::Matrix4f boxDepthProjection(const vmath::Matrix4f& modelView)
{
    float zmax = 0.0f, zmin = 0.0f;
    computeDepthRange(modelView, zmax, zmin);
    return depthRangeProjection(zmax, zmin);
}

vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                               const std::array<int, 4>& viewport)
{
    const vmath::Vector3f none(0.0f, 0.0f, 0.0f);
    if (viewport[2] == 0 || viewport[3] == 0)
        return none;
    const float determinant = m.det();
    if (determinant == 0.0f || !std::isfinite(determinant))
        return none;
    const vmath::Matrix4f inverse = m.inverse();
    const vmath::Vector4f p(2.0f * (x - static_cast<float>(viewport[0])) / static_cast<float>(viewport[2]) - 1.0f,
                            2.0f * (y - static_cast<float>(viewport[1])) / static_cast<float>(viewport[3]) - 1.0f,
                            2.0f * depth - 1.0f, 1.0f);
    const vmath::Vector4f q = inverse * p;
    if (q.w == 0.0f)
        return none;
    if (q.w == 1.0f)
        return vmath::Vector3f(q.x, q.y, q.z);
    return vmath::Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
}

int intersectSegmentPlane(const vmath::Vector3f& n, const vmath::Vector3f& p0, const vmath::Vector3f& a,
                          const vmath::Vector3f& b, vmath::Vector3f& out)
{
    const vmath::Vector3f d = b - a;
    const float den = n.dotProduct(d);
    if (den == 0.0f)
        return 0;
    const float t = -n.dotProduct(a - p0) / den;
    if (!(t >= 0.0f && t <= 1.0f))
        return 0;
    out = a + d * t;
    return 1;
}

std::array<int, 2> pickPixel(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {0, 0};
    return {std::clamp(x, 0, width - 1), std::clamp(height - y, 0, height - 1)};
}

int roundToPixel(double coordinate)
{
    return static_cast<int>(std::lround(coordinate));
}

} // namespace tovikView3DGeometry
