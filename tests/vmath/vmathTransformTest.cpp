#include "vmathTestRows.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vmath;

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

Matrix4<double> rows4(const double (&rows)[16])
{
    return matrixFromRows(rows);
}

template <typename T> class RotationBuilderTest : public ::testing::Test {
};
using FloatingTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(RotationBuilderTest, FloatingTypes);

// The builder rotates by the negated angles about the fixed axes, z first.
TYPED_TEST(RotationBuilderTest, EulerRotationTurnsPointsTheDocumentedWay)
{
    using T = TypeParam;
    using V = Vector3<T>;
    struct Case {
        T x, y, z;
        V in, out;
    };
    const Case cases[] = {
        {0, 0, 0, V(1, 2, 3), V(1, 2, 3)},   {90, 0, 0, V(0, 1, 0), V(0, 0, -1)}, {0, 90, 0, V(1, 0, 0), V(0, 0, 1)},
        {0, 0, 90, V(1, 0, 0), V(0, -1, 0)}, {90, 0, 90, V(1, 0, 0), V(0, 0, 1)}, {0, 0, 180, V(1, 2, 3), V(-1, -2, 3)},
    };
    for (const Case& c : cases) {
        const Matrix3<T> m3 = Matrix3<T>::createEulerRotation(c.x, c.y, c.z);
        const Matrix4<T> m4 = Matrix4<T>::createEulerRotation(c.x, c.y, c.z);
        EXPECT_EQ(m3 * c.in, c.out) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(m4 * Vector4<T>(c.in), Vector4<T>(c.out)) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(m4, Matrix4<T>::createRotation(m3));
    }
    EXPECT_EQ(Matrix3<T>::createEulerRotation(0, 0, 0), Matrix3<T>());
    // A rotation: orthonormal with determinant 1.
    const Matrix3<T> r = Matrix3<T>::createEulerRotation(T(-40), T(15), T(170));
    EXPECT_EQ(r * r.transpose(), Matrix3<T>());
    EXPECT_NEAR(static_cast<double>(r.det()), 1.0, 1e-6);
}

TYPED_TEST(RotationBuilderTest, EulerAnglesReadBack)
{
    using T = TypeParam;
    struct Case {
        double x, y, z;
    };
    // toEulerAngles gives (y, x, z) in radians for angles in the principal
    // ranges (x and z in -180..180, y in -90..90).
    const Case cases[] = {{10, 20, 30}, {-40, 15, 170}, {0, 0, 0}, {175, -80, -5}, {-90, 45, 90}};
    for (const Case& c : cases) {
        const Vector3<T> expected(T(c.y * kDegree), T(c.x * kDegree), T(c.z * kDegree));
        const Matrix3<T> m3 = Matrix3<T>::createEulerRotation(T(c.x), T(c.y), T(c.z));
        const Matrix4<T> m4 = Matrix4<T>::createEulerRotation(T(c.x), T(c.y), T(c.z));
        const Vector3<T> a3 = m3.toEulerAngles();
        const Vector3<T> a4 = m4.toEulerAngles();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a3[k], expected[k], 2e-6) << c.x << "," << c.y << "," << c.z << " [" << k << "]";
            EXPECT_EQ(a4[k], a3[k]);
        }
    }
}

// At y = +-90 degrees only the difference (or sum) of the x and z angles is
// determined: the read-back keeps z at 0 and puts the rest into x, in the
// same (y, x, z) order as the general case, so rebuilding from it gives the
// same matrix.
TYPED_TEST(RotationBuilderTest, EulerAnglesAtGimbalLockRebuildTheRotation)
{
    using T = TypeParam;
    struct Case {
        double x, y, z;
        double readX; // degrees
    };
    const Case cases[] = {{30, 90, 0, 30}, {30, 90, 20, 10}, {30, -90, 20, 50}, {-60, -90, 0, -60}};
    for (const Case& c : cases) {
        const Matrix3<T> m = Matrix3<T>::createEulerRotation(T(c.x), T(c.y), T(c.z));
        const Vector3<T> a = m.toEulerAngles();
        EXPECT_NEAR(a.x, T(c.y * kDegree), 1e-6);
        EXPECT_NEAR(a.y, T(c.readX * kDegree), 1e-5);
        EXPECT_EQ(a.z, T(0));
        const Matrix3<T> rebuilt
            = Matrix3<T>::createEulerRotation(T(a.y / kDegree), T(a.x / kDegree), T(a.z / kDegree));
        EXPECT_EQ(rebuilt, m) << m.toString() << rebuilt.toString();
    }
}

