/*
 * Tests the building of a head surface on a computed phantom whose true shape is known, so results
 * can be judged in millimetres. A sphere is shrunk onto the scalp and cut at an axial slice, then
 * moved to the meninges, and finally stepped inward into layers. Mesh positions are in a
 * normalised frame and are converted back before they are compared with the phantom. The builder
 * also holds state between calls, such as the snapshot that the OBJ export writes and the layer
 * step. One test goes through the globals of tovikControl and puts back the settings it changes.
 */
#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikHeadPhantom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kCut = 40; // axial slice of the cutting plane, below the centre

// Normalised frame of the 128 mm phantom: p = (n + 1) * 64.
void toMillimetres(const float* n, double p[3])
{
    // -1 gives 0 mm, 0 gives the centre at 64 mm and 1 gives 128 mm. The factor holds only for a
    // volume whose longest side is 128 mm.
    for (int i = 0; i < 3; ++i)
        p[i] = (double(n[i]) + 1.0) * 64.0;
}

// Takes ownership of the raw pointer the builder returns, which is null when no head is found. The
// builder ends with this call, so a test that needs its snapshot or layer data must make a builder
// of its own.
std::unique_ptr<tovikHalfMesh> headSurface(const tovikAcquisition& volume, int threshold = 100)
{
    HeadSurfaceBuilder builder;
    return std::unique_ptr<tovikHalfMesh>(builder.buildHeadSurface(volume, kCut, threshold, false));
}

// Counts the half-edges whose face is the outer loop by looking at both sides of each edge. It
// does not follow the next links, so the result can be held against a walk along the boundary.
int boundaryHalfEdges(tovikHalfMesh& mesh)
{
    std::vector<tovikHalfMesh::Edge*> edges;
    mesh.getEdges(edges);
    int n = 0;
    for (const tovikHalfMesh::Edge* e : edges)
        for (const tovikMeshHalfEdge* h : {e->halfedge, e->halfedge->twin})
            n += h->face == mesh.getOuterLoop() ? 1 : 0;
    return n;
}

} // namespace

// Three subdivisions turn the 20 faces and 30 edges of an icosahedron into 20 * 64 = 1280 and 30 *
// 64 = 1920, with 10 * 64 + 2 = 642 vertices. The mesh counts its outer loop as a face, hence the
// - 1.
TEST(HeadSurfaceSphere, IcosphereOfLevelThree)
{
    HeadSurfaceBuilder builder;
    tovikHalfMesh mesh;
    builder.makeIcosphere(mesh, 2.0f, 1, 2, 3, 3);
    EXPECT_EQ(mesh.getVertexCount(), 642);
    EXPECT_EQ(mesh.getEdgeCount(), 1920);
    EXPECT_EQ(mesh.getNumFaces() - 1, 1280);
    std::string problem;
    EXPECT_TRUE(mesh.checkConsistency(&problem)) << problem;
    mesh.computeNormals();
    builder.computeSphericalAngles(mesh, 1, 2, 3, 2.0f);
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        const VertexGeometry& g = *mesh.getVGeomPtr(id);
        // d leads from the sphere's centre (1, 2, 3) to the vertex and has length 2. With a unit
        // normal the dot product below is 2 times the cosine between them, so 1.9 allows a tilt of
        // about 18 degrees.
        const float d[3] = {g[0] - 1, g[1] - 2, g[2] - 3};
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 2.0f, 1e-5);
        // Outward normals, whole-degree angles.
        EXPECT_GT(d[0] * g[6] + d[1] * g[7] + d[2] * g[8], 1.9f);
        EXPECT_EQ(g[9], std::round(g[9]));
        EXPECT_GE(g[9], 0.0f);
        EXPECT_LT(g[9], 360.0f);
    }
    // Vertex 0 of the table is the first id: straight above the centre.
    const VertexGeometry& top = *mesh.getVGeomPtr(ids.front());
    // Centre height 3 plus radius 2.
    EXPECT_FLOAT_EQ(top[2], 5.0f);
    EXPECT_EQ(top[9], 0.0f);
    EXPECT_EQ(top[10], 0.0f);
}

