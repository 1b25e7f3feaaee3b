/*
 * Computes the boxes, planes, rotations and shader numbers of the ray-cast view from plain
 * arguments, keeping no state between calls. checkedBox builds the boxes that cursorFollowingBox
 * returns, and boxVertices spreads a box into face corners. The plane functions rest on
 * normalised, which refuses lengths that cannot be divided by, and fromRows assembles their
 * matrices. The last functions turn a quaternion, a raw level and a step setting into what the
 * renderer and shaders use.
 */
#include "tovikRayCastGeometry.h"

#include <cmath>

namespace tovikRayCastGeometry {

namespace {
// Lengths below this are treated as zero when normalising.
const float kTiny = 1.0e-12f;

// On failure v is left as it was and the caller chooses the fallback. The test is written as a
// negated comparison so that a NaN length fails too.
bool normalised(vmath::Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > kTiny) || !std::isfinite(length))
        return false;
    v = vmath::Vector3f(v.x / length, v.y / length, v.z / length);
    return true;
}

vmath::Vector3f cross(const vmath::Vector3f& a, const vmath::Vector3f& b)
{
    return vmath::Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A matrix from three rows of a 3 x 3 block.
vmath::Matrix4f fromRows(const vmath::Vector3f& r0, const vmath::Vector3f& r1, const vmath::Vector3f& r2)
{
    // The default matrix is the identity, so the fourth row and column need no writing. Element
    // (row, column) lies at column * 4 + row.
    vmath::Matrix4f m;
    const vmath::Vector3f rows[3] = {r0, r1, r2};
    for (int r = 0; r < 3; ++r) {
        m.data[0 * 4 + r] = rows[r].x;
        m.data[1 * 4 + r] = rows[r].y;
        m.data[2 * 4 + r] = rows[r].z;
    }
    return m;
}

float sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}
}

Box checkedBox(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront)
{
    // Just exact equality is changed, and the order of the bounds is not checked: the default box
    // itself has zBack above zFront. xLeft = xRight = 1 gives xLeft = 0.99.
    Box box;
    box.xLeft = xLeft == xRight ? xLeft - 0.01f : xLeft;
    box.xRight = xRight;
    box.yBottom = yBottom == yTop ? yBottom - 0.01f : yBottom;
    box.yTop = yTop;
    box.zBack = zBack == zFront ? zBack - 0.01f : zBack;
    box.zFront = zFront;
    return box;
}

std::array<vmath::Vector3f, 24> boxVertices(const Box& b)
{
    using V = vmath::Vector3f;
    // Each of the eight corners appears three times, once for each face that meets there. The
    // order within a face runs round its edge, which a triangle fan needs.
    return {// x = xLeft
            V(b.xLeft, b.yBottom, b.zFront), V(b.xLeft, b.yBottom, b.zBack), V(b.xLeft, b.yTop, b.zBack),
            V(b.xLeft, b.yTop, b.zFront),
            // z = zBack
            V(b.xLeft, b.yTop, b.zBack), V(b.xLeft, b.yBottom, b.zBack), V(b.xRight, b.yBottom, b.zBack),
            V(b.xRight, b.yTop, b.zBack),
            // x = xRight
            V(b.xRight, b.yTop, b.zFront), V(b.xRight, b.yTop, b.zBack), V(b.xRight, b.yBottom, b.zBack),
            V(b.xRight, b.yBottom, b.zFront),
            // z = zFront
            V(b.xRight, b.yTop, b.zFront), V(b.xRight, b.yBottom, b.zFront), V(b.xLeft, b.yBottom, b.zFront),
            V(b.xLeft, b.yTop, b.zFront),
            // y = yBottom
            V(b.xLeft, b.yBottom, b.zFront), V(b.xRight, b.yBottom, b.zFront), V(b.xRight, b.yBottom, b.zBack),
            V(b.xLeft, b.yBottom, b.zBack),
            // y = yTop
            V(b.xLeft, b.yTop, b.zFront), V(b.xLeft, b.yTop, b.zBack), V(b.xRight, b.yTop, b.zBack),
            V(b.xRight, b.yTop, b.zFront)};
}

bool cursorFollowingBox(int focusedViewIndex, const vmath::Vector3f& c, const vmath::Vector3f& a, Box& box)
{
    auto unscaled = [](float value, float scale) { return scale != 0.0f ? value / scale : value; };
    switch (focusedViewIndex) {
    case 1:
        // The cursor's z becomes zBack while zFront stays at -1: c.z = 0.25 with a.z = 0.5 gives a
        // box from -1 to 0.5 along z.
        box = checkedBox(-1, 1, -1, 1, unscaled(c.z, a.z), -1);
        return true;
    case 2:
        box = checkedBox(-1, unscaled(c.x, a.x), -1, 1, 1, -1);
        return true;
    case 3:
        box = checkedBox(-1, 1, unscaled(c.y, a.y), 1, 1, -1);
        return true;
    default:
        return false;
    }
}

vmath::Vector4f texturePlane(const vmath::Vector3f& point, const vmath::Vector3f& normal, const vmath::Vector4f& s)
{
    // A scaled point is P = 2s(T - 0.5), so N . P varies with T as (N * s) . T. That is why the
    // normal is multiplied by the scale, not divided by it.
    vmath::Vector3f n(normal.x * s.x, normal.y * s.y, normal.z * s.z);
    if (!normalised(n))
        return vmath::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // A point at 0.25 with scale 0.5 gives 0.75. A scale of 0 gives the middle of the texture
    // instead of a division by zero.
    auto tex = [](float p, float scale) {
        return scale != 0.0f ? static_cast<float>(static_cast<double>(p) / (2.0 * scale) + 0.5) : 0.5f;
    };
    const vmath::Vector3f t(tex(point.x, s.x), tex(point.y, s.y), tex(point.z, s.z));
    return vmath::Vector4f(n.x, n.y, n.z, -(n.x * t.x + n.y * t.y + n.z * t.z));
}

