#ifndef TOVIKPAINTEDSURFACE_H
#define TOVIKPAINTEDSURFACE_H

// A region painted over the 3D view turned into a triangle surface lying on
// the visible head, and the boundary smoothing of such surfaces.
//
// Window frame: a W x H grid of pixels, one byte (mask) or one float (depth)
// per pixel, row-major, rows counted from the bottom of the window (the GL
// convention), cell (column x, row r) at r * W + x. Window depths are in
// [0, 1]; 1 is the background.
//
// Model frame: the frame of the 3D view (cube coordinates, each axis -1..1
// times its scale factor). The paint matrix is the model-view-projection
// matrix of the painting pass (orthographic, column-major); unprojecting
// through its inverse gives model coordinates directly (w = 1).

#include "tovikHalfMesh.h"
#include "vmath.h"

#include <cstdint>
#include <vector>

// Pixels between grid samples, by the height of the paint viewport.
int paintGridStep(int viewportHeight);

// Fills each row between its first and last painted cell (the last one
// keeps its value), then each column of the result likewise.
void fillPaintedMask(std::uint8_t* mask, int width, int height);

// Window position and depth to model space through the inverse of `matrix`
// (no division by w). False, with out = (0, 0, 0), when w is exactly 0 or the
// viewport has no area.
bool unprojectToVolume(float x, float y, float depth, vmath::Matrix4f matrix, const int viewport[4],
                       vmath::Vector3f& out);

// Samples below this window depth lie on the head; deeper ones are background.
const double kPaintSurfaceDepth = 0.41;

// What the painting pass captured: the filled mask, the depth of the first
// sample above the noise threshold per pixel, the viewport and the paint
// matrix. Nothing is owned.
struct tovikPaintCapture {
    int width = 0;
    int height = 0;
    const std::uint8_t* mask = nullptr;
    const float* depth = nullptr;
    int viewport[4] = {0, 0, 0, 0};
    vmath::Matrix4f paintMatrix;
};

// The grid samples of the painted region (those meshFromPaintedRegion
// reads) and how many of them lie on the head: a stroke with painted
// samples but none on the head missed it.
struct tovikPaintedSamples {
    int painted = 0;
    int onHead = 0;
};
tovikPaintedSamples countPaintedSamples(const tovikPaintCapture& capture);

// The surface over the painted region: grid samples of painted pixels on the
// head lifted to model space, holes of the grid filled from their four
// neighbours, two triangles per grid square. A vertex where two fans of
// triangles would touch at a single point is split into one vertex per fan,
// so the mesh stays a manifold with boundary. The boundary loop through the
// outer loop's reference half-edge is smoothed twice and the normals are
// computed. Null (nothing allocated) when fewer than 10 triangles result.
tovikHalfMesh* meshFromPaintedRegion(const tovikPaintCapture& capture);

// Each pass moves every vertex of the boundary loop through the outer loop's
// reference half-edge to half its position plus a quarter of each loop
// neighbour (from the positions before the pass), then keeps the move only
// where the triangle along its outgoing boundary edge has no bad angles.
void smoothBoundary(tovikHalfMesh* mesh, int iterations);
// The same restricted to the boundary half-edges from `first` to `last`
// inclusive along next. Walks stop after as many steps as the mesh has
// half-edges.
void smoothBoundaryRun(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* first, tovikHalfMesh::HalfEdge* last,
                       int iterations);

#endif
