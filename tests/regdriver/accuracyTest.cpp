// Registration accuracy on a real head: the MNI template as reference, the
// same head moved by known rigid transforms as floating volume, as is and
// PET-like. A smaller version of the benchmark's cases (2 x 2 x 3 mm
// reference, three transforms per kind).

#include "Registration.h"
#include "tovikRegistrationMatrices.h"
#include "headFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace headfixture;

namespace {

struct HeadCases {
    std::string error;
    Volume reference; // T1, 2 x 2 x 3 mm
    Volume petSource; // PET-like uptake on the reference grid
    double centre[3] = {0, 0, 0};
};

const HeadCases& cases()
{
    static const std::unique_ptr<HeadCases> c = [] {
        std::unique_ptr<HeadCases> h(new HeadCases);
        Volume head;
        if (!loadMniHead(head, h->error))
            return h;
        h->reference = boxShrink(head, 2, 2, 3);
        Volume pet = h->reference;
        remapPetLike(pet);
        h->petSource = blur(pet, 6.0);
        centreOfMass(h->reference, 20.0f, h->centre);
        return h;
    }();
    return *c;
}

struct Measured {
    tovikRegistrationOutcome outcome;
    Error error;
};

// Registers `floating` (stored with `directions`) onto the reference and
// measures the error over its voxels above `threshold`.
Measured registerAndMeasure(const Volume& floating, const double directions[3][3], float threshold,
                            const std::function<void(const double[3], double[3])>& truth)
{
    const HeadCases& h = cases();
    RegistrationVolume reference = makeRecord(h.reference, 16.0f);
    RegistrationVolume moved = makeRecord(floating, 16.0f, directions);
    double forward[16], inverse[16];
    Registration registration;
    Measured run;
    run.outcome = registration.run(reference, moved, forward, inverse, nullptr, PreAlignmentOptions());
    run.error = targetRegistrationError(forward, floating, threshold, h.reference.spacing, truth);

    // The inverse undoes the forward matrix.
    double product[16], identity[16];
    multiplyMatrix4(forward, inverse, product);
    identityMatrix4(identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], identity[i], 1e-9);
    return run;
}

class RegistrationAccuracy : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cases().error.empty())
            GTEST_SKIP() << "MNI head not available: " << cases().error;
    }
};

const double kIdentityAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The fixture's motions, on which every error above rests: quarter turns
// move the axes by the right-hand rule, and a motion of three angles is the
// turn about y, then about x, then about z.
TEST(HeadFixture, MotionsFollowTheRightHandRuleAndTheirOrder)
{
    auto turned = [](double ax, double ay, double az, const double v[3], double out[3]) {
        Rigid g;
        g.angles[0] = ax;
        g.angles[1] = ay;
        g.angles[2] = az;
        g.apply(v, out);
    };
    const struct {
        double angles[3];
        double in[3], out[3];
    } quarterTurns[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, -90}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& c : quarterTurns) {
        double out[3];
        turned(c.angles[0], c.angles[1], c.angles[2], c.in, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.out[k], 1e-15) << c.angles[0] << ' ' << c.angles[1] << ' ' << c.angles[2];
    }
    const double v[3] = {3.0, -2.0, 5.0};
    double a[3], b[3], c[3], all[3];
    turned(0, 17, 0, v, a);
    turned(-8, 0, 0, a, b);
    turned(0, 0, 31, b, c);
    turned(-8, 17, 31, v, all);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(all[k], c[k], 1e-12);
}

