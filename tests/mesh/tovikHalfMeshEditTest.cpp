/*
 * Runs flips, splits, collapses and remeshing passes on small meshes and compares the outcome with
 * what the geometry predicts. A test builds its mesh, notes triangles, counts or ids, makes the
 * edit and then looks at links, valences or positions. Triangles are compared as sorted corner
 * sets, which ignores winding, so the split test reads face normals to cover it. Valences are
 * stored numbers that the edits keep up to date, so they have to be counted once before the first
 * edit whose valences are checked.
 */
#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using meshfixtures::addPoint;
using HalfEdge = tovikHalfMesh::HalfEdge;

namespace {

// Corner sets of the active triangles, each sorted, as a sorted list.
std::vector<std::vector<int>> triangles(tovikHalfMesh& mesh)
{
    std::vector<int> ids;
    mesh.getFaceIds(ids);
    std::vector<std::vector<int>> out;
    for (int id : ids) {
        std::vector<int> corners;
        mesh.getFaceVertices(id, corners);
        // Sorting drops the starting corner and the winding, so a triangle still compares equal
        // after an edit has rewritten its half-edges.
        std::sort(corners.begin(), corners.end());
        out.push_back(corners);
    }
    // After two flips the same triangles may sit under swapped face ids; ordering the whole list
    // makes that irrelevant.
    std::sort(out.begin(), out.end());
    return out;
}

// Counts the half-edges leaving the origin of start, which must not be null. A ring that never
// returns to start ends at 1000 instead of hanging the test.
int ringSize(const HalfEdge* start)
{
    int n = 0;
    const HalfEdge* h = start;
    do {
        ++n;
        // The twin ends at this vertex, so its next leaves the same vertex again.
        h = h->twin->next;
    } while (h != start && n < 1000);
    return n;
}

// Two triangles (a, b, c) and (b, a, d) sharing a-b: a kite in the plane.
struct Kite {
    tovikHalfMesh mesh;
    VertexID a, b, c, d;
    Kite()
    {
        a = addPoint(mesh, 0, 0, 0);
        b = addPoint(mesh, 2, 0, 0);
        c = addPoint(mesh, 1, -1, 0);
        d = addPoint(mesh, 1, 1, 0);
        // addFace winds a triangle against the given corner order. Both orders here are clockwise
        // seen from +z, so the stored faces turn counter-clockwise and their normals point to +z.
        mesh.addFace(-1, a, b, c, nullptr);
        mesh.addFace(-1, b, a, d, nullptr);
        // New vertices start with valence 0. The tests need the true counts: 3 at a and b, 2 at c
        // and d.
        mesh.computeValences();
    }
    // The interior half-edge between a and b.
    HalfEdge* shared() { return mesh.getHalfedge(a, b); }
    // b-c has a triangle on one side and the outer loop on the other. Either direction of it
    // serves for the refusals.
    HalfEdge* boundary() { return mesh.getHalfedge(b, c) ? mesh.getHalfedge(b, c) : mesh.getHalfedge(c, b); }
    int valence(VertexID v) { return mesh.getVertex(v)->valence; }
};

} // namespace

// Triangles abc and abd become acd and bcd, so a and b drop from valence 3 to 2 while c and d rise
// from 2 to 3.
TEST(HalfMeshFlip, SharedEdgeBecomesTheOtherDiagonalAndFlipsBack)
{
    Kite k;
    const auto before = triangles(k.mesh);
    const int va = k.valence(k.a), vb = k.valence(k.b), vc = k.valence(k.c), vd = k.valence(k.d);
    HalfEdge* h = k.shared();
    ASSERT_TRUE(k.mesh.flipEdge(h));
    EXPECT_TRUE(meshfixtures::isConsistent(k.mesh));
    EXPECT_EQ(k.mesh.getHalfedge(k.a, k.b), nullptr);
    EXPECT_NE(k.mesh.getHalfedge(k.c, k.d), nullptr);
    EXPECT_EQ(triangles(k.mesh).size(), 2u);
    EXPECT_EQ(k.valence(k.a), va - 1);
    EXPECT_EQ(k.valence(k.b), vb - 1);
    EXPECT_EQ(k.valence(k.c), vc + 1);
    EXPECT_EQ(k.valence(k.d), vd + 1);
    // The flip turns the half-edge in place: h is still valid and now lies on c-d, so flipping it
    // again must bring a-b back.
    ASSERT_TRUE(k.mesh.flipEdge(h));
    EXPECT_TRUE(meshfixtures::isConsistent(k.mesh));
    EXPECT_EQ(triangles(k.mesh), before);
    EXPECT_EQ(k.valence(k.a), va);
}

