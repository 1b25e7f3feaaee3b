#ifndef TOVIKMESHZIPPING_H
#define TOVIKMESHZIPPING_H

// Joining two painted meshes that overlap on the screen into one. The part of
// each mesh that touches the other mesh's surface as seen from the paint view
// (its transition faces) is found with the other mesh's depth map; the mesh
// with the smaller overlap loses that band; the two are then stitched.
//
// Depth maps: one float per window pixel (W x H, rows from the bottom), the
// window depth in [0, 1] of one mesh rendered alone with the paint matrix and
// viewport, 1 where it does not cover the pixel.

#include "tovikMeshStitching.h"
#include "tovikPaintedSurface.h"

#include <set>

class tovikCursorFrame;

struct tovikZipView {
    int width = 0;
    int height = 0;
    int viewport[4] = {0, 0, 0, 0};
    vmath::Matrix4f paintMatrix; // model-view-projection of the paint pass
    tovikPaintView view;
};

// Result codes of zipMeshes.
enum tovikZipResult { kZipJoined = 0, kZipTransitions = 1, kZipInconsistentTrim = 2, kZipStitchFailed = 3 };

// Window position (x, y) and depth (z) of a model point (no division by w).
void projectToWindow(float x, float y, float z, const vmath::Matrix4f& matrix, const int viewport[4],
                     vmath::Vector3f& out);
// Whether a normal (model frame) faces the paint viewer; a zero normal does.
bool facesPaintViewer(const float* geometry, const tovikPaintView& view);
// Whether ten samples of the edge p..q (q itself not sampled) lie within 0.01
// of the depth map in a 3 x 3 pixel neighbourhood.
bool edgeMeetsDepthMap(const float* p, const float* q, const float* depth, const tovikZipView& zip);
// Faces of the mesh facing the viewer with an edge on the other depth map.
void collectTransitionFaces(tovikHalfMesh* mesh, const float* otherDepth, const tovikZipView& zip,
                            std::set<int>& faces);
// Transitions along the boundary loop through the outer loop's reference
// half-edge: where the inner faces enter (before) and leave (after) the set.
int findTransitions(tovikHalfMesh* mesh, const std::set<int>& faces, const tovikPaintView& view,
                    tovikHalfMesh::HalfEdge*& before, tovikHalfMesh::HalfEdge*& after);
// Cuts the band of transition faces off and reroutes the boundary along its
// inner border: 0, or 2 ("Inconsistencia!") with only outgoing half-edges of
// some vertices changed.
int trimTransitionFaces(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* before, tovikHalfMesh::HalfEdge* after,
                        const std::set<int>& faces);

// Joins a (older) and b (newer) given their depth maps. A join that is no
// longer one surface (a pinched vertex, a triangle folded over its
// neighbours, of no area, or turned away from the paint viewer where the
// inputs had none) is refused as kZipStitchFailed after "Zip refused: " and
// the reason on standard output. On kZipJoined,
// *merged is the mesh that now holds both and *absorbed the other one (whose
// records the merged mesh shares: keep it alive, do not list it).
int zipMeshes(tovikHalfMesh* a, tovikHalfMesh* b, const float* depthOfA, const float* depthOfB, const tovikZipView& zip,
              tovikHalfMesh** merged, tovikHalfMesh** absorbed);

// The zip of the last two meshes of tovikControl::crMeshes with the shared
// paint capture and depth maps (windowWidth x windowHeight, the 3D view's
// size). Nothing while the list holds fewer than two
// meshes (returns kZipJoined). On success the merged mesh takes the older
// mesh's place; on failure the list is emptied and the current surface is the
// mesh that was first. Meshes that leave the list are kept alive until the
// program ends (they may share records with listed ones). Normals of the
// current surface are recomputed in both cases.
int zipLastTwoPaintedMeshes(int windowWidth, int windowHeight);

// Appends a new painted mesh to tovikControl::crMeshes and makes it the
// current surface, with the largest extent and the mean spacing of the
// study it was painted on.
void appendPaintedMesh(tovikHalfMesh* mesh, const tovikCursorFrame& frame);

#endif
