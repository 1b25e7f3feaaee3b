// Filling boundary loops: the crossing test, convex holes of k corners, a
// table of non-convex and collinear-sided loops filled exactly (area, count,
// orientation), and loops that cannot be filled left untouched.

#include "tovikControl.h"
#include "tovikLoopFilling.h"
#include "tovikMeshStitching.h"
#include "tovikMeshCheck.h"
#include "tovikPaintedSurface.h"
#include "tovikPaintingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>

namespace {

// kPi is POSIX, not standard C++.
constexpr double kPi = 3.14159265358979323846;

VertexID addPoint(tovikHalfMesh& mesh, float x, float y, float z = 0.0f)
{
    VertexGeometry* g = new VertexGeometry;
    g->position()[0] = x;
    g->position()[1] = y;
    g->position()[2] = z;
    return mesh.addVertex(-1, g);
}

// The boundary half-edge on the other side of a closed fan's rim: the inner
// loop of a polygon whose outside is a triangle strip.
tovikHalfMesh::HalfEdge* rimOf(tovikHalfMesh& mesh, VertexID a, VertexID b)
{
    tovikHalfMesh::HalfEdge* h = mesh.getHalfedge(a, b);
    return (h && h->face == mesh.getOuterLoop()) ? h : (h ? h->twin : nullptr);
}

// A loop of boundary edges through the points, in their order, standing
// alone: the points' own loop (returned) and the loop of its twins running
// the other way, both on the outer loop. Filling the first makes a disc.
tovikHalfMesh::HalfEdge* standaloneLoop(tovikHalfMesh& mesh, const std::vector<meshcheck::Point>& points)
{
    std::vector<VertexID> ids;
    for (const auto& p : points)
        ids.push_back(addPoint(mesh, float(p[0]), float(p[1]), float(p[2])));
    const std::size_t k = ids.size();
    std::vector<tovikHalfMesh::HalfEdge*> h;
    for (std::size_t i = 0; i < k; ++i)
        h.push_back(mesh.addEdge(ids[i], ids[(i + 1) % k]));
    for (std::size_t i = 0; i < k; ++i) {
        tovikHalfMesh::HalfEdge* following = h[(i + 1) % k];
        h[i]->next = following;
        following->prev = h[i];
        h[i]->face = h[i]->twin->face = mesh.getOuterLoop();
        // The twin of i runs from i + 1 back to i and is followed by the
        // twin of i - 1.
        tovikHalfMesh::HalfEdge* back = h[(i + k - 1) % k]->twin;
        h[i]->twin->next = back;
        back->prev = h[i]->twin;
        mesh.getVertex(ids[i])->halfedge = h[i];
    }
    mesh.setOuterLoopHalfedge(h[0]->twin);
    return h[0];
}

// Area of a planar polygon in the xy plane (shoelace).
double polygonArea(const std::vector<meshcheck::Point>& p)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += a[0] * b[1] - a[1] * b[0];
    }
    return 0.5 * twice;
}

// A rotation by 40 degrees about (1, 2, 3) and a shift: the loop no longer
// lies in a coordinate plane.
meshcheck::Point tilt(const meshcheck::Point& p)
{
    const double l = std::sqrt(14.0), k[3] = {1 / l, 2 / l, 3 / l};
    const double c = std::cos(40 * kPi / 180), s = std::sin(40 * kPi / 180);
    const meshcheck::Point kv{k[0], k[1], k[2]};
    const meshcheck::Point kxp = meshcheck::cross(kv, p);
    const double kp = meshcheck::dot(kv, p);
    meshcheck::Point out;
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] * c + kxp[i] * s + k[i] * kp * (1 - c) + 0.5 * (i + 1);
    return out;
}

std::vector<meshcheck::Point> star(int tips, double outer, double inner)
{
    std::vector<meshcheck::Point> p;
    for (int i = 0; i < 2 * tips; ++i) {
        const double t = kPi * i / tips, r = i % 2 ? inner : outer;
        p.push_back({r * std::cos(t), r * std::sin(t), 0});
    }
    return p;
}

} // namespace

