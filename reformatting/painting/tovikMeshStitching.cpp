/*
 * Joins a second half-edge mesh n onto m along two facing boundary runs. stitchMeshes moves n's
 * records into m, finds a close vertex pair near each end of the runs and lays a bridge edge at
 * both, which encloses the gap between the runs in one loop. WeldPass then merges edge pairs that
 * face each other across the gap, splitting that loop into smaller ones, and triangulatePolygon
 * fills what stays open. The list of loops to fill and the set of dropped half-edges are shared by
 * these steps, so merging, bridging, welding and filling have to run in this order.
 */
#include "tovikMeshStitching.h"

#include "tovikControl.h"
#include "tovikLoopFilling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <set>
#include <utility>

using HalfEdge = tovikHalfMesh::HalfEdge;
using Vertex = tovikHalfMesh::Vertex;

namespace {

// Two half-edges per edge plus a margin of two, so 30 edges allow 62 steps. It ends a walk whose
// next or prev links do not lead back.
std::size_t walkBound(const tovikHalfMesh& mesh)
{
    return 2 * std::size_t(mesh.getEdgeCount()) + 2;
}

vmath::Vector3f at(const Vertex* v)
{
    const float* p = v->GeomPtr->position();
    return vmath::Vector3f(p[0], p[1], p[2]);
}

vmath::Vector3f at(const HalfEdge* h)
{
    return at(h->vertex);
}

// Writes through the vertex's geometry pointer, so everything that reads this vertex sees the move
// at once.
void place(Vertex* v, const vmath::Vector3f& p)
{
    float* q = v->GeomPtr->position();
    q[0] = p.x;
    q[1] = p.y;
    q[2] = p.z;
}

float segmentDistance(const vmath::Vector3f& x, const vmath::Vector3f& u, const vmath::Vector3f& v)
{
    const vmath::Vector3f d = v - u;
    const float length2 = d.dotProduct(d);
    // g is the foot of x along u-v as a fraction, clamped to the segment: for u = 0, v = 4 and x =
    // 6 on a line, g = 1.5 becomes 1 and the distance is 2. A segment without length is measured
    // from u.
    float g = length2 > 0.0f ? d.dotProduct(x - u) / length2 : 0.0f;
    g = std::clamp(g, 0.0f, 1.0f);
    return (x - (u + d * g)).length();
}

// The nearer end of the segment prev(h) -> h to x, as the half-edge that
// leaves it: h, unless the start of prev(h) is strictly nearer.
HalfEdge* nearerEnd(HalfEdge* h, const vmath::Vector3f& x)
{
    return (at(h->prev) - x).length() < (at(h) - x).length() ? h->prev : h;
}

// The view plane of an edge: through its start, holding its direction and
// the viewing direction in model space.
struct Plane {
    vmath::Vector3f normal;
    float offset;
    // A point on the plane counts as below it: with a on the plane, b at +0.5 gives a crossing and
    // b at -0.5 gives none. An all-zero plane puts both points below and is crossed by nothing.
    bool crossedBy(const vmath::Vector3f& a, const vmath::Vector3f& b) const
    {
        const bool belowA = normal.dotProduct(a) + offset < 1e-7f;
        const bool belowB = normal.dotProduct(b) + offset < 1e-7f;
        return belowA != belowB;
    }
};

// Takes the dot product of the direction with the entry triples 0-2, 4-6 and 8-10, leaving out the
// translation. For a pure rotation stored by columns this is the inverse rotation, which takes a
// view-space direction back to model space.
vmath::Vector3f modelViewDirection(const tovikPaintView& view)
{
    const float* m = view.modelView.data;
    const float* d = view.viewDirection;
    return vmath::Vector3f(m[0] * d[0] + m[1] * d[1] + m[2] * d[2], m[4] * d[0] + m[5] * d[1] + m[6] * d[2],
                           m[8] * d[0] + m[9] * d[1] + m[10] * d[2]);
}

void normalizeAbove(vmath::Vector3f& v, float limit)
{
    const float length = v.length();
    if (length > limit)
        v = v / length;
}

Plane edgeViewPlane(const HalfEdge* h, const tovikPaintView& view)
{
    vmath::Vector3f e = at(h->next) - at(h);
    normalizeAbove(e, 0.00001f);
    vmath::Vector3f v = modelViewDirection(view);
    normalizeAbove(v, 0.00001f);
    Plane plane;
    // An edge without length, or one exactly along the view, gives a zero normal and offset, and
    // so adds no crossings.
    plane.normal = v.crossProduct(e);
    normalizeAbove(plane.normal, FLT_MIN);
    plane.offset = -plane.normal.dotProduct(at(h));
    return plane;
}

int countCrossings(const Plane& p1, const Plane& p2, const vmath::Vector3f& a, const vmath::Vector3f& b,
                   const vmath::Vector3f& c, const vmath::Vector3f& d)
{
    return int(p1.crossedBy(a, b)) + int(p1.crossedBy(c, d)) + int(p2.crossedBy(a, b)) + int(p2.crossedBy(c, d));
}

// Counts the crossings that would arise if P0 met Q1 and P1 met Q0 at their midpoints. The
// vertices are really moved, because edgeViewPlane reads positions through them, and are put back
// before returning; nothing else may read the mesh meanwhile.
int countAveragedCrossings(HalfEdge* r, HalfEdge* q, const tovikPaintView& view)
{
    Vertex* P0 = r->vertex;
    Vertex* P1 = r->next->vertex;
    Vertex* Q0 = q->vertex;
    Vertex* Q1 = q->next->vertex;
    const vmath::Vector3f saved[4] = {at(P0), at(P1), at(Q0), at(Q1)};
    const vmath::Vector3f mid01 = (saved[0] + saved[3]) * 0.5f;
    place(P0, mid01);
    place(Q1, mid01);
    // Tests the corner P0/Q1: q and the edge after it against the view planes of r and the edge
    // before it. The second sum does the same at P1/Q0, with the first corner still at its
    // midpoint.
    int sum = countCrossings(edgeViewPlane(r, view), edgeViewPlane(r->prev, view), at(Q0), at(Q1), at(Q1),
                             at(q->next->next));
    const vmath::Vector3f mid10 = (saved[1] + saved[2]) * 0.5f;
    place(P1, mid10);
    place(Q0, mid10);
    sum += countCrossings(edgeViewPlane(r, view), edgeViewPlane(r->next, view), at(Q0), at(Q1), at(Q0), at(q->prev));
    place(P0, saved[0]);
    place(P1, saved[1]);
    place(Q0, saved[2]);
    place(Q1, saved[3]);
    return sum;
}

// The same test with x left in place and y laid onto it, reversed: y's end goes to x's start, then
// y's start to x's end. Both ends of y are restored afterwards.
int countSnappedCrossings(HalfEdge* x, HalfEdge* y, const tovikPaintView& view)
{
    Vertex* yStart = y->vertex;
    Vertex* yEnd = y->next->vertex;
    const vmath::Vector3f saved[2] = {at(yStart), at(yEnd)};
    place(yEnd, at(x));
    int sum = countCrossings(edgeViewPlane(x, view), edgeViewPlane(x->prev, view), at(yStart), at(yEnd), at(yEnd),
                             at(y->next->next));
    place(yStart, at(x->next));
    sum += countCrossings(edgeViewPlane(x, view), edgeViewPlane(x->next, view), at(yStart), at(yEnd), at(yStart),
                          at(y->prev));
    place(yStart, saved[0]);
    place(yEnd, saved[1]);
    return sum;
}

// Every half-edge that leaves `from` leaves `to` instead.
void moveOutgoing(tovikHalfMesh* m, Vertex* from, Vertex* to)
{
    // Scans all edges of the mesh instead of turning around the vertex, so it does not depend on
    // the next and prev links there, at a cost that grows with the edge count for each call.
    std::vector<tovikMeshEdge*> edges;
    m->getEdges(edges);
    for (tovikMeshEdge* e : edges)
        for (HalfEdge* h : {e->halfedge, e->halfedge ? e->halfedge->twin : nullptr})
            if (h != nullptr && h->vertex == from)
                h->vertex = to;
}

// Two half-edges a and b that form a loop of their own are closed away:
// their twins become twins of each other on a's edge record.
void closeTwoLoop(tovikHalfMesh* m, HalfEdge* a, HalfEdge* b, std::set<HalfEdge*>& dropped)
{
    // a and b keep their own twin pointers, and weldEdgePair still reads them after this call to
    // find half-edges that survive.
    HalfEdge* ta = a->twin;
    HalfEdge* tb = b->twin;
    ta->twin = tb;
    tb->twin = ta;
    tovikMeshEdge* kept = a->edge;
    tovikMeshEdge* gone = b->edge;
    ta->edge = tb->edge = kept;
    kept->halfedge = ta;
    m->removeEdge(gone);
    dropped.insert(a);
    dropped.insert(b);
}

// Works on the caller's fill list and dropped set by reference, so both must outlive it. One
// object serves one gap, because flag carries over from weld to weld.
struct WeldPass {
    tovikHalfMesh* m;
    const tovikPaintView& view;
    std::vector<HalfEdge*>& fillList;
    std::set<HalfEdge*>& dropped;
    // Set by the first weld that leaves an open loop behind it. That loop holds the bridge where
    // the walk began, which is on the fill list already; open loops behind later welds lie between
    // two welds and have to be added.
    bool flag = false;

