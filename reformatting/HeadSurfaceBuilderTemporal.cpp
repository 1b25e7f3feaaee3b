// The temporal-region layers of HeadSurfaceBuilder: the region between the
// two picked points is cut out of the head surface (its faces deactivated,
// not removed), the boundary of what remains is traced once, and the layers
// are peeled like the automatic ones, deeper and from further out.

#include "HeadSurfaceBuilder.h"

#include "tovikAcquisition.h"
#include "tovikLayerRecorder.h"
#include "tovikTemporalRegion.h"
#include "tovikVolumeFrame.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// A cut leaves its faces in the mesh with type kTriangle, so the type alone cannot tell them from
// the surface that remains; the active flag does.
bool isActiveTriangle(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kTriangle && face->active;
}

bool isOuter(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kOuterLoop;
}

// No walk over a consistent mesh takes more steps than it has half-edges.
size_t walkBound(const tovikHalfMesh& mesh)
{
    // An edge has two half-edges, so a turn about a vertex or a trip round the boundary fits
    // within this count: 3 edges allow 8 steps. Broken twin or next links would otherwise loop for
    // ever.
    return 2 * static_cast<size_t>(mesh.getEdgeCount()) + 2;
}

} // namespace

// Cuts the region, traces what remains and hands the peeling to peelLayers, whose count is
// returned. Returns 0 when there are fewer than two points, no samples or no usable cut.
// duraThickness goes in as the starting value and comes back changed if the fitting estimates it.
int HeadSurfaceBuilder::buildTemporalLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                                            std::vector<float>* triangleLayers, std::vector<float>* loopLayers,
                                            const std::vector<std::array<float, 3>>& pickedPoints, int& duraThickness,
                                            bool estimateThickness, const std::string& vertexFile)
{
    if (pickedPoints.size() < 2) {
        std::cerr << "HeadSurfaceBuilder::buildTemporalLayers -> two picked points bound the "
                     "temporal region, "
                  << pickedPoints.size() << " given; nothing built" << std::endl;
        return 0;
    }
    if (!acquisition.getData()) {
        std::cerr << "HeadSurfaceBuilder::buildTemporalLayers -> the volume has no samples; "
                     "nothing built"
                  << std::endl;
        return 0;
    }
    const tovikVolumeFrame g(acquisition);

    // Face list and displacement set, taken before the region is cut: the
    // region's vertices move with the others but are never recorded.
    std::vector<int> faces;
    const std::set<int> vertexSet = verticesOfFaces(mesh, faces);

    // The cursor's frame is the mesh frame (axis i spans -r_i .. r_i).
    float first[3];
    float second[3];
    for (int i = 0; i < 3; ++i) {
        first[i] = pickedPoints[0][i];
        second[i] = pickedPoints[1][i];
    }
    tovikTemporalRegion region;
    std::vector<int> boundaryIds;
    if (!cutTemporalRegion(mesh, vertexSet, first, second, region, boundaryIds))
        return 0;

    tovikLayerRecorder recorder(triangleLayers, loopLayers, "HeadSurfaceBuilder::buildTemporalLayers");
    recorder.takeLoop(mesh, boundaryIds);
    recorder.takeFaces(mesh, faces);

    // The fitting is passed as a callback, so peelLayers decides when it runs. It captures by
    // reference, which is how a new duraThickness reaches the caller.
    return peelLayers(mesh, vertexSet, g, recorder, 7.0f, 60.0f, [&]() {
        fitMeningesTemporal(acquisition, mesh, vertexSet, region, duraThickness, estimateThickness, vertexFile);
    });
}

