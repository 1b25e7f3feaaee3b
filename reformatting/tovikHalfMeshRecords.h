#ifndef TOVIKHALFMESHRECORDS_H
#define TOVIKHALFMESHRECORDS_H

// The records of the half-edge triangle mesh (tovikHalfMesh) and the float
// blocks attached to them. They are declared ahead of the mesh interface
// (tovikAbstractMesh) so that its operations can name a half-edge; inside the
// mesh they are known as tovikHalfMesh::Vertex, ::HalfEdge, ::Edge, ::Face.
//
// Coordinates are in whatever frame the mesh's builder uses (for the
// reformatting surfaces, the normalised mesh frame of the volume); the mesh
// itself never interprets them beyond distances, areas and normals.

#include <cstddef>
#include <cstdint>

// Signed 32-bit id of a vertex; edge and face ids are plain int. -1 stands
// for "no id" / "let the mesh choose".
typedef int32_t VertexID;

// Eleven floats belonging to one vertex, zero at creation.
//   [0..2] position (x, y, z)
//   [3..5] free for the code that makes the block
//   [6..8] unit normal, written by tovikHalfMesh::computeNormals
//   [9]    azimuth in degrees, [10] polar angle in degrees (head surface)
// A block handed to tovikHalfMesh::addVertex or setVGeomPtr belongs to the
// mesh from then on: it must come from `new VertexGeometry` and be handed
// over once.
struct VertexGeometry {
    static constexpr int kCount = 11;
    float values[kCount] = {};

    float& operator[](std::size_t i) { return values[i]; }
    const float& operator[](std::size_t i) const { return values[i]; }
    float* position() { return values; }
    const float* position() const { return values; }
    float* normal() { return values + 6; }
    const float* normal() const { return values + 6; }
};

// Eleven floats belonging to one triangle, zero at creation; [6..8] hold the
// triangle's unit normal written by tovikHalfMesh::computeNormals.
struct FaceGeometry {
    static constexpr int kCount = 11;
    float values[kCount] = {};

    float& operator[](std::size_t i) { return values[i]; }
    const float& operator[](std::size_t i) const { return values[i]; }
    float* normal() { return values + 6; }
    const float* normal() const { return values + 6; }
};

struct tovikMeshHalfEdge;

// A vertex record. Every field is zero when the mesh creates it, except the
// first and third fitIndices (-1).
struct tovikMeshVertex {
    VertexID id = 0;
    VertexGeometry* GeomPtr = nullptr;
    void* GeneralPtr = nullptr; // owned by the client that set it
    tovikMeshHalfEdge* halfedge = nullptr; // one outgoing half-edge, or null
    uint8_t boundary = 0; // 1 once found on the outer loop
    int32_t valence = 0;

    // Work fields of the reformatting code; the mesh only initialises them.
    uint8_t tagged = 0;
    float fitValues[4] = {};
    int32_t fitIndices[3] = {};
    uint8_t fitFound = 0;
    float savedPosition[3] = {};
    float savedNormal[3] = {};
    float color[3] = {}; // red, green, blue
};

struct tovikMeshEdge;
struct tovikMeshFace;

struct tovikMeshHalfEdge {
    tovikMeshHalfEdge* next = nullptr;
    tovikMeshHalfEdge* prev = nullptr;
    tovikMeshHalfEdge* twin = nullptr;
    tovikMeshVertex* vertex = nullptr; // origin
    tovikMeshFace* face = nullptr; // triangle, or the outer-loop record
    tovikMeshEdge* edge = nullptr;
};

struct tovikMeshEdge {
    int id = 0;
    void* data = nullptr; // a std::malloc block, released by removeEdge
    tovikMeshHalfEdge* halfedge = nullptr;
};

struct tovikMeshFace {
    static constexpr int32_t kTriangle = 1;
    static constexpr int32_t kOuterLoop = 2;

    int id = 0;
    int32_t type = 0; // kTriangle or kOuterLoop
    void* data = nullptr; // a triangle's FaceGeometry after computeNormals
    tovikMeshHalfEdge* halfedge = nullptr;
    uint8_t active = 0; // 0 hides a triangle without removing it
};

#endif
