/*
 * Builds a triangle surface of a head by marching the vertices of a sphere inwards through a
 * volume until each meets a sample at the threshold. A build makes an icosphere in millimetres,
 * takes its normals, converts it to the normalised frame, optionally cuts off the part below a
 * slice, then shrinks what remains along those normals. Cutting has to come before shrinking,
 * because it tells up from down by the normals of the sphere. A wrapper picks the threshold and
 * refuses a surface that hugs the volume's border. The OBJ writer takes coordinates from the
 * snapshot maps, not from the mesh.
 */
#include "HeadSurfaceBuilder.h"

#include "tovikAcquisition.h"
#include "tovikAtomicFile.h"
#include "tovikVolumeFrame.h"
#include "tovikVolumeHistogram.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <iostream>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace {

const double kPi = 3.14159265358979323846;

typedef tovikVolumeFrame Frame;

// A null face counts as not outer, so the result for a twin's face needs no null test first.
bool isOuter(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kOuterLoop;
}

// The normal of a face from the three origins of g, g.next, g.prev, and its
// angle to +z in degrees (pi as the float 3.1415927).
float faceAngle(const tovikMeshHalfEdge* g)
{
    const float* A = g->vertex->GeomPtr->position();
    const float* B = g->next->vertex->GeomPtr->position();
    const float* C = g->prev->vertex->GeomPtr->position();
    const float u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float v[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    float n[3];
    HeadSurfaceBuilder::unitNormal(u, v, n);
    // Rounding can push a unit component just past 1, where acos gives NaN, hence the clamp. A
    // normal straight up gives 0 degrees, one straight down about 180, and a face without area has
    // a zero normal and gives about 90.
    const double z = std::max(-1.0, std::min(1.0, double(n[2])));
    return static_cast<float>(std::acos(z) * 180.0 / double(3.1415927f));
}

// unit(): squares summed in single precision, root in double, stored as
// float, each component divided by it.
void unitVector(const float in[3], float out[3])
{
    // The input must not be zero, or the divisions give NaN. Here it gets sums of two neighbouring
    // sphere corners, which never cancel.
    const float squares = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    out[0] = in[0] / length;
    out[1] = in[1] / length;
    out[2] = in[2] / length;
}

// Round half away from zero to a whole number.
double roundAway(double x)
{
    return std::round(x);
}

} // namespace

HeadSurfaceBuilder::HeadSurfaceBuilder() = default;

HeadSurfaceBuilder::~HeadSurfaceBuilder() = default;

// ---------------------------------------------------------------------------
// Builds

namespace {

// Steps 1 to 5 of both builds: the icosphere in the normalised frame, with
// its angles and normals. Returns the radius R (mm).
float makeSphere(HeadSurfaceBuilder& builder, tovikHalfMesh& mesh, const Frame& f)
{
    // With E = 200 the radius is 110. The same R later limits how far a vertex may march, so a
    // vertex that meets nothing ends close to the centre.
    const float R = static_cast<float>(double(f.E) * 0.55);
    const float c[3] = {f.d[0] * f.s[0] * 0.5f, f.d[1] * f.s[1] * 0.5f, f.d[2] * f.s[2] * 0.5f};
    builder.makeIcosphere(mesh, R, c[0], c[1], c[2], 3);
    builder.computeSphericalAngles(mesh, c[0], c[1], c[2], R);
    // Normals are taken while the positions are still in millimetres, because shrinkToThreshold
    // steps along them in millimetres. Computed after the conversion below, they would belong to
    // the normalised frame and the march could go off at a slant.
    mesh.computeNormals();
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        float* p = mesh.getVGeomPtr(id)->position();
        for (int i = 0; i < 3; ++i)
            p[i] = f.toNormalised(p[i], i);
    }
    return R;
}

} // namespace

