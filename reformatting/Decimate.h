#ifndef DECIMATE_H
#define DECIMATE_H

// Quadric-error decimation of a triangle mesh, and the triangle quality
// measure of the reformatting code.
//
// M. Garland and P. S. Heckbert, 1997, "Surface simplification using
// quadric error metrics".
//
// Each vertex carries the sum of the area-weighted squared-distance quadrics
// of the planes of its triangles (16 floats, row-major 4x4, kept as the
// vertex's GeneralPtr while a run lasts). Edge collapses are taken cheapest
// first from a binary min-heap; a collapse moves the kept vertex to the
// point of least error and merges the other into it through the mesh's
// collapseEdge. Works through the tovikAbstractMesh interface (and the
// half-edge records it hands out) only.
//
// The heap uses lazy deletion: every vertex has a stamp that changes when
// the vertex is changed by a collapse (and is dropped when the vertex is
// merged away); an entry whose stamps are no longer current is discarded
// when it is popped, so a removed vertex is never looked up again and each
// collapse costs O(valence log n) instead of a rebuild of the whole heap.
//
// The first costs of a large mesh are worked out on several threads (they
// only read the mesh) and offered in the order one thread would offer them,
// so the result does not depend on the number of threads.
//
// Positions are floats 0..2 of the vertices' VertexGeometry, in the mesh's
// own frame; costs are squared distances in that frame times areas.

#include "tovikAbstractMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

struct CollapseCandidate {
    VertexID from = -1; // the vertex that stays
    VertexID to = -1; // the vertex merged into it
    float cost = 3.4028235e38f;
    // Stamps of from and to when the cost was computed.
    uint32_t fromStamp = 0;
    uint32_t toStamp = 0;
};

class Decimate {
public:
    Decimate();
    virtual ~Decimate();
    Decimate(const Decimate&) = delete;
    Decimate& operator=(const Decimate&) = delete;

    // The mesh to work on; never owned.
    void setMesh(tovikAbstractMesh* mesh);

    // Collapses edges, cheapest first, while more than `percentage` % of the
    // active triangles remain and candidates cheaper than maxCost exist.
    // Each collapse removes two triangles. False when no mesh is set. The
    // quadrics are released at the end and the GeneralPtr of the remaining
    // vertices cleared.
    bool run(float maxCost, float percentage);

    // ---- Quadrics and costs ------------------------------------------------
    // Gives every listed vertex a zero quadric (replacing its GeneralPtr)
    // and adds each listed triangle's area-weighted plane quadric to its
    // corners. The blocks belong to this object.
    void initQuadrics(const std::vector<int>& vertices, const std::vector<int>& faces);
    // Unit normal (nx, ny, nz) and w = -(n . Q1) of a triangle's plane.
    void computeFacePlane(VertexID a, VertexID b, VertexID c, float plane[4]);
    static void facePlaneOfPoints(const float q1[3], const float q2[3], const float q3[3], float plane[4]);
    float triangleArea(VertexID a, VertexID b, VertexID c);
    // Quadric error of merging `to` into `from` at the contraction point.
    double collapseCost(VertexID from, VertexID to);
    // The contraction point of a and b under the quadric Q: a's position for
    // a boundary vertex, the minimiser of v^T Q v when Q is invertible, else
    // the cheapest of a, b and their midpoint.
    void optimalContractionPoint(tovikMeshVertex* a, tovikMeshVertex* b, const float Q[16], float point[3]);
    // Adds the target's quadric into the origin's and moves the origin to
    // the contraction point.
    void moveToOptimalPoint(tovikMeshHalfEdge* h);
    // Boundary edges cost six times more; a collapse that makes a poor
    // neighbour triangle costs half the largest float, one that flips a
    // neighbour the largest float.
    void penalizeCost(double& cost, tovikMeshHalfEdge* h);
    bool createsBadTriangle(tovikMeshHalfEdge* h);
    bool preservesOrientation(tovikMeshHalfEdge* h);
    // Whether collapsing h with its origin moved to `point` leaves every
    // other triangle round both ends of some area, turned by less than 60
    // degrees, and meeting each of its neighbours at less than 120 degrees:
    // the collapse neither flips a triangle nor folds the surface. run
    // refuses any other collapse, whatever its cost.
    bool keepsSurface(tovikMeshHalfEdge* h, const float point[3]) const;
    void fillHeap(const std::vector<int>& vertices, float maxCost);
    // After `removed` was merged into `kept`: retires the entries of both
    // (their stamps change) and offers every edge of kept's new ring, both
    // ways.
    void updateHeap(VertexID kept, VertexID removed, float maxCost);
    // Ring neighbours of h's origin without its target, and of its target
    // without its origin, added to the two sets.
    void collectNeighbours(tovikMeshHalfEdge* h, std::set<int>& originNeighbours, std::set<int>& targetNeighbours);
    tovikMeshHalfEdge* findHalfedge(VertexID from, VertexID to);

    // ---- The heap (min on cost) ---------------------------------------------
    void siftDown(size_t i);
    void buildHeap();
    void buildHeapIfNotEmpty();
    void pushCandidate(const CollapseCandidate& candidate);
    // Precondition: the heap is not empty.
    CollapseCandidate popMin();
    void printHeap() const;
    size_t heapSize() const { return m_heap.size(); }

