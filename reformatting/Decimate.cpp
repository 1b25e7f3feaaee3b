#include "Decimate.h"

#include "tovikAdviseHugePages.h"
#include "tovikMatrix4Functions.h"
#include "tovikSplitAcrossThreads.h"
#include "tovikTriangleMeasures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

namespace {

const double kFourRootThree = 6.928203230275509;
const double kBadTriangleCost = 1.7014117331926443e38; // half the largest float
const double kFlippedTriangleCost = 3.4028234663852886e38; // the largest float

bool isOuter(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kOuterLoop;
}

bool isTriangle(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kTriangle;
}

const float* position(const tovikMeshVertex* v)
{
    return v->GeomPtr->position();
}

float* quadricOf(const tovikMeshVertex* v)
{
    return static_cast<float*>(v->GeneralPtr);
}

// v^T Q v for v = (x, y, z, 1), from the upper triangle of Q, in double.
double quadricError(const float Q[16], const float p[3])
{
    const double x = p[0], y = p[1], z = p[2];
    return Q[0] * x * x + 2 * Q[1] * x * y + 2 * Q[2] * x * z + 2 * Q[3] * x + Q[5] * y * y + 2 * Q[6] * y * z
        + 2 * Q[7] * y + Q[10] * z * z + 2 * Q[11] * z + Q[15];
}

// The same in single precision, for the fall-back choice of a point.
float quadricErrorFloat(const float Q[16], const float p[3])
{
    const float x = p[0], y = p[1], z = p[2];
    return Q[0] * x * x + 2 * Q[1] * x * y + 2 * Q[2] * x * z + 2 * Q[3] * x + Q[5] * y * y + 2 * Q[6] * y * z
        + 2 * Q[7] * y + Q[10] * z * z + 2 * Q[11] * z + Q[15];
}

// The fall-back point of an unsolvable quadric Q for the edge of a and b:
// the cheapest of a, b and their midpoint (the midpoint on a tie), errors
// in single precision. The three errors are the same whichever end stays.
struct FallBack {
    const float* pa;
    const float* pb;
    float mid[3];
    float ca, cb, cm;

