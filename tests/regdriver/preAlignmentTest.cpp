#include "tovikFloatingAxisMatching.h"
#include "Registration.h"
#include "tovikRegistrationMatrices.h"
#include "syntheticHead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A copy of `volume` stored with other voxel axes: stored axis b runs along
// the volume's axis axis[b], reversed when bit b of flips is set. The
// volume's axes are the patient axes.
struct Stored {
    RegistrationVolume record;
    std::unique_ptr<std::uint16_t[]> samples;
    int axis[3];
    bool flip[3];

    // The volume index of stored voxel q.
    void volumeIndex(const RegistrationVolume& volume, const double q[3], double out[3]) const
    {
        for (int b = 0; b < 3; ++b)
            out[axis[b]] = flip[b] ? (volume.dimensions[axis[b]] - 1) - q[b] : q[b];
    }
};

Stored store(const RegistrationVolume& volume, const int axis[3], int flips)
{
    Stored s;
    s.record = volume;
    for (int b = 0; b < 3; ++b) {
        s.axis[b] = axis[b];
        s.flip[b] = (flips >> b) & 1;
        s.record.dimensions[b] = volume.dimensions[axis[b]];
        s.record.spacing[b] = volume.spacing[axis[b]];
        for (int c = 0; c < 3; ++c)
            s.record.directionCosines[b][c] = c == axis[b] ? (s.flip[b] ? -1.0 : 1.0) : 0.0;
    }
    const std::size_t n = std::size_t(volume.dimensions[0]) * volume.dimensions[1] * volume.dimensions[2];
    s.samples.reset(new std::uint16_t[n]);
    std::size_t i = 0;
    for (int z = 0; z < s.record.dimensions[2]; ++z)
        for (int y = 0; y < s.record.dimensions[1]; ++y)
            for (int x = 0; x < s.record.dimensions[0]; ++x, ++i) {
                const double q[3] = {double(x), double(y), double(z)};
                double v[3];
                s.volumeIndex(volume, q, v);
                const std::size_t at = std::size_t(v[0])
                    + volume.dimensions[0] * (std::size_t(v[1]) + volume.dimensions[1] * std::size_t(v[2]));
                s.samples[i] = volume.samples[at];
            }
    s.record.samples = s.samples.get();
    return s;
}

void apply(const double m[16], const double p[3], double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

class PreAlignment : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int dims[3] = {40, 36, 24};
        const double spacing[3] = {1.5, 1.2, 2.0};
        m_reference = synthetichead::makeVolume(dims, spacing);
        m_referenceSamples.reset(m_reference.samples);
    }
    RegistrationVolume m_reference;
    std::unique_ptr<std::uint16_t[]> m_referenceSamples;
};

// The same head stored in each of the 48 signed axis orders, with the
// spacing following its axes: the pre-alignment of the matched image and
// the index matrix together map every stored voxel back onto the reference
// voxel that holds it, by centroids and by landmarks. A permutation or flip
// counted twice would send the corners elsewhere.
TEST_F(PreAlignment, MapsEveryStoredAxisOrderOntoTheReference)
{
    double cR[3];
    ASSERT_GT(Registration::getCentroid(m_reference, cR[0], cR[1], cR[2]), 0u);
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& axis : perms)
        for (int flips = 0; flips < 8; ++flips) {
            const Stored s = store(m_reference, axis, flips);
            const std::string label = "axes " + std::to_string(axis[0]) + std::to_string(axis[1])
                + std::to_string(axis[2]) + " flips " + std::to_string(flips);
            const tovikFloatingAxisMatching matching
                = tovikFloatingAxisMatching::compute(m_reference.directionCosines, s.record.directionCosines);
            double cF[3];
            Registration::getCentroid(s.record, cF[0], cF[1], cF[2]);

            // A landmark on a reference voxel and the same voxel in the stored copy.
            const double landmarkIndex[3] = {5, 7, 3};
            double landmarkStored[3];
            for (int b = 0; b < 3; ++b)
                landmarkStored[b] = s.flip[b] ? (m_reference.dimensions[axis[b]] - 1) - landmarkIndex[axis[b]]
                                              : landmarkIndex[axis[b]];
            PreAlignmentOptions byLandmarks;
            byLandmarks.useLandmarks = 1;
            for (int k = 0; k < 3; ++k) {
                byLandmarks.landmarkReference[k] = landmarkIndex[k] * m_reference.spacing[k];
                byLandmarks.landmarkFloating[k] = landmarkStored[k] * s.record.spacing[k];
            }

            for (const PreAlignmentOptions& options : {PreAlignmentOptions(), byLandmarks}) {
                double m0[16];
                Registration::computePreAlignment(m_reference, s.record, matching, cR, cF, options, m0);
                // The matched image has the reference's axes: no rotation left.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(m0[4 * r + c], r == c ? 1.0 : 0.0, 1e-12) << label;

                double matchedSpacing[3], matchedDims[3], index[16], forward[16];
                const double dims[3]
                    = {double(s.record.dimensions[0]), double(s.record.dimensions[1]), double(s.record.dimensions[2])};
                matching.permute(s.record.spacing, matchedSpacing);
                matching.permute(dims, matchedDims);
                matching.indexMatrix(matchedDims, index);
                composeForwardMatrix(m0, m_reference.spacing, matchedSpacing, index, forward);
                for (int corner = 0; corner < 8; ++corner) {
                    const double q[3] = {(corner & 1) ? dims[0] - 1 : 0.0, (corner & 2) ? dims[1] - 1 : 0.0,
                                         (corner & 4) ? dims[2] - 1 : 0.0};
                    double expected[3], got[3];
                    s.volumeIndex(m_reference, q, expected);
                    apply(forward, q, got);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(got[k], expected[k], 1e-9)
                            << label << (options.useLandmarks ? " landmarks" : " centroids");
                }
            }
        }
}

