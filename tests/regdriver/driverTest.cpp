/*
 * Registers synthetic heads with known answers and checks the matrix, the reports to a listener,
 * cancelling, failures and the images of each resolution level. movedHead samples the head through
 * a Motion, Registration::run gives the matrix from floating index to reference index and its
 * inverse, and cornerError compares that matrix with the same Motion. A Recorder keeps each report
 * and may throw to cancel. Registration::run releases the samples of the volumes it is given, so
 * volumes are built anew for each run; tests that use RegistrationDriver directly keep the samples
 * in a unique_ptr.
 */
#include "Optimizer.h"
#include "Registration.h"
#include "RegistrationAbortException.h"
#include "RegistrationDriver.h"
#include "RegistrationListener.h"
#include "tovikRegistrationMatrices.h"
#include "RegistrationParameters.h"
#include "Transform.h"
#include "syntheticHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

const int kDims[3] = {40, 36, 24};
const double kSpacing[3] = {1.5, 1.2, 2.0};

// Floating millimetres to reference millimetres of a known motion: a turn
// of `degrees` about z through (30, 21) and a shift.
struct Motion {
    double degrees, shift[3];
    // With 90 degrees and no shift, (40, 21, 0) lies 10 mm from the turn axis along x and goes to
    // (30, 31, 0).
    void apply(const double p[3], double q[3]) const
    {
        const double a = degrees * 3.141592653589793 / 180.0;
        const double x = p[0] - 30, y = p[1] - 21;
        q[0] = std::cos(a) * x - std::sin(a) * y + 30 + shift[0];
        q[1] = std::sin(a) * x + std::cos(a) * y + 21 + shift[1];
        q[2] = p[2] + shift[2];
    }
};

// Largest distance (mm) over the floating grid's corners between where the
// forward matrix puts them and where the motion does.
double cornerError(const double forward[16], const Motion& motion)
{
    // The difference between two affine maps is affine too, so its length is greatest at a corner
    // of the box: eight points bound the error over the whole grid.
    double worst = 0.0;
    for (int c = 0; c < 8; ++c) {
        // Each bit of c picks the low or high end of one axis: c = 5 has bits 0 and 2 set and
        // gives index (39, 0, 23).
        const double q[3]
            = {(c & 1) ? kDims[0] - 1.0 : 0.0, (c & 2) ? kDims[1] - 1.0 : 0.0, (c & 4) ? kDims[2] - 1.0 : 0.0};
        const double p[3] = {q[0] * kSpacing[0], q[1] * kSpacing[1], q[2] * kSpacing[2]};
        double truth[3];
        motion.apply(p, truth);
        double d2 = 0.0;
        for (int r = 0; r < 3; ++r) {
            const double index
                = forward[4 * r] * q[0] + forward[4 * r + 1] * q[1] + forward[4 * r + 2] * q[2] + forward[4 * r + 3];
            // The matrix yields a reference index. Scaling it by kSpacing is right because both
            // volumes share the same grid.
            d2 += std::pow(index * kSpacing[r] - truth[r], 2);
        }
        worst = std::max(worst, std::sqrt(d2));
    }
    return worst;
}

RegistrationVolume movedHead(const Motion& motion)
{
    // The voxel at p shows the head at motion(p), which is where the reference holds the same
    // point. The matrix to be found is therefore the motion itself, not its inverse.
    return synthetichead::makeVolume(kDims, kSpacing, [&](const double p[3], double q[3]) { motion.apply(p, q); });
}

RegistrationParameters quickParameters()
{
    RegistrationParameters p;
    p.setVerbose(false);
    p.setThreadCount(2);
    // Few voxels fill few bins.
    p.setReferenceBins(64);
    p.setFloatingBins(64);
    return p;
}

// Records what the driver reports and can cancel at a given evaluation.
class Recorder : public RegistrationListener {
public:
    std::function<void(Recorder&)> onUpdate;
    std::vector<int> progresses;
    std::vector<std::vector<double>> forwards;
    // Counts reports from 1; a negative value never cancels.
    int cancelAt = -1;