TEST(HeadSurfaceSphere, SegmentPlaneTable)
{
    // The plane is z = 2. Touching it with an end point counts as a hit, but a segment lying
    // inside it does not, since it has no single crossing point. Only the verdict is compared, not
    // the point in hit.
    const float n[3] = {0, 0, 1};
    const float at[3] = {0, 0, 2};
    float hit[3];
    struct Case {
        const char* what;
        float s[3], e[3];
        bool meets;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 1}, {0, 0, 3}, true},
        {"end point on the plane", {0, 0, 1}, {1, 0, 2}, true},
        {"lying in the plane", {0, 0, 2}, {1, 0, 2}, false},
        {"short of it", {0, 0, 0}, {0, 0, 1.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadSurfaceBuilder::intersectSegmentPlane(n, at, c.s, c.e, hit), c.meets) << c.what;
}

TEST(HeadSurfacePhantom, LandsOnTheScalpWithOneBoundaryLoop)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    std::string problem;
    ASSERT_TRUE(mesh->checkConsistency(&problem)) << problem;

    // One boundary loop: the walk from the outer loop's half-edge meets
    // every boundary half-edge of the mesh.
    tovikMeshHalfEdge* start = mesh->getOuterLoopHalfedge();
    ASSERT_NE(start, nullptr);
    int loop = 0;
    // The test for loop == 0 lets the walk take its first step, since h equals start at that
    // moment too.
    for (tovikMeshHalfEdge* h = start; loop == 0 || h != start; h = h->next) {
        EXPECT_EQ(h->face, mesh->getOuterLoop());
        // A boundary vertex must refer to its boundary half-edge, so that code starting from the
        // vertex finds the border directly.
        EXPECT_EQ(h->vertex->halfedge, h);
        ++loop;
    }
    // A second hole would add half-edges that this walk never reaches, and the two counts would
    // differ.
    EXPECT_EQ(loop, boundaryHalfEdges(*mesh));

    // Interior vertices on the scalp: the radial distance to the outer
    // ellipsoid is within the 1 mm step and the voxel size.
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    double sum = 0;
    int count = 0;
    for (int id : ids) {
        const tovikMeshVertex* v = mesh->getVertex(id);
        double p[3];
        toMillimetres(v->GeomPtr->position(), p);
        EXPECT_GT(p[2], kCut - 8.0) << "a vertex below the cut survived";
        // Vertices on the border, or less than 6 mm above the cut, no longer follow the scalp and
        // would spoil the mean.
        if (v->boundary || p[2] < kCut + 6)
            continue; // the smoothed cut edge
        const double d = std::fabs(phantom::radialDistance(p, 1.0));
        EXPECT_LT(d, 2.0) << id;
        sum += d;
        ++count;
    }
    // Stops before the division below if too few vertices are left for the mean to say anything.
    ASSERT_GT(count, 300);
    EXPECT_LT(sum / count, 1.0);
}

