#ifndef TOVIKLAYEREDHEAD_H
#define TOVIKLAYEREDHEAD_H

// A synthetic head for the tissue statistics and the cortex band: nested
// spheres round the centre of an n^3 volume of 1 mm voxels.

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
// 0 outside the scalp. Only dimensions, spacing and samples are set.
inline std::unique_ptr<tovikAcquisition> makeLayeredHead(int n, const tovikHeadLayers& l, double noise, unsigned seed)
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, std::uint16_t(n));
        volume->setPixelSpacing(i, 1.0);
    }
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    const std::size_t count = std::size_t(n) * n * n;
    std::uint16_t* samples = new std::uint16_t[count];
    const double c = n / 2.0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double r = std::sqrt((i + 0.5 - c) * (i + 0.5 - c) + (j + 0.5 - c) * (j + 0.5 - c)
                                           + (k + 0.5 - c) * (k + 0.5 - c));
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
                samples[i + std::size_t(n) * (j + std::size_t(n) * k)] = std::uint16_t(std::lround(std::max(v, 0.0)));
            }
    volume->setData(samples);
    volume->setDataSize(2 * count);
    return volume;
}

#endif