// The caller owns the returned mesh; null means that no vertex met the threshold. Shrinking
// follows the cut, so the removed vertices are not marched and do not count as hits.
tovikHalfMesh* HeadSurfaceBuilder::buildHeadSurface(const tovikAcquisition& volume, int cutPosition, int threshold,
                                                    bool stopAtOrBelow)
{
    const Frame f(volume);
    tovikHalfMesh* mesh = new tovikHalfMesh;
    const float R = makeSphere(*this, *mesh, f);
    std::vector<int> crossing;
    collectFacesCrossingCut(*mesh, crossing, cutPosition, f.r, f.d);
    // Clears the boundary start, so that after a failed cut smoothBoundary finds none and returns
    // at once. cutMesh changes nothing before its last check passes, so a failure leaves the
    // closed sphere intact.
    mesh->setOuterLoopHalfedge(nullptr);
    if (!cutMesh(*mesh, crossing))
        std::cerr << "HeadSurfaceBuilder::buildHeadSurface -> the plane at slice " << cutPosition
                  << " does not cut the sphere; the surface stays closed" << std::endl;
    if (shrinkToThreshold(volume, *mesh, stopAtOrBelow, float(threshold), R) == 0) {
        std::cerr << "HeadSurfaceBuilder::buildHeadSurface -> No head found: no sample reaches the "
                     "threshold "
                  << threshold << "." << std::endl;
        delete mesh;
        return nullptr;
    }
    smoothBoundary(*mesh, 2);
    // The normals so far are those of the sphere in millimetres; shrinking and smoothing have
    // moved the vertices since.
    mesh->computeNormals();
    return mesh;
}

// Keeps the given threshold only when it is positive and at least one sample lies below it. For
// example, 50 is kept if the darkest sample is 40, but if the darkest is 60 every sample would
// count as head and the histogram level is used instead. A volume without data also takes the
// histogram path. `automatic` may be null.
int HeadSurfaceBuilder::surfaceThreshold(const tovikAcquisition& volume, int threshold, bool* automatic)
{
    const std::uint16_t* samples = volume.getData();
    const std::size_t count = samples ? volume.getDataSize() / 2 : 0;
    bool background = false;
    for (std::size_t i = 0; i < count && !background; ++i)
        background = int(samples[i]) < threshold;
    const bool fromHistogram = threshold <= 0 || !background;
    if (automatic != nullptr)
        *automatic = fromHistogram;
    return fromHistogram ? tovikVolumeHistogram::otsuLevel(volume) : threshold;
}

// The share, from 0 to 1, of the vertices that lie close to any side of the volume. A vertex near
// two or three sides counts once, and an empty mesh gives 0.
double HeadSurfaceBuilder::shareOnVolumeBoundary(const tovikAcquisition& volume, tovikHalfMesh& mesh)
{
    const Frame f(volume);
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    if (ids.empty())
        return 0.0;
    int on = 0;
    for (int id : ids) {
        const float* p = mesh.getVGeomPtr(id)->position();
        bool near = false;
        for (int i = 0; i < 3 && !near; ++i) {
            // The margin covers at least one and a half voxels and also one and a half of the
            // one-millimetre steps of shrinkToThreshold: f.s[i] = 0.5 gives 3 voxels, f.s[i] = 2
            // gives 1.5. A vertex stopped at the first sample inside the volume therefore still
            // counts as near.
            const double margin = std::max(1.5, 1.5 / double(f.s[i])); // voxels
            const double v = tovikCursorFrame::voxelsFromCorner(p[i], f.r[i], f.d[i]);
            near = v <= margin || v >= f.d[i] - margin;
        }
        on += near;
    }
    return double(on) / double(ids.size());
}