    // Merges r (P0 to P1) with q (Q0 to Q1), which run in opposite directions: Q1 becomes P0 and
    // Q0 becomes P1. The vertices of r survive, so their final positions must be set before the
    // call.
    void weldEdgePair(HalfEdge* r, HalfEdge* q)
    {
        // All four are read before any relabelling, since after the first moveOutgoing next(q)
        // starts at P0 and Q1 could no longer be reached that way.
        Vertex* P0 = r->vertex;
        Vertex* P1 = r->next->vertex;
        Vertex* Q0 = q->vertex;
        Vertex* Q1 = q->next->vertex;
        moveOutgoing(m, Q1, P0);
        m->removeVertex(Q1);
        moveOutgoing(m, Q0, P1);
        m->removeVertex(Q0);

        // The loop behind the pair, from next(q) to prev(r).
        HalfEdge* behindFirst = q->next;
        HalfEdge* behindLast = r->prev;
        // Only two half-edges remain behind the pair, which enclose no area, so their outer
        // neighbours are joined directly instead of filling a loop.
        if (behindLast == behindFirst->next) {
            Vertex* x = behindLast->vertex;
            closeTwoLoop(m, behindLast, behindFirst, dropped);
            // behindLast runs from x to P0, so its twin leaves P0 and the half-edge after that
            // twin leaves x. Both vertices need such a surviving half-edge, as the one they named
            // may just have been dropped.
            x->halfedge = behindLast->twin->next;
            P0->halfedge = behindLast->twin;
        } else {
            behindLast->next = behindFirst;
            behindFirst->prev = behindLast;
            P0->halfedge = behindLast->twin;
            if (flag)
                fillList.push_back(behindFirst);
            else
                flag = true;
        }

        // The loop ahead of it, from next(r) to prev(q).
        HalfEdge* aheadFirst = r->next;
        HalfEdge* aheadLast = q->prev;
        if (aheadFirst == aheadLast->prev) {
            Vertex* y = aheadLast->vertex;
            closeTwoLoop(m, aheadFirst, aheadLast, dropped);
            y->halfedge = aheadFirst->twin;
        } else {
            aheadLast->next = aheadFirst;
            aheadFirst->prev = aheadLast;
        }
        // r itself is dropped below, but its twin leaves P1 and stays in the mesh.
        P1->halfedge = r->twin;

        // The pair itself becomes one interior edge.
        HalfEdge* tr = r->twin;
        HalfEdge* tq = q->twin;
        tr->twin = tq;
        tq->twin = tr;
        tovikMeshEdge* gone = q->edge;
        tr->edge = tq->edge = r->edge;
        r->edge->halfedge = tr;
        m->removeEdge(gone);
        dropped.insert(r);
        dropped.insert(q);
    }

