/*
 * Checks how the mesh keeps its records: choosing ids, linking faces and edges, removal, lookups
 * and their messages, the outer loop, normals, the consistency check and moving records into
 * another mesh. A half-edge stores its origin, and following next stays within one face or
 * boundary loop, while twin then next turns around a vertex. Boundary half-edges belong to the
 * outer loop, a face record that getNumFaces counts, so its totals are one above the number of
 * triangles until meshes are merged. Messages go partly to stdout and partly to stderr, and
 * several tests compare them word for word.
 */
#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using meshfixtures::addCCW;
using meshfixtures::addPoint;
using HalfEdge = tovikHalfMesh::HalfEdge;

namespace {

// Origins of the boundary loop through h, following next.
std::vector<VertexID> loopOrigins(const HalfEdge* h)
{
    // h must not be null. A loop that never returns to h stops at 1000 entries, so a broken link
    // fails a comparison instead of hanging.
    std::vector<VertexID> ids;
    const HalfEdge* g = h;
    do {
        ids.push_back(g->vertex->id);
        g = g->next;
    } while (g != h && ids.size() < 1000);
    return ids;
}

// A half-edge knows its origin only; its destination is the origin of its twin.
VertexID target(const HalfEdge* h)
{
    return h->twin->vertex->id;
}

} // namespace

TEST(HalfMeshIds, ChosenIdsArePositiveAndUniqueAcrossMeshes)
{
    tovikHalfMesh first;
    tovikHalfMesh second;
    std::set<int> seen;
    for (tovikHalfMesh* mesh : {&first, &second}) {
        // The outer loop draws its id from the same supply as the vertices, so it takes part in
        // the uniqueness check.
        seen.insert(mesh->getOuterLoop()->id);
        for (int i = 0; i < 3; ++i) {
            const VertexID id = addPoint(*mesh, 0, 0, float(i));
            EXPECT_GT(id, 0);
            seen.insert(id);
        }
    }
    // Two meshes with one outer loop and three vertices each: 2 * (1 + 3) = 8.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(HalfMeshIds, ExplicitIdIsKeptAndNeverChosenLater)
{
    tovikHalfMesh mesh;
    VertexGeometry* g = new VertexGeometry;
    EXPECT_EQ(mesh.addVertex(1000000, g), 1000000);
    VertexGeometry* other = new VertexGeometry;
    // A duplicate id is refused with -1. The first block stays in place and the caller still owns
    // the second one.
    EXPECT_EQ(mesh.addVertex(1000000, other), -1);
    EXPECT_EQ(mesh.getVGeomPtr(1000000), g);
    delete other; // refused: still ours
    // Taking an explicit id moves the supply of chosen ids past it, so later ids cannot run into
    // it.
    EXPECT_GT(addPoint(mesh, 0, 0, 0), 1000000);
}

TEST(HalfMeshRecords, NewVertexAndGeometryAreZeroed)
{
    tovikHalfMesh mesh;
    const VertexID id = addPoint(mesh, 1, 2, 3);
    const tovikHalfMesh::Vertex* v = mesh.getVertex(id);
    EXPECT_EQ(v->halfedge, nullptr);
    EXPECT_EQ(v->GeneralPtr, nullptr);
    EXPECT_EQ(v->boundary, 0);
    EXPECT_EQ(v->valence, 0);
    // fitIndices is the exception among the zeroed fields: it starts as -1, 0, -1.
    EXPECT_EQ(v->fitIndices[0], -1);
    EXPECT_EQ(v->fitIndices[1], 0);
    EXPECT_EQ(v->fitIndices[2], -1);
    // Starts at 3 to skip the position, which addPoint has set.
    for (int i = 3; i < VertexGeometry::kCount; ++i)
        EXPECT_EQ((*v->GeomPtr)[i], 0.0f) << i;
}

TEST(HalfMeshAddFace, OneTriangleOnThreeFreshVertices)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    const int f = mesh.addFace(-1, a, b, c, nullptr);
    ASSERT_GT(f, 0);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));

    std::vector<int> corners;
    mesh.getFaceVertices(f, corners);
    // The face runs against the order given to addFace: b to a, a to c, c to b. That leaves the
    // twins a to b, b to c and c to a for the boundary.
    EXPECT_EQ(corners, (std::vector<int>{b, a, c}));
    // The triangle and the outer loop.
    EXPECT_EQ(mesh.getNumFaces(), 2);

    // On a boundary vertex the stored half-edge is the one in the outer loop, so it can be used as
    // the start of a boundary walk.
    HalfEdge* ab = mesh.getVHalfdge(a);
    EXPECT_EQ(target(ab), b);
    EXPECT_EQ(target(mesh.getVHalfdge(b)), c);
    EXPECT_EQ(target(mesh.getVHalfdge(c)), a);
    EXPECT_EQ(loopOrigins(ab), (std::vector<VertexID>{a, b, c}));
    // The null ends the loop once next is back at ab, after each boundary half-edge has been seen.
    for (const HalfEdge* h = ab; h; h = h->next == ab ? nullptr : h->next)
        EXPECT_EQ(h->face, mesh.getOuterLoop());
}

