#ifndef TOVIKREGRID_H
#define TOVIKREGRID_H

// A volume of 16-bit samples carried onto a grid of other voxel sizes, its
// corner on the original's, made in the test from the voxel definition:
// sampled (trilinear) or averaged into thick voxels as a scanner does.

#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tovikRegrid {

// A volume of `to` voxels of `spacing` mm holding the n samples.
inline std::unique_ptr<tovikAcquisition> acquisition(const int to[3], const double spacing[3],
                                                     std::unique_ptr<std::uint16_t[]> samples, std::size_t n)
{
    std::unique_ptr<tovikAcquisition> out(new tovikAcquisition);
    for (std::uint16_t i = 0; i < 3; ++i) {
        out->setDimensions(i, std::uint16_t(to[i]));
        out->setPixelSpacing(i, spacing[i]);
    }
    out->setData(samples.release());
    out->setDataSize(2 * n);
    return out;
}

// The volume resampled to voxels of `spacing` mm, the grid's corner on the
// original's: trilinear between the original voxel centres ((k + 0.5) mm),
// the nearest face's value beyond them.
inline std::unique_ptr<tovikAcquisition> resampled(const tovikAcquisition& head, const double spacing[3])
{
    int from[3], to[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        from[i] = head.getDimensions(i);
        to[i] = int(std::lround(from[i] * head.getPixelSpacing(i) / spacing[i]));
    }
    const std::uint16_t* v = head.getData();
    auto at = [&](int x, int y, int z) {
        x = std::clamp(x, 0, from[0] - 1);
        y = std::clamp(y, 0, from[1] - 1);
        z = std::clamp(z, 0, from[2] - 1);
        return double(v[std::size_t(x) + std::size_t(from[0]) * (std::size_t(y) + std::size_t(from[1]) * z)]);
    };
    const std::size_t n = std::size_t(to[0]) * to[1] * to[2];
    std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[n]);
    for (int k = 0; k < to[2]; ++k)
        for (int j = 0; j < to[1]; ++j)
            for (int i = 0; i < to[0]; ++i) {
                const int index[3] = {i, j, k};
                int base[3];
                double f[3];
                for (int a = 0; a < 3; ++a) {
                    const double p = (index[a] + 0.5) * spacing[a] / head.getPixelSpacing(std::uint16_t(a)) - 0.5;
                    base[a] = int(std::floor(p));
                    f[a] = p - base[a];
                }
                double value = 0;
                for (int c = 0; c < 8; ++c) {
                    double w = 1;
                    int q[3];
                    for (int a = 0; a < 3; ++a) {
                        const int bit = (c >> a) & 1;
                        q[a] = base[a] + bit;
                        w *= bit ? f[a] : 1 - f[a];
                    }
                    value += w * at(q[0], q[1], q[2]);
                }
                samples[std::size_t(i) + std::size_t(to[0]) * (std::size_t(j) + std::size_t(to[1]) * k)]
                    = std::uint16_t(std::lround(value));
            }
    return acquisition(to, spacing, std::move(samples), n);
}

// The volume averaged into voxels of `spacing` mm, as a scanner's thick
// slices are: each coarse voxel is the mean of the fine voxels it covers,
// each weighted by the length of the overlap along every axis (fine voxel
// k spans [k, k + 1) of its spacing); a coarse voxel reaching past the
// volume averages the part inside it.
inline std::unique_ptr<tovikAcquisition> boxAveraged(const tovikAcquisition& head, const double spacing[3])
{
    int from[3], to[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        from[i] = head.getDimensions(i);
        to[i] = int(std::lround(from[i] * head.getPixelSpacing(i) / spacing[i]));
    }
    // Per axis and coarse index: the fine indices it covers and their overlap
    // in fine voxels.
    std::vector<std::vector<std::pair<int, double>>> cover[3];
    for (int a = 0; a < 3; ++a) {
        const double ratio = spacing[a] / head.getPixelSpacing(std::uint16_t(a));
        cover[a].resize(std::size_t(to[a]));
        for (int c = 0; c < to[a]; ++c) {
            const double lo = c * ratio, hi = (c + 1) * ratio;
            for (int f = int(std::floor(lo)); f < std::min(from[a], int(std::ceil(hi))); ++f) {
                const double w = std::min(hi, f + 1.0) - std::max(lo, double(f));
                if (w > 1e-9)
                    cover[a][std::size_t(c)].push_back({f, w});
            }
        }
    }
    const std::uint16_t* v = head.getData();
    const std::size_t n = std::size_t(to[0]) * to[1] * to[2];
    std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[n]);
    for (int k = 0; k < to[2]; ++k)
        for (int j = 0; j < to[1]; ++j)
            for (int i = 0; i < to[0]; ++i) {
                double sum = 0, weight = 0;
                for (const auto& [z, wz] : cover[2][std::size_t(k)])
                    for (const auto& [y, wy] : cover[1][std::size_t(j)])
                        for (const auto& [x, wx] : cover[0][std::size_t(i)]) {
                            const double w = wx * wy * wz;
                            sum += w
                                * v[std::size_t(x)
                                    + std::size_t(from[0]) * (std::size_t(y) + std::size_t(from[1]) * z)];
                            weight += w;
                        }
                samples[std::size_t(i) + std::size_t(to[0]) * (std::size_t(j) + std::size_t(to[1]) * k)]
                    = std::uint16_t(std::lround(sum / weight));
            }
    return acquisition(to, spacing, std::move(samples), n);
}

} // namespace tovikRegrid

#endif