TEST(HalfMeshFlip, RefusesBoundaryEdgesAndEdgesWhoseFlipWouldDoubleAnEdge)
{
    Kite k;
    const auto before = triangles(k.mesh);
    // A flip needs a triangle on both sides to supply the two far corners. The split refuses such
    // an edge too, with a null result.
    EXPECT_FALSE(k.mesh.flipEdge(k.boundary()));
    EXPECT_EQ(k.mesh.splitEdge(k.boundary(), -1), nullptr);
    EXPECT_EQ(triangles(k.mesh), before);
    EXPECT_TRUE(meshfixtures::isConsistent(k.mesh));

    // In a tetrahedron the two far corners of every edge are already joined.
    tovikHalfMesh tetra;
    meshfixtures::Surface s;
    s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    s.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    const std::vector<VertexID> v = meshfixtures::build(tetra, s);
    const auto tetraBefore = triangles(tetra);
    // Edge 0-1 lies in triangles 0 2 1 and 0 1 3, so a flip would join 2 and 3, which triangle 1 2
    // 3 already joins.
    EXPECT_FALSE(tetra.flipEdge(tetra.getHalfedge(v[0], v[1])));
    EXPECT_EQ(triangles(tetra), tetraBefore);
    EXPECT_TRUE(meshfixtures::isConsistent(tetra));
}

TEST(HalfMeshSplit, SharedEdgeGivesFourTrianglesAroundTheMidpoint)
{
    Kite k;
    HalfEdge* mc = k.mesh.splitEdge(k.shared(), -1);
    ASSERT_NE(mc, nullptr);
    EXPECT_TRUE(meshfixtures::isConsistent(k.mesh));
    std::vector<int> faces;
    k.mesh.getFaceIds(faces);
    EXPECT_EQ(faces.size(), 4u);
    // The returned half-edge starts at the new vertex and runs to the corner opposite the split
    // edge, on the side of the half-edge passed in.
    const tovikHalfMesh::Vertex* m = mc->vertex;
    // a->b lies in the triangle (b, a, d), so the corner opposite it is d.
    EXPECT_EQ(mc->twin->vertex->id, k.d);
    // Two halves of a-b plus the new edges to c and d.
    EXPECT_EQ(m->valence, 4);
    EXPECT_EQ(ringSize(m->halfedge), 4);
    EXPECT_FLOAT_EQ((*m->GeomPtr)[0], 1.0f);
    EXPECT_FLOAT_EQ((*m->GeomPtr)[1], 0.0f);
    EXPECT_EQ(k.valence(k.c), 3);
    EXPECT_EQ(k.valence(k.d), 3);
    // Every new triangle keeps the winding of the one it came from (+z).
    k.mesh.computeNormals();
    for (int f : faces)
        EXPECT_FLOAT_EQ(static_cast<FaceGeometry*>(k.mesh.getFGeneralPtr(f))->normal()[2], 1.0f);
}

TEST(HalfMeshCollapse, InteriorEdgeRemovesOneVertexThreeEdgesTwoFaces)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::icosphere(1));
    mesh.computeValences();
    const int vertices = mesh.getVertexCount();
    const int edges = mesh.getEdgeCount();
    const int faces = mesh.getNumFaces();
    HalfEdge* h = mesh.getVHalfdge(v[0]);
    // Both ids are read before the collapse, which removes the target vertex of h and keeps its
    // origin.
    const VertexID kept = h->vertex->id;
    const VertexID merged = h->twin->vertex->id;
    ASSERT_TRUE(mesh.isCollapsible(h));
    EXPECT_EQ(mesh.collapseEdge(h, false), 1);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    EXPECT_EQ(mesh.getVertexCount(), vertices - 1);
    // The edge itself goes, and each of its two vanishing triangles folds two sides into one: 1 +
    // 2 edges. The change -1 + 3 - 2 = 0 leaves the Euler characteristic as it was.
    EXPECT_EQ(mesh.getEdgeCount(), edges - 3);
    EXPECT_EQ(mesh.getNumFaces(), faces - 2);
    // Looking up an absent vertex prints a message; capturing it keeps the test output quiet.
    testing::internal::CaptureStdout();
    EXPECT_EQ(mesh.getVertex(merged), nullptr);
    testing::internal::GetCapturedStdout();
    // Valences kept by the collapse match the rings.
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids)
        EXPECT_EQ(mesh.getVertex(id)->valence, ringSize(mesh.getVHalfdge(id))) << id;
    EXPECT_NE(mesh.getVertex(kept), nullptr);
}

