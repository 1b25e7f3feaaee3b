/*
 * Averages the indices of the voxels that hold a non-zero sample and lie beyond the removed depth
 * on each usable map. centroid settles first which maps can be used, then makes one pass over the
 * volume, summing in double and dividing at the end.
 */
#include "tovikCarvedVolume.h"

#include "tovikAcquisition.h"

#include <cstddef>
#include <limits>

namespace tovikCarvedVolume {

std::array<double, 3> centroid(const tovikAcquisition& volume, const std::array<std::vector<float>, 3>& depths)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::size_t dx = volume.getDimensions(0), dy = volume.getDimensions(1), dz = volume.getDimensions(2);
    const std::uint16_t* samples = volume.getData();
    if (samples == nullptr || dx == 0 || dy == 0 || dz == 0)
        return {none, none, none};
    const std::size_t faces[3] = {dy * dz, dx * dz, dx * dy};
    const std::vector<float>* maps[3];
    // A map that does not match its face becomes null here, so the loop below can index the others
    // without a bounds check.
    for (int a = 0; a < 3; ++a)
        maps[a] = depths[a].size() == faces[a] ? &depths[a] : nullptr;
    double sum[3] = {0.0, 0.0, 0.0};
    double count = 0.0;
    for (std::size_t z = 0; z < dz; ++z)
        for (std::size_t y = 0; y < dy; ++y)
            for (std::size_t x = 0; x < dx; ++x) {
                if (samples[(z * dy + y) * dx + x] == 0)
                    continue;
                // One map is enough to remove a voxel: a depth of 3 on its line along x drops x =
                // 0, 1 and 2 and keeps x = 3.
                if ((maps[0] && static_cast<float>(x) < (*maps[0])[y + z * dy])
                    || (maps[1] && static_cast<float>(y) < (*maps[1])[x + z * dx])
                    || (maps[2] && static_cast<float>(z) < (*maps[2])[x + y * dx]))
                    continue;
                sum[0] += static_cast<double>(x);
                sum[1] += static_cast<double>(y);
                sum[2] += static_cast<double>(z);
                count += 1.0;
            }
    if (count == 0.0)
        return {none, none, none};
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

} // namespace tovikCarvedVolume