    FallBack(const float Q[16], const float* a, const float* b) : pa(a), pb(b)
    {
        for (int i = 0; i < 3; ++i)
            mid[i] = (pa[i] + pb[i]) * 0.5f;
        ca = quadricErrorFloat(Q, pa);
        cb = quadricErrorFloat(Q, pb);
        cm = quadricErrorFloat(Q, mid);
    }
    // The point when a stays (b merged into it), or when b stays.
    const float* keeping(bool aStays) const
    {
        const float* kept = aStays ? pa : pb;
        const float* merged = aStays ? pb : pa;
        const float ck = aStays ? ca : cb;
        const float cr = aStays ? cb : ca;
        if (ck < cr && ck < cm)
            return kept;
        if (ck > cr && cr < cm)
            return merged;
        return mid;
    }
};

// |p - q|^2, single precision.
inline float squaredDistance(const float* p, const float* q)
{
    const float dx = p[0] - q[0];
    const float dy = p[1] - q[1];
    const float dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz;
}

float sideLength(const float* p, const float* q)
{
    return static_cast<float>(std::sqrt(static_cast<double>(squaredDistance(p, q))));
}

// |(B - A) x (C - A)|^2, single precision: four times the squared area.
inline float squaredCross(const float A[3], const float B[3], const float C[3])
{
    const float u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float w[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    const float x = u[1] * w[2] - u[2] * w[1];
    const float y = u[2] * w[0] - u[0] * w[2];
    const float z = u[0] * w[1] - u[1] * w[0];
    return x * x + y * y + z * z;
}

// The three 2x2 minors of the rows q and r that tripleProductOf weighs
// with p: computed once, they serve every p against the same q and r.
inline void minorsOf(const float q[3], const float r[3], float m[3])
{
    m[0] = q[1] * r[2] - q[2] * r[1];
    m[1] = q[0] * r[2] - q[2] * r[0];
    m[2] = q[0] * r[1] - q[1] * r[0];
}

inline float weighMinors(const float p[3], const float m[3])
{
    return p[0] * m[0] - p[1] * m[1] + p[2] * m[2];
}

// The determinant of the rows p, q, r, single precision.
inline float tripleProductOf(const float p[3], const float q[3], const float r[3])
{
    float m[3];
    minorsOf(q, r, m);
    return weighMinors(p, m);
}

// s1 and s2 of opposite signs: the triangle turns over.
inline bool signsDiffer(float s1, float s2)
{
    return (s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0);
}

const double kPoorQuality = 0.3;

template <class T> void reserveWithHugePages(std::vector<T>& v, size_t count)
{
    if (count <= v.capacity())
        return;
    v.reserve(count);
    tovikAdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

} // namespace

Decimate::Decimate() : m_mesh(nullptr) { }

Decimate::~Decimate() = default;

void Decimate::setMesh(tovikAbstractMesh* mesh)
{
    m_mesh = mesh;
    refreshWalkBound();
}

void Decimate::refreshWalkBound()
{
    if (!m_mesh)
        return;
    // A ring visits each outgoing half-edge once; a mesh of F triangles has
    // at most 3F edges, so 6F + 16 steps bound any ring walk.
    std::vector<int> faces;
    m_mesh->getFaceIds(faces);
    m_walkBound = 6 * faces.size() + 16;
}

template <class Visit> bool Decimate::walkRing(tovikMeshHalfEdge* start, Visit visit) const
{
    if (!start)
        return false;
    tovikMeshHalfEdge* h = start;
    for (size_t steps = 0; steps < m_walkBound; ++steps) {
        if (visit(h))
            return true;
        if (!h->twin || !h->twin->next)
            break;
        h = h->twin->next;
        if (h == start)
            return true;
    }
    std::cerr << "Decimate -> the ring of vertex " << (start->vertex ? start->vertex->id : -1) << " does not close"
              << std::endl;
    return false;
}

// ---------------------------------------------------------------------------
// Run

bool Decimate::run(float maxCost, float percentage)
{
    if (!m_mesh)
        return false;
    std::vector<int> faces;
    std::vector<int> vertices;
    m_mesh->getFaceIds(faces);
    m_mesh->getVertexIds(vertices);
    m_walkBound = 6 * faces.size() + 16;
    const long target = static_cast<long>(static_cast<double>(static_cast<float>(faces.size()) * percentage) / 100.0);
    long remaining = static_cast<long>(faces.size());

    initQuadrics(vertices, faces);
    // Each collapse offers about a dozen new candidates: room for them all,
    // on huge pages where the system has them (the heap is walked at random
    // and is far larger than the caches).
    reserveWithHugePages(m_heap, m_heap.size() + 20 * vertices.size());
    reserveWithHugePages(m_candidates, m_candidates.size() + 20 * vertices.size());
    fillHeap(vertices, maxCost);

    while (!m_heap.empty() && remaining > target) {
        const CollapseCandidate e = popMin();
        // Entries of vertices changed or merged away since they were made
        // are stale: dropped without touching the vertices.
        if (!isCurrent(e))
            continue;
        tovikMeshHalfEdge* h = findHalfedge(e.from, e.to);
        if (!h)
            continue;
        // The merged quadric and the contraction point are worked out first
        // and written only when the mesh accepts the collapse (collapseEdge
        // makes the isCollapsible test itself and changes nothing when it
        // fails), so a refused pair leaves the kept vertex untouched.
        tovikMeshVertex* a = h->vertex;
        tovikMeshVertex* b = h->twin->vertex;
        float merged[16];
        const float* qa = quadricOf(a);
        const float* qb = quadricOf(b);
        for (int k = 0; k < 16; ++k)
            merged[k] = qa[k] + qb[k];
        float point[3];
        optimalContractionPoint(a, b, merged, point);
        if (!keepsSurface(h, point))
            continue;
        const int collapsed = m_mesh->collapseEdge(h, false);
        if (!collapsed)
            continue;
        float* q = quadricOf(a);
        for (int k = 0; k < 16; ++k)
            q[k] = merged[k];
        float* pa = a->GeomPtr->position();
        pa[0] = point[0];
        pa[1] = point[1];
        pa[2] = point[2];
        updateHeap(e.from, e.to, maxCost);
        remaining -= 2 * collapsed; // an interior collapse removes two triangles
    }
    releaseQuadrics();
    clearStamps();
    return true;
}

bool Decimate::isOwnQuadric(const void* block) const
{
    const float* p = static_cast<const float*>(block);
    for (const QuadricChunk& chunk : m_quadricChunks) {
        const float* begin = chunk.floats.get();
        if (p >= begin && p < begin + 16 * chunk.count)
            return (p - begin) % 16 == 0;
    }
    return false;
}

void Decimate::releaseQuadrics()
{
    if (m_mesh && !m_quadricChunks.empty()) {
        std::vector<int> vertices;
        m_mesh->getVertexIds(vertices);
        for (int id : vertices)
            if (isOwnQuadric(m_mesh->getVGeneralPtr(id)))
                m_mesh->setVGeneralPtr(id, nullptr);
    }
    m_quadricChunks.clear();
}

// ---------------------------------------------------------------------------
// Quadrics and costs

void Decimate::initQuadrics(const std::vector<int>& vertices, const std::vector<int>& faces)
{
    // One zeroed chunk for all the vertices of this call; the chunks of
    // earlier calls stay where they are.
    if (!vertices.empty()) {
        m_quadricChunks.push_back({std::make_unique<float[]>(16 * vertices.size()), vertices.size()});
        float* block = m_quadricChunks.back().floats.get();
        for (int id : vertices) {
            m_mesh->setVGeneralPtr(id, block);
            block += 16;
        }
    }
    std::vector<int> corners;
    for (int f : faces) {
        corners.clear();
        m_mesh->getFaceVertices(f, corners);
        if (corners.size() != 3)
            continue;
        // Each corner looked up once; the plane and the area are those of
        // computeFacePlane and triangleArea.
        tovikMeshVertex* v[3];
        for (int i = 0; i < 3; ++i) {
            tovikMeshHalfEdge* h = m_mesh->getVHalfdge(corners[size_t(i)]);
            v[i] = h && h->vertex && h->vertex->id == corners[size_t(i)] ? h->vertex : nullptr;
        }
        if (!v[0] || !v[1] || !v[2]) {
            initFaceQuadric(corners, nullptr);
            continue;
        }
        initFaceQuadric(corners, v);
    }
}

void Decimate::initFaceQuadric(const std::vector<int>& corners, tovikMeshVertex* const* vertices)
{
    float p[4];
    float area;
    if (vertices) {
        facePlaneOfPoints(position(vertices[0]), position(vertices[1]), position(vertices[2]), p);
        area = triangleAreaOfPositions(position(vertices[0]), position(vertices[1]), position(vertices[2]));
    } else {
        computeFacePlane(corners[0], corners[1], corners[2], p);
        area = triangleArea(corners[0], corners[1], corners[2]);
    }
    float K[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            K[4 * i + j] = area * p[i] * p[j];
    for (int c = 0; c < 3; ++c) {
        float* Q = vertices ? quadricOf(vertices[c]) : static_cast<float*>(m_mesh->getVGeneralPtr(corners[size_t(c)]));
        if (!Q)
            continue;
        for (int k = 0; k < 16; ++k)
            Q[k] += K[k];
    }
}

void Decimate::computeFacePlane(VertexID a, VertexID b, VertexID c, float plane[4])
{
    facePlaneOfPoints(m_mesh->getVGeomPtr(a)->position(), m_mesh->getVGeomPtr(b)->position(),
                      m_mesh->getVGeomPtr(c)->position(), plane);
}

void Decimate::facePlaneOfPoints(const float q1[3], const float q2[3], const float q3[3], float plane[4])
{
    const double u[3] = {double(q2[0]) - q1[0], double(q2[1]) - q1[1], double(q2[2]) - q1[2]};
    const double w[3] = {double(q3[0]) - q1[0], double(q3[1]) - q1[1], double(q3[2]) - q1[2]};
    float n[3] = {static_cast<float>(u[1] * w[2] - u[2] * w[1]), static_cast<float>(u[2] * w[0] - u[0] * w[2]),
                  static_cast<float>(u[0] * w[1] - u[1] * w[0])};
    const double length = std::sqrt(static_cast<double>(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    if (length > DBL_MIN)
        for (float& x : n)
            x = static_cast<float>(x / length);
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = static_cast<float>(-(double(n[0]) * q1[0] + double(n[1]) * q1[1] + double(n[2]) * q1[2]));
}

float Decimate::triangleArea(VertexID a, VertexID b, VertexID c)
{
    return triangleAreaOfPositions(m_mesh->getVGeomPtr(a)->position(), m_mesh->getVGeomPtr(b)->position(),
                                   m_mesh->getVGeomPtr(c)->position());
}

double Decimate::costOf(tovikMeshVertex* a, tovikMeshVertex* b, bool* sameBothWays)
{
    if (sameBothWays)
        *sameBothWays = false;
    const float* qa = quadricOf(a);
    const float* qb = quadricOf(b);
    if (!qa || !qb)
        return FLT_MAX;
    float Q[16];
    for (int k = 0; k < 16; ++k)
        Q[k] = qa[k] + qb[k];
    float v[3];
    const bool solved = contractionPoint(a, b, Q, v);
    // Qa + Qb and Qb + Qa are the same floats, so a solved point (neither
    // end held on the boundary) and its error are the same for b into a.
    if (sameBothWays)
        *sameBothWays = solved && !a->boundary && !b->boundary;
    return quadricError(Q, v);
}

double Decimate::collapseCost(VertexID from, VertexID to)
{
    tovikMeshHalfEdge* ha = m_mesh->getVHalfdge(from);
    tovikMeshHalfEdge* hb = m_mesh->getVHalfdge(to);
    if (!ha || !hb)
        return FLT_MAX;
    return costOf(ha->vertex, hb->vertex);
}

void Decimate::optimalContractionPoint(tovikMeshVertex* a, tovikMeshVertex* b, const float Q[16], float point[3])
{
    contractionPoint(a, b, Q, point);
}

bool Decimate::contractionPoint(tovikMeshVertex* a, tovikMeshVertex* b, const float Q[16], float point[3])
{
    const float* pa = position(a);
    if (a->boundary) {
        point[0] = pa[0];
        point[1] = pa[1];
        point[2] = pa[2];
        return false;
    }
    if (solveContraction(Q, point))
        return true;
    const float* pb = position(b);
    const FallBack choice(Q, pa, pb);
    const float* chosen = choice.keeping(true);
    point[0] = chosen[0];
    point[1] = chosen[1];
    point[2] = chosen[2];
    return false;
}

bool Decimate::solveContraction(const float Q[16], float point[3])
{
    const float M[16]
        = {Q[0], Q[1], Q[2], Q[3], Q[4], Q[5], Q[6], Q[7], Q[8], Q[9], Q[10], Q[11], 0.0f, 0.0f, 0.0f, 1.0f};
    // Only the last column of the inverse is needed: entry (i, 3) is
    // cofactor (3, i) / determinant, exactly as matrixInverse4 computes it.
    const float determinant = matrixDeterminant4Inline(M);
    if (std::fabs(static_cast<double>(determinant)) < 1e-9)
        return false;
    const double reciprocal = 1.0 / static_cast<double>(determinant);
    // Out of line on purpose: with the cofactors inlined here, GCC 12's
    // vectoriser drops their rounding to float before the product and the
    // point moves by an ulp.
    for (int i = 0; i < 3; ++i)
        point[i] = static_cast<float>(matrixCofactor3(M, 3, i) * reciprocal);
    return true;
}

void Decimate::moveToOptimalPoint(tovikMeshHalfEdge* h)
{
    if (!h)
        return;
    tovikMeshVertex* a = h->vertex;
    tovikMeshVertex* b = h->twin->vertex;
    float* qa = quadricOf(a);
    const float* qb = quadricOf(b);
    if (!qa || !qb)
        return;
    for (int k = 0; k < 16; ++k)
        qa[k] += qb[k];
    m_mesh->setVGeneralPtr(a->id, qa);
    float point[3];
    optimalContractionPoint(a, b, qa, point);
    float* pa = a->GeomPtr->position();
    pa[0] = point[0];
    pa[1] = point[1];
    pa[2] = point[2];
}

void Decimate::penalizeCost(double& cost, tovikMeshHalfEdge* h)
{
    if (!h)
        return;
    // createsBadTriangle and preservesOrientation in one walk round the
    // target.
    penalize(cost, h, judgeNeighbours<true, true>(h));
}

void Decimate::penalize(double& cost, tovikMeshHalfEdge* h, const NeighbourVerdict& verdict) const
{
    if (isOuter(h->face) || isOuter(h->twin->face))
        cost = 6.0 * cost;
    // A flip overrides a poor triangle.
    if (verdict.poor)
        cost = kBadTriangleCost;
    if (verdict.flips)
        cost = kFlippedTriangleCost;
}

template <bool kPoor, bool kFlip, class EachTriangle>
Decimate::NeighbourVerdict Decimate::judgeTriangles(const float* pa, EachTriangle eachTriangle)
{
    // Poor triangles are looked for until one is found; a triangle that
    // turns over ends the walk (nothing overrides it), as does a poor one
    // when flips are not asked for.
    NeighbourVerdict verdict;
    eachTriangle([&](const float* P, const float* R, const auto& turnsOver) {
        if (kPoor && !verdict.poor)
            verdict.poor = isPoorTriangle(pa, P, R);
        if (kFlip)
            verdict.flips = turnsOver();
        return verdict.flips || (!kFlip && verdict.poor);
    });
    return verdict;
}

template <bool kPoor, bool kFlip> Decimate::NeighbourVerdict Decimate::judgeNeighbours(tovikMeshHalfEdge* h) const
{
    const float* pa = position(h->vertex);
    const float* pb = position(h->twin->vertex);
    return judgeTriangles<kPoor, kFlip>(pa, [&](const auto& visit) {
        forEachTriangleAwayFromOrigin(h, [&](const float* P, const float* R) {
            return visit(P, R, [&] { return signsDiffer(tripleProductOf(pb, P, R), tripleProductOf(pa, P, R)); });
        });
    });
}

template <class Visit> void Decimate::forEachTriangleAwayFromOrigin(tovikMeshHalfEdge* h, Visit visit) const
{
    const tovikMeshVertex* a = h->vertex;
    walkRing(h->next, [&](tovikMeshHalfEdge* r) {
        if (!isTriangle(r->face))
            return false;
        const tovikMeshVertex* p = r->next->vertex;
        const tovikMeshVertex* q = r->prev->vertex;
        if (p == a || q == a)
            return false;
        return visit(position(p), position(q));
    });
}

namespace {

struct Normal3 {
    double x, y, z;
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double dot(const Normal3& o) const { return x * o.x + y * o.y + z * o.z; }
};

Normal3 triangleNormalOf(const float* o, const float* P, const float* Q)
{
    const double u[3] = {double(P[0]) - o[0], double(P[1]) - o[1], double(P[2]) - o[2]};
    const double v[3] = {double(Q[0]) - o[0], double(Q[1]) - o[1], double(Q[2]) - o[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Whether two normals make an angle whose cosine is above `cosine`; a zero
// normal makes none.
bool within(const Normal3& a, const Normal3& b, double cosine)
{
    const double la = a.length(), lb = b.length();
    return la > 0.0 && lb > 0.0 && a.dot(b) > cosine * la * lb;
}

} // namespace

bool Decimate::keepsSurface(tovikMeshHalfEdge* h, const float point[3]) const
{
    const tovikMeshVertex* a = h->vertex;
    const tovikMeshVertex* b = h->twin->vertex;
    // cos 60 degrees: a triangle turned further by one collapse is flipped
    // over; cos 120 degrees: two triangles meeting at a sharper edge fold
    // the surface.
    const double kLeastTurnCosine = 0.5;
    const double kLeastFoldCosine = -0.5;
    // The fan round the merged vertex after the collapse: per triangle its
    // new normal, kept by the ring vertices it touches.
    std::vector<std::pair<const tovikMeshVertex*, Normal3>> byCorner;
    bool keeps = true;
    auto check = [&](const tovikMeshVertex* v, const tovikMeshVertex* other) {
        return walkRing(v->halfedge, [&](tovikMeshHalfEdge* r) {
            if (!isTriangle(r->face))
                return false;
            const tovikMeshVertex* p = r->next->vertex;
            const tovikMeshVertex* q = r->prev->vertex;
            if (p == other || q == other)
                return false; // one of the two triangles that go
            const Normal3 before = triangleNormalOf(position(v), position(p), position(q));
            const Normal3 after = triangleNormalOf(point, position(p), position(q));
            const double sides = double(position(p)[0] - point[0]) * (position(p)[0] - point[0])
                + double(position(p)[1] - point[1]) * (position(p)[1] - point[1])
                + double(position(p)[2] - point[2]) * (position(p)[2] - point[2])
                + double(position(q)[0] - point[0]) * (position(q)[0] - point[0])
                + double(position(q)[1] - point[1]) * (position(q)[1] - point[1])
                + double(position(q)[2] - point[2]) * (position(q)[2] - point[2]);
            keeps
                = after.length() > 1e-6 * sides && (before.length() == 0.0 || within(before, after, kLeastTurnCosine));
            // The triangle beyond the far side p -> q keeps its normal.
            const tovikMeshHalfEdge* far = r->next->twin;
            if (keeps && far && isTriangle(far->face)) {
                const Normal3 beyond
                    = triangleNormalOf(position(far->vertex), position(far->next->vertex), position(far->prev->vertex));
                keeps = beyond.length() == 0.0 || within(after, beyond, kLeastFoldCosine);
            }
            byCorner.emplace_back(p, after);
            byCorner.emplace_back(q, after);
            return !keeps;
        });
    };
    check(a, b);
    if (keeps)
        check(b, a);
    if (!keeps)
        return false;
    // Two triangles of the new fan that share a ring vertex share the edge
    // from the merged vertex to it.
    std::sort(byCorner.begin(), byCorner.end(), [](const auto& x, const auto& y) { return x.first->id < y.first->id; });
    for (std::size_t i = 0; i + 1 < byCorner.size(); ++i)
        if (byCorner[i].first == byCorner[i + 1].first
            && !within(byCorner[i].second, byCorner[i + 1].second, kLeastFoldCosine))
            return false;
    return true;
}

bool Decimate::createsBadTriangle(tovikMeshHalfEdge* h)
{
    return judgeNeighbours<true, false>(h).poor;
}

bool Decimate::preservesOrientation(tovikMeshHalfEdge* h)
{
    return !judgeNeighbours<false, true>(h).flips;
}

// ---------------------------------------------------------------------------
// Candidates

uint32_t Decimate::stampOf(VertexID id) const
{
    const long k = long(id) - long(m_stampBase);
    if (k >= 0 && k < long(m_stampTable.size()))
        return m_stampTable[size_t(k)];
    auto it = m_stamps.find(id);
    return it == m_stamps.end() ? 0 : it->second;
}

uint32_t& Decimate::stampSlot(VertexID id)
{
    const long k = long(id) - long(m_stampBase);
    if (k >= 0 && k < long(m_stampTable.size()))
        return m_stampTable[size_t(k)];
    return m_stamps[id];
}

void Decimate::dropStamp(VertexID id)
{
    const long k = long(id) - long(m_stampBase);
    if (k >= 0 && k < long(m_stampTable.size()))
        m_stampTable[size_t(k)] = 0;
    else
        m_stamps.erase(id);
}

void Decimate::clearStamps()
{
    m_stampTable.clear();
    m_stampBase = 0;
    m_stamps.clear();
}

bool Decimate::isCurrent(const CollapseCandidate& e) const
{
    if (e.from == -1 || e.to == -1)
        return false;
    // A stamp is never 0 once given, so 0 stands for none.
    const uint32_t f = stampOf(e.from);
    const uint32_t t = stampOf(e.to);
    return f != 0 && t != 0 && f == e.fromStamp && t == e.toStamp;
}

void Decimate::keepCandidate(tovikMeshVertex* from, tovikMeshVertex* to, double cost, float maxCost, bool keepHeapOrder)
{
    if (static_cast<double>(maxCost) > cost) {
        CollapseCandidate c;
        c.from = from->id;
        c.to = to->id;
        c.cost = static_cast<float>(cost);
        c.fromStamp = stampOf(from->id);
        c.toStamp = stampOf(to->id);
        if (keepHeapOrder)
            pushCandidate(c);
        else
            pushEntry(c);
    }
}

void Decimate::costBothWays(tovikMeshVertex* a, tovikMeshVertex* b, double& ab, double& ba)
{
    // costOf(a, b) and costOf(b, a) from one sum and one solve: Qa + Qb and
    // Qb + Qa are the same floats, so are the determinant, the solved point
    // and the three errors the fall-back choice compares (the midpoint too).
    const float* qa = quadricOf(a);
    const float* qb = quadricOf(b);
    if (!qa || !qb) {
        ab = ba = FLT_MAX;
        return;
    }
    float Q[16];
    for (int k = 0; k < 16; ++k)
        Q[k] = qa[k] + qb[k];
    const float* pa = position(a);
    const float* pb = position(b);
    if (a->boundary && b->boundary) {
        ab = quadricError(Q, pa);
        ba = quadricError(Q, pb);
        return;
    }
    float point[3];
    if (solveContraction(Q, point)) {
        const double solved = quadricError(Q, point);
        ab = a->boundary ? quadricError(Q, pa) : solved;
        ba = b->boundary ? quadricError(Q, pb) : solved;
        return;
    }
    const FallBack choice(Q, pa, pb);
    const float* intoA = choice.keeping(true);
    const float* intoB = choice.keeping(false);
    ab = quadricError(Q, a->boundary ? pa : intoA);
    if (b->boundary)
        ba = quadricError(Q, pb);
    else
        ba = intoB == intoA && !a->boundary ? ab : quadricError(Q, intoB);
}

void Decimate::fillHeap(const std::vector<int>& vertices, float maxCost)
{
    // Ids of one mesh lie close together: their stamps go in a table when
    // it stays within a small multiple of their number.
    if (m_stampTable.empty() && m_stamps.empty() && !vertices.empty()) {
        const auto range = std::minmax_element(vertices.begin(), vertices.end());
        const size_t span = size_t(long(*range.second) - long(*range.first)) + 1;
        if (span <= 16 * vertices.size() + 4096) {
            m_stampBase = *range.first;
            m_stampTable.assign(span, 0);
        }
    }
    for (int id : vertices) {
        uint32_t& stamp = stampSlot(id);
        if (stamp == 0)
            stamp = 1;
    }
    // Each edge once, from its end with the smaller id, in both directions.
    std::vector<tovikMeshHalfEdge*> edges;
    edges.reserve(3 * vertices.size());
    for (int id : vertices) {
        tovikMeshHalfEdge* start = m_mesh->getVHalfdge(id);
        if (!start)
            continue;
        walkRing(start, [&](tovikMeshHalfEdge* r) {
            if (r->vertex->id < r->twin->vertex->id)
                edges.push_back(r);
            return false;
        });
    }
    // The penalised costs only read the mesh, which nothing changes until
    // the heap is full: they are worked out on several threads for a large
    // mesh, then offered in the order above.
    std::vector<std::array<double, 2>> costs(edges.size());
    const size_t parts = edges.size() < 16384 ? 1 : tovikWorkThreads();
    tovikSplitAcrossThreads(edges.size(), parts, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            tovikMeshHalfEdge* h = edges[i];
            double& ab = costs[i][0];
            double& ba = costs[i][1];
            costBothWays(h->vertex, h->twin->vertex, ab, ba);
            penalizeCost(ab, h);
            penalizeCost(ba, h->twin);
        }
    });
    for (size_t i = 0; i < edges.size(); ++i) {
        tovikMeshHalfEdge* h = edges[i];
        keepCandidate(h->vertex, h->twin->vertex, costs[i][0], maxCost, false);
        keepCandidate(h->twin->vertex, h->vertex, costs[i][1], maxCost, false);
    }
    buildHeapIfNotEmpty();
}

void Decimate::updateHeap(VertexID kept, VertexID removed, float maxCost)
{
    dropStamp(removed);
    ++stampSlot(kept);
    // After the collapse the ring of kept is exactly its old neighbours and
    // those of the removed vertex: offer every edge of it both ways. The
    // penalty of each neighbour merged into kept looks at kept's ring, so
    // the ring is read once for all of them.
    tovikMeshHalfEdge* start = m_mesh->getVHalfdge(kept);
    m_ring.clear();
    const bool closed = walkRing(start, [&](tovikMeshHalfEdge* r) {
        // The neighbour's quadric is read by the cost of this edge below.
        __builtin_prefetch(r->twin->vertex->GeneralPtr);
        RingTriangle t;
        t.outgoing = r;
        t.triangle = isTriangle(r->face);
        if (t.triangle) {
            t.p = r->next->vertex;
            t.q = r->prev->vertex;
            t.P = position(t.p);
            t.R = position(t.q);
            minorsOf(t.P, t.R, t.minors);
            t.keptSign = weighMinors(position(r->vertex), t.minors);
        }
        m_ring.push_back(t);
        return false;
    });
    for (const RingTriangle& t : m_ring) {
        tovikMeshHalfEdge* r = t.outgoing;
        tovikMeshVertex* a = r->vertex;
        tovikMeshVertex* b = r->twin->vertex;
        double ab, ba;
        costBothWays(a, b, ab, ba);
        penalizeCost(ab, r);
        keepCandidate(a, b, ab, maxCost, true);
        if (closed)
            penalizeIntoRing(ba, r->twin);
        else
            penalizeCost(ba, r->twin);
        keepCandidate(b, a, ba, maxCost, true);
    }
}

void Decimate::penalizeIntoRing(double& cost, tovikMeshHalfEdge* h)
{
    // penalizeCost walks the target's ring from h->next: when that is one
    // of the ring's half-edges, the walk meets the triangles of m_ring,
    // only starting elsewhere, and the verdict (a flip anywhere, else a
    // poor triangle anywhere) does not depend on where it starts.
    bool inRing = false;
    for (const RingTriangle& t : m_ring)
        inRing = inRing || t.outgoing == h->next;
    if (!inRing) {
        penalizeCost(cost, h);
        return;
    }
    const tovikMeshVertex* a = h->vertex;
    const float* pa = position(a);
    penalize(cost, h, judgeTriangles<true, true>(pa, [&](const auto& visit) {
                 for (const RingTriangle& t : m_ring) {
                     if (!t.triangle || t.p == a || t.q == a)
                         continue;
                     if (visit(t.P, t.R, [&] { return signsDiffer(t.keptSign, weighMinors(pa, t.minors)); }))
                         break;
                 }
             }));
}

void Decimate::collectNeighbours(tovikMeshHalfEdge* h, std::set<int>& originNeighbours, std::set<int>& targetNeighbours)
{
    const tovikMeshVertex* a = h->vertex;
    const tovikMeshVertex* b = h->twin->vertex;
    walkRing(h, [&](tovikMeshHalfEdge* r) {
        if (r->twin->vertex != b)
            originNeighbours.insert(r->twin->vertex->id);
        return false;
    });
    walkRing(h->twin, [&](tovikMeshHalfEdge* r) {
        if (r->twin->vertex != a)
            targetNeighbours.insert(r->twin->vertex->id);
        return false;
    });
}

tovikMeshHalfEdge* Decimate::findHalfedge(VertexID from, VertexID to)
{
    tovikMeshHalfEdge* start = m_mesh->getVHalfdge(from);
    tovikMeshHalfEdge* found = nullptr;
    walkRing(start, [&](tovikMeshHalfEdge* r) {
        if (r->twin->vertex->id == to)
            found = r;
        return found != nullptr;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Heap

void Decimate::siftDown(size_t i)
{
    // The entry at i moves down while a child costs less; the smaller child
    // is taken, the left one on a tie.
    const size_t n = m_heap.size();
    if (i >= n)
        return;
    const HeapEntry moving = m_heap[i];
    for (;;) {
        const size_t l = 2 * i + 1;
        const size_t r = 2 * i + 2;
        size_t child;
        if (l < n && moving.cost > m_heap[l].cost)
            child = (r < n && m_heap[r].cost < m_heap[l].cost) ? r : l;
        else if (r < n && moving.cost > m_heap[r].cost)
            child = r;
        else
            break;
        m_heap[i] = m_heap[child];
        i = child;
    }
    m_heap[i] = moving;
}

void Decimate::siftDownThroughLeaf(size_t i)
{
    // The same place as siftDown, found the other way round: the smaller
    // child (the left one on a tie) moves up one level all the way to a
    // leaf, then the entry climbs back while its parent costs as much or
    // more. Costs never decrease along that path, so the first place
    // whose entry costs as much or more than the moving one is the place
    // siftDown stops at; with no comparison against the moving entry on
    // the way down, a pop costs one comparison per level instead of two.
    // It needs costs that are ordered: once a NaN was offered, siftDown
    // does it.
    const size_t n = m_heap.size();
    if (i >= n)
        return;
    if (m_heapHasNaN) {
        siftDown(i);
        return;
    }
    HeapEntry* heap = m_heap.data();
    const HeapEntry moving = heap[i];
    const size_t top = i;
    for (;;) {
        // The heap is far larger than the caches: the entries four levels
        // down (sixteen, side by side) are fetched while this level is
        // compared, so the walk down does not wait on memory at each step.
        const size_t ahead = 16 * i + 15;
        if (ahead + 15 < n) {
            __builtin_prefetch(heap + ahead);
            __builtin_prefetch(heap + ahead + 8);
            __builtin_prefetch(heap + ahead + 15);
        }
        const size_t l = 2 * i + 1;
        if (l >= n)
            break;
        // Which child is smaller is a coin toss: taken without a branch.
        const size_t child = l + static_cast<size_t>(l + 1 < n && heap[l + 1].cost < heap[l].cost);
        heap[i] = heap[child];
        i = child;
    }
    while (i > top) {
        const size_t parent = (i - 1) / 2;
        if (heap[parent].cost < moving.cost)
            break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = moving;
}

void Decimate::buildHeap()
{
    for (size_t i = m_heap.size() / 2 + 1; i-- > 0;)
        siftDown(i);
}

void Decimate::buildHeapIfNotEmpty()
{
    if (!m_heap.empty())
        buildHeap();
}

uint32_t Decimate::storeCandidate(const CollapseCandidate& candidate)
{
    if (!m_freeSlots.empty()) {
        const uint32_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_candidates[slot] = candidate;
        return slot;
    }
    m_candidates.push_back(candidate);
    return uint32_t(m_candidates.size() - 1);
}

void Decimate::pushEntry(const CollapseCandidate& candidate)
{
    if (std::isnan(candidate.cost))
        m_heapHasNaN = true;
    m_heap.push_back({candidate.cost, storeCandidate(candidate)});
}

void Decimate::pushCandidate(const CollapseCandidate& candidate)
{
    pushEntry(candidate);
    size_t i = m_heap.size() - 1;
    const HeapEntry moving = m_heap[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!(moving.cost < m_heap[parent].cost))
            break;
        m_heap[i] = m_heap[parent];
        i = parent;
    }
    m_heap[i] = moving;
}

CollapseCandidate Decimate::popMin()
{
    const HeapEntry top = m_heap.front();
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty()) {
        siftDownThroughLeaf(0);
        // The next pop's candidate, fetched while this one is handled.
        __builtin_prefetch(&m_candidates[m_heap.front().slot]);
    }
    const CollapseCandidate candidate = m_candidates[top.slot];
    m_freeSlots.push_back(top.slot);
    return candidate;
}

void Decimate::printHeap() const
{
    std::cout << "Tamanho heap:" << m_heap.size() << std::endl;
    for (const HeapEntry& entry : m_heap) {
        const CollapseCandidate& c = m_candidates[entry.slot];
        std::cout << "(" << c.from << ", " << c.to << ")"
                  << " = " << c.cost << " " << std::endl;
    }
    std::cout << std::endl;
}

// ---------------------------------------------------------------------------
// Quality

float Decimate::triangleAreaOfPoints(const float A[3], const float B[3], const float C[3])
{
    return static_cast<float>(0.5 * std::sqrt(static_cast<double>(squaredCross(A, B, C))));
}

float Decimate::tripleProduct(const float p[3], const float q[3], const float r[3])
{
    return tripleProductOf(p, q, r);
}

float Decimate::qualityOfPoints(const float A[3], const float B[3], const float C[3])
{
    const float ab = sideLength(A, B);
    const float ac = sideLength(A, C);
    const float bc = sideLength(B, C);
    const float squares = ab * ab + ac * ac + bc * bc;
    if (squares == 0.0f)
        return 0.0f; // three coincident points
    const float numerator = static_cast<float>(triangleAreaOfPoints(A, B, C) * kFourRootThree);
    return numerator / squares;
}

bool Decimate::isPoorTriangle(const float A[3], const float B[3], const float C[3])
{
    // qualityOfPoints is 2 sqrt(3) |X|^(1/2) / S, with X the squared cross
    // product and S the sum of the squared sides, both the same floats as
    // here; its square roots and roundings keep it within 1e-6 (relative)
    // of that value, so where 12 X / S^2 lies further than 1e-5 from the
    // bound squared, the comparison is decided without them. Near the bound,
    // and for sides too small or too large for that reckoning in single
    // precision, the measure itself decides.
    const double S = static_cast<double>(squaredDistance(A, B)) + squaredDistance(A, C) + squaredDistance(B, C);
    if (S >= 1e-30 && S <= 1e37) {
        const double ratio = 12.0 * static_cast<double>(squaredCross(A, B, C)) / (S * S);
        const double bound = kPoorQuality * kPoorQuality;
        if (ratio < bound * (1.0 - 1e-5))
            return true;
        if (ratio > bound * (1.0 + 1e-5))
            return false;
    }
    return static_cast<double>(qualityOfPoints(A, B, C)) < kPoorQuality;
}

float Decimate::faceQuality(int faceId)
{
    std::vector<int> corners;
    m_mesh->getFaceVertices(faceId, corners);
    if (corners.size() != 3)
        return 0.0f;
    return qualityOfPoints(m_mesh->getVGeomPtr(corners[0])->position(), m_mesh->getVGeomPtr(corners[1])->position(),
                           m_mesh->getVGeomPtr(corners[2])->position());
}

bool Decimate::isLowQualityFace(int faceId)
{
    return static_cast<double>(faceQuality(faceId)) < 0.4;
}

bool Decimate::isFaceQualityBelow(int faceId, float bound)
{
    return faceQuality(faceId) < bound;
}

bool Decimate::isBadTrianglePoints(const float A[3], const float B[3], const float C[3])
{
    return static_cast<double>(qualityOfPoints(A, B, C)) < 0.45;
}
