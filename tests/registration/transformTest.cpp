/*
 * Checks which class the factory builds for a name, what matrix a parameter vector produces, and
 * how values survive a copy between kinds, a matrix or a printout. The full vector runs dx, dy,
 * thetaz, dz, thetax, thetay, and the expected numbers depend on that order. Centre and
 * pre-alignment are set before setParameters, and the matrix and point mappings are read after it.
 * Restricted kinds expose fewer values, yet the hidden ones still shape the matrix.
 */
#include "AxialPlaneRigidTransform.h"
#include "RegistrationParameters.h"
#include "RigidTransform.h"
#include "SagittalPlaneTransform.h"
#include "TranslationAndAxialRotationTransform.h"
#include "TranslationTransform.h"
#include "createTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace {

// Applies the top three rows of a row-major matrix, with the translation at 3, 7 and 11; the
// bottom row is taken to be 0 0 0 1 and is not read.
std::vector<double> apply(const std::vector<double>& m, double x, double y, double z)
{
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}

TEST(Transform, FactoryKindsAndCounts)
{
    // Names match by case: "translation" and "rigid" miss their entries just as the unknown
    // "Affine" does, and the fallback is the six-parameter rigid kind, not null.
    const struct {
        const char* name;
        const std::type_info& kind;
        int count;
    } cases[] = {
        {"Rigid", typeid(RigidTransform), 6},
        {"AxialPlaneRigid", typeid(AxialPlaneRigidTransform), 3},
        {"SagittalPlane", typeid(SagittalPlaneTransform), 4},
        {"TranslationAndAxialRotation", typeid(TranslationAndAxialRotationTransform), 4},
        {"Translation", typeid(TranslationTransform), 3},
        {"rigid", typeid(RigidTransform), 6},
        {"translation", typeid(RigidTransform), 6},
        {"Affine", typeid(RigidTransform), 6},
    };
    for (const auto& c : cases) {
        // The factory hands over a raw pointer that the caller has to delete.
        std::unique_ptr<Transform> t(createTransform(c.name));
        EXPECT_EQ(typeid(*t), c.kind) << c.name;
        EXPECT_EQ(t->getParameterCount(), c.count) << c.name;
        EXPECT_EQ(int(t->getParameterVector().size()), c.count) << c.name;
    }
}

TEST(Transform, MatricesBeforeAndAfterTheFirstRebuild)
{
    // Until parameters are set, the matrix is all zeros but for the last element, not an identity,
    // so it would send every point to the origin.
    RigidTransform t;
    std::vector<double> m;
    t.getMatrix(m);
    std::vector<double> expected(16, 0.0);
    expected[15] = 1.0;
    EXPECT_EQ(m, expected);

    // Zero parameters with the identity pre-alignment: [I | 0] both ways,
    // whatever the centre.
    t.setCenter(12.0, -3.0, 40.0);
    t.setParameters(std::vector<double>(6, 0.0));
    t.getMatrix(m);
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(m, identity);
    double x, y, z;
    t.inverseTransformPoint(5, 6, 7, x, y, z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(z, 7);
}

TEST(Transform, RotationAboutTheCentre)
{
    RigidTransform t;
    t.setCenter(10, 0, 0);
    t.setParameters({0, 0, 90, 0, 0, 0}); // thetaz = 90
    double x, y, z;
    t.transformPoint(10, 0, 0, x, y, z);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    // Relative to the centre the point is (1, 0, 0); a quarter turn about z makes it (0, 1, 0),
    // and adding the centre back gives (10, 1, 0). A turn the other way would give y = -1.
    t.transformPoint(11, 0, 0, x, y, z);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    EXPECT_NEAR(z, 0, 1e-12);
}

TEST(Transform, ComposesPreAlignmentRotationAndTranslation)
{
    // Pre-alignment: rotation about y by 90 degrees plus a shift.
    RigidTransform t;
    t.setCenter(1, 2, 3);
    // Twelve values, the top three rows in row-major order: a point p goes to (pz + 5, py - 1, -px
    // + 2).
    t.setPreAlignParameters({0, 0, 1, 5, 0, 1, 0, -1, -1, 0, 0, 2});
    // The third value is thetaz and the fourth dz, so the shift is (1.5, -2, 4) and the angles
    // about x, y and z are -10, 20 and 30 degrees.
    t.setParameters({1.5, -2, 30, 4, -10, 20});
    std::vector<double> m;
    t.getMatrix(m);
    // Reference composition: R (A p + a - c) + c + d, R = Rz Rx Ry.
    const double k = 3.141592653589793 / 180.0;
    const double ax = -10 * k, ay = 20 * k, az = 30 * k;
    const double rx[9] = {1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax)};
    const double ry[9] = {std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay)};
    const double rz[9] = {std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1};
    auto mul = [](const double* a, const double* b, double* out) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    };
    double rzx[9], rot[9];
    mul(rz, rx, rzx);
    mul(rzx, ry, rot);
    const double p[3] = {0.7, -1.1, 2.5};
    // The pre-aligned point relative to the centre, here (6.5, -4.1, -1.7). The pre-alignment
    // comes before the centre is subtracted, so the rotation turns about the centre in the aligned
    // space.
    const double aligned[3] = {p[2] + 5 - 1, p[1] - 1 - 2, -p[0] + 2 - 3};
    const double d[3] = {1.5, -2, 4};
    const double c[3] = {1, 2, 3};
    const std::vector<double> got = apply(m, p[0], p[1], p[2]);
    for (int r = 0; r < 3; ++r) {
        const double want
            = rot[3 * r] * aligned[0] + rot[3 * r + 1] * aligned[1] + rot[3 * r + 2] * aligned[2] + c[r] + d[r];
        EXPECT_NEAR(got[r], want, 1e-12) << r;
    }
    // The inverse undoes the forward mapping.
    double x, y, z;
    t.inverseTransformPoint(got[0], got[1], got[2], x, y, z);
    EXPECT_NEAR(x, p[0], 1e-12);
    EXPECT_NEAR(y, p[1], 1e-12);
    EXPECT_NEAR(z, p[2], 1e-12);
}

