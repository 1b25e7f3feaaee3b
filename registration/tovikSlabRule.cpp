#include "tovikSlabRule.h"

#include <algorithm>
#include <cmath>

int slabThreadCount(int sliceCount, int threadCount)
{
    return std::max(0, std::min(std::max(threadCount, 1), sliceCount));
}

void slabOfThread(int sliceCount, int threadCount, int index, int& firstSlice, int& lastSlice)
{
    const int t = std::max(threadCount, 1);
    const int q = sliceCount / t;
    const int r = t > sliceCount ? sliceCount : sliceCount % t;
    if (t > sliceCount) {
        // One slice per thread.
        firstSlice = index;
        lastSlice = index;
    } else if (index < r) {
        firstSlice = index * (q + 1);
        lastSlice = firstSlice + q;
    } else {
        firstSlice = r * (q + 1) + (index - r) * q;
        lastSlice = firstSlice + q - 1;
    }
}

std::vector<int> slabsByWeight(const std::vector<double>& weights, int threadCount)
{
    const int D = int(weights.size());
    const int T = slabThreadCount(D, threadCount);
    std::vector<int> bounds(size_t(T) + 1, 0);
    bounds[size_t(T)] = D;
    double total = 0.0;
    for (double w : weights)
        total += std::max(0.0, w);
    if (!(total > 0.0)) {
        for (int i = 0; i < T; ++i) {
            int last = 0;
            slabOfThread(D, threadCount, i, bounds[size_t(i)], last);
        }
        return bounds;
    }
    // prefix = the weight of slices 0 .. z - 1 at boundary z.
    int z = 0;
    double prefix = 0.0;
    for (int i = 1; i < T; ++i) {
        const double target = total * i / T;
        // The nearest boundary to the target, leaving one slice at least to
        // this slab and to each of the slabs after it.
        const int lowest = bounds[size_t(i) - 1] + 1, highest = D - (T - i);
        while (z < lowest) {
            prefix += std::max(0.0, weights[size_t(z)]);
            ++z;
        }
        while (z < highest) {
            const double next = prefix + std::max(0.0, weights[size_t(z)]);
            if (std::fabs(next - target) >= std::fabs(prefix - target))
                break;
            prefix = next;
            ++z;
        }
        bounds[size_t(i)] = z;
    }
    return bounds;
}

std::vector<double> sliceWeights(const int* voxels, int W, int H, int D)
{
    std::vector<double> weights(size_t(std::max(D, 0)), 0.0);
    const long slice = long(W) * long(H);
    if (slice <= 0 || D <= 0)
        return weights;
    // The most frequent bin. Bin images span a few hundred values; an image
    // of a wider span (not a bin image) takes its first voxel as background.
    const long count = slice * D;
    const auto range = std::minmax_element(voxels, voxels + count);
    int mode = voxels[0];
    const long span = long(*range.second) - long(*range.first) + 1;
    if (span <= (1L << 20)) {
        std::vector<long> counts(size_t(span), 0);
        for (long i = 0; i < count; ++i)
            ++counts[size_t(long(voxels[i]) - *range.first)];
        mode = int(std::max_element(counts.begin(), counts.end()) - counts.begin() + *range.first);
    }
    for (int z = 0; z < D; ++z) {
        const int* p = voxels + slice * z;
        long other = 0;
        for (long i = 0; i < slice; ++i)
            other += p[i] != mode ? 1 : 0;
        weights[size_t(z)] = double(slice) + 1.5 * double(other);
    }
    return weights;
}
