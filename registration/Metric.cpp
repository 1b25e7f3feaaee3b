/*
 * Gives a metric the parts that do not depend on its kind: the slab record for workers, do-nothing
 * defaults for the statistics, and the rescaling of voxels to bins. The rescaling makes two
 * passes: each band first finds its own extremes, and only when these are merged can the second
 * pass map the voxels in place.
 */
#include "Metric.h"

#include "tovikSlabRule.h"
#include "tovikWorkerPool.h"

#include <algorithm>
#include <vector>

void SlabTask::setSlab(int slab, const RegistrationImage<int>& referenceImage,
                       const RegistrationImage<int>& floatingImage, const Transform& evaluated, int threadCount)
{
    index = slab;
    reference = &referenceImage;
    floating = &floatingImage;
    transform = &evaluated;
    slabOfThread(floatingImage.depth(), threadCount, slab, firstSlice, lastSlice);
}

Metric::Metric() = default;

Metric::~Metric()
{
    releaseHistogram();
}

void Metric::releaseHistogram()
{
    if (!m_histogram.is_shared())
        m_histogram.assign();
}

void Metric::print(std::ostream&) const { }

void Metric::computeStatistics() { }

const RegistrationImage<double>& Metric::getJointHistogram() const
{
    return m_histogram;
}

void Metric::rescaleToBins(cimg_library::CImg<int>& image, int bins, tovikWorkerPool* pool)
{
    if (image.is_empty())
        return;
    int* data = image.data();
    const long count = long(image.size());
    const size_t bands = size_t(bandCount(pool, count));
    // One slot per band lets the bands write without a lock. Seeding with the first voxel keeps an
    // unwritten slot from widening the range.
    std::vector<int> lows(bands, data[0]), highs(bands, data[0]);
    runInBands(pool, count, [&](int band, long begin, long end) {
        int lo = data[begin], hi = data[begin];
        for (long i = begin; i < end; ++i) {
            lo = std::min(lo, data[i]);
            hi = std::max(hi, data[i]);
        }
        lows[size_t(band)] = lo;
        highs[size_t(band)] = hi;
    });
    const int lowest = *std::min_element(lows.begin(), lows.end());
    const int highest = *std::max_element(highs.begin(), highs.end());
    // Must come before the mapping, which would divide by a zero range.
    if (lowest == highest) {
        image.fill(0);
        return;
    }
    if (lowest == 0 && highest == bins - 1)
        return;
    const float fmin = float(lowest);
    const float range = float(highest) - fmin;
    const float top = float(bins - 1);
    runInBands(pool, count, [&](int, long begin, long end) {
        // With voxels from 100 to 300 and 256 bins, 200 gives 0.5 * 255 = 127.5, stored as 127;
        // 300 gives exactly 255.
        for (long i = begin; i < end; ++i)
            data[i] = int(((float(data[i]) - fmin) / range) * top);
    });
}
