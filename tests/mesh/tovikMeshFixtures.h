#ifndef TOVIKMESHFIXTURES_H
#define TOVIKMESHFIXTURES_H

// Small surfaces for the mesh tests and the decimation benchmark.
//
// Triangles are listed counter-clockwise seen from outside (outward normal
// (q - p) x (r - p)); addCCW turns that into the mesh's winding, where
// addFace(a, b, c) is stored as b, a, c with normal (a - b) x (c - b).

#include "tovikHalfMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace meshfixtures {

struct Surface {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<int, 3>> triangles; // indices into points, CCW from outside
};

inline VertexID addPoint(tovikHalfMesh& mesh, float x, float y, float z)
{
    VertexGeometry* g = new VertexGeometry;
    (*g)[0] = x;
    (*g)[1] = y;
    (*g)[2] = z;
    return mesh.addVertex(-1, g);
}

// Adds the triangle p, q, r (counter-clockwise seen from outside).
inline int addCCW(tovikHalfMesh& mesh, VertexID p, VertexID q, VertexID r)
{
    return mesh.addFace(-1, q, p, r, nullptr);
}

inline Surface octahedron()
{
    Surface s;
    s.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    s.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    return s;
}

// Unit sphere: an icosahedron whose triangles are split in four `levels`
// times, new points pushed out to the sphere (10 * 4^levels + 2 points).
inline Surface icosphere(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Surface s;
    s.points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    s.triangles = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto project = [](std::array<float, 3> p) {
        const float l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return std::array<float, 3>{p[0] / l, p[1] / l, p[2] / l};
    };
    for (auto& p : s.points)
        p = project(p);
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> midpoints;
        auto midpoint = [&](int i, int j) {
            const auto key = std::make_pair(std::min(i, j), std::max(i, j));
            auto it = midpoints.find(key);
            if (it != midpoints.end())
                return it->second;
            const auto& a = s.points[i];
            const auto& b = s.points[j];
            s.points.push_back(project({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}));
            const int index = static_cast<int>(s.points.size()) - 1;
            midpoints[key] = index;
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& tri : s.triangles) {
            const int ab = midpoint(tri[0], tri[1]);
            const int bc = midpoint(tri[1], tri[2]);
            const int ca = midpoint(tri[2], tri[0]);
            finer.push_back({tri[0], ab, ca});
            finer.push_back({tri[1], bc, ab});
            finer.push_back({tri[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        s.triangles = finer;
    }
    return s;
}

// A flat grid of (n + 1) x (n + 1) points on z = 0 with spacing 1, two
// triangles per cell, normals towards +z; cells listed in `holes` (as
// row * n + column) are left out.
inline Surface grid(int n, const std::vector<int>& holes = {})
{
    Surface s;
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c)
            s.points.push_back({float(c), float(r), 0.0f});
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            bool hole = false;
            for (int h : holes)
                hole = hole || h == r * n + c;
            if (hole)
                continue;
            const int p = r * (n + 1) + c;
            s.triangles.push_back({p, p + 1, p + n + 2});
            s.triangles.push_back({p, p + n + 2, p + n + 1});
        }
    return s;
}

// Adds the surface's points and triangles, growing the mesh one triangle at
// a time so that it stays a disk while it grows (a triangle joins along one
// edge with a new third corner, or along two or three edges), which is the
// order addFace needs on a closed surface. Returns the vertex ids by point
// index; `placed`, when given, receives the triangle indices in the order
// they were added. Throws when a triangle cannot be placed or addFace
// refuses one.
inline std::vector<VertexID> build(tovikHalfMesh& mesh, const Surface& s, std::vector<int>* placed = nullptr)
{
    std::vector<VertexID> ids;
    for (const auto& p : s.points)
        ids.push_back(addPoint(mesh, p[0], p[1], p[2]));

    auto key = [](int i, int j) { return std::make_pair(std::min(i, j), std::max(i, j)); };
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (size_t f = 0; f < s.triangles.size(); ++f)
        for (int k = 0; k < 3; ++k)
            edgeFaces[key(s.triangles[f][k], s.triangles[f][(k + 1) % 3])].push_back(int(f));

    std::vector<char> added(s.triangles.size(), 0);
    std::vector<char> pointUsed(s.points.size(), 0);
    std::map<std::pair<int, int>, int> edgeUse;
    size_t addedCount = 0;

    auto place = [&](int f) {
        const auto& tri = s.triangles[f];
        if (addCCW(mesh, ids[tri[0]], ids[tri[1]], ids[tri[2]]) < 0)
            throw std::runtime_error("meshfixtures::build -> addFace refused a triangle");
        added[f] = 1;
        ++addedCount;
        if (placed)
            placed->push_back(f);
        for (int k = 0; k < 3; ++k) {
            pointUsed[tri[k]] = 1;
            ++edgeUse[key(tri[k], tri[(k + 1) % 3])];
        }
    };
    auto sharedEdges = [&](int f, int* onlyShared) {
        const auto& tri = s.triangles[f];
        int shared = 0;
        for (int k = 0; k < 3; ++k)
            if (edgeUse.count(key(tri[k], tri[(k + 1) % 3]))) {
                ++shared;
                *onlyShared = k;
            }
        return shared;
    };
    auto canPlace = [&](int f) {
        int k = -1;
        const int shared = sharedEdges(f, &k);
        if (shared == 1)
            return !pointUsed[s.triangles[f][(k + 2) % 3]];
        return shared > 1;
    };

    std::deque<int> pending;
    auto pushNeighbours = [&](int f) {
        const auto& tri = s.triangles[f];
        for (int k = 0; k < 3; ++k)
            for (int g : edgeFaces[key(tri[k], tri[(k + 1) % 3])])
                if (!added[g])
                    pending.push_back(g);
    };
    while (addedCount < s.triangles.size()) {
        // Seed: a triangle joined along an edge, whatever its third corner
        // (closing a ring round a hole needs one), else a new piece.
        int seed = -1;
        for (size_t f = 0; f < s.triangles.size() && seed < 0; ++f) {
            int k = -1;
            if (!added[f] && sharedEdges(int(f), &k) > 0)
                seed = int(f);
        }
        for (size_t f = 0; f < s.triangles.size() && seed < 0; ++f)
            if (!added[f])
                seed = int(f);
        place(seed);
        pushNeighbours(seed);
        while (!pending.empty()) {
            const int f = pending.front();
            pending.pop_front();
            if (added[f] || !canPlace(f))
                continue; // pushed again when a neighbour is placed
            place(f);
            pushNeighbours(f);
        }
    }
    if (addedCount != s.triangles.size())
        throw std::runtime_error("meshfixtures::build -> some triangles could not be placed");
    return ids;
}

// Whether the mesh passes the connectivity check, with its first problem.
inline ::testing::AssertionResult isConsistent(const tovikHalfMesh& mesh)
{
    std::string problem;
    if (mesh.checkConsistency(&problem))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem;
}

} // namespace meshfixtures

#endif
