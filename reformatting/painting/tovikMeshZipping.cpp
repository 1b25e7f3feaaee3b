/*
 * Joins two painted meshes by cutting the overlap out of one and stitching its new border to the
 * other. Each mesh is compared with the other's depth map to get a set of faces, the boundary loop
 * is searched for the places where it enters and leaves that set, and the smaller set is cut away
 * before the stitch. Meshes are changed in place without rollback, so after a failure the whole
 * list is retired rather than restored. Retired meshes stay alive in a static store, because a
 * merged mesh still uses records of the one it absorbed.
 */
#include "tovikMeshZipping.h"

#include "tovikControl.h"
#include "tovikCursorFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using HalfEdge = tovikHalfMesh::HalfEdge;
using Vertex = tovikHalfMesh::Vertex;

namespace {

// An edge has two half-edges, so a loop that visits each half-edge once stays below this bound: 30
// edges give 62 steps. A longer walk has met links that do not lead back to its start.
std::size_t walkBound(const tovikHalfMesh& mesh)
{
    return 2 * std::size_t(mesh.getEdgeCount()) + 2;
}

// The outer loop, a missing face and a null half-edge all give -1, so a membership test against a
// set of triangle ids treats them as outside the set.
int faceIdOf(const HalfEdge* h)
{
    return (h != nullptr && h->face != nullptr && h->face->type == tovikMeshFace::kTriangle) ? h->face->id : -1;
}

// Meshes taken off the list but possibly sharing records with listed ones.
std::vector<std::unique_ptr<tovikHalfMesh>>& retiredMeshes()
{
    // Built on first use and destroyed at program exit, which is when the retired meshes are
    // deleted.
    static std::vector<std::unique_ptr<tovikHalfMesh>> retired;
    return retired;
}

// Takes ownership, so a mesh may be handed over only once and has to leave the list along with it;
// a second entry would delete it twice.
void retire(tovikHalfMesh* mesh)
{
    if (mesh != nullptr)
        retiredMeshes().emplace_back(mesh);
}

// Triangles whose normal turns away from the paint viewer. A painted
// surface is a grid lifted from the window, so every one of its triangles
// faces the viewer; one that does not is folded over as seen from there.
int facesTurnedFromViewer(tovikHalfMesh* mesh, const tovikPaintView& view)
{
    std::vector<int> ids;
    mesh->getFaceIds(ids);
    int count = 0;
    for (int f : ids) {
        const float* geometry = static_cast<const float*>(mesh->getFGeneralPtr(f));
        // A face without geometry is not counted, nor is one with a zero normal, which
        // facesPaintViewer accepts.
        count += geometry != nullptr && !facesPaintViewer(geometry, view);
    }
    return count;
}

// A triangle whose area is below a millionth of its longest side squared.
bool hasZeroAreaTriangle(tovikHalfMesh* mesh, std::string& which)
{
    std::vector<int> ids, corners;
    mesh->getFaceIds(ids);
    for (int f : ids) {
        corners.clear();
        mesh->getFaceVertices(f, corners);
        const float* p[3] = {mesh->getVGeomPtr(corners[0])->position(), mesh->getVGeomPtr(corners[1])->position(),
                             mesh->getVGeomPtr(corners[2])->position()};
        double longest = 0.0;
        for (int k = 0; k < 3; ++k) {
            const float* a = p[k];
            const float* b = p[(k + 1) % 3];
            longest = std::max(longest, std::hypot(double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]));
        }
        // Twice the area is the longest side times the height on it, so the test is relative to
        // size: with a longest side of 10 the triangle fails at a height of 0.00001 or less. Using
        // <= also catches three coinciding corners, where both sides are 0.
        if (2.0 * mesh->triangleArea(corners[0], corners[1], corners[2]) <= 1e-6 * longest * longest) {
            which = "triangle " + std::to_string(f) + " has no area";
            return true;
        }
    }
    return false;
}

} // namespace