// Runs the threshold choice, the build and the border test in turn. Either refusal returns early
// with its reason in `refusal` and the threshold used still filled in.
HeadSurfaceBuilder::HeadSurface HeadSurfaceBuilder::buildHeadSurfaceFor(const tovikAcquisition& volume, int cutPosition,
                                                                        int threshold)
{
    HeadSurface result;
    result.threshold = surfaceThreshold(volume, threshold, &result.automatic);
    std::unique_ptr<tovikHalfMesh> mesh(buildHeadSurface(volume, cutPosition, result.threshold, false));
    std::ostringstream why;
    if (!mesh) {
        why << "No head found: no sample reaches the threshold " << result.threshold << ".";
        result.refusal = why.str();
        return result;
    }
    result.onBoundary = shareOnVolumeBoundary(volume, *mesh);
    // Exactly half is still accepted: 300 of 600 vertices pass, 301 do not.
    if (result.onBoundary > 0.5) {
        why << "At the threshold " << result.threshold << " " << int(std::lround(100.0 * result.onBoundary))
            << " % of the head surface lies on the border of the volume: it wraps the volume, not the head.";
        result.refusal = why.str();
        return result;
    }
    // Ownership passes to the result here and not earlier, so a refused mesh is freed by the
    // unique_ptr on return.
    result.mesh = mesh.release();
    return result;
}

// The same sphere and march as buildHeadSurface without the cut and the boundary smoothing, so the
// surface stays closed. The caller owns the mesh; null means that no vertex met the threshold.
tovikHalfMesh* HeadSurfaceBuilder::buildShrinkWrapSurface(const tovikAcquisition& volume, int threshold,
                                                          bool stopAtOrBelow)
{
    const Frame f(volume);
    tovikHalfMesh* mesh = new tovikHalfMesh;
    const float R = makeSphere(*this, *mesh, f);
    if (shrinkToThreshold(volume, *mesh, stopAtOrBelow, float(threshold), R) == 0) {
        std::cerr << "HeadSurfaceBuilder::buildShrinkWrapSurface -> No head found: no sample "
                     "reaches the threshold "
                  << threshold << "." << std::endl;
        delete mesh;
        return nullptr;
    }
    mesh->computeNormals();
    return mesh;
}

// ---------------------------------------------------------------------------
// Icosphere

void HeadSurfaceBuilder::makeIcosphere(tovikHalfMesh& mesh, float radius, float cx, float cy, float cz, int levels)
{
    // The unit icosahedron has a pole at each end and two rings of five corners at heights h and
    // -h, about 0.447 and -0.447, with ring radius a of about 0.894. Odd table rows form the upper
    // ring and even rows the lower one, turned by 36 degrees: k = 1 puts row 3 at 72 degrees and
    // row 4 at 108.
    const double ringAngle = double(63.43f) * kPi / 180.0;
    const double a = std::sin(ringAngle);
    const float h = static_cast<float>(std::cos(ringAngle));
    float table[12][3];
    table[0][0] = 0.0f;
    table[0][1] = 0.0f;
    table[0][2] = 1.0f;
    for (int k = 0; k < 5; ++k) {
        const double up = 72.0 * k * kPi / 180.0;
        const double down = (72.0 * k + 36.0) * kPi / 180.0;
        table[2 * k + 1][0] = static_cast<float>(a * std::cos(up));
        table[2 * k + 1][1] = static_cast<float>(a * std::sin(up));
        table[2 * k + 1][2] = h;
        table[2 * k + 2][0] = static_cast<float>(a * std::cos(down));
        table[2 * k + 2][1] = static_cast<float>(a * std::sin(down));
        table[2 * k + 2][2] = -h;
    }
    table[11][0] = static_cast<float>(std::sin(kPi));
    table[11][1] = 0.0f;
    table[11][2] = static_cast<float>(std::cos(kPi));

    // Clockwise seen from outside: addFace stores them the other way round.
    static const int triangles[20][3]
        = {{0, 3, 1},  {0, 5, 3},   {0, 7, 5},   {0, 9, 7},  {0, 1, 9},  {2, 4, 11}, {4, 6, 11},
           {6, 8, 11}, {8, 10, 11}, {10, 2, 11}, {1, 3, 2},  {3, 4, 2},  {3, 5, 4},  {5, 6, 4},
           {5, 7, 6},  {7, 8, 6},   {7, 9, 8},   {9, 10, 8}, {9, 1, 10}, {1, 2, 10}};

    // The twelve corners are registered before subdividing, so the triangles that meet at a corner
    // find it there instead of creating it again. Three levels turn 20 triangles into 20 * 64 =
    // 1280 with 642 vertices.
    std::vector<CreatedVertex> created;
    for (const auto& p : table) {
        VertexGeometry* g = new VertexGeometry;
        (*g)[0] = p[0];
        (*g)[1] = p[1];
        (*g)[2] = p[2];
        created.push_back({g, mesh.addVertex(-1, g)});
    }
    for (const auto& t : triangles)
        subdivideTriangle(mesh, table[t[0]], table[t[1]], table[t[2]], created, levels);

    // Scaling and shifting wait until every triangle is placed, because the vertex lookup compares
    // exact coordinates on the unit sphere.
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        float* p = mesh.getVGeomPtr(id)->position();
        p[0] *= radius;
        p[1] *= radius;
        p[2] *= radius;
    }
    for (int id : ids) {
        float* p = mesh.getVGeomPtr(id)->position();
        p[0] += cx;
        p[1] += cy;
        p[2] += cz;
    }
}