TEST(HalfMeshCollapse, RefusalsLeaveTheMeshUnchanged)
{
    // 3 x 3 cells: the centre cell's corners are interior.
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::grid(3));
    const VertexID rim = v[1]; // (1, 0) on the boundary
    const VertexID inner = v[1 + 4]; // (1, 1) interior
    // A collapse merges the target into the origin, so the two directions of one edge differ:
    // toRim would pull the rim vertex inward, fromRim keeps it in place.
    HalfEdge* toRim = mesh.getHalfedge(inner, rim);
    HalfEdge* fromRim = mesh.getHalfedge(rim, inner);
    ASSERT_TRUE(toRim && fromRim);
    EXPECT_FALSE(mesh.isCollapsible(toRim)); // would merge away a boundary vertex
    EXPECT_TRUE(mesh.isCollapsible(fromRim));
    EXPECT_FALSE(mesh.isCollapsible(nullptr));
    const auto before = triangles(mesh);
    EXPECT_EQ(mesh.collapseEdge(toRim, false), 0);
    HalfEdge* boundary = mesh.getHalfedge(v[0], v[1]) ? mesh.getHalfedge(v[0], v[1]) : mesh.getHalfedge(v[1], v[0]);
    // The half-edge on the outer loop side is chosen, whichever direction the lookup returned.
    EXPECT_EQ(mesh.collapseEdge(boundary->face == mesh.getOuterLoop() ? boundary : boundary->twin, false), 0);
    EXPECT_EQ(triangles(mesh), before);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    // The allowed direction comes last because it changes the mesh that the snapshot above is
    // compared with.
    EXPECT_EQ(mesh.collapseEdge(fromRim, false), 1);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
}

TEST(HalfMeshCollapse, LinkConditionRejectsAThirdCommonNeighbour)
{
    // Octahedron 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z. Flipping 2-4 joins 0
    // and 1; then 0 and 3 share 1 besides their two opposite corners 4, 5.
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::octahedron());
    // The flip is what creates the third neighbour: in the plain octahedron 0 and 3 share just 4
    // and 5.
    ASSERT_TRUE(mesh.flipEdge(mesh.getHalfedge(v[2], v[4])));
    ASSERT_NE(mesh.getHalfedge(v[0], v[1]), nullptr);
    EXPECT_FALSE(mesh.isCollapsible(mesh.getHalfedge(v[0], v[3])));
    // 0 and 2 share 1 and 5, exactly the corners opposite their edge, so at least one direction
    // must be allowed.
    EXPECT_TRUE(mesh.isCollapsible(mesh.getHalfedge(v[0], v[2])) || mesh.isCollapsible(mesh.getHalfedge(v[2], v[0])));
}

TEST(HalfMeshQuality, BadTriangleTable)
{
    // The quoted qualities agree with 4 * sqrt(3) * area / (sum of squared sides). For legs 1 and
    // 1 at a right angle that is 6.928 * 0.5 / 4 = 0.866. The table puts the limit somewhere
    // between 0.366 and 0.866.
    struct Case {
        const char* what;
        float p[3][3];
        bool bad;
    };
    const float r = std::sqrt(3.0f) / 2;
    const float apex = std::sqrt(1.0f - 0.95f * 0.95f); // sides 1, 1, 1.9
    const Case cases[] = {
        {"equilateral (quality 1)", {{0, 0, 0}, {1, 0, 0}, {0.5f, r, 0}}, false},
        {"right isosceles (0.866)", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"sides 1, 1, 1.9 (0.366)", {{0, 0, 0}, {1.9f, 0, 0}, {0.95f, apex, 0}}, true},
    };
    for (const Case& c : cases) {
        tovikHalfMesh mesh;
        VertexID ids[3];
        for (int k = 0; k < 3; ++k)
            ids[k] = addPoint(mesh, c.p[k][0], c.p[k][1], c.p[k][2]);
        const int f = mesh.addFace(-1, ids[0], ids[1], ids[2], nullptr);
        EXPECT_EQ(mesh.isBadTriangle(mesh.getFace(f)->halfedge), c.bad) << c.what;
    }
}

TEST(HalfMeshRemesh, ZeroIterationsOnlyRecountsValences)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::octahedron());
    const auto before = triangles(mesh);
    // A valence no octahedron vertex can have, so the 4 found below must come from a recount.
    for (VertexID id : v)
        mesh.getVertex(id)->valence = 99;
    testing::internal::CaptureStdout();
    mesh.remesh(0.5f, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(triangles(mesh), before);
    for (VertexID id : v)
        EXPECT_EQ(mesh.getVertex(id)->valence, 4);
}

