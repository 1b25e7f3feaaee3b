#ifndef TOVIKHALFMESH_H
#define TOVIKHALFMESH_H

// Half-edge triangle mesh of every reformatting surface.
//
// Records (tovikHalfMeshRecords.h) are kept in three ordered tables keyed by
// id (tovikIdTable), plus one face record of type 2, the outer loop, that stands for the
// outside on every boundary. Every list the mesh produces follows ascending
// id order. Positions are single-precision floats in the frame of whoever
// builds the mesh (floats 0..2 of a vertex's VertexGeometry).
//
// Winding: a triangle added as (a, b, c) owns the half-edges b->a, a->c and
// c->b, is reported as b, a, c, and its normal is the unit vector of
// (a - b) x (c - b). The half-edges a->b, b->c, c->a are on the other side,
// on the boundary while nothing lies beyond them.
//
// The ring walk of a vertex starts at an outgoing half-edge h and repeats
// h := twin(h)->next until it is back at the start. Every walk of the mesh
// (rings, face loops, boundary loops) stops after at most as many steps as
// the mesh has half-edges, so a broken mesh gives a reported failure, never
// a hang.
//
// Ownership: records are made and owned by the mesh's tovikHalfMeshStore.
// Removal only detaches a record, which stays valid as long as the store;
// the store is released with the mesh, unless a merge (insertVertexRecord
// and its kin) or a shared VertexGeometry joined it to another mesh's store,
// in which case it lives until the last of those meshes is destroyed. A
// VertexGeometry handed to addVertex or setVGeomPtr belongs to the mesh from
// then on; FaceGeometry blocks are made by computeNormals. What GeneralPtr
// points to belongs to the client.
//
// Messages are single lines on standard output unless stated otherwise; no
// operation throws. GUI thread only.

#include "tovikAbstractMesh.h"
#include "tovikHalfMeshRecords.h"
#include "tovikIdTable.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class tovikHalfMeshStore;

class tovikHalfMesh final : public tovikAbstractMesh {
public:
    typedef tovikMeshVertex Vertex;
    typedef tovikMeshHalfEdge HalfEdge;
    typedef tovikMeshEdge Edge;
    typedef tovikMeshFace Face;

    tovikHalfMesh();
    // Empties the maps and releases the store (see Ownership).
    ~tovikHalfMesh();
    tovikHalfMesh(const tovikHalfMesh&) = delete;
    tovikHalfMesh& operator=(const tovikHalfMesh&) = delete;

    // ---- Interface slots ------------------------------------------------
    int collapseEdge(HalfEdge* h, bool flag) override;
    bool isCollapsible(HalfEdge* h) override;
    bool isBadTriangle(HalfEdge* h) override;
    int setVGeneralPtr(VertexID id, void* pointer) override;
    void* getVGeneralPtr(VertexID id) override;
    VertexGeometry* getVGeomPtr(VertexID id) override;
    void getFaceIds(std::vector<int>& ids) override;
    void getVertexIds(std::vector<int>& ids) override;
    void getFaceVertices(int faceId, std::vector<int>& ids) override;
    HalfEdge* getVHalfdge(VertexID id) override;
    // Prints every face, loop, ring and edge, then the verdict of the
    // connectivity check below ("FIM DEBUG" last). Changes nothing.
    void checkConsistency() override;
    // The check alone, silent: true when the links hold (checkConnectivity)
    // and no triangle is folded over, its normal turned more than 135
    // degrees from the normals of all its neighbours (zero-area triangles
    // have no normal and are left out). Otherwise false, with the first
    // problem found written to *problem when given.
    bool checkConsistency(std::string* problem) const;
    // The links alone: every invariant of the records holds (twins, closed
    // loops, triangle loops of three, boundary half-edges on the outer loop,
    // rings that visit every outgoing half-edge, map keys equal to record
    // ids) and the mesh is a surface with boundary: no pinched vertex (one
    // fan of triangles round every vertex). Walks no iterator beyond the
    // maps, so it runs on a broken mesh.
    bool checkConnectivity(std::string* problem) const;

