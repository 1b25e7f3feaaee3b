/*
 * Turns a painted window region with its depth values into a triangle mesh. Pixels are sampled on
 * a regular grid, samples on the surface are unprojected to model space, enclosed gaps are filled
 * from their neighbours, and grid cells become triangles. Vertices where separate fans meet in a
 * point are split before the half-edge mesh is built, after which its outer loop is set up,
 * smoothed and given normals. The boundary smoothing is also offered for a part of a loop, and the
 * sample counter uses the same grid and tests as the mesh builder.
 */
#include "tovikPaintedSurface.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

using HalfEdge = tovikHalfMesh::HalfEdge;

// Coarser steps for taller viewports keep the number of grid rows moderate: a height of 499 gives
// 15, 500 gives 20 and 1080 gives 30.
int paintGridStep(int viewportHeight)
{
    if (viewportHeight <= 499)
        return 15;
    if (viewportHeight <= 900)
        return 20;
    if (viewportHeight <= 1024)
        return 25;
    return 30;
}

// Fills between the first and last painted pixel of each row, then of each column, so the second
// pass also builds on pixels set by the first. The last pixel of a span is left as it is, being
// non-zero already: 0 7 0 0 9 0 becomes 0 1 1 1 9 0. Rows or columns without paint stay empty.
void fillPaintedMask(std::uint8_t* mask, int width, int height)
{
    if (mask == nullptr || width <= 0 || height <= 0)
        return;
    const std::size_t w = std::size_t(width);
    for (int r = 0; r < height; ++r) {
        std::uint8_t* row = mask + std::size_t(r) * w;
        int p = 0;
        while (p < width && row[p] == 0)
            ++p;
        if (p == width)
            continue;
        int q = width - 1;
        while (q > p && row[q] == 0)
            --q;
        for (int x = p; x < q; ++x)
            row[x] = 1;
    }
    for (int x = 0; x < width; ++x) {
        int p = 0;
        while (p < height && mask[std::size_t(p) * w + x] == 0)
            ++p;
        if (p == height)
            continue;
        int q = height - 1;
        while (q > p && mask[std::size_t(q) * w + x] == 0)
            --q;
        for (int r = p; r < q; ++r)
            mask[std::size_t(r) * w + x] = 1;
    }
}

bool unprojectToVolume(float x, float y, float depth, vmath::Matrix4f matrix, const int viewport[4],
                       vmath::Vector3f& out)
{
    // Set first, so that a failing call leaves the origin in out and no stale value.
    out = vmath::Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport[2] == 0 || viewport[3] == 0)
        return false;
    const vmath::Matrix4f inverse = matrix.inverse();
    // Undoes the viewport mapping: in a viewport 200 wide starting at 10, x = 160 gives 150 / 200
    // * 2 - 1 = 0.5. The result is not divided by w, matching projectToWindow; only w = 0 is
    // rejected.
    const vmath::Vector4f v((x - float(viewport[0])) / float(viewport[2]) * 2.0f - 1.0f,
                            (y - float(viewport[1])) / float(viewport[3]) * 2.0f - 1.0f, depth * 2.0f - 1.0f, 1.0f);
    const vmath::Vector4f m = inverse * v;
    if (m.w == 0.0f)
        return false;
    out = vmath::Vector3f(m.x, m.y, m.z);
    return true;
}