    // The hook runs before the cancel test, so the evaluation that cancels is recorded like the
    // others. The run turns a RegistrationAbortException thrown from here into a Cancelled result.
    void update() override
    {
        progresses.push_back(progress);
        forwards.emplace_back(forwardMatrix, forwardMatrix + 16);
        if (onUpdate)
            onUpdate(*this);
        if (cancelAt >= 0 && int(progresses.size()) == cancelAt)
            throw RegistrationAbortException();
    }
};

TEST(RegistrationRun, RecoversAKnownMotionAndReportsProgress)
{
    const Motion motion{6.0, {2.5, -3.0, 1.5}};
    RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
    RegistrationVolume floating = movedHead(motion);
    Recorder recorder;
    double forward[16], inverse[16];
    const tovikRegistrationOutcome outcome = Registration().run(reference, floating, forward, inverse, &recorder,
                                                                PreAlignmentOptions(), quickParameters());
    ASSERT_EQ(outcome.status, tovikRegistrationStatus::Success) << outcome.message;
    // Within a voxel at the far corners of the grid.
    EXPECT_LT(cornerError(forward, motion), 1.0);

    double product[16], identity[16];
    multiplyMatrix4(forward, inverse, product);
    identityMatrix4(identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], identity[i], 1e-9);

    // One report per evaluation, never decreasing, then 100 once at the end.
    ASSERT_GE(recorder.progresses.size(), 2u);
    // The extra report is the closing 100, which belongs to no evaluation.
    EXPECT_EQ(int(recorder.progresses.size()), outcome.evaluations + 1);
    for (size_t i = 1; i < recorder.progresses.size(); ++i)
        EXPECT_GE(recorder.progresses[i], recorder.progresses[i - 1]);
    EXPECT_EQ(recorder.progresses.back(), 100);
}

