#include "vmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vmath;

namespace {

template <typename T> class QuaternionTest : public ::testing::Test {
};
using FloatingTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(QuaternionTest, FloatingTypes);

TYPED_TEST(QuaternionTest, DefaultIsZeroNotTheIdentity)
{
    using T = TypeParam;
    const Quaternion<T> q;
    EXPECT_EQ(q.w, T(0));
    EXPECT_EQ(q.v, Vector3<T>(0, 0, 0));
    // The matrix formula only reads products of the four values.
    EXPECT_EQ(q.toMatrix3(), Matrix3<T>());
    EXPECT_NE(q, Quaternion<T>(1, 0, 0, 0));
}

TYPED_TEST(QuaternionTest, AxisRotationAndItsMatrix)
{
    using T = TypeParam;
    const Quaternion<T> q = Quaternion<T>::fromAxisRot(Vector3<T>(0, 0, 1), 90);
    EXPECT_EQ(q, Quaternion<T>(T(0.7071068), 0, 0, T(0.7071068)));
    const Matrix3<T> m = q.toMatrix3();
    const T stored[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}; // rows (0,-1,0), (1,0,0), (0,0,1)
    EXPECT_EQ(m, Matrix3<T>(stored));
    EXPECT_EQ(m * Vector3<T>(1, 0, 0), Vector3<T>(0, 1, 0));
    const Matrix4<T> m4 = q.toMatrix4();
    EXPECT_EQ(m4, Matrix4<T>::createRotation(m));

    // The axis is used as given.
    const Quaternion<T> longAxis = Quaternion<T>::fromAxisRot(Vector3<T>(0, 2, 0), 60);
    EXPECT_NEAR(static_cast<double>(longAxis.length()), std::sqrt(0.75 + 4 * 0.25), 1e-6);
    EXPECT_NE(longAxis.length(), T(1));
}

TYPED_TEST(QuaternionTest, ProductComposesRotations)
{
    using T = TypeParam;
    using Q = Quaternion<T>;
    const Q rx = Q::fromAxisRot(Vector3<T>(1, 0, 0), 90);
    const Q ry = Q::fromAxisRot(Vector3<T>(0, 1, 0), 90);
    const Q rz = Q::fromAxisRot(Vector3<T>(0, 0, 1), 90);
    EXPECT_EQ(rx * ry, Q(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(ry * rx, Q(0.5, 0.5, 0.5, -0.5));
    EXPECT_EQ(rz * rz, Q(0, 0, 0, 1));
    Q acc = rz;
    acc *= rz;
    EXPECT_EQ(acc, rz * rz);

    // The matrix of a * b is the matrix of a times that of b: b acts first.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    for (int trial = 0; trial < 30; ++trial) {
        Vector3<T> axisA(T(component(random)), T(component(random)), T(component(random)));
        Vector3<T> axisB(T(component(random)), T(component(random)), T(component(random)));
        axisA.normalize();
        axisB.normalize();
        const Q a = Q::fromAxisRot(axisA, angle(random));
        const Q b = Q::fromAxisRot(axisB, angle(random));
        EXPECT_EQ((a * b).toMatrix3(), a.toMatrix3() * b.toMatrix3());
        EXPECT_EQ((a * b).toMatrix4(), a.toMatrix4() * b.toMatrix4());
        EXPECT_EQ(a * a.conjugate(), Q(1, 0, 0, 0));
    }
}

TYPED_TEST(QuaternionTest, EulerAnglesUseThePositiveAngles)
{
    using T = TypeParam;
    using Q = Quaternion<T>;
    EXPECT_EQ(Q::fromEulerAngles(90, 0, 0), Q::fromAxisRot(Vector3<T>(1, 0, 0), 90));
    EXPECT_EQ(Q::fromEulerAngles(90, 90, 0), Q(0.5, 0.5, 0.5, 0.5));
    // Same composition as Vector3::rotate (z first) ...
    for (const Vector3<T>& angles : {Vector3<T>(10, 20, 30), Vector3<T>(-40, 15, 170), Vector3<T>(90, 0, 90)}) {
        Vector3<T> p(1, 2, 3);
        p.rotate(angles.x, angles.y, angles.z);
        EXPECT_EQ(Q::fromEulerAngles(angles.x, angles.y, angles.z).toMatrix3() * Vector3<T>(1, 2, 3), p);
        // ... and the transpose of the matrix builder, which negates them.
        EXPECT_EQ(Q::fromEulerAngles(-angles.x, -angles.y, -angles.z).toMatrix3(),
                  Matrix3<T>::createEulerRotation(angles.x, angles.y, angles.z));
    }
    EXPECT_EQ(Q::fromEulerAngles(90, 0, 0).toMatrix3() * Vector3<T>(0, 1, 0), Vector3<T>(0, 0, 1));
    EXPECT_EQ(Matrix3<T>::createEulerRotation(90, 0, 0) * Vector3<T>(0, 1, 0), Vector3<T>(0, 0, -1));
}

TYPED_TEST(QuaternionTest, FromMatrixTakesEachBranch)
{
    using T = TypeParam;
    using Q = Quaternion<T>;
    struct Case {
        T d0, d1, d2;
        Q expected;
    };
    const Case cases[] = {
        {1, 1, 1, Q(1, 0, 0, 0)}, // positive trace
        {1, -1, -1, Q(0, 1, 0, 0)}, // M00 largest
        {-1, 1, -1, Q(0, 0, 1, 0)}, // M11 largest
        {-1, -1, 1, Q(0, 0, 0, 1)}, // M22 largest
    };
    for (const Case& c : cases) {
        Matrix3<T> m;
        m(1, 1) = c.d0;
        m(2, 2) = c.d1;
        m(3, 3) = c.d2;
        EXPECT_EQ(Q::fromMatrix(m), c.expected) << m.toString();
        Matrix4<T> m4 = Matrix4<T>::createRotation(m);
        m4.setTranslation(7, 8, 9); // ignored
        EXPECT_EQ(Q::fromMatrix(m4), c.expected) << m.toString();
    }
}

// toMatrix3 then fromMatrix gives the rotation back as q or -q: in the
// positive-trace branch the one with positive w, otherwise the one whose
// component picked by the branch is positive.
TYPED_TEST(QuaternionTest, MatrixRoundTrip)
{
    using T = TypeParam;
    using Q = Quaternion<T>;
    struct Case {
        Vector3<T> axis;
        float angle;
    };
    const Case cases[] = {
        {{0, 0, 1}, 30},        {{0, 0, 1}, -30}, {{1, 0, 0}, 170},  {{0, 1, 0}, 175},
        {{0, 0, 1}, 179},       {{0, 0, 1}, 181}, {{1, 1, 0}, 120},  {{1, -2, 3}, 200},
        {{0.2f, 0.1f, 1}, 359}, {{1, 0, 0}, 0},   {{1, 1, 1}, -150}, {{-3, 0.5f, 0.25f}, 91},
    };
    for (const Case& c : cases) {
        Vector3<T> axis = c.axis;
        axis.normalize();
        const Q q = Q::fromAxisRot(axis, c.angle);
        const Q back = Q::fromMatrix(q.toMatrix3());
        EXPECT_TRUE(back == q || back == -q) << q.toString() << " came back as " << back.toString();
        EXPECT_EQ(back.toMatrix3(), q.toMatrix3());
        EXPECT_NEAR(static_cast<double>(back.length()), 1.0, 1e-5);
    }
    // Rotations by 180 degrees fall to the branches of the largest diagonal
    // element, where the picked component comes back positive.
    const Q half = Q::fromAxisRot(Vector3<T>(0, -1, 0), 180);
    EXPECT_EQ(Q::fromMatrix(half.toMatrix3()), -half);
    EXPECT_GT(Q::fromMatrix(half.toMatrix3()).v.y, T(0));
}

TYPED_TEST(QuaternionTest, Interpolation)
{
    using T = TypeParam;
    using Q = Quaternion<T>;
    const Q id(1, 0, 0, 0);
    const Q q = Q::fromAxisRot(Vector3<T>(0, 0, 1), 90);
    EXPECT_EQ(id.slerp(T(0.3), id), id);
    EXPECT_EQ(id.slerp(T(0), q), id);
    EXPECT_EQ(id.slerp(T(1), q), q);
    EXPECT_EQ(id.slerp(T(0.5), q), Q::fromAxisRot(Vector3<T>(0, 0, 1), 45));
    EXPECT_EQ(id.slerp(T(0.25), q), Q::fromAxisRot(Vector3<T>(0, 0, 1), 22.5f));
    // Opposite quaternions: d = 0, so the halfway lerp, here (0, 0, 0, 0).
    EXPECT_EQ(id.slerp(T(0.5), Q(-1, 0, 0, 0)), Q(0, 0, 0, 0));
    // No shortest-arc flip: towards -q the path goes the long way round.
    const Q longWay = id.slerp(T(0.5), -q);
    EXPECT_EQ(longWay, Q::fromAxisRot(Vector3<T>(0, 0, 1), -135));

    EXPECT_EQ(id.lerp(T(0.5), q), Q((1 + T(0.7071068)) / 2, 0, 0, T(0.7071068) / 2));
    EXPECT_EQ(id.lerp(T(0), q), id);
}

// Unit quaternions whose dot product with themselves rounds to just above 1
// in single precision: interpolating such a rotation with itself must give
// the rotation back, not not-a-number.
TEST(Quaternion, SlerpOfARotationWithItselfIsNotNaN)
{
    const Quaternion<float> q = Quaternion<float>::fromAxisRot(Vector3f(0, 0, 1), 8);
    ASSERT_GT(q.w * q.w + q.v.x * q.v.x + q.v.y * q.v.y + q.v.z * q.v.z, 1.0f);
    const Quaternion<float> s = q.slerp(0.5f, q);
    EXPECT_FALSE(std::isnan(s.w));
    EXPECT_EQ(s, q);
}

TEST(Quaternion, ComponentOperationsAndComparison)
{
    using Q = Quaternion<double>;
    const Q h(0.5, 0.5, 0.5, 0.5);
    EXPECT_EQ(h.conjugate(), Q(0.5, -0.5, -0.5, -0.5));
    EXPECT_EQ(-h, Q(-0.5, -0.5, -0.5, -0.5));
    EXPECT_EQ(h + h, Q(1, 1, 1, 1));
    EXPECT_EQ(h - Q(0.5, 0, 0, 0), Q(0, 0.5, 0.5, 0.5));
    EXPECT_EQ(h * 2.0, Q(1, 1, 1, 1));
    EXPECT_EQ(h.lengthSq(), 1.0);
    Q a = h;
    a += h;
    a -= Q(1, 0, 0, 0);
    a *= 2.0;
    EXPECT_EQ(a, Q(0, 2, 2, 2));
    a.normalize();
    EXPECT_EQ(a, Q(0, 1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)));
    EXPECT_EQ(Q(1, 2, 3, 4), Q(1, Vector3<double>(2, 3, 4)));

    EXPECT_TRUE(Q(1, 0, 0, 0) == Q(1, 4e-05, 0, 0));
    EXPECT_FALSE(Q(1, 0, 0, 0) == Q(1, 5e-05, 0, 0));
    EXPECT_TRUE(Q(1, 0, 0, 0) != Q(1, 0, 0, 5e-05));
    EXPECT_TRUE(Q(1, 0, 0, 0) != Q(1.00005, 0, 0, 0));

    Q zero;
    zero.normalize();
    EXPECT_TRUE(std::isnan(zero.w)); // no test for zero, as documented
}

TEST(Quaternion, TextForm)
{
    EXPECT_EQ(Quaternion<double>(1, 0, 0, 0).toString(), "Re: 1 Im: [0,0,0]");
    EXPECT_EQ(Quaternion<double>::fromAxisRot(Vector3<double>(0, 0, 1), 90).toString(),
              "Re: 0.707107 Im: [0,0,0.707107]");
    EXPECT_EQ(Quaternion<float>(-0.25f, 1e-07f, 2, 3).toString(), "Re: -0.25 Im: [1e-07,2,3]");
}

} // namespace