namespace {

struct GridFace {
    std::array<int, 3> corners; // local vertex numbers, in addFace order
};

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        // Points i at its grandparent on the way up, which shortens later searches.
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Where the triangles round a vertex fall into several fans that share no
// edge at that vertex, the vertex is given a copy per further fan, so that
// the fans no longer touch at a single point.
void splitPinchedVertices(std::vector<vmath::Vector3f>& positions, std::vector<GridFace>& faces)
{
    std::vector<std::vector<int>> incident(positions.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int c : faces[f].corners)
            incident[std::size_t(c)].push_back(int(f));
    // Copies appended during the loop need no visit, as each serves a single fan. Renumbering does
    // not disturb later vertices either: two triangles sharing an edge are in the same fan at both
    // of its ends and so receive the same copy.
    const std::size_t originalCount = positions.size();
    for (std::size_t v = 0; v < originalCount; ++v) {
        const std::vector<int>& around = incident[v];
        if (around.size() < 2)
            continue;
        std::vector<int> parent(around.size());
        std::iota(parent.begin(), parent.end(), 0);
        // Two triangles at v belong to one fan when they share another corner.
        for (std::size_t i = 0; i < around.size(); ++i)
            for (std::size_t j = i + 1; j < around.size(); ++j) {
                bool shareEdge = false;
                for (int a : faces[std::size_t(around[i])].corners)
                    for (int b : faces[std::size_t(around[j])].corners)
                        shareEdge |= a == b && a != int(v);
                if (shareEdge)
                    parent[std::size_t(findRoot(parent, int(i)))] = findRoot(parent, int(j));
            }
        std::vector<int> copyOfRoot(around.size(), -1);
        // The fan of the first triangle keeps the original vertex number; only the others get
        // copies.
        const int firstRoot = findRoot(parent, 0);
        for (std::size_t i = 0; i < around.size(); ++i) {
            const int root = findRoot(parent, int(i));
            if (root == firstRoot)
                continue;
            if (copyOfRoot[std::size_t(root)] < 0) {
                copyOfRoot[std::size_t(root)] = int(positions.size());
                positions.push_back(positions[v]);
            }
            for (int& c : faces[std::size_t(around[i])].corners)
                if (c == int(v))
                    c = copyOfRoot[std::size_t(root)];
        }
    }
}

std::size_t walkBound(const tovikHalfMesh& mesh)
{
    return 2 * std::size_t(mesh.getEdgeCount()) + 2;
}

void setPosition(HalfEdge* h, const vmath::Vector3f& p)
{
    float* q = h->vertex->GeomPtr->position();
    q[0] = p.x;
    q[1] = p.y;
    q[2] = p.z;
}

vmath::Vector3f positionOf(const HalfEdge* h)
{
    const float* p = h->vertex->GeomPtr->position();
    return vmath::Vector3f(p[0], p[1], p[2]);
}

// The boundary half-edges from first to last inclusive (or the whole loop
// when last is null), or an empty list when a link is missing or the walk
// does not end within the bound.
std::vector<HalfEdge*> boundaryRun(const tovikHalfMesh& mesh, HalfEdge* first, HalfEdge* last)
{
    std::vector<HalfEdge*> run;
    if (first == nullptr)
        return run;
    const std::size_t bound = walkBound(mesh);
    HalfEdge* h = first;
    for (std::size_t steps = 0; steps < bound; ++steps) {
        if (h == nullptr || h->vertex == nullptr || h->vertex->GeomPtr == nullptr || h->next == nullptr
            || h->prev == nullptr)
            return {};
        run.push_back(h);
        if (h == last)
            return run;
        h = h->next;
        if (last == nullptr && h == first)
            return run;
    }
    return {};
}

void smoothRun(const std::vector<HalfEdge*>& run, int iterations)
{
    // New positions are computed for the whole run before one is written, so the result does not
    // depend on an already shifted neighbour.
    std::vector<vmath::Vector3f> moved(run.size());
    for (int pass = 0; pass < iterations; ++pass) {
        for (std::size_t k = 0; k < run.size(); ++k) {
            const vmath::Vector3f v = positionOf(run[k]);
            const vmath::Vector3f u = positionOf(run[k]->prev);
            const vmath::Vector3f w = positionOf(run[k]->next);
            // Equals half of v plus a quarter of each neighbour: with u = w = 0 and v = 4 the
            // vertex goes to 2. At the ends of a partial run, the neighbours outside it take part
            // but are not moved.
            moved[k] = v + ((w - v) * 0.5f + (u - v) * 0.5f) * 0.5f;
        }
        for (std::size_t k = 0; k < run.size(); ++k) {
            HalfEdge* h = run[k];
            if (h->twin == nullptr || h->twin->prev == nullptr || h->twin->vertex == nullptr
                || h->twin->prev->vertex == nullptr)
                continue;
            const float p0[3] = {moved[k].x, moved[k].y, moved[k].z};
            // Tests the triangle behind the boundary edge with the start vertex at its new place:
            // twin->vertex is the edge's other end, twin->prev->vertex the corner opposite. When
            // it reports bad angles, the vertex keeps its place for this pass.
            if (!tovikHalfMesh::hasBadAngles(p0, h->twin->vertex->GeomPtr->position(),
                                             h->twin->prev->vertex->GeomPtr->position()))
                setPosition(h, moved[k]);
        }
    }
}

} // namespace

void smoothBoundary(tovikHalfMesh* mesh, int iterations)
{
    if (mesh == nullptr)
        return;
    smoothRun(boundaryRun(*mesh, mesh->getOuterLoopHalfedge(), nullptr), iterations);
}

void smoothBoundaryRun(tovikHalfMesh* mesh, HalfEdge* first, HalfEdge* last, int iterations)
{
    // A null last would make boundaryRun take the whole loop, so it is refused here.
    if (mesh == nullptr || last == nullptr)
        return;
    smoothRun(boundaryRun(*mesh, first, last), iterations);
}

tovikPaintedSamples countPaintedSamples(const tovikPaintCapture& capture)
{
    tovikPaintedSamples counts;
    const int W = capture.width, H = capture.height;
    if (capture.mask == nullptr || capture.depth == nullptr || W <= 0 || H <= 0)
        return counts;
    // The step comes from the viewport height, not from H, and must stay the same as in
    // meshFromPaintedRegion for the counts to describe the samples that function starts from.
    const int s = paintGridStep(capture.viewport[3]);
    for (int t = 0; t <= H - 1; t += s)
        for (int c = 0; c <= W - 1; c += s) {
            const std::size_t i = std::size_t(t) * std::size_t(W) + std::size_t(c);
            if (capture.mask[i] == 0)
                continue;
            ++counts.painted;
            counts.onHead += double(capture.depth[i]) < kPaintSurfaceDepth;
        }
    return counts;
}

