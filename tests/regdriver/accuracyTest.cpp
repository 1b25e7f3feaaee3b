// Registration accuracy on a real head: the MNI template as reference, the
// same head moved by known rigid transforms as floating volume, as is and
// PET-like. A smaller version of the benchmark's cases (2 x 2 x 3 mm
// reference, three transforms per kind).

#include "Registration.h"
#include "tovikRegistrationMatrices.h"
#include "headFixture.h"

#include <gtest/gtest.h>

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
