#ifndef TOVIKMESHSTITCHING_H
#define TOVIKMESHSTITCHING_H

// Stitching two painted meshes that face each other across a narrow gap:
// the records of N are entered into M, the two boundaries are bridged at
// both ends of the gap, facing pairs of boundary edges are welded where the
// sides come close (midpoints, or one side snapped onto the other, whichever
// folds nothing over as seen from the paint view), and the loops left open
// are filled with triangles.
//
// Runs: a run is a stretch of a boundary loop given by its first half-edge
// and the half-edge that follows it (`after`). Positions are floats 0..2 of
// the vertices' geometry, in the model frame of the 3D view. Every walk stops
// after as many steps as the mesh has half-edges.

#include "tovikHalfMesh.h"
#include "vmath.h"

#include <vector>

// The paint view: its model-view matrix (column-major) and the eye-space
// viewing direction (0, 0, -1).
struct tovikPaintView {
    vmath::Matrix4f modelView;
    float viewDirection[3] = {0.0f, 0.0f, -1.0f};
};

// Largest vertex-to-vertex distance over the three edges of every face.
float longestEdge(tovikHalfMesh* mesh);

// Enters every vertex, face and edge record of n into m's maps under its own
// id; n's boundary half-edges move onto m's outer loop, so that m is one
// consistent mesh. n keeps its own maps (and must outlive m's use of them).
void mergeMeshRecords(tovikHalfMesh* m, tovikHalfMesh* n);

// Walking backwards from `start` along prev, the segment from the start of
// prev(h) to the start of h nearest to x and below the tolerance, stopping
// before the h that starts where `stop` starts; null when none.
tovikHalfMesh::HalfEdge* nearestBoundarySegment(tovikHalfMesh* mesh, const float x[3], tovikHalfMesh::HalfEdge* start,
                                                tovikHalfMesh::HalfEdge* stop, float tolerance);

// The bridges across the gap: walking the walked run (first half-edge to
// `after`) from its first half-edge forwards (findFirstBridge) or from its
// `after` half-edge backwards (findLastBridge), the first vertex whose
// nearest segment of the searched run lies within the tolerance, as the
// half-edge leaving it (found), and the segment's nearer end, its end vertex
// unless the start vertex is strictly nearer (match). Both null when no
// vertex is near or the searched run has no edge.
void findFirstBridge(tovikHalfMesh* m, tovikHalfMesh::HalfEdge* walkedFirst, tovikHalfMesh::HalfEdge* walkedAfter,
                     tovikHalfMesh::HalfEdge* searchedFirst, tovikHalfMesh::HalfEdge* searchedAfter, float tolerance,
                     tovikHalfMesh::HalfEdge*& found, tovikHalfMesh::HalfEdge*& match);
void findLastBridge(tovikHalfMesh* m, tovikHalfMesh::HalfEdge* walkedFirst, tovikHalfMesh::HalfEdge* walkedAfter,
                    tovikHalfMesh::HalfEdge* searchedFirst, tovikHalfMesh::HalfEdge* searchedAfter, float tolerance,
                    tovikHalfMesh::HalfEdge*& found, tovikHalfMesh::HalfEdge*& match);
// A new edge from the start of a to the start of b on the outer loop, linked
// as prev(a) -> e -> b and prev(b) -> twin(e) -> a. Returns e.
tovikHalfMesh::HalfEdge* insertBridgeEdge(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* a, tovikHalfMesh::HalfEdge* b);

// 0 no weld, 1 both pairs to their midpoints, 2 M's side stays, 3 M's side
// takes N's positions: the first that makes no edge cross the view planes of
// its neighbours.
int chooseWeldMode(tovikHalfMesh* m, tovikHalfMesh::HalfEdge* r, tovikHalfMesh::HalfEdge* q,
                   const tovikPaintView& view);

// Joins m and n along their runs. True on failure ("Same vertex!!!" when
// the runs meet at no more than one vertex; a loop that cannot be filled).
// m is changed in place and nothing is undone on failure.
bool stitchMeshes(tovikHalfMesh* m, tovikHalfMesh* n, tovikHalfMesh::HalfEdge* mFirst, tovikHalfMesh::HalfEdge* mAfter,
                  tovikHalfMesh::HalfEdge* nFirst, tovikHalfMesh::HalfEdge* nAfter, const tovikPaintView& view);

#endif