TEST(HalfMeshAddFace, SecondTriangleSharesTheBoundaryEdge)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    const VertexID d = addPoint(mesh, 1, -1, 0);
    mesh.addFace(-1, a, b, c, nullptr);
    // The shared side is named b, a here because the first triangle left a to b free, and addFace
    // claims the reverse of each side it is given.
    ASSERT_GT(mesh.addFace(-1, b, a, d, nullptr), 0);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    EXPECT_EQ(mesh.getNumFaces(), 3);
    EXPECT_EQ(mesh.getEdgeCount(), 5);
    // a->b is now inside; the boundary is one loop of four half-edges.
    EXPECT_NE(mesh.getHalfedge(a, b)->face, mesh.getOuterLoop());
    HalfEdge* bc = mesh.getHalfedge(b, c);
    ASSERT_EQ(bc->face, mesh.getOuterLoop());
    // The loop is b to c, c to a, a to d, d to b.
    EXPECT_EQ(loopOrigins(bc).size(), 4u);
}

TEST(HalfMeshAddFace, AbsentVertexFailsAndKeepsTheEdgesMadeSoFar)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    testing::internal::CaptureStderr();
    // The three sides are made in turn and a failed one does not stop the next, which explains the
    // two messages and the one edge left behind.
    EXPECT_EQ(mesh.addFace(-1, a, b, 987654321, nullptr), -1);
    // b-c and c-a both name the absent vertex.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Add vertex 987654321 before.\nAdd vertex 987654321 before.\n");
    EXPECT_EQ(mesh.getEdgeCount(), 1); // the unattached pair a-b
    EXPECT_EQ(mesh.getNumFaces(), 1);
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
}

TEST(HalfMeshAddFace, RefusalsLeaveTheMeshUnchanged)
{
    // A closed octahedron: no vertex has a free boundary edge, and every
    // side already has a triangle on both sides.
    tovikHalfMesh mesh;
    const std::vector<VertexID> v = meshfixtures::build(mesh, meshfixtures::octahedron());
    const VertexID lone1 = addPoint(mesh, 5, 5, 5);
    const VertexID lone2 = addPoint(mesh, 6, 5, 5);
    // Counted after the two lone vertices are added, so that any difference below comes from
    // addFace.
    const int edges = mesh.getEdgeCount();
    const int faces = mesh.getNumFaces();

    struct Case {
        const char* what;
        VertexID a, b, c;
    };
    const Case cases[] = {
        {"corner without free boundary edge", v[0], lone1, lone2},
        {"side already owned", v[2], v[0], v[4]}, // the triangle (0, 2, 4) again
        {"repeated corner", v[0], v[0], lone1},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(mesh.addFace(-1, c.a, c.b, c.c, nullptr), -1) << c.what;
        // Just the presence of a message is required, not its wording.
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.what;
        // Unlike a face with an absent vertex, these refusals leave no stray edge behind.
        EXPECT_EQ(mesh.getEdgeCount(), edges) << c.what;
        EXPECT_EQ(mesh.getNumFaces(), faces) << c.what;
        EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    }
}