// Splits a triangle into four, `levels` times over, and adds faces at the last level. New corners
// are pushed out to the unit sphere, so each level follows the sphere more closely.
void HeadSurfaceBuilder::subdivideTriangle(tovikHalfMesh& mesh, const float p1[3], const float p2[3], const float p3[3],
                                           std::vector<CreatedVertex>& created, int levels)
{
    if (levels > 0) {
        float m12[3], m23[3], m13[3];
        // The sum serves as the midpoint, since unitVector divides the length out anyway. Float
        // addition gives the same bits in either order, so the triangle across the edge, which may
        // list the two ends the other way round, gets an identical point.
        const float s12[3] = {p1[0] + p2[0], p1[1] + p2[1], p1[2] + p2[2]};
        const float s23[3] = {p2[0] + p3[0], p2[1] + p3[1], p2[2] + p3[2]};
        const float s13[3] = {p1[0] + p3[0], p1[1] + p3[1], p1[2] + p3[2]};
        unitVector(s12, m12);
        unitVector(s23, m23);
        unitVector(s13, m13);
        // All four children keep the parent's turning sense; swapping two corners in one of them
        // would make its face point inwards.
        subdivideTriangle(mesh, p1, m12, m13, created, levels - 1);
        subdivideTriangle(mesh, p2, m23, m12, created, levels - 1);
        subdivideTriangle(mesh, p3, m13, m23, created, levels - 1);
        subdivideTriangle(mesh, m12, m23, m13, created, levels - 1);
        return;
    }
    const float* corners[3] = {p1, p2, p3};
    VertexID ids[3];
    for (int k = 0; k < 3; ++k) {
        ids[k] = findVertexByPosition(created, corners[k]);
        if (ids[k] == -1) {
            VertexGeometry* g = new VertexGeometry;
            (*g)[0] = corners[k][0];
            (*g)[1] = corners[k][1];
            (*g)[2] = corners[k][2];
            ids[k] = mesh.addVertex(-1, g);
            created.push_back({g, ids[k]});
        }
    }
    mesh.addFace(-1, ids[0], ids[1], ids[2], nullptr);
}

// A linear search that returns -1 when the point is new. A tolerance could merge distinct
// neighbours at deep levels.
VertexID HeadSurfaceBuilder::findVertexByPosition(const std::vector<CreatedVertex>& created, const float point[3])
{
    // Shared edges give bit-identical midpoints, so exact equality is right.
    for (const CreatedVertex& c : created) {
        const VertexGeometry& g = *c.geometry;
        if (g[0] == point[0] && g[1] == point[1] && g[2] == point[2])
            return c.id;
    }
    return -1;
}

// Stores whole degrees in floats 9 and 10: azimuth from 0 to 359 and polar angle from 0 at +z to
// 180. The centre and radius must be in the frame of the positions, so this runs before the
// conversion to the normalised frame.
void HeadSurfaceBuilder::computeSphericalAngles(tovikHalfMesh& mesh, float cx, float cy, float cz, float radius)
{
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        VertexGeometry& g = *mesh.getVGeomPtr(id);
        const float dx = g[0] - cx;
        const float dy = g[1] - cy;
        const float dz = g[2] - cz;
        // Rounding comes before the wrap: -90 becomes 270, while -0.4 rounds to zero and stays
        // there instead of turning into 360.
        double azimuth = roundAway(double(std::atan2(dy, dx)) * 180.0 / kPi);
        if (azimuth < 0)
            azimuth += 360.0;
        const double cosine = std::max(-1.0, std::min(1.0, double(dz / radius)));
        const double polar = roundAway(std::acos(cosine) * 180.0 / kPi);
        g[9] = static_cast<float>(azimuth);
        g[10] = static_cast<float>(polar);
    }
}

