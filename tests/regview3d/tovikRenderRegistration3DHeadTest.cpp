// The first initialisation on the real head: the MNI template shrunk to
// 4 mm voxels as reference, the same head moved by a known rigid transform
// as floating volume. The background masking and the run inside initialize
// recover the motion within the engine's accuracy, and the published maps
// agree with the matrices.
#include "tovikRegistrationTestStudy.h"

#include "headFixture.h"
#include "tovikGlTestContext.h"
#include "tovikOwnViewFrame.h"
#include "tovikRenderRegistration3D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

using namespace headfixture;

namespace {

// A volume of the fixture as the study model holds it: 16 x the values.
std::unique_ptr<RegistrationStudy> studyOf(const Volume& v)
{
    return std::unique_ptr<RegistrationStudy>(
        new RegistrationStudy(v.dims, v.spacing,
                              [&v](int x, int y, int z) {
                                  const float s = std::round(v.at(x, y, z) * 16.0f);
                                  return static_cast<std::uint16_t>(s < 0 ? 0 : s > 65535 ? 65535 : s);
                              },
                              {255, 255, 255}));
}

using RegistrationHead = tovikGlTest;

} // namespace

TEST_F(RegistrationHead, FirstInitialisationRegistersAMovedHead)
{
    Volume head;
    std::string error;
    if (!loadMniHead(head, error))
        GTEST_SKIP() << "MNI head not available: " << error;
    resetRegistrationState();
    const Volume reference = boxShrink(head, 4, 4, 4);
    double centre[3];
    centreOfMass(reference, 20.0f, centre);
    Rigid g;
    const double angles[3] = {4.0, -3.0, 5.0}, translation[3] = {6.0, -5.0, 4.0};
    for (int i = 0; i < 3; ++i) {
        g.angles[i] = angles[i];
        g.translation[i] = translation[i];
        g.centre[i] = g.floatingCentre[i] = centre[i];
    }
    const Volume floating = resampleMoved(reference, g, reference.dims, reference.spacing);
    std::unique_ptr<RegistrationStudy> a = studyOf(reference), b = studyOf(floating);
    // Scalp and background around the head: level 20 of 255.
    a->volume.setNoiseThreshold(320);
    b->volume.setNoiseThreshold(320);
    tovikRenderRegistration3D::setAlertHandler([](const QString& text) { ADD_FAILURE() << text.toStdString(); });

    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&a->volume, &b->volume);
    renderer.initialize();
    tovikRenderRegistration3D::setAlertHandler({});
    ASSERT_EQ(renderer.getRegistrationOutcome().status, tovikRegistrationStatus::Success)
        << renderer.getRegistrationOutcome().message;
    EXPECT_EQ(tovikControl::noiseThreshold, 320);
    EXPECT_EQ(tovikControl::referenceNoiseThreshold, 320);

    double forward[16];
    for (int k = 0; k < 16; ++k)
        forward[k] = tovikControl::registrationMatrix.data[k];
    const Error e = targetRegistrationError(forward, floating, 20.0f, reference.spacing, movedTruth(floating, g));
    std::printf("head at 4 mm: error mean %.3f mm, max %.3f mm over %ld voxels\n", e.mean, e.max, e.voxels);
    EXPECT_LT(e.mean, 1.0);

    // The forward and inverse matrices undo each other, and the texture map
    // takes a reference point to where the inverse puts it.
    const vmath::Matrix4f product
        = tovikControl::registrationMatrix.transpose() * tovikControl::invRegistrationMatrix.transpose();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(product.data[k], vmath::Matrix4f().data[k], 1e-4);
    const vmath::Vector4f t = tovikControl::sliceMatrix2D * vmath::Vector4f(0.5f, 0.5f, 0.5f, 1.0f);
    // Voxel centres at whole indices: texture coordinate 0.5 is index
    // dims / 2 - 0.5.
    const vmath::Vector4f v = tovikControl::invRegistrationMatrix.transpose()
        * vmath::Vector4f(0.5f * reference.dims[0] - 0.5f, 0.5f * reference.dims[1] - 0.5f,
                          0.5f * reference.dims[2] - 0.5f, 1.0f);
    EXPECT_NEAR(t.x, (v.x + 0.5f) / floating.dims[0], 1e-4);
    EXPECT_NEAR(t.z, (v.z + 0.5f) / floating.dims[2], 1e-4);
}

