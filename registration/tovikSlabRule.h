#ifndef TOVIKSLABRULE_H
#define TOVIKSLABRULE_H

#include <vector>

// The split of the floating slices over the worker threads of one metric
// evaluation: T = min(t, D) threads for D slices and t configured threads
// (t below 1 counts as 1). The first D mod t threads take one slice more
// than the others (every thread one slice when t > D); slabs follow each
// other in thread order without gaps.

// Number of threads that get a slab.
int slabThreadCount(int sliceCount, int threadCount);

// First and last slice (both included) of thread `index`, 0 <= index <
// slabThreadCount(sliceCount, threadCount).
void slabOfThread(int sliceCount, int threadCount, int index, int& firstSlice, int& lastSlice);

// The same number of slabs, cut by work instead of by slice count: slice z
// costs weights[z] (at least 0), and each cut falls on the slice boundary
// whose running sum of weights lies nearest to its share of the total, every
// slab keeping at least one slice. Slabs are still contiguous, in order and
// without gaps. Returns T + 1 boundaries b: slab i is slices b[i] to
// b[i + 1] - 1. Weights that sum to no positive total give the count rule.
std::vector<int> slabsByWeight(const std::vector<double>& weights, int threadCount);

// The work weights of the slices of a bin image (W x H x D voxels, x
// fastest) for slabsByWeight: a voxel of the image's most frequent bin (the
// background, whose samples mostly fall where the reference is uniform too)
// counts 1, any other voxel 2.5 (the partial-volume filling of a whole head
// spends about 3.3 ns on every sample and 4.7 ns more on one whose eight
// corners differ).
std::vector<double> sliceWeights(const int* voxels, int W, int H, int D);

#endif