TEST(LoopFilling, NonConvexLoopsAreFilledExactly)
{
    struct Case {
        const char* name;
        std::vector<meshcheck::Point> points; // counter-clockwise seen from +z
    };
    const std::vector<Case> cases = {
        {"notch", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2.5, 3, 0}, {2, 1, 0}, {1.5, 3, 0}, {0, 3, 0}}},
        {"L", {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}},
        {"star", star(5, 2.0, 0.8)},
        {"comb",
         {{0, 0, 0},
          {7, 0, 0},
          {7, 3, 0},
          {6, 3, 0},
          {6, 1, 0},
          {5, 1, 0},
          {5, 3, 0},
          {4, 3, 0},
          {4, 1, 0},
          {3, 1, 0},
          {3, 3, 0},
          {2, 3, 0},
          {2, 1, 0},
          {1, 1, 0},
          {1, 3, 0},
          {0, 3, 0}}},
        {"collinear sides",
         {{0, 0, 0},
          {1, 0, 0},
          {2, 0, 0},
          {3, 0, 0},
          {3, 1, 0},
          {3, 2, 0},
          {2, 2, 0},
          {1, 2, 0},
          {0, 2, 0},
          {0, 1, 0}}},
        {"collinear notch", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases)
        for (bool tilted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tilted ? " (tilted)" : ""));
            std::vector<meshcheck::Point> points = c.points;
            meshcheck::Point up{0, 0, 1};
            if (tilted) {
                for (auto& p : points)
                    p = tilt(p);
                const meshcheck::Point o = tilt({0, 0, 0}), z = tilt({0, 0, 1});
                up = meshcheck::sub(z, o);
            }
            tovikHalfMesh mesh;
            tovikHalfMesh::HalfEdge* loop = standaloneLoop(mesh, points);
            EXPECT_FALSE(triangulatePolygon(&mesh, loop));
            // Every corner used, none added: k - 2 triangles covering the
            // loop exactly once, all turned the loop's way.
            EXPECT_EQ(painting::triangleCount(mesh), int(points.size()) - 2);
            EXPECT_NEAR(meshcheck::surfaceArea(mesh), polygonArea(c.points), 1e-4);
            EXPECT_TRUE(meshcheck::meshIsValidSurface(mesh, &up));
            EXPECT_EQ(meshcheck::inspect(mesh).boundaryLoops, 1);
        }
}

TEST(LoopFilling, ALoopFillsTheSameFromEachOfItsHalfEdges)
{
    // An L whose first side is 0.0005 cube units long (the stitching starts
    // its fills at bridge edges, which are that short), at full size and
    // shrunk so far that its Newell normal is shorter than 0.001, flat and
    // tilted: from every half-edge of the loop the same five triangles.
    const std::vector<meshcheck::Point> outline
        = {{0, 0, 0}, {0.0005, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    for (double scale : {1.0, 0.005})
        for (bool tilted : {false, true}) {
            std::vector<meshcheck::Point> points = outline;
            for (auto& p : points) {
                for (double& v : p)
                    v *= scale;
                if (tilted)
                    p = tilt(p);
            }
            std::vector<meshcheck::Point> flat = outline;
            for (auto& p : flat)
                for (double& v : p)
                    v *= scale;
            std::set<std::array<VertexID, 3>> first;
            for (std::size_t start = 0; start < points.size(); ++start) {
                SCOPED_TRACE("scale " + std::to_string(scale) + (tilted ? ", tilted" : "") + ", from half-edge "
                             + std::to_string(start));
                tovikHalfMesh mesh;
                tovikHalfMesh::HalfEdge* loop = standaloneLoop(mesh, points);
                // Vertex ids count on from mesh to mesh: the triangles are
                // compared by the points' indices.
                const VertexID base = loop->vertex->id;
                for (std::size_t i = 0; i < start; ++i)
                    loop = loop->next;
                EXPECT_FALSE(triangulatePolygon(&mesh, loop));
                EXPECT_EQ(painting::triangleCount(mesh), 5);
                EXPECT_NEAR(meshcheck::surfaceArea(mesh), polygonArea(flat), 1e-5 * polygonArea(flat));
                EXPECT_EQ(meshcheck::inspect(mesh).boundaryLoops, 1);
                // The triangles by their points, each from its smallest
                // index in its own turning order.
                std::set<std::array<VertexID, 3>> triangles;
                std::vector<int> faceIds;
                mesh.getFaceIds(faceIds);
                for (int f : faceIds) {
                    const tovikMeshFace* face = mesh.getFace(f);
                    std::array<VertexID, 3> t{face->halfedge->vertex->id - base,
                                              face->halfedge->next->vertex->id - base,
                                              face->halfedge->next->next->vertex->id - base};
                    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
                    triangles.insert(t);
                }
                if (start == 0)
                    first = triangles;
                EXPECT_EQ(triangles, first);
            }
        }
}

TEST(LoopFilling, LoopsWithoutAnEarAreLeftUntouched)
{
    const std::vector<std::vector<meshcheck::Point>> loops = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, // all corners in a line
        {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, // a figure of eight: no area
    };
    for (const auto& points : loops) {
        tovikHalfMesh mesh;
        tovikHalfMesh::HalfEdge* loop = standaloneLoop(mesh, points);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(triangulatePolygon(&mesh, loop));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("ERRO: diagonal nao encontrada"), std::string::npos);
        EXPECT_EQ(painting::triangleCount(mesh), 0);
    }
}

TEST(LoopFilling, SegmentsCrossTable)
{
    struct Case {
        float a[2], e[2], c[2], d[2];
        bool cross;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, -2}, true}, // an X
        {{0, 0}, {1, 0}, {1, 0}, {1, 1}, false}, // meeting at a shared end point
        {{0, 0}, {1, 0}, {1, 0}, {1, 0}, true}, // collinear at the shared end point
        {{0, 0}, {1, 0}, {0, 1}, {1, 0}, false}, // parallel, apart
        {{0, 0}, {1, 0}, {2, -1}, {0, 2}, false}, // would cross beyond the first segment
    };
    for (const Case& k : cases)
        EXPECT_EQ(segmentsCross2D(k.a, k.e, k.c, k.d), k.cross);
}