TEST(HalfMeshAddEdge, FindsAnExistingPairOnlyOnceTheVertexHasAHalfEdge)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    HalfEdge* first = mesh.addEdge(a, b);
    // addEdge by itself does not give a vertex its half-edge, and the search for an existing pair
    // starts from there. The second call therefore makes a duplicate pair.
    EXPECT_NE(mesh.addEdge(a, b), first); // a has no half-edge to walk from
    EXPECT_EQ(mesh.getEdgeCount(), 2);

    tovikHalfMesh other;
    const VertexID p = addPoint(other, 0, 0, 0);
    const VertexID q = addPoint(other, 1, 0, 0);
    const VertexID r = addPoint(other, 0, 1, 0);
    other.addFace(-1, p, q, r, nullptr);
    HalfEdge* pq = other.getHalfedge(p, q);
    ASSERT_NE(pq, nullptr);
    // addFace has linked the vertices, so the search now finds the pair and the count stays at 3.
    EXPECT_EQ(other.addEdge(p, q), pq);
    EXPECT_EQ(other.getEdgeCount(), 3);
    (void)c;
}

// Removing the outer loop or a face already gone changes nothing; a vertex
// whose geometry was taken away still goes, and only that vertex.
TEST(HalfMeshRemove, OuterLoopAndAbsentRecordsAreIgnored)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    const int f = mesh.addFace(-1, a, b, c, nullptr);
    tovikHalfMesh::Face* face = mesh.getFace(f);

    // The count must stay at 2, the triangle and the outer loop, because the request is ignored.
    mesh.removeFace(mesh.getOuterLoop());
    EXPECT_EQ(mesh.getNumFaces(), 2);
    EXPECT_NE(mesh.getOuterLoop(), nullptr);
    mesh.removeFace(face);
    EXPECT_EQ(mesh.getNumFaces(), 1);
    EXPECT_EQ(mesh.getFace(f), nullptr);
    mesh.removeFace(face); // absent now
    EXPECT_EQ(mesh.getNumFaces(), 1);
    // Removing a face leaves its corners in the mesh.
    EXPECT_EQ(mesh.getVertexCount(), 3);

    tovikHalfMesh::Vertex* va = mesh.getVertex(a);
    mesh.setVGeomPtr(a, nullptr);
    testing::internal::CaptureStdout(); // the removal reports the missing geometry
    mesh.removeVertex(va);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mesh.getVertexCount(), 2);
    EXPECT_EQ(mesh.getVertex(a), nullptr);
    EXPECT_NE(mesh.getVertex(b), nullptr);
    EXPECT_NE(mesh.getVertex(c), nullptr);
}

