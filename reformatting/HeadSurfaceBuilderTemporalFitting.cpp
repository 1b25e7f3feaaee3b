// The meninges fitting of the temporal mode (HeadSurfaceBuilder): every
// vertex is fitted as in the automatic mode, then the flanks beside the cut
// region are reworked. Flank faces are classified by brightness on the
// blurred volume, dark and bright regions are grown over them, the flank
// vertices are sorted into bands and each band is moved by its own rule.
//
// Moving a vertex inward by t mm: p - t N with p in millimetres from the
// volume's corner and N its unit normal, written back in the normalised
// frame. Azimuths are compared unwrapped about the region (see
// tovikTemporalRegion), so a region through azimuth 0 is handled like any
// other.

#include "HeadSurfaceBuilder.h"

#include "tovikAcquisition.h"
#include "tovikAtomicFile.h"
#include "tovikProfileFunctions.h"
#include "tovikTemporalRegion.h"
#include "tovikVolumeFrame.h"

#include <array>
#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <memory>

namespace {

bool isActiveTriangle(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kTriangle && face->active;
}

size_t walkBound(const tovikHalfMesh& mesh)
{
    return 2 * static_cast<size_t>(mesh.getEdgeCount()) + 2;
}

// Works in millimetres because the conversion differs per axis, then writes back. A negative t
// moves the vertex outward, which limitFlankDepths relies on. The stored normal is used as it
// stands and not recomputed.
void moveInward(tovikMeshVertex& v, float t, const tovikVolumeFrame& g)
{
    float* n = v.GeomPtr->position();
    const float* N = v.GeomPtr->normal();
    for (int i = 0; i < 3; ++i)
        n[i] = g.toNormalised(g.toMillimetres(n[i], i) - t * N[i], i);
}

// Calls visit(neighbour) for the origin of h.next over v's outgoing
// half-edges; stops early when visit returns true, and returns whether it did.
template <typename Visit> bool anyNeighbour(tovikHalfMesh& mesh, const tovikMeshVertex* v, Visit visit)
{
    if (!v || !v->halfedge)
        return false;
    const size_t bound = walkBound(mesh);
    const tovikMeshHalfEdge* h = v->halfedge;
    for (size_t steps = 0; steps < bound; ++steps) {
        if (visit(h->next->vertex->id))
            return true;
        h = h->twin->next;
        if (h == v->halfedge)
            break;
    }
    return false;
}

const char* const kFitting = "HeadSurfaceBuilder::fitMeningesTemporal -> ";

} // namespace