TEST(HalfMeshRemesh, SphereEdgesApproachTheTargetLength)
{
    tovikHalfMesh mesh;
    meshfixtures::build(mesh, meshfixtures::icosphere(1)); // edges about 0.6
    mesh.computeNormals();
    const float target = 0.3f;
    testing::internal::CaptureStdout();
    mesh.remesh(target, 3);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    std::vector<tovikHalfMesh::Edge*> edges;
    mesh.getEdges(edges);
    double sum = 0;
    float longest = 0;
    // An edge record covers both directions, so each length enters the mean once.
    for (const tovikHalfMesh::Edge* e : edges) {
        const float* p = e->halfedge->vertex->GeomPtr->position();
        const float* q = e->halfedge->twin->vertex->GeomPtr->position();
        const float l
            = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        sum += l;
        longest = std::max(longest, l);
    }
    const double mean = sum / edges.size();
    // The mean must land between 0.21 and 0.39, which the starting length of about 0.6 does not.
    EXPECT_GT(mean, 0.7 * target);
    EXPECT_LT(mean, 1.3 * target);
    // 4/3 of the target, here 0.4, is the usual split length in isotropic remeshing. A quarter of
    // slack gives 0.5, still below the starting edges.
    EXPECT_LE(longest, 4.0f / 3.0f * target * 1.25f);
}

TEST(HalfMeshRemesh, RelaxationCentresAnInteriorVertexAndKeepsTheRim)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::grid(2));
    // A reference into the mesh's own block, so the checks below read the relaxed position through
    // it.
    VertexGeometry& centre = *mesh.getVGeomPtr(v[4]); // (1, 1)
    centre[0] = 1.3f;
    centre[1] = 0.8f;
    mesh.computeNormals();
    mesh.tangentialRelaxation();
    // The centroid of its six ring neighbours.
    const HalfEdge* start = mesh.getVHalfdge(v[4]);
    // The ring can be averaged after the relaxation because all neighbours of the single interior
    // vertex are on the rim, which must not move.
    float c[2] = {0, 0};
    int n = 0;
    const HalfEdge* h = start;
    do {
        c[0] += (*h->twin->vertex->GeomPtr)[0];
        c[1] += (*h->twin->vertex->GeomPtr)[1];
        ++n;
        h = h->twin->next;
    } while (h != start);
    EXPECT_NEAR(centre[0], c[0] / n, 1e-5);
    EXPECT_NEAR(centre[1], c[1] / n, 1e-5);
    EXPECT_FLOAT_EQ(centre[2], 0.0f);
    EXPECT_FLOAT_EQ((*mesh.getVGeomPtr(v[0]))[0], 0.0f);
    EXPECT_FLOAT_EQ((*mesh.getVGeomPtr(v[0]))[1], 0.0f);

    const float outside[3] = {5, 5, 0};
    // The -7 shows whether a failed projection writes to its output; it must not.
    float out[3] = {-7, -7, -7};
    EXPECT_FALSE(mesh.projectOnVertexRing(mesh.getVHalfdge(v[4]), outside, out));
    EXPECT_EQ(out[0], -7.0f);
}

TEST(HalfMeshBadFaces, WellShapedEqualTrianglesPassAndATinyOneIsReported)
{
    // A strip of equilateral triangles of side 1.
    tovikHalfMesh mesh;
    const float r = std::sqrt(3.0f) / 2;
    meshfixtures::Surface s;
    for (int i = 0; i < 5; ++i) {
        s.points.push_back({float(i), 0, 0});
        s.points.push_back({i + 0.5f, r, 0});
    }
    for (int i = 0; i + 1 < 5; ++i) {
        // Even indices are the bottom row, odd ones the top. For i = 0 the triangles are 0 2 1 and
        // 1 2 3, sharing side 1-2.
        const int p = 2 * i;
        s.triangles.push_back({p, p + 2, p + 1});
        s.triangles.push_back({p + 1, p + 2, p + 3});
    }
    meshfixtures::build(mesh, s);
    std::vector<int> bad;
    EXPECT_EQ(mesh.collectBadFaces(bad), 0);
    EXPECT_TRUE(bad.empty());

    // A well-shaped triangle of side 0.1 has 1 % of the area of the others.
    const VertexID a = addPoint(mesh, 10, 0, 0);
    const VertexID b = addPoint(mesh, 10.1f, 0, 0);
    const VertexID c = addPoint(mesh, 10.05f, 0.1f * r, 0);
    const int tiny = meshfixtures::addCCW(mesh, a, b, c);
    // The tiny triangle has the same 60 degree angles as the strip, so its size alone must get it
    // reported.
    EXPECT_EQ(mesh.collectBadFaces(bad), 1);
    EXPECT_EQ(bad, std::vector<int>{tiny});
}