TEST(HeadSurfacePhantom, NoHeadAtAThresholdAboveEverySample)
{
    auto volume = phantom::makeHead();
    // The message is expected, so it is captured and checked. GoogleTest allows one stderr capture
    // at a time, and GetCapturedStderr ends it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(headSurface(*volume, 1000), nullptr);
    HeadSurfaceBuilder builder;
    EXPECT_EQ(builder.buildShrinkWrapSurface(*volume, 1000, false), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No head found"), std::string::npos);
}

TEST(HeadSurfacePhantom, ACutOutsideTheSphereLeavesItWhole)
{
    auto volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    testing::internal::CaptureStderr();
    // Slice -500 lies far below the volume, so the plane misses the sphere. That gives a message
    // but no failure: the mesh keeps its 1280 faces and, being closed, has no outer half-edge.
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, -500, 100, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not cut"), std::string::npos);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumFaces() - 1, 1280);
    EXPECT_EQ(mesh->getOuterLoopHalfedge(), nullptr);
}

TEST(HeadSurfacePhantom, MeningesFitMovesOntoTheDarkBand)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    HeadSurfaceBuilder builder;
    // The thickness is passed by reference and works both ways: a given value such as 15 is kept,
    // while 0, as used further down, is replaced by the estimate.
    int thickness = 15;
    builder.fitMeninges(*volume, *mesh, thickness, false);
    EXPECT_EQ(thickness, 15);
    // The band lies between 0.88 and 0.80 of the radii: its middle is about
    // 0.84. Most vertices above the cut edge end inside it.
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    int inBand = 0, counted = 0;
    for (int id : ids) {
        double p[3];
        toMillimetres(mesh->getVGeomPtr(id)->position(), p);
        if (p[2] < kCut + 10)
            continue;
        ++counted;
        const double level = phantom::ellipsoidLevel(p[0], p[1], p[2]);
        // The comparison adds 1 for a vertex inside the band and 0 otherwise, with a margin of
        // 0.01 of the radii on both sides.
        inBand += level > phantom::kBrainStart - 0.01 && level < phantom::kBandStart + 0.01;
    }
    ASSERT_GT(counted, 300);
    EXPECT_GT(inBand, 0.9 * counted) << inBand << " of " << counted;

    // Estimated from the top of the head: the band's depth (about 6 to 10 mm).
    auto again = headSurface(*volume);
    int estimated = 0;
    builder.fitMeninges(*volume, *again, estimated, true);
    EXPECT_GE(estimated, 5);
    EXPECT_LE(estimated, 10);
    EXPECT_EQ(builder.fittedDuraThickness, estimated);
}

TEST(HeadSurfaceLayers, AutomaticLayersStepInwardAndKeepTheirLoopOrder)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    HeadSurfaceBuilder builder;
    // The builder receives bare pointers and cannot see how many slots follow, so both arrays must
    // have layerSlotCount entries.
    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 15;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, false);
    // With 1 mm voxels a step is 0.5 mm: 10 steps reach 5 mm outside the fitted surface, 72 reach
    // 36 mm inside, and the surface itself makes 83.
    EXPECT_EQ(count, 83);
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    const size_t loopSize = loops[0].size();
    ASSERT_GT(loopSize, 0u);
    const float step = 0.5f * 2.0f / 128.0f; // half a millimetre in the normalised frame
    for (int k = 0; k < count; ++k) {
        // Nine floats per face: three corners of three coordinates. The loops must also agree in
        // size, because the next check pairs point j of one layer with point j of the following
        // one.
        ASSERT_EQ(triangles[k].size(), 9 * faces.size()) << k;
        ASSERT_EQ(loops[k].size(), loopSize) << k;
    }
    // Compares neighbours from layer 1 on; the pair of layers 0 and 1 is not part of this check.
    for (int k = 1; k + 1 < count; ++k)
        for (size_t j = 0; j < loopSize; j += 3) {
            const float* a = &loops[k][j];
            const float* b = &loops[k + 1][j];
            const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                      + (a[2] - b[2]) * (a[2] - b[2]));
            ASSERT_NEAR(d, step, 1e-4) << "layer " << k << " point " << j / 3;
        }
    // The slot after the last layer must stay untouched.
    EXPECT_TRUE(triangles[count].empty());
    // The mesh is left at the deepest layer.
    const float* last = &triangles[count - 1][0];
    std::vector<int> corners;
    mesh->getFaceVertices(faces[0], corners);
    EXPECT_FLOAT_EQ(mesh->getVGeomPtr(corners[0])->position()[0], last[0]);
}