void projectToWindow(float x, float y, float z, const vmath::Matrix4f& matrix, const int viewport[4],
                     vmath::Vector3f& out)
{
    // Maps -1..1 to the viewport and to depth 0..1: with a viewport 200 wide starting at 10, c.x =
    // 0.5 gives 1.5 * 200 * 0.5 + 10 = 160. As c.w is not used, the matrix has to keep w at 1, as
    // an orthographic one does.
    const vmath::Vector4f c = matrix * vmath::Vector4f(x, y, z, 1.0f);
    out = vmath::Vector3f((c.x + 1.0f) * float(viewport[2]) * 0.5f + float(viewport[0]),
                          (c.y + 1.0f) * float(viewport[3]) * 0.5f + float(viewport[1]), (c.z + 1.0f) * 0.5f);
}

bool facesPaintViewer(const float* geometry, const tovikPaintView& view)
{
    const vmath::Vector3f n(geometry[6], geometry[7], geometry[8]);
    if (n.length() == 0.0f)
        return true;
    // The inverse transpose keeps a normal perpendicular to its surface even when the model-view
    // matrix scales the axes unequally.
    const vmath::Matrix4f normalMatrix = view.modelView.inverse().transpose();
    vmath::Vector3f turned = normalMatrix * n;
    const float length = turned.length();
    if (length > 0.0f)
        turned = turned / length;
    const vmath::Vector3f d(view.viewDirection[0], view.viewDirection[1], view.viewDirection[2]);
    // Negative means against the viewing direction, thus towards the viewer. A normal seen exactly
    // edge-on gives 0 and counts as turned away.
    return turned.dotProduct(d) < 0.0f;
}

bool edgeMeetsDepthMap(const float* p, const float* q, const float* depth, const tovikZipView& zip)
{
    const long long total = (long long)zip.width * zip.height;
    float t = 0.0f;
    // t goes from 0 to 0.9. Leaving q out costs nothing for a triangle, because
    // collectTransitionFaces passes the edges in a cycle and q is the first sample of the next
    // one.
    for (int sample = 0; sample < 10; ++sample, t += 0.1f) {
        vmath::Vector3f w;
        projectToWindow(p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2]), zip.paintMatrix,
                        zip.viewport, w);
        // A sample at w.x = 10.4 visits columns 9, 10 and 11.
        for (int i = int(w.x - 1.0f); float(i) <= w.x + 1.0f; ++i)
            for (int j = int(w.y - 1.0f); float(j) <= w.y + 1.0f; ++j) {
                const long long k = i + (long long)j * zip.width;
                // The range test on k has to come before the reads, since samples near the window
                // border reach past the map.
                if (k >= 0 && k < total && depth[k] < 1.0f && std::fabs(w.z - depth[k]) < 0.01f)
                    return true;
            }
    }
    return false;
}

void collectTransitionFaces(tovikHalfMesh* mesh, const float* otherDepth, const tovikZipView& zip, std::set<int>& faces)
{
    std::vector<int> ids, corners;
    mesh->getFaceIds(ids);
    for (int f : ids) {
        const float* geometry = static_cast<const float*>(mesh->getFGeneralPtr(f));
        if (geometry == nullptr || !facesPaintViewer(geometry, zip.view))
            continue;
        corners.clear();
        mesh->getFaceVertices(f, corners);
        const float* v[3] = {mesh->getVGeomPtr(corners[0])->position(), mesh->getVGeomPtr(corners[1])->position(),
                             mesh->getVGeomPtr(corners[2])->position()};
        if (edgeMeetsDepthMap(v[0], v[1], otherDepth, zip) || edgeMeetsDepthMap(v[1], v[2], otherDepth, zip)
            || edgeMeetsDepthMap(v[2], v[0], otherDepth, zip))
            faces.insert(f);
    }
}

