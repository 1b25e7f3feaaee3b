#include "tovikLoopFilling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <set>
#include <utility>
#include <vector>

using HalfEdge = tovikHalfMesh::HalfEdge;

namespace {

const float kTolerance = 0.00001f;

vmath::Vector3f positionOf(const HalfEdge* h)
{
    const float* p = h->vertex->GeomPtr->position();
    return vmath::Vector3f(p[0], p[1], p[2]);
}

std::size_t walkBound(const tovikHalfMesh& mesh)
{
    return 2 * std::size_t(mesh.getEdgeCount()) + 2;
}

// The half-edges of the loop through h, or empty when it does not close.
std::vector<HalfEdge*> loopOf(const tovikHalfMesh& mesh, HalfEdge* h)
{
    std::vector<HalfEdge*> loop;
    const std::size_t bound = walkBound(mesh);
    HalfEdge* x = h;
    for (std::size_t steps = 0; steps < bound; ++steps) {
        if (x == nullptr || x->vertex == nullptr || x->vertex->GeomPtr == nullptr || x->next == nullptr
            || x->prev == nullptr)
            return {};
        loop.push_back(x);
        x = x->next;
        if (x == h)
            return loop;
    }
    return {};
}

void normalizeAbove(vmath::Vector3f& v, float limit)
{
    const float length = v.length();
    if (length > limit)
        v = v / length;
}

bool isTriangle(const HalfEdge* h)
{
    return h->face != nullptr && h->face->type == tovikMeshFace::kTriangle;
}

double cross2(const vmath::Vector3f& a, const vmath::Vector3f& b)
{
    return double(a.x) * b.y - double(a.y) * b.x;
}

// The ear clipping of the loop through h in its own plane, planned before
// anything is added: each step cuts off the sharpest corner R, P, Q (P's
// loop neighbours R before and Q after) that is an ear, convex in the
// loop's orientation (turning left seen along the Newell normal, by more
// than the collinear tolerance), whose triangle holds no other vertex of the
// loop inside or on its sides, and whose new side R-Q is no edge of the mesh
// yet. The triangles, each listed R, P, Q in the loop's direction, are in
// cutting order. False when the loop does not close, has no area or has
// no ear left at some step: then nothing is to be added.
bool planEars(tovikHalfMesh* mesh, HalfEdge* h, std::vector<std::array<VertexID, 3>>& triangles)
{
    const std::vector<HalfEdge*> loop = loopOf(*mesh, h);
    float plane[4];
    vmath::Vector3f origin;
    if (loop.size() < 3 || !loopPlane(mesh, h, plane, origin))
        return false;
    // The plane's frame comes from the loop as a whole, whichever half-edge
    // names it: the unit Newell normal (however small the loop), an axis at
    // right angles to it along the coordinate axis it leans on least, and
    // the third axis of a right-handed frame; its origin is the loop vertex
    // of the smallest id. A frame built on the first side would hang on
    // that side's length and direction.
    vmath::Vector3f n(plane[0], plane[1], plane[2]);
    const float normalLength = n.length();
    if (!(normalLength > 0.0f))
        return false;
    n = n / normalLength;
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const vmath::Vector3f least = ax <= ay && ax <= az ? vmath::Vector3f(1.0f, 0.0f, 0.0f)
        : ay <= az                                     ? vmath::Vector3f(0.0f, 1.0f, 0.0f)
                                                       : vmath::Vector3f(0.0f, 0.0f, 1.0f);
    vmath::Vector3f axis1 = least.crossProduct(n);
    axis1 = axis1 / axis1.length();
    const vmath::Vector3f axis2 = n.crossProduct(axis1);
    const HalfEdge* first = *std::min_element(
        loop.begin(), loop.end(), [](const HalfEdge* a, const HalfEdge* b) { return a->vertex->id < b->vertex->id; });
    origin = positionOf(first);

    std::vector<vmath::Vector3f> at; // loop corners in the frame, z = 0
    std::vector<VertexID> ids;
    for (HalfEdge* x : loop) {
        const vmath::Vector3f p = positionOf(x) - origin;
        at.emplace_back(axis1.dotProduct(p), axis2.dotProduct(p), 0.0f);
        ids.push_back(x->vertex->id);
    }
    double area2 = 0.0, extent = 0.0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        area2 += cross2(at[i], at[(i + 1) % at.size()]);
        extent = std::max({extent, double(std::fabs(at[i].x)), double(std::fabs(at[i].y))});
    }
    // Lengths below a millionth of the loop's size are rounding; turns whose
    // sine is below 1e-3 (a twentieth of a degree) are straight.
    const double tiny = 1e-6 * extent;
    if (!(area2 > tiny * extent))
        return false;