    // Works in two passes: the first only collects pairs while the links are intact, the second
    // welds them. p goes forwards along its run while the other run is searched backwards, as the
    // two sides of a loop run in opposite directions.
    void weldFacingRuns(HalfEdge* start, HalfEdge* stop, HalfEdge* searchStop, HalfEdge* searchStart)
    {
        const float tolerance = 0.25f * longestEdge(m);
        std::vector<std::pair<HalfEdge*, HalfEdge*>> pairs;
        const std::size_t bound = walkBound(*m);
        HalfEdge* p = start;
        for (std::size_t steps = 0; p != nullptr && steps < bound; ++steps) {
            if (searchStart->vertex != searchStop->vertex) {
                const vmath::Vector3f x0 = at(p), x1 = at(p->next);
                HalfEdge* q = nearestBoundarySegment(m, &x0.x, searchStart, searchStop, tolerance);
                HalfEdge* r = nearestBoundarySegment(m, &x1.x, searchStart, searchStop, tolerance);
                if (q != nullptr && r != nullptr) {
                    HalfEdge* qMatch = nearerEnd(q, x0);
                    HalfEdge* rMatch = nearerEnd(r, x1);
                    // Accepts only a single edge that faces p: it must start at the match of p's
                    // end and finish at the match of p's start. If both ends of p match the same
                    // vertex, or vertices further apart, p is left for the triangles.
                    if (rMatch->vertex == qMatch->prev->vertex) {
                        pairs.emplace_back(p, qMatch->prev);
                        // The next search starts at the edge just matched, so matches move
                        // steadily along the run and pairs cannot cross over each other.
                        searchStart = qMatch->prev;
                    }
                }
            }
            if (p->next->vertex == stop->vertex)
                break;
            p = p->next;
        }

        std::set<Vertex*> used;
        for (const auto& pair : pairs) {
            HalfEdge* r = pair.first;
            HalfEdge* q = pair.second;
            if (dropped.count(r) || dropped.count(q))
                continue;
            const int mode = chooseWeldMode(m, r, q, view);
            Vertex* corners[4] = {r->vertex, r->next->vertex, q->vertex, q->next->vertex};
            // A vertex takes part in one weld at most, as welding moves or removes it. Of two
            // neighbouring pairs that share a corner only the first is welded; if the first had
            // mode 0 its corners stay free and the second may still be used.
            if (mode == 0 || std::any_of(corners, corners + 4, [&](Vertex* v) { return used.count(v) != 0; }))
                continue;
            used.insert(corners, corners + 4);
            // Corner 0 meets corner 3 and corner 1 meets corner 2. Mode 2 needs no move, because
            // corners 0 and 1 survive where they are.
            if (mode == 1) {
                place(corners[0], (at(corners[0]) + at(corners[3])) * 0.5f);
                place(corners[1], (at(corners[1]) + at(corners[2])) * 0.5f);
            } else if (mode == 3) {
                place(corners[0], at(corners[3]));
                place(corners[1], at(corners[2]));
            }
            weldEdgePair(r, q);
        }
        tovikControl::zipState = true;
    }
};

} // namespace