// ---------------------------------------------------------------------------
// Cut

bool HeadSurfaceBuilder::intersectSegmentPlane(const float normal[3], const float planePoint[3], const float start[3],
                                               const float end[3], float hit[3])
{
    // Solves for t along the segment, both ends included, and writes `hit` only on success. For
    // the plane z = 10 and a segment from z = 8 to z = 12, num is -2 and den is 4, so t = 0.5. A
    // segment parallel to the plane gives false even when it lies in it.
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<double>(end[i] - start[i]);
    const double den = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
    if (den == 0.0)
        return false;
    double num = 0.0;
    for (int i = 0; i < 3; ++i)
        num += (double(start[i]) - planePoint[i]) * normal[i];
    const double t = -num / den;
    if (t < 0.0 || t > 1.0)
        return false;
    for (int i = 0; i < 3; ++i)
        hit[i] = static_cast<float>(start[i] + t * d[i]);
    return true;
}

void HeadSurfaceBuilder::collectFacesCrossingCut(tovikHalfMesh& mesh, std::vector<int>& faceIds, int cutPosition,
                                                 const float aspect[3], const float dims[3])
{
    // The test runs in voxel coordinates, where cutPosition is a plain z value. Ids are appended
    // to faceIds without clearing it.
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    const float planePoint[3] = {0.0f, 0.0f, static_cast<float>(cutPosition)};
    std::vector<int> faces;
    mesh.getFaceIds(faces);
    for (int id : faces) {
        std::vector<int> corners;
        mesh.getFaceVertices(id, corners);
        float v[3][3];
        for (int k = 0; k < 3; ++k) {
            const float* n = mesh.getVGeomPtr(corners[k])->position();
            for (int i = 0; i < 3; ++i)
                v[k][i] = tovikCursorFrame::voxelsFromCorner(n[i], aspect[i], dims[i]);
        }
        float hit[3];
        // One crossing edge is enough, and the break keeps a face from being listed twice. A face
        // that merely touches the plane with a corner is also taken.
        for (int k = 0; k < 3; ++k)
            if (intersectSegmentPlane(normal, planePoint, v[k], v[(k + 1) % 3], hit)) {
                faceIds.push_back(id);
                break;
            }
    }
}

// The cross product u x v, scaled to length one, with its length before scaling as the return
// value, which is twice the triangle's area. `out` must not be u or v, since it is written while
// they are still being read.
float HeadSurfaceBuilder::unitNormal(const float u[3], const float v[3], float out[3])
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
    const float length
        = static_cast<float>(std::sqrt(static_cast<double>(out[0] * out[0] + out[1] * out[1] + out[2] * out[2])));
    // Below the smallest normal float the vector is left undivided, so a degenerate triangle
    // yields a tiny or zero normal and no NaN.
    if (length > 1.1754944e-38f) {
        out[0] /= length;
        out[1] /= length;
        out[2] /= length;
    }
    return length;
}