// Order matters: the flanks and old positions are taken first, then the vertices are fitted, the
// nearly finished ones completed, and the flanks grown, sorted and moved before the depth limit
// and the vertex list see the final positions. The steps pass state through the vertices: tagged
// marks them for reworking, and fitValues[0] holds the depth that the rules compare with the
// thickness.
void HeadSurfaceBuilder::fitMeningesTemporal(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                                             const std::set<int>& vertexSet, const tovikTemporalRegion& region,
                                             int& duraThickness, bool estimateThickness, const std::string& vertexFile)
{
    if (!acquisition.getData()) {
        std::cerr << kFitting << "the volume has no samples" << std::endl;
        return;
    }
    const tovikVolumeFrame g(acquisition);
    const std::vector<int> flanks = collectFlankVertices(mesh, vertexSet, region, 30.0f);
    const std::unique_ptr<std::uint16_t[]> blurred = blurForMeninges(acquisition);

    // The corners of the faces that getFaceIds lists. collectNotchBorder later takes a flank
    // vertex with a neighbour outside this set to lie on the edge of the notch.
    std::set<int> activeSet;
    {
        std::vector<int> faces;
        mesh.getFaceIds(faces);
        for (int id : faces) {
            std::vector<int> corners;
            mesh.getFaceVertices(id, corners);
            activeSet.insert(corners.begin(), corners.end());
        }
    }
    if (estimateThickness)
        duraThickness = estimateDuraThickness(mesh, activeSet, blurred.get(), g.d, g.s, g.r, duraThickness);
    fittedDuraThickness = duraThickness;
    // Where every active vertex lay before the fitting: the flank depths are
    // counted from there.
    std::map<int, std::array<float, 3>> unfitted;
    for (int id : activeSet) {
        const float* n = mesh.getVGeomPtr(id)->position();
        unfitted[id] = {g.toMillimetres(n[0], 0), g.toMillimetres(n[1], 1), g.toMillimetres(n[2], 2)};
    }
    for (int id : vertexSet)
        fitVertexToMeninges(blurred.get(), mesh, id, g.d, g.s, g.r, duraThickness);
    // The limit is a fifth of the thickness cut to a whole number: 14 gives 2, while 4 gives 0,
    // which lets through an exact match alone.
    completeClampedVertices(mesh, activeSet, g, duraThickness, static_cast<int>(float(duraThickness) * 0.2f));

    std::set<int> sides[2];
    if (flanks.empty()) {
        std::cerr << kFitting
                  << "no surface vertex lies beside the temporal region; the flanks keep the "
                     "plain fitting"
                  << std::endl;
    } else {
        splitFlanks(mesh, flanks, region, sides[0], sides[1]);
        const int threshold = computeBrightThreshold(blurred.get(), g.d);
        growFlankRegion(mesh, sides[0], g, blurred.get(), threshold, region);
        growFlankRegion(mesh, sides[1], g, blurred.get(), threshold, region);
        for (const std::set<int>& side : sides) {
            std::set<int> border, lower, upper, row, rest;
            classifyFlankVertices(mesh, activeSet, side, region.minPolar, border, lower, upper, row, rest);
            // The upper band and the row come before the flattening, which measures against the
            // row's positions and would otherwise use ones that are about to change.
            adjustUpperFlank(mesh, upper, border, g, duraThickness);
            adjustFlankRow(mesh, row, border, blurred.get(), g, duraThickness);
            if (!side.empty())
                flattenLowerFlank(mesh, border, rest, row, region);
        }
        for (const std::set<int>& side : sides)
            limitFlankDepths(mesh, side, unfitted, g);
    }

    tovikAtomicFile file(vertexFile);
    // The list holds the active vertices away from the flanks, in the normalised frame. With no
    // flanks both side sets are empty and the active vertices are all written.
    for (int id : activeSet) {
        if (sides[0].count(id) || sides[1].count(id))
            continue;
        const float* p = mesh.getVGeomPtr(id)->position();
        file.stream() << p[0] << " " << p[1] << " " << p[2] << '\n';
    }
    if (!file.commit())
        std::cerr << kFitting << "the vertex list is not written (" << file.errorString() << ")" << std::endl;
}

// Collects the vertices within margin degrees to either side of the sector and no higher than its
// upper edge. The sector's own limits are left out: for 100 to 140 with a margin of 30, azimuths
// from 70 to just below 100 and from just above 140 to 170 are taken. The two tests exclude each
// other, so no id is listed twice.
std::vector<int> HeadSurfaceBuilder::collectFlankVertices(tovikHalfMesh& mesh, const std::set<int>& vertexSet,
                                                          const tovikTemporalRegion& region, float margin)
{
    std::vector<int> flanks;
    for (int id : vertexSet) {
        const VertexGeometry* geometry = mesh.getVGeomPtr(id);
        if (!geometry)
            continue;
        const float polar = (*geometry)[10];
        // Written as a negated range so that an angle that is not a number is skipped too.
        if (!(polar >= region.minPolar && polar <= 180.0f))
            continue;
        const float a = region.unwrap((*geometry)[9]);
        if (a >= region.minAzimuth - margin && a < region.minAzimuth)
            flanks.push_back(id);
        if (a > region.maxAzimuth && a <= region.maxAzimuth + margin)
            flanks.push_back(id);
    }
    return flanks;
}

// nearSide means the side of the first vertex in the list, whichever that is, and not a place on
// the head. It therefore gets at least one vertex, while farSide can stay empty.
void HeadSurfaceBuilder::splitFlanks(tovikHalfMesh& mesh, const std::vector<int>& flankList,
                                     const tovikTemporalRegion& region, std::set<int>& nearSide, std::set<int>& farSide)
{
    if (flankList.empty())
        return;
    // The strips lie on either side of the sector; a vertex belongs to the
    // side of the strip it was collected from.
    auto beforeSector = [&](int id) { return region.unwrap((*mesh.getVGeomPtr(id))[9]) < region.minAzimuth; };
    const bool nearIsBefore = beforeSector(flankList.front());
    for (int id : flankList)
        (beforeSector(id) == nearIsBefore ? nearSide : farSide).insert(id);
}

