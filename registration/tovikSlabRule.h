#ifndef TOVIKSLABRULE_H
#define TOVIKSLABRULE_H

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

#endif
