#ifndef TOVIKVIEW3DGEOMETRY_H
#define TOVIKVIEW3DGEOMETRY_H

// The geometry of the 3D view's overlays and picking, free of GL and of the
// shared state.
//
// Frames:
//   - cube coordinates: the volume box spans -s .. +s per axis (s the axis's
//     scale factor, extent / largest extent); the cursor, meshes, markers and
//     the measuring line live there;
//   - eye coordinates: cube coordinates through the view's model-view
//     (pan x rotation x zoom); the view is orthographic along -z;
//   - window coordinates: pixels with y from the bottom (GL), depth in
//     [0, 1]; Qt's mouse positions have y from the top: y_GL = height - y;
//   - viewport: x, y, width, height in window pixels.
// Matrices are column-major vmath::Matrix4f (translation in 12, 13, 14).

#include "vmathMatrix.h"
#include "vmathVector.h"

#include <array>

namespace tovikView3DGeometry {

// Largest and smallest eye z (row 2 of m) of the eight corners (+-1, +-1,
// +-1) of the unscaled unit cube; zmax starts at -100 and zmin at 100.
void computeDepthRange(const vmath::Matrix4f& m, float& zmax, float& zmin);

// The eight corners of the cube [-1, 1]^3, corner k at x = +1 when bit 0 of
// k is set (else -1), y by bit 1 and z by bit 2, then its centre, each
// through m as a point (w 1; x, y and z of the product, no division by w).
std::array<vmath::Vector3f, 9> transformCubeCorners(const vmath::Matrix4f& m);
// Largest and smallest third coordinate of eight points; zmax starts at
// -100 and zmin at 100, so points beyond those bounds leave them there.
void depthRangeOfPoints(const vmath::Vector3f* points, float& zmax, float& zmin);

// The orthographic projection that keeps x and y and maps eye z = zmax to
// depth -1 and z = zmin to +1: z' = (-2z + zmax + zmin) / (zmax - zmin).
// When the range is empty (zmax <= zmin: a model-view that flattens the
// cube) depth is left unchanged (z' = z) instead of dividing by zero.
vmath::Matrix4f depthRangeProjection(float zmax, float zmin);
// depthRangeProjection of the cube's range under the model-view.
vmath::Matrix4f boxDepthProjection(const vmath::Matrix4f& modelView);
// The same followed by windowAspect(width, height).
vmath::Matrix4f boxDepthProjection(const vmath::Matrix4f& modelView, int width, int height);

// The scale after a projection that keeps the picture's proportions over a
// window of width x height pixels: eye x times height / width on a wide
// window, eye y times width / height on a tall one, so that eye -1 .. 1
// spans the window's smaller side and the longer side shows more. The
// identity for a square or an empty window.
vmath::Matrix4f windowAspect(int width, int height);
// The viewport of the whole window: (0, 0, width, height).
std::array<int, 4> windowViewport(int width, int height);

// The point whose window position under m and the viewport is (x, y, depth):
// p = (2 (x - vx) / vw - 1, 2 (y - vy) / vh - 1, 2 depth - 1, 1), q = m^-1 p,
// q.xyz divided by q.w unless q.w is 1. (0, 0, 0) when q.w is 0, when m has
// no inverse or when the viewport has no width or height.
vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                               const std::array<int, 4>& viewport);
// The same with the cases that have no point told apart from the origin:
// false, out untouched, when m has no inverse, when q.w is 0 or when the
// viewport has no width or height.
bool unprojectScreenPoint(float x, float y, float depth, const vmath::Matrix4f& m, const std::array<int, 4>& viewport,
                          vmath::Vector3f& out);

// a x b, divided by its length when that exceeds the smallest normal float
// (a shorter product is returned as it is).
vmath::Vector3f normalizedCross(const vmath::Vector3f& a, const vmath::Vector3f& b);

// Whether the window point lies in the viewport (x, y, width, height),
// edges included: vx <= x <= vx + vw and vy <= y <= vy + vh.
bool isInsideViewport(const std::array<int, 4>& viewport, float x, float y);
// Whether a point of cube coordinates lies in the volume box -s .. +s (s
// the scale factors x, y, z), with a margin of 0.01 (1 % of the largest
// extent) for the depth images' rounding.
bool isInsideBox(const vmath::Vector3f& p, const vmath::Vector4f& scale);
// The window point as fractions of the viewport: ((x - vx) / vw, (y - vy) /
// vh), 0 .. 1 inside it; (0, 0) for a viewport without width or height.
vmath::Vector2<float> toViewportFraction(const std::array<int, 4>& viewport, float x, float y);

// The crossing of the segment a..b with the plane through p0 with normal n:
// 1 and the point in out when the segment meets the plane at a parameter in
// [0, 1], else 0 (out untouched), also for a segment parallel to the plane
// and for a zero normal.
int intersectSegmentPlane(const vmath::Vector3f& n, const vmath::Vector3f& p0, const vmath::Vector3f& a,
                          const vmath::Vector3f& b, vmath::Vector3f& out);

// The window pixel (GL, y from the bottom) read back for a mouse position
// (Qt pixels, y from the top) in a frame of width x height: the pixel the
// position lies in, (x, height - 1 - y) counted from the bottom, kept inside
// 0 .. width - 1 and 0 .. height - 1, so that a position outside the window
// reads the nearest pixel of the frame. (0, 0) for an empty frame. Its
// centre, half a pixel further on each axis, is the point to unproject.
std::array<int, 2> pickPixel(int x, int y, int width, int height);

// Integer pixel of a Qt mouse coordinate: rounded to the nearest, halves
// away from zero.
int roundToPixel(double coordinate);

} // namespace tovikView3DGeometry

#endif
