#ifndef TOVIKCROPCONTOURS_H
#define TOVIKCROPCONTOURS_H

// Where a reformatting surface crosses the slice planes of the three 2D
// views, as the points those views draw over their slice.
//
// Surfaces are triangles in the 3D view's model frame (cube coordinates
// times the scale factors). Each edge is tested against the slice plane in
// true voxel coordinates, v = (c / s + 1) / 2 x dimension on every axis;
// a crossing becomes a point in the 2D view's normalised coordinates
// scaled to its slice quad, (2v / dimension - 1) x s of each in-plane
// axis, so the curve lies on the slice's anatomy whatever the volume's
// proportions. Slices count from 1 and show their voxels' centres, so the
// plane of slice n lies at voxel coordinate n - 0.5. Planes: 0 axial
// (z = position - 0.5; points (x, -y)), 1 sagittal (x = position - 0.5;
// points (y, z)), 2 coronal (y = dims[1] - position + 0.5; points (x, z)).
// Pure: no GL, no shared state.

#include "vmathVector.h"

#include <vector>

namespace tovikCropContours {

struct Frame {
    int dims[3] = {0, 0, 0};
    vmath::Vector4f scale = vmath::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
};

// The plane's voxel coordinate along its axis from the slice position of
// its 2D view: the centre of the slice shown.
float planeVoxel(int plane, int position, const Frame& frame);

// Appends the crossings of the triangle's edges a-b, b-c, c-a with the
// plane at voxel coordinate voxel: one point per edge that meets it (an
// edge in the plane adds nothing).
void appendTriangleCrossings(int plane, float voxel, const Frame& frame, const vmath::Vector3f& a,
                             const vmath::Vector3f& b, const vmath::Vector3f& c,
                             std::vector<vmath::Vector2<float>>& out);

// The crossings of every triangle of a flat list (nine floats each; a
// trailing incomplete triangle is left out).
std::vector<vmath::Vector2<float>> triangleListCrossings(int plane, float voxel, const Frame& frame,
                                                         const std::vector<float>& triangles);

} // namespace tovikCropContours

#endif
