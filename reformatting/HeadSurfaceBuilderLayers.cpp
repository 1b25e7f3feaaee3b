// The automatic reformatting layers and the meninges fitting of
// HeadSurfaceBuilder: displacement along normals, Laplacian smoothing,
// snapshots, profile sampling, valley choice and the dura-mater estimate.

#include "HeadSurfaceBuilder.h"

#include "tovikAcquisition.h"
#include "tovikLayerRecorder.h"
#include "tovikProfileFunctions.h"
#include "tovikVolumeFrame.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

typedef tovikVolumeFrame Geometry;

// Takes a point from the normalised frame of the meshes to millimetres from the volume's corner.
// Profiles and moves are measured in millimetres, so the fitting converts here first and goes back
// through toNormalised.
void toMillimetres(const float n[3], const float d[3], const float s[3], const float r[3], float p[3])
{
    for (int i = 0; i < 3; ++i)
        p[i] = tovikCursorFrame::millimetresOnAxis(n[i], r[i], d[i], s[i]);
}

void toNormalised(const float p[3], const float d[3], const float s[3], const float r[3], float n[3])
{
    for (int i = 0; i < 3; ++i)
        n[i] = tovikCursorFrame::coordinateOfMillimetres(p[i], r[i], d[i], s[i]);
}

// The darkest valley by the rule of findMinimum; false when there is none.
bool chooseValley(const std::vector<float>& profile, const std::vector<int>& valleys, int& depth)
{
    int value = 0;
    // A negative index stands for "no valley". Depth is then set to 0, so a caller that ignores
    // the return value works with a depth of 0 mm.
    int index = -1;
    findMinimum(profile, valleys, value, index);
    depth = index < 0 ? 0 : index;
    return index >= 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Layers

int HeadSurfaceBuilder::buildAutomaticLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                                             std::vector<float>* triangleLayers, std::vector<float>* loopLayers,
                                             int& duraThickness, bool estimateThickness)
{
    const Geometry g(acquisition);
    std::vector<int> faces;
    const std::set<int> vertexSet = verticesOfFaces(mesh, faces);

    // record() is given only a layer number, so the recorder must have taken the boundary loop and
    // the faces before peelLayers starts. The peeling moves vertices and leaves the connectivity
    // alone, so one list serves every layer.
    tovikLayerRecorder recorder(triangleLayers, loopLayers, "HeadSurfaceBuilder::buildAutomaticLayers");
    recorder.takeOuterLoop(mesh);
    recorder.takeFaces(mesh, faces);

    // The lambda holds duraThickness by reference, so an estimate made during the fit reaches the
    // caller. It runs inside peelLayers, while the captured references are still valid.
    return peelLayers(mesh, vertexSet, g, recorder, 5.0f, 41.0f,
                      [&]() { fitMeninges(acquisition, mesh, duraThickness, estimateThickness); });
}