// Looks through each boundary half-edge at the triangle behind it. If a loop e0..e5 has the
// triangles behind e2, e3 and e4 in the set, before becomes e1, after becomes e5 and the result is
// 2. Further transitions overwrite the pointers and raise the count, so the pointers are usable
// only when the count is 2. Places where the vertex normal turns from the viewer are passed over.
int findTransitions(tovikHalfMesh* mesh, const std::set<int>& faces, const tovikPaintView& view, HalfEdge*& before,
                    HalfEdge*& after)
{
    before = after = nullptr;
    int count = 0;
    HalfEdge* start = mesh->getOuterLoopHalfedge();
    auto inSet = [&](const HalfEdge* x) { return faces.count(faceIdOf(x->twin)) != 0; };
    const std::size_t bound = walkBound(*mesh);
    HalfEdge* h = start;
    for (std::size_t steps = 0; h != nullptr && steps < bound; ++steps) {
        if (facesPaintViewer(h->vertex->GeomPtr->values, view)) {
            if (inSet(h) && !inSet(h->prev)) {
                before = h->prev;
                ++count;
            } else if (inSet(h) && !inSet(h->next)) {
                after = h->next;
                ++count;
            }
        }
        h = h->next;
        if (h == start)
            break;
    }
    return count;
}

// Works in two phases: it first collects what goes and what stays and traces the new border, and
// only when that border proves complete does it relink and delete. Both before and after lie
// outside the band and survive as the anchors of the new boundary stretch.
int trimTransitionFaces(tovikHalfMesh* mesh, HalfEdge* before, HalfEdge* after, const std::set<int>& faces)
{
    std::set<tovikMeshEdge*> edgesToRemove;
    std::set<Vertex*> keep;
    std::set<Vertex*> bandVertices;
    // Edges between two band faces or on the old boundary are marked for removal. An edge shared
    // with a remaining triangle stays, and its start vertex is kept.
    for (int f : faces) {
        tovikMeshFace* face = mesh->getFace(f);
        if (face == nullptr || face->halfedge == nullptr)
            return 2;
        HalfEdge* h = face->halfedge;
        for (int side = 0; side < 3; ++side, h = h->next) {
            bandVertices.insert(h->vertex);
            const tovikMeshFace* g = h->twin->face;
            if (g != nullptr && g->type == tovikMeshFace::kTriangle && faces.count(g->id))
                edgesToRemove.insert(h->edge);
            else if (g != nullptr && g->type == tovikMeshFace::kTriangle)
                keep.insert(h->vertex);
            else
                edgesToRemove.insert(h->edge);
        }
    }
    keep.insert(before->next->vertex);
    keep.insert(after->vertex);

    // The new boundary runs along the band's inner border: at each vertex,
    // the outgoing half-edge of a band face whose twin lies outside the band.
    auto inBand = [&](const HalfEdge* x) { return faces.count(faceIdOf(x)) != 0; };
    std::vector<HalfEdge*> chain;
    Vertex* current = before->next->vertex;
    HalfEdge* reference = before->next;
    const std::size_t bound = walkBound(*mesh);
    for (std::size_t steps = 0; current != after->vertex; ++steps) {
        if (steps >= bound || reference == nullptr)
            break;
        HalfEdge* d = nullptr;
        HalfEdge* x = reference;
        // Turns round the current vertex by x->twin->next, which is again a half-edge leaving that
        // vertex, until one lies in the band with its twin outside. Starting from d->twin
        // continues the turn from the edge just followed.
        for (std::size_t turn = 0; turn < bound && x != nullptr; ++turn) {
            if (inBand(x) && !inBand(x->twin)) {
                d = x;
                break;
            }
            x = x->twin ? x->twin->next : nullptr;
            if (x == reference)
                break;
        }
        if (d == nullptr)
            break;
        chain.push_back(d);
        current->halfedge = d;
        current = d->next->vertex;
        reference = d->twin;
    }
    int onChain = 0;
    if (!chain.empty() && current == after->vertex) {
        std::set<Vertex*> visited;
        for (HalfEdge* d : chain)
            visited.insert(d->vertex);
        visited.insert(after->vertex);
        for (Vertex* v : visited)
            onChain += keep.count(v) != 0;
        after->vertex->halfedge = after;
    }
    // The chain must reach after and pass through every kept vertex. A band with a second,
    // separate inner border leaves kept vertices off the chain and ends here, before any next or
    // prev link is altered.
    if (chain.empty() || current != after->vertex || onChain != int(keep.size())) {
        std::cout << "Inconsistencia!" << std::endl;
        std::cout << "number vertices:" << onChain << " vNotRemove:" << keep.size() << std::endl;
        return 2;
    }

    before->next = chain.front();
    chain.front()->prev = before;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        chain[i]->next = chain[i + 1];
        chain[i + 1]->prev = chain[i];
    }
    chain.back()->next = after;
    after->prev = chain.back();
    // The chain's half-edges belonged to band faces and now become boundary, so their edges must
    // survive the removal below.
    for (HalfEdge* d : chain) {
        d->face = mesh->getOuterLoop();
        edgesToRemove.erase(d->edge);
    }
    // The former reference half-edge may be among those about to be removed, whereas before stays
    // on the loop.
    mesh->setOuterLoopHalfedge(before);
    for (int f : faces)
        mesh->removeFace(mesh->getFace(f));
    for (Vertex* v : bandVertices)
        if (!keep.count(v))
            mesh->removeVertex(v);
    for (tovikMeshEdge* e : edgesToRemove)
        mesh->removeEdge(e);
    return 0;
}

