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

// Millimetres from p out along the unit direction n to the skin: the first
// point (in steps of 0.25 mm, up to 60 mm) from which the next 10 mm
// outward lie below level, in the air round the head; points past the
// volume's faces continue the air that began inside it. The dark bone and
// spaces inside the head are thinner than that, and the air between the
// scalp and the ear counts. 0 when p lies outside the skin; -1 when the
// ray leaves the volume in the head (the skin lies beyond the volume, where
// it cannot be found).
inline double depthUnderSkin(const tovikAcquisition& volume, int level, const double p[3], const double n[3])
{
    const double step = 0.25, air = 10.0;
    double run = 0.0; // air behind the current point, mm
    double start = 0.0;
    for (double t = 0.0; t <= 60.0 + air; t += step) {
        const double q[3] = {p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]};
        const int sample = sampleAt(volume, q);
        if (sample < 0 && run == 0.0)
            return -1.0;
        if (sample < level) {
            if (run == 0.0)
                start = t;
            run += step;
            if (run > air)
                return start;
        } else {
            run = 0.0;
        }
    }
    return 60.0;
}

// Millimetres from p in to the edge of the brain mask (sample 0 outside the
// brain): the distance to the nearest voxel outside the brain, each voxel
// the box it covers; 0 when p itself lies outside the brain, `reach` when
// no outside voxel is that near.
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
                const int index[3] = {i, j, k};
                double squared = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double gap = std::max(0.0, std::fabs((index[a] + 0.5) * s[a] - p[a]) - 0.5 * s[a]);
                    squared += gap * gap;
                }
                best = std::min(best, squared);
            }
    return std::sqrt(best);
}

// Millimetres from the skin at `level` down to the dark band of bone and
// fluid between the scalp and the brain at the top of the head, which the
// meninges fit's thickness stands for: the mean over the vertical lines
// (along the third axis, superior towards its end) whose brain (the mask's
// samples above 0) reaches within 20 mm of the brain's highest voxel. On
// each line the band is the darkest mean of three neighbouring samples
// between the level-30 skin (the line's highest sample at or above 30) and
// the brain's highest voxel, both left out; its depth is counted from the
// line's highest sample at or above `level`. -1 when no line has a band.
inline double boneBandDepth(const tovikAcquisition& head, const tovikAcquisition& brain, int level)
{
    const int d[3] = {head.getDimensions(0), head.getDimensions(1), head.getDimensions(2)};
    const double slice = head.getPixelSpacing(2);
    const std::uint16_t* h = head.getData();
    const std::uint16_t* b = brain.getData();
    const std::size_t plane = std::size_t(d[0]) * std::size_t(d[1]);
    auto highest = [&](const std::uint16_t* v, std::size_t line, int above) {
        for (int k = d[2] - 1; k >= 0; --k)
            if (int(v[line + plane * std::size_t(k)]) > above)
                return k;
        return -1;
    };
    int brainTop = -1;
    for (std::size_t line = 0; line < plane; ++line)
        brainTop = std::max(brainTop, highest(b, line, 0));
    double sum = 0.0;
    int lines = 0;
    for (std::size_t line = 0; line < plane; ++line) {
        const int top = highest(b, line, 0);
        if (top < 0 || (brainTop - top) * slice > 20.0)
            continue;
        const int skin = highest(h, line, 29), skinAtLevel = highest(h, line, level - 1);
        int band = -1;
        double darkest = 1e30;
        for (int k = skin - 1; k > top; --k) {
            double mean = 0.0;
            for (int j = k - 1; j <= k + 1; ++j)
                mean += h[line + plane * std::size_t(j)] / 3.0;
            if (mean < darkest) {
                darkest = mean;
                band = k;
            }
        }
        if (band < 0)
            continue;
        sum += (skinAtLevel - band) * slice;
        ++lines;
    }
    return lines > 0 ? sum / lines : -1.0;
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
