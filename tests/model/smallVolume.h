#ifndef SMALLVOLUME_H
#define SMALLVOLUME_H

#include "tovikAcquisition.h"

#include <cstddef>
#include <memory>

// A 16-bit volume of the given grid with identity direction rows, spacing
// (1, 2, 3) mm and every sample = i + 10 j + 100 k, so a sample names its
// original voxel.
inline std::unique_ptr<tovikAcquisition> makeSmallVolume(std::uint16_t nx, std::uint16_t ny, std::uint16_t nz)
{
    auto a = std::make_unique<tovikAcquisition>();
    a->setDimensions(0, nx);
    a->setDimensions(1, ny);
    a->setDimensions(2, nz);
    for (std::uint16_t i = 0; i < 3; ++i) {
        a->setPixelSpacing(i, i + 1.0);
        a->dirCos[i][i] = 1.0;
    }
    a->bitsAllocated = 16;
    const std::size_t n = std::size_t(nx) * ny * nz;
    a->setData(new std::uint16_t[n]);
    a->setDataSize(2 * n);
    std::size_t at = 0;
    for (std::uint16_t k = 0; k < nz; ++k)
        for (std::uint16_t j = 0; j < ny; ++j)
            for (std::uint16_t i = 0; i < nx; ++i)
                a->data[at++] = std::uint16_t(i + 10 * j + 100 * k);
    return a;
}

#endif