    // ---- Quality: 4 sqrt(3) area / sum of squared sides, 1 when equilateral --
    float faceQuality(int faceId);
    bool isLowQualityFace(int faceId);
    bool isFaceQualityBelow(int faceId, float bound);
    static float qualityOfPoints(const float A[3], const float B[3], const float C[3]);
    static bool isBadTrianglePoints(const float A[3], const float B[3], const float C[3]);
    // qualityOfPoints(A, B, C) below 0.3 (in double): the test of a poor
    // neighbour triangle in penalizeCost and createsBadTriangle.
    static bool isPoorTriangle(const float A[3], const float B[3], const float C[3]);
    static float triangleAreaOfPoints(const float A[3], const float B[3], const float C[3]);
    // Determinant of the 3x3 matrix with rows p, q, r (single precision).
    static float tripleProduct(const float p[3], const float q[3], const float r[3]);

private:
    template <class Visit> bool walkRing(tovikMeshHalfEdge* start, Visit visit) const;
    void refreshWalkBound();
    // visit(P, R) for the triangles around h's target that do not contain
    // h's origin, with P and R their other two corners' positions, until
    // visit returns true.
    template <class Visit> void forEachTriangleAwayFromOrigin(tovikMeshHalfEdge* h, Visit visit) const;
    // What the triangles round h's target that do not hold h's origin say
    // of merging the target into the origin: one of them is poor with the
    // origin in the target's place (createsBadTriangle), one turns over
    // (not preservesOrientation).
    struct NeighbourVerdict {
        bool poor = false;
        bool flips = false;
    };
    // The one walk behind both answers, over the triangles
    // eachTriangle(visit) hands to visit(P, R, turnsOver) until visit
    // returns true; kPoor and kFlip say which answers are wanted.
    template <bool kPoor, bool kFlip, class EachTriangle>
    static NeighbourVerdict judgeTriangles(const float* origin, EachTriangle eachTriangle);
    // That walk over the mesh round h's target.
    template <bool kPoor, bool kFlip> NeighbourVerdict judgeNeighbours(tovikMeshHalfEdge* h) const;
    // The boundary factor, then the verdict's costs.
    void penalize(double& cost, tovikMeshHalfEdge* h, const NeighbourVerdict& verdict) const;
    // The quadric error of merging b into a; *sameBothWays tells whether
    // merging a into b costs the same (a solved point, no boundary end).
    double costOf(tovikMeshVertex* a, tovikMeshVertex* b, bool* sameBothWays = nullptr);
    // optimalContractionPoint; true when the point solves Q (the same for
    // both directions), false for a boundary end or the fall-back choice.
    bool contractionPoint(tovikMeshVertex* a, tovikMeshVertex* b, const float Q[16], float point[3]);
    // costOf(a, b) into ab and costOf(b, a) into ba, sharing their work.
    void costBothWays(tovikMeshVertex* a, tovikMeshVertex* b, double& ab, double& ba);
    // The minimiser of v^T Q v; false when Q's determinant is below 1e-9.
    static bool solveContraction(const float Q[16], float point[3]);
    // The candidate (from, to) of the given penalised cost, appended (or
    // sifted into place) when it costs less than maxCost.
    void keepCandidate(tovikMeshVertex* from, tovikMeshVertex* to, double cost, float maxCost, bool keepHeapOrder);
    // penalizeCost(cost, h) for h leading into the vertex whose ring is in
    // m_ring (a ring that closes).
    void penalizeIntoRing(double& cost, tovikMeshHalfEdge* h);
    bool isCurrent(const CollapseCandidate& candidate) const;
    uint32_t stampOf(VertexID id) const;
    // The stamp of id for writing (0 while it has none), made when absent.
    uint32_t& stampSlot(VertexID id);
    void dropStamp(VertexID id);
    void clearStamps();
    // Whether block is a quadric of this object.
    bool isOwnQuadric(const void* block) const;
    void releaseQuadrics();
    // Adds a triangle's area-weighted plane quadric to its corners' quadrics;
    // vertices are the corners' records, or null to look them up by id.
    void initFaceQuadric(const std::vector<int>& corners, tovikMeshVertex* const* vertices);
    // The heap holds costs and slots of m_candidates, so that sifting moves
    // eight bytes per step; slots of popped candidates are reused.
    uint32_t storeCandidate(const CollapseCandidate& candidate);
    void pushEntry(const CollapseCandidate& candidate);
    // siftDown for the entry popMin moves to the top (which goes down
    // nearly to the leaves), with half the comparisons.
    void siftDownThroughLeaf(size_t i);

    // An outgoing half-edge of the vertex kept by the last collapse and,
    // when its face is a triangle, the triangle's other two corners, with
    // the minors of the orientation test against them and that test for
    // the kept vertex.
    struct RingTriangle {
        tovikMeshHalfEdge* outgoing;
        bool triangle;
        const tovikMeshVertex* p;
        const tovikMeshVertex* q;
        const float* P;
        const float* R;
        float minors[3];
        float keptSign;
    };
    std::vector<RingTriangle> m_ring;

    struct HeapEntry {
        float cost;
        uint32_t slot;
    };

    tovikAbstractMesh* m_mesh;
    std::vector<HeapEntry> m_heap;
    std::vector<CollapseCandidate> m_candidates;
    std::vector<uint32_t> m_freeSlots;
    bool m_heapHasNaN = false; // a NaN cost was ever offered

    // The quadrics handed out by initQuadrics, 16 floats per vertex.
    struct QuadricChunk {
        std::unique_ptr<float[]> floats;
        size_t count;
    };
    std::vector<QuadricChunk> m_quadricChunks;
    // Stamps of the ids in [m_stampBase, m_stampBase + table size) in a
    // table (0: no stamp), of any other id in the map.
    std::vector<uint32_t> m_stampTable;
    VertexID m_stampBase = 0;
    std::unordered_map<VertexID, uint32_t> m_stamps;
    size_t m_walkBound = 16;
};

#endif