// Zero samples are not counted, so bin 0 stays 0 and they cannot weigh on the threshold. The
// samples 0, 3, 3, 5 give six bins with 2 in bin 3 and 1 in bin 5.
std::vector<std::size_t> HeadSurfaceBuilder::buildHistogram(const std::uint16_t* samples, std::size_t count)
{
    std::uint16_t largest = 0;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, samples[i]);
    std::vector<std::size_t> bins(std::size_t(largest) + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (samples[i] != 0)
            ++bins[samples[i]];
    return bins;
}

// Returns the smallest value at which at least 60 percent of the non-zero samples are counted.
// With 5 samples of 10, 3 of 20 and 2 of 30 the running shares are 0.5 and 0.8, so the result is
// 20.
int HeadSurfaceBuilder::computeBrightThreshold(const std::uint16_t* blurred, const float dims[3])
{
    const std::size_t count = std::size_t(dims[0]) * std::size_t(dims[1]) * std::size_t(dims[2]);
    const std::vector<std::size_t> bins = buildHistogram(blurred, count);
    std::size_t nonZero = 0;
    for (std::size_t v = 1; v < bins.size(); ++v)
        nonZero += bins[v];
    // Avoids dividing by zero. With a threshold of 0, any sample that isBrightFace reads counts as
    // bright.
    if (nonZero == 0)
        return 0;
    std::size_t cumulative = 0;
    for (std::size_t v = 1; v < bins.size(); ++v) {
        cumulative += bins[v];
        if (static_cast<float>(double(cumulative) / double(nonZero)) >= 0.6f)
            return static_cast<int>(v);
    }
    return static_cast<int>(bins.size() - 1);
}

// Samples the triangle on a grid of 15 points, corners and edges included, and calls it bright
// when at least 6 reach the threshold. Points outside the volume count as not bright, and so does
// a face without three corners.
bool HeadSurfaceBuilder::isBrightFace(tovikHalfMesh& mesh, int faceId, const tovikVolumeFrame& frame,
                                      const std::uint16_t* blurred, int threshold)
{
    std::vector<int> corners;
    mesh.getFaceVertices(faceId, corners);
    if (corners.size() != 3)
        return false;
    const float* P[3];
    for (int k = 0; k < 3; ++k)
        P[k] = mesh.getVGeomPtr(corners[k])->position();
    const long dx = static_cast<long>(frame.d[0]);
    const long dy = static_cast<long>(frame.d[1]);
    int bright = 0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; i + j <= 4; ++j) {
            // f, e and 1 - f - e are the weights of the three corners and add up to 1: i = 1, j =
            // 2 gives 0.25, 0.5 and 0.25.
            const float f = 0.25f * float(i);
            const float e = 0.25f * float(j);
            long v[3];
            bool inside = true;
            for (int a = 0; a < 3 && inside; ++a) {
                const float n = f * P[0][a] + e * P[1][a] + (1.0f - f - e) * P[2][a];
                const float x = tovikCursorFrame::voxelsFromCorner(n, frame.r[a], frame.d[a]);
                // Less than a voxel below the lower faces reads voxel 0, as
                // the profile sampling does; anything further out is not read.
                inside = std::isfinite(x) && x > -1.0f && x < frame.d[a];
                // The range is checked before the cast, since converting a value that is not
                // finite to an integer is undefined. The cast cuts towards zero, so -0.4 becomes
                // 0.
                v[a] = inside ? static_cast<long>(x) : 0;
            }
            // x runs fastest, then y, then z: with 10 by 20 voxels in a slice, voxel (3, 2, 1) is
            // at 3 + 10 * (2 + 20 * 1) = 223.
            if (inside && blurred[v[0] + dx * (v[1] + dy * v[2])] >= threshold)
                ++bright;
        }
    return bright > 5;
}