TEST(HalfMeshLookups, AbsentIdsGiveNullWithTheirMessages)
{
    tovikHalfMesh mesh;
    const VertexID missing = 424242424;
    // getVGeomPtr and getVHalfdge report on stderr, each printing its own line before that of the
    // vertex lookup. The calls in the second group print one line each on stdout, so the streams
    // are captured separately.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mesh.getVGeomPtr(missing), nullptr);
    EXPECT_EQ(mesh.getVHalfdge(missing), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "getVGeomPtr 424242424 does not exist.\nVertex 424242424 does not exist.\n"
              "getVHalfdge 424242424 does not exist.\nVertex 424242424 does not exist.\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(mesh.getVertex(missing), nullptr);
    // The mesh's address is just a convenient non-null pointer; with no vertex to store it in, the
    // result is 0.
    EXPECT_EQ(mesh.setVGeneralPtr(missing, &mesh), 0);
    EXPECT_EQ(mesh.getFGeneralPtr(missing), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vertex 424242424 does not exist.\nVertex 424242424 does not exist.\n"
              "Loop 424242424 does not exist.\n");
}

TEST(HalfMeshLists, InactiveTrianglesAreCountedButNotListed)
{
    tovikHalfMesh mesh;
    meshfixtures::build(mesh, meshfixtures::octahedron());
    std::vector<int> ids;
    mesh.getFaceIds(ids);
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Clearing active hides the triangle from getFaceIds but keeps its record, so the count stays
    // at 8 triangles plus the outer loop.
    mesh.getFace(ids[3])->active = 0;
    std::vector<int> after;
    mesh.getFaceIds(after);
    EXPECT_EQ(after.size(), 7u);
    EXPECT_EQ(mesh.getNumFaces(), 9);
}

TEST(HalfMeshOuterLoop, ClosedSurfaceIsLeftAlone)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> ids = meshfixtures::build(mesh, meshfixtures::octahedron());
    mesh.updateOuterLoop();
    // With a triangle on both sides of every edge there is no boundary half-edge to hand out.
    EXPECT_EQ(mesh.getOuterLoopHalfedge(), nullptr);
    for (VertexID id : ids)
        EXPECT_EQ(mesh.getVertex(id)->boundary, 0);
}

TEST(HalfMeshOuterLoop, SurfaceWithTwoHolesFlagsOneLoopOnly)
{
    // 5 x 5 cells, holes at cells (1, 1) and (3, 3): three boundary loops
    // (the rim of 20 vertices and two holes of 4).
    tovikHalfMesh mesh;
    // Holes are given as row * 5 + column, here 6 and 18. The two cells share no corner and do not
    // touch the rim, so no vertex lies on two loops and the surface is not pinched.
    const std::vector<VertexID> ids = meshfixtures::build(mesh, meshfixtures::grid(5, {1 * 5 + 1, 3 * 5 + 3}));
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    mesh.updateOuterLoop();
    HalfEdge* h = mesh.getOuterLoopHalfedge();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->face, mesh.getOuterLoop());
    const std::vector<VertexID> loop = loopOrigins(h);
    const std::set<VertexID> onLoop(loop.begin(), loop.end());
    // Any of the three loops may be the one picked, so either length is accepted.
    EXPECT_TRUE(loop.size() == 4u || loop.size() == 20u) << loop.size();
    // The flags must match the picked loop exactly: vertices on the other two loops stay at 0
    // although they are on a boundary too.
    for (VertexID id : ids)
        EXPECT_EQ(mesh.getVertex(id)->boundary, onLoop.count(id) ? 1 : 0) << id;
}

TEST(HalfMeshNormals, FlatTriangleNormalFollowsTheStoredWinding)
{
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    // a, b, c is counter-clockwise seen from +z, but addFace stores the reverse, so the expected
    // normal is -z.
    const int f = mesh.addFace(-1, a, b, c, nullptr);
    mesh.computeNormals();
    // computeNormals hangs a FaceGeometry block on the face's general pointer, so it has to run
    // before this read.
    const float* fn = static_cast<FaceGeometry*>(mesh.getFGeneralPtr(f))->normal();
    EXPECT_FLOAT_EQ(fn[0], 0.0f);
    EXPECT_FLOAT_EQ(fn[1], 0.0f);
    EXPECT_FLOAT_EQ(fn[2], -1.0f);
    for (VertexID v : {a, b, c})
        EXPECT_FLOAT_EQ(mesh.getVGeomPtr(v)->normal()[2], -1.0f);
    // A second call replaces the blocks; deleteFaceData clears them.
    mesh.computeNormals();
    mesh.deleteFaceData();
    EXPECT_EQ(mesh.getFGeneralPtr(f), nullptr);
}