int HeadSurfaceBuilder::peelLayers(tovikHalfMesh& mesh, const std::set<int>& vertexSet, const tovikVolumeFrame& g,
                                   tovikLayerRecorder& recorder, float start, float range,
                                   const std::function<void()>& fit)
{
    // Layer 0 is recorded 5 mm outside the unfitted surface. The opposite move then brings the
    // vertices back, apart from rounding, so that the fit starts from the original head surface.
    displaceAlongNormals(mesh, vertexSet, 5.0f, g.s, g.r, g.d);
    recorder.record(0);
    displaceAlongNormals(mesh, vertexSet, -5.0f, g.s, g.r, g.d);
    fit();
    // The order matters: smoothing moves vertices without touching their normals, the normals are
    // then rebuilt from the smoothed surface, and the snapshot copies both. All later steps run
    // along these same normals, so their distances simply add up.
    laplacianSmooth(mesh, 2);
    mesh.computeNormals();
    takeSnapshot(mesh);

    // Layer k >= 1 lies (n - k) w mm along the normals from the fitted
    // surface, n w the start rounded up to whole steps: layer n lies on it.
    const float w = (g.s[0] + g.s[1] + g.s[2]) / 6.0f;
    // The small tolerance keeps a rounding error in start / w from adding a whole step. With 1 mm
    // voxels w is 0.5, so a start of 5 mm gives n = 10. With 0.9 mm voxels w is 0.45, 5 / 0.45 is
    // about 11.1, and n becomes 12, which starts 5.4 mm outside.
    const int n = w > 0.0f ? std::max(1, static_cast<int>(std::ceil(start / w - 1e-4f))) : 1;
    layerStep = w;
    zeroDepthLayer = n;
    // The surface goes out by n steps, and the loop steps inward before it records. Layer 1
    // therefore lies n - 1 steps outside and layer n on the fitted surface.
    displaceAlongNormals(mesh, vertexSet, float(n) * w, g.s, g.r, g.d);
    float sum = 0.0f;
    int k = 1;
    // With w = 0.5 and a range of 41 mm the body runs 82 times. Layer 82 then lies (82 - 10) * 0.5
    // = 36 mm under the fitted surface, and k ends at 83, which counts layer 0 too. A step of zero
    // records one layer and stops, where a test on the sum alone would never end.
    do {
        displaceAlongNormals(mesh, vertexSet, -w, g.s, g.r, g.d);
        recorder.record(k);
        sum += w;
        ++k;
    } while (sum < range && w > 0.0f);
    // The loop goes on past the last slot if the range asks for it, so the count is limited to the
    // slots that can hold a layer.
    return std::min(k, tovikControl::layerSlotCount);
}

int HeadSurfaceBuilder::buildAutomaticLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                                             tovikControl::LayerArray& triangleLayers,
                                             tovikControl::LayerArray& loopLayers)
{
    int thickness = tovikControl::duraThickness;
    // The last argument is the estimateThickness parameter: when skipMeasuring is true, the
    // thickness is estimated from the volume.
    const int count = buildAutomaticLayers(acquisition, mesh, triangleLayers.data(), loopLayers.data(), thickness,
                                           tovikControl::skipMeasuring);
    tovikControl::duraThickness = thickness;
    tovikControl::pickedPoints.clear();
    tovikControl::crLayerCount = count;
    // layerStep and zeroDepthLayer are set by peelLayers, so they can be copied to the shared
    // state only after the build has returned.
    tovikControl::depthStep = layerStep;
    tovikControl::crZeroDepthLayer = zeroDepthLayer;
    return count;
}

// The distance is in true millimetres only while the normals have unit length. Positive values
// move outward and negative ones inward. Nothing holds a vertex inside the volume, and the normals
// stay as they were, so a move by -distance undoes one by +distance apart from rounding.
void HeadSurfaceBuilder::displaceAlongNormals(tovikHalfMesh& mesh, const std::set<int>& vertexSet, float distance,
                                              const float spacing[3], const float aspect[3], const float dims[3])
{
    for (int id : vertexSet) {
        VertexGeometry* geometry = mesh.getVGeomPtr(id);
        if (!geometry)
            continue;
        float* n = geometry->position();
        const float* N = geometry->normal();
        for (int i = 0; i < 3; ++i) {
            float p = tovikCursorFrame::millimetresOnAxis(n[i], aspect[i], dims[i], spacing[i]);
            p = p + N[i] * distance;
            n[i] = tovikCursorFrame::coordinateOfMillimetres(p, aspect[i], dims[i], spacing[i]);
        }
    }
}

std::set<int> HeadSurfaceBuilder::verticesOfFaces(tovikHalfMesh& mesh, std::vector<int>& faces)
{
    faces.clear();
    mesh.getFaceIds(faces);
    // Neighbouring faces share corners. The set keeps each vertex once, so a displacement over it
    // moves no vertex twice.
    std::set<int> ids;
    for (int id : faces) {
        std::vector<int> corners;
        mesh.getFaceVertices(id, corners);
        ids.insert(corners.begin(), corners.end());
    }
    return ids;
}