    // ---- Adding -----------------------------------------------------------
    // id -1 lets the mesh choose. Returns the id, or -1 (nothing changed, the
    // block stays the caller's) when the id is present.
    VertexID addVertex(VertexID id, VertexGeometry* geometry);
    // The half-edge a->b, existing or new; null after "Add vertex <id>
    // before." on the error stream when a or b is absent.
    HalfEdge* addEdge(VertexID a, VertexID b);
    // Adds the triangle (a, b, c), stored as b, a, c. Returns its id, or -1:
    // silently for a face id already present; after the addEdge message for
    // an absent vertex (edges made by then stay, unattached); and, with the
    // mesh unchanged, when a corner has no free boundary edge to attach to
    // or a side already belongs to a triangle.
    int addFace(int id, VertexID a, VertexID b, VertexID c, void* data);
    // Last step of addFace: a triangle on the twins of ab, bc, ca.
    int makeFace(int id, HalfEdge* ab, HalfEdge* bc, HalfEdge* ca, void* data);

    // Enter an existing record (of another mesh) under the given id; nothing
    // when the id is present. Used to merge meshes.
    void insertVertexRecord(VertexID id, Vertex* vertex);
    void insertEdgeRecord(int id, Edge* edge);
    void insertFaceRecord(int id, Face* face);
    std::map<VertexID, Vertex*> copyVertexMap() const { return m_vertices.toMap(); }
    std::map<int, Edge*> copyEdgeMap() const { return m_edges.toMap(); }
    std::map<int, Face*> copyFaceMap() const { return m_faces.toMap(); }

    // ---- Removing (detach only; the caller relinks neighbours first) ----------
    void removeVertex(Vertex* vertex);
    void removeEdge(Edge* edge);
    void removeFace(Face* face);

    // ---- Lookups ------------------------------------------------------------
    Vertex* getVertex(VertexID id);
    Edge* getEdge(int id);
    Face* getFace(int id);
    bool hasFace(int id) const { return m_faces.count(id) != 0; }
    bool hasEdge(int id) const { return m_edges.count(id) != 0; }
    int setVGeomPtr(VertexID id, VertexGeometry* geometry);
    void* getFGeneralPtr(int faceId);
    int setFGeneralPtr(int faceId, void* pointer);
    // Releases the FaceGeometry of every active triangle and clears data.
    void deleteFaceData();
    // The outgoing half-edge a->b, or null.
    HalfEdge* getHalfedge(VertexID a, VertexID b);

    // ---- Lists and counts ---------------------------------------------------
    void getEdgeIds(std::vector<int>& ids);
    void getEdges(std::vector<Edge*>& edges);
    // Size of the face map: triangles active or not, plus the outer loop.
    int getNumFaces() const { return static_cast<int>(m_faces.size()); }
    int getFaceCount() const { return getNumFaces(); }
    int getVertexCount() const { return static_cast<int>(m_vertices.size()); }
    int getEdgeCount() const { return static_cast<int>(m_edges.size()); }

    // ---- Outer loop ---------------------------------------------------------
    Face* getOuterLoop() const { return m_outerLoop; }
    HalfEdge* getOuterLoopHalfedge() const { return m_outerLoop->halfedge; }
    void setOuterLoopHalfedge(HalfEdge* h) { m_outerLoop->halfedge = h; }
    void setOuterHalfedge(HalfEdge* h) { setOuterLoopHalfedge(h); }
    // Stores a boundary half-edge as the outer loop's and flags the vertices
    // of that one boundary loop; a closed mesh is left unchanged.
    void updateOuterLoop();
    bool isBoundaryRing(HalfEdge* h);
    HalfEdge* findBoundaryHalfedge(HalfEdge* h);

