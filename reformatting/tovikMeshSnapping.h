#ifndef TOVIKMESHSNAPPING_H
#define TOVIKMESHSNAPPING_H

// Moving a surface onto a threshold of its volume: every vertex walks
// inward along its normal until the voxel under it crosses the threshold.
//
// Positions are in the meshes' normalised frame (each axis -r_i .. r_i, r_i
// the axis's extent over the largest extent; see tovikVolumeFrame); the
// walk is in millimetres from the volume's corner, and a voxel is read at
// index trunc(millimetres / spacing) per axis.

class tovikAcquisition;
class tovikHalfMesh;

namespace tovikMeshSnapping {

// For each vertex with geometry, from its position p (millimetres) and its
// stored unit normal N (outward; tovikHalfMesh::computeNormals): the
// points p - C N for C = 0, 1, ... up to depth (1 mm steps). The vertex
// moves to the first point whose voxel lies inside the volume and holds a
// value <= threshold (below) or >= threshold (otherwise), and to p - depth N
// when none does. A volume without samples or dimensions changes nothing.
void snapToThreshold(tovikHalfMesh& mesh, const tovikAcquisition& volume, bool below, float threshold, float depth);

} // namespace tovikMeshSnapping

#endif
