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

// Fills the loop through h with triangles that follow the loop's own
// orientation (their normals along the loop's Newell normal). The corners
// are cut off one at a time in the loop's plane, the sharpest ear first: an
// ear is a corner that turns the loop's way (a straight corner is none),
// whose triangle holds no other loop vertex and whose new side is no edge
// of the mesh yet. False when the loop is closed (also when h already
// belongs to a triangle); true on failure, after "ERRO: diagonal nao
// encontrada" on standard output. The ears are all found before any face is
// added, so the mesh is unchanged for a loop that does not close, has no
// area (two half-edges, all corners in a line) or runs out of ears (it
// crosses itself in its plane); a face the mesh refuses midway leaves the
// triangles added before it.
bool triangulatePolygon(tovikHalfMesh* mesh, tovikHalfMesh::HalfEdge* h);

#endif