    // ---- Normals and valences -----------------------------------------------
    void computeNormals();
    void computeValences();

    // ---- Dumps (standard output, change nothing) ----------------------------
    void printFaceLoop(int faceId);
    void printVertexRing(VertexID id);
    void printEdge(int edgeId);
    void printOuterLoop();

    // ---- Geometry helpers (use no state of the mesh) --------------------------
    static void crossProduct(const float a[3], const float b[3], float out[3]);
    // Divides v by its length when that exceeds the smallest normal float;
    // returns the length.
    static float normalizeVector(float v[3]);
    // out = unit (p1 - p0) x (p2 - p0); returns the length before
    // normalising.
    static float triangleNormal(const float p0[3], const float p1[3], const float p2[3], float out[3]);
    // Smallest interior angle below 15 degrees or largest above 145.
    static bool hasBadAngles(const float p0[3], const float p1[3], const float p2[3]);
    static bool containsEdgePair(int a, int b, const std::vector<std::pair<int, int>>& pairs);

    // ---- Editing (interior edges only; boundary edges are refused) ------------
    // For h = a->b with c opposite in h's triangle and d in its twin's:
    // replaces the edge a-b by c-d. Refused (false, nothing changed) on a
    // boundary edge and when c and d are the same vertex or already joined,
    // which would make a loop or a doubled edge.
    bool flipEdge(HalfEdge* h);
    // Inserts a vertex (id, or -1 to choose) at the midpoint and splits the
    // two triangles into four; returns the half-edge from the new vertex to
    // c, or null with nothing changed on a boundary edge or a present id.
    HalfEdge* splitEdge(HalfEdge* h, VertexID id);
    // Area of the triangle of three vertices (double precision, as float).
    float triangleArea(VertexID a, VertexID b, VertexID c);

    // ---- Isotropic remeshing --------------------------------------------------
    void splitLongEdges(float length);
    void collapseShortEdges(float low, float high);
    void equalizeValences();
    void tangentialRelaxation();
    // Projects X onto the first triangle of the ring of h's origin whose
    // barycentric coordinates of X all lie in [0, 1]; false (out untouched)
    // when there is none.
    bool projectOnVertexRing(HalfEdge* h, const float X[3], float out[3]);
    void remesh(float targetLength, int iterations);
    // Appends the ids of poor active triangles (quality below 0.6, or area
    // below 3 % of the largest well-shaped one); returns their number.
    int collectBadFaces(std::vector<int>& ids);

private:
    // Calls visit(h) for each outgoing half-edge of the ring walk from start
    // until visit returns true. False when a link is null or the ring does
    // not close within the half-edge count.
    template <class Visit> bool walkRing(HalfEdge* start, Visit visit) const;
    size_t walkBound() const;
    void reportBrokenRing(const char* operation, const HalfEdge* start) const;
    HalfEdge* newHalfEdgePair(Vertex* a, Vertex* b, Edge** edge);
    // The boundary half-edge leaving the origin of start (ring walk), or null.
    HalfEdge* boundaryOutgoing(HalfEdge* start) const;
    int chooseId(int requested);
    int targetValence(HalfEdge* h) const;
    int valenceDeviation(HalfEdge* h) const;

    std::unique_ptr<tovikHalfMeshStore> m_store;
    Face* m_outerLoop;
    tovikIdTable<Vertex> m_vertices;
    tovikIdTable<Edge> m_edges;
    tovikIdTable<Face> m_faces;
};

template <class Visit> bool tovikHalfMesh::walkRing(HalfEdge* start, Visit visit) const
{
    if (!start)
        return false;
    const size_t bound = walkBound();
    HalfEdge* h = start;
    for (size_t steps = 0; steps < bound; ++steps) {
        if (visit(h))
            return true;
        if (!h->twin || !h->twin->next)
            return false;
        h = h->twin->next;
        if (h == start)
            return true;
    }
    return false;
}

#endif