TEST(HeadSurfaceLayers, TrianglesStayWellShapedInEveryLayer)
{
    // A head of adult size (1.5 mm voxels: radii 78, 87, 75 mm), so that the
    // deepest layer, 36 mm inside the meninges, is still a head-like shell.
    auto volume = phantom::makeHead(1.5);
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, kCut, 100, false));
    ASSERT_NE(mesh, nullptr);
    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 15;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, false);
    // 5 mm is 6.67 steps, rounded to 7 outside, and 36 mm is 48 steps inside: 7 + 1 + 48 = 56.
    EXPECT_EQ(count, 56); // steps of 0.75 mm
    for (int k = 0; k < count; ++k) {
        const size_t faces = triangles[k].size() / 9;
        size_t bad = 0;
        // Advances one triangle at a time, with its corners at offsets 0, 3 and 6. A few bad
        // triangles are tolerated, up to 5 percent of a layer.
        for (size_t t = 0; t < triangles[k].size(); t += 9)
            bad += Decimate::isBadTrianglePoints(&triangles[k][t], &triangles[k][t + 3], &triangles[k][t + 6]);
        EXPECT_LE(bad, 0.05 * faces) << "layer " << k;
    }
}

TEST(HeadSurfaceLayers, CountsFollowTheSpacingAndStopAtTheCapacity)
{
    struct Case {
        double spacing[3];
        int layers;
    };
    // The step is half the mean spacing. For the first case that is 0.5625 mm, giving 9 + 1 + 64 =
    // 74 layers; for 0.5 mm voxels it is 20 + 1 + 144 = 165. At 0.1 mm the same sum would be 821,
    // so the count is cut off at 631.
    const Case cases[] = {{{0.9375, 0.9375, 1.5}, 74}, {{0.5, 0.5, 0.5}, 165}, {{0.1, 0.1, 0.1}, 631}};
    for (const Case& c : cases) {
        auto volume = phantom::makeHead();
        auto mesh = headSurface(*volume);
        ASSERT_NE(mesh, nullptr);
        // The spacing changes only after the surface was found on the 1 mm grid, so the same
        // surface serves all cases and just the layer steps differ.
        for (std::uint16_t i = 0; i < 3; ++i)
            volume->setPixelSpacing(i, c.spacing[i]);
        HeadSurfaceBuilder builder;
        std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
        std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
        int thickness = 4;
        testing::internal::CaptureStderr();
        EXPECT_EQ(builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, false),
                  c.layers)
            << c.spacing[2];
        // The text is thrown away, but the call is needed to end the capture before the next case
        // starts another.
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(triangles[c.layers - 1].empty());
    }
}

