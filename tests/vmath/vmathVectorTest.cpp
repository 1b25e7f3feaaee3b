/*
 * Compares the results of the vector templates with values worked out by hand. The typed tests
 * repeat exact arithmetic in double, float and int; the plain tests cover what hangs on the
 * element type, such as truncation, tolerance, NaN and text. Vector comparisons go through the
 * vectors' own tolerant operator==, so the tolerance test underpins the others, while NaN,
 * infinities and the sign of zero are checked on single components. The tests share no state, and
 * the last one expects child processes to abort.
 */
#include "vmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vmath;

namespace {

// An empty fixture: it just carries the element type into the typed tests as TypeParam.
template <typename T> class VectorElementTest : public ::testing::Test {
};
using ElementTypes = ::testing::Types<double, float, int>;
TYPED_TEST_SUITE(VectorElementTest, ElementTypes);

// Small integers keep every result exact in all three element types, so a
// wrong component, a dot product in place of a component-wise one or a
// scalar applied to one component only shows as an exact mismatch.
TYPED_TEST(VectorElementTest, ArithmeticIsComponentWise)
{
    using T = TypeParam;
    const Vector3<T> a(T(6), T(-8), T(12));
    const Vector3<T> b(T(2), T(4), T(-3));

    EXPECT_EQ(a + b, Vector3<T>(T(8), T(-4), T(9)));
    EXPECT_EQ(a - b, Vector3<T>(T(4), T(-12), T(15)));
    // A dot product would give 12 - 32 - 36 = -56 here, so it cannot pass for the component-wise
    // result.
    EXPECT_EQ(a * b, Vector3<T>(T(12), T(-32), T(-36)));
    // The quotients are whole (6/2, -8/4, 12/-3), as int division would drop a remainder.
    EXPECT_EQ(a / b, Vector3<T>(T(3), T(-2), T(-4)));
    EXPECT_EQ(a + T(1), Vector3<T>(T(7), T(-7), T(13)));
    EXPECT_EQ(a - T(1), Vector3<T>(T(5), T(-9), T(11)));
    EXPECT_EQ(a * T(2), Vector3<T>(T(12), T(-16), T(24)));
    EXPECT_EQ(a / T(2), Vector3<T>(T(3), T(-4), T(6)));
    EXPECT_EQ(-a, Vector3<T>(T(-6), T(8), T(-12)));

    Vector3<T> c = a;
    (c += b) *= T(2);
    // (6 + 2) * 2 = 16, and likewise -8 and 18. The doubling reaches c because += yields c itself;
    // on a returned copy it would be lost.
    EXPECT_EQ(c, Vector3<T>(T(16), T(-8), T(18)));
    c -= b;
    c /= Vector3<T>(T(2), T(2), T(3));
    // The subtraction leaves (14, -12, 21), which the last divisor takes to (7, -6, 7).
    EXPECT_EQ(c, Vector3<T>(T(7), T(-6), T(7)));

    const Vector4<T> p(T(1), T(2), T(3), T(4));
    EXPECT_EQ(p * p, Vector4<T>(T(1), T(4), T(9), T(16)));
    // The minus binds before the sum: -1 + 1 = 0, where -(1 + 1) would be -2.
    EXPECT_EQ(-p + T(1), Vector4<T>(T(0), T(-1), T(-2), T(-3)));
    const Vector2<T> u(T(3), T(-4));
    EXPECT_EQ(u * u - u, Vector2<T>(T(6), T(20)));
    EXPECT_EQ(u.lengthSq(), T(25));
    EXPECT_EQ(u.length(), T(5));
}

TYPED_TEST(VectorElementTest, SubscriptAndElementPointerReachEveryComponent)
{
    using T = TypeParam;
    Vector4<T> v(T(1), T(2), T(3), T(4));
    v[2] = T(7);
    T* p = v;
    EXPECT_EQ(p[0], T(1));
    // The 7 was written through the subscript before the pointer was taken, so both must address
    // the same component.
    EXPECT_EQ(p[2], T(7));
    EXPECT_EQ(p[3], T(4));
    // Reads three elements from the pointer; the fourth, 4, is left out.
    const Vector3<T> c(p);
    EXPECT_EQ(c, Vector3<T>(T(1), T(2), T(7)));
    const Vector2<T> two(T(5), T(6));
    EXPECT_EQ(static_cast<const T*>(two)[1], T(6));
    EXPECT_EQ(two[0], T(5));
}

TYPED_TEST(VectorElementTest, CrossAndDotProducts)
{
    using T = TypeParam;
    const Vector3<T> ex(T(1), T(0), T(0)), ey(T(0), T(1), T(0)), ez(T(0), T(0), T(1));
    EXPECT_EQ(ex.crossProduct(ey), ez);
    // Swapping the operands flips the sign; this also covers the static form beside the member
    // form.
    EXPECT_EQ(Vector3<T>::crossProduct(ey, ex), -ez);
    const Vector3<T> a(T(2), T(3), T(4)), b(T(5), T(6), T(7));
    // (3*7 - 4*6, 4*5 - 2*7, 2*6 - 3*5) = (-3, 6, -3).
    EXPECT_EQ(a.crossProduct(b), Vector3<T>(T(-3), T(6), T(-3)));
    EXPECT_EQ(a.dotProduct(b), T(56));
    // The raw product is (0, 0, 15), and dividing by its length 15 is exact even in int.
    EXPECT_EQ(Vector3<T>::unitCrossProduct(Vector3<T>(T(3), T(0), T(0)), Vector3<T>(T(0), T(5), T(0))), ez);
    // The differences 3, 4 and 12 give 9 + 16 + 144 = 169, whose root is whole.
    EXPECT_EQ(Vector3<T>::distance(Vector3<T>(T(1), T(1), T(1)), Vector3<T>(T(4), T(5), T(13))), T(13));
}

TEST(Vector, ConstructorsFillTheDocumentedW)
{
    EXPECT_EQ(Vector4f(), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Vector4f().w, 0.0f);
    // Three components make a point with w = 1, unlike the default constructor, which leaves w at
    // 0.
    EXPECT_EQ(Vector4f(1, 2, 3).w, 1.0f);
    EXPECT_EQ(Vector4f(Vector3f(1, 2, 3)), Vector4f(1, 2, 3, 1));
    EXPECT_EQ(Vector4f(Vector3f(1, 2, 3), 0.5f), Vector4f(1, 2, 3, 0.5f));
    EXPECT_EQ(Vector3<double>(Vector2<double>(1, 2), 3), Vector3<double>(1, 2, 3));
    EXPECT_EQ(Vector3f(), Vector3f(0, 0, 0));
    EXPECT_EQ(Vector2<int>(), Vector2<int>(0, 0));
}

TEST(Vector, EqualityUsesTheToleranceStrictly)
{
    const Vector3<double> origin(0, 0, 0);
    // The limit lies above 4e-05 and below 5e-05, and != must give the opposite answer on both
    // sides of it.
    EXPECT_TRUE(origin == Vector3<double>(4e-05, 0, 0));
    EXPECT_FALSE(origin != Vector3<double>(4e-05, 0, 0));
    EXPECT_FALSE(origin == Vector3<double>(5e-05, 0, 0));
    EXPECT_TRUE(origin != Vector3<double>(5e-05, 0, 0));
    EXPECT_FALSE(origin == Vector3<double>(0, 0, -5e-05)); // the last component counts too
    EXPECT_TRUE(Vector4f(1, 1, 1, 1) == Vector4f(1, 1, 1, 1.00004f));
    // As a float 1.00005f is about 4.995e-05 above 1, so rounding does not bring it back within
    // the limit.
    EXPECT_FALSE(Vector4f(1, 1, 1, 1) == Vector4f(1, 1, 1, 1.00005f));
    EXPECT_FALSE(Vector2<int>(1, 2) == Vector2<int>(1, 3));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false, so a vector holding one is unequal even to its twin.
    EXPECT_TRUE(Vector3<double>(nan, 0, 0) != Vector3<double>(nan, 0, 0));
}

TEST(Vector, IntLengthsAndUnitVectorsTruncate)
{
    EXPECT_EQ(Vector3<int>(3, 4, 12).length(), 13);
    // The root of 3, about 1.73, is cut to 1.
    EXPECT_EQ(Vector3<int>(1, 1, 1).length(), 1);
    Vector2<int> a(3, 4);
    a.normalize();
    // The length is 5, and 3/5 and 4/5 both truncate to 0: a normalized int vector need not have
    // length 1.
    EXPECT_EQ(a, Vector2<int>(0, 0));
    Vector2<int> b(10, 0);
    b.normalize();
    EXPECT_EQ(b, Vector2<int>(1, 0));
    // The halves 0.5, 1 and 1.5 lose their fractions.
    EXPECT_EQ(Vector3<int>::midpoint(Vector3<int>(0, 0, 0), Vector3<int>(1, 2, 3)), Vector3<int>(0, 1, 1));
    // A float length takes a single-precision root, a double one a double root.
    EXPECT_EQ(Vector2<float>(1, 1).length(), std::sqrt(2.0f));
    EXPECT_EQ(Vector2<double>(1, 1).length(), std::sqrt(2.0));
}

TEST(Vector, HomogeneousToVector3)
{
    struct Case {
        Vector4<double> in;
        Vector3<double> out;
    };
    // A w of 0 or 1 leaves x, y and z as they are; another w divides them, so -0.5 turns 2 into
    // -4.
    const Case cases[] = {
        {{2, 4, 6, 2}, {1, 2, 3}},
        {{2, 4, 6, 0}, {2, 4, 6}},
        {{2, 4, 6, 1}, {2, 4, 6}},
        {{2, 4, 6, -0.5}, {-4, -8, -12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.toVector3(), c.out) << c.in.toString();
    // The int reciprocal of 2 is 0.
    EXPECT_EQ(Vector4<int>(2, 4, 6, 2).toVector3(), Vector3<int>(0, 0, 0));
    EXPECT_EQ(Vector4<int>(2, 4, 6, -1).toVector3(), Vector3<int>(-2, -4, -6));
}

TEST(Vector, RotateAppliesZThenYThenX)
{
    struct Case {
        Vector3<double> in;
        double ax, ay, az;
        Vector3<double> out;
    };
    // The combined case tells the order apart: turning about x first would leave (1, 0, 0) in
    // place, and z would then end at (0, 1, 0).
    const Case cases[] = {
        {{1, 0, 0}, 0, 0, 90, {0, 1, 0}},    {{1, 0, 0}, 90, 0, 0, {1, 0, 0}},  {{0, 1, 0}, 90, 0, 0, {0, 0, 1}},
        {{1, 0, 0}, 0, 90, 0, {0, 0, -1}},   {{1, 0, 0}, 90, 0, 90, {0, 0, 1}}, // z first: x -> y, then x turns y into z
        {{1, 2, 3}, 0, 0, 180, {-1, -2, 3}},
    };
    for (const Case& c : cases) {
        // rotate() changes the vector in place, so the table entry is copied first.
        Vector3<double> v = c.in;
        v.rotate(c.ax, c.ay, c.az);
        EXPECT_EQ(v, c.out) << c.in.toString() << " by " << c.ax << "," << c.ay << "," << c.az << " gave "
                            << v.toString();
    }
    // Int vectors hold the sine and cosine of 45 degrees truncated to 0.
    Vector3<int> i(5, 7, 9);
    i.rotate(45, 0, 0);
    // With sine and cosine both 0, y and z vanish; x lies on the axis and stays.
    EXPECT_EQ(i, Vector3<int>(5, 0, 0));
}

TEST(Vector, PointOperations)
{
    using V2 = Vector2<double>;
    using V3 = Vector3<double>;
    const V2 n = V2::unitNormal(V2(0, 0), V2(2, 0));
    // The direction (1, 0) becomes (-y, x), a quarter turn counter-clockwise. Equality treats -0
    // as 0, hence the separate sign check.
    EXPECT_EQ(n, V2(0, 1));
    EXPECT_TRUE(std::signbit(n.x)); // -0: the negated y of the direction
    EXPECT_EQ(V2::unitNormal(V2(1, 1), V2(1, 4)), V2(-1, 0));
    EXPECT_EQ(V2::unitDirection(V2(1, 1), V2(1, 3)), V2(0, 1));
    EXPECT_EQ(V3::triangleNormal(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), V3(0, 0, 1));
    // The edges (0, 0, 2) and (0, 3, 0) have the cross product (-6, 0, 0), so the order of the
    // corners decides the sign.
    EXPECT_EQ(V3::triangleNormal(V3(1, 1, 1), V3(1, 1, 3), V3(1, 4, 1)), V3(-1, 0, 0));
    EXPECT_EQ(V3::midpoint(V3(0, 0, 0), V3(1, 2, 3)), V3(0.5, 1, 1.5));
    EXPECT_EQ(V3::centroid(V3(0, 0, 0), V3(3, 0, 0), V3(0, 6, 3)), V3(1, 2, 1));
    EXPECT_EQ(V3(0, 0, 0).lerp(0.25, V3(4, 8, 12)), V3(1, 2, 3));
    // The start is not zero, so this shows that the difference is scaled: 2 + 1.0 * (4 - 2) = 4.
    EXPECT_EQ(V3(2, 2, 2).lerp(1.0, V3(4, 8, 12)), V3(4, 8, 12));
    EXPECT_EQ(Vector4f(0, 0, 0, 0).lerp(0.5f, Vector4f(2, 4, 6, 8)), Vector4f(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(V3(1, 2, 3).distance(V3(4, 6, 3)), 5.0);
    V3 u(0, 3, 4);
    u.normalize();
    EXPECT_EQ(u, V3(0, 0.6, 0.8));
}

TEST(Vector, DivisionByZeroFollowsIeee)
{
    Vector3<double> zero;
    zero.normalize();
    // The length is 0 and 0 / 0 gives NaN, so a zero vector does not stay zero when normalized.
    EXPECT_TRUE(std::isnan(zero.x));
    const Vector3f inf = Vector3f(1, -1, 0) / 0.0f;
    EXPECT_TRUE(std::isinf(inf.x) && inf.x > 0);
    EXPECT_TRUE(std::isinf(inf.y) && inf.y < 0);
    EXPECT_TRUE(std::isnan(inf.z));
}

TEST(Vector, TextForm)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Numbers carry six significant digits: 100000 just fits, 1234567 turns to exponent form, and
    // -0 keeps its sign.
    const Case cases[] = {
        {Vector3<double>(1, 0.5, -2).toString(), "[1,0.5,-2]"},
        {Vector2<int>(3, -4).toString(), "[3,-4]"},
        {Vector4f(0.25f, 1e-07f, 100000.0f, 1234567.0f).toString(), "[0.25,1e-07,100000,1.23457e+06]"},
        {Vector3f(0.1f, 1.0f / 3.0f, -0.0f).toString(), "[0.1,0.333333,-0]"},
        {Vector2<double>(123456789.0, 1e300).toString(), "[1.23457e+08,1e+300]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);

    // Capturing must start before print() writes; fetching the text also ends it.
    testing::internal::CaptureStdout();
    Vector3<int>(1, 2, 3).print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[1,2,3]\n");
}

TEST(Vector, AssignmentResults)
{
    // Vector2 assignment yields the object itself ...
    Vector2<int> a, b;
    (a = Vector2<int>(1, 2)) = Vector2<int>(3, 4);
    EXPECT_EQ(a, Vector2<int>(3, 4));
    // ... Vector3 and Vector4 assignment yield a copy of it.
    Vector3<int> c;
    (c = Vector3<int>(1, 2, 3)) = Vector3<int>(7, 8, 9);
    // The outer assignment lands in the temporary copy, so c keeps the first value.
    EXPECT_EQ(c, Vector3<int>(1, 2, 3));
    Vector4<int> d;
    (d = Vector4<int>(1, 2, 3, 4)) = Vector4<int>(7, 8, 9, 10);
    EXPECT_EQ(d, Vector4<int>(1, 2, 3, 4));
    // Chained assignment still assigns every operand.
    Vector3<int> e, f;
    e = f = Vector3<int>(5, 6, 7);
    EXPECT_EQ(e, Vector3<int>(5, 6, 7));
    EXPECT_EQ(f, Vector3<int>(5, 6, 7));
    (void)b;
}

using VectorDeathTest = ::testing::Test;

TEST(VectorDeathTest, SubscriptOutOfRangeFailsTheAssertion)
{
    // Runs each death test in a freshly started copy of the test program, not in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Vector2<double> v2;
    Vector3f v3;
    // Being const, this one goes through the subscript for const vectors.
    const Vector4<int> v4;
    // The pattern follows glibc's assert message, so the test needs asserts compiled in (no
    // NDEBUG) and the condition spelt just so.
    EXPECT_DEATH(v2[2], "Assertion `n >= 0 && n <= 1' failed");
    EXPECT_DEATH(v2[-1], "Assertion `n >= 0 && n <= 1' failed");
    EXPECT_DEATH(v3[3], "Assertion `n >= 0 && n <= 2' failed");
    EXPECT_DEATH(v3[-1], "Assertion `n >= 0 && n <= 2' failed");
    EXPECT_DEATH(v4[4], "Assertion `n >= 0 && n <= 3' failed");
}

} // namespace