TEST(HalfMeshNormals, OctahedronVertexNormalsPointOutward)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> ids = meshfixtures::build(mesh, meshfixtures::octahedron());
    mesh.computeNormals();
    for (VertexID id : ids) {
        // The corners lie at distance 1 from the origin, so by symmetry the unit normal, held in
        // g[6] to g[8], equals the position in g[0] to g[2].
        const VertexGeometry& g = *mesh.getVGeomPtr(id);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g[6 + k], g[k], 1e-6) << id;
    }
    mesh.computeValences();
    for (VertexID id : ids)
        EXPECT_EQ(mesh.getVertex(id)->valence, 4);
}

TEST(HalfMeshGeometry, NormalizeVectorLeavesZeroAlone)
{
    float zero[3] = {0, 0, 0};
    // The result is the length before scaling. A zero vector has no direction, so it returns 0 and
    // is left unscaled.
    EXPECT_EQ(tovikHalfMesh::normalizeVector(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    float v[3] = {3, 0, 4};
    // 3, 0, 4 has length 5 and becomes 0.6, 0, 0.8.
    EXPECT_FLOAT_EQ(tovikHalfMesh::normalizeVector(v), 5.0f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
}

TEST(HalfMeshGeometry, BadAngleTable)
{
    const double pi = std::acos(-1.0);
    // An isosceles triangle whose apex angle is the given number of degrees.
    auto apex = [&](double degrees, bool expected) {
        // Half the apex angle in radians. For 60 degrees that is 30, giving unit legs to (0.866,
        // 0.5) and (0.866, -0.5).
        const double half = degrees * pi / 360.0;
        const float p0[3] = {0, 0, 0};
        const float p1[3] = {float(std::cos(half)), float(std::sin(half)), 0};
        const float p2[3] = {float(std::cos(half)), float(-std::sin(half)), 0};
        EXPECT_EQ(tovikHalfMesh::hasBadAngles(p0, p1, p2), expected) << degrees;
    };
    // The other two angles stay harmless, so the apex alone decides. At 146 degrees they are 17
    // each, above the lower limit; at 14 they are 83.
    apex(60.0, false);
    apex(14.0, true);
    apex(16.0, false);
    apex(146.0, true);
    apex(144.0, false);
    // 15 degrees reads as 15.0000127 (not bad), 145 as 145.00012 (bad):
    // degrees are taken with pi = 3.14159.
    apex(15.001, false);
    apex(145.0, true);
}

TEST(HalfMeshGeometry, EdgePairsMatchInEitherOrder)
{
    const std::vector<std::pair<int, int>> pairs = {{1, 2}, {5, 9}};
    EXPECT_TRUE(tovikHalfMesh::containsEdgePair(9, 5, pairs));
    EXPECT_TRUE(tovikHalfMesh::containsEdgePair(1, 2, pairs));
    // 2 and 5 both occur in the list but in different pairs, which must not count as a match.
    EXPECT_FALSE(tovikHalfMesh::containsEdgePair(2, 5, pairs));
    EXPECT_FALSE(tovikHalfMesh::containsEdgePair(1, 2, {}));
}

TEST(HalfMeshConsistency, DetectsBrokenLinksAndWalksStayBounded)
{
    tovikHalfMesh mesh;
    const std::vector<VertexID> ids = meshfixtures::build(mesh, meshfixtures::octahedron());
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));
    // Vertex 0 has four half-edges, in turn h, g, g2 and a last one. The link saved here is the
    // one from g2 to the last, needed to repair the mesh afterwards.
    HalfEdge* h = mesh.getVHalfdge(ids[0]);
    HalfEdge* g = h->twin->next;
    HalfEdge* g2 = g->twin->next;
    HalfEdge* saved = g2->twin->next;
    // The ring of vertex 0 now cycles through g and g2 and never comes back
    // to h.
    g2->twin->next = g;
    std::string problem;
    EXPECT_FALSE(mesh.checkConsistency(&problem));
    EXPECT_NE(problem, "");
    testing::internal::CaptureStderr();
    // The target id does not exist, so the walk cannot stop early on a match and must notice by
    // itself that the ring is not closing.
    EXPECT_EQ(mesh.getHalfedge(ids[0], 987654), nullptr);
    mesh.computeValences();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not close"), std::string::npos);
    g2->twin->next = saved;
    EXPECT_TRUE(meshfixtures::isConsistent(mesh));

    testing::internal::CaptureStdout();
    // Without an argument the check prints a report to stdout instead of filling a string.
    mesh.checkConsistency();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("connectivity ok"), std::string::npos);
    EXPECT_EQ(dump.find("inconsistencia"), std::string::npos);
    // The closing line is 10 characters long with its newline.
    EXPECT_EQ(dump.substr(dump.size() - 10), "FIM DEBUG\n");
}

