// The first initialisation on the real head: the MNI template shrunk to
// 4 mm voxels as reference, the same head moved by a known rigid transform
// as floating volume. The background masking and the run inside initialize
// recover the motion within the engine's accuracy, and the published maps
// agree with the matrices.
#include "tovikRegistrationTestStudy.h"

#include "headFixture.h"
#include "tovikGlTestContext.h"
#include "tovikRenderRegistration3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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