TEST(TransformBuilders, TranslationScaleAndEmbedding)
{
    const Matrix4<double> t = Matrix4<double>::createTranslation(1, 2, 3, 1);
    EXPECT_EQ(t * Vector4<double>(0, 0, 0, 1), Vector4<double>(1, 2, 3, 1));
    EXPECT_EQ(Matrix4<double>::createTranslation(1, 2, 3, 2) * Vector4<double>(0, 0, 0, 1),
              Vector4<double>(1, 2, 3, 2));
    EXPECT_EQ(Matrix4f::createScale(2, 3, 4) * Vector4f(1, 1, 1, 1), Vector4f(2, 3, 4, 1));
    EXPECT_EQ(Matrix4f::createScale(2, 3, 4).getTranslation(), Vector3f(0, 0, 0));

    Matrix3<double> r;
    r(1, 2) = 7;
    r(3, 1) = -2;
    const Matrix4<double> e = Matrix4<double>::createRotation(r);
    EXPECT_EQ(e(1, 2), 7.0);
    EXPECT_EQ(e(3, 1), -2.0);
    EXPECT_EQ(e.getTranslation(), Vector3<double>(0, 0, 0));
    EXPECT_EQ(e(4, 4), 1.0);
    EXPECT_EQ(e(4, 1), 0.0);
}

TEST(TransformBuilders, LookAtAgainstHandComputedMatrices)
{
    using V = Vector3<double>;
    using M = Matrix4<double>;
    // Straight down -z from z = 5: only the translation.
    M expected;
    expected(3, 4) = -5;
    EXPECT_EQ(M::createLookAt(V(0, 0, 5), V(0, 0, 0), V(0, 1, 0)), expected);
    EXPECT_EQ(M::createLookAt(V(0, 0, 5), V(0, 0, 0), V(0, 1, 0)) * Vector4<double>(0, 0, 0, 1),
              Vector4<double>(0, 0, -5, 1));

    // From +x towards the origin: right is -z, up stays y. The up vector
    // need not be unit.
    const M side = rows4({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, -5, 0, 0, 0, 1});
    EXPECT_EQ(M::createLookAt(V(5, 0, 0), V(0, 0, 0), V(0, 3, 0)), side);

    // From (1, 1, 1): s = (1, 0, -1)/sqrt2, u = (-1, 2, -1)/sqrt6,
    // -f = (1, 1, 1)/sqrt3, translation R * (-1, -1, -1) = (0, 0, -sqrt3).
    const double a = 1 / std::sqrt(2.0), b = 1 / std::sqrt(6.0), c = 1 / std::sqrt(3.0);
    const M diagonal = rows4({a, 0, -a, 0, -b, 2 * b, -b, 0, c, c, c, -std::sqrt(3.0), 0, 0, 0, 1});
    const M view = M::createLookAt(V(1, 1, 1), V(0, 0, 0), V(0, 1, 0));
    EXPECT_EQ(view, diagonal);
    EXPECT_EQ(view * Vector4<double>(1, 1, 1, 1), Vector4<double>(0, 0, 0, 1));

    // Float views, as the renderers build them: eye to the origin, target
    // onto -z at its distance.
    const Matrix4f f = Matrix4f::createLookAt(Vector3f(3, -2, 7), Vector3f(1, 4, -2), Vector3f(0, 0, 1));
    const float distance = Vector3f(3, -2, 7).distance(Vector3f(1, 4, -2));
    EXPECT_EQ(f * Vector4f(3, -2, 7, 1), Vector4f(0, 0, 0, 1));
    const Vector4f target = f * Vector4f(1, 4, -2, 1);
    EXPECT_NEAR(target.x, 0, 1e-5);
    EXPECT_NEAR(target.y, 0, 1e-5);
    EXPECT_NEAR(target.z, -distance, 1e-5);
}