int HeadSurfaceBuilder::buildTemporalLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                                            tovikControl::LayerArray& triangleLayers,
                                            tovikControl::LayerArray& loopLayers)
{
    std::vector<std::array<float, 3>> points;
    for (const vmath::Vector4f& p : tovikControl::pickedPoints)
        if (points.size() < 2)
            points.push_back({p.x, p.y, p.z});
    int thickness = tovikControl::duraThickness;
    const int count = buildTemporalLayers(acquisition, mesh, triangleLayers.data(), loopLayers.data(), points,
                                          thickness, tovikControl::skipMeasuring);
    tovikControl::duraThickness = thickness;
    // A run that built nothing leaves the previous count, step and zero-depth layer in place; the
    // thickness above is written back either way.
    if (count > 0) {
        tovikControl::crLayerCount = count;
        tovikControl::depthStep = layerStep;
        tovikControl::crZeroDepthLayer = zeroDepthLayer;
    }
    return count;
}

// Turns the two points into an angular sector and deactivates the faces that touch it. When the
// trace fails, the faces switched off here are switched on again and the result is false, though
// region has been overwritten by then.
bool HeadSurfaceBuilder::cutTemporalRegion(tovikHalfMesh& mesh, const std::set<int>& vertexSet,
                                           const float firstPoint[3], const float secondPoint[3],
                                           tovikTemporalRegion& region, std::vector<int>& boundaryIds)
{
    // Nearest vertices, ascending ids, the first of equally near ones.
    VertexID a = -1;
    VertexID b = -1;
    float nearestA = 1e6f;
    float nearestB = 1e6f;
    auto distance = [](const float* p, const float* q) {
        const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        return static_cast<float>(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
    };
    for (int id : vertexSet) {
        const VertexGeometry* geometry = mesh.getVGeomPtr(id);
        if (!geometry)
            continue;
        const float da = distance(geometry->position(), firstPoint);
        const float db = distance(geometry->position(), secondPoint);
        if (da < nearestA) {
            nearestA = da;
            a = id;
        }
        if (db < nearestB) {
            nearestB = db;
            b = id;
        }
    }
    if (a < 0 || b < 0) {
        std::cerr << "HeadSurfaceBuilder::cutTemporalRegion -> no surface vertex near the picked "
                     "points"
                  << std::endl;
        return false;
    }
    const VertexGeometry& ga = *mesh.getVGeomPtr(a);
    const VertexGeometry& gb = *mesh.getVGeomPtr(b);
    // Entries 9 and 10 of the vertex geometry are its azimuth and polar angle in degrees. The
    // sector is bounded by the angles of the two vertices found, not by those of the picked points
    // themselves.
    region = tovikTemporalRegion::fromBoundingAngles(ga[9], ga[10], gb[9], gb[10]);

    std::set<int> removed;
    // One corner inside the region is enough to remove a face, so the cut reaches a little beyond
    // the sector and its edge follows whole triangles.
    for (int id : vertexSet) {
        const VertexGeometry* geometry = mesh.getVGeomPtr(id);
        if (geometry && region.contains((*geometry)[9], (*geometry)[10]))
            collectVertexFaces(mesh, id, removed);
    }
    if (removed.empty()) {
        std::cerr << "HeadSurfaceBuilder::cutTemporalRegion -> no vertex lies in the temporal "
                     "region (azimuth "
                  << region.minAzimuth << " to " << region.maxAzimuth << ", polar angle " << region.minPolar
                  << " to 180)" << std::endl;
        return false;
    }
    // Has to come before the trace, which tells the kept side from the cut side by this flag.
    for (int id : removed)
        mesh.getFace(id)->active = 0;
    boundaryIds.clear();
    if (!traceRegionBoundary(removed, boundaryIds, mesh)) {
        for (int id : removed)
            mesh.getFace(id)->active = 1;
        return false;
    }
    return true;
}

// Adds the triangles round a vertex to faceSet, which is not cleared, so calls for several
// vertices accumulate. Deactivated triangles are included too; a caller that wants the remaining
// surface has to filter them.
void HeadSurfaceBuilder::collectVertexFaces(tovikHalfMesh& mesh, VertexID id, std::set<int>& faceSet)
{
    tovikMeshVertex* v = mesh.getVertex(id);
    if (!v || !v->halfedge)
        return;
    const size_t bound = walkBound(mesh);
    tovikMeshHalfEdge* h = v->halfedge;
    for (size_t steps = 0; steps < bound; ++steps) {
        if (h->face && h->face->type == tovikMeshFace::kTriangle)
            faceSet.insert(h->face->id);
        // The twin ends at this vertex, so the half-edge after it starts here again. The outer
        // loop has half-edges as well, which lets the turn pass across the open border and come
        // full circle.
        h = h->twin->next;
        if (h == v->halfedge)
            break;
    }
}

// Lists the new boundary as vertex ids in order, first along the cut, then along what is left of
// the old loop. The removed faces must already be inactive. boundaryIds is appended to on success
// and untouched on failure.
bool HeadSurfaceBuilder::traceRegionBoundary(const std::set<int>& removedFaces, std::vector<int>& boundaryIds,
                                             tovikHalfMesh& mesh)
{
    const char* const where = "HeadSurfaceBuilder::traceRegionBoundary -> ";

    // The ends of the notch on the old boundary: startEdge, the first
    // boundary half-edge across which a removed face lies, and endEdge, the
    // first one after the run with an active face across it again.
    tovikMeshHalfEdge* startEdge = nullptr;
    tovikMeshHalfEdge* endEdge = nullptr;
    // A single notch gives two hits, one at either end of its run along the old boundary; a notch
    // one triangle wide can give both from the same edge.
    int hits = 0;
    for (int id : removedFaces) {
        tovikMeshFace* face = mesh.getFace(id);
        if (!face || !face->halfedge)
            continue;
        tovikMeshHalfEdge* h = face->halfedge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            if (!isOuter(h->twin->face))
                continue;
            tovikMeshHalfEdge* t = h->twin;
            if (isActiveTriangle(t->next->twin->face)) {
                ++hits;
                endEdge = t->next;
            }
            if (isActiveTriangle(t->prev->twin->face)) {
                ++hits;
                startEdge = t;
            }
        }
        if (hits == 2)
            break;
    }
    // An end stays null when the removed faces do not reach the old boundary, or when they take
    // all of it so that no active face is left beside them.
    if (!startEdge || !endEdge) {
        std::cerr << where
                  << "the temporal region does not cut a notch into the lower edge of the "
                     "surface; nothing removed"
                  << std::endl;
        return false;
    }

    std::vector<int> loop;
    std::set<int> listed;
    const size_t bound = walkBound(mesh);
    size_t steps = 0;
    auto fail = [&](const char* why) {
        std::cerr << where << why << "; nothing removed" << std::endl;
        return false;
    };
    auto append = [&](const tovikMeshVertex* v) {
        loop.push_back(v->id);
        // False for a vertex already listed: the boundary would touch itself there and no longer
        // be a simple ring.
        return listed.insert(v->id).second;
    };

    // Along the inner edge of the notch: turn about each vertex until an
    // active face lies across, then step to the next vertex.
    tovikMeshHalfEdge* e = startEdge;
    append(e->vertex);
    for (;;) {
        // Moving to twin->next keeps the start vertex and swings across one removed face at a
        // time. When the loop ends, e lies on the cut side with the kept surface across it, so it
        // is a piece of the new boundary.
        while (!isActiveTriangle(e->twin->face)) {
            e = e->twin->next;
            if (++steps > bound)
                return fail("the walk round the notch does not close");
        }
        e = e->next;
        if (++steps > bound)
            return fail("the walk round the notch does not close");
        if (!append(e->vertex))
            return fail("the cut leaves a vertex on the boundary twice");
        // The end vertex has just been appended, which is why the second walk begins at
        // endEdge->next; it stops before startEdge, whose vertex came first.
        if (e->vertex == endEdge->vertex)
            break;
    }
    // Back along the untouched part of the old boundary.
    for (e = endEdge->next; e != startEdge; e = e->next) {
        if (++steps > bound)
            return fail("the old boundary does not lead back to the notch");
        if (!append(e->vertex))
            return fail("the cut leaves a vertex on the boundary twice");
    }
    boundaryIds.insert(boundaryIds.end(), loop.begin(), loop.end());
    return true;
}
