#ifndef TOVIKMESHCHECK_H
#define TOVIKMESHCHECK_H

// Whether a mesh is a valid open or closed surface, judged from its triangle
// list and positions alone (getFaceIds, getFaceVertices, positions), never
// from the half-edge links it is checking:
// - every edge belongs to one or two triangles (manifold edges), and two
//   triangles on one edge run it in opposite directions (one orientation);
// - the triangles round every vertex form one fan (manifold vertices);
// - no triangle is of zero area or repeats another's three corners;
// - boundary loops (edges of one triangle only) are counted;
// - optionally, every triangle faces a given viewer (a paint view).
// The half-edge links are checked by the mesh's own checkConsistency, which
// meshIsValidSurface runs first.

#include "tovikHalfMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace meshcheck {

struct Report {
    int triangles = 0;
    int boundaryLoops = 0;
    int nonManifoldEdges = 0; // edges of three or more triangles
    int misorientedEdges = 0; // edges run the same way by two triangles
    int nonManifoldVertices = 0; // vertices with more than one fan
    int degenerateTriangles = 0; // zero area (quality below 1e-4)
    int duplicatedTriangles = 0;
    int facingAway = 0; // triangles whose normal turns from the viewer
    double smallestAngle = 180.0; // degrees, over all triangles
    std::string first; // the first problem, in words

    bool valid() const
    {
        return nonManifoldEdges == 0 && misorientedEdges == 0 && nonManifoldVertices == 0 && degenerateTriangles == 0
            && duplicatedTriangles == 0 && facingAway == 0;
    }
};

using Point = std::array<double, 3>;

