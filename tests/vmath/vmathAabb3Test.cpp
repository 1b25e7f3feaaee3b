/*
 * Checks an axis-aligned box held as two corners, min and max, in double and in float. The typed
 * tests build boxes through the fixture, read size, extent, centre and corners, then send boxes
 * through matrices by operator*, transform and transformed. A transformed box is the bounds of the
 * eight moved corners after division by w, so it can be larger than the turned shape. The last
 * test covers the corner index limit.
 */
#include "vmathTestRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vmath;

namespace {

template <typename T> class Aabb3Test : public ::testing::Test {
protected:
    // Stores the corners as given without sorting them, so that tests can build inverted boxes.
    static Aabb3<T> box(T x0, T y0, T z0, T x1, T y1, T z1)
    {
        Aabb3<T> b;
        b.min = Vector3<T>(x0, y0, z0);
        b.max = Vector3<T>(x1, y1, z1);
        return b;
    }
};
using FloatingTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Aabb3Test, FloatingTypes);

TYPED_TEST(Aabb3Test, EmptyBoxAndValidity)
{
    using T = TypeParam;
    using V = Vector3<T>;
    // A new box is inverted, min (1, 1, 1) and max (-1, -1, -1), so its size is -1 - 1 = -2 on an
    // axis while its centre is still 0.
    Aabb3<T> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.size(), V(-2, -2, -2));
    EXPECT_EQ(empty.extent(), V(-1, -1, -1));
    EXPECT_EQ(empty.center(), V(0, 0, 0));

    Aabb3<T> point = TestFixture::box(1, 2, 3, 1, 2, 3);
    // Validity allows max equal to min: a single point is a valid box of size 0.
    EXPECT_TRUE(point.valid());
    EXPECT_EQ(point.size(), V(0, 0, 0));
    point.invalidate();
    EXPECT_FALSE(point.valid());
    EXPECT_EQ(point.min, V(1, 1, 1));
    EXPECT_EQ(point.max, V(-1, -1, -1));

    // Any one axis with max < min makes the box invalid.
    EXPECT_FALSE(TestFixture::box(0, 0, 0, -1, 1, 1).valid());
    EXPECT_FALSE(TestFixture::box(0, 0, 0, 1, -1, 1).valid());
    EXPECT_FALSE(TestFixture::box(0, 0, 0, 1, 1, -1).valid());
}

TYPED_TEST(Aabb3Test, SizesAndCorners)
{
    using T = TypeParam;
    using V = Vector3<T>;
    const Aabb3<T> b = TestFixture::box(0, 0, 0, 1, 2, 3);
    EXPECT_EQ(b.size(), V(1, 2, 3));
    EXPECT_EQ(b.extent(), V(0.5, 1, 1.5));
    EXPECT_EQ(b.center(), V(0.5, 1, 1.5));
    // Bit 0 picks x from min, bit 1 y, bit 2 z.
    const V corners[8]
        = {V(1, 2, 3), V(0, 2, 3), V(1, 0, 3), V(0, 0, 3), V(1, 2, 0), V(0, 2, 0), V(1, 0, 0), V(0, 0, 0)};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(b.point(i), corners[i]) << i;
}