// Depths are millimetres under the fitted surface on any grid: the layer
// zeroDepthLayer lies on the snapshot, layer zeroDepthLayer + j lies j steps
// of half the mean spacing under it along the snapshot's normals, also when
// 5 mm is not a whole number of steps (0.9 mm steps start 5.4 mm out).
TEST(HeadSurfaceLayers, EachLayerLiesItsStepsUnderTheFittedSurface)
{
    struct Case {
        double spacing[3];
        float step;
        int zero;
    };
    // For 1.2, 1.2 and 3 mm the mean is 1.8 and the step 0.9 mm. 5 / 0.9 is 5.56, rounded to 6
    // steps, so layer 6 is the one at depth zero.
    const Case cases[] = {{{1, 1, 1}, 0.5f, 10}, {{1.2, 1.2, 3}, 0.9f, 6}, {{0.9375, 0.9375, 1.5}, 0.5625f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing[2]);
        auto volume = phantom::makeHead();
        auto mesh = headSurface(*volume);
        ASSERT_NE(mesh, nullptr);
        for (std::uint16_t i = 0; i < 3; ++i)
            volume->setPixelSpacing(i, c.spacing[i]);
        // E is the longest side in millimetres, which the normalised frame maps to a length of 2.
        // With 3 mm slices it is 128 * 3 = 384, so one millimetre is 2 / 384 units.
        double E = 0;
        for (std::uint16_t i = 0; i < 3; ++i)
            E = std::max(E, volume->getDimensions(i) * c.spacing[i]);
        HeadSurfaceBuilder builder;
        std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
        std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
        int thickness = 6;
        const int count
            = builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, false);
        EXPECT_FLOAT_EQ(builder.layerStep, c.step);
        EXPECT_EQ(builder.zeroDepthLayer, c.zero);
        std::vector<int> faces;
        mesh->getFaceIds(faces);
        // Looks at the fitted surface, one step below it, about 8 mm below it and the deepest
        // layer. For a step of 0.9 mm the third is int(8.89) = 8 steps.
        for (int j : {0, 1, int(8.0f / c.step), count - 1 - c.zero}) {
            const std::vector<float>& layer = triangles[std::size_t(c.zero + j)];
            ASSERT_EQ(layer.size(), 9 * faces.size()) << j;
            double worst = 0;
            for (std::size_t f = 0; f < faces.size(); ++f) {
                std::vector<int> corners;
                mesh->getFaceVertices(faces[f], corners);
                for (int k = 0; k < 3; ++k) {
                    // Snapshots are indexed by vertex id, while the layers store triangles in the
                    // order of getFaceIds; corner k of face f starts at 9f + 3k.
                    const float* fitted = builder.positionSnapshot[corners[std::size_t(k)]].data();
                    const float* normal = builder.normalSnapshot[corners[std::size_t(k)]].data();
                    const float* at = &layer[9 * f + 3 * std::size_t(k)];
                    // Normalised units are 2 / E per millimetre on every axis.
                    double depth = 0, off = 0;
                    for (int i = 0; i < 3; ++i)
                        depth += (fitted[i] - at[i]) * normal[i] * E / 2;
                    // What remains after removing the part along the normal is sideways drift, so
                    // a layer at the right depth but shifted aside still fails.
                    for (int i = 0; i < 3; ++i) {
                        const double d = (fitted[i] - at[i]) * E / 2 - depth * normal[i];
                        off += d * d;
                    }
                    worst = std::max({worst, std::abs(depth - j * double(c.step)), std::sqrt(off)});
                }
            }
            // The tolerance grows with the number of steps, from 0.04 mm on the fitted surface to
            // about 0.18 mm at 72 steps.
            EXPECT_LT(worst, 2e-3 * (j + 20)) << "layer " << c.zero + j << " at " << j * c.step << " mm";
        }
    }
}

TEST(HeadSurfaceObj, ExportsTheSnapshotOncePerVertex)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    HeadSurfaceBuilder builder;
    // Needed before the export, which writes the snapshot and not the mesh's current positions;
    // without it the numbers come out as zeros.
    builder.takeSnapshot(*mesh);
    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/phantom-mesh.obj";
    ASSERT_TRUE(builder.writeOBJ(*mesh, path));
    std::ifstream in(path);
    std::string line;
    int v = 0, vn = 0, f = 0;
    std::set<int> used;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v")
            ++v;
        else if (kind == "vn")
            ++vn;
        else if (kind == "f") {
            ++f;
            int a, b, c;
            // Expects three plain integers; a corner written as 1//1 would fail to parse here.
            ASSERT_TRUE(bool(s >> a >> b >> c)) << line;
            for (int i : {a, b, c}) {
                EXPECT_GE(i, 1);
                // v counts the vertex lines read so far, so this also requires a face to come
                // after the vertices it uses. OBJ indices start at 1.
                EXPECT_LE(i, v);
                used.insert(i);
            }
        }
    }
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    EXPECT_EQ(f, int(faces.size()));
    EXPECT_EQ(v, mesh->getVertexCount());
    EXPECT_EQ(vn, v);
    // As many different indices as vertices means that no vertex was written without a face using
    // it.
    EXPECT_EQ(int(used.size()), v);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(builder.writeOBJ(*mesh, "/nonexistent-folder/mesh.obj"));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(HeadSurfacePhantom, ThresholdZeroStopsAtTheFirstSampleInside)
{
    // Every sample is >= 0: a sphere point inside the 128 mm box stays where
    // it is (0.55 x 128 = 70.4 mm from the centre); one outside stops where
    // its ray enters the box, on a face.
    auto volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildShrinkWrapSurface(*volume, 0, false));
    ASSERT_NE(mesh, nullptr);
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    int onFaces = 0;
    for (int id : ids) {
        double p[3];
        toMillimetres(mesh->getVGeomPtr(id)->position(), p);
        double toFace = 1e9;
        double r2 = 0;
        for (double x : p) {
            EXPECT_GT(x, -1.0) << id;
            EXPECT_LT(x, 128.0) << id;
            toFace = std::min(toFace, std::min(std::fabs(x), std::fabs(128.0 - x)));
            r2 += (x - 64) * (x - 64);
        }
        // The radius of 70.4 mm exceeds the 64 mm from the centre to a face, so the sphere bulges
        // out of the box by up to 6.4 mm. Only those bulging points may have left the sphere, and
        // they must end near a face.
        const bool onSphere = std::fabs(std::sqrt(r2) - 70.4) < 0.01;
        EXPECT_TRUE(onSphere || toFace < 1.5) << id;
        onFaces += onSphere ? 0 : 1;
    }
    // Without this the test would also pass if no ray had started outside the box.
    EXPECT_GT(onFaces, 0);
}