// Removes the region below the band of crossing faces and makes the band's lower edge the mesh
// boundary; the band itself stays. Everything up to the relink only reads the mesh, so a false
// return leaves it unchanged. The mesh must still be a sphere, where a normal turned further from
// +z means a lower face.
bool HeadSurfaceBuilder::cutMesh(tovikHalfMesh& mesh, const std::vector<int>& crossing)
{
    typedef tovikHalfMesh::HalfEdge HalfEdge;
    const std::set<int> band(crossing.begin(), crossing.end());
    auto inBand = [&](const tovikMeshFace* face) { return face && band.count(face->id) != 0; };

    // Seed: a face next to the band whose normal points further down.
    tovikMeshFace* seed = nullptr;
    for (int id : crossing) {
        tovikMeshFace* f = mesh.getFace(id);
        if (!f || !f->halfedge)
            continue;
        const float angle = faceAngle(f->halfedge);
        HalfEdge* g = f->halfedge;
        for (int k = 0; k < 3 && !seed; ++k, g = g->next) {
            tovikMeshFace* F = g->twin->face;
            if (inBand(F) || isOuter(F))
                continue;
            if (faceAngle(g->twin) > angle)
                seed = F;
        }
        if (seed)
            break;
    }
    if (!seed)
        return false;

    HalfEdge* h0 = nullptr;
    {
        // Finds the seed's side that borders the band; the boundary walk starts there and must
        // come back to it.
        HalfEdge* g = seed->halfedge;
        for (int k = 0; k < 3 && !h0; ++k, g = g->next)
            if (inBand(g->twin->face))
                h0 = g;
    }
    if (!h0)
        return false;

    // The boundary walk along the band's lower edge, bounded by the number
    // of half-edges.
    const size_t bound = 2 * static_cast<size_t>(mesh.getEdgeCount()) + 2;
    std::vector<HalfEdge*> loop;
    std::set<int> loopVertices;
    std::set<int> boundaryFaces;
    HalfEdge* h = h0;
    do {
        loop.push_back(h);
        loopVertices.insert(h->vertex->id);
        boundaryFaces.insert(h->face->id);
        // Finds the next boundary half-edge by turning about the end of h. For h from A to B, the
        // twin leaves B inside the band, and each prev->twin is the next half-edge leaving B,
        // until one lies in a face outside the band. The turn count stops an endless spin about a
        // vertex that the band surrounds.
        HalfEdge* g = h->twin;
        size_t turns = 0;
        while (inBand(g->face) && turns++ < bound)
            g = g->prev->twin;
        h = g;
    } while (h != h0 && loop.size() < bound && !isOuter(h->face));
    if (h != h0) {
        std::cerr << "HeadSurfaceBuilder::cutMesh -> the lower edge of the band does not close" << std::endl;
        return false;
    }

    // Flood fill of the lower region from the seed.
    std::set<int> lower;
    std::deque<tovikMeshFace*> pending;
    pending.push_back(seed);
    lower.insert(seed->id);
    // The band and the outer loop act as walls, so the fill cannot reach the upper part.
    while (!pending.empty()) {
        tovikMeshFace* f = pending.front();
        pending.pop_front();
        HalfEdge* g = f->halfedge;
        for (int k = 0; k < 3; ++k, g = g->next) {
            tovikMeshFace* F = g->twin->face;
            if (!F || isOuter(F) || inBand(F) || lower.count(F->id))
                continue;
            lower.insert(F->id);
            pending.push_back(F);
        }
    }

    // What goes.
    const std::unordered_set<const HalfEdge*> loopSet(loop.begin(), loop.end());
    // The doomed ids are gathered first, because the relink overwrites the next and prev pointers
    // that lead round these triangles. Sets are used since an edge or vertex is met from several
    // faces but must be removed once.
    std::set<int> edges;
    for (HalfEdge* l : loop) {
        if (!loopSet.count(l->prev))
            edges.insert(l->prev->edge->id);
        if (!loopSet.count(l->next))
            edges.insert(l->next->edge->id);
    }
    std::set<int> vertices;
    for (int id : lower) {
        tovikMeshFace* f = mesh.getFace(id);
        HalfEdge* g = f->halfedge;
        for (int k = 0; k < 3; ++k, g = g->next) {
            if (!boundaryFaces.count(id))
                edges.insert(g->edge->id);
            if (!loopVertices.count(g->vertex->id))
                vertices.insert(g->vertex->id);
        }
    }
    // The loop's edges still bound the band on their other side, so they must survive.
    for (HalfEdge* l : loop)
        edges.erase(l->edge->id);

    // Relink the loop on the outer-loop record.
    tovikMeshFace* outer = mesh.getOuterLoop();
    mesh.setOuterLoopHalfedge(loop[0]);
    const size_t n = loop.size();
    // The loop half-edges leave their doomed triangles and become a closed ring on the outer face.
    // Each loop vertex is pointed at its own ring half-edge, since its former one may belong to a
    // triangle about to be removed.
    for (size_t i = 0; i < n; ++i) {
        HalfEdge* l = loop[i];
        l->face = outer;
        l->next = loop[(i + 1) % n];
        l->prev = loop[(i + n - 1) % n];
        l->vertex->halfedge = l;
    }

    std::vector<int> vertexIds;
    mesh.getVertexIds(vertexIds);
    const std::set<int> present(vertexIds.begin(), vertexIds.end());
    // Ids are looked up before each removal, so one that is no longer in the mesh is skipped.
    for (int id : vertices)
        if (present.count(id))
            mesh.removeVertex(mesh.getVertex(id));
    for (int id : lower)
        if (mesh.hasFace(id))
            mesh.removeFace(mesh.getFace(id));
    for (int id : edges)
        if (mesh.hasEdge(id))
            mesh.removeEdge(mesh.getEdge(id));
    return true;
}