void HeadSurfaceBuilder::laplacianSmooth(tovikHalfMesh& mesh, int passes)
{
    std::vector<int> faces;
    const std::set<int> ids = verticesOfFaces(mesh, faces);
    std::vector<tovikMeshVertex*> vertices;
    for (int id : ids)
        vertices.push_back(mesh.getVertex(id));
    // Upper limit for the walk round one vertex: two half-edges per edge, plus a margin. It ends a
    // walk that never comes back to its starting half-edge.
    const size_t bound = 2 * static_cast<size_t>(mesh.getEdgeCount()) + 2;
    // The new positions are collected here and written only after the whole pass, so each mean is
    // taken from the old positions and the result does not depend on the vertex order.
    std::vector<std::array<float, 3>> means(vertices.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < vertices.size(); ++k) {
            tovikMeshHalfEdge* start = vertices[k]->halfedge;
            float sum[3] = {0, 0, 0};
            int count = 0;
            tovikMeshHalfEdge* h = start;
            for (size_t steps = 0; h && steps < bound; ++steps) {
                // h leaves the vertex being smoothed, so the origin of h->next is the neighbour at
                // its other end.
                const float* p = h->next->vertex->GeomPtr->position();
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                ++count;
                // Going through the twin turns to the next half-edge leaving the same vertex. No
                // null test is made on the twin, so every half-edge reached here needs one, those
                // on the boundary included.
                h = h->twin->next;
                if (h == start)
                    break;
            }
            // A vertex without a half-edge has no neighbours and keeps its place, which also
            // avoids a division by zero.
            const float* own = vertices[k]->GeomPtr->position();
            for (int i = 0; i < 3; ++i)
                means[k][i] = count ? sum[i] / count : own[i];
        }
        for (size_t k = 0; k < vertices.size(); ++k) {
            float* p = vertices[k]->GeomPtr->position();
            p[0] = means[k][0];
            p[1] = means[k][1];
            p[2] = means[k][2];
        }
    }
}

// Copies every vertex id the mesh reports, not only the corners of active faces. Both maps are
// emptied first, so no ids from an earlier mesh remain.
void HeadSurfaceBuilder::takeSnapshot(tovikHalfMesh& mesh)
{
    positionSnapshot.clear();
    normalSnapshot.clear();
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        const VertexGeometry* g = mesh.getVGeomPtr(id);
        Block position{};
        Block normal{};
        for (int i = 0; i < 3; ++i) {
            position[i] = (*g)[i];
            normal[i] = (*g)[6 + i];
        }
        positionSnapshot[id] = position;
        normalSnapshot[id] = normal;
    }
}

// ---------------------------------------------------------------------------
// Meninges

std::vector<float> HeadSurfaceBuilder::sampleProfile(const std::uint16_t* blurred, const float p[3],
                                                     const float normal[3], int count, const float dims[3],
                                                     const float spacing[3])
{
    std::vector<float> profile;
    for (int C = 0; C < count; ++C) {
        long v[3];
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            // C counts millimetres against the outward normal, which means into the head. With p =
            // 10, normal 1, spacing 2 and C = 3, q is 7 and x is 3.5, so voxel 3 is read.
            const float q = p[i] - float(C) * normal[i];
            const float x = (q / (spacing[i] * dims[i])) * dims[i];
            // Less than a voxel outside the lower faces still reads voxel 0;
            // anything further out (or not a number) is skipped.
            inside = std::isfinite(x) && x > -1.0f && x < dims[i];
            // The conversion to long is made only for values already found in range, because
            // converting a NaN or a huge float is undefined. Values between -1 and 0 truncate to
            // voxel 0.
            v[i] = inside ? static_cast<long>(x) : 0;
            inside = inside && v[i] >= 0 && v[i] < static_cast<long>(dims[i]);
        }
        // A skipped sample leaves no placeholder. The profile can be shorter than count, and entry
        // k is the sample at k mm only when none before it was skipped.
        if (!inside)
            continue;
        const long dx = static_cast<long>(dims[0]);
        const long dy = static_cast<long>(dims[1]);
        // Samples are stored with x running fastest, then y, then z.
        profile.push_back(static_cast<float>(blurred[v[0] + dx * v[1] + dx * dy * v[2]]));
    }
    return profile;
}

