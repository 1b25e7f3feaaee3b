// The GL ray cast against its CPU reference: the same steps in C++ give
// the same 64 x 64 image within a small tolerance, for a turned view of a
// non-cubic volume with translucent structures, with and without a
// clipping box, a threshold and fixed step counts.
#include "tovikRayCastReference.h"
#include "tovikRender3DTestStudy.h"

#include "tovikGlTestContext.h"
#include "tovikRayCastGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {
const int kDims[3] = {24, 32, 16};
const double kSpacing[3] = {1.0, 1.0, 1.5};

// Two soft blobs and a shell: densities that vary smoothly, so that the
// images compare sample by sample rather than at hard edges only.
float blobs(int x, int y, int z)
{
    auto blob
        = [](float dx, float dy, float dz, float r) { return std::exp(-(dx * dx + dy * dy + dz * dz) / (r * r)); };
    const float a = 0.8f * blob(x - 8.0f, y - 12.0f, z - 6.0f, 5.0f);
    const float b = 0.6f * blob(x - 16.0f, y - 20.0f, z - 10.0f, 6.0f);
    const float r = std::sqrt((x - 12.0f) * (x - 12.0f) + (y - 16.0f) * (y - 16.0f) + (z - 8.0f) * (z - 8.0f) * 2.0f);
    const float shell = r > 10.0f && r < 12.0f ? 0.35f : 0.0f;
    return std::min(1.0f, a + b + shell + 0.02f);
}

// Colour rising with density, alpha small for the shell and larger for
// the blobs' cores.
std::vector<unsigned char> translucentTable()
{
    std::vector<unsigned char> t(256 * 4);
    for (int i = 0; i < 256; ++i) {
        const float v = i / 255.0f;
        t[i * 4 + 0] = static_cast<unsigned char>(std::round(255 * v));
        t[i * 4 + 1] = static_cast<unsigned char>(std::round(255 * v * v));
        t[i * 4 + 2] = static_cast<unsigned char>(std::round(255 * (1 - v) * 0.5f));
        t[i * 4 + 3] = static_cast<unsigned char>(std::round(255 * std::min(1.0f, v < 0.1f ? 0.0f : v * v * 0.5f)));
    }
    return t;
}

// Fully transparent (every channel 0) below 0.3, the translucent table's
// colours above: the ray cast may step over what lies below.
std::vector<unsigned char> transparentBelowTable()
{
    std::vector<unsigned char> t = translucentTable();
    for (int i = 0; i < 77; ++i)
        t[i * 4] = t[i * 4 + 1] = t[i * 4 + 2] = t[i * 4 + 3] = 0;
    return t;
}

// The blobs mirrored, the shell gone and a bright block in a corner that
// was empty: a second content for the same volume texture.
float movedBlobs(int x, int y, int z)
{
    if (x < 7 && y >= 25 && z >= 9)
        return 0.9f;
    return blobs(kDims[0] - 1 - x, y, z) > 0.3f ? blobs(kDims[0] - 1 - x, y, z) : 0.0f;
}

struct Setting {
    const char* name;
    tovikRayCastGeometry::Box box;
    int steps; // the steps combo index
    int thresholdLevel;
    bool plane; // cut at the shared plane, seen along its normal
    bool transparentTable;
    bool moved; // the volume texture queued again with movedBlobs
};

using RayCastReference = tovikGlTest;

void fill(tovikRayCastReference& reference, float (*f)(int, int, int))
{
    reference.volume.clear();
    for (int z = 0; z < kDims[2]; ++z)
        for (int y = 0; y < kDims[1]; ++y)
            for (int x = 0; x < kDims[0]; ++x)
                reference.volume.push_back(static_cast<unsigned short>(f(x, y, z) * 65535.0f + 0.5f) / 65535.0f);
}
}