// Measures the sides of the faces, so an edge without a face does not count and a mesh without
// faces gives 0.
float longestEdge(tovikHalfMesh* mesh)
{
    std::vector<int> faces, corners;
    mesh->getFaceIds(faces);
    float longest = 0.0f;
    for (int f : faces) {
        corners.clear();
        mesh->getFaceVertices(f, corners);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const float* a = mesh->getVGeomPtr(corners[i])->position();
            const float* b = mesh->getVGeomPtr(corners[(i + 1) % corners.size()])->position();
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    }
    return longest;
}

// The records go in under the ids they have in n, and nothing here renumbers them. They are the
// same objects afterwards, so half-edge pointers taken from n remain usable in m.
void mergeMeshRecords(tovikHalfMesh* m, tovikHalfMesh* n)
{
    for (const auto& v : n->copyVertexMap())
        m->insertVertexRecord(v.first, v.second);
    // n's outer-loop record stays behind, so n's boundary half-edges are pointed at m's below and
    // the merged mesh keeps a single one.
    for (const auto& f : n->copyFaceMap())
        if (f.second != n->getOuterLoop())
            m->insertFaceRecord(f.first, f.second);
    for (const auto& e : n->copyEdgeMap()) {
        m->insertEdgeRecord(e.first, e.second);
        for (HalfEdge* h : {e.second->halfedge, e.second->halfedge ? e.second->halfedge->twin : nullptr})
            if (h != nullptr && h->face == n->getOuterLoop())
                h->face = m->getOuterLoop();
    }
}