TYPED_TEST(Aabb3Test, TransformedBoxes)
{
    using T = TypeParam;
    using Box = Aabb3<T>;
    struct Case {
        const char* name;
        Box in;
        Matrix4<T> m;
        Box out;
    };
    Matrix4<T> shift;
    shift.setTranslation(1, 0, 0);
    // The bottom-right element becomes w for a point: with 2 there, corner (2, 2, 2) ends at (1,
    // 1, 1).
    Matrix4<T> halfW;
    halfW(4, 4) = 2;
    // The turn sends x 0..1 to y -1..0, so the old max corner supplies the new min y; moving min
    // and max alone would give an inverted box.
    Matrix4<T> quarterTurn = matrixFromRows<T>({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Case cases[] = {
        {"identity", TestFixture::box(0, 0, 0, 1, 2, 3), Matrix4<T>(), TestFixture::box(0, 0, 0, 1, 2, 3)},
        {"translation", TestFixture::box(0, 0, 0, 1, 2, 3), shift, TestFixture::box(1, 0, 0, 2, 2, 3)},
        {"w of 2 divides", TestFixture::box(0, 0, 0, 2, 2, 2), halfW, TestFixture::box(0, 0, 0, 1, 1, 1)},
        {"(x, y, z) to (y, -x, z)", TestFixture::box(0, 0, 0, 1, 2, 3), quarterTurn,
         TestFixture::box(0, -1, 0, 2, 0, 3)},
        {"empty box through its corners", Box(), Matrix4<T>(), TestFixture::box(-1, -1, -1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        const Box r = c.in * c.m;
        EXPECT_EQ(r.min, c.out.min) << c.name << " " << r.min.toString();
        EXPECT_EQ(r.max, c.out.max) << c.name << " " << r.max.toString();
        // Holds for the empty box too: its corners still span -1..1, so a transform makes it
        // valid. Emptiness has to be tested before transforming.
        EXPECT_TRUE(r.valid()) << c.name;
        // transform reads all eight corners before it changes the box.
        Box inPlace = c.in;
        inPlace.transform(c.m);
        EXPECT_EQ(inPlace.min, r.min) << c.name;
        EXPECT_EQ(inPlace.max, r.max) << c.name;
        const Box t = c.in.transformed(c.m);
        EXPECT_EQ(t.max, r.max) << c.name;
    }

    // A rotation by 45 degrees about z widens the unit cube to the box
    // around its turned corners.
    const Box cube = TestFixture::box(-1, -1, -1, 1, 1, 1);
    // Corner (1, 1) lands on (0, sqrt 2). Turning the result back would give -2..2, not the unit
    // cube, since only the bounds are kept.
    const Box turned = cube * Matrix4<T>::createEulerRotation(0, 0, 45);
    const T r2 = std::sqrt(T(2));
    EXPECT_EQ(turned.min, Vector3<T>(-r2, -r2, -1));
    EXPECT_EQ(turned.max, Vector3<T>(r2, r2, 1));
}

TYPED_TEST(Aabb3Test, PerspectiveDivisionAndPointsAtInfinity)
{
    using T = TypeParam;
    // Under a projection every corner is divided by its own w.
    const Matrix4<T> p = Matrix4<T>::createFrustum(-1, 1, -1, 1, 1, 3);
    const Aabb3<T> nearFace = TestFixture::box(-1, -1, -1, 1, 1, -1);
    const Aabb3<T> projected = nearFace * p;
    EXPECT_EQ(projected.min, Vector3<T>(-1, -1, -1));
    EXPECT_EQ(projected.max, Vector3<T>(1, 1, -1));
    const Aabb3<T> farFace = TestFixture::box(-3, -3, -3, 3, 3, -3) * p;
    EXPECT_EQ(farFace.min, Vector3<T>(-1, -1, 1));
    EXPECT_EQ(farFace.max, Vector3<T>(1, 1, 1));

    // A w of 0 leaves the corner undivided.
    Matrix4<T> flat;
    flat(4, 4) = 0;
    const Aabb3<T> atInfinity = TestFixture::box(0, 0, 0, 1, 2, 3) * flat;
    EXPECT_EQ(atInfinity.max, Vector3<T>(1, 2, 3));
    EXPECT_EQ(atInfinity.min, Vector3<T>(0, 0, 0));
}

TEST(Aabb3DeathTest, CornerIndexAboveSevenFailsTheAssertion)
{
    // The threadsafe style runs the test binary afresh for the dying child instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Aabb3<double> b;
    // The pattern contains the asserted expression itself, so it depends on the parameter's name
    // and on assertions being compiled in.
    EXPECT_DEATH(b.point(8), "Assertion `i < 8' failed");
    const Aabb3<float> f;
    // -1 wraps to the largest unsigned value, so the upper bound alone catches it.
    EXPECT_DEATH(f.point(unsigned(-1)), "Assertion `i < 8' failed");
}

} // namespace
