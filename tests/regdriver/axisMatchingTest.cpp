#include "tovikFloatingAxisMatching.h"
#include "tovikRegistrationMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The matching as text: letter k names the caller axis that becomes matched
// axis k ("xyz" for none); the mirrored matched axes in x, y, z order.
std::string permuteText(const tovikFloatingAxisMatching& m)
{
    std::string letters;
    for (int k = 0; k < 3; ++k)
        letters += "xyz"[m.axis(k)];
    return letters;
}

std::string flipText(const tovikFloatingAxisMatching& m)
{
    std::string letters;
    for (int k = 0; k < 3; ++k)
        if (m.flipped(k))
            letters += "xyz"[k];
    return letters;
}

bool isIdentity(const tovikFloatingAxisMatching& m)
{
    return permuteText(m) == "xyz" && flipText(m).empty();
}

// A floating volume that stores the reference's 5 x 4 x 3 box of voxels with
// its voxel axes along signed patient axes: floating axis b runs along
// patient axis patientAxis[b] with sign sign[b]. Both volumes have 1 mm
// voxels; the reference's axes are the patient axes.
struct StoredBox {
    int patientAxis[3];
    int sign[3];
    double directions[3][3];
    double dimensions[3];

    // Where caller voxel q of the floating volume lies, as a reference index.
    void referenceIndex(const double q[3], double out[3]) const
    {
        const double box[3] = {5, 4, 3};
        for (int j = 0; j < 3; ++j)
            out[j] = 0.0;
        for (int b = 0; b < 3; ++b) {
            const int j = patientAxis[b];
            out[j] = sign[b] > 0 ? q[b] : (box[j] - 1.0) - q[b];
        }
    }
};

StoredBox makeBox(const int perm[3], int flips)
{
    const double box[3] = {5, 4, 3};
    StoredBox s{};
    for (int b = 0; b < 3; ++b) {
        s.patientAxis[b] = perm[b];
        s.sign[b] = (flips >> b) & 1 ? -1 : 1;
        for (int c = 0; c < 3; ++c)
            s.directions[b][c] = (c == perm[b]) ? s.sign[b] : 0.0;
        s.dimensions[b] = box[perm[b]];
    }
    return s;
}

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void apply(const double m[16], const double p[3], double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

// Every one of the 48 signed axis orders: the matched index of each floating
// voxel is the reference voxel that holds the same point, both through
// matchedIndex and through the index matrix; the matched directions are the
// reference's.
TEST(tovikFloatingAxisMatching, All48SignedAxisOrdersLandOnTheReference)
{
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    int cases = 0;
    for (const auto& perm : perms)
        for (int flips = 0; flips < 8; ++flips) {
            const StoredBox s = makeBox(perm, flips);
            const tovikFloatingAxisMatching m = tovikFloatingAxisMatching::compute(kIdentity, s.directions);
            const std::string label = permuteText(m) + "/" + flipText(m) + " case " + std::to_string(perm[0])
                + std::to_string(perm[1]) + std::to_string(perm[2]) + " flips " + std::to_string(flips);

            double matchedDims[3];
            m.permute(s.dimensions, matchedDims);
            EXPECT_EQ(matchedDims[0], 5) << label;
            EXPECT_EQ(matchedDims[1], 4) << label;
            EXPECT_EQ(matchedDims[2], 3) << label;

            double matchedDirections[3][3];
            m.matchedDirections(s.directions, matchedDirections);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(matchedDirections[r][c], kIdentity[r][c]) << label;

            double index[16];
            m.indexMatrix(matchedDims, index);
            for (int z = 0; z < s.dimensions[2]; ++z)
                for (int y = 0; y < s.dimensions[1]; ++y)
                    for (int x = 0; x < s.dimensions[0]; ++x) {
                        const double q[3] = {double(x), double(y), double(z)};
                        double expected[3], viaIndex[3], viaMatrix[3];
                        s.referenceIndex(q, expected);
                        m.matchedIndex(q, s.dimensions, viaIndex);
                        apply(index, q, viaMatrix);
                        for (int k = 0; k < 3; ++k) {
                            ASSERT_EQ(viaIndex[k], expected[k]) << label;
                            ASSERT_EQ(viaMatrix[k], expected[k]) << label;
                        }
                    }
            ++cases;
        }
    EXPECT_EQ(cases, 48);
}

// The usual cases give the letters the driver has always written, and the
// 3-cycles name, per matched axis, the floating axis that becomes it.
TEST(tovikFloatingAxisMatching, LettersOfTheUsualCasesAndOfThreeCycles)
{
    const struct {
        double floating[3][3];
        const char* permute;
        const char* flip;
    } cases[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "xyz", ""},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, "yxz", ""},
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, "xyz", "z"},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, "yxz", "z"},
        // Floating x along patient y, y along z, z along x: matched x is
        // floating z, matched y is floating x, matched z is floating y.
        {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, "zxy", ""},
        {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, "yzx", ""},
        // A swap with a negated axis: floating x runs along -patient y, so
        // matched y (floating x) is mirrored, not matched x.
        {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, "yxz", "y"},
        // An axial reference against a sagittal floating volume (voxel x
        // along anterior-posterior, y along head-feet, z along left-right).
        {{{0, 1, 0}, {0, 0, -1}, {1, 0, 0}}, "zxy", "z"},
    };
    for (const auto& c : cases) {
        const tovikFloatingAxisMatching m = tovikFloatingAxisMatching::compute(kIdentity, c.floating);
        EXPECT_EQ(permuteText(m), c.permute);
        EXPECT_EQ(flipText(m), c.flip) << c.permute;
    }
}