// Links that hold can still make no surface: two fans meeting at one
// vertex, or a triangle folded back over its neighbours.
TEST(HalfMeshConsistency, FindsPinchedVerticesAndFoldedTriangles)
{
    tovikHalfMesh pinched;
    const VertexID a = meshfixtures::addPoint(pinched, 0, 0, 0), b = meshfixtures::addPoint(pinched, 1, 0, 0),
                   c = meshfixtures::addPoint(pinched, 0, 1, 0), d = meshfixtures::addPoint(pinched, -1, 0, 0),
                   e = meshfixtures::addPoint(pinched, 0, -1, 0);
    ASSERT_GE(meshfixtures::addCCW(pinched, a, b, c), 0);
    // addFace accepts this because a still has a free boundary edge. The two triangles then meet
    // in a alone, which makes two separate fans.
    ASSERT_GE(meshfixtures::addCCW(pinched, a, d, e), 0);
    std::string problem;
    EXPECT_FALSE(pinched.checkConsistency(&problem));
    EXPECT_NE(problem.find("pinched"), std::string::npos) << problem;

    // A strip A B C | C B D | C D E in the plane z = 0 with D inside the
    // first triangle: the middle one turns to -z between two that face +z.
    tovikHalfMesh folded;
    const VertexID A = meshfixtures::addPoint(folded, 0, 0, 0), B = meshfixtures::addPoint(folded, 1, 0, 0),
                   C = meshfixtures::addPoint(folded, 0, 1, 0), D = meshfixtures::addPoint(folded, 0.2f, 0.2f, 0),
                   E = meshfixtures::addPoint(folded, 0.5f, 2.0f, 0);
    ASSERT_GE(meshfixtures::addCCW(folded, A, B, C), 0);
    ASSERT_GE(meshfixtures::addCCW(folded, C, B, D), 0);
    ASSERT_GE(meshfixtures::addCCW(folded, C, D, E), 0);
    // checkConnectivity looks at the links alone, and they hold here. The fold shows in the
    // positions, which checkConsistency examines as well.
    EXPECT_TRUE(folded.checkConnectivity(&problem)) << problem;
    EXPECT_FALSE(folded.checkConsistency(&problem));
    EXPECT_NE(problem.find("folded"), std::string::npos) << problem;
    // Unfolded (D outside the first triangle) it is a surface.
    folded.getVGeomPtr(D)->position()[0] = 1.2f;
    folded.getVGeomPtr(D)->position()[1] = 1.2f;
    // With D at (1.2, 1.2) all three triangles turn towards +z; moving one point was enough, with
    // no link changed.
    EXPECT_TRUE(meshfixtures::isConsistent(folded));
}

TEST(HalfMeshBuild, SpheresAreClosedAndConsistent)
{
    for (int level = 0; level <= 2; ++level) {
        tovikHalfMesh mesh;
        meshfixtures::build(mesh, meshfixtures::icosphere(level));
        EXPECT_TRUE(meshfixtures::isConsistent(mesh));
        const int v = mesh.getVertexCount();
        const int e = mesh.getEdgeCount();
        // The outer loop is not part of the closed surface, so it is taken off before the Euler
        // count, which is 2 for a sphere.
        const int f = mesh.getNumFaces() - 1;
        EXPECT_EQ(v - e + f, 2) << level;
        mesh.updateOuterLoop();
        EXPECT_EQ(mesh.getOuterLoopHalfedge(), nullptr);
    }
}

