// A study's volume texture holds its samples equalised: each texel is the
// equalisation of its voxel's sample, worked out here from the samples'
// histogram, on a volume of unequal sides and uneven counts.
#include "ModelAcquisitionSet.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikGLStartup.h"
#include "tovikRampVolume.h"
#include "tovikTextureManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const std::uint16_t kDims[3] = {13, 9, 6};
const double kSpacing[3] = {0.8, 1.1, 2.5};

std::uint16_t sampleAt(int x, int y, int z)
{
    return std::uint16_t(((x * x + 3 * y) % 11) * 97 + (z % 2) * 5);
}

// The window tests' ramp volume with the samples above in its place.
tovikAcquisition* unevenVolume()
{
    tovikAcquisition* v = tovikRampVolume(kDims, kSpacing, 1);
    for (int z = 0; z < kDims[2]; ++z)
        for (int y = 0; y < kDims[1]; ++y)
            for (int x = 0; x < kDims[0]; ++x)
                v->data[(z * kDims[1] + y) * kDims[0] + x] = sampleAt(x, y, z);
    v->finishImport();
    return v;
}

} // namespace

TEST(StudyTexture, TexelsAreTheSamplesEqualised)
{
    // The equalisation over 16 bits: with N voxels, cum the cumulative
    // counts and c the count of the smallest sample, a sample v maps to
    // trunc((cum[v] - c) / (N - c) x 65535).
    const int n = kDims[0] * kDims[1] * kDims[2];
    std::vector<long> cum(1000, 0);
    for (int z = 0; z < kDims[2]; ++z)
        for (int y = 0; y < kDims[1]; ++y)
            for (int x = 0; x < kDims[0]; ++x)
                ++cum[sampleAt(x, y, z)];
    long c = 0;
    for (std::size_t v = 0; v < cum.size(); ++v) {
        if (v > 0)
            cum[v] += cum[v - 1];
        if (c == 0)
            c = cum[v];
    }
    ASSERT_GT(c, 0);
    ASSERT_LT(c, n);
    const auto equalised = [&](std::uint16_t v) { return std::uint16_t(double(cum[v] - c) / double(n - c) * 65535.0); };

    QGLFormat format;
    setGLFormat(format);
    tovikContext shared(format, nullptr, nullptr, Qt::WindowFlags());
    ModelAcquisitionSet model;
    testing::internal::CaptureStdout();
    model.openStudy(unevenVolume());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(model.entries.size(), 1u);
    const tovikStudyId id = model.entries.front()->acquisition->id;

    shared.makeCurrent();
    testing::internal::CaptureStdout();
    initGlew(format);
    testing::internal::GetCapturedStdout();
    tovikTextureManager& textures = tovikTextureManager::instance();
    const GLuint texture = textures.getVolumeTexture(id, 0);
    ASSERT_NE(texture, 0u) << textures.getVolumeError(id, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint16_t> slice(std::size_t(kDims[0]) * kDims[1]);
    for (int z = 0; z < kDims[2]; ++z) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, z);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glReadPixels(0, 0, kDims[0], kDims[1], GL_RED, GL_UNSIGNED_SHORT, slice.data());
        for (int y = 0; y < kDims[1]; ++y)
            for (int x = 0; x < kDims[0]; ++x)
                ASSERT_EQ(slice[y * kDims[0] + x], equalised(sampleAt(x, y, z))) << x << " " << y << " " << z;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    model.closeStudies();
}