namespace {

// A translucent ramp over the head's values: opacity entry / 4, colour from
// blue to orange (reference) or to green (floating).
void translucentRamp(RegistrationStudy& study, bool floating)
{
    for (int i = 0; i < 256; ++i) {
        unsigned char* e = &study.table[static_cast<std::size_t>(i) * 4];
        e[floating ? 1 : 0] = static_cast<unsigned char>(i);
        e[floating ? 0 : 1] = static_cast<unsigned char>(64 + i / 2);
        e[2] = static_cast<unsigned char>(255 - i);
        e[3] = static_cast<unsigned char>(i / 4);
    }
    tovikTextureManager::instance().setTransferFunctionData(study.volume.id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            study.table.data(), 1);
}

// Root mean square difference of the colour channels, in percent of full
// scale.
double rmsPercent(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = double(a[i + k]) - double(b[i + k]);
            sum += d * d;
        }
    return 100.0 * std::sqrt(sum / (3.0 * double(a.size() / 4))) / 255.0;
}

const int kFusedView = 96; // pixels, square

// Two volumes of the fixture as reference and floating study, with the
// translucent ramps and the noise threshold at the background's level (20
// of 255): each study's frame in its own 3D view, and the fused frames at
// the given blending factors under the matrix (floating voxel -> reference
// voxel, row-major), seen from the same place.
struct FusedFrames {
    std::vector<unsigned char> referenceAlone, floatingAlone;
    std::vector<std::vector<unsigned char>> fused;
};

FusedFrames fusedFrames(const Volume& reference, const Volume& floating, const vmath::Matrix4f& matrix,
                        const std::vector<float>& factors)
{
    std::unique_ptr<RegistrationStudy> a = studyOf(reference), b = studyOf(floating);
    translucentRamp(*a, false);
    translucentRamp(*b, true);
    const int level = 320;
    a->volume.setNoiseThreshold(level);
    b->volume.setNoiseThreshold(level);
    FusedFrames out;
    out.referenceAlone = ownViewFrame(*a, level, kFusedView, kFusedView);
    out.floatingAlone = ownViewFrame(*b, level, kFusedView, kFusedView);
    tovikControl::registrationMatrixLoaded = true;
    tovikControl::registrationMatrix = matrix;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&a->volume, &b->volume);
    renderer.initialize();
    renderer.resize(kFusedView, kFusedView);
    renderer.getTextRenderer()->setText("", 0);
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(renderer.getId());
    for (float factor : factors) {
        renderer.setBlendingFactor(factor);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.render();
        glFinish();
        out.fused.push_back(readPixelsTopDown(kFusedView, kFusedView));
    }
    renderer.release();
    return out;
}

} // namespace

// The head (180 slices of 1 mm) as the reference and its copy averaged
// into 1 x 1 x 3 mm voxels as the floating study, under the matrix that
// lays the copy's voxels where they came from (reference z = 3 floating z
// + 1): at factor 0 the fused frame is the floating study's own 3D frame
// seen from the same place, as at factor 1 it is the reference's own. The
// rays run along the coarse axis, where stepping the floating study by the
// reference's grid takes three times its own samples.
TEST_F(RegistrationHead, AtFactorZeroTheFusedFrameIsTheFloatingStudysOwn)
{
    Volume head;
    std::string error;
    if (!loadMniHead(head, error))
        GTEST_SKIP() << "MNI head not available: " << error;
    resetRegistrationState();
    Volume reference = head;
    reference.dims[2] = 180;
    reference.voxels.resize(reference.count());
    Volume floating = reference;
    floating.dims[2] = 60;
    floating.spacing[2] = 3.0;
    floating.voxels.assign(floating.count(), 0.0f);
    for (int k = 0; k < 60; ++k)
        for (int j = 0; j < reference.dims[1]; ++j)
            for (int i = 0; i < reference.dims[0]; ++i)
                floating.at(i, j, k)
                    = (reference.at(i, j, 3 * k) + reference.at(i, j, 3 * k + 1) + reference.at(i, j, 3 * k + 2))
                    / 3.0f;
    vmath::Matrix4f coarseToFine; // floating voxel -> reference voxel, row-major
    coarseToFine.data[10] = 3.0f;
    coarseToFine.data[11] = 1.0f;
    const FusedFrames f = fusedFrames(reference, floating, coarseToFine, {0.0f, 1.0f});
    const std::vector<unsigned char>&referenceAlone = f.referenceAlone, &floatingAlone = f.floatingAlone,
                               &atZero = f.fused[0], &atOne = f.fused[1];
    const int view = kFusedView;
    // The head fills a good part of the frame, and the two studies' own
    // frames differ.
    int drawn = 0;
    for (std::size_t i = 0; i + 3 < floatingAlone.size(); i += 4)
        drawn += floatingAlone[i] != 128 || floatingAlone[i + 1] != 128 || floatingAlone[i + 2] != 128;
    ASSERT_GT(drawn, view * view / 4);
    ASSERT_GT(rmsPercent(referenceAlone, floatingAlone), 1.0);
    const double zero = rmsPercent(atZero, floatingAlone), one = rmsPercent(atOne, referenceAlone);
    std::printf("fused frame against the study's own: factor 0 %.3f %%, factor 1 %.3f %% (RMS of full scale)\n", zero,
                one);
    EXPECT_LT(zero, 0.3);
    EXPECT_LT(one, 0.3);
    resetRegistrationState();
}