TEST(LoopFilling, ConvexPolygonGetsKMinusTwoTriangles)
{
    for (int k : {3, 4, 7, 12}) {
        // An annulus of quads round the polygon leaves the polygon itself as
        // a boundary loop to fill.
        tovikHalfMesh mesh;
        std::vector<VertexID> ring, outer;
        for (int i = 0; i < k; ++i) {
            const double t = 2 * kPi * i / k;
            ring.push_back(addPoint(mesh, float(std::cos(t)), float(std::sin(t))));
            outer.push_back(addPoint(mesh, float(2 * std::cos(t)), float(2 * std::sin(t))));
        }
        for (int i = 0; i < k; ++i) {
            const int j = (i + 1) % k;
            ASSERT_GE(mesh.addFace(-1, ring[i], ring[j], outer[i], nullptr), 0);
            ASSERT_GE(mesh.addFace(-1, ring[j], outer[j], outer[i], nullptr), 0);
        }
        tovikHalfMesh::HalfEdge* inner = rimOf(mesh, ring[1], ring[0]);
        if (inner == nullptr || inner->face != mesh.getOuterLoop())
            inner = rimOf(mesh, ring[0], ring[1]);
        ASSERT_NE(inner, nullptr);
        const int before = painting::triangleCount(mesh);
        EXPECT_FALSE(triangulatePolygon(&mesh, inner)) << k;
        EXPECT_EQ(painting::triangleCount(mesh) - before, k - 2) << k;
        EXPECT_TRUE(meshcheck::meshIsValidSurface(mesh));
        EXPECT_EQ(meshcheck::inspect(mesh).boundaryLoops, 1);
        // A filled loop counts as filled again.
        EXPECT_FALSE(triangulatePolygon(&mesh, inner));
    }
}

TEST(LoopFilling, LoopOfTwoHalfEdgesCannotBeCut)
{
    // Two triangles sharing two vertices but not an edge pair between them:
    // a b c and a d b leave no two-edge loop in a manifold, so build the
    // loop by hand from a single edge's twins.
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0), b = addPoint(mesh, 1, 0);
    tovikHalfMesh::HalfEdge* h = mesh.addEdge(a, b);
    ASSERT_NE(h, nullptr);
    // A lone edge: its two half-edges form one loop of two on the outside.
    h->next = h->twin;
    h->prev = h->twin;
    h->twin->next = h;
    h->twin->prev = h;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(triangulatePolygon(&mesh, h));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERRO: diagonal nao encontrada"), std::string::npos);
}

