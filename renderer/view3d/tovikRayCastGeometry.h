#ifndef TOVIKRAYCASTGEOMETRY_H
#define TOVIKRAYCASTGEOMETRY_H

// The geometry of the 3D ray-cast view, free of GL and of shared state.
//
// Frames:
//   - cube coordinates: each volume axis spans -1 .. 1 (x columns, y rows,
//     z slices); the clipping box bounds live there;
//   - scaled cube coordinates: cube coordinates times the per-axis scale
//     factor (extent / largest extent), what the view's matrices see;
//   - texture coordinates: (c + 1) / 2 per axis in 0 .. 1 for a cube
//     coordinate c; the ray casts sample the volume there.
// Matrices are column-major vmath::Matrix4f (translation in 12, 13, 14).

#include "vmathMatrix.h"
#include "vmathQuaternion.h"
#include "vmathVector.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovikRayCastGeometry {

// The six bounds of the clipping box in cube coordinates.
struct Box {
    float xLeft = -1.0f, xRight = 1.0f;
    float yTop = 1.0f, yBottom = -1.0f;
    float zBack = 1.0f, zFront = -1.0f;
};

// The box as stored by the renderer: a bound equal to its partner is
// lowered by 0.01 (xLeft, yBottom, zBack), so the box never has zero
// thickness.
Box checkedBox(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront);

// The 24 corners of the six faces (four each, one triangle fan per face,
// counter-clockwise seen from outside for the default box).
std::array<vmath::Vector3f, 24> boxVertices(const Box& box);

// The clipping box that follows the shared cursor c (cube coordinates
// times the scale factors a) along the axis of the focused 2D view: 1
// axial keeps z from c.z / a.z down, 2 sagittal x up to c.x / a.x, 3
// coronal y from c.y / a.y up. False (box unchanged) for any other view.
// A scale factor of 0 divides nothing: the cursor coordinate is taken as
// it is.
bool cursorFollowingBox(int focusedViewIndex, const vmath::Vector3f& c, const vmath::Vector3f& a, Box& box);

// The cutting plane in texture coordinates for the shaders: plane point P
// and normal N in cube coordinates times the scale factors s. The point
// becomes T = P / (2s) + 0.5, the normal n = N * s (per component),
// normalised; the result is (n, -(n . T)), and texture points p with
// n . p + w > 0 are cut away. Every pass that cuts at the plane uses this
// one form, so all of them cut at the same place on non-cubic volumes. A
// normal that is 0 after scaling gives (0, 0, 0, 0): nothing is cut.
vmath::Vector4f texturePlane(const vmath::Vector3f& point, const vmath::Vector3f& normal, const vmath::Vector4f& s);

// The model-view rotation that looks along the plane normal N (before the
// zoom): R2 x R, R with rows u, v, N. A zero normal gives the identity; a
// normal along x (no part of the x axis perpendicular to it) takes the y
// axis for u; a second factor whose row lengths vanish is left out.
vmath::Matrix4f planeViewRotation(const vmath::Vector3f& normal);

// The rotation matrix of q after normalising it; a quaternion of zero (or
// not finite) length gives the identity.
vmath::Matrix4f rotationOfQuaternion(const vmath::Quaternion<float>& q);

// The noise threshold of a raw level as the shaders compare it with the
// normalised samples: table[level] / (2^bitsAllocated - 1). The level is
// clamped to the table (0 .. size - 1); without a table the level is its
// own equalised value; bitsAllocated outside 1 .. 16 counts as 16.
float normalisedThreshold(const std::uint16_t* table, std::size_t tableSize, int level, int bitsAllocated);

// "steps_mode" of the ray casts: 50 while the fixed low step count is in
// use, else steps x 100 (a negative setting counts as 0, Auto; a setting
// above 10 000 as 10 000). The depth passes, which have no low-steps rule,
// pass false for both flags.
int stepsMode(int steps, bool fixedLowStepsActive, bool fixedLowStepsEnabled);

} // namespace tovikRayCastGeometry

#endif