// sideSet is both seed and result: the classification reads it, and the corners of the dark and
// bright faces are added at the end. Dark growth has to run first, because it sets vertex tags
// that bright growth needs to cross an edge.
void HeadSurfaceBuilder::growFlankRegion(tovikHalfMesh& mesh, std::set<int>& sideSet, const tovikVolumeFrame& frame,
                                         const std::uint16_t* blurred, int threshold, const tovikTemporalRegion& region)
{
    std::set<int> visited, dark, bright;
    classifyFlankFaces(mesh, sideSet, frame, blurred, threshold, visited, dark, bright);
    growDarkFaces(mesh, visited, dark, bright, frame, blurred, threshold, region);
    growBrightFaces(mesh, visited, bright, frame, blurred, threshold, region);
    for (const std::set<int>* faces : {&dark, &bright})
        for (int id : *faces) {
            std::vector<int> corners;
            mesh.getFaceVertices(id, corners);
            sideSet.insert(corners.begin(), corners.end());
        }
}

// Seeds the growth with the active faces whose three corners all lie in the side. A face on the
// rim of the strip is left unvisited, so the growth can still reach it.
void HeadSurfaceBuilder::classifyFlankFaces(tovikHalfMesh& mesh, const std::set<int>& sideSet,
                                            const tovikVolumeFrame& frame, const std::uint16_t* blurred, int threshold,
                                            std::set<int>& visited, std::set<int>& dark, std::set<int>& bright)
{
    std::set<int> faces;
    for (int id : sideSet) {
        std::set<int> around;
        collectVertexFaces(mesh, id, around);
        for (int f : around) {
            if (!isActiveTriangle(mesh.getFace(f)))
                continue;
            std::vector<int> corners;
            mesh.getFaceVertices(f, corners);
            bool inside = corners.size() == 3;
            for (int c : corners)
                inside = inside && sideSet.count(c);
            if (inside)
                faces.insert(f);
        }
    }
    for (int f : faces) {
        visited.insert(f);
        (isBrightFace(mesh, f, frame, blurred, threshold) ? bright : dark).insert(f);
    }
}

// Spreads breadth first from the dark faces across edges to active, unvisited ones. Dark finds
// join the queue and have their corners tagged; bright ones are recorded but not queued, so a
// bright area stops the spread.
void HeadSurfaceBuilder::growDarkFaces(tovikHalfMesh& mesh, std::set<int>& visited, std::set<int>& dark,
                                       std::set<int>& bright, const tovikVolumeFrame& frame,
                                       const std::uint16_t* blurred, int threshold, const tovikTemporalRegion& region)
{
    if (dark.empty())
        return;
    // The side's edge of the sector that the growth stays near.
    float reference = region.minAzimuth;
    {
        std::vector<int> corners;
        mesh.getFaceVertices(*dark.begin(), corners);
        // One corner of the first dark face decides which limit of the sector the side adjoins;
        // that is enough because splitFlanks put the two strips in separate sets.
        if (!corners.empty() && region.unwrap((*mesh.getVGeomPtr(corners.front()))[9]) > region.maxAzimuth)
            reference = region.maxAzimuth;
    }
    std::deque<tovikMeshFace*> queue;
    auto tagCorners = [](tovikMeshFace* face) {
        tovikMeshHalfEdge* h = face->halfedge;
        for (int k = 0; k < 3; ++k, h = h->next)
            h->vertex->tagged = 1;
    };
    for (int id : dark) {
        tovikMeshFace* face = mesh.getFace(id);
        tagCorners(face);
        queue.push_back(face);
    }
    while (!queue.empty()) {
        tovikMeshFace* face = queue.front();
        queue.pop_front();
        // All three corners must pass for the face to spread further: less than 30 degrees above
        // the sector's upper edge, less than 50 degrees from the reference azimuth and not inside
        // the sector. With a reference of 100, an azimuth of 51 passes and 49 does not. A face
        // that fails stays dark but is a dead end.
        bool near = true;
        tovikMeshHalfEdge* h = face->halfedge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            const VertexGeometry& v = *h->vertex->GeomPtr;
            const float a = region.unwrap(v[9]);
            near = near && v[10] > region.minPolar - 30.0f && std::fabs(a - reference) < 50.0f
                && !region.strictlyInsideSector(v[9]);
        }
        if (!near)
            continue;
        h = face->halfedge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            tovikMeshFace* across = h->twin->face;
            if (!isActiveTriangle(across) || visited.count(across->id))
                continue;
            if (isBrightFace(mesh, across->id, frame, blurred, threshold)) {
                bright.insert(across->id);
            } else {
                dark.insert(across->id);
                queue.push_back(across);
                tagCorners(across);
            }
            visited.insert(across->id);
        }
    }
}

