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
    std::unique_ptr<RegistrationStudy> a = studyOf(reference), b = studyOf(floating);
    translucentRamp(*a, false);
    translucentRamp(*b, true);
    const int level = 320; // 20 of 255: the background noise
    a->volume.setNoiseThreshold(level);
    b->volume.setNoiseThreshold(level);
    const int view = 96;
    const std::vector<unsigned char> referenceAlone = ownViewFrame(*a, level, view, view),
                                     floatingAlone = ownViewFrame(*b, level, view, view);

    tovikControl::registrationMatrixLoaded = true;
    vmath::Matrix4f coarseToFine; // floating voxel -> reference voxel, row-major
    coarseToFine.data[10] = 3.0f;
    coarseToFine.data[11] = 1.0f;
    tovikControl::registrationMatrix = coarseToFine;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&a->volume, &b->volume);
    renderer.initialize();
    renderer.resize(view, view);
    renderer.getTextRenderer()->setText("", 0);
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(renderer.getId());
    auto fusedFrame = [&](float factor) {
        renderer.setBlendingFactor(factor);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.render();
        glFinish();
        return readPixelsTopDown(view, view);
    };
    const std::vector<unsigned char> atZero = fusedFrame(0.0f), atOne = fusedFrame(1.0f);
    renderer.release();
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