    std::vector<std::size_t> left(at.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    std::set<std::pair<VertexID, VertexID>> diagonals;
    auto joined = [&](VertexID a, VertexID b) {
        return mesh->getHalfedge(a, b) != nullptr || diagonals.count({std::min(a, b), std::max(a, b)}) != 0;
    };
    while (left.size() >= 3) {
        const std::size_t k = left.size();
        std::size_t best = k;
        double bestAngle = 0.0;
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t r = left[(j + k - 1) % k], p = left[j], q = left[(j + 1) % k];
            const vmath::Vector3f u = at[p] - at[r], v = at[q] - at[p];
            const double lu = u.length(), lv = v.length();
            const double turn = cross2(u, v);
            if (lu <= tiny || lv <= tiny || !(turn > 1e-3 * lu * lv))
                continue;
            if (ids[r] == ids[q] || (k > 3 && joined(ids[r], ids[q])))
                continue;
            bool empty = true;
            for (std::size_t m = 0; m < k && empty; ++m) {
                const std::size_t x = left[m];
                if (x == r || x == p || x == q)
                    continue;
                const vmath::Vector3f& X = at[x];
                const double slack = tiny * extent;
                empty = cross2(at[p] - at[r], X - at[r]) < -slack || cross2(at[q] - at[p], X - at[p]) < -slack
                    || cross2(at[r] - at[q], X - at[q]) < -slack;
            }
            if (!empty)
                continue;
            // Interior angle at P, for cutting the sharpest ear first; of
            // ears alike to rounding, the one at the smallest vertex id, so
            // that the plan does not hang on where the loop starts.
            const vmath::Vector3f back = at[r] - at[p];
            const double degrees = std::atan2(turn, double(v.dotProduct(back))) * 180.0 / 3.141592653589793;
            const double kAlike = 1e-6;
            if (best == k || degrees < bestAngle - kAlike
                || (degrees < bestAngle + kAlike && ids[p] < ids[left[best]])) {
                best = j;
                bestAngle = degrees;
            }
        }
        if (best == k)
            return false;
        const std::size_t r = left[(best + k - 1) % k], p = left[best], q = left[(best + 1) % k];
        triangles.push_back({ids[r], ids[p], ids[q]});
        diagonals.insert({std::min(ids[r], ids[q]), std::max(ids[r], ids[q])});
        left.erase(left.begin() + std::ptrdiff_t(best));
        if (k == 3)
            break;
    }
    return true;
}

} // namespace

bool loopPlane(tovikHalfMesh* mesh, HalfEdge* h, float plane[4], vmath::Vector3f& origin)
{
    const std::vector<HalfEdge*> loop = loopOf(*mesh, h);
    if (loop.empty())
        return false;
    vmath::Vector3f n(0.0f, 0.0f, 0.0f);
    for (HalfEdge* x : loop) {
        const vmath::Vector3f i = positionOf(x), j = positionOf(x->next);
        n.x += (i.y - j.y) * (i.z + j.z);
        n.y += (i.z - j.z) * (i.x + j.x);
        n.z += (i.x - j.x) * (i.y + j.y);
    }
    normalizeAbove(n, 0.001f);
    origin = positionOf(h);
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = -n.dotProduct(origin);
    return true;
}

bool segmentsCross2D(const float a[2], const float e[2], const float c[2], const float d[2])
{
    const float l = (c[0] - a[0]) * e[1] - (c[1] - a[1]) * e[0];
    const float den = e[1] * d[0] - e[0] * d[1];
    const bool parallel = std::fabs(den) < kTolerance;
    if (std::fabs(l) < kTolerance) {
        if (parallel)
            return true;
    } else if (parallel) {
        return false;
    }
    // a + s e = c + t d: t = ((a - c) x e) / (d x e), s = ((c - a) x d) / (e x d).
    const float t = -l / den;
    if (!(t >= kTolerance && t <= 1.0f - kTolerance))
        return false;
    const float s = -((a[0] - c[0]) * d[1] - d[0] * (a[1] - c[1])) / (e[0] * d[1] - e[1] * d[0]);
    return s >= kTolerance && s <= 1.0f - kTolerance;
}

bool triangulatePolygon(tovikHalfMesh* mesh, HalfEdge* h)
{
    if (h != nullptr && isTriangle(h))
        return false;
    std::vector<std::array<VertexID, 3>> triangles;
    if (h != nullptr && planEars(mesh, h, triangles)) {
        // Each triangle closes over one corner of what is left of the loop,
        // so every one of them finds its two loop edges free.
        for (const auto& t : triangles)
            if (mesh->addFace(-1, t[1], t[0], t[2], nullptr) < 0) {
                std::cout << "ERRO: diagonal nao encontrada" << std::endl;
                return true;
            }
        return false;
    }
    std::cout << "ERRO: diagonal nao encontrada" << std::endl;
    return true;
}