// Along the blender the fused frame changes steadily: the head at 2 mm as
// the reference and, as the floating study, the same head 10 mm to the
// side on a 2 x 2 x 4 mm grid, unregistered (the matrix only lays the grids'
// voxel centres on the same millimetres), so that each study covers pixels
// the other does not. Every 1 % step of the factor changes the frame by
// about as much as its neighbours and the others, the first and the last
// included, and the ends are each study's own frame.
TEST_F(RegistrationHead, EveryStepOfTheBlenderChangesTheFusedFrameAlike)
{
    Volume head;
    std::string error;
    if (!loadMniHead(head, error))
        GTEST_SKIP() << "MNI head not available: " << error;
    resetRegistrationState();
    const Volume reference = boxShrink(head, 2, 2, 2);
    Volume floating = reference;
    floating.dims[2] = reference.dims[2] / 2;
    floating.spacing[2] = 4.0;
    floating.voxels.assign(floating.count(), 0.0f);
    const int shift = 5; // voxels along x
    for (int k = 0; k < floating.dims[2]; ++k)
        for (int j = 0; j < floating.dims[1]; ++j)
            for (int i = 0; i + shift < floating.dims[0]; ++i)
                floating.at(i, j, k)
                    = 0.5f * (reference.at(i + shift, j, 2 * k) + reference.at(i + shift, j, 2 * k + 1));
    vmath::Matrix4f coarseToFine; // floating voxel -> reference voxel, row-major: z = 2 z' + 0.5
    coarseToFine.data[10] = 2.0f;
    coarseToFine.data[11] = 0.5f;
    const int percents[] = {0, 1, 2, 3, 4, 5, 49, 50, 51, 95, 96, 97, 98, 99, 100};
    std::vector<float> factors;
    for (int p : percents)
        factors.push_back(p / 100.0f);
    const FusedFrames f = fusedFrames(reference, floating, coarseToFine, factors);
    const std::vector<std::vector<unsigned char>>& frames = f.fused;
    ASSERT_GT(rmsPercent(f.referenceAlone, f.floatingAlone), 5.0); // the studies' own frames differ
    EXPECT_LT(rmsPercent(frames.front(), f.floatingAlone), 0.3);
    EXPECT_LT(rmsPercent(frames.back(), f.referenceAlone), 0.3);
    // The steps of each run of consecutive percents (the frames hold 8-bit
    // colours: a step's rounding alone makes steps differ by a third).
    std::vector<double> steps;
    std::vector<bool> followsStep; // the step before it is its neighbour
    for (std::size_t k = 1; k < frames.size(); ++k)
        if (percents[k] == percents[k - 1] + 1) {
            followsStep.push_back(k >= 2 && percents[k - 1] == percents[k - 2] + 1);
            steps.push_back(rmsPercent(frames[k], frames[k - 1]));
        }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    ASSERT_GT(median, 0.0);
    std::string shown;
    for (double s : steps)
        shown += " " + std::to_string(s);
    std::printf("RMS change per 1 %% step (of full scale):%s\n", shown.c_str());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        EXPECT_LT(steps[k], 2.5 * median) << "step " << k << ":" << shown;
        EXPECT_GT(steps[k], median / 2.5) << "step " << k << ":" << shown;
        if (followsStep[k]) {
            EXPECT_LT(steps[k], 1.6 * steps[k - 1]) << "step " << k << ":" << shown;
            EXPECT_GT(steps[k], steps[k - 1] / 1.6) << "step " << k << ":" << shown;
        }
    }
    resetRegistrationState();
}