std::unique_ptr<std::uint16_t[]> HeadSurfaceBuilder::blurForMeninges(const tovikAcquisition& acquisition)
{
    if (!acquisition.getData())
        return nullptr;
    const Geometry g(acquisition);
    float sigma[3];
    int radius[3];
    millimetreBlurInVoxels(g.s, 2.0f, 4.0f, sigma, radius);
    return std::unique_ptr<std::uint16_t[]>(gaussianBlurVolume(acquisition.getData(), acquisition.getDimensions(0),
                                                               acquisition.getDimensions(1),
                                                               acquisition.getDimensions(2), sigma, radius));
}

void HeadSurfaceBuilder::fitMeninges(const tovikAcquisition& acquisition, tovikHalfMesh& mesh, int& duraThickness,
                                     bool estimateThickness)
{
    const Geometry g(acquisition);
    // Without samples the mesh and the thickness are left as they are.
    if (!acquisition.getData()) {
        std::cerr << "HeadSurfaceBuilder::fitMeninges -> the volume has no samples" << std::endl;
        return;
    }
    const std::unique_ptr<std::uint16_t[]> blurred = blurForMeninges(acquisition);
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    const std::set<int> vertexSet(ids.begin(), ids.end());
    // The estimate must come before the loop below, since it reads its profiles from the unfitted
    // positions. Each vertex is then fitted from its own position and normal alone, so their order
    // does not matter.
    if (estimateThickness)
        duraThickness = estimateDuraThickness(mesh, vertexSet, blurred.get(), g.d, g.s, g.r, duraThickness);
    fittedDuraThickness = duraThickness;
    for (int id : vertexSet)
        fitVertexToMeninges(blurred.get(), mesh, id, g.d, g.s, g.r, duraThickness);
}

void HeadSurfaceBuilder::fitMeninges(const tovikAcquisition& acquisition, tovikHalfMesh& mesh)
{
    tovikControl::pickedPoints.clear();
    int thickness = tovikControl::duraThickness;
    fitMeninges(acquisition, mesh, thickness, tovikControl::skipMeasuring);
    tovikControl::duraThickness = thickness;
}

void HeadSurfaceBuilder::fitVertexToMeninges(const std::uint16_t* blurred, tovikHalfMesh& mesh, VertexID id,
                                             const float dims[3], const float spacing[3], const float aspect[3],
                                             int duraThickness)
{
    tovikMeshVertex* v = mesh.getVertex(id);
    if (!v || !v->GeomPtr)
        return;
    float* n = v->GeomPtr->position();
    const float* N = v->GeomPtr->normal();
    float p[3];
    toMillimetres(n, dims, spacing, aspect, p);
    // 51 samples cover depths from 0 to 50 mm, so a valley index can be used directly as a depth
    // in millimetres.
    std::vector<float> profile = sampleProfile(blurred, p, N, 51, dims, spacing);
    smoothProfile(profile);
    std::vector<int> peaks;
    std::vector<int> valleys;
    float percentile = 0.0f;
    findProfileExtrema(profile, peaks, valleys, percentile);
    int depth = 0;
    if (chooseValley(profile, valleys, depth))
        v->fitFound = 1;
    // Stores the valley depth before it is limited, or the thickness when no valley was found, so
    // later steps can tell how far the valley really lay.
    v->fitValues[0] = v->fitFound ? float(depth) : float(duraThickness);
    // With a thickness of 8 mm, a valley at 6 moves the vertex by 6; one at 12 moves it by 8 and
    // tags it. An empty profile also gives a tagged move by the full thickness. A profile with
    // samples but no valley leaves the vertex where it is.
    if (float(depth) > float(duraThickness) || profile.empty()) {
        v->tagged = 1;
        depth = duraThickness;
    }
    for (int i = 0; i < 3; ++i)
        p[i] = p[i] - float(depth) * N[i];
    toNormalised(p, dims, spacing, aspect, n);
}