TEST(HalfMeshMerge, RecordsMovedToAnotherMeshOutliveTheMeshThatMadeThem)
{
    tovikHalfMesh* target = new tovikHalfMesh;
    meshfixtures::build(*target, meshfixtures::octahedron());
    tovikHalfMesh* source = new tovikHalfMesh;
    const std::vector<VertexID> moved = meshfixtures::build(*source, meshfixtures::grid(1));
    const int vertices = target->getVertexCount() + source->getVertexCount();
    const int edges = target->getEdgeCount() + source->getEdgeCount();
    // Both totals include an outer loop. The source's own outer loop moves along as a face record,
    // and the grid's boundary half-edges keep pointing to it: 9 + 3 = 12.
    const int faces = target->getNumFaces() + source->getNumFaces();
    for (const auto& entry : source->copyVertexMap())
        target->insertVertexRecord(entry.first, entry.second);
    for (const auto& entry : source->copyEdgeMap())
        target->insertEdgeRecord(entry.first, entry.second);
    for (const auto& entry : source->copyFaceMap())
        target->insertFaceRecord(entry.first, entry.second);
    // Ids never collide across meshes, so nothing was refused.
    EXPECT_EQ(target->getVertexCount(), vertices);
    EXPECT_EQ(target->getEdgeCount(), edges);
    EXPECT_EQ(target->getNumFaces(), faces);
    // From here on the target alone keeps the moved records alive.
    delete source;
    // The moved records are still valid (the sanitizer build would catch a
    // read of released memory) and the merged mesh is consistent.
    EXPECT_FLOAT_EQ((*target->getVGeomPtr(moved[3]))[0], 1.0f);
    EXPECT_TRUE(meshfixtures::isConsistent(*target));
    target->computeNormals();
    EXPECT_FLOAT_EQ(target->getVGeomPtr(moved[3])->normal()[2], 1.0f);
    // A new id chosen after the move is still fresh.
    const VertexID fresh = addPoint(*target, 0, 0, 0);
    // The new id must differ from the ids that came from the source, not just from those the
    // target chose itself.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), fresh), 0);
    delete target;
}

// The other order: the mesh that took the records goes first, and the mesh
// that made them still walks its own records (and a block it shares).
TEST(HalfMeshMerge, TheMeshThatMadeTheRecordsOutlivesTheMeshThatTookThem)
{
    tovikHalfMesh* source = new tovikHalfMesh;
    const std::vector<VertexID> ids = meshfixtures::build(*source, meshfixtures::grid(2));
    tovikHalfMesh* target = new tovikHalfMesh;
    meshfixtures::build(*target, meshfixtures::octahedron());
    // Both meshes now hold the same records, not copies, so a change made through one is seen
    // through the other.
    for (const auto& entry : source->copyVertexMap())
        target->insertVertexRecord(entry.first, entry.second);
    for (const auto& entry : source->copyEdgeMap())
        target->insertEdgeRecord(entry.first, entry.second);
    for (const auto& entry : source->copyFaceMap())
        target->insertFaceRecord(entry.first, entry.second);
    target->computeNormals(); // blocks made by the target for the source's faces
    VertexGeometry* shared = new VertexGeometry;
    // Stored through the target, but it lands in the vertex record that the source holds as well.
    target->setVGeomPtr(ids[0], shared);
    // Neither the shared records nor the block just attached may be released here, since the
    // source goes on using them.
    delete target;
    EXPECT_TRUE(meshfixtures::isConsistent(*source));
    EXPECT_EQ(source->getVGeomPtr(ids[0]), shared);
    // Replaces the face blocks the target made, which must still be sound after that mesh has
    // gone.
    source->computeNormals();
    delete source;
}