inline Point sub(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The triangles of the mesh as corner triples in reported order, with the
// positions of their corners.
struct TriangleList {
    std::vector<std::array<int, 3>> corners;
    std::map<int, Point> positions;
};

inline TriangleList trianglesOf(tovikHalfMesh& mesh)
{
    TriangleList list;
    std::vector<int> faces, ids;
    mesh.getFaceIds(faces);
    for (int f : faces) {
        ids.clear();
        mesh.getFaceVertices(f, ids);
        if (ids.size() != 3)
            continue;
        list.corners.push_back({ids[0], ids[1], ids[2]});
        for (int id : ids) {
            const float* p = mesh.getVGeomPtr(id)->position();
            list.positions[id] = {p[0], p[1], p[2]};
        }
    }
    return list;
}

// Normal of a triangle as reported: (a - b) x (c - b) for corners b, a, c is
// (p1 - p0) x (p2 - p0) for the reported p0, p1, p2.
inline Point normalOf(const TriangleList& list, const std::array<int, 3>& t)
{
    const Point& p0 = list.positions.at(t[0]);
    return cross(sub(list.positions.at(t[1]), p0), sub(list.positions.at(t[2]), p0));
}

// towardsViewer, when given, is the direction from the surface to the
// viewer in the mesh's frame: every triangle's normal must have a positive
// component along it.
inline Report inspect(tovikHalfMesh& mesh, const Point* towardsViewer = nullptr)
{
    Report r;
    const TriangleList list = trianglesOf(mesh);
    r.triangles = int(list.corners.size());
    auto note = [&](const std::string& what) {
        if (r.first.empty())
            r.first = what;
    };

    std::map<std::pair<int, int>, int> directed; // a -> b: number of triangles running it
    std::set<std::array<int, 3>> seen;
    std::map<int, std::vector<std::pair<int, int>>> links; // vertex: opposite edges of its triangles
    for (const auto& t : list.corners) {
        for (int k = 0; k < 3; ++k) {
            ++directed[{t[k], t[(k + 1) % 3]}];
            links[t[k]].push_back({t[(k + 1) % 3], t[(k + 2) % 3]});
        }
        std::array<int, 3> key = t;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) {
            ++r.duplicatedTriangles;
            note("triangle " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2])
                 + " is listed twice");
        }
        const Point p[3] = {list.positions.at(t[0]), list.positions.at(t[1]), list.positions.at(t[2])};
        const double area2 = std::sqrt(dot(normalOf(list, t), normalOf(list, t)));
        double squares = 0.0;
        for (int k = 0; k < 3; ++k) {
            const Point e = sub(p[(k + 1) % 3], p[k]);
            squares += dot(e, e);
            const Point f = sub(p[(k + 2) % 3], p[k]);
            const double lengths = std::sqrt(dot(e, e) * dot(f, f));
            if (lengths > 0.0)
                r.smallestAngle = std::min(
                    r.smallestAngle, std::acos(std::clamp(dot(e, f) / lengths, -1.0, 1.0)) * 180.0 / 3.141592653589793);
        }
        if (!(squares > 0.0) || 2.0 * std::sqrt(3.0) * area2 / squares < 1e-4) {
            ++r.degenerateTriangles;
            note("triangle " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2])
                 + " has no area");
        } else if (towardsViewer && dot(normalOf(list, t), *towardsViewer) <= 0.0) {
            ++r.facingAway;
            note("triangle " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2])
                 + " turns away from the viewer");
        }
    }

    std::map<int, int> boundaryNext; // boundary edge a -> b, run by no triangle in reverse
    for (const auto& e : directed) {
        const int a = e.first.first, b = e.first.second;
        if (e.second > 1) {
            ++r.misorientedEdges;
            note("edge " + std::to_string(a) + "-" + std::to_string(b) + " is run the same way by two triangles");
        }
        auto reverse = directed.find({b, a});
        const int uses = e.second + (reverse == directed.end() ? 0 : reverse->second);
        if (uses > 2 && a < b) {
            ++r.nonManifoldEdges;
            note("edge " + std::to_string(a) + "-" + std::to_string(b) + " has " + std::to_string(uses) + " triangles");
        }
        if (reverse == directed.end())
            boundaryNext[b] = a; // the boundary runs against the triangles
    }

    // A manifold vertex's triangles chain into one path or one cycle: their
    // opposite edges, joined at shared corners, form a single component.
    for (const auto& entry : links) {
        const auto& edges = entry.second;
        std::map<int, int> parent;
        std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
        for (const auto& e : edges) {
            parent.emplace(e.first, e.first);
            parent.emplace(e.second, e.second);
        }
        for (const auto& e : edges)
            parent[find(e.first)] = find(e.second);
        std::set<int> roots;
        for (const auto& p : parent)
            roots.insert(find(p.first));
        if (roots.size() > 1) {
            ++r.nonManifoldVertices;
            note("vertex " + std::to_string(entry.first) + " joins " + std::to_string(roots.size()) + " fans");
        }
    }

    std::set<int> visited;
    for (const auto& e : boundaryNext) {
        if (visited.count(e.first))
            continue;
        ++r.boundaryLoops;
        for (int v = e.first; !visited.count(v) && boundaryNext.count(v); v = boundaryNext[v])
            visited.insert(v);
    }
    return r;
}

// The mesh's own link check, then the surface checks above.
inline ::testing::AssertionResult meshIsValidSurface(tovikHalfMesh& mesh, const Point* towardsViewer = nullptr)
{
    std::string problem;
    if (!mesh.checkConsistency(&problem))
        return ::testing::AssertionFailure() << "links: " << problem;
    const Report r = inspect(mesh, towardsViewer);
    if (!r.valid())
        return ::testing::AssertionFailure() << r.first;
    return ::testing::AssertionSuccess();
}

// Sum of the triangles' areas.
inline double surfaceArea(tovikHalfMesh& mesh)
{
    const TriangleList list = trianglesOf(mesh);
    double area = 0.0;
    for (const auto& t : list.corners) {
        const Point n = normalOf(list, t);
        area += 0.5 * std::sqrt(dot(n, n));
    }
    return area;
}

} // namespace meshcheck

#endif
