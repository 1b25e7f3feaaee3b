#include "tovikLoopFilling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <iostream>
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
    // Each cut closes one triangle and shortens the loop by one, so a loop
    // of k half-edges needs k - 2 cuts; the bound only guards a broken mesh.
    const std::size_t bound = walkBound(*mesh);
    for (std::size_t cut = 0; cut <= bound; ++cut) {
        if (h == nullptr)
            break;
        if (isTriangle(h))
            return false;
        const std::vector<HalfEdge*> loop = loopOf(*mesh, h);
        float plane[4];
        vmath::Vector3f origin;
        if (loop.empty() || !loopPlane(mesh, h, plane, origin))
            break;
        const vmath::Vector3f n(plane[0], plane[1], plane[2]);
        auto project = [&](const vmath::Vector3f& p) { return p - n * (p - origin).dotProduct(n); };

        vmath::Vector3f axis1 = project(positionOf(h->next)) - origin;
        normalizeAbove(axis1, 0.001f);
        vmath::Vector3f axis2 = n.crossProduct(axis1);
        normalizeAbove(axis2, FLT_MIN);
        auto inFrame = [&](const HalfEdge* x) {
            const vmath::Vector3f p = project(positionOf(x));
            return vmath::Vector3f(axis1.dotProduct(p), axis2.dotProduct(p), n.dotProduct(p));
        };

        std::vector<std::pair<float, HalfEdge*>> corners;
        corners.reserve(loop.size());
        for (HalfEdge* x : loop) {
            const vmath::Vector3f P = inFrame(x), Q = inFrame(x->next), R = inFrame(x->prev);
            vmath::Vector3f e = Q - P, f = R - P;
            normalizeAbove(e, FLT_MIN);
            normalizeAbove(f, FLT_MIN);
            const float cosine = std::clamp(e.dotProduct(f), -1.0f, 1.0f);
            float angle = float(std::acos(cosine) * 180.0 / 3.141592653589793);
            vmath::Vector3f cross = e.crossProduct(f);
            normalizeAbove(cross, FLT_MIN);
            if (cross.z < 0.0f)
                angle = 360.0f - angle;
            corners.emplace_back(angle, x);
        }
        std::stable_sort(corners.begin(), corners.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        HalfEdge* chosen = nullptr;
        for (const auto& corner : corners) {
            HalfEdge* x = corner.second;
            const vmath::Vector3f P = inFrame(x), Q = inFrame(x->next), N = inFrame(x->next->next);
            const float p[2] = {P.x, P.y}, e[2] = {Q.x - P.x, Q.y - P.y};
            const float q[2] = {Q.x, Q.y}, d[2] = {N.x - Q.x, N.y - Q.y};
            if (!segmentsCross2D(p, e, q, d)) {
                chosen = x;
                break;
            }
        }
        if (chosen == nullptr)
            break;
        HalfEdge* following = chosen->next;
        if (mesh->addFace(-1, chosen->vertex->id, chosen->prev->vertex->id, chosen->next->vertex->id, nullptr) < 0)
            break;
        h = following;
    }
    std::cout << "ERRO: diagonal nao encontrada" << std::endl;
    return true;
}