// Starts from the bright faces of both earlier steps. It sets no tags itself, so it cannot spread
// beyond edges whose ends are already tagged.
void HeadSurfaceBuilder::growBrightFaces(tovikHalfMesh& mesh, std::set<int>& visited, std::set<int>& bright,
                                         const tovikVolumeFrame& frame, const std::uint16_t* blurred, int threshold,
                                         const tovikTemporalRegion& region)
{
    std::deque<tovikMeshFace*> queue;
    for (int id : bright)
        queue.push_back(mesh.getFace(id));
    while (!queue.empty()) {
        tovikMeshFace* face = queue.front();
        queue.pop_front();
        tovikMeshHalfEdge* h = face->halfedge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            tovikMeshFace* across = h->twin->face;
            if (!isActiveTriangle(across) || visited.count(across->id))
                continue;
            // Only across an edge whose both ends were reached by the dark growth.
            if (!h->twin->vertex->tagged || !h->twin->next->vertex->tagged)
                continue;
            // A face refused by the tag check is not marked as visited and can still be entered
            // across another of its edges. From here on the verdict depends on the face alone, so
            // it is final.
            bool outsideSector = true;
            const tovikMeshHalfEdge* g = across->halfedge;
            for (int j = 0; j < 3; ++j, g = g->next)
                outsideSector = outsideSector && !region.strictlyInsideSector((*g->vertex->GeomPtr)[9]);
            if (outsideSector && isBrightFace(mesh, across->id, frame, blurred, threshold)) {
                bright.insert(across->id);
                queue.push_back(across);
            }
            visited.insert(across->id);
        }
    }
}

// Sorts the side in two independent ways. lowerBand and upperBand split it by polar angle, and row
// and rest split lowerBand again; border cuts across the bands, so a vertex can be in border and
// in row or upperBand at once.
void HeadSurfaceBuilder::classifyFlankVertices(tovikHalfMesh& mesh, const std::set<int>& activeSet,
                                               const std::set<int>& sideSet, float minPolar, std::set<int>& border,
                                               std::set<int>& lowerBand, std::set<int>& upperBand, std::set<int>& row,
                                               std::set<int>& rest)
{
    border.clear();
    lowerBand.clear();
    upperBand.clear();
    row.clear();
    rest.clear();
    collectNotchBorder(mesh, activeSet, sideSet, border);
    splitByPolarAngle(mesh, sideSet, minPolar, lowerBand, upperBand);
    splitByAdjacency(mesh, lowerBand, upperBand, row, rest);
}

void HeadSurfaceBuilder::collectNotchBorder(tovikHalfMesh& mesh, const std::set<int>& activeSet,
                                            const std::set<int>& sideSet, std::set<int>& border)
{
    // With an empty activeSet the whole side counts as border.
    for (int id : sideSet)
        if (activeSet.empty() || anyNeighbour(mesh, mesh.getVertex(id), [&](int n) { return !activeSet.count(n); }))
            border.insert(id);
}

// The division lies 6 degrees below the sector's upper edge: with minPolar 90, a vertex at 96 is
// in the lower band and one at 95.9 in the upper.
void HeadSurfaceBuilder::splitByPolarAngle(tovikHalfMesh& mesh, const std::set<int>& sideSet, float minPolar,
                                           std::set<int>& lowerBand, std::set<int>& upperBand)
{
    for (int id : sideSet) {
        const VertexGeometry* geometry = mesh.getVGeomPtr(id);
        if (!geometry)
            continue;
        ((*geometry)[10] >= minPolar + 6.0f ? lowerBand : upperBand).insert(id);
    }
}

