// Filling boundary loops: the crossing test, triangles and convex holes of
// k corners; a loop of two half-edges cannot be cut.

#include "tovikLoopFilling.h"
#include "tovikPaintedSurface.h"
#include "tovikPaintingFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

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

} // namespace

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
            const double t = 2 * M_PI * i / k;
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
        std::string problem;
        EXPECT_TRUE(mesh.checkConsistency(&problem)) << problem;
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
