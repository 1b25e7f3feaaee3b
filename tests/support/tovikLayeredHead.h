#ifndef TOVIKLAYEREDHEAD_H
#define TOVIKLAYEREDHEAD_H

// A synthetic head for the tissue statistics and the cortex band: nested
// spheres round the centre of the volume.

#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

// Outer radii (mm) and values of the layers: scalp, a dark band, grey
// matter and white matter.
struct tovikHeadLayers {
    double scalp = 40, band = 36, grey = 32, white = 24; // outer radii, mm
    double scalpValue = 200, bandValue = 10, greyValue = 80, whiteValue = 110;
};

// The head: each layer's value with Gaussian noise of the given deviation,
// 0 outside the scalp, the spheres round the centre of the volume's box (mm,
// voxel centres at (k + 0.5) spacing). Only dimensions, spacing and samples
// are set.
inline std::unique_ptr<tovikAcquisition> makeLayeredHead(const int dims[3], const double spacing[3],
                                                         const tovikHeadLayers& l, double noise, unsigned seed)
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, std::uint16_t(dims[i]));
        volume->setPixelSpacing(i, spacing[i]);
    }
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    const std::size_t count = std::size_t(dims[0]) * dims[1] * dims[2];
    std::uint16_t* samples = new std::uint16_t[count];
    auto offset = [&](int i, int k) { return (k + 0.5) * spacing[i] - 0.5 * dims[i] * spacing[i]; };
    for (int k = 0; k < dims[2]; ++k)
        for (int j = 0; j < dims[1]; ++j)
            for (int i = 0; i < dims[0]; ++i) {
                const double x = offset(0, i), y = offset(1, j), z = offset(2, k);
                const double r = std::sqrt(x * x + y * y + z * z);
                double v = 0;
                if (r <= l.white)
                    v = l.whiteValue;
                else if (r <= l.grey)
                    v = l.greyValue;
                else if (r <= l.band)
                    v = l.bandValue;
                else if (r <= l.scalp)
                    v = l.scalpValue;
                if (v > 0)
                    v += gauss(random);
                samples[i + std::size_t(dims[0]) * (j + std::size_t(dims[1]) * k)]
                    = std::uint16_t(std::lround(std::max(v, 0.0)));
            }
    volume->setData(samples);
    volume->setDataSize(2 * count);
    return volume;
}

// An n^3 volume of 1 mm voxels.
inline std::unique_ptr<tovikAcquisition> makeLayeredHead(int n, const tovikHeadLayers& l, double noise, unsigned seed)
{
    const int dims[3] = {n, n, n};
    const double spacing[3] = {1.0, 1.0, 1.0};
    return makeLayeredHead(dims, spacing, l, noise, seed);
}

// The same as an imported MR study: type, modality, 16-bit samples, axes
// along the patient frame, the import's value range and equalisation.
inline std::unique_ptr<tovikAcquisition> makeLayeredHeadStudy(int n, const tovikHeadLayers& l, double noise,
                                                              unsigned seed)
{
    std::unique_ptr<tovikAcquisition> head = makeLayeredHead(n, l, noise, seed);
    head->type = MRI_T1_T2_ACQUISITION;
    head->modality = "MR";
    head->bitsAllocated = 16;
    for (int i = 0; i < 3; ++i)
        head->dirCos[i][i] = 1.0;
    head->finishImport();
    return head;
}

#endif