// The stitching answers as the loop filling does, true on failure: two
// strokes whose boundaries nowhere come within half an edge of each other
// have no bridge to join them ("Same vertex!!!"), and the zip state stays
// off.
TEST(MeshStitching, RunsThatNeverMeetAreRefusedWithTrue)
{
    // n outlives m, which takes n's records.
    tovikHalfMesh n;
    tovikHalfMesh m;
    const VertexID a = addPoint(m, 0, 0, 0), b = addPoint(m, 1, 0, 0), c = addPoint(m, 0, 1, 0);
    m.addFace(-1, b, a, c, nullptr);
    const VertexID d = addPoint(n, 50, 0, 0), e = addPoint(n, 51, 0, 0), f = addPoint(n, 50, 1, 0);
    n.addFace(-1, e, d, f, nullptr);
    tovikHalfMesh::HalfEdge* p = rimOf(m, a, b);
    tovikHalfMesh::HalfEdge* r = rimOf(n, d, e);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(r, nullptr);
    tovikControl::zipState = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(stitchMeshes(&m, &n, p, p->next, r, r->next, tovikPaintView()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Same vertex!!!"), std::string::npos);
    EXPECT_FALSE(tovikControl::zipState);
}

// The bridges are the first vertex of the walked run, from either end, whose
// nearest segment of the searched run lies within the tolerance, matched to
// that segment's nearer end.
TEST(MeshStitching, BridgesJoinTheFirstNearVertexFromEachEndToTheNearerSegmentEnd)
{
    tovikHalfMesh n;
    tovikHalfMesh m;
    // Walked: m's rim from b to a along y = 0. Searched: n's rim from e to d along
    // y = -0.2 from x = 1: b lies 0.2 from d, a about 1.02.
    const VertexID a = addPoint(m, 0, 0, 0), b = addPoint(m, 1, 0, 0), c = addPoint(m, 0.5f, 1, 0);
    m.addFace(-1, b, a, c, nullptr);
    const VertexID d = addPoint(n, 1, -0.2f, 0), e = addPoint(n, 2, -0.2f, 0), f = addPoint(n, 1.5f, -1, 0);
    n.addFace(-1, e, d, f, nullptr);
    tovikHalfMesh::HalfEdge* p = rimOf(m, a, b);
    tovikHalfMesh::HalfEdge* r = rimOf(n, d, e);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(p->vertex->id, b);
    ASSERT_EQ(r->vertex->id, e);
    // The vertices the bridges leave from and reach (-1: none).
    auto startOf = [](tovikHalfMesh::HalfEdge* h) { return h ? int(h->vertex->id) : -1; };
    struct Case {
        const char* what;
        float tolerance;
        tovikHalfMesh::HalfEdge* searchedAfter;
        int firstFound, firstMatch, lastFound, lastMatch;
    };
    const int none = -1;
    const Case cases[] = {
        // Only b is near: both walks stop there, at d (nearer than e).
        {"only b near", 0.5f, r->next, int(b), int(d), int(b), int(d)},
        // Both are near: the forward walk stops at b, the backward one at a.
        {"both near", 2.0f, r->next, int(b), int(d), int(a), int(d)},
        {"nothing near", 0.1f, r->next, none, none, none, none},
        // A searched run that starts and ends at one vertex has no segment.
        {"no searched edge", 2.0f, r, none, none, none, none},
    };
    for (const Case& k : cases) {
        tovikHalfMesh::HalfEdge* found = p;
        tovikHalfMesh::HalfEdge* match = p;
        findFirstBridge(&m, p, p->next, r, k.searchedAfter, k.tolerance, found, match);
        EXPECT_EQ(startOf(found), k.firstFound) << k.what;
        EXPECT_EQ(startOf(match), k.firstMatch) << k.what;
        findLastBridge(&m, p, p->next, r, k.searchedAfter, k.tolerance, found, match);
        EXPECT_EQ(startOf(found), k.lastFound) << k.what;
        EXPECT_EQ(startOf(match), k.lastMatch) << k.what;
    }
}