// The error measure sees a small fault: the true matrix of a motion gives
// no error, the same matrix turned by a tenth of a degree or shifted by a
// tenth of a voxel gives one of that size.
TEST(HeadFixture, ErrorOfTheTrueMatrixIsZeroAndOfAWrongOneIsNot)
{
    Volume floating;
    floating.dims[0] = 20;
    floating.dims[1] = 16;
    floating.dims[2] = 9;
    floating.spacing[0] = 1.5;
    floating.spacing[1] = 1.0;
    floating.spacing[2] = 3.0;
    floating.voxels.assign(floating.count(), 100.0f);
    const double referenceSpacing[3] = {1.0, 2.0, 2.5};
    Rigid g;
    g.angles[0] = 4.0;
    g.angles[1] = -7.0;
    g.angles[2] = 9.0;
    g.translation[0] = 3.0;
    for (int k = 0; k < 3; ++k)
        g.centre[k] = g.floatingCentre[k] = 12.0;
    // The true forward matrix: floating index -> reference index.
    double r[9], truth[16];
    g.rotation(r);
    for (int i = 0; i < 3; ++i) {
        double offset = g.centre[i] + g.translation[i];
        for (int k = 0; k < 3; ++k) {
            truth[4 * i + k] = r[3 * i + k] * floating.spacing[k] / referenceSpacing[i];
            offset -= r[3 * i + k] * g.floatingCentre[k];
        }
        truth[4 * i + 3] = offset / referenceSpacing[i];
    }
    truth[12] = truth[13] = truth[14] = 0.0;
    truth[15] = 1.0;
    const auto truthOf = movedTruth(floating, g);
    EXPECT_LT(targetRegistrationError(truth, floating, 50.0f, referenceSpacing, truthOf).max, 1e-12);

    double shifted[16];
    std::copy(truth, truth + 16, shifted);
    shifted[7] += 0.1; // a tenth of a reference voxel along y: 0.2 mm
    const Error e = targetRegistrationError(shifted, floating, 50.0f, referenceSpacing, truthOf);
    EXPECT_NEAR(e.mean, 0.2, 1e-9);
    EXPECT_EQ(e.voxels, long(floating.count()));

    Rigid turned = g;
    turned.angles[2] += 0.1;
    const Error t = targetRegistrationError(truth, floating, 50.0f, referenceSpacing, movedTruth(floating, turned));
    EXPECT_GT(t.mean, 0.005);
}

// Three seeded motions of `source` resampled on a grid of dims x spacing,
// each registered onto the reference with a mean error below `limit` mm.
void checkMovedCases(const char* label, const Volume& source, const int dims[3], const double spacing[3],
                     std::uint32_t seed, float threshold, double limit)
{
    for (const Rigid& g : seededTransforms(3, seed, 15.0, 10.0, cases().centre)) {
        const Volume floating = resampleMoved(source, g, dims, spacing);
        const Measured run = registerAndMeasure(floating, kIdentityAxes, threshold, movedTruth(floating, g));
        std::printf("%-6s t = (%6.2f %6.2f %6.2f) mm  r = (%6.2f %6.2f %6.2f) deg: "
                    "error mean %.3f mm, max %.3f mm over %ld voxels\n",
                    label, g.translation[0], g.translation[1], g.translation[2], g.angles[0], g.angles[1], g.angles[2],
                    run.error.mean, run.error.max, run.error.voxels);
        EXPECT_EQ(run.outcome.status, tovikRegistrationStatus::Success) << run.outcome.message;
        EXPECT_LT(run.error.mean, limit) << label;
    }
}

TEST_F(RegistrationAccuracy, MrOntoMrBelowOneMillimetre)
{
    const Volume& reference = cases().reference;
    checkMovedCases("MR/MR", reference, reference.dims, reference.spacing, 20251, 20.0f, 1.0);
}

TEST_F(RegistrationAccuracy, PetLikeOntoMrBelowTwoMillimetres)
{
    const int dims[3] = {73, 87, 56};
    const double spacing[3] = {2.5, 2.5, 3.27};
    checkMovedCases("PET/MR", cases().petSource, dims, spacing, 777, 60.0f, 2.0);
}

// A floating volume stored sagittally (voxel x along anterior-posterior
// reversed, y along head-feet, z along left-right) goes through the axis
// matching and the pre-alignment once, not twice.
TEST_F(RegistrationAccuracy, SagittallyStoredFloatingVolume)
{
    const HeadCases& h = cases();
    const Rigid g = seededTransforms(1, 4242, 15.0, 10.0, h.centre).front();
    const Volume moved = resampleMoved(h.reference, g, h.reference.dims, h.reference.spacing);
    const int axis[3] = {1, 2, 0};
    const bool flip[3] = {true, false, false};
    double directions[3][3];
    const Volume stored = storeWithAxes(moved, axis, flip, directions);
    const Measured run = registerAndMeasure(stored, directions, 20.0f, [&](const double q[3], double out[3]) {
        double index[3];
        unstoredIndex(moved, axis, flip, q, index);
        const double p[3] = {index[0] * moved.spacing[0], index[1] * moved.spacing[1], index[2] * moved.spacing[2]};
        g.apply(p, out);
    });
    std::printf("stored sagittally: error mean %.3f mm, max %.3f mm\n", run.error.mean, run.error.max);
    EXPECT_EQ(run.outcome.status, tovikRegistrationStatus::Success) << run.outcome.message;
    EXPECT_LT(run.error.mean, 1.0);
}

} // namespace