// ---------------------------------------------------------------------------
// Shrink and smooth

int HeadSurfaceBuilder::shrinkToThreshold(const tovikAcquisition& volume, tovikHalfMesh& mesh, bool stopAtOrBelow,
                                          float threshold, float maxDistance)
{
    // Moves each vertex inwards along its normal to the first sample that meets the threshold and
    // returns how many found one. It needs unit normals in the millimetre frame. Without sample
    // data no vertex is found and the result is 0.
    const Frame f(volume);
    const std::uint16_t* samples = volume.getData();
    const int dims[3] = {volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2)};
    int stopped = 0;
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        VertexGeometry& g = *mesh.getVGeomPtr(id);
        float P[3];
        for (int i = 0; i < 3; ++i)
            P[i] = f.toMillimetres(g[i], i);
        const float* n = g.normal();
        float Q[3] = {P[0], P[1], P[2]};
        bool found = false;
        // Steps are one millimetre long and start at the vertex itself: maxDistance = 110.5 tries
        // L = 0 to 110. Q is worked out from P each time, so rounding does not add up along the
        // way.
        for (int L = 0; samples && float(L) <= maxDistance && !found; ++L) {
            for (int i = 0; i < 3; ++i)
                Q[i] = P[i] - float(L) * n[i];
            long index[3];
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                const float v = Q[i] / (f.d[i] * f.s[i]) * f.d[i];
                // The finite test must come before the cast, which is undefined for NaN or
                // infinity. The cast truncates towards zero, so v = -0.4 reads index 0 and still
                // counts as inside.
                inside = std::isfinite(v) && v > -1.0f && v < f.d[i];
                index[i] = inside ? static_cast<long>(v) : 0;
                inside = inside && index[i] >= 0 && index[i] < dims[i];
            }
            // Leaving the volume does not end the march, because the sphere can start outside it
            // and enter later.
            if (!inside)
                continue;
            const float value = samples[index[0] + long(dims[0]) * (index[1] + long(dims[1]) * index[2])];
            found = stopAtOrBelow ? value <= threshold : value >= threshold;
        }
        if (found)
            ++stopped;
        else
            for (int i = 0; i < 3; ++i)
                Q[i] = P[i] - maxDistance * n[i];
        for (int i = 0; i < 3; ++i)
            g[i] = f.toNormalised(Q[i], i);
    }
    return stopped;
}