void HeadSurfaceBuilder::findProfileExtrema(const std::vector<float>& profile, std::vector<int>& peaks,
                                            std::vector<int>& valleys, float& percentile)
{
    const int count = static_cast<int>(profile.size());
    std::vector<float> sorted(profile);
    std::sort(sorted.begin(), sorted.end());
    percentile = 0.0f;
    if (count > 0) {
        // For 51 samples this picks sorted[20]. Only valleys at or below that value count, which
        // leaves out dips between bright samples.
        int at = static_cast<int>(static_cast<float>(count) * 0.4f);
        at = std::min(at, count - 1);
        percentile = sorted[at];
    }
    peaks.clear();
    valleys.clear();
    if (count <= 2)
        return;
    // The state remembers the last slope across equal samples, so a flat top or bottom is reported
    // once, at its last sample: 3 5 5 2 gives a peak at index 2. The first and last samples are
    // never reported.
    enum State { Neutral, Rising, Falling } state = Neutral;
    for (int i = 1; i + 1 < count; ++i) {
        const float p = profile[i - 1];
        const float c = profile[i];
        const float q = profile[i + 1];
        switch (state) {
        case Neutral:
            if (c > p) {
                if (c > q)
                    peaks.push_back(i);
                else
                    state = Rising;
            } else if (c < p) {
                if (c < q) {
                    if (c <= percentile)
                        valleys.push_back(i);
                } else {
                    state = Falling;
                }
            }
            break;
        case Rising:
            if (c > q && c >= p) {
                peaks.push_back(i);
                state = Neutral;
            }
            break;
        case Falling:
            if (c < q && c <= p) {
                // A valley above the percentile is dropped, but the state still returns to Neutral
                // so that the next slope is followed afresh. For 9 4 2 5 8 the percentile is 5 and
                // the valley at index 2 is kept.
                if (c <= percentile)
                    valleys.push_back(i);
                state = Neutral;
            }
            break;
        }
    }
}

int HeadSurfaceBuilder::estimateDuraThickness(tovikHalfMesh& mesh, const std::set<int>& vertexSet,
                                              const std::uint16_t* blurred, const float dims[3], const float spacing[3],
                                              const float aspect[3], int fallback)
{
    int count = 0;
    float sum = 0.0f;
    for (int id : vertexSet) {
        const VertexGeometry* g = mesh.getVGeomPtr(id);
        // Float 10 is the polar angle, so only vertices round the top of the head take part. The
        // negated test also rejects an angle that is not a number.
        if (!g || !((*g)[10] < 60.0f))
            continue;
        ++count;
        float p[3];
        toMillimetres(g->position(), dims, spacing, aspect, p);
        std::vector<float> profile = sampleProfile(blurred, p, g->normal(), 41, dims, spacing);
        smoothProfile(profile);
        std::vector<int> peaks;
        std::vector<int> valleys;
        findPeaksAndValleys(profile, peaks, valleys);
        int depth = 0;
        // A vertex without a valley still counts, with depth 0, and lowers the mean: depths 6, 8
        // and 0 give 14 / 3, which is truncated to 4 mm.
        chooseValley(profile, valleys, depth);
        sum += float(depth);
    }
    if (count == 0) {
        // No vertex near the top of the head: keep the thickness as it was.
        std::cerr << "HeadSurfaceBuilder::estimateDuraThickness -> no vertex above 60 degrees; "
                     "the thickness stays "
                  << fallback << " mm" << std::endl;
        return fallback;
    }
    return static_cast<int>(sum / float(count));
}