TEST(Transform, KindsKeepTheValuesOutsideTheirSet)
{
    RegistrationParameters params;
    params.setInitialParameters("1 2 3 4 5 6");
    TranslationAndAxialRotationTransform partial;
    // Takes six values although this kind exposes four; the last two are kept as thetax and
    // thetay.
    partial.configure(params);
    EXPECT_EQ(partial.getParameterVector(), (std::vector<double>{1, 2, 3, 4}));

    RigidTransform full;
    full.setParameters({1, 2, 3, 4, 5, 6});
    std::vector<double> a, b;
    partial.getMatrix(a);
    full.getMatrix(b);
    EXPECT_EQ(a, b) << "thetax and thetay still enter the matrices";

    // initializeFrom carries all six values into another kind.
    RigidTransform next;
    next.initializeFrom(partial);
    EXPECT_EQ(next.getParameterVector(), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Parameter orders of the other kinds.
    SagittalPlaneTransform sagittal;
    sagittal.initializeFrom(full);
    // With the full vector 1 to 6, this picks dx, thetaz, thetax and thetay; dy and dz are left
    // out.
    EXPECT_EQ(sagittal.getParameterVector(), (std::vector<double>{1, 3, 5, 6}));
    AxialPlaneRigidTransform axial;
    axial.initializeFrom(full);
    EXPECT_EQ(axial.getParameterVector(), (std::vector<double>{1, 2, 3}));
    TranslationTransform translation;
    translation.initializeFrom(full);
    translation.setParameters({7, 8, 9});
    // The translation kind orders its values dx, dy, dz, so its 9 belongs in the fourth place
    // here. The angles 3, 5 and 6 are those carried over by initializeFrom, which setting three
    // translations must not reset.
    full.setParameters({7, 8, 3, 9, 5, 6});
    translation.getMatrix(a);
    full.getMatrix(b);
    EXPECT_EQ(a, b);
}

TEST(Transform, RefusesShortVectors)
{
    // Both routes refuse a vector shorter than six with an exception, in contrast to
    // setParametersFromMatrix, which ignores short input.
    RigidTransform t;
    EXPECT_THROW(t.setParameters({1, 2, 3}), std::invalid_argument);
    RegistrationParameters params;
    params.setInitialParameters("1 2");
    EXPECT_THROW(t.configure(params), std::invalid_argument);
}

TEST(Transform, ParametersFromMatrixRoundTrip)
{
    RigidTransform source;
    source.setCenter(3, 4, 5);
    source.setParameters({2, -1, 15, 3, 10, -20});
    std::vector<double> m;
    source.getMatrix(m);
    RigidTransform t;
    // The centre has to match the source's: the matrix holds only the combined translation, so
    // another centre would split it into different dx, dy and dz.
    t.setCenter(3, 4, 5);
    t.setParametersFromMatrix(m);
    const std::vector<double> p = t.getParameterVector();
    const std::vector<double> expected = {2, -1, 15, 3, 10, -20};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(p[i], expected[i], 1e-9) << i;
    t.setParametersFromMatrix({1, 2, 3}); // too short: nothing happens
    EXPECT_NEAR(t.getParameterVector()[0], 2, 1e-9);
}

TEST(Transform, PrintFormats)
{
    RigidTransform rigid;
    rigid.setCenter(1, 2, 3);
    rigid.setParameters({0.5, 0, 0, 0, 0, 0});
    std::ostringstream out;
    rigid.print(out);
    // Anything the caller writes to the same stream afterwards also gets six decimals.
    out << 2.5; // the stream stays in fixed notation
    EXPECT_EQ(out.str(),
              "cx = 1.000000; cy = 2.000000; cz = 3.000000;\n"
              "dx = 0.500000; dy = 0.000000; dz = 0.000000;\n"
              "thetax = 0.000000; thetay = 0.000000; thetaz = 0.000000;\n"
              "2.500000");

    TranslationAndAxialRotationTransform t;
    t.setParameters({1, 2, 3, 4});
    // A fresh stream, since this kind prints in whatever notation the stream has. thetax and
    // thetay are not printed.
    std::ostringstream plain;
    t.print(plain);
    EXPECT_EQ(plain.str(), "cx = 0; cy = 0; cz = 0;\ndx = 1; dy = 2; dz = 4; thetaz = 3;\n");
}

} // namespace
