#ifndef TOVIKBLOCKMAXIMUM_H
#define TOVIKBLOCKMAXIMUM_H

// The block-maximum grid of a volume of 16-bit samples, which the ray cast
// uses to step over space that the transfer function leaves transparent.
// Cell (i, j, k) covers the voxels of block (i, j, k), of side
// tovikBlockMaximumSide voxels along each axis, and the ring of one voxel
// around it (the voxels a trilinear sample inside the block can reach),
// clipped to the volume; it holds the largest sample there. Cells and
// samples are x fastest, then y, then z; the grid has ceil(side / block)
// cells along each axis.

#include <cstdint>
#include <vector>

constexpr int tovikBlockMaximumSide = 8;

struct tovikBlockMaximum {
    int width = 0, height = 0, depth = 0;
    std::vector<std::uint16_t> cells;
};

// The grid of width x height x depth samples at samples (none when a side
// is not positive). Throws std::bad_alloc when there is no room for it.
tovikBlockMaximum tovikComputeBlockMaximum(const std::uint16_t* samples, int width, int height, int depth);

#endif
