#ifndef SYNTHETICHEAD_H
#define SYNTHETICHEAD_H

// A small analytic head for fast engine tests: an ellipsoid with soft edges,
// three inner blobs placed off-centre (so that no axis flip or swap maps it
// onto itself) and a folded texture. Positions are millimetres of the reference frame.

#include "RegistrationVolume.h"

#include <cmath>
#include <cstdint>

namespace synthetichead {

inline double softInside(double r)
{
    return 1.0 / (1.0 + std::exp((r - 1.0) * 12.0));
}

// Intensity (0 .. about 3000) at a point in millimetres.
inline double intensity(double x, double y, double z)
{
    auto ellipsoid = [&](double cx, double cy, double cz, double ax, double ay, double az) {
        const double u = (x - cx) / ax, v = (y - cy) / ay, w = (z - cz) / az;
        return softInside(std::sqrt(u * u + v * v + w * w));
    };
    double value = 1000.0 * ellipsoid(30, 21, 24, 17, 13, 15);
    value += 1500.0 * ellipsoid(36, 16, 28, 5, 4, 6);
    value += 800.0 * ellipsoid(23, 25, 19, 4, 6, 3);
    value -= 600.0 * ellipsoid(28, 24, 31, 3, 3, 3);
    // Folds of a few millimetres, like a cortex, that pin the alignment.
    value *= 1.0 + 0.35 * std::sin(x / 2.3) * std::sin(y / 2.9 + 0.5) * std::sin(z / 3.4 + 1.0);
    return value < 0 ? 0 : value;
}

// A record of dims voxels of `spacing` mm whose voxel p shows the head at
// map(p mm); map defaults to the identity. Values below 20 are stored as 0,
// the masked background. The working copy is allocated with array new.
template <typename Map> RegistrationVolume makeVolume(const int dims[3], const double spacing[3], Map map)
{
    RegistrationVolume r;
    for (int k = 0; k < 3; ++k) {
        r.dimensions[k] = std::uint16_t(dims[k]);
        r.spacing[k] = spacing[k];
    }
    const std::size_t n = std::size_t(dims[0]) * dims[1] * dims[2];
    r.samples = new std::uint16_t[n];
    r.dataSize = n * 2;
    std::size_t i = 0;
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x, ++i) {
                const double p[3] = {x * spacing[0], y * spacing[1], z * spacing[2]};
                double q[3];
                map(p, q);
                const double v = intensity(q[0], q[1], q[2]);
                r.samples[i] = std::uint16_t(v < 20 ? 0 : std::lround(v));
            }
    return r;
}

inline RegistrationVolume makeVolume(const int dims[3], const double spacing[3])
{
    return makeVolume(dims, spacing, [](const double p[3], double q[3]) {
        for (int k = 0; k < 3; ++k)
            q[k] = p[k];
    });
}

} // namespace synthetichead

#endif
