#ifndef TOVIKHEADPHANTOM_H
#define TOVIKHEADPHANTOM_H

// A synthetic head: nested ellipsoid shells round the centre of a 128^3
// volume of `spacing` mm voxels (radii given for 1 mm, scaled with it). Outside the scalp 0; scalp 200 down to 0.88 of
// the radii; a dark band 30 down to 0.80; brain 150 inside. Voxel (i, j, k)
// is judged at its centre (i + 0.5, j + 0.5, k + 0.5) mm.

#include "tovikAcquisition.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace phantom {

const int kSize = 128;
const double kCentre = 64.0;
const double kRadii[3] = {52.0, 58.0, 50.0};
const double kBandStart = 0.88;
const double kBrainStart = 0.80;

// (x/a)^2 + (y/b)^2 + (z/c)^2 of a point in mm, relative to the centre.
inline double ellipsoidLevel(double x, double y, double z, double spacing = 1.0)
{
    const double c = kCentre * spacing;
    const double u = (x - c) / (kRadii[0] * spacing);
    const double v = (y - c) / (kRadii[1] * spacing);
    const double w = (z - c) / (kRadii[2] * spacing);
    return std::sqrt(u * u + v * v + w * w);
}

// Distance (mm) along the ray from the centre through p from p to the
// ellipsoid scaled by `scale`: positive outside.
inline double radialDistance(const double p[3], double scale)
{
    const double level = ellipsoidLevel(p[0], p[1], p[2]);
    const double dx = p[0] - kCentre, dy = p[1] - kCentre, dz = p[2] - kCentre;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    return r * (1.0 - scale / level);
}

inline std::unique_ptr<tovikAcquisition> makeHead(double spacing = 1.0)
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, static_cast<std::uint16_t>(kSize));
        volume->setPixelSpacing(i, spacing);
    }
    const size_t n = size_t(kSize) * kSize * kSize;
    std::uint16_t* samples = new std::uint16_t[n];
    for (int k = 0; k < kSize; ++k)
        for (int j = 0; j < kSize; ++j)
            for (int i = 0; i < kSize; ++i) {
                const double level
                    = ellipsoidLevel((i + 0.5) * spacing, (j + 0.5) * spacing, (k + 0.5) * spacing, spacing);
                std::uint16_t value = 0;
                if (level <= kBrainStart)
                    value = 150;
                else if (level <= kBandStart)
                    value = 30;
                else if (level <= 1.0)
                    value = 200;
                samples[i + size_t(kSize) * (j + size_t(kSize) * k)] = value;
            }
    volume->setData(samples);
    volume->setDataSize(2 * n);
    return volume;
}

} // namespace phantom

#endif