TEST(tovikFloatingAxisMatching, ObliqueVolumesGetTheNearestAxesAndBadDirectionsThrow)
{
    const double a = 30.0 / 180.0 * 3.141592653589793;
    const double turned30[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    EXPECT_TRUE(isIdentity(tovikFloatingAxisMatching::compute(kIdentity, turned30)));

    const double b = 100.0 / 180.0 * 3.141592653589793;
    const double turned100[3][3] = {{std::cos(b), std::sin(b), 0}, {-std::sin(b), std::cos(b), 0}, {0, 0, 1}};
    const tovikFloatingAxisMatching m = tovikFloatingAxisMatching::compute(kIdentity, turned100);
    EXPECT_EQ(permuteText(m), "yxz");
    EXPECT_EQ(flipText(m), "x");

    // The reference's own axes need not be the patient axes.
    const tovikFloatingAxisMatching same = tovikFloatingAxisMatching::compute(turned100, turned100);
    EXPECT_TRUE(isIdentity(same));

    const double zeroRow[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    const double nanRow[3][3] = {{1, 0, 0}, {0, NAN, 0}, {0, 0, 1}};
    EXPECT_THROW(tovikFloatingAxisMatching::compute(kIdentity, zeroRow), std::invalid_argument);
    EXPECT_THROW(tovikFloatingAxisMatching::compute(nanRow, kIdentity), std::invalid_argument);
}

TEST(tovikFloatingAxisMatching, MatchedMillimetresMirrorAboutTheExtent)
{
    // Floating x along patient y and y along -patient x, 2 mm by 3 mm voxels.
    const double floating[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const tovikFloatingAxisMatching m = tovikFloatingAxisMatching::compute(kIdentity, floating);
    ASSERT_EQ(permuteText(m), "yxz");
    ASSERT_EQ(flipText(m), "x");
    const double dims[3] = {10, 20, 5}, spacing[3] = {2, 3, 4}, mm[3] = {4, 6, 8};
    double matched[3];
    m.matchedMillimetres(mm, dims, spacing, matched);
    EXPECT_DOUBLE_EQ(matched[0], 19 * 3 - 6);
    EXPECT_DOUBLE_EQ(matched[1], 4);
    EXPECT_DOUBLE_EQ(matched[2], 8);
}

TEST(tovikRegistrationMatrices, ForwardMatrixComposition)
{
    // No permutation: M = SR^-1 T SF.
    double t[16] = {0, -1, 0, 10, 1, 0, 0, -4, 0, 0, 1, 2, 0, 0, 0, 1};
    const double sr[3] = {2, 4, 5}, sf[3] = {1, 2, 3};
    double id[16], m[16];
    identityMatrix4(id);
    composeForwardMatrix(t, sr, sf, id, m);
    const double expected[16] = {0, -2.0 / 2, 0, 10.0 / 2, 1.0 / 4, 0, 0, -1, 0, 0, 3.0 / 5, 2.0 / 5, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;

    // Identity transform, equal spacing, no matching: the identity.
    const double ones[3] = {1, 1, 1};
    composeForwardMatrix(id, ones, ones, id, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], id[i]);

    // A z mirror of a 7-slice floating image: R carries 6 in the z column.
    const double mirrored[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    const tovikFloatingAxisMatching z = tovikFloatingAxisMatching::compute(kIdentity, mirrored);
    const double dims[3] = {4, 4, 7};
    double r[16];
    z.indexMatrix(dims, r);
    EXPECT_EQ(r[10], -1);
    EXPECT_EQ(r[11], 6);
}

TEST(tovikRegistrationMatrices, InverseByLuAndItsRefusals)
{
    const double m[16] = {0, -2, 0, 5, 0.25, 0, 0, -1, 0, 0, 0.6, 0.4, 0, 0, 0, 1};
    double inv[16], product[16], id[16];
    ASSERT_TRUE(invertMatrix4(m, inv));
    multiplyMatrix4(m, inv, product);
    identityMatrix4(id);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], id[i], 1e-14) << i;

    double untouched[16];
    identityMatrix4(untouched);
    const double singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(invertMatrix4(singular, untouched));
    double withNan[16];
    identityMatrix4(withNan);
    withNan[3] = NAN;
    EXPECT_FALSE(invertMatrix4(withNan, untouched));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(untouched[i], id[i]);
    EXPECT_FALSE(isFiniteMatrix4(withNan));
}

} // namespace
