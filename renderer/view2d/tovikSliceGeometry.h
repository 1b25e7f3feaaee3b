#ifndef TOVIKSLICEGEOMETRY_H
#define TOVIKSLICEGEOMETRY_H

// The geometry of the 2D slice views, free of GL and of shared state.
//
// Planes: 0 axial (slice axis z), 1 sagittal (x), 2 coronal (y). Voxel
// order 0 is the radiological convention (the patient's right on the
// screen's left), 1 mirrors the volume's x axis.
//
// Frames:
//   - slice-plane coordinates: the slice quad spans -s .. +s on the plane's
//     two in-plane axes (s the scale factor of the axis), depth 0;
//   - normalised volume coordinates (the shared cursor, tovikCursorFrame):
//     axis i spans -sc(i) .. +sc(i), growing with the 3D texture coordinate
//     of the axis (x to the patient's left, y posterior, z superior);
//   - 3D texture coordinates 0..1; slice s of n (from 1) has its centre at
//     (2s - 1) / (2n);
//   - sc, vs: the scale factors and half voxels of the cursor frame
//     (tovikCursorFrame::scaleFactors, halfVoxels), the view's own copies;
//     an axis whose vs is 0 or below (no voxel size) has only slice 1.
// Matrices are column-major vmath::Matrix4f.

#include "vmathMatrix.h"
#include "vmathVector.h"

#include <array>
#include <vector>

namespace tovikSliceGeometry {

// The volume axis a plane's slices step along: axial z, sagittal x,
// coronal y (planes 0, 1, 2).
inline int sliceAxis(int plane)
{
    return plane == 0 ? 2 : plane == 1 ? 0 : 1;
}

// The centred square viewport of the smaller side: x, y, width, height in
// window pixels (y from the bottom).
std::array<int, 4> squareViewport(int width, int height);

// (2s - 1) / (2n); 0 when n is 0.
float sliceTexCoord(int slice, int sliceCount);
// The slice holding the centre of an axis of n slices (n / 2 + 1; for an
// even n the centre is the boundary, taken by the upper slice as the
// cursor's slices are).
int centreSlice(int sliceCount);

// The centre of the widget pixel (x, y), counted from the top-left corner,
// as a window position from the bottom-left corner (GL's convention) in a
// window of the given height.
vmath::Vector2<float> pixelCentre(int x, int y, int windowHeight);

// The zoom tool's step for the pointer at (x, y) in a view of width x
// height pixels, from the reference point (pixels): a reference outside
// the view is moved to the pointer; a drag of at most 5 % of the view's
// diagonal does nothing; a longer one moves the reference to the pointer
// and scales by 1 + (its share of the diagonal) upwards, 1 - it downwards.
// Returns the factor, or 0 when nothing is to be scaled (a factor of 0 or
// below, which would flatten or mirror the view, is never returned).
float zoomStep(float reference[2], int x, int y, int width, int height);

// A slice number from a computed value: truncated towards zero and kept
// within 0 .. maximum; not-a-number gives 0.
int checkedSlice(double value, int maximum);

// Corner positions (slice-plane coordinates) and 3D texture coordinates of
// the slice quad of a plane.
struct SliceQuad {
    vmath::Vector3f positions[4];
    vmath::Vector3f texCoords[4];
};
SliceQuad sliceQuad(int plane, int voxelOrder, int slice, int sliceCount, const vmath::Vector4f& scale);

// The crop curve's points ordered from the lowest point, each followed by
// the nearest point not yet taken.
std::vector<vmath::Vector2<float>> orderCurve(const std::vector<vmath::Vector2<float>>& points);

// Window position (pixels, y from the bottom; depth 0..1) to the
// coordinates M maps from, through the full inverse of M.
vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m, const int viewport[4]);
// As unprojectPoint, but refuses (false, p untouched) a matrix without an
// inverse (determinant 0 or not finite) or a viewport of no size, instead
// of handing on the infinities of such an inverse.
bool unprojectChecked(float x, float y, float depth, const vmath::Matrix4f& m, const int viewport[4],
                      vmath::Vector3f& p);
// projection x (model-view x (p, 1)), without the division by w.
vmath::Vector3f projectPoint(const vmath::Vector3f& p, const vmath::Matrix4f& modelView,
                             const vmath::Matrix4f& projection);

// The cursor of the view that follows the pointer P (slice-plane
// coordinates) at slice s: the shared cursor it writes and the slice
// numbers it publishes (axial in sliceVoxelX, coronal in sliceVoxelY,
// sagittal in sliceVoxelZ).
struct PointerCursor {
    vmath::Vector3f cursor;
    int sliceVoxelX, sliceVoxelY, sliceVoxelZ;
    vmath::Vector3f marker;
};
PointerCursor cursorFromPointer(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, const vmath::Vector3f& pointer);

// The shared cursor's coordinate on the slice axis of a plane (z axial,
// x sagittal, y coronal) at the centre of slice s: the one a view at slice
// s writes, and the one followSharedCursor reads back as s.
float cursorOnSliceAxis(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc, const vmath::Vector3f& vs);

// The slice and the marker point of a view that follows the shared cursor c.
struct SharedCursor {
    int slice;
    vmath::Vector3f marker;
};
SharedCursor followSharedCursor(int plane, int voxelOrder, const vmath::Vector3f& c, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, int sliceCount);

// The cutting plane's trace in a view: P0, P1 (a segment 2 long centred on
// p, perpendicular to the in-view normal (l, m)), P2 = p and P3 (a marker
// 0.1 long along the normal; along the view's vertical when the normal has
// no component in the view).
std::array<vmath::Vector3f, 4> planeLine(const vmath::Vector2<float>& p, float l, float m);
// The plane point Q and normal N seen in a view: p and (l, m).
void planeInView(int plane, int voxelOrder, const vmath::Vector3f& q, const vmath::Vector3f& n,
                 vmath::Vector2<float>& p, float& l, float& m);

// Move tool: the new plane point for the pointer B at slice s.
vmath::Vector3f movedPlanePoint(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, const vmath::Vector3f& b);
// Rotate tool: turns the normal N about the view's axis by the angle
// between A - Q and B - Q, and sets the plane point's depth and the cursor.
// False (nothing changed) for a purely horizontal or vertical drag, a drag
// starting on the plane point, or a degenerate angle.
bool rotatePlane(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc, const vmath::Vector3f& vs,
                 const vmath::Vector3f& a, const vmath::Vector3f& b, vmath::Vector3f& q, vmath::Vector3f& n,
                 vmath::Vector3f& cursor);
// The slice a view that is not focused moves to for the plane point Q.
int planeFollowSlice(int plane, int voxelOrder, const vmath::Vector3f& q, const vmath::Vector4f& sc,
                     const vmath::Vector3f& vs, int sliceCount);

} // namespace tovikSliceGeometry

#endif
