#include "Decimate.h"

#include "tovikMatrix4Functions.h"
#include "tovikTriangleMeasures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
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

float sideLength(const float* p, const float* q)
{
    const float dx = p[0] - q[0];
    const float dy = p[1] - q[1];
    const float dz = p[2] - q[2];
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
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
    // Each collapse offers about a dozen new candidates: room for them all.
    m_heap.reserve(m_heap.size() + 20 * vertices.size());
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
    m_stamps.clear();
    return true;
}

void Decimate::releaseQuadrics()
{
    if (m_mesh && !m_quadricBlocks.empty()) {
        std::vector<int> vertices;
        m_mesh->getVertexIds(vertices);
        for (int id : vertices)
            if (m_quadricBlocks.count(m_mesh->getVGeneralPtr(id)))
                m_mesh->setVGeneralPtr(id, nullptr);
    }
    m_quadricBlocks.clear();
    m_quadrics.clear();
}

// ---------------------------------------------------------------------------
// Quadrics and costs

void Decimate::initQuadrics(const std::vector<int>& vertices, const std::vector<int>& faces)
{
    for (int id : vertices) {
        m_quadrics.emplace_back();
        m_quadrics.back().fill(0.0f);
        float* block = m_quadrics.back().data();
        m_quadricBlocks.insert(block);
        m_mesh->setVGeneralPtr(id, block);
    }
    for (int f : faces) {
        std::vector<int> corners;
        m_mesh->getFaceVertices(f, corners);
        if (corners.size() != 3)
            continue;
        float p[4];
        computeFacePlane(corners[0], corners[1], corners[2], p);
        const float area = triangleArea(corners[0], corners[1], corners[2]);
        float K[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                K[4 * i + j] = area * p[i] * p[j];
        for (int c : corners) {
            float* Q = static_cast<float*>(m_mesh->getVGeneralPtr(c));
            if (!Q)
                continue;
            for (int k = 0; k < 16; ++k)
                Q[k] += K[k];
            m_mesh->setVGeneralPtr(c, Q);
        }
    }
}

void Decimate::computeFacePlane(VertexID a, VertexID b, VertexID c, float plane[4])
{
    const float* q1 = m_mesh->getVGeomPtr(a)->position();
    const float* q2 = m_mesh->getVGeomPtr(b)->position();
    const float* q3 = m_mesh->getVGeomPtr(c)->position();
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
    const float M[16]
        = {Q[0], Q[1], Q[2], Q[3], Q[4], Q[5], Q[6], Q[7], Q[8], Q[9], Q[10], Q[11], 0.0f, 0.0f, 0.0f, 1.0f};
    // Only the last column of the inverse is needed: entry (i, 3) is
    // cofactor (3, i) / determinant, exactly as matrixInverse4 computes it.
    const float determinant = matrixDeterminant4(M);
    if (!(std::fabs(static_cast<double>(determinant)) < 1e-9)) {
        const double reciprocal = 1.0 / static_cast<double>(determinant);
        for (int i = 0; i < 3; ++i)
            point[i] = static_cast<float>(matrixCofactor3(M, 3, i) * reciprocal);
        return true;
    }
    const float* pb = position(b);
    const float mid[3] = {(pa[0] + pb[0]) * 0.5f, (pa[1] + pb[1]) * 0.5f, (pa[2] + pb[2]) * 0.5f};
    const float ca = quadricErrorFloat(Q, pa);
    const float cb = quadricErrorFloat(Q, pb);
    const float cm = quadricErrorFloat(Q, mid);
    const float* chosen = mid;
    if (ca < cb && ca < cm)
        chosen = pa;
    else if (ca > cb && cb < cm)
        chosen = pb;
    point[0] = chosen[0];
    point[1] = chosen[1];
    point[2] = chosen[2];
    return false;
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
    if (isOuter(h->face) || isOuter(h->twin->face))
        cost = 6.0 * cost;
    // createsBadTriangle and preservesOrientation in one walk round the
    // target; a flip overrides a poor triangle, so only a flip ends it.
    const float* pa = position(h->vertex);
    const float* pb = position(h->twin->vertex);
    bool bad = false;
    bool flips = false;
    forEachTriangleAwayFromOrigin(h, [&](const float* P, const float* R) {
        if (!bad)
            bad = static_cast<double>(qualityOfPoints(pa, P, R)) < 0.3;
        const float s1 = tripleProduct(pb, P, R);
        const float s2 = tripleProduct(pa, P, R);
        flips = (s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0);
        return flips;
    });
    if (bad)
        cost = kBadTriangleCost;
    if (flips)
        cost = kFlippedTriangleCost;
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

bool Decimate::createsBadTriangle(tovikMeshHalfEdge* h)
{
    const float* pa = position(h->vertex);
    bool bad = false;
    forEachTriangleAwayFromOrigin(h, [&](const float* P, const float* R) {
        bad = static_cast<double>(qualityOfPoints(pa, P, R)) < 0.3;
        return bad;
    });
    return bad;
}

bool Decimate::preservesOrientation(tovikMeshHalfEdge* h)
{
    const float* pa = position(h->vertex);
    const float* pb = position(h->twin->vertex);
    bool flips = false;
    forEachTriangleAwayFromOrigin(h, [&](const float* P, const float* R) {
        const float s1 = tripleProduct(pb, P, R);
        const float s2 = tripleProduct(pa, P, R);
        flips = (s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0);
        return flips;
    });
    return !flips;
}

// ---------------------------------------------------------------------------
// Candidates

uint32_t Decimate::stampOf(VertexID id) const
{
    auto it = m_stamps.find(id);
    return it == m_stamps.end() ? 0 : it->second;
}

bool Decimate::isCurrent(const CollapseCandidate& e) const
{
    if (e.from == -1 || e.to == -1)
        return false;
    auto f = m_stamps.find(e.from);
    auto t = m_stamps.find(e.to);
    return f != m_stamps.end() && t != m_stamps.end() && f->second == e.fromStamp && t->second == e.toStamp;
}

void Decimate::offer(tovikMeshVertex* from, tovikMeshVertex* to, tovikMeshHalfEdge* h, float maxCost,
                     bool keepHeapOrder, const double* knownCost)
{
    double cost = knownCost ? *knownCost : costOf(from, to);
    penalizeCost(cost, h);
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
            m_heap.push_back(c);
    }
}

void Decimate::offerBothWays(tovikMeshHalfEdge* h, float maxCost, bool keepHeapOrder)
{
    tovikMeshVertex* a = h->vertex;
    tovikMeshVertex* b = h->twin->vertex;
    bool same = false;
    const double cost = costOf(a, b, &same);
    offer(a, b, h, maxCost, keepHeapOrder, &cost);
    offer(b, a, h->twin, maxCost, keepHeapOrder, same ? &cost : nullptr);
}

void Decimate::fillHeap(const std::vector<int>& vertices, float maxCost)
{
    m_stamps.reserve(m_stamps.size() + vertices.size());
    for (int id : vertices)
        m_stamps.emplace(id, 1);
    for (int id : vertices) {
        tovikMeshHalfEdge* start = m_mesh->getVHalfdge(id);
        if (!start)
            continue;
        // Each edge once, from its end with the smaller id, in both
        // directions.
        walkRing(start, [&](tovikMeshHalfEdge* r) {
            if (r->vertex->id < r->twin->vertex->id)
                offerBothWays(r, maxCost, false);
            return false;
        });
    }
    buildHeapIfNotEmpty();
}

void Decimate::updateHeap(VertexID kept, VertexID removed, float maxCost)
{
    m_stamps.erase(removed);
    ++m_stamps[kept];
    // After the collapse the ring of kept is exactly its old neighbours and
    // those of the removed vertex: offer every edge of it both ways.
    tovikMeshHalfEdge* start = m_mesh->getVHalfdge(kept);
    walkRing(start, [&](tovikMeshHalfEdge* r) {
        offerBothWays(r, maxCost, true);
        return false;
    });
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
    const size_t n = m_heap.size();
    for (;;) {
        const size_t l = 2 * i + 1;
        const size_t r = 2 * i + 2;
        size_t child;
        if (l < n && m_heap[i].cost > m_heap[l].cost)
            child = (r < n && m_heap[r].cost < m_heap[l].cost) ? r : l;
        else if (r < n && m_heap[i].cost > m_heap[r].cost)
            child = r;
        else
            return;
        std::swap(m_heap[i], m_heap[child]);
        i = child;
    }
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

void Decimate::pushCandidate(const CollapseCandidate& candidate)
{
    m_heap.push_back(candidate);
    size_t i = m_heap.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!(m_heap[i].cost < m_heap[parent].cost))
            break;
        std::swap(m_heap[i], m_heap[parent]);
        i = parent;
    }
}

CollapseCandidate Decimate::popMin()
{
    const CollapseCandidate top = m_heap.front();
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty())
        siftDown(0);
    return top;
}

void Decimate::printHeap() const
{
    std::cout << "Tamanho heap:" << m_heap.size() << std::endl;
    for (const CollapseCandidate& c : m_heap)
        std::cout << "(" << c.from << ", " << c.to << ")"
                  << " = " << c.cost << " " << std::endl;
    std::cout << std::endl;
}

// ---------------------------------------------------------------------------
// Quality

float Decimate::triangleAreaOfPoints(const float A[3], const float B[3], const float C[3])
{
    const float u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float w[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    const float x = u[1] * w[2] - u[2] * w[1];
    const float y = u[2] * w[0] - u[0] * w[2];
    const float z = u[0] * w[1] - u[1] * w[0];
    return static_cast<float>(0.5 * std::sqrt(static_cast<double>(x * x + y * y + z * z)));
}

float Decimate::tripleProduct(const float p[3], const float q[3], const float r[3])
{
    return p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) + p[2] * (q[0] * r[1] - q[1] * r[0]);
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