// row is the top line of the lower band, the vertices with a neighbour in the upper one;
// flattenLowerFlank hangs its planes on them.
void HeadSurfaceBuilder::splitByAdjacency(tovikHalfMesh& mesh, const std::set<int>& lowerBand,
                                          const std::set<int>& upperBand, std::set<int>& row, std::set<int>& rest)
{
    for (int id : lowerBand)
        (anyNeighbour(mesh, mesh.getVertex(id), [&](int n) { return upperBand.count(n) != 0; }) ? row : rest)
            .insert(id);
}

// Border vertices go in by the thickness whether tagged or not; others are moved if still tagged
// and otherwise keep their place.
void HeadSurfaceBuilder::adjustUpperFlank(tovikHalfMesh& mesh, const std::set<int>& upperBand,
                                          const std::set<int>& border, const tovikVolumeFrame& frame, int duraThickness)
{
    const float H = float(duraThickness);
    for (int id : upperBand) {
        tovikMeshVertex* v = mesh.getVertex(id);
        if (!v || !v->GeomPtr)
            continue;
        if (border.count(id)) {
            moveInward(*v, H, frame);
            v->tagged = 0;
        } else if (v->tagged) {
            const float D = v->fitValues[0];
            // With H = 4, a depth D of 9 is under 10 and gives a step of 5, while D = 12 gives the
            // plain 4.
            moveInward(*v, 2.5f * H > D ? D - H : H, frame);
            v->tagged = 0;
        }
    }
}

// Vertices off the border are handled here whether tagged or not, unlike in the upper band; on the
// border the tag decides, and the step is twice the thickness.
void HeadSurfaceBuilder::adjustFlankRow(tovikHalfMesh& mesh, const std::set<int>& row, const std::set<int>& border,
                                        const std::uint16_t* blurred, const tovikVolumeFrame& frame, int duraThickness)
{
    const float H = float(duraThickness);
    for (int id : row) {
        tovikMeshVertex* v = mesh.getVertex(id);
        if (!v || !v->GeomPtr)
            continue;
        if (border.count(id)) {
            if (v->tagged)
                moveInward(*v, 2.0f * H, frame);
        } else {
            const float D = v->fitValues[0];
            const float t = D - H;
            // With H = 4: D = 12 exceeds 10, so half of D - H is used, 4; D = 9 gives the full 5;
            // D = 7 leaves 3, not more than H, and the profile is searched instead.
            if (D > 2.5f * H) {
                moveInward(*v, t * 0.5f, frame);
            } else if (t > H) {
                moveInward(*v, t, frame);
            } else {
                // Look again from where the vertex is now.
                float p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = frame.toMillimetres(v->GeomPtr->position()[i], i);
                // The profile is smoothed before the search so that noise is less likely to pass
                // for a valley.
                std::vector<float> profile = sampleProfile(blurred, p, v->GeomPtr->normal(), 51, frame.d, frame.s);
                smoothProfile(profile);
                std::vector<int> peaks, valleys;
                findPeaksAndValleys(profile, peaks, valleys);
                if (valleys.empty()) {
                    moveInward(*v, H, frame);
                } else {
                    const float j = float(valleys.front());
                    // The index of the first valley serves as a depth. With H = 4, a valley at 6
                    // gives a step of 6, and one at 14 gives (14 - 4) / 2 = 5.
                    moveInward(*v, 2.5f * H > j ? j : (j - H) * 0.5f, frame);
                }
            }
        }
        v->tagged = 0;
    }
}