TEST(HeadSurfaceObj, WithoutSnapshotEveryNumberIsZero)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    HeadSurfaceBuilder builder;
    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/phantom-zero.obj";
    ASSERT_TRUE(builder.writeOBJ(*mesh, path));
    std::ifstream in(path);
    std::string line;
    int zeros = 0;
    while (std::getline(in, line))
        if (line.rfind("v", 0) == 0) {
            EXPECT_TRUE(line == "v 0 0 0" || line == "vn 0 0 0") << line;
            ++zeros;
        }
    EXPECT_EQ(zeros, 2 * mesh->getVertexCount());
}

TEST(HeadSurfaceSmoothing, AMoveThatWouldMakeABadAngleIsRefused)
{
    // One triangle a, b, c with a on top; the boundary walk starts at a->b,
    // so a is judged first: it would move to a/2 + (b + c)/4, halving the
    // triangle's height.
    struct Case {
        const char* what;
        float apexHeight;
        bool moves;
    };
    // The base is 1 wide and b + c is zero, so the move simply halves the apex height. From 0.866
    // to 0.433 the angle becomes 2 * atan(0.5 / 0.433), about 98 degrees; from 0.289 to 0.144 it
    // becomes about 148 and the apex must stay.
    const Case cases[] = {
        {"equilateral: apex angle 60 -> 98 degrees", 0.8660254f, true},
        {"apex angle 120 -> 148 degrees (above 145)", 0.2886751f, false},
    };
    for (const Case& c : cases) {
        tovikHalfMesh mesh;
        VertexID ids[3];
        const float corners[3][2] = {{0, c.apexHeight}, {-0.5f, 0}, {0.5f, 0}};
        for (int k = 0; k < 3; ++k) {
            VertexGeometry* g = new VertexGeometry;
            (*g)[0] = corners[k][0];
            (*g)[1] = corners[k][1];
            // An id of -1 leaves the choice to the mesh, so the returned ids have to be used from
            // here on.
            ids[k] = mesh.addVertex(-1, g);
        }
        mesh.addFace(-1, ids[0], ids[1], ids[2], nullptr);
        // Sets up the boundary that the smoothing walks along, so it must follow the last added
        // face.
        mesh.updateOuterLoop();
        // The expected numbers hold only if a is judged first; had b or c moved before it, a would
        // meet a different triangle.
        ASSERT_EQ(mesh.getOuterLoopHalfedge()->vertex->id, ids[0]);
        HeadSurfaceBuilder builder;
        builder.smoothBoundary(mesh, 1);
        const float* a = mesh.getVGeomPtr(ids[0])->position();
        EXPECT_FLOAT_EQ(a[1], c.moves ? c.apexHeight / 2 : c.apexHeight) << c.what;
    }
}