int zipMeshes(tovikHalfMesh* a, tovikHalfMesh* b, const float* depthOfA, const float* depthOfB, const tovikZipView& zip,
              tovikHalfMesh** merged, tovikHalfMesh** absorbed)
{
    std::set<int> sa, sb;
    collectTransitionFaces(a, depthOfB, zip, sa);
    collectTransitionFaces(b, depthOfA, zip, sb);
    HalfEdge *a1, *a2, *b1, *b2;
    const int ka = findTransitions(a, sa, zip.view, a1, a2);
    const int kb = findTransitions(b, sb, zip.view, b1, b2);
    if (ka != 2 || kb != 2 || !a1 || !a2 || !b1 || !b2) {
        std::cout << "Aviso: mais de dois vertices de transicao!!!" << std::endl;
        return kZipTransitions;
    }
    // The smaller set is cut; on a tie b is trimmed.
    const bool trimA = sa.size() < sb.size();
    tovikHalfMesh* trimmed = trimA ? a : b;
    if (trimTransitionFaces(trimmed, trimA ? a1 : b1, trimA ? a2 : b2, trimA ? sa : sb) != 0)
        return kZipInconsistentTrim;
    // Has to follow the trim, which relinks before->next: on the trimmed mesh this now yields the
    // first half-edge of the new border, on the other one the first half-edge of its untouched
    // band.
    a1 = a1->next;
    b1 = b1->next;
    smoothBoundaryRun(trimmed, trimA ? a1 : b1, trimA ? a2 : b2, 2);

    // Counted after the trim, so the mesh with more remaining faces takes in the other one; b does
    // on a tie.
    const bool mIsA = a->getNumFaces() > b->getNumFaces();
    tovikHalfMesh* m = mIsA ? a : b;
    tovikHalfMesh* n = mIsA ? b : a;
    // Taken before the stitch as a baseline, so that triangles already turned away in the inputs
    // do not cause a refusal.
    const int turnedBefore = facesTurnedFromViewer(a, zip.view) + facesTurnedFromViewer(b, zip.view);
    // stitchMeshes answers true on failure.
    if (stitchMeshes(m, n, mIsA ? a1 : b1, mIsA ? a2 : b2, mIsA ? b1 : a1, mIsA ? b2 : a2, zip.view))
        return kZipStitchFailed;
    // The joined surface must still be one: a pinched vertex, a triangle
    // folded over its neighbours or turned from the viewer, or a triangle of
    // no area made by the welds is refused like a failed stitch.
    m->computeNormals();
    // Acceptance rests on this text staying empty. The checks are chained, so a later one runs
    // only if the earlier ones passed and cannot overwrite their reason.
    std::string problem;
    if (m->checkConsistency(&problem) && !hasZeroAreaTriangle(m, problem)
        && facesTurnedFromViewer(m, zip.view) > turnedBefore)
        problem = "a triangle is turned away from the paint view";
    if (!problem.empty()) {
        std::cout << "Zip refused: " << problem << std::endl;
        return kZipStitchFailed;
    }
    if (merged)
        *merged = m;
    if (absorbed)
        *absorbed = n;
    return kZipJoined;
}