// Walks backwards from start and measures each segment prev(h) to h, returning the h at its end.
// It stops at stop's vertex before measuring the segment that ends there. The distance must be
// strictly below the tolerance, and of equal distances the first one met wins.
HalfEdge* nearestBoundarySegment(tovikHalfMesh* mesh, const float x[3], HalfEdge* start, HalfEdge* stop,
                                 float tolerance)
{
    const vmath::Vector3f X(x[0], x[1], x[2]);
    HalfEdge* best = nullptr;
    float bestDistance = 0.0f;
    const std::size_t bound = walkBound(*mesh);
    HalfEdge* h = start;
    for (std::size_t steps = 0; h != nullptr && h->prev != nullptr && steps < bound; ++steps) {
        if (h->vertex == stop->vertex)
            break;
        const float d = segmentDistance(X, at(h->prev), at(h));
        if (d < tolerance && (best == nullptr || d < bestDistance)) {
            best = h;
            bestDistance = d;
        }
        h = h->prev;
    }
    return best;
}

// The new half-edge runs from a's vertex to b's, between prev(a) and b, and its twin goes between
// prev(b) and a. If a and b lie on different loops, this joins them into one; on the same loop it
// splits that loop in two.
HalfEdge* insertBridgeEdge(tovikHalfMesh* mesh, HalfEdge* a, HalfEdge* b)
{
    HalfEdge* prevA = a->prev;
    HalfEdge* prevB = b->prev;
    HalfEdge* e = mesh->addEdge(a->vertex->id, b->vertex->id);
    if (e == nullptr)
        return nullptr;
    HalfEdge* t = e->twin;
    e->face = t->face = mesh->getOuterLoop();
    prevA->next = e;
    e->prev = prevA;
    e->next = b;
    b->prev = e;
    prevB->next = t;
    t->prev = prevB;
    t->next = a;
    a->prev = t;
    return e;
}

// Tries the ways to weld in order of preference and takes the first without crossings: 1 meets at
// the midpoints, 2 lays q onto r, 3 lays r onto q. 0 means the pair is not to be welded.
int chooseWeldMode(tovikHalfMesh* /*m*/, HalfEdge* r, HalfEdge* q, const tovikPaintView& view)
{
    if (countAveragedCrossings(r, q, view) == 0)
        return 1;
    if (countSnappedCrossings(r, q, view) == 0)
        return 2;
    if (countSnappedCrossings(q, r, view) == 0)
        return 3;
    return 0;
}

namespace {
// The first vertex of the walked run, from `from` towards `to`, near a
// segment of the searched run, and that segment's nearer end.
void findBridge(tovikHalfMesh* m, HalfEdge* from, HalfEdge* to, bool forwards, HalfEdge* searchedFirst,
                HalfEdge* searchedAfter, float tolerance, HalfEdge*& found, HalfEdge*& match)
{
    found = match = nullptr;
    // A searched run without an edge has no segment to be near.
    if (searchedFirst->vertex == searchedAfter->vertex)
        return;
    const std::size_t bound = walkBound(*m);
    HalfEdge* h = from;
    for (std::size_t steps = 0; h != nullptr && steps < bound; ++steps) {
        const vmath::Vector3f x = at(h);
        if (HalfEdge* segment = nearestBoundarySegment(m, &x.x, searchedAfter, searchedFirst, tolerance)) {
            found = h;
            match = nearerEnd(segment, x);
            return;
        }
        // Tested after the search, so the vertex of `to` is a candidate as well.
        if (h == to)
            return;
        h = forwards ? h->next : h->prev;
    }
}
}

void findFirstBridge(tovikHalfMesh* m, HalfEdge* walkedFirst, HalfEdge* walkedAfter, HalfEdge* searchedFirst,
                     HalfEdge* searchedAfter, float tolerance, HalfEdge*& found, HalfEdge*& match)
{
    findBridge(m, walkedFirst, walkedAfter, true, searchedFirst, searchedAfter, tolerance, found, match);
}