// Returns a new mesh that the caller owns, or null when input is missing or fewer than ten
// triangles result.
tovikHalfMesh* meshFromPaintedRegion(const tovikPaintCapture& capture)
{
    const int W = capture.width, H = capture.height;
    if (capture.mask == nullptr || capture.depth == nullptr || W <= 0 || H <= 0)
        return nullptr;
    const std::size_t cellCount = std::size_t(W) * std::size_t(H);
    const int s = paintGridStep(capture.viewport[3]);

    // Indexed by pixel, although only pixels on the grid are ever filled.
    std::vector<int> cell(cellCount, -1); // local vertex number, -1 for none
    std::vector<vmath::Vector3f> positions;

    for (int t = 0; t <= H - 1; t += s)
        for (int c = 0; c <= W - 1; c += s) {
            const std::size_t i = std::size_t(t) * std::size_t(W) + std::size_t(c);
            const float d = capture.depth[i];
            // Written as a negated "less than" so that a NaN depth is rejected too.
            if (capture.mask[i] == 0 || !(double(d) < kPaintSurfaceDepth))
                continue;
            vmath::Vector3f p;
            unprojectToVolume(float(c), float(t), d, capture.paintMatrix, capture.viewport, p);
            cell[i] = int(positions.size());
            positions.push_back(p);
        }

    std::vector<GridFace> faces;
    if (H - s > 0) {
        const long long total = (long long)cellCount;
        // Steps through the flat pixel index by stride until it meets a cell with a vertex, and
        // gives -1 once it runs off either end of the map.
        auto nearest = [&](long long start, long long stride) -> int {
            for (long long k = start + stride; k >= 0 && k < total; k += stride)
                if (cell[std::size_t(k)] >= 0)
                    return cell[std::size_t(k)];
            return -1;
        };
        for (int v = 0; v < H - s; v += s)
            for (int c = 0; c < W - s; c += s) {
                const long long i = (long long)v * W + c;
                if (cell[std::size_t(i)] >= 0)
                    continue;
                const int right = nearest(i, s), left = nearest(i, -s);
                const int below = nearest(i, (long long)s * W), above = nearest(i, -(long long)s * W);
                // A gap is filled only when all four searches succeed, and its vertex is the mean
                // of the four found. It counts as a vertex for the cells visited after it, so wide
                // gaps fill progressively.
                if (right < 0 || left < 0 || below < 0 || above < 0)
                    continue;
                const vmath::Vector3f p = (positions[std::size_t(right)] + positions[std::size_t(left)]
                                           + positions[std::size_t(below)] + positions[std::size_t(above)])
                    * 0.25f;
                cell[std::size_t(i)] = int(positions.size());
                positions.push_back(p);
            }

        for (int r = 0; r < H - s; r += s)
            for (int c = 0; c < W - s; c += s) {
                const int a = cell[std::size_t(r) * W + c];
                const int b = cell[std::size_t(r) * W + c + s];
                const int e = cell[std::size_t(r + s) * W + c];
                const int f = cell[std::size_t(r + s) * W + c + s];
                // a, b lie on one grid row and e, f on the next. Both triangles use the diagonal
                // b-e and run along it in opposite directions, as the half-edge structure needs
                // for a shared edge. With a or f missing, the other triangle can still be made.
                if (a >= 0 && b >= 0 && e >= 0)
                    faces.push_back({{b, a, e}});
                if (b >= 0 && e >= 0 && f >= 0)
                    faces.push_back({{f, b, e}});
            }
    }
    // Also covers a region no taller than one step, for which no faces were built.
    if (faces.size() < 10)
        return nullptr;

    splitPinchedVertices(positions, faces);

    tovikHalfMesh* mesh = new tovikHalfMesh;
    std::vector<VertexID> ids(positions.size(), -1);
    int added = 0;
    for (const GridFace& face : faces) {
        for (int corner : face.corners) {
            // Vertices enter the mesh when a face first needs them, so samples without a triangle
            // are left out. The local number is mapped to the id the mesh hands back.
            VertexID& id = ids[std::size_t(corner)];
            if (id != -1)
                continue;
            VertexGeometry* geometry = new VertexGeometry;
            geometry->position()[0] = positions[std::size_t(corner)].x;
            geometry->position()[1] = positions[std::size_t(corner)].y;
            geometry->position()[2] = positions[std::size_t(corner)].z;
            id = mesh->addVertex(-1, geometry);
        }
        if (mesh->addFace(-1, ids[std::size_t(face.corners[0])], ids[std::size_t(face.corners[1])],
                          ids[std::size_t(face.corners[2])], nullptr)
            >= 0)
            ++added;
    }
    // Counted again because addFace can turn a triangle down.
    if (added < 10) {
        delete mesh;
        return nullptr;
    }
    // The order matters: smoothing starts from the outer loop's half-edge, and normals have to be
    // computed from the smoothed positions.
    mesh->updateOuterLoop();
    smoothBoundary(mesh, 2);
    mesh->computeNormals();
    return mesh;
}
