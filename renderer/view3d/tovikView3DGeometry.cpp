/*
 * Matrix and point arithmetic that works on its arguments alone and keeps no state. The depth
 * functions form a chain: transformCubeCorners feeds depthRangeOfPoints, depthRangeProjection
 * turns that range into a matrix, and windowAspect is multiplied on the left so that it scales the
 * projected x or y. In the other direction unprojectScreenPoint inverts a matrix to bring one
 * window point back. Degenerate input, such as an empty window or a singular matrix, leaves by an
 * early return before the division it would spoil.
 */
#include "tovikView3DGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovikView3DGeometry {

void computeDepthRange(const vmath::Matrix4f& m, float& zmax, float& zmin)
{
    const std::array<vmath::Vector3f, 9> corners = transformCubeCorners(m);
    // Reads just the first eight entries, so the centre at index 8 does not count. Under the
    // identity the result is zmax 1 and zmin -1.
    depthRangeOfPoints(corners.data(), zmax, zmin);
}

std::array<vmath::Vector3f, 9> transformCubeCorners(const vmath::Matrix4f& m)
{
    std::array<vmath::Vector3f, 9> out;
    for (int k = 0; k < 9; ++k) {
        // Index 8 has bits 0 to 2 clear and would otherwise repeat corner 0. Index 5 (binary 101)
        // gives (1, -1, 1).
        const bool centre = k == 8;
        const float x = centre ? 0.0f : (k & 1) ? 1.0f : -1.0f;
        const float y = centre ? 0.0f : (k & 2) ? 1.0f : -1.0f;
        const float z = centre ? 0.0f : (k & 4) ? 1.0f : -1.0f;
        for (int row = 0; row < 3; ++row)
            out[k][row] = m.data[row] * x + m.data[4 + row] * y + m.data[8 + row] * z + m.data[12 + row];
    }
    return out;
}

void depthRangeOfPoints(const vmath::Vector3f* points, float& zmax, float& zmin)
{
    zmax = -100.0f;
    zmin = 100.0f;
    for (int k = 0; k < 8; ++k) {
        zmax = std::max(zmax, points[k].z);
        zmin = std::min(zmin, points[k].z);
    }
}

vmath::Matrix4f depthRangeProjection(float zmax, float zmin)
{
    vmath::Matrix4f p;
    const float range = zmax - zmin;
    // Negated so that a NaN range also takes this exit.
    if (!(range > 0.0f))
        return p;
    // With zmax 3 and zmin 1 the two elements are -1 and 2, so eye z 3 lands on -1 and eye z 1 on
    // +1.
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

vmath::Matrix4f boxDepthProjection(const vmath::Matrix4f& modelView, int width, int height)
{
    return windowAspect(width, height) * boxDepthProjection(modelView);
}

vmath::Matrix4f windowAspect(int width, int height)
{
    vmath::Matrix4f m;
    if (width <= 0 || height <= 0)
        return m;
    // A window of 800 x 400 scales x by 0.5, so eye x from -2 to 2 fits across it while y still
    // shows -1 to 1.
    if (width > height)
        m.data[0] = static_cast<float>(height) / static_cast<float>(width);
    else
        m.data[5] = static_cast<float>(width) / static_cast<float>(height);
    return m;
}

std::array<int, 4> windowViewport(int width, int height)
{
    return {0, 0, width, height};
}

vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                               const std::array<int, 4>& viewport)
{
    vmath::Vector3f point(0.0f, 0.0f, 0.0f);
    // The returned flag can be dropped: on failure the point keeps the origin set above.
    unprojectScreenPoint(x, y, depth, m, viewport, point);
    return point;
}

bool unprojectScreenPoint(float x, float y, float depth, const vmath::Matrix4f& m, const std::array<int, 4>& viewport,
                          vmath::Vector3f& out)
{
    if (viewport[2] == 0 || viewport[3] == 0)
        return false;
    const float determinant = m.det();
    // A NaN or overflowed determinant is turned away too, since its inverse would carry non-finite
    // values into the point.
    if (determinant == 0.0f || !std::isfinite(determinant))
        return false;
    const vmath::Matrix4f inverse = m.inverse();
    // In a 200 x 100 viewport at the origin, window point (150, 25) with depth 0.5 becomes (0.5,
    // -0.5, 0, 1).
    const vmath::Vector4f p(2.0f * (x - static_cast<float>(viewport[0])) / static_cast<float>(viewport[2]) - 1.0f,
                            2.0f * (y - static_cast<float>(viewport[1])) / static_cast<float>(viewport[3]) - 1.0f,
                            2.0f * depth - 1.0f, 1.0f);
    const vmath::Vector4f q = inverse * p;
    if (q.w == 0.0f)
        return false;
    out = q.w == 1.0f ? vmath::Vector3f(q.x, q.y, q.z) : vmath::Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
    return true;
}

vmath::Vector3f normalizedCross(const vmath::Vector3f& a, const vmath::Vector3f& b)
{
    vmath::Vector3f c = a.crossProduct(b);
    const float length = c.length();
    if (length > std::numeric_limits<float>::min())
        c = c / length;
    return c;
}

bool isInsideBox(const vmath::Vector3f& p, const vmath::Vector4f& scale)
{
    const float margin = 0.01f;
    return std::fabs(p.x) <= scale.x + margin && std::fabs(p.y) <= scale.y + margin
        && std::fabs(p.z) <= scale.z + margin;
}

bool isInsideViewport(const std::array<int, 4>& viewport, float x, float y)
{
    const float vx = static_cast<float>(viewport[0]), vy = static_cast<float>(viewport[1]);
    return x >= vx && x <= vx + static_cast<float>(viewport[2]) && y >= vy && y <= vy + static_cast<float>(viewport[3]);
}

vmath::Vector2<float> toViewportFraction(const std::array<int, 4>& viewport, float x, float y)
{
    if (viewport[2] == 0 || viewport[3] == 0)
        return vmath::Vector2<float>(0.0f, 0.0f);
    return vmath::Vector2<float>((x - static_cast<float>(viewport[0])) / static_cast<float>(viewport[2]),
                                 (y - static_cast<float>(viewport[1])) / static_cast<float>(viewport[3]));
}

int intersectSegmentPlane(const vmath::Vector3f& n, const vmath::Vector3f& p0, const vmath::Vector3f& a,
                          const vmath::Vector3f& b, vmath::Vector3f& out)
{
    const vmath::Vector3f d = b - a;
    const float den = n.dotProduct(d);
    if (den == 0.0f)
        return 0;
    // Solves n . (a + t d - p0) = 0 for t; the length of n cancels, so it need not be a unit
    // vector. With n = (0, 0, 1), p0 at the origin, a.z = -1 and b.z = 3, den is 4 and t is 0.25.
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
    // The early return above keeps both upper bounds at 0 or more, as std::clamp requires. With
    // height 100, y 0 reads row 99 and y 120 gives -21, held at row 0.
    return {std::clamp(x, 0, width - 1), std::clamp(height - 1 - y, 0, height - 1)};
}

int roundToPixel(double coordinate)
{
    return static_cast<int>(std::lround(coordinate));
}

} // namespace tovikView3DGeometry
