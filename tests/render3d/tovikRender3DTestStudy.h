#ifndef TOVIKRENDER3DTESTSTUDY_H
#define TOVIKRENDER3DTESTSTUDY_H

// Small studies for the 3D renderer tests: a volume with its textures
// queued under its id, as the study model queues them, and a frame drawn
// into the test view and read back.

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikGlTestView.h"
#include "tovikRender3D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

// The test view is kView x kView pixels; the cube studies have kSide
// voxels per axis, so each voxel covers 2 x 2 pixels head-on.
const int kView = 64;
const int kSide = 32;

using Rgb = std::array<int, 3>;
const Rgb kGreyRgb = {128, 128, 128};
const Rgb kBlack = {0, 0, 0};

// The bright cube of CubeStudy: voxels kCubeLo .. kCubeHi (inclusive) per
// axis, off the centre.
const int kCubeLo[3] = {20, 4, 12};
const int kCubeHi[3] = {27, 11, 19};
const Rgb kCubeColour = {200, 100, 50};

// A volume of dimensions d and spacing s whose samples come from f (x,
// y, z -> normalised value 0 .. 1), with a 256-entry RGBA transfer
// function; both are queued with the texture manager under the volume's
// id.
struct Study {
    tovikAcquisition volume;
    std::vector<unsigned char> table;

    Study(const int d[3], const double s[3], const std::function<float(int, int, int)>& f,
          const std::vector<unsigned char>& rgba)
        : table(rgba)
    {
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, static_cast<std::uint16_t>(d[i]));
            volume.setPixelSpacing(i, s[i]);
        }
        volume.setBitsAllocated(16);
        const std::size_t n = static_cast<std::size_t>(d[0]) * d[1] * d[2];
        unsigned short* samples = new unsigned short[n];
        for (int z = 0; z < d[2]; ++z)
            for (int y = 0; y < d[1]; ++y)
                for (int x = 0; x < d[0]; ++x)
                    samples[(static_cast<std::size_t>(z) * d[1] + y) * d[0] + x]
                        = static_cast<unsigned short>(f(x, y, z) * 65535.0f + 0.5f);
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
        tovikTextureManager::instance().setVolumeData(id, GL_R16, d[0], d[1], d[2], GL_RED, GL_UNSIGNED_SHORT, samples,
                                                      0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, static_cast<GLsizei>(table.size() / 4),
                                                                GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 1);
    }
};

// 256 entries: transparent below entry 128, kCubeColour opaque from it.
inline std::vector<unsigned char> stepTable()
{
    std::vector<unsigned char> t(256 * 4, 0);
    for (int i = 128; i < 256; ++i) {
        t[i * 4 + 0] = static_cast<unsigned char>(kCubeColour[0]);
        t[i * 4 + 1] = static_cast<unsigned char>(kCubeColour[1]);
        t[i * 4 + 2] = static_cast<unsigned char>(kCubeColour[2]);
        t[i * 4 + 3] = 255;
    }
    return t;
}

inline bool insideCube(int x, int y, int z)
{
    return x >= kCubeLo[0] && x <= kCubeHi[0] && y >= kCubeLo[1] && y <= kCubeHi[1] && z >= kCubeLo[2]
        && z <= kCubeHi[2];
}

// A dark box (value 0.05) of kSide^3 voxels of 1 mm with the bright cube
// (0.9).
struct CubeStudy : Study {
    static constexpr int d[3] = {kSide, kSide, kSide};
    static constexpr double s[3] = {1.0, 1.0, 1.0};
    CubeStudy()
        : Study(
            d, s, [](int x, int y, int z) { return insideCube(x, y, z) ? 0.9f : 0.05f; }, stepTable())
    {
    }
};

// The same cube seen through a table that makes every sample transparent:
// a frame shows only the grey background, for the overlays drawn over it.
struct ClearCubeStudy : Study {
    ClearCubeStudy()
        : Study(
            CubeStudy::d, CubeStudy::s, [](int x, int y, int z) { return insideCube(x, y, z) ? 0.9f : 0.0f; },
            std::vector<unsigned char>(256 * 4, 0))
    {
    }
};

// The shared state as a fresh program has it, for what the 3D frame reads.
inline void resetSharedState()
{
    tovikControl::cursorVisible = false;
    tovikControl::cursorOnSurface = false;
    tovikControl::markPointsMode = false;
    tovikControl::synchronizeWithClipping = false;
    tovikControl::registrationDone = false;
    tovikControl::referenceAcquisitionId = kNoStudy;
    tovikControl::cropActive = false;
    tovikControl::crPlaneVisible = false;
    tovikControl::stateMPRSmoothing = false;
    tovikControl::paintMode = false;
    tovikControl::measureLineVisible = false;
    tovikControl::focusedViewIndex = -1;
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0);
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0, 0, 1);
}

// Initialises the renderer on the study and sizes it to the test view,
// the label blanked so that it covers no pixel.
inline void startRenderer(tovikRender3D& renderer, tovikAcquisition& volume, int width = kView, int height = kView)
{
    renderer.setAcquisition(&volume);
    renderer.initialize();
    renderer.resize(width, height);
    renderer.getTextRenderer()->setText("", 0);
}

inline void startRenderer(tovikRender3D& renderer, Study& study, int width = kView, int height = kView)
{
    startRenderer(renderer, study.volume, width, height);
}

// One frame into the test view's framebuffer, read back (rows from the top).
inline std::vector<unsigned char> drawFrame(tovikRender3D& renderer, int width = kView, int height = kView)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer.render();
    glFinish();
    return readPixelsTopDown(width, height);
}

#endif
