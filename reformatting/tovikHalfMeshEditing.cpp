// Editing of tovikHalfMesh: edge flip, split and collapse, the triangle
// tests, and the isotropic remeshing built from them (split long edges,
// collapse short ones, equalise valences, relax tangentially).
//
// Notation: h = a->b, hn = next(h) (b->c), hp = prev(h) (c->a) close h's
// triangle F1; t = twin(h) (b->a), tn = next(t) (a->d), tp = prev(t)
// (d->b) close F2. c and d are the corners opposite the edge.

#include "tovikHalfMesh.h"

#include "Decimate.h"
#include "tovikHalfMeshStore.h"
#include "tovikTriangleMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <vector>

namespace {

// This is 4 * sqrt(3), which scales area over the sum of squared sides to 1 for an equilateral
// triangle: with side s the area is sqrt(3)/4 * s², so the product is 3s², equal to the sum.
const double kFourRootThree = 6.928203230275509;

// A null face counts as not outer, so only a face record marked kOuterLoop stops an edit.
bool isOuter(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kOuterLoop;
}

const float* position(const tovikMeshVertex* v)
{
    return v->GeomPtr->position();
}

// Squared differences summed in single precision, root in double.
float distance(const float* p, const float* q)
{
    const float dx = p[0] - q[0];
    const float dy = p[1] - q[1];
    const float dz = p[2] - q[2];
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

void link(tovikMeshHalfEdge* from, tovikMeshHalfEdge* to)
{
    from->next = to;
    to->prev = from;
}

// Makes the three half-edges one triangle loop of face f.
void closeTriangle(tovikMeshFace* f, tovikMeshHalfEdge* x, tovikMeshHalfEdge* y, tovikMeshHalfEdge* z)
{
    // The order x, y, z becomes the winding. Origins and f->halfedge are left alone, so callers
    // must set them where the old values no longer fit.
    link(x, y);
    link(y, z);
    link(z, x);
    x->face = y->face = z->face = f;
}

// The six half-edges, four corners and two faces around the edge of h.
struct EdgeNeighbourhood {
    // Takes a snapshot of the pointers before an edit relinks them. The edge and both its loops
    // must be complete, because twin, next and prev are followed without a test.
    explicit EdgeNeighbourhood(tovikMeshHalfEdge* edge)
        : h(edge),
          hn(h->next),
          hp(h->prev),
          t(h->twin),
          tn(t->next),
          tp(t->prev),
          a(h->vertex),
          b(hn->vertex),
          c(hp->vertex),
          d(tp->vertex),
          F1(h->face),
          F2(t->face)
    {
    }
    // Members are initialised in the order declared here, and the later ones read h, hn, hp, t and
    // tp, so these must stay ahead of the corners and faces.
    tovikMeshHalfEdge *h, *hn, *hp, *t, *tn, *tp;
    tovikMeshVertex *a, *b, *c, *d;
    tovikMeshFace *F1, *F2;
};

} // namespace

// ---------------------------------------------------------------------------
// Flip, split, collapse

bool tovikHalfMesh::flipEdge(HalfEdge* h)
{
    if (!h || isOuter(h->face) || isOuter(h->twin->face))
        return false;
    const EdgeNeighbourhood n(h);
    HalfEdge *hn = n.hn, *hp = n.hp, *t = n.t, *tn = n.tn, *tp = n.tp;
    Vertex *a = n.a, *b = n.b, *c = n.c, *d = n.d;
    // A second edge between c and d would make the pair ambiguous for look-ups by vertex ids, so
    // the flip is refused and nothing has been changed yet.
    if (c == d || getHalfedge(c->id, d->id))
        return false;
    Face *F1 = n.F1, *F2 = n.F2;

    // The edge record is reused: h becomes d->c and t becomes c->d. F1 is then d, c, a and F2 is
    // c, d, b, both keeping the winding of the old pair.
    h->vertex = d;
    t->vertex = c;
    closeTriangle(F1, h, hp, tn);
    closeTriangle(F2, t, tp, hn);
    F1->halfedge = h;
    F2->halfedge = t;
    // a and b may have pointed at h and t, which no longer leave them. c and d need no change,
    // since hp and tp still start there.
    a->halfedge = tn;
    b->halfedge = hn;
    --a->valence;
    --b->valence;
    ++c->valence;
    ++d->valence;
    return true;
}

// Replaces a->b by a midpoint vertex m joined to a, b, c and d, turning two triangles into four.
// F1 and F2 are kept for the halves at a, and two new faces take the halves at b. Returns the
// half-edge m->c, or null when the edge is on the boundary or the explicit id is already taken.
tovikHalfMesh::HalfEdge* tovikHalfMesh::splitEdge(HalfEdge* h, VertexID id)
{
    if (!h || isOuter(h->face) || isOuter(h->twin->face))
        return nullptr;
    if (id != -1 && m_vertices.count(id))
        return nullptr;
    const EdgeNeighbourhood n(h);
    HalfEdge *hn = n.hn, *hp = n.hp, *tn = n.tn, *tp = n.tp;
    Vertex *a = n.a, *b = n.b, *c = n.c, *d = n.d;
    Face *F1 = n.F1, *F2 = n.F2;

    // Only the position is filled in. The normal stays zero until computeNormals runs, and
    // addVertex takes over the block.
    VertexGeometry* block = new VertexGeometry;
    const float* pa = position(a);
    const float* pb = position(b);
    for (int k = 0; k < 3; ++k)
        (*block)[k] = (pa[k] + pb[k]) * 0.5f;
    const VertexID mid = addVertex(id, block);
    Vertex* m = m_vertices.get(mid);

    // The half-edges returned run from the first id to the second, m->b, a->m, c->m and m->d; the
    // loops closed below depend on these directions.
    HalfEdge* e1 = addEdge(mid, b->id);
    HalfEdge* e2 = addEdge(a->id, mid);
    HalfEdge* e3 = addEdge(c->id, mid);
    HalfEdge* e4 = addEdge(mid, d->id);
    m->halfedge = e1;

    Face* Fa = m_store->newFace();
    Face* Fb = m_store->newFace();
    for (Face* f : {Fa, Fb}) {
        f->id = tovikHalfMeshStore::nextId();
        f->type = Face::kTriangle;
        f->active = 1;
    }

    // m meets a, b, c and d. a and b keep their counts, because each merely exchanges the other
    // for m.
    m->valence = 4;
    ++c->valence;
    ++d->valence;

    closeTriangle(Fa, e1, hn, e3);
    Fa->halfedge = hn;
    closeTriangle(F1, e2, e3->twin, hp);
    F1->halfedge = hp;
    closeTriangle(Fb, e1->twin, e4, tp);
    Fb->halfedge = tp;
    closeTriangle(F2, tn, e4->twin, e2->twin);
    F2->halfedge = e2->twin;

    // a and b may still refer to h and its twin, so they are given half-edges that survive before
    // the old edge is removed.
    a->halfedge = e2;
    b->halfedge = hn;
    c->halfedge = hp;
    d->halfedge = tp;

    m_faces.insert_or_assign(Fa->id, Fa);
    m_faces.insert_or_assign(Fb->id, Fb);
    // Removed last, when the four loops no longer contain h or its twin; h itself was not
    // relinked, so h->edge still names the old edge.
    removeEdge(h->edge);
    return e3->twin;
}

// Tests whether b, the end of h, can be merged into a, its origin. Only b is checked for the
// boundary, as it is the vertex that disappears, so the answer for h and for its twin can differ.
bool tovikHalfMesh::isCollapsible(HalfEdge* h)
{
    if (!h || !h->twin || !h->next || !h->twin->prev)
        return false;
    HalfEdge* t = h->twin;
    Vertex* c = h->prev->vertex;
    Vertex* d = t->prev->vertex;

    bool onBoundary = false;
    if (!walkRing(t, [&](HalfEdge* r) { return onBoundary = isOuter(r->face); })) {
        reportBrokenRing("isCollapsible", t);
        return false;
    }
    if (onBoundary || c == d)
        return false;

    // Rings are short (valence about 6): a plain list beats a tree here,
    // and one kept between calls saves an allocation per test (the mesh is
    // used on one thread).
    static thread_local std::vector<const Vertex*> ringA;
    ringA.clear();
    if (!walkRing(h, [&](HalfEdge* r) {
            ringA.push_back(r->twin->vertex);
            return false;
        })) {
        reportBrokenRing("isCollapsible", h);
        return false;
    }
    // c and d are shared neighbours by right, through the two triangles that vanish. Any other
    // shared neighbour e would leave two edges between a and e after the merge, so one such vertex
    // is enough to refuse.
    bool linkFails = false;
    walkRing(t, [&](HalfEdge* r) {
        const Vertex* n = r->twin->vertex;
        linkFails = n != c && n != d && std::find(ringA.begin(), ringA.end(), n) != ringA.end();
        return linkFails;
    });
    return !linkFails;
}

// Merges b into a, which keeps its position, and removes two triangles, three edges and one
// vertex. Returns 1 when done and 0 when refused; the unnamed flag has no effect.
int tovikHalfMesh::collapseEdge(HalfEdge* h, bool)
{
    // A collapse that isCollapsible refuses would leave a boundary vertex
    // merged away or two triangles on one side of an edge: refuse it here
    // too, so no caller can break the mesh.
    if (!h || isOuter(h->face) || isOuter(h->twin->face) || !isCollapsible(h))
        return 0;
    const EdgeNeighbourhood n(h);
    HalfEdge *hn = n.hn, *hp = n.hp, *t = n.t, *tn = n.tn, *tp = n.tp;
    Vertex *a = n.a, *b = n.b, *c = n.c, *d = n.d;

    // Both rings are recorded before any pointer changes, because the walks depend on the links
    // that are rewritten below.
    static thread_local std::vector<const Vertex*> ringA;
    static thread_local std::vector<HalfEdge*> ringB;
    ringA.clear();
    ringB.clear();
    walkRing(h, [&](HalfEdge* r) {
        ringA.push_back(r->twin->vertex);
        return false;
    });
    // Counts the neighbours of b that a does not have yet. With a and b both of valence 6, b
    // brings 3 new ones besides a, c and d, so a ends with 6 - 1 + 3 = 8.
    int gained = 0;
    walkRing(hn, [&](HalfEdge* r) {
        ringB.push_back(r);
        const Vertex* n = r->twin->vertex;
        if (n != a && std::find(ringA.begin(), ringA.end(), n) == ringA.end())
            ++gained;
        return false;
    });
    a->valence = a->valence - 1 + gained;
    --c->valence;
    --d->valence;
    // Every half-edge that left b now leaves a, including hn and t, which are dropped with their
    // triangles.
    for (HalfEdge* r : ringB)
        r->vertex = a;

    // The outer partners are read first, since the assignments below overwrite the twins. On c's
    // side the two outer half-edges become twins on hpEdge, and on d's side on tnEdge; hnEdge and
    // tpEdge are left over.
    HalfEdge* hnTwin = hn->twin;
    HalfEdge* hpTwin = hp->twin;
    HalfEdge* tnTwin = tn->twin;
    HalfEdge* tpTwin = tp->twin;
    Edge* hnEdge = hn->edge;
    Edge* hpEdge = hp->edge;
    Edge* tnEdge = tn->edge;
    Edge* tpEdge = tp->edge;
    hnTwin->twin = hpTwin;
    hpTwin->twin = hnTwin;
    hpEdge->halfedge = hpTwin;
    hnTwin->edge = hpEdge;
    tpTwin->twin = tnTwin;
    tnTwin->twin = tpTwin;
    tnEdge->halfedge = tnTwin;
    tpTwin->edge = tnEdge;

    // These three half-edges lie outside the removed triangles, whereas the previous ones might
    // have been inside them.
    a->halfedge = hpTwin;
    c->halfedge = hnTwin;
    d->halfedge = tnTwin;

    Face* F1 = h->face;
    Face* F2 = t->face;
    removeFace(F1);
    removeFace(F2);
    removeEdge(h->edge);
    removeEdge(hnEdge);
    removeEdge(tpEdge);
    removeVertex(b);
    return 1;
}

// ---------------------------------------------------------------------------
// Triangle measures

float tovikHalfMesh::triangleArea(VertexID a, VertexID b, VertexID c)
{
    const Vertex* va = m_vertices.get(a);
    const Vertex* vb = m_vertices.get(b);
    const Vertex* vc = m_vertices.get(c);
    if (!va || !vb || !vc)
        return 0.0f;
    return triangleAreaOfPositions(position(va), position(vb), position(vc));
}

// Quality is 4 * sqrt(3) * area over the sum of squared sides. A right triangle with legs 1 and 1
// gives about 3.46 / 4 = 0.87 and passes; legs 1 and 4 give about 13.86 / 34 = 0.41, below 0.49,
// and count as bad.
bool tovikHalfMesh::isBadTriangle(HalfEdge* h)
{
    if (!h || !h->next || !h->prev)
        return false;
    const Vertex* va = h->vertex;
    const Vertex* vb = h->next->vertex;
    const Vertex* vc = h->prev->vertex;
    const float* A = position(va);
    const float* B = position(vb);
    const float* C = position(vc);
    const float area = triangleArea(va->id, vb->id, vc->id);
    auto side = [](const float* p, const float* q) {
        const double dx = double(p[0]) - q[0];
        const double dy = double(p[1]) - q[1];
        const double dz = double(p[2]) - q[2];
        return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    };
    const float ab = side(A, B);
    const float ac = side(A, C);
    const float cb = side(C, B);
    const float numerator = static_cast<float>(std::fabs(area) * kFourRootThree);
    const float quality = numerator / (ab * ab + ac * ac + cb * cb);
    return static_cast<double>(quality) < 0.49;
}

// ---------------------------------------------------------------------------
// Remeshing

void tovikHalfMesh::splitLongEdges(float length)
{
    // The list is taken before the first split, so edges created in this pass are not split again
    // until the next one. Boundary edges stay as they are, because splitEdge refuses them.
    std::vector<Edge*> edges;
    getEdges(edges);
    for (Edge* e : edges) {
        if (!m_edges.count(e->id))
            continue;
        HalfEdge* h = e->halfedge;
        if (distance(position(h->vertex), position(h->twin->vertex)) > length)
            splitEdge(h, -1);
    }
}

void tovikHalfMesh::collapseShortEdges(float low, float high)
{
    std::vector<int> ids;
    getEdgeIds(ids);
    // One collapse removes three edges, so ids listed earlier may be gone and each is looked up
    // again.
    for (int id : ids) {
        auto it = m_edges.find(id);
        if (it == m_edges.end())
            continue;
        HalfEdge* h = it->second->halfedge;
        const float* p1 = position(h->vertex);
        const float* p2 = position(h->twin->vertex);
        if (!(distance(p1, p2) < low))
            continue;
        bool tooFar = false;
        // After the merge each neighbour of b is joined to a at p1. If one of those edges would be
        // longer than high, the collapse is skipped, as the next split pass would cut that edge
        // again.
        walkRing(h->next, [&](HalfEdge* r) {
            tooFar = distance(position(r->twin->vertex), p1) > high;
            return tooFar;
        });
        if (tooFar)
            continue;
        if (isCollapsible(h))
            collapseEdge(h, false);
    }
}

int tovikHalfMesh::targetValence(HalfEdge* h) const
{
    return boundaryOutgoing(h) ? 4 : 6;
}

// Sums how far the four corners are from their targets. A flip only exchanges the roles of these
// corners, so calling this with the same h before and after compares the same four vertices.
int tovikHalfMesh::valenceDeviation(HalfEdge* h) const
{
    HalfEdge* around[4] = {h, h->next, h->prev, h->twin->prev};
    int sum = 0;
    for (HalfEdge* g : around)
        sum += std::abs(g->vertex->valence - targetValence(g));
    return sum;
}

// Relies on the valence fields being current: computeValences sets them and split, collapse and
// flip adjust them.
void tovikHalfMesh::equalizeValences()
{
    std::vector<Edge*> edges;
    getEdges(edges);
    for (Edge* e : edges) {
        if (!m_edges.count(e->id))
            continue;
        HalfEdge* h = e->halfedge;
        if (isOuter(h->face) || isOuter(h->twin->face))
            continue;
        const int before = valenceDeviation(h);
        // An edge whose flip would join two vertices already joined is
        // skipped (flipEdge refuses it).
        if (!flipEdge(h))
            continue;
        const int after = valenceDeviation(h);
        // Flipping again joins a and b once more and restores the valences, though h then runs
        // b->a and the faces have changed sides. Ties are undone too, so a flip is kept only if it
        // lowers the sum. Interior valences 7, 7, 5, 5 become 6, 6, 6, 6, and the sum falls from 4
        // to 0.
        if (after >= before)
            flipEdge(h);
    }
}

// Drops X perpendicularly onto the plane of each triangle around h's origin and takes the first
// one that contains the foot point. out is written only when the result is true.
bool tovikHalfMesh::projectOnVertexRing(HalfEdge* h, const float X[3], float out[3])
{
    bool found = false;
    walkRing(h, [&](HalfEdge* s) {
        const float* A = position(s->vertex);
        const float* B = position(s->next->vertex);
        const float* C = position(s->prev->vertex);
        const float ba[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const float ca[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        const float xa[3] = {X[0] - A[0], X[1] - A[1], X[2] - A[2]};
        float n[3];
        crossProduct(ba, ca, n);
        const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (nn == 0.0f)
            return false; // a degenerate triangle holds no point
        float u[3];
        crossProduct(xa, ca, u);
        // beta and gamma are the weights of B and C. For A (0,0,0), B (1,0,0), C (0,1,0) and X
        // (0.25,0.25,3) both are 0.25, alpha is 0.5 and out is (0.25,0.25,0).
        const float beta = (u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) / nn;
        crossProduct(ba, xa, u);
        const float gamma = (u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) / nn;
        const float alpha = 1.0f - beta - gamma;
        auto inUnit = [](float x) { return x >= 0.0f && x <= 1.0f; };
        if (!inUnit(alpha) || !inUnit(beta) || !inUnit(gamma))
            return false;
        for (int k = 0; k < 3; ++k)
            out[k] = alpha * A[k] + beta * B[k] + gamma * C[k];
        found = true;
        return true;
    });
    return found;
}

void tovikHalfMesh::tangentialRelaxation()
{
    std::vector<int> faces;
    getFaceIds(faces);
    if (faces.empty())
        return;
    struct Centroid {
        Vertex* vertex;
        float c[3];
    };
    // The centroids are all gathered before any vertex moves, so they do not depend on the order
    // of the map.
    std::vector<Centroid> moves;
    for (const auto& entry : m_vertices) {
        Vertex* v = entry.second;
        if (!v->halfedge)
            continue;
        bool boundary = false;
        int k = 0;
        float sum[3] = {0, 0, 0};
        const bool closed = walkRing(v->halfedge, [&](HalfEdge* r) {
            if (isOuter(r->face)) {
                boundary = true;
                return true;
            }
            const float* p = position(r->twin->vertex);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++k;
            return false;
        });
        if (!closed) {
            reportBrokenRing("tangentialRelaxation", v->halfedge);
            continue;
        }
        if (boundary || k == 0)
            continue;
        // The ring has just been counted, so the stored valence is refreshed at no extra cost.
        v->valence = k;
        moves.push_back({v, {sum[0] / k, sum[1] / k, sum[2] / k}});
    }
    for (const Centroid& move : moves) {
        float* P = move.vertex->GeomPtr->position();
        const float* N = move.vertex->GeomPtr->normal();
        const float* C = move.c;
        // g is the height of P above the centroid along the normal, and Q is the centroid lifted
        // by it into the tangent plane at P. With P (0,0,1), N (0,0,1) and C (0.5,0,0.25), g is
        // 0.75 and Q is (0.5,0,1). N must be a unit vector.
        const float g = (P[0] - C[0]) * N[0] + (P[1] - C[1]) * N[1] + (P[2] - C[2]) * N[2];
        const float Q[3] = {C[0] + g * N[0], C[1] + g * N[1], C[2] + g * N[2]};
        float out[3];
        // A vertex whose target misses its whole ring stays where it is.
        if (projectOnVertexRing(move.vertex->halfedge, Q, out)) {
            P[0] = out[0];
            P[1] = out[1];
            P[2] = out[2];
        }
    }
}

void tovikHalfMesh::remesh(float targetLength, int iterations)
{
    std::cout << std::endl;
    computeValences();
    // For a target of 3, edges longer than 4 are split and those shorter than 2.4 are collapsed.
    const float high = static_cast<float>(1.3333333333333333 * targetLength);
    const float low = static_cast<float>(0.8 * targetLength);
    for (int i = 0; i < iterations; ++i) {
        splitLongEdges(high);
        collapseShortEdges(low, high);
        equalizeValences();
        // The relaxation reads vertex normals, which the edits above have left stale or, for new
        // midpoints, zero.
        computeNormals();
        tangentialRelaxation();
    }
}

// Appends to ids, without clearing it, the faces of quality below 0.6 and those smaller than 3% of
// the largest well-shaped face, and returns how many were added. If that largest area is 10, a
// face of area 0.2 is listed whatever its shape.
int tovikHalfMesh::collectBadFaces(std::vector<int>& ids)
{
    std::vector<int> faces;
    getFaceIds(faces);
    Decimate quality;
    quality.setMesh(this);
    std::vector<double> qualities;
    qualities.reserve(faces.size());
    // Only faces of quality 0.6 or more set the scale. It must be final before any area is
    // compared, hence the second loop.
    double largest = 0.0;
    for (int id : faces) {
        const double q = quality.faceQuality(id);
        qualities.push_back(q);
        if (q >= 0.6) {
            std::vector<int> corners;
            getFaceVertices(id, corners);
            const double area = triangleArea(corners[0], corners[1], corners[2]);
            if (area > largest)
                largest = area;
        }
    }
    int count = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        std::vector<int> corners;
        getFaceVertices(faces[i], corners);
        const double area = triangleArea(corners[0], corners[1], corners[2]);
        if (qualities[i] < 0.6 || 0.03 * largest > area) {
            ids.push_back(faces[i]);
            ++count;
        }
    }
    return count;
}