// The level results are the best points, not the last trial points: a
// cancel during level 0 keeps level 0's best, and level 1 starts from
// level 0's best.
TEST(RegistrationRun, LevelsContinueFromAndCancelKeepsTheBestPoint)
{
    const Motion motion{4.0, {3.0, 2.0, -2.0}};
    // -1 lets both levels finish; 7 stops inside level 0, at a trial point that is not the best so
    // far.
    for (const int cancelAt : {-1, 7}) {
        RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
        RegistrationVolume floating = movedHead(motion);
        // The driver used directly leaves the samples to the test, which owns them here. Declared
        // before the driver, they outlive it, also when a failed ASSERT returns early.
        std::unique_ptr<std::uint16_t[]> keepR(reference.samples), keepF(floating.samples);
        RegistrationDriver driver(quickParameters());
        Recorder recorder;
        recorder.cancelAt = cancelAt;
        // Per evaluation: the parameters and the value just recorded.
        std::vector<std::vector<double>> parameters;
        std::vector<double> values;
        recorder.onUpdate = [&](Recorder&) {
            const Optimizer& o = *driver.getOptimizer();
            // Skips reports without a new evaluation, such as the final 100: by then the number of
            // stored values equals the evaluation count. A call count of zero is skipped too,
            // since it would make the history index below -1.
            if (o.getCallCount() == 0 || int(values.size()) == driver.getEvaluationCount())
                return;
            std::vector<double> p;
            // The first index of the history is the call and the second the parameter, so height()
            // is the number of parameters, and the latest call sits at getCallCount() - 1.
            for (int k = 0; k < o.getParameterHistory().height(); ++k)
                p.push_back(o.getParameterHistory()(o.getCallCount() - 1, k));
            parameters.push_back(p);
            values.push_back(o.getMetricHistory()(o.getCallCount() - 1, 0));
        };
        driver.setListener(&recorder);
        double cR[3], cF[3];
        Registration::getCentroid(reference, cR[0], cR[1], cR[2]);
        Registration::getCentroid(floating, cF[0], cF[1], cF[2]);
        // The images go in before the pre-alignment, which takes the axis matching from the
        // driver. The floating centroid is needed only for the pre-alignment.
        driver.setImages(reference, cR, floating);
        std::vector<double> m0(16);
        Registration::computePreAlignment(reference, floating, driver.getAxisMatching(), cR, cF, PreAlignmentOptions(),
                                          m0.data());
        const RegistrationDriver::RunResult result = driver.run(m0);

        if (cancelAt > 0) {
            ASSERT_EQ(result, RegistrationDriver::RunResult::Cancelled);
            ASSERT_EQ(int(values.size()), cancelAt);
            for (int p : recorder.progresses)
                EXPECT_LT(p, 100);
            const size_t best = size_t(std::max_element(values.begin(), values.end()) - values.begin());
            // If the last point were also the best, keeping the best and keeping the last would
            // look alike and the comparison below would prove nothing.
            ASSERT_NE(best, values.size() - 1) << "the fixture should end on a worse trial point";
            std::vector<double> now;
            driver.getCurrentTransform()->getParameters(now);
            ASSERT_EQ(now.size(), parameters[best].size());
            for (size_t k = 0; k < now.size(); ++k)
                EXPECT_DOUBLE_EQ(now[k], parameters[best][k]);
            EXPECT_DOUBLE_EQ(driver.getBestValue(), values[best]);
        } else {
            ASSERT_EQ(result, RegistrationDriver::RunResult::Completed);
            // Level 0 holds the first calls; level 1 starts where its best was.
            const int level0 = int(values.size()) - driver.getOptimizer()->getCallCount();
            ASSERT_GT(level0, 0);
            const size_t best = size_t(std::max_element(values.begin(), values.begin() + level0) - values.begin());
            ASSERT_NE(best, size_t(level0 - 1)) << "the fixture should end level 0 on a worse point";
            // Level 0 searches dx, dy, thetaz, dz; level 1 adds thetax, thetay.
            const std::vector<double>& first = parameters[size_t(level0)];
            for (size_t k = 0; k < 4; ++k)
                EXPECT_DOUBLE_EQ(first[k], parameters[best][k]);
            // The two new angles have no best value from level 0 to continue from.
            EXPECT_EQ(first[4], 0.0);
            EXPECT_EQ(first[5], 0.0);
        }
    }
}

