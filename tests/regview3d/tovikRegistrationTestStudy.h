#ifndef TOVIKREGISTRATIONTESTSTUDY_H
#define TOVIKREGISTRATIONTESTSTUDY_H

// Volumes for the registration 3D view tests: samples owned by the volume,
// the same samples queued as its texture (red = sample / 65535, no
// equalisation table, so a raw noise level L compares as L / 65535) and a
// 256-entry RGBA transfer function, as the study model queues them; and the
// shared state as a fresh program has it.

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct RegistrationStudy {
    tovikAcquisition volume;
    std::vector<unsigned char> table;

    // Samples from f (x, y, z -> 0 .. 65535), one table colour for every
    // entry from `opaqueFrom` up (alpha 255), transparent below.
    RegistrationStudy(const int d[3], const double s[3], const std::function<std::uint16_t(int, int, int)>& f,
                      std::array<unsigned char, 3> colour, int opaqueFrom = 1)
        : table(256 * 4, 0)
    {
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, static_cast<std::uint16_t>(d[i]));
            volume.setPixelSpacing(i, s[i]);
            volume.setDirCos(i, i, 1.0);
        }
        volume.setBitsAllocated(16);
        const std::size_t n = static_cast<std::size_t>(d[0]) * d[1] * d[2];
        std::uint16_t* samples = new std::uint16_t[n];
        for (int z = 0; z < d[2]; ++z)
            for (int y = 0; y < d[1]; ++y)
                for (int x = 0; x < d[0]; ++x)
                    samples[(static_cast<std::size_t>(z) * d[1] + y) * d[0] + x] = f(x, y, z);
        volume.setData(samples);
        volume.setDataSize(2 * n);
        volume.setUMin(*std::min_element(samples, samples + n));
        volume.setUMax(*std::max_element(samples, samples + n));
        unsigned short* upload = new unsigned short[n];
        std::copy(samples, samples + n, upload);
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
        tovikTextureManager::instance().setVolumeData(id, GL_R16, d[0], d[1], d[2], GL_RED, GL_UNSIGNED_SHORT, upload,
                                                      0);
        for (int i = opaqueFrom; i < 256; ++i) {
            for (int k = 0; k < 3; ++k)
                table[static_cast<std::size_t>(i) * 4 + k] = colour[static_cast<std::size_t>(k)];
            table[static_cast<std::size_t>(i) * 4 + 3] = 255;
        }
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                table.data(), 1);
    }
};

inline void resetRegistrationState()
{
    tovikControl::registrationDone = false;
    tovikControl::registrationMatrixLoaded = false;
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
    tovikControl::noiseThreshold = 0;
    tovikControl::referenceNoiseThreshold = 0;
    tovikControl::referenceAcquisitionId = kNoStudy;
    tovikControl::floatingAcquisitionId = kNoStudy;
    tovikControl::cursorVisible = false;
    tovikControl::cursorOnSurface = false;
    tovikControl::pickFromDepthPending = false;
    tovikControl::markPointsMode = false;
    tovikControl::synchronizeWithClipping = false;
    tovikControl::cropActive = false;
    tovikControl::rotationOwnerView = -1;
    tovikControl::viewRotationAccumulated = vmath::Matrix4f();
    tovikControl::viewRotationMatrix = vmath::Matrix4f();
    tovikControl::viewRotationCurrent = vmath::Matrix4f();
    tovikControl::projectionMatrix3D = vmath::Matrix4f();
    tovikControl::modelViewMatrix3D = vmath::Matrix4f();
    tovikControl::sliceMatrix2D = vmath::Matrix4f();
}

#endif