TEST_F(RayCastReference, GlImageMatchesTheCpuRayLoop)
{
    resetSharedState();
    Study study(kDims, kSpacing, blobs, translucentTable());
    std::vector<std::uint16_t> identity(65536);
    for (int i = 0; i < 65536; ++i)
        identity[i] = static_cast<std::uint16_t>(i);
    study.volume.equalizationTable = identity.data();
    study.volume.equalizationTableSize = 65536;

    tovikRender3D renderer;
    startRenderer(renderer, study);
    const vmath::Quaternion<float> turn
        = vmath::Quaternion<float>::fromAxisRot(vmath::Vector3f(0.3f, 1.0f, 0.2f), 35.0f);

    tovikRayCastReference reference;
    fill(reference, blobs);
    for (int k = 0; k < 3; ++k) {
        reference.dimensions[k] = kDims[k];
        reference.spacing[k] = kSpacing[k];
    }
    reference.scaleFactors = renderer.getScaleFactors();
    const std::vector<unsigned char> transparent = transparentBelowTable();

    tovikRayCastGeometry::Box clipped;
    clipped.xLeft = -0.4f;
    clipped.yTop = 0.5f;
    clipped.zFront = -0.6f;
    const tovikRayCastGeometry::Box whole;
    const Setting settings[] = {
        {"auto steps", whole, 0, 0, false, false, false},
        {"clipping box, 500 steps", clipped, 5, 0, false, false, false},
        {"threshold, 300 steps", whole, 3, 20000, false, false, false},
        {"cutting plane", whole, 0, 0, true, false, false},
        {"cutting plane and threshold", whole, 0, 30000, true, false, false},
        {"transparent below 0.3", whole, 0, 0, false, true, false},
        {"transparent below 0.3, clipping box", clipped, 2, 0, false, true, false},
        {"volume queued again, threshold", whole, 0, 32768, false, true, true},
    };
    for (const Setting& s : settings) {
        if (s.transparentTable) {
            tovikTextureManager::instance().setTransferFunctionData(study.volume.id, GL_RGBA8, 256, GL_RGBA,
                                                                    GL_UNSIGNED_BYTE, transparent.data(), 1);
            reference.table = transparent;
        } else {
            reference.table = study.table;
        }
        if (s.moved) {
            const size_t n = static_cast<size_t>(kDims[0]) * kDims[1] * kDims[2];
            unsigned short* samples = new unsigned short[n];
            for (int z = 0; z < kDims[2]; ++z)
                for (int y = 0; y < kDims[1]; ++y)
                    for (int x = 0; x < kDims[0]; ++x)
                        samples[(static_cast<size_t>(z) * kDims[1] + y) * kDims[0] + x]
                            = static_cast<unsigned short>(movedBlobs(x, y, z) * 65535.0f + 0.5f);
            tovikTextureManager::instance().setVolumeData(study.volume.id, GL_R16, kDims[0], kDims[1], kDims[2], GL_RED,
                                                          GL_UNSIGNED_SHORT, samples, 0);
            fill(reference, movedBlobs);
        }
        tovikControl::markPointsMode = s.plane;
        tovikControl::clippingPlaneNormal = vmath::Vector3f(0.2f, 0.3f, 0.93f);
        tovikControl::clippingPlanePoint = vmath::Vector3f(0.05f, -0.1f, 0.02f);
        renderer.setRotation(turn);
        renderer.setZoom(1.2f);
        renderer.setPan(0.05f, -0.1f, 0.0f);
        renderer.setClippingValues(s.box.xLeft, s.box.xRight, s.box.yBottom, s.box.yTop, s.box.zBack, s.box.zFront);
        renderer.setSteps(s.steps);
        renderer.setThreshold(s.thresholdLevel);
        const std::vector<unsigned char> gl = drawFrame(renderer);

        reference.modelView = renderer.modelViewMatrix;
        reference.box = renderer.getClippingBox();
        reference.stepsMode = tovikRayCastGeometry::stepsMode(s.steps, false, false);
        reference.noiseThreshold = renderer.getNoiseThreshold();
        reference.clippingPlane = renderer.getClippingPlane();
        const std::vector<std::array<int, 3>> cpu = reference.render(kView, kView);

        int far = 0, worst = 0, inside = 0;
        double sum = 0;
        for (int row = 0; row < kView; ++row)
            for (int column = 0; column < kView; ++column) {
                const unsigned char* g = &gl[(static_cast<size_t>(row) * kView + column) * 4];
                const std::array<int, 3>& c = cpu[static_cast<size_t>(kView - 1 - row) * kView + column];
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d = std::max(d, std::abs(g[k] - c[k]));
                worst = std::max(worst, d);
                sum += d;
                far += d > 6 ? 1 : 0;
                inside += c != kGreyRgb ? 1 : 0;
            }
        // The image is not all background, and differs only by rounding of
        // the filtering, apart from a few rays grazing the box's edges.
        EXPECT_GT(inside, kView * kView / 8) << s.name;
        EXPECT_LE(far, kView * kView / 100) << s.name << ": worst " << worst;
        EXPECT_LT(sum / (kView * kView), 1.0) << s.name;
    }
    resetSharedState();
}