// Each of these is a failure reported to the caller, with the identity in
// both arrays and the samples released (the sanitizer build checks that).
TEST(RegistrationRun, InvalidInputsAndDeadEndsAreFailures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* label;
        // Changes one thing in an input that is otherwise valid, so the message can be tied to
        // that change.
        std::function<void(RegistrationVolume&, RegistrationVolume&, PreAlignmentOptions&, RegistrationParameters&)>
            spoil;
        const char* message;
    } cases[] = {
        {"zero spacing",
         [](RegistrationVolume&, RegistrationVolume& f, PreAlignmentOptions&, RegistrationParameters&) {
             f.spacing[1] = 0.0;
         },
         "spacing along y"},
        {"non-finite spacing",
         [&](RegistrationVolume& r, RegistrationVolume&, PreAlignmentOptions&, RegistrationParameters&) {
             r.spacing[2] = nan;
         },
         "spacing along z"},
        {"single slice",
         [](RegistrationVolume&, RegistrationVolume& f, PreAlignmentOptions&, RegistrationParameters&) {
             f.dimensions[2] = 1;
         },
         "at least 2 are needed"},
        {"all zero",
         [](RegistrationVolume&, RegistrationVolume& f, PreAlignmentOptions&, RegistrationParameters&) {
             std::fill(f.samples, f.samples + std::size_t(kDims[0]) * kDims[1] * kDims[2], std::uint16_t(0));
         },
         "no voxel above 0"},
        {"shrinks below two voxels",
         [](RegistrationVolume&, RegistrationVolume&, PreAlignmentOptions&, RegistrationParameters& p) {
             p.setFloatingLevelFactors("20 1");
         },
         "fewer than 2 voxels"},
        {"direction cosines not finite",
         [&](RegistrationVolume&, RegistrationVolume& f, PreAlignmentOptions&, RegistrationParameters&) {
             f.directionCosines[1][1] = nan;
         },
         "direction cosines"},
        {"landmark not finite",
         [&](RegistrationVolume&, RegistrationVolume&, PreAlignmentOptions& o, RegistrationParameters&) {
             o.useLandmarks = 1;
             o.landmarkFloating[0] = nan;
         },
         "not finite"},
        {"no overlap",
         [](RegistrationVolume&, RegistrationVolume&, PreAlignmentOptions& o, RegistrationParameters& p) {
             o.useLandmarks = 1;
             // The reference is under 60 mm wide, so a landmark at 5000 mm makes the pre-alignment
             // carry the floating volume far away from it.
             o.landmarkReference[0] = 5000.0;
             p.setMaxCallsList("30 20");
         },
         "no floating voxel lies inside"},
        {"record outside the limits",
         [](RegistrationVolume&, RegistrationVolume&, PreAlignmentOptions&, RegistrationParameters& p) {
             p.setFloatingLevelFactors("");
         },
         "floatingLevelFactors is empty"},
        {"no working copy",
         [](RegistrationVolume&, RegistrationVolume& f, PreAlignmentOptions&, RegistrationParameters&) {
             // Freed here because the run gets only a null pointer and cannot release the array
             // itself.
             delete[] f.samples;
             f.samples = nullptr;
         },
         "no working copy"},
    };
    for (const auto& c : cases) {
        RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
        RegistrationVolume floating = movedHead(Motion{0.0, {1.0, 0.0, 0.0}});
        PreAlignmentOptions options;
        RegistrationParameters parameters = quickParameters();
        c.spoil(reference, floating, options, parameters);
        double forward[16], inverse[16];
        // 7 is neither 0 nor 1, so the identity found afterwards must have been written by the
        // run.
        std::fill(forward, forward + 16, 7.0);
        std::fill(inverse, inverse + 16, 7.0);
        const tovikRegistrationOutcome outcome
            = Registration().run(reference, floating, forward, inverse, nullptr, options, parameters);
        EXPECT_EQ(outcome.status, tovikRegistrationStatus::Failed) << c.label;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.label << ": " << outcome.message;
        EXPECT_NE(outcome.message.find(" -> "), std::string::npos) << outcome.message;
        for (int i = 0; i < 16; ++i) {
            // In a row-major 4 x 4 matrix the diagonal sits at 0, 5, 10 and 15, the indices
            // divisible by 5.
            EXPECT_EQ(forward[i], i % 5 == 0 ? 1.0 : 0.0) << c.label;
            EXPECT_EQ(inverse[i], i % 5 == 0 ? 1.0 : 0.0) << c.label;
        }
    }
}

// A listener that fails in another way passes as a failure, not a crash.
TEST(RegistrationRun, ListenerErrorsAreFailuresAndNullListenerRuns)
{
    struct Failing : RegistrationListener {
        // Not an abort exception, so the run must not take it for a cancel; its text reaches the
        // caller unchanged.
        void update() override { throw std::runtime_error("Listener::update -> gone"); }
    } failing;
    RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
    RegistrationVolume floating = movedHead(Motion{0.0, {1.0, 0.0, 0.0}});
    double forward[16], inverse[16];
    tovikRegistrationOutcome outcome
        = Registration().run(reference, floating, forward, inverse, &failing, PreAlignmentOptions(), quickParameters());
    EXPECT_EQ(outcome.status, tovikRegistrationStatus::Failed);
    EXPECT_EQ(outcome.message, "Listener::update -> gone");

    reference = synthetichead::makeVolume(kDims, kSpacing);
    floating = movedHead(Motion{0.0, {1.0, 0.0, 0.0}});
    RegistrationParameters parameters = quickParameters();
    // One limit per level, so at most 40 + 30 = 70 evaluations.
    parameters.setMaxCallsList("40 30");
    outcome = Registration().run(reference, floating, forward, inverse, nullptr, PreAlignmentOptions(), parameters);
    EXPECT_EQ(outcome.status, tovikRegistrationStatus::Success) << outcome.message;
    EXPECT_LE(outcome.evaluations, 70);
}

