// A seeded random sequence of flips, splits and collapses on a sphere, with
// the whole connectivity checked after every step: catches the topology
// faults that single cases miss.

#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The full run is 10,000 edits; the sanitizer pass runs a shorter copy.
#ifndef TOVIK_MESH_PROPERTY_STEPS
#define TOVIK_MESH_PROPERTY_STEPS 10000
#endif

namespace {

int ringSize(const tovikHalfMesh::HalfEdge* start)
{
    int n = 0;
    const tovikHalfMesh::HalfEdge* h = start;
    do {
        ++n;
        h = h->twin->next;
    } while (h != start && n < 100000);
    return n;
}

// Valences must follow every edit (computed once, then kept by the edits).
::testing::AssertionResult valencesMatchRings(tovikHalfMesh& mesh)
{
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        const tovikHalfMesh::Vertex* v = mesh.getVertex(id);
        if (!v->halfedge)
            return ::testing::AssertionFailure() << "vertex " << id << " lost its half-edge";
        const int ring = ringSize(v->halfedge);
        if (v->valence != ring)
            return ::testing::AssertionFailure() << "vertex " << id << " valence " << v->valence << ", ring " << ring;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HalfMeshProperty, RandomEditsKeepTheSphereConsistent)
{
    tovikHalfMesh mesh;
    meshfixtures::build(mesh, meshfixtures::icosphere(2)); // 162 vertices
    mesh.computeValences();
    std::mt19937 random(20261215u);
    int done[3] = {0, 0, 0};

    const int steps = TOVIK_MESH_PROPERTY_STEPS;
    for (int step = 0; step < steps; ++step) {
        std::vector<int> edgeIds;
        mesh.getEdgeIds(edgeIds);
        tovikHalfMesh::Edge* e = mesh.getEdge(edgeIds[random() % edgeIds.size()]);
        tovikHalfMesh::HalfEdge* h = random() % 2 ? e->halfedge : e->halfedge->twin;
        // Keep the sphere between about 100 and 240 vertices.
        const int vertices = mesh.getVertexCount();
        int op = static_cast<int>(random() % 3);
        if (vertices > 240 && op == 1)
            op = 2;
        if (vertices < 100 && op == 2)
            op = 1;

        const char* names[3] = {"flip", "split", "collapse"};
        if (op == 0)
            done[0] += mesh.flipEdge(h) ? 1 : 0;
        else if (op == 1)
            done[1] += mesh.splitEdge(h, -1) ? 1 : 0;
        else
            done[2] += mesh.collapseEdge(h, false);

        std::string problem;
        // Random collapses may fold the sphere (guarding the geometry is the
        // decimation's part): the links are what every edit must keep.
        ASSERT_TRUE(mesh.checkConnectivity(&problem))
            << "after " << names[op] << " at step " << step << ": " << problem;
        ASSERT_TRUE(valencesMatchRings(mesh)) << "after " << names[op] << " at step " << step;
        const int f = mesh.getNumFaces() - 1;
        ASSERT_EQ(mesh.getVertexCount() - mesh.getEdgeCount() + f, 2) << "step " << step;
    }
    // The sequence exercised every operation many times.
    for (int n : done)
        EXPECT_GT(n, steps / 10);
}
