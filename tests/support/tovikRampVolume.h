#ifndef TOVIKRAMPVOLUME_H
#define TOVIKRAMPVOLUME_H

// A small synthetic MR study for the window tests: 16-bit samples that rise
// by step along x (step x column), axis-aligned, imported as a volume is.
// Header only; the caller takes the volume.

#include "tovikAcquisition.h"

#include <cstddef>
#include <cstdint>

inline tovikAcquisition* tovikRampVolume(const std::uint16_t dims[3], const double spacing[3], std::uint16_t step)
{
    auto* v = new tovikAcquisition;
    v->type = MRI_T1_T2_ACQUISITION;
    v->modality = "MR";
    std::size_t n = 1;
    for (std::uint16_t i = 0; i < 3; ++i) {
        v->setDimensions(i, dims[i]);
        v->setPixelSpacing(i, spacing[i]);
        v->dirCos[i][i] = 1.0;
        n *= dims[i];
    }
    v->bitsAllocated = 16;
    v->bitsStored = 16;
    v->highBit = 15;
    v->samplesPerPixel = 1;
    v->setData(new std::uint16_t[n]);
    v->setDataSize(2 * n);
    for (std::size_t i = 0; i < n; ++i)
        v->data[i] = std::uint16_t(step * (i % dims[0]));
    v->finishImport();
    return v;
}

#endif