vmath::Matrix4f planeViewRotation(const vmath::Vector3f& normal)
{
    vmath::Vector3f n = normal;
    if (!normalised(n))
        return vmath::Matrix4f();
    vmath::Vector3f u(1.0f, 0.0f, 0.0f), v(0.0f, 1.0f, 0.0f);
    vmath::Matrix4f second;
    if (std::fabs(n.x) > 0.0f) {
        // This is the x axis less its part along n. For n = (0.6, 0, 0.8) it is (0.64, 0, -0.48),
        // normalised to (0.8, 0, -0.6), and v becomes (0, 1, 0). For n along x nothing is left and
        // the y axis steps in.
        u = vmath::Vector3f(1.0f - n.x * n.x, -n.x * n.y, -n.x * n.z);
        if (!normalised(u))
            u = vmath::Vector3f(0.0f, 1.0f, 0.0f);
        v = cross(n, u);
        normalised(v);
        const float p = std::sqrt(u.z * u.z + n.z * n.z);
        if (p > kTiny)
            second = fromRows(vmath::Vector3f(sign(u.x), 0, 0), vmath::Vector3f(0, 1, 0),
                              vmath::Vector3f(u.z / p, 0, n.z / p));
    } else if (std::fabs(n.y) > 0.0f) {
        // n.x is 0 here, so the x axis is already perpendicular to n and stays as u.
        v = cross(n, u);
        normalised(v);
        const float p = std::sqrt(v.y * v.y + n.y * n.y), q = std::sqrt(v.z * v.z + n.z * n.z);
        if (p > kTiny && q > kTiny)
            second = fromRows(vmath::Vector3f(1, 0, 0), vmath::Vector3f(0, v.y / p, n.y / p),
                              vmath::Vector3f(0, v.z / q, n.z / q));
    } else {
        // n lies along z and u and v are still the x and y axes, so p and q are 1 and this factor
        // is the identity.
        const float p = std::sqrt(u.x * u.x + v.x * v.x), q = std::sqrt(u.y * u.y + v.y * v.y);
        second = fromRows(vmath::Vector3f(u.x / p, v.x / p, 0), vmath::Vector3f(u.y / q, v.y / q, 0),
                          vmath::Vector3f(0, 0, 1));
    }
    // With column vectors the right-hand factor acts first: the point is expressed along u, v and
    // n, then second is applied.
    return second * fromRows(u, v, n);
}

vmath::Matrix4f rotationOfQuaternion(const vmath::Quaternion<float>& quaternion)
{
    const double length = std::sqrt(static_cast<double>(quaternion.lengthSq()));
    vmath::Matrix4f m;
    if (!(length > 1e-12) || !std::isfinite(length))
        return m;
    const float w = static_cast<float>(quaternion.w / length), x = static_cast<float>(quaternion.v.x / length),
                y = static_cast<float>(quaternion.v.y / length), z = static_cast<float>(quaternion.v.z / length);
    // These formulas hold for a unit quaternion only, hence the division by the length above. w =
    // z = 1 with x = y = 0 is scaled to 0.7071 each and gives data[0] = 0, data[1] = 1 and data[4]
    // = -1, a quarter turn from x to y.
    m.data[0] = 1 - 2 * (y * y + z * z);
    m.data[1] = 2 * (x * y + z * w);
    m.data[2] = 2 * (x * z - y * w);
    m.data[4] = 2 * (x * y - z * w);
    m.data[5] = 1 - 2 * (x * x + z * z);
    m.data[6] = 2 * (y * z + x * w);
    m.data[8] = 2 * (x * z + y * w);
    m.data[9] = 2 * (y * z - x * w);
    m.data[10] = 1 - 2 * (x * x + y * y);
    return m;
}

float normalisedThreshold(const std::uint16_t* table, std::size_t tableSize, int level, int bitsAllocated)
{
    // Corrected before the shift below, which is undefined for a negative count. 12 bits give 4095
    // levels.
    if (bitsAllocated < 1 || bitsAllocated > 16)
        bitsAllocated = 16;
    const double levels = static_cast<double>((1u << bitsAllocated) - 1u);
    if (level < 0)
        level = 0;
    double value = level;
    if (table != nullptr && tableSize > 0) {
        // A level past the table takes its last entry: 5000 in a table of 4096 reads index 4095.
        // With 12 bits a table value of 819 gives 0.2.
        const std::size_t index
            = static_cast<std::size_t>(level) < tableSize ? static_cast<std::size_t>(level) : tableSize - 1;
        value = table[index];
    }
    return static_cast<float>(value / levels);
}

int stepsMode(int steps, bool fixedLowStepsActive, bool fixedLowStepsEnabled)
{
    // Both flags are needed, and then steps is ignored. Otherwise a setting of 3 gives 300 and the
    // capped maximum gives 1 000 000.
    if (fixedLowStepsActive && fixedLowStepsEnabled)
        return 50;
    // The view's steps slot sends combo-box indices (0 .. 15); a larger
    // value is kept from overflowing the count.
    return steps > 0 ? (steps < 10000 ? steps : 10000) * 100 : 0;
}

} // namespace tovikRayCastGeometry