int zipLastTwoPaintedMeshes(int windowWidth, int windowHeight)
{
    std::vector<tovikHalfMesh*>& list = tovikControl::crMeshes;
    if (list.size() < 2)
        return kZipJoined;
    tovikControl::zipDone = true;
    tovikZipView zip;
    zip.viewport[0] = tovikControl::paintViewport[0];
    zip.viewport[1] = tovikControl::paintViewport[1];
    zip.viewport[2] = tovikControl::paintViewport[2];
    zip.viewport[3] = tovikControl::paintViewport[3];
    zip.width = windowWidth;
    zip.height = windowHeight;
    // Despite its name, this matrix is used forwards by projectToWindow, from model to window.
    zip.paintMatrix = tovikControl::paintInverseMatrix;
    zip.view.modelView = tovikControl::paintModelViewMatrix;
    for (int i = 0; i < 3; ++i)
        zip.view.viewDirection[i] = tovikControl::paintDepthRange[i];

    tovikHalfMesh* a = list[list.size() - 2];
    tovikHalfMesh* b = list.back();
    tovikHalfMesh *merged = nullptr, *absorbed = nullptr;
    int code = kZipTransitions;
    if (tovikControl::meshDepthBack != nullptr && tovikControl::meshDepthFront != nullptr && zip.width > 0
        && zip.height > 0)
        code = zipMeshes(a, b, tovikControl::meshDepthBack, tovikControl::meshDepthFront, zip, &merged, &absorbed);
    else
        std::cout << "Aviso: mais de dois vertices de transicao!!!" << std::endl;

    if (code == kZipJoined) {
        // The slot is written before pop_back, while size() - 2 still points at the older mesh:
        // [p, a, b] becomes [p, merged].
        list[list.size() - 2] = merged;
        list.pop_back();
        retire(absorbed);
        tovikControl::zipState = true;
        tovikControl::currentCRMesh = list.front();
    } else {
        // Read before the list is cleared. The pointer stays valid afterwards because the mesh is
        // retired, not deleted.
        tovikControl::currentCRMesh = list.front();
        for (tovikHalfMesh* mesh : list)
            retire(mesh);
        list.clear();
    }
    if (tovikControl::currentCRMesh != nullptr)
        tovikControl::currentCRMesh->computeNormals();
    tovikControl::zipDone = false;
    return code;
}

void appendPaintedMesh(tovikHalfMesh* mesh, const tovikCursorFrame& frame)
{
    tovikControl::meanSpacing = (float(frame.spacing(0)) + float(frame.spacing(1)) + float(frame.spacing(2))) / 3.0f;
    // These three values are read back as the viewing direction by zipLastTwoPaintedMeshes.
    tovikControl::paintDepthRange[0] = 0.0f;
    tovikControl::paintDepthRange[1] = 0.0f;
    tovikControl::paintDepthRange[2] = -1.0f;
    tovikControl::crMeshes.push_back(mesh);
    tovikControl::currentCRMesh = mesh;
    tovikControl::maxExtent = float(frame.largestExtent());
    tovikControl::cropActive = false;
}
