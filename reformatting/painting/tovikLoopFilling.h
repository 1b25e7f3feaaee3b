#ifndef TOVIKLOOPFILLING_H
#define TOVIKLOOPFILLING_H

// Closing a loop of boundary half-edges of a mesh with triangles by cutting
// off one corner at a time (ear clipping in the loop's own plane).
//
// A loop is given by one of its half-edges h: h, next(h), ... back to h. An
// open loop has the outer-loop record as the face of its half-edges; once h
// belongs to a triangle the loop is closed.

#include "tovikHalfMesh.h"
#include "vmath.h"

// Newell normal of the loop through h (normalised when longer than 0.001),
// plane = (n, -n . O) with O the start vertex of h, which is also returned.
// False when the loop does not close within the mesh's half-edge count.
bool loopPlane(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* h, float plane[4], vmath::Vector3f& origin);

// Whether the segments a + s e and c + t d cross for s, t in (0, 1) (with a
// tolerance of 0.00001); collinear segments count as crossing.
bool segmentsCross2D(const float a[2], const float e[2], const float c[2], const float d[2]);

// Fills the loop through h. False when the loop is closed; true on failure,
// after "ERRO: diagonal nao encontrada" on standard output (a loop whose
// every corner sees collinear neighbours, such as a loop of two
// half-edges, or a loop that does not close). Triangles made before a
// failure stay in the mesh.
bool triangulatePolygon(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* h);

#endif