TEST_F(PreAlignment, CentroidTranslationAndOrientationBlock)
{
    double cR[3];
    Registration::getCentroid(m_reference, cR[0], cR[1], cR[2]);

    // A floating volume of other spacing whose centroid sits elsewhere: the
    // translation moves its centroid in millimetres onto the reference's.
    RegistrationVolume floating = m_reference;
    floating.spacing[0] = 3.0;
    const double cF[3] = {4.0, 5.0, 6.0};
    double m0[16];
    Registration::computePreAlignment(m_reference, floating, tovikFloatingAxisMatching(), cR, cF, PreAlignmentOptions(),
                                      m0);
    EXPECT_NEAR(m0[3], cR[0] * 1.5 - 4.0 * 3.0, 1e-12);
    EXPECT_NEAR(m0[7], cR[1] * 1.2 - 5.0 * 1.2, 1e-12);
    EXPECT_NEAR(m0[11], cR[2] * 2.0 - 6.0 * 2.0, 1e-12);
    EXPECT_EQ(m0[12], 0.0);
    EXPECT_EQ(m0[15], 1.0);

    // Landmarks at the same millimetre position under an identity block: no translation.
    PreAlignmentOptions same;
    same.useLandmarks = 1;
    for (int k = 0; k < 3; ++k)
        same.landmarkReference[k] = same.landmarkFloating[k] = 7.5 + k;
    Registration::computePreAlignment(m_reference, floating, tovikFloatingAxisMatching(), cR, cF, same, m0);
    EXPECT_EQ(m0[3], 0.0);
    EXPECT_EQ(m0[7], 0.0);
    EXPECT_EQ(m0[11], 0.0);

    // An oblique floating volume: the block is Dref Dflt^T.
    const double a = 0.3;
    const double oblique[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Registration::getOrientationMatrix(identity, oblique, m0);
    EXPECT_DOUBLE_EQ(m0[0], std::cos(a));
    EXPECT_DOUBLE_EQ(m0[1], -std::sin(a));
    EXPECT_DOUBLE_EQ(m0[4], std::sin(a));
    EXPECT_EQ(m0[3], 0.0);
}

TEST_F(PreAlignment, CentroidOfNonZeroVoxels)
{
    RegistrationVolume v;
    v.dimensions[0] = 4;
    v.dimensions[1] = 3;
    v.dimensions[2] = 2;
    std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[24]());
    samples[1 + 4 * (2 + 3 * 1)] = 7; // (1, 2, 1)
    samples[3 + 4 * (0 + 3 * 1)] = 1; // (3, 0, 1)
    v.samples = samples.get();
    double x, y, z;
    EXPECT_EQ(Registration::getCentroid(v, x, y, z), 2u);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    EXPECT_DOUBLE_EQ(z, 1.0);

    std::fill(samples.get(), samples.get() + 24, std::uint16_t(0));
    EXPECT_EQ(Registration::getCentroid(v, x, y, z), 0u);
    EXPECT_EQ(x, 0.0);
}

} // namespace
