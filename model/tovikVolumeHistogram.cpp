#include "tovikVolumeHistogram.h"

#include "equalizeHistogram.h"
#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovikVolumeHistogram {

std::vector<double> sampleCounts(const tovikAcquisition& volume)
{
    const std::uint16_t* samples = volume.getData();
    const std::vector<std::int64_t> exact = countSampleValues(samples, samples ? volume.getDataSize() / 2 : 0);
    return std::vector<double>(exact.begin(), exact.end());
}

int otsuLevel(const std::vector<double>& counts)
{
    double total = 0.0, all = 0.0;
    for (std::size_t v = 0; v < counts.size(); ++v) {
        total += double(v) * counts[v];
        all += counts[v];
    }
    // Class 0 holds the values below t, class 1 the rest.
    double below = 0.0, belowSum = 0.0, best = -1.0;
    int threshold = 0;
    for (std::size_t t = 1; t < counts.size(); ++t) {
        below += counts[t - 1];
        belowSum += double(t - 1) * counts[t - 1];
        const double above = all - below;
        if (below == 0.0)
            continue;
        if (above == 0.0)
            break;
        const double m0 = belowSum / below, m1 = (total - belowSum) / above;
        const double between = below * above * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            threshold = int(t);
        }
    }
    return threshold;
}

int otsuLevel(const tovikAcquisition& volume)
{
    return otsuLevel(sampleCounts(volume));
}

int noiseFloor(const std::vector<double>& counts)
{
    return noiseFloor(counts, 0, -1);
}

int noiseFloor(const std::vector<double>& counts, int fillBelow, int airAtMost)
{
    const int size = int(counts.size());
    int lowest = 0;
    while (lowest < size && counts[std::size_t(lowest)] == 0.0)
        ++lowest;
    if (lowest >= size)
        return 0;
    // The fill: the lowest value, and every value below fillBelow (values
    // no measurement gives, such as a CT's padding below air).
    const bool knownFill = fillBelow > lowest + 1;
    const int fill = knownFill ? std::min(size - 1, fillBelow - 1) : lowest;
    std::vector<double> rest(counts);
    double fillCount = 0.0;
    for (int x = 0; x <= fill; ++x) {
        fillCount += rest[std::size_t(x)];
        rest[std::size_t(x)] = 0.0;
    }
    const int split = otsuLevel(rest);
    if (split - fill < 3)
        return 0;

    const int radius = (split - fill) / 128;
    std::vector<double> smoothed(counts.size(), 0.0);
    double window = 0.0;
    for (int x = fill + 1; x <= std::min(size - 1, fill + radius); ++x)
        window += rest[std::size_t(x)];
    for (int x = fill + 1; x < size; ++x) {
        if (x + radius < size)
            window += rest[std::size_t(x + radius)];
        if (x - radius - 1 > fill)
            window -= rest[std::size_t(x - radius - 1)];
        smoothed[std::size_t(x)] = window / double(2 * radius + 1);
    }

    int peak = fill + 1;
    for (int x = fill + 1; x < split; ++x)
        if (smoothed[std::size_t(x)] > smoothed[std::size_t(peak)])
            peak = x;
    const double height = smoothed[std::size_t(peak)];
    if (height <= 0.0)
        return 0;
    int tissue = split;
    double tissueCount = 0.0, tissueSum = 0.0;
    for (int x = split; x < size; ++x) {
        if (smoothed[std::size_t(x)] > smoothed[std::size_t(tissue)])
            tissue = x;
        tissueCount += rest[std::size_t(x)];
        tissueSum += double(x) * rest[std::size_t(x)];
    }
    int valley = peak;
    for (int x = peak + 1; x <= tissue; ++x)
        if (smoothed[std::size_t(x)] < smoothed[std::size_t(valley)])
            valley = x;
    const double floorCount = smoothed[std::size_t(valley)];
    // The darkest tissue of an image without background: no deep valley
    // parts it from the rest.
    if (floorCount > 0.1 * height)
        return 0;
    if (airAtMost >= 0 ? peak > airAtMost : double(peak) > 0.1 * tissueSum / tissueCount)
        return 0;

    int level = peak + 1;
    while (level < valley && smoothed[std::size_t(level)] > 2.0 * floorCount)
        ++level;

    const double half = 0.5 * height;
    double lower = double(fill);
    for (int x = peak - 1; x > fill; --x)
        if (smoothed[std::size_t(x)] < half) {
            const double inside = smoothed[std::size_t(x + 1)];
            lower = double(x + 1) - (inside - half) / (inside - smoothed[std::size_t(x)]);
            break;
        }
    const int lobeStart = std::max(fill + 1, int(std::floor(peak - 4.0 * (peak - lower))));
    double lobe = 0.0, under = 0.0;
    for (int x = fill + 1; x <= level; ++x)
        (x < lobeStart ? under : lobe) += counts[std::size_t(x)];
    // A fill of values below every measurement is outside the field of view,
    // however much of the volume it is; the lowest value alone may be a mask.
    if ((!knownFill && fillCount >= lobe) || under > 0.1 * lobe)
        return 0;
    return level;
}

int noiseFloor(const std::vector<double>& counts, const tovikAcquisition& volume)
{
    // No tissue nor air of a CT lies below -1000 HU by more than its noise:
    // values under -1100 HU are padding (outside the reconstruction circle,
    // or the fill of a tilt's resampling). The air round a head lies at
    // -1000 HU: a lowest lobe above -900 HU is lung, fat or a crop of
    // tissue.
    int fillBelow = 0, airAtMost = -1;
    if (volume.type == CT_ACQUISITION && volume.getValueSlope() > 0.0) {
        const auto sampleOf = [&](double hu) {
            return std::clamp((hu - volume.getValueOffset()) / volume.getValueSlope(), 0.0, 65536.0);
        };
        fillBelow = int(std::ceil(sampleOf(-1100.0)));
        airAtMost = int(std::floor(sampleOf(-900.0)));
    }
    return noiseFloor(counts, fillBelow, airAtMost);
}

int noiseFloor(const tovikAcquisition& volume)
{
    return noiseFloor(sampleCounts(volume), volume);
}

} // namespace tovikVolumeHistogram