void findLastBridge(tovikHalfMesh* m, HalfEdge* walkedFirst, HalfEdge* walkedAfter, HalfEdge* searchedFirst,
                    HalfEdge* searchedAfter, float tolerance, HalfEdge*& found, HalfEdge*& match)
{
    findBridge(m, walkedAfter, walkedFirst, false, searchedFirst, searchedAfter, tolerance, found, match);
}

// Returns true on failure. By then n's records are already in m, and bridges, welds or triangles
// made before the failure stay.
bool stitchMeshes(tovikHalfMesh* m, tovikHalfMesh* n, HalfEdge* p, HalfEdge* q, HalfEdge* r, HalfEdge* s,
                  const tovikPaintView& view)
{
    tovikControl::zipState = false;
    // Measured before merging, because afterwards m also holds the faces of n.
    const float a = longestEdge(m), b = longestEdge(n);
    mergeMeshRecords(m, n);

    auto runLength = [&](HalfEdge* first, HalfEdge* after) {
        const std::size_t bound = walkBound(*m);
        // Counts vertices, not edges: a run of three edges gives 4, and first == after gives 1.
        int count = 1;
        for (HalfEdge* h = first; h != after && h != nullptr && std::size_t(count) < bound; h = h->next)
            ++count;
        return count;
    };
    const int cM = runLength(p, q), cN = runLength(r, s);
    const float tolerance = 0.5f * std::max(a, b);

    // The run with more vertices is walked and the other searched; with equal counts n's run is
    // walked.
    const bool walkM = cN < cM;
    HalfEdge* walkedFirst = walkM ? p : r;
    HalfEdge* walkedAfter = walkM ? q : s;
    HalfEdge* searchedFirst = walkM ? r : p;
    HalfEdge* searchedAfter = walkM ? s : q;
    m->setOuterLoopHalfedge(walkM ? p->prev : r->prev);

    HalfEdge* firstFound = nullptr;
    HalfEdge* firstMatch = nullptr;
    HalfEdge* lastFound = nullptr;
    HalfEdge* lastMatch = nullptr;
    findFirstBridge(m, walkedFirst, walkedAfter, searchedFirst, searchedAfter, tolerance, firstFound, firstMatch);
    findLastBridge(m, walkedFirst, walkedAfter, searchedFirst, searchedAfter, tolerance, lastFound, lastMatch);
    // Also catches the case where nothing is within the tolerance, as all four pointers are null
    // then.
    if (firstFound == lastFound || firstMatch == lastMatch) {
        std::cout << "Same vertex!!!" << std::endl;
        return true;
    }

    // The first bridge joins the two boundary loops into one and the second splits it again, so
    // that t and twin(l) lie on the loop around the gap.
    HalfEdge* t = insertBridgeEdge(m, firstMatch, firstFound);
    HalfEdge* l = insertBridgeEdge(m, lastMatch, lastFound);
    if (t == nullptr || l == nullptr)
        return true;
    std::vector<HalfEdge*> fillList = {t, l->twin};
    std::set<HalfEdge*> dropped;
    WeldPass pass{m, view, fillList, dropped};
    // Either way the welding walks m's run, so the vertices of m survive and those of n are
    // removed. The start two steps past the bridge leaves the edge next to it to the triangles.
    if (walkM)
        pass.weldFacingRuns(t->next->next, l->twin->prev, l->twin->next->next, t->prev);
    else
        pass.weldFacingRuns(l->twin->next->next, t->prev, t->next->next, l->twin->prev);

    for (HalfEdge* h : fillList) {
        // A weld may have closed this entry away as part of a two-edge loop, which leaves nothing
        // to fill.
        if (dropped.count(h))
            continue;
        // Without any weld both bridges lie on the same loop; the first call fills it, and the
        // second finds its half-edge on a triangle and returns false at once.
        if (triangulatePolygon(m, h)) // true: the loop did not close
            return true;
    }
    tovikControl::zipState = true;
    return false;
}
