#ifndef TOVIKREGISTRATIONMASKING_H
#define TOVIKREGISTRATIONMASKING_H

// The geometry and the voxel clearing of the background masking of a
// registration input, free of GL: the registration 3D renderer draws each
// volume's box through these views, reads the first-hit depth back and
// hands it to clearInFront.
//
// Frames: the box of a volume spans 0 .. extent_i per axis (extent_i =
// dimension_i x spacing_i over the largest of the three, so the largest is
// 1); its texture coordinates are position / extent. Matrices are
// column-major vmath::Matrix4f. Depth images are W x H floats, rows from the
// bottom, each the window depth (0 at the entry face, 1 at the far face or
// where nothing was hit) of the first voxel above the threshold.
//
// The three views of the masking (view, depth axis, side, image):
//   0 (A) rays along +z entering at z = 0: W = dim_x, H = dim_y; column j
//         looks at x = dim_x - 1 - j, row i at y = i;
//   1 (B) rays along -y entering at y = top: W = dim_x, H = dim_z; column j
//         at x = dim_x - 1 - j, row i at z = i;
//   2 (C) rays along +y entering at y = 0: W = dim_x, H = dim_z; column j
//         at x = j, row i at z = i.

#include "vmathMatrix.h"

#include <cstdint>
#include <iosfwd>

namespace tovikRegistrationMasking {

// Rotation angles (degrees) of the depth views, by depth axis x 2 + side.
extern const float kViewAngles[6][3];

// R = Rx(a) Ry(b) Rz(c), each factor given by its rows: Rx rows (1, 0, 0),
// (0, cos a, sin a), (0, -sin a, cos a); Ry rows (cos b, 0, -sin b),
// (0, 1, 0), (sin b, 0, cos b); Rz rows (cos c, sin c, 0), (-sin c, cos c, 0),
// (0, 0, 1). Angles in degrees, converted in double precision.
vmath::Matrix4f viewRotation(const float angles[3]);
// T(h[U], h[V], h[D]) x R x T(-h): the box turned so that axis D runs along
// the viewing direction and moved to fill 0 .. e[U] x 0 .. e[V] in the view
// plane and 0 .. e[D] in depth.
vmath::Matrix4f depthView(const float angles[3], const float halfExtents[4], int axisU, int axisV, int depthAxis);
// Orthographic: left 0, right e[U], bottom 0, top e[V], near -(1.0001 e[D]),
// far 0.0001 e[D].
vmath::Matrix4f depthProjection(const float extents[4], int axisU, int axisV, int depthAxis);

// The step (box units) of the first-hit walk: 0.005, or half the smallest
// voxel when that is shorter, so that the first hit is found within half a
// voxel of the tissue and never behind its first voxel (a step longer than
// a voxel would clear tissue once an axis has more than 200 voxels).
float rayStep(const float extents[4], const std::uint16_t dims[3]);

// The view's depth axis, side and image size for a volume of dims.
struct View {
    int axisU, axisV, depthAxis, side;
    int width, height;
};
View viewOf(int view, const std::uint16_t dims[3]);

// Sets to 0 the voxels of samples (dims[0] x dims[1] x dims[2], x fastest)
// in front of each pixel's first hit in the view: n = trunc(dimension along
// the rays x depth) voxels from the entry face. A count above the dimension
// is reported on out ("0depthBuffer3D[", "1..." or "2...", column, ",",
// row, "]:", count) and clamped. A voxel index outside the samples is never
// written (view 0 reports it on err). Depths that are not finite count as
// 1 (the whole column).
void clearInFront(int view, const float* depth, const std::uint16_t dims[3], std::uint16_t* samples, std::ostream& out,
                  std::ostream& err);

} // namespace tovikRegistrationMasking

#endif
