#ifndef TOVIKHEADMEASURES_H
#define TOVIKHEADMEASURES_H

// Measures of a point against the anatomy found in a volume's samples, for
// the reformatting tests: how deep under the skin a point lies along a
// direction, and how deep inside a brain mask it lies. Points are
// millimetres from the volume's corner; voxel (i, j, k) covers
// [i s_x, (i + 1) s_x) x ... and stands at its centre.

#include "tovikAcquisition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tovikHeadMeasures {

// The sample of the voxel holding p; -1 outside the volume.
inline int sampleAt(const tovikAcquisition& volume, const double p[3])
{
    std::size_t at = 0, stride = 1;
    for (std::uint16_t i = 0; i < 3; ++i) {
        const double v = std::floor(p[i] / volume.getPixelSpacing(i));
        if (!(v >= 0 && v < volume.getDimensions(i)))
            return -1;
        at += std::size_t(v) * stride;
        stride *= volume.getDimensions(i);
    }
    return volume.getData()[at];
}

// Millimetres from p out along the unit direction n to the skin: the last
// point within 60 mm (in steps of 0.25 mm) whose sample is at or above
// level. 0 when no point outward is head (p lies outside the skin).
inline double depthUnderSkin(const tovikAcquisition& volume, int level, const double p[3], const double n[3])
{
    double last = 0.0;
    for (double t = 0.0; t <= 60.0; t += 0.25) {
        const double q[3] = {p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]};
        if (sampleAt(volume, q) >= level)
            last = t;
    }
    return last;
}

// Millimetres from p in to the edge of the brain mask (sample 0 outside the
// brain): the distance to the nearest voxel centre outside the brain less
// half the mask's finest voxel side, where the edge lies on the way; 0 when
// p itself lies outside the brain, about `reach` when no outside voxel is
// that near.
inline double depthInsideBrain(const tovikAcquisition& mask, const double p[3], double reach = 8.0)
{
    if (sampleAt(mask, p) <= 0)
        return 0.0;
    const double s[3] = {mask.getPixelSpacing(0), mask.getPixelSpacing(1), mask.getPixelSpacing(2)};
    int lo[3], hi[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        lo[i] = std::max(0, int(std::floor((p[i] - reach) / s[i])));
        hi[i] = std::min(int(mask.getDimensions(i)) - 1, int(std::floor((p[i] + reach) / s[i])));
    }
    const std::uint16_t* v = mask.getData();
    const std::size_t dx = mask.getDimensions(0), dy = mask.getDimensions(1);
    double best = reach * reach;
    for (int k = lo[2]; k <= hi[2]; ++k)
        for (int j = lo[1]; j <= hi[1]; ++j)
            for (int i = lo[0]; i <= hi[0]; ++i) {
                if (v[std::size_t(i) + dx * (std::size_t(j) + dy * std::size_t(k))] != 0)
                    continue;
                const double d[3] = {(i + 0.5) * s[0] - p[0], (j + 0.5) * s[1] - p[1], (k + 0.5) * s[2] - p[2]};
                best = std::min(best, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
    return std::max(0.0, std::sqrt(best) - 0.5 * std::min({s[0], s[1], s[2]}));
}

// The median of the values (sorted in place); 0 for none.
template <class Values> double median(Values& values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace tovikHeadMeasures

#endif
