// The geometry of the 3D ray cast without GL: the box, the cutting plane in
// texture coordinates, the plane view, quaternion rotations, thresholds and
// step counts.
#include "tovikRayCastGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace g = tovikRayCastGeometry;

namespace {
vmath::Vector3f apply(const vmath::Matrix4f& m, const vmath::Vector3f& v)
{
    const vmath::Vector4f q = m * vmath::Vector4f(v.x, v.y, v.z, 1.0f);
    return vmath::Vector3f(q.x, q.y, q.z);
}

void expectNear(const vmath::Vector3f& a, const vmath::Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
}

TEST(RayCastGeometry, EqualBoundsAreSeparatedAndFacesWindOutwards)
{
    const g::Box flat = g::checkedBox(0, 0, 0.5f, 0.5f, -1, -1);
    EXPECT_FLOAT_EQ(flat.xLeft, -0.01f);
    EXPECT_FLOAT_EQ(flat.xRight, 0.0f);
    EXPECT_FLOAT_EQ(flat.yBottom, 0.49f);
    EXPECT_FLOAT_EQ(flat.zBack, -1.01f);

    // Each face of the default box: its normal by the right-hand rule of
    // its fan points away from the centre.
    const std::array<vmath::Vector3f, 24> v = g::boxVertices(g::Box());
    for (int face = 0; face < 6; ++face) {
        const vmath::Vector3f a = v[face * 4], b = v[face * 4 + 1], c = v[face * 4 + 2];
        const vmath::Vector3f u(b.x - a.x, b.y - a.y, b.z - a.z), w(c.x - a.x, c.y - a.y, c.z - a.z);
        const vmath::Vector3f n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        const vmath::Vector3f centre((a.x + c.x) / 2, (a.y + c.y) / 2, (a.z + c.z) / 2);
        EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "face " << face;
    }
}

TEST(RayCastGeometry, BoxFollowsTheCursorAlongTheFocusedView)
{
    const vmath::Vector3f c(0.25f, -0.3f, 0.2f), a(1.0f, 1.0f, 0.5f);
    struct Case {
        int view;
        g::Box expected;
    };
    g::Box axial, sagittal, coronal;
    axial.zBack = 0.4f;
    sagittal.xRight = 0.25f;
    coronal.yBottom = -0.3f;
    for (const Case& k : {Case{1, axial}, Case{2, sagittal}, Case{3, coronal}}) {
        g::Box b;
        ASSERT_TRUE(g::cursorFollowingBox(k.view, c, a, b));
        EXPECT_FLOAT_EQ(b.xLeft, k.expected.xLeft);
        EXPECT_FLOAT_EQ(b.xRight, k.expected.xRight);
        EXPECT_FLOAT_EQ(b.yBottom, k.expected.yBottom);
        EXPECT_FLOAT_EQ(b.yTop, k.expected.yTop);
        EXPECT_FLOAT_EQ(b.zBack, k.expected.zBack);
        EXPECT_FLOAT_EQ(b.zFront, k.expected.zFront);
    }
    g::Box unchanged;
    unchanged.xLeft = 0.5f;
    EXPECT_FALSE(g::cursorFollowingBox(0, c, a, unchanged));
    EXPECT_FALSE(g::cursorFollowingBox(-1, c, a, unchanged));
    EXPECT_FLOAT_EQ(unchanged.xLeft, 0.5f);
    // A zero scale factor divides nothing.
    g::Box b;
    ASSERT_TRUE(g::cursorFollowingBox(1, c, vmath::Vector3f(1, 1, 0), b));
    EXPECT_FLOAT_EQ(b.zBack, 0.2f);
}

// The same physical plane in texture coordinates: a point of the plane,
// moved along any direction within the plane, stays on it, and the side
// cut away is the one the normal points to.
TEST(RayCastGeometry, TexturePlaneCutsThePhysicalPlaneOfANonCubicVolume)
{
    const vmath::Vector4f s(1.0f, 0.5f, 0.25f, 1.0f);
    const vmath::Vector3f point(0.2f, -0.1f, 0.05f), normal(0.3f, 0.8f, -0.52f);
    const vmath::Vector4f plane = g::texturePlane(point, normal, s);
    EXPECT_NEAR(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z, 1.0f, 1e-6f);
    auto side = [&](const vmath::Vector3f& scaled) {
        // scaled cube coordinates -> texture coordinates
        const vmath::Vector3f t(scaled.x / (2 * s.x) + 0.5f, scaled.y / (2 * s.y) + 0.5f, scaled.z / (2 * s.z) + 0.5f);
        return plane.x * t.x + plane.y * t.y + plane.z * t.z + plane.w;
    };
    EXPECT_NEAR(side(point), 0.0f, 1e-6f);
    // Two directions perpendicular to the normal in scaled coordinates.
    const vmath::Vector3f d1(0.8f, -0.3f, 0.0f), d2(0.52f, 0.0f, 0.3f);
    for (float t : {-0.1f, 0.07f})
        for (const vmath::Vector3f& d : {d1, d2})
            EXPECT_NEAR(side(vmath::Vector3f(point.x + t * d.x, point.y + t * d.y, point.z + t * d.z)), 0.0f, 1e-6f);
    EXPECT_GT(side(vmath::Vector3f(point.x + 0.01f * normal.x, point.y + 0.01f * normal.y, point.z + 0.01f * normal.z)),
              0.0f);
    // A normal that vanishes cuts nothing.
    const vmath::Vector4f none = g::texturePlane(point, vmath::Vector3f(0, 0, 0), s);
    EXPECT_EQ(none, vmath::Vector4f(0, 0, 0, 0));
}

TEST(RayCastGeometry, PlaneViewOfAxisNormals)
{
    // No x component, non-zero y: the second factor undoes the first.
    EXPECT_EQ(g::planeViewRotation(vmath::Vector3f(0, 0.6f, 0.8f)), vmath::Matrix4f());
    EXPECT_EQ(g::planeViewRotation(vmath::Vector3f(0, 0, 1)), vmath::Matrix4f());
    EXPECT_EQ(g::planeViewRotation(vmath::Vector3f(0, 0, 0)), vmath::Matrix4f());
    // Along x the view looks down the normal: it becomes the eye's z axis,
    // without any not-a-number.
    const vmath::Matrix4f m = g::planeViewRotation(vmath::Vector3f(2, 0, 0));
    expectNear(apply(m, vmath::Vector3f(1, 0, 0)), vmath::Vector3f(0, 0, 1));
    for (float e : m.data)
        EXPECT_TRUE(std::isfinite(e));
    // An oblique normal keeps every element finite too.
    for (float e : g::planeViewRotation(vmath::Vector3f(0.3f, -0.4f, 0.0f)).data)
        EXPECT_TRUE(std::isfinite(e));
}

TEST(RayCastGeometry, QuaternionsAreNormalisedBeforeTheirMatrix)
{
    const float h = std::sqrt(0.5f);
    // A quarter turn about y, given at three times unit length.
    const vmath::Matrix4f m = g::rotationOfQuaternion(vmath::Quaternion<float>(3 * h, 0, 3 * h, 0));
    expectNear(apply(m, vmath::Vector3f(1, 0, 0)), vmath::Vector3f(0, 0, -1));
    expectNear(apply(m, vmath::Vector3f(0, 0, 1)), vmath::Vector3f(1, 0, 0));
    expectNear(apply(m, vmath::Vector3f(0, 1, 0)), vmath::Vector3f(0, 1, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(g::rotationOfQuaternion(vmath::Quaternion<float>(0, 0, 0, 0)), vmath::Matrix4f());
    EXPECT_EQ(g::rotationOfQuaternion(vmath::Quaternion<float>(nan, 0, 0, 0)), vmath::Matrix4f());
}

TEST(RayCastGeometry, ThresholdLevelsAreClampedToTheTable)
{
    std::uint16_t table[4096];
    for (int i = 0; i < 4096; ++i)
        table[i] = static_cast<std::uint16_t>(i / 2);
    struct Case {
        int level, bits;
        float expected;
    };
    const Case cases[] = {
        {4094, 12, 2047.0f / 4095.0f}, // the equalised value over 2^bits - 1
        {4094, 16, 2047.0f / 65535.0f},
        {100000, 16, 2047.0f / 65535.0f}, // beyond the table: its last entry
        {-5, 16, 0.0f},
        {10, 0, 5.0f / 65535.0f}, // no bit count: 16 bits
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(g::normalisedThreshold(table, 4096, c.level, c.bits), c.expected) << c.level;
    EXPECT_FLOAT_EQ(g::normalisedThreshold(nullptr, 0, 300, 16), 300.0f / 65535.0f);
}

TEST(RayCastGeometry, StepsMode)
{
    EXPECT_EQ(g::stepsMode(0, false, false), 0);
    EXPECT_EQ(g::stepsMode(5, false, true), 500);
    EXPECT_EQ(g::stepsMode(13, true, false), 1300);
    EXPECT_EQ(g::stepsMode(13, true, true), 50);
    EXPECT_EQ(g::stepsMode(-3, false, false), 0);
    EXPECT_EQ(g::stepsMode(std::numeric_limits<int>::max(), false, false), 1000000);
}