// Brings lower-band vertices down onto planes through the row, using for a vertex the plane at its
// nearest row vertex. rest and row share no vertex, so the row stays put while rest moves and the
// order of ids does not matter. Distances are taken directly in the normalised frame. Returns
// false, after a message, when the border is empty or when rest has vertices but row has none.
bool HeadSurfaceBuilder::flattenLowerFlank(tovikHalfMesh& mesh, const std::set<int>& border, const std::set<int>& rest,
                                           const std::set<int>& row, const tovikTemporalRegion& region)
{
    if (border.empty()) {
        std::cerr << "HeadSurfaceBuilder::flattenLowerFlank -> a flank without a vertex on the "
                     "notch's edge; its lower band is left as fitted"
                  << std::endl;
        return false;
    }
    if (rest.empty())
        return true;
    if (row.empty()) {
        std::cerr << "HeadSurfaceBuilder::flattenLowerFlank -> a flank whose lower band has no "
                     "vertex next to the upper band; its lower band is left as fitted"
                  << std::endl;
        return false;
    }
    const float azimuth = region.unwrap((*mesh.getVGeomPtr(*border.begin()))[9]);
    // The first border vertex tells the side: near minAzimuth the normal leans towards positive x,
    // otherwise towards negative x. Scaled to length 1, (1, 0.5, 1) becomes about (0.667, 0.333,
    // 0.667).
    float n[3] = {std::fabs(azimuth - region.minAzimuth) <= 20.0f ? 1.0f : -1.0f, 0.5f, 1.0f};
    tovikHalfMesh::normalizeVector(n);
    for (int id : rest) {
        float* p = mesh.getVGeomPtr(id)->position();
        const float* nearest = nullptr;
        float best = 1e7f;
        for (int r : row) {
            const float* c = mesh.getVGeomPtr(r)->position();
            const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
            const float d = static_cast<float>(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        if (!nearest)
            continue;
        // Signed distance from the plane: an offset of (0.3, 0, 0.3) with the normal leaning
        // towards positive x gives 0.4. Since n has length 1, taking off o times n below lands the
        // vertex on the plane.
        const float o = (p[0] - nearest[0]) * n[0] + (p[1] - nearest[1]) * n[1] + (p[2] - nearest[2]) * n[2];
        // The plane's normal is fixed in the volume's axes, not taken from
        // the head, and points upward: a vertex under the plane would be
        // lifted onto it along that normal, which below the row carries it
        // away from the head, and the lower band then hangs outside the skin
        // as a flat plate. Only vertices above the plane come down onto it.
        if (o <= 0.0f)
            continue;
        for (int i = 0; i < 3; ++i)
            p[i] -= o * n[i];
    }
    return true;
}

// Finishes tagged vertices whose depth is already close to the thickness, moving them in by the
// difference and clearing the tag. For a thickness of 14 and a limit of 2, a depth of 12.5 is
// moved by 1.5; a depth of 9 differs by 5 and keeps its tag for the flank rules.
void HeadSurfaceBuilder::completeClampedVertices(tovikHalfMesh& mesh, const std::set<int>& activeSet,
                                                 const tovikVolumeFrame& frame, int duraThickness, int limit)
{
    for (int id : activeSet) {
        tovikMeshVertex* v = mesh.getVertex(id);
        if (!v || !v->GeomPtr || !v->tagged)
            continue;
        const double c = std::fabs(double(duraThickness) - double(v->fitValues[0]));
        if (c <= double(limit)) {
            moveInward(*v, static_cast<float>(c), frame);
            v->tagged = 0;
        }
    }
}

// Keeps a flank vertex from ending deeper than fitValues[0], counted from where it lay before the
// fitting. Vertices with no recorded start or without a found fit are left alone. Returns how many
// were pulled back.
int HeadSurfaceBuilder::limitFlankDepths(tovikHalfMesh& mesh, const std::set<int>& sideSet,
                                         const std::map<int, std::array<float, 3>>& unfitted,
                                         const tovikVolumeFrame& frame)
{
    int limited = 0;
    for (int id : sideSet) {
        tovikMeshVertex* v = mesh.getVertex(id);
        const auto start = unfitted.find(id);
        if (!v || !v->GeomPtr || start == unfitted.end())
            continue;
        const float* n = v->GeomPtr->position();
        const float* N = v->GeomPtr->normal();
        float depth = 0.0f;
        // Takes just the part of the shift along the normal, positive when inward because
        // moveInward subtracts along N. Sideways movement from the flattening is not limited.
        for (int i = 0; i < 3; ++i)
            depth += (start->second[std::size_t(i)] - frame.toMillimetres(n[i], i)) * N[i];
        if (!v->fitFound)
            continue;
        const float limit = v->fitValues[0];
        if (depth > limit) {
            // The step is negative and so leads outward: a depth of 15 with a limit of 12 gives
            // -3.
            moveInward(*v, limit - depth, frame);
            ++limited;
        }
    }
    return limited;
}
