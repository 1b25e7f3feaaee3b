// The registration slice renderer on the real head template: the floating
// volume is the same head moved by a known number of voxels, registered
// by the matrix that undoes the move. Fused under that matrix, every plane
// shows exactly the reference alone, whatever the blending; under the
// matrix of the opposite move (a sign error) the two heads part clearly.
#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikRenderRegistration2D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {
const int kView = 256;
// The move of the floating head, in voxels.
const int kShift[3] = {7, -5, 3};

std::vector<unsigned char> drawFrame(tovikRenderRegistration2D& renderer)
{
    tovikFrameBufferObject fbo;
    fbo.create(kView, kView, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    renderer.resize(kView, kView);
    for (short i = 0; i < 11; ++i)
        renderer.getTextRenderer()->setText("", i);
    renderer.render();
    std::vector<unsigned char> pixels = readPixelsTopDown(kView, kView);
    fbo.release();
    fbo.destroy();
    return pixels;
}

// Mean absolute difference of the red channels, over the pixels where
// either frame shows tissue.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] > 10 || b[i] > 10) {
            sum += std::abs(a[i] - b[i]);
            ++count;
        }
    return count ? sum / count : 0.0;
}

// The largest difference of any channel inside the centred rectangle of
// across x down pixels less a margin: the voxels moved out of the volume
// lie within the margin of its sides.
int largestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, double across,
                      double down)
{
    const int margin = 12;
    const int left = static_cast<int>((kView - across) / 2) + margin,
              top = static_cast<int>((kView - down) / 2) + margin;
    const int right = static_cast<int>((kView + across) / 2) - margin,
              bottom = static_cast<int>((kView + down) / 2) - margin;
    int largest = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * kView + x) * 4 + c;
                largest = std::max(largest, std::abs(a[i] - b[i]));
            }
    return largest;
}
}

using RegistrationHead2D = tovikGlTest;

TEST_F(RegistrationHead2D, HeadMovedAndRegisteredBackFusesOntoItself)
{
    const QString nifti = QString(TOVIK_TEST_OUTPUT_DIR) + "/ch2_registration2d.nii";
    QProcess gunzip;
    gunzip.setStandardOutputFile(nifti);
    gunzip.start("gunzip", {"-c", "/usr/share/mricron/templates/ch2.nii.gz"});
    ASSERT_TRUE(gunzip.waitForFinished(60000));
    NiftiFileLoader3DAcquisition loader;
    testing::internal::CaptureStdout();
    std::unique_ptr<tovikAcquisition> reference(loader.loadImage(nifti.toStdString()));
    std::unique_ptr<tovikAcquisition> floating(loader.loadImage(nifti.toStdString()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reference && floating);
    const int dims[3] = {reference->getDimensions(0), reference->getDimensions(1), reference->getDimensions(2)};
    const size_t voxels = static_cast<size_t>(dims[0]) * dims[1] * dims[2];
    const double scale = 65535.0 / std::max(1, reference->getUMax());
    const unsigned short* head = reference->getData();
    auto index = [&](int x, int y, int z) { return (static_cast<size_t>(z) * dims[1] + y) * dims[0] + x; };
    unsigned short* fixed = new unsigned short[voxels];
    unsigned short* moved = new unsigned short[voxels]();
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x) {
                const unsigned short value
                    = static_cast<unsigned short>(std::min(65535.0, head[index(x, y, z)] * scale));
                fixed[index(x, y, z)] = value;
                const int mx = x + kShift[0], my = y + kShift[1], mz = z + kShift[2];
                if (mx >= 0 && mx < dims[0] && my >= 0 && my < dims[1] && mz >= 0 && mz < dims[2])
                    moved[index(mx, my, mz)] = value;
            }
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned char>(i);
    tovikTextureManager& textures = tovikTextureManager::instance();
    for (auto* v : {reference.get(), floating.get()}) {
        v->id = tovikFixtureStudyId();
        const tovikStudyId id = v->id;
        textures.setVolumeData(id, GL_R16, dims[0], dims[1], dims[2], GL_RED, GL_UNSIGNED_SHORT,
                               v == reference.get() ? fixed : moved, 0);
        textures.setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE, ramp.data(), 1);
    }

    tovikControl::cursorVisible = false;
    tovikControl::markPointsMode = false;
    for (int plane = 0; plane < 3; ++plane) {
        tovikRenderRegistration2D renderer;
        renderer.setPlane(plane);
        renderer.setAcquisitions(reference.get(), floating.get());
        testing::internal::CaptureStdout();
        renderer.initialize();
        testing::internal::GetCapturedStdout();
        // An off-centre slice: a mirrored or shifted floating slice shows.
        renderer.setSlices(plane == 0 ? 110 : plane == 1 ? 60 : 90);
        renderer.setBlendingFactor(1.0f);
        const std::vector<unsigned char> alone = drawFrame(renderer);
        // Reference voxel r is floating voxel r + shift.
        for (const int sign : {1, -1}) {
            vmath::Matrix4f inverse;
            inverse.data[3] = static_cast<float>(sign * kShift[0]);
            inverse.data[7] = static_cast<float>(sign * kShift[1]);
            inverse.data[11] = static_cast<float>(sign * kShift[2]);
            tovikControl::invRegistrationMatrix = inverse;
            renderer.updateRegistrationMatrix();
            for (const float factor : {0.0f, 0.5f}) {
                renderer.setBlendingFactor(factor);
                const std::vector<unsigned char> fused = drawFrame(renderer);
                if (sign == 1) {
                    const vmath::Vector4f& e = renderer.getReferenceExtents();
                    const double across = (plane == 1 ? e.y : e.x) * kView, down = (plane == 0 ? e.y : e.z) * kView;
                    EXPECT_LE(largestDifference(fused, alone, across, down), 1)
                        << "plane " << plane << " factor " << factor;
                } else if (factor == 0.0f) {
                    EXPECT_GT(meanDifference(fused, alone), 15.0) << "plane " << plane;
                }
            }
        }
    }
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
    QFile::remove(nifti);
}
