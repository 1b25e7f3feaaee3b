#ifndef TOVIKPARTIALVOLUMEFILL_H
#define TOVIKPARTIALVOLUMEFILL_H

#include <cstdint>

class Transform;

// The partial-volume filling of one slab of floating slices from a compact
// copy of the reference bins (one or two bytes a voxel, every value a valid
// bin), without gradient weighting: the metric's common case, kept apart
// from the general filling so that its inner loop can be laid out for speed.
//
// Floating voxel (x, y, z) lies at reference voxel coordinates
// start(y, z) + x step, start(y, z) being the transform of (0, y fsy, z fsz)
// divided by the reference spacing. It counts when 0 <= rx <= Wr - 2,
// 0 <= ry <= Hr - 2 and 0 <= rz <= Dr - 1, and its floating bin f is in
// [0, F): the eight corners then get their trilinear weights, in the order
// (x0, y0), (x0, y1), (x1, y0), (x1, y1) of plane z0 and then of plane z1
// (plane z1 only when it exists). A sample whose eight corners share one bin
// adds 1, the exact sum of its weights, at once (its cell then differs from
// entering the weights one by one by rounding only, within 1e-12 of it);
// every other cell receives the same additions in the same order.
struct tovikPartialVolumeSlab {
    const std::uint8_t* referenceBytes = nullptr; // one of the two is given
    const std::uint16_t* referenceShorts = nullptr;
    int Wr = 0, Hr = 0, Dr = 0;
    int F = 0, R = 0;
    // Cell (f, r) is histogram[f + F r], or histogram[r + R f] when
    // `transposed` (the eight corners of a sample then share few cache lines).
    double* histogram = nullptr;
    bool transposed = false;
    const int* floating = nullptr; // floating bins, x fastest
    int W = 0, H = 0;
    int firstSlice = 0, lastSlice = -1;
    double floatingSpacing[3] = {1, 1, 1};
    double referenceSpacing[3] = {1, 1, 1};
    double step[3] = {0, 0, 0}; // reference voxels per floating voxel along a row
    const Transform* transform = nullptr;
};

// False (and nothing done) when the reference is too large for the 32-bit
// voxel offsets of the fast path; the caller then uses the general one.
bool fillPartialVolumeSlab(const tovikPartialVolumeSlab& slab);

// The run of voxels x in [first, last] of a row whose points start + x step
// pass 0 <= q[k] <= upper[k] for every k; first > last when none does. The
// points of a row are monotonic in x per coordinate, so the voxels that pass
// form one run: it is found from the bounds' arithmetic and settled with the
// same test on the points themselves, so that it is exactly the run that
// testing every voxel finds.
void insideRun(const double start[3], const double step[3], const double upper[3], int W, int& first, int& last);

#endif
