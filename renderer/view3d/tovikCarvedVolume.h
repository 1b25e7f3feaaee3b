#ifndef TOVIKCARVEDVOLUME_H
#define TOVIKCARVEDVOLUME_H

// The centre of what is left of a volume once the voxels in front of three
// depth maps are taken away, one map per axis.
//
// The map of axis a covers the volume's face across a (for a = 0 the y-z
// face, index y + z dimY; a = 1 the x-z face, x + z dimX; a = 2 the x-y
// face, x + y dimX) and holds, per line of voxels along a, how many voxels
// from index 0 are removed. An empty map removes nothing. The samples are
// read, not changed. Pure: no GL.

#include <array>
#include <vector>

class tovikAcquisition;

namespace tovikCarvedVolume {

// Mean voxel index (x, y, z) of the non-zero voxels not removed; not a
// number on every axis when none is left (or the volume has no samples).
// A map of the wrong size is taken as empty.
std::array<double, 3> centroid(const tovikAcquisition& volume, const std::array<std::vector<float>, 3>& depths);

} // namespace tovikCarvedVolume

#endif
