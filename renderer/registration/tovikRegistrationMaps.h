#ifndef TOVIKREGISTRATIONMAPS_H
#define TOVIKREGISTRATIONMAPS_H

// The maps through which the views carry points between the two volumes of
// a registration, from the registration matrices. Free of GL and of the
// shared state.
//
// The registration matrices are the engine's row-major arrays (element
// 4r + c is row r, column c) held element by element in a Matrix4f: the
// forward matrix takes a floating voxel index (x, y, z, 1) to a reference
// voxel index, the inverse the opposite. Every other matrix here is an
// ordinary column-major vmath::Matrix4f.

#include "vmathMatrix.h"

class tovikCursorFrame;

namespace tovikRegistrationMaps {

// The row-major array m read as the matrix it holds.
vmath::Matrix4f fromRowMajor(const vmath::Matrix4f& m);
// The 16 doubles of the engine, element by element, as floats.
vmath::Matrix4f fromEngine(const double values[16]);

struct Maps {
    // Floating [-1, 1] cube coordinates to the reference volume's centred
    // normalised coordinates (each axis in -e .. e, e the reference extents):
    // diag(2, 2, 2, 1) T(-e/2) S T(0.5) F T(-0.5) Dflt T(0.5, 0.5, 0.5)
    // diag(0.5, 0.5, 0.5, 1), S = diag(the reference frame's half voxels,
    // spacing / largest extent in mm, 1); the T(+-0.5) around F because the engine's indices
    // put voxel i's centre at i, texture coordinates at (i + 0.5) / dims.
    vmath::Matrix4f projection;
    // Its inverse.
    vmath::Matrix4f modelView;
    // Reference texture coordinates to floating texture coordinates:
    // diag(1 / floating dims, 1) T(0.5) I T(-0.5) Dref.
    vmath::Matrix4f slice;
};

// forward and inverse row-major as above; the reference's dimensions,
// extents (scale factors) and half voxels, and the floating volume's
// dimensions, come from the two volumes' cursor frames. A reference without
// extent or a floating grid without voxels gives identity maps.
Maps compute(const vmath::Matrix4f& forward, const vmath::Matrix4f& inverse, const tovikCursorFrame& reference,
             const tovikCursorFrame& floating);

} // namespace tovikRegistrationMaps

#endif
