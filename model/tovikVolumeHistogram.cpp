#include "tovikVolumeHistogram.h"

#include "equalizeHistogram.h"
#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovikVolumeHistogram {

namespace {

// Where the counts cross half of the peak's height, found from the peak
// outwards and placed between the two values it falls between.
double halfCrossing(const std::vector<double>& smoothed, int from, int to, int step, double half)
{
    for (int x = from + step; x != to; x += step)
        if (smoothed[std::size_t(x)] < half) {
            const double inside = smoothed[std::size_t(x - step)];
            return double(x - step) + double(step) * (inside - half) / (inside - smoothed[std::size_t(x)]);
        }
    return std::nan("");
}

} // namespace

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
    const int size = int(counts.size());
    int fill = 0;
    while (fill < size && counts[std::size_t(fill)] == 0.0)
        ++fill;
    if (fill >= size)
        return 0;
    std::vector<double> rest(counts);
    rest[std::size_t(fill)] = 0.0;
    const int split = otsuLevel(rest);
    if (split - fill < 3)
        return 0;

    // A value present only every few steps (a rescaled source) still makes
    // one smooth lobe.
    const int radius = (split - fill) / 128;
    std::vector<double> smoothed(counts.size(), 0.0);
    double window = 0.0;
    for (int x = fill + 1; x <= std::min(size - 1, fill + radius); ++x)
        window += rest[std::size_t(x)];
    for (int x = fill + 1; x < split; ++x) {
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
    const double half = 0.5 * smoothed[std::size_t(peak)];
    if (half <= 0.0)
        return 0;
    const double upper = halfCrossing(smoothed, peak, split, 1, half);
    if (std::isnan(upper))
        return 0;
    double lower = halfCrossing(smoothed, peak, fill, -1, half);
    if (std::isnan(lower))
        lower = double(fill);

    const int level = std::min(split, std::max(peak + 1, int(std::ceil(peak + 4.0 * (upper - peak)))));
    const int lobeStart = std::max(fill + 1, int(std::floor(peak - 4.0 * (peak - lower))));
    double lobe = 0.0, under = 0.0;
    for (int x = fill + 1; x <= level; ++x)
        (x < lobeStart ? under : lobe) += counts[std::size_t(x)];
    if (counts[std::size_t(fill)] >= lobe || under > 0.1 * lobe)
        return 0;
    return level;
}

int noiseFloor(const tovikAcquisition& volume)
{
    return noiseFloor(sampleCounts(volume));
}

} // namespace tovikVolumeHistogram