// Evens out the ragged rim left by shrinking. A closed surface has no boundary start and is left
// alone.
void HeadSurfaceBuilder::smoothBoundary(tovikHalfMesh& mesh, int passes)
{
    typedef tovikHalfMesh::HalfEdge HalfEdge;
    HalfEdge* start = mesh.getOuterLoopHalfedge();
    if (!start)
        return;
    // The bound exceeds the number of half-edges, so a proper loop always fits and a broken one
    // cannot run forever.
    const size_t bound = 2 * static_cast<size_t>(mesh.getEdgeCount()) + 2;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<HalfEdge*> walk;
        HalfEdge* h = start;
        do {
            walk.push_back(h);
            h = h->next;
        } while (h && h != start && walk.size() < bound);
        if (h != start) {
            std::cerr << "HeadSurfaceBuilder::smoothBoundary -> the boundary does not close" << std::endl;
            return;
        }
        // New positions are all computed from the old ones before any is stored, so the averaging
        // does not depend on where the walk starts. Each vertex goes halfway to the middle of its
        // two neighbours: s = 0, p = 4 and q = 8 give 3.
        std::vector<std::array<float, 3>> moved;
        for (HalfEdge* b : walk) {
            const float* s = b->vertex->GeomPtr->position();
            const float* p = b->prev->vertex->GeomPtr->position();
            const float* q = b->next->vertex->GeomPtr->position();
            std::array<float, 3> m;
            for (int i = 0; i < 3; ++i)
                m[i] = s[i] + ((q[i] - s[i]) * 0.5f + (p[i] - s[i]) * 0.5f) * 0.5f;
            moved.push_back(m);
        }
        for (size_t k = 0; k < walk.size(); ++k) {
            HalfEdge* b = walk[k];
            // t and u are the other corners of the triangle across the boundary edge. A move that
            // would give that triangle bad angles is dropped and the vertex stays put for this
            // pass.
            const float* t = b->twin->vertex->GeomPtr->position();
            const float* u = b->twin->prev->vertex->GeomPtr->position();
            if (tovikHalfMesh::hasBadAngles(moved[k].data(), t, u))
                continue;
            float* s = b->vertex->GeomPtr->position();
            s[0] = moved[k][0];
            s[1] = moved[k][1];
            s[2] = moved[k][2];
        }
    }
}

// ---------------------------------------------------------------------------
// OBJ

bool HeadSurfaceBuilder::writeOBJ(tovikHalfMesh& mesh, const std::string& fileName, std::string* error)
{
    // Both failure exits report to the error stream and, when `error` is not null, to the caller.
    tovikAtomicFile file(fileName);
    if (!file.isOpen()) {
        std::cerr << "HeadSurfaceBuilder::writeOBJ -> Can't open " << fileName << " for writing: " << file.errorString()
                  << std::endl;
        if (error)
            *error = file.errorString();
        return false;
    }
    std::ostream& out = file.stream();
    std::vector<int> faces;
    mesh.getFaceIds(faces);
    std::map<int, int> index;
    std::vector<std::vector<int>> corners;
    auto writeTriple = [&](const Block& b) {
        out << static_cast<double>(b[0]) << " " << static_cast<double>(b[1]) << " " << static_cast<double>(b[2])
            << "\n";
    };
    // Vertices are numbered from 1, as OBJ requires, in the order in which active faces first use
    // them, so vertices of no active face are left out. Faces (7, 3, 9) and (3, 7, 4) become "f 1
    // 2 3" and "f 2 1 4".
    for (int id : faces) {
        tovikMeshFace* f = mesh.getFace(id);
        if (!f || !f->active)
            continue;
        std::vector<int> c;
        mesh.getFaceVertices(id, c);
        for (int v : c) {
            if (index.count(v))
                continue;
            // The size is read before index[v] inserts the entry, which would raise it by one.
            const int next = static_cast<int>(index.size()) + 1;
            index[v] = next;
            out << "v ";
            writeTriple(positionSnapshot[v]); // a missing entry is added as zeros
            out << "vn ";
            writeTriple(normalSnapshot[v]);
        }
        corners.push_back(c);
    }
    // Face lines wait until all vertices are written, so they refer only to vertices already in
    // the file.
    for (const std::vector<int>& c : corners) {
        out << "f";
        for (int v : c)
            out << " " << index[v];
        out << "\n";
    }
    // Write errors can surface as late as the commit, so success is reported only after it.
    if (!file.commit()) {
        std::cerr << "HeadSurfaceBuilder::writeOBJ -> Writing " << fileName << " failed: " << file.errorString()
                  << std::endl;
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
