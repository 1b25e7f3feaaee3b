#ifndef TOVIKTEMPORALFIXTURES_H
#define TOVIKTEMPORALFIXTURES_H

// Helpers of the temporal-region tests: the vertices of the active faces,
// the vertex nearest to given spherical angles, and the check that a vertex
// list is the boundary loop of the active faces.

#include "tovikHalfMesh.h"
#include "tovikTemporalRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace temporal {

inline bool isActiveTriangle(const tovikMeshFace* f)
{
    return f && f->type == tovikMeshFace::kTriangle && f->active;
}

inline std::set<int> activeVertices(tovikHalfMesh& mesh)
{
    std::vector<int> faces;
    mesh.getFaceIds(faces);
    std::set<int> ids;
    for (int f : faces) {
        std::vector<int> corners;
        mesh.getFaceVertices(f, corners);
        ids.insert(corners.begin(), corners.end());
    }
    return ids;
}

// The faces among `faces` with a corner in the region: what the cut of the
// region must deactivate.
inline std::set<int> facesTouching(tovikHalfMesh& mesh, const std::vector<int>& faces,
                                   const tovikTemporalRegion& region)
{
    std::set<int> touching;
    for (int f : faces) {
        std::vector<int> corners;
        mesh.getFaceVertices(f, corners);
        for (int c : corners) {
            const VertexGeometry& g = *mesh.getVGeomPtr(c);
            if (region.contains(g[9], g[10]))
                touching.insert(f);
        }
    }
    return touching;
}

// The vertex whose (azimuth, polar) lies nearest to the given degrees.
inline int vertexNearAngles(tovikHalfMesh& mesh, float azimuth, float polar)
{
    int best = -1;
    double bestDistance = 1e30;
    for (int id : activeVertices(mesh)) {
        const VertexGeometry& g = *mesh.getVGeomPtr(id);
        double da = std::fabs(double(g[9]) - azimuth);
        da = std::min(da, 360.0 - da);
        const double dp = double(g[10]) - polar;
        if (da * da + dp * dp < bestDistance) {
            bestDistance = da * da + dp * dp;
            best = id;
        }
    }
    return best;
}

// loop lists each vertex once, walks edges with an active triangle on
// exactly one side, and takes in every such edge.
inline void expectActiveBoundaryLoop(tovikHalfMesh& mesh, const std::vector<int>& loop)
{
    ASSERT_GE(loop.size(), 3u);
    EXPECT_EQ(std::set<int>(loop.begin(), loop.end()).size(), loop.size()) << "a vertex twice";
    for (size_t k = 0; k < loop.size(); ++k) {
        const int a = loop[k];
        const int b = loop[(k + 1) % loop.size()];
        tovikMeshHalfEdge* h = mesh.getHalfedge(a, b);
        ASSERT_NE(h, nullptr) << "no edge " << a << " - " << b;
        EXPECT_NE(isActiveTriangle(h->face), isActiveTriangle(h->twin->face))
            << "edge " << a << " - " << b << " is not on the boundary of the active faces";
    }
    std::vector<tovikHalfMesh::Edge*> edges;
    mesh.getEdges(edges);
    size_t boundary = 0;
    for (const tovikHalfMesh::Edge* e : edges)
        boundary += isActiveTriangle(e->halfedge->face) != isActiveTriangle(e->halfedge->twin->face);
    EXPECT_EQ(boundary, loop.size());
}

} // namespace temporal

#endif
