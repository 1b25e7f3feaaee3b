/*
 * Computes each thread's slab from its index alone, so threads need no shared state to agree on
 * the split.
 */
#include "tovikSlabRule.h"

#include <algorithm>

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
        // Skips the r longer slabs first: 10 slices on 4 threads give 0-2, 3-5, 6-7 and 8-9.
        firstSlice = r * (q + 1) + (index - r) * q;
        lastSlice = firstSlice + q - 1;
    }
}