// A cancel on the first evaluation still fills both arrays with a matrix
// and its inverse, and says so.
TEST(RegistrationRun, CancelOnTheFirstEvaluation)
{
    const Motion motion{0.0, {2.0, 1.0, 0.0}};
    RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
    RegistrationVolume floating = movedHead(motion);
    Recorder recorder;
    recorder.cancelAt = 1;
    double forward[16], inverse[16];
    const tovikRegistrationOutcome outcome = Registration().run(reference, floating, forward, inverse, &recorder,
                                                                PreAlignmentOptions(), quickParameters());
    ASSERT_EQ(outcome.status, tovikRegistrationStatus::Cancelled) << outcome.message;
    EXPECT_EQ(outcome.evaluations, 1);
    // The only point evaluated is also the best, so the matrix returned is the one the listener
    // saw in its first report.
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(forward[i], recorder.forwards[0][size_t(i)]);
    double product[16];
    multiplyMatrix4(forward, inverse, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9);
}

TEST(RegistrationDriverLevels, LevelImagesKeepTheirEndsAndSpacing)
{
    const int dims[3] = {9, 8, 5};
    const double spacing[3] = {1.0, 2.0, 3.0};
    RegistrationVolume v = synthetichead::makeVolume(dims, spacing);
    // v serves as both reference and floating volume below, so there is one buffer and one owner.
    std::unique_ptr<std::uint16_t[]> keep(v.samples);
    // Index 71, the last voxel of slice 0, holds 72, and index 251 starts again at 1. Neighbouring
    // voxels differ, so a level image that picks the voxel beside an end is noticed.
    for (std::size_t i = 0; i < 9u * 8u * 5u; ++i)
        v.samples[i] = std::uint16_t(i % 251 + 1);
    RegistrationParameters p = quickParameters();
    p.setSamplingFactor(1.0);
    p.setFloatingLevelFactors("3 1");
    p.setReferenceLevelFactors("2 1");
    RegistrationDriver driver(p);
    const double centre[3] = {4, 4, 2};
    driver.setImages(v, centre, v);
    const RegistrationImage<int>& r = driver.getReferenceLevelImage();
    const RegistrationImage<int>& f = driver.getFloatingLevelImage();
    const RegistrationImage<int>& full = driver.getReferenceImage();
    // Sizes are divided and rounded down: 9 by 2 gives 4, and so does 8 by 2. The end voxels stay
    // in place, so 8 steps of 1 mm become 3 steps of 8/3 mm, and 7 steps of 2 mm become 3 of 14/3
    // mm. The number of slices is not reduced.
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 4);
    EXPECT_EQ(r.depth(), 5);
    EXPECT_DOUBLE_EQ(r.spacing[0], 8.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.spacing[1], 14.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.spacing[2], 3.0);
    EXPECT_EQ(f.width(), 3);
    EXPECT_EQ(f.height(), 2);
    EXPECT_DOUBLE_EQ(f.spacing[0], 4.0);
    // First and last voxels are the source's first and last.
    for (int z = 0; z < 5; ++z) {
        EXPECT_EQ(r(0, 0, z), full(0, 0, z));
        EXPECT_EQ(r(3, 3, z), full(8, 7, z));
        EXPECT_EQ(f(2, 1, z), driver.getFloatingImage()(8, 7, z));
    }
    // Level 1 has factor 1 in both lists, so the reference is back at its full 9 voxels in x and 2
    // mm spacing in y.
    driver.setLevel(1);
    EXPECT_EQ(driver.getReferenceLevelImage().width(), 9);
    EXPECT_DOUBLE_EQ(driver.getReferenceLevelImage().spacing[1], 2.0);
}

} // namespace