TEST(HeadSurfaceLayers, SharedStateEntryPointReadsAndWritesTovikControl)
{
    auto volume = phantom::makeHead();
    auto mesh = headSurface(*volume);
    ASSERT_NE(mesh, nullptr);
    // These globals outlast the test, so they are saved here and restored at the end. The checks
    // in between are EXPECTs, which do not return early and so cannot skip the restoring.
    const int savedThickness = tovikControl::duraThickness;
    const bool savedSkip = tovikControl::skipMeasuring;
    tovikControl::duraThickness = 0;
    tovikControl::skipMeasuring = true;
    // Filled with two points so that finding the list empty afterwards proves that the call
    // cleared it.
    tovikControl::pickedPoints.assign(2, vmath::Vector4f());
    HeadSurfaceBuilder builder;
    builder.buildAutomaticLayers(*volume, *mesh, tovikControl::crLayerTriangles, tovikControl::crLayerLoops);
    EXPECT_EQ(tovikControl::crLayerCount, 83);
    EXPECT_GE(tovikControl::duraThickness, 5); // estimated from the top of the head
    EXPECT_EQ(builder.fittedDuraThickness, tovikControl::duraThickness);
    EXPECT_TRUE(tovikControl::pickedPoints.empty());
    EXPECT_FALSE(tovikControl::crLayerTriangles[82].empty());
    // The count tells clearLayers how many slots to empty, so it may be reset only afterwards.
    tovikControl::clearLayers(tovikControl::crLayerCount);
    tovikControl::crLayerCount = 0;
    tovikControl::duraThickness = savedThickness;
    tovikControl::skipMeasuring = savedSkip;
}

TEST(HeadSurfaceThreshold, ThresholdZeroTakesTheBackgroundSplitAndLandsOnTheScalp)
{
    auto volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    // Here a threshold of 0 asks for one to be derived from the volume, and automatic reports that
    // this happened. In buildShrinkWrapSurface, by contrast, 0 is taken literally.
    const HeadSurfaceBuilder::HeadSurface built = builder.buildHeadSurfaceFor(*volume, kCut, 0);
    // The result carries a raw pointer, which the test must take over to free the mesh.
    std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
    ASSERT_NE(mesh, nullptr) << built.refusal;
    EXPECT_TRUE(built.automatic);
    EXPECT_GT(built.threshold, 0);
    EXPECT_LE(built.threshold, 150);
    double sum = 0;
    int count = 0;
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    for (int id : ids) {
        double p[3];
        toMillimetres(mesh->getVGeomPtr(id)->position(), p);
        if (mesh->getVertex(id)->boundary || p[2] < kCut + 6)
            continue;
        sum += std::fabs(phantom::radialDistance(p, 1.0));
        ++count;
    }
    ASSERT_GT(count, 300);
    EXPECT_LT(sum / count, 1.0);
}

TEST(HeadSurfaceThreshold, ASurfaceOnTheVolumesBorderIsRefused)
{
    // No background at all: whatever the threshold, every ray stops where
    // it enters the volume.
    tovikAcquisition volume;
    const std::uint16_t d[3] = {40, 30, 24};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, d[i]);
        volume.setPixelSpacing(i, i == 2 ? 2.0 : 1.0);
    }
    // Widening the first factor keeps the product out of int: 40 * 30 * 24 = 28800 samples, or
    // 57600 bytes, since setDataSize is given two bytes per sample.
    const std::size_t n = std::size_t(d[0]) * d[1] * d[2];
    std::uint16_t* data = new std::uint16_t[n];
    std::fill(data, data + n, std::uint16_t(120));
    volume.setData(data);
    volume.setDataSize(2 * n);
    HeadSurfaceBuilder builder;
    // Covers both ways in, the derived threshold and a given one equal to the samples. Both must
    // return no mesh, a boundary share above 0.9 and a refusal that names the border.
    for (int threshold : {0, 120}) {
        const HeadSurfaceBuilder::HeadSurface built = builder.buildHeadSurfaceFor(volume, 5, threshold);
        EXPECT_EQ(built.mesh, nullptr);
        EXPECT_GT(built.onBoundary, 0.9);
        EXPECT_NE(built.refusal.find("border of the volume"), std::string::npos) << built.refusal;
    }
}