TEST(TransformBuilders, Orthographic)
{
    const Matrix4<double> o = Matrix4<double>::createOrtho(-1, 1, -1, 1, -1, 1);
    EXPECT_EQ(o.getScale(), Vector3<double>(1, 1, -1));
    EXPECT_EQ(o(4, 4), 1.0);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(o(row, 4), 0.0);
        EXPECT_TRUE(std::signbit(o(row, 4))) << row; // -0
    }
    // The box corners go to the corners of the unit cube.
    const Matrix4f p = Matrix4f::createOrtho(0, 4, 0, 2, 1, 5);
    EXPECT_EQ(p * Vector4f(0, 0, -1, 1), Vector4f(-1, -1, -1, 1));
    EXPECT_EQ(p * Vector4f(4, 2, -5, 1), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(p * Vector4f(2, 1, -3, 1), Vector4f(0, 0, 0, 1));
    // Equal planes: IEEE infinities, nothing reported.
    EXPECT_TRUE(std::isinf(Matrix4f::createOrtho(1, 1, 0, 1, 0, 1)(1, 1)));
}

TEST(TransformBuilders, FrustumAndPerspective)
{
    using M = Matrix4<double>;
    const M frustum = rows4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0});
    EXPECT_EQ(M::createFrustum(-1, 1, -1, 1, 1, 3), frustum);
    EXPECT_EQ(M::createPerspective(90, 1, 1, 3), frustum);
    EXPECT_EQ(M::createPerspectiveTan(90, 1, 1, 3), frustum);

    // Off-centre frustum: the near rectangle's corners reach the cube's
    // corners after the division by w, and the far plane maps to z = 1.
    const Matrix4f off = Matrix4f::createFrustum(0, 2, 0, 1, 1, 10);
    EXPECT_EQ((off * Vector4f(2, 1, -1, 1)).toVector3(), Vector3f(1, 1, -1));
    EXPECT_EQ((off * Vector4f(0, 0, -1, 1)).toVector3(), Vector3f(-1, -1, -1));
    EXPECT_EQ((off * Vector4f(20, 10, -10, 1)).toVector3(), Vector3f(1, 1, 1));

    // Both perspective builders agree, and near/far map to -1 and 1.
    for (float fovy : {30.0f, 60.0f, 100.0f}) {
        const Matrix4f a = Matrix4f::createPerspective(fovy, 1.5f, 0.1f, 100.0f);
        const Matrix4f b = Matrix4f::createPerspectiveTan(fovy, 1.5f, 0.1f, 100.0f);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(a.data[k], b.data[k], 1e-5f * std::max(1.0f, std::fabs(a.data[k]))) << fovy << " " << k;
        EXPECT_NEAR((a * Vector4f(0, 0, -0.1f, 1)).toVector3().z, -1.0f, 1e-5f);
        EXPECT_NEAR((a * Vector4f(0, 0, -100, 1)).toVector3().z, 1.0f, 1e-5f);
        const float top = 0.1f * std::tan(fovy * 0.5f * float(kDegree));
        EXPECT_NEAR((a * Vector4f(1.5f * top, top, -0.1f, 1)).toVector3().x, 1.0f, 1e-5f);
    }

    // The guards of createPerspective give the identity; the tangent form
    // has none and gives IEEE values.
    EXPECT_EQ(M::createPerspective(90, 1, 2, 2), M());
    EXPECT_EQ(M::createPerspective(90, 0, 1, 3), M());
    EXPECT_EQ(M::createPerspective(0, 1, 1, 3), M());
    EXPECT_TRUE(std::isinf(M::createPerspectiveTan(0, 1, 1, 3)(1, 1)));
    EXPECT_TRUE(std::isinf(M::createPerspectiveTan(90, 1, 2, 2)(3, 3)));
}

} // namespace
