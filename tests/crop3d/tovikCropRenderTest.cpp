// The reformatting passes drawn under Xvfb: the crop view of the layered
// head phantom shows the tissue at the chosen depth, the painting depth
// holds the first voxel's depth, the two newest painted meshes leave
// their depths in the shared read-backs while they are drawn in their
// colours, and the 2D views draw each layer's curve where the layer meets
// the slice they show.
#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikHalfMesh.h"
#include "tovikHeadPhantom.h"
#include "tovikLayerSquare.h"
#include "tovikRender3D.h"
#include "tovikRender2D.h"
#include "tovikRender3DTestStudy.h"
#include "tovikTextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {

using CropRender = tovikGlTest;

const Rgb kScalp = {255, 0, 0}, kBand = {0, 0, 255}, kBrain = {0, 255, 0};

// Tissue of the phantom at a point in millimetres: 0 outside, 1 scalp, 2
// band, 3 brain.
int tissueAt(double x, double y, double z)
{
    const double level = phantom::ellipsoidLevel(x, y, z);
    return level <= phantom::kBrainStart ? 3 : level <= phantom::kBandStart ? 2 : level <= 1.0 ? 1 : 0;
}

// The phantom's samples times 256 as the volume texture, and an opaque
// table that colours each tissue's value range.
void queuePhantom(tovikAcquisition& volume)
{
    const std::size_t n = std::size_t(phantom::kSize) * phantom::kSize * phantom::kSize;
    unsigned short* samples = new unsigned short[n];
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<unsigned short>(volume.getData()[i] * 256);
    volume.id = tovikFixtureStudyId();
    const tovikStudyId id = volume.id;
    tovikTextureManager::instance().setVolumeData(id, GL_R16, phantom::kSize, phantom::kSize, phantom::kSize, GL_RED,
                                                  GL_UNSIGNED_SHORT, samples, 0);
    static std::vector<unsigned char> table(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = i >= 175 ? kScalp : i >= 90 ? kBrain : kBand;
        for (int k = 0; k < 3; ++k)
            table[i * 4 + k] = static_cast<unsigned char>(c[k]);
        table[i * 4 + 3] = 255;
    }
    tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE, table.data(),
                                                            1);
}

// The highest crossing of the vertical line (x, y) with the triangles, in
// model z; NaN when none.
double topCrossing(const std::vector<float>& t, double x, double y)
{
    double best = std::nan("");
    for (std::size_t i = 0; i + 9 <= t.size(); i += 9) {
        const double ax = t[i], ay = t[i + 1], bx = t[i + 3], by = t[i + 4], cx = t[i + 6], cy = t[i + 7];
        const double d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
        if (d == 0.0)
            continue;
        const double l1 = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / d;
        const double l2 = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / d;
        const double l3 = 1.0 - l1 - l2;
        if (l1 < 0 || l2 < 0 || l3 < 0)
            continue;
        const double z = l1 * t[i + 2] + l2 * t[i + 5] + l3 * t[i + 8];
        if (std::isnan(best) || z > best)
            best = z;
    }
    return best;
}

} // namespace

namespace {

// A square of two triangles at model depth z over x0 .. x1, y -0.5 .. 0.5,
// facing the viewer (+z).
tovikHalfMesh* square(float x0, float x1, float z)
{
    tovikHalfMesh* mesh = new tovikHalfMesh;
    const float corners[4][2] = {{x0, -0.5f}, {x1, -0.5f}, {x1, 0.5f}, {x0, 0.5f}};
    VertexID ids[4];
    for (int i = 0; i < 4; ++i) {
        VertexGeometry* g = new VertexGeometry;
        g->position()[0] = corners[i][0];
        g->position()[1] = corners[i][1];
        g->position()[2] = z;
        ids[i] = mesh->addVertex(-1, g);
    }
    // Stored as (b, a, c): counter-clockwise seen from +z.
    mesh->addFace(-1, ids[1], ids[0], ids[2], nullptr);
    mesh->addFace(-1, ids[3], ids[2], ids[0], nullptr);
    return mesh;
}

} // namespace

// (First in this file: the renderer made here is the program's first.)
// Two painted meshes side by side: after a painting frame, a plain frame
// draws the older green and the newer red over the volume and leaves the
// older one's depth in the back read-back and the newer one's in the
// front, 1 where a mesh does not cover the pixel.
TEST_F(CropRender, PaintedMeshesAreDrawnAndTheirDepthsReadBack)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    renderer.setThreshold(0);

    // Painting at threshold 0: the surface is the first sample the table
    // makes visible. The dark box is transparent, so a ray through the
    // centre meets nothing (white, 1); the rays over the bright cube stop
    // on its near face, behind the box's top face (depth 0) and in front
    // of its bottom (1).
    tovikControl::paintMode = true;
    drawFrame(renderer);
    tovikControl::paintMode = false;
    ASSERT_EQ(tovikControl::paintDepthBuffer, renderer.getPaintDepth().data());
    EXPECT_EQ(tovikControl::paintViewport[2], kView);
    EXPECT_NEAR(tovikControl::paintDepthBuffer[32 * kView + 32], 1.0f, 0.02f);
    float nearest = 1.0f;
    for (int i = 0; i < kView * kView; ++i)
        nearest = std::min(nearest, tovikControl::paintDepthBuffer[i]);
    EXPECT_GT(nearest, 0.05f);
    EXPECT_LT(nearest, 0.95f);

    tovikControl::crMeshes = {square(-0.75f, -0.05f, 0.5f), square(0.05f, 0.75f, -0.5f)};
    const std::vector<unsigned char> p = drawFrame(renderer);
    tovikControl::paintMode = false;
    const Rgb green = {0, 255, 0}, red = {255, 0, 0};
    auto colourAt = [&p](int column, int rowFromTop) {
        const unsigned char* q = &p[(static_cast<std::size_t>(rowFromTop) * kView + column) * 4];
        return Rgb{q[0], q[1], q[2]};
    };
    // Only the program's first renderer draws the painted meshes.
    if (renderer.getId() == 0) {
        EXPECT_EQ(colourAt(16, 32), green);
        EXPECT_EQ(colourAt(48, 32), red);
        EXPECT_NE(colourAt(32, 4), green);
    } else {
        EXPECT_EQ(colourAt(16, 32), kGreyRgb);
    }

    const float* back = tovikControl::meshDepthBack;
    const float* front = tovikControl::meshDepthFront;
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    // Rows from the bottom. Depth (1 - z) / 2 under the box projection.
    const int left = 32 * kView + 16, right = 32 * kView + 48;
    EXPECT_NEAR(back[left], 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(back[right], 1.0f);
    EXPECT_NEAR(front[right], 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(front[left], 1.0f);

    for (tovikHalfMesh* mesh : tovikControl::crMeshes)
        delete mesh;
    tovikControl::crMeshes.clear();
}

// Looking down on the head's crown, the crop at layer L leaves out what
// lies between the head surface and layer L: the pixel shows the tissue
// just below the layer where the centre ray crosses it.
TEST_F(CropRender, CropAtADepthShowsTheTissueAtThatDepth)
{
    resetSharedState();
    auto volume = phantom::makeHead();
    volume->setBitsAllocated(16);
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, 40, 100, false));
    ASSERT_NE(mesh, nullptr);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    int thickness = 15;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, tovikControl::crLayerTriangles.data(),
                                                   tovikControl::crLayerLoops.data(), thickness, false);
    ASSERT_GT(count, 40);
    queuePhantom(*volume);

    tovikRender3D renderer;
    startRenderer(renderer, *volume);
    // The surfaces were built at level 100; the ray cast starts there too.
    renderer.setThreshold(100 * 256);
    tovikControl::cropActive = true;
    tovikControl::singleLayer = false;
    tovikControl::registrationTabIndex = 0;
    // The axial view shows slice 66, just above the head's centre, which
    // every layer drawn here crosses.
    tovikControl::slicePlane0Position = 66;
    // Mean distance (voxels) from the head's axis of the axial crop curve,
    // and the depth of the layer it was drawn with, for the first and the
    // last layer drawn.
    auto curveRadius = [] {
        double sum = 0.0;
        for (const vmath::Vector2<float>& point : tovikControl::cropCurvePlane0) {
            // Points are (x, -y) in the slice's normalised frame.
            const double vx = (point.x + 1.0) * 64.0 - phantom::kCentre;
            const double vy = (1.0 - point.y) * 64.0 - phantom::kCentre;
            sum += std::sqrt(vx * vx + vy * vy);
        }
        return tovikControl::cropCurvePlane0.empty() ? 0.0 : sum / tovikControl::cropCurvePlane0.size();
    };
    double firstRadius = -1.0, lastRadius = -1.0, firstTop = 0.0, lastTop = 0.0;
    // Pixel (32, 32) from the top sees model (x, y) = (1 / 64, -1 / 64).
    const double x = 1.0 / 64.0, y = -1.0 / 64.0;
    const int column = 32, row = 32;
    int seen[4] = {0, 0, 0, 0};
    for (int layer = 0; layer < count; layer += layer < 20 ? 1 : 4) {
        const double z = topCrossing(tovikControl::crLayerTriangles[layer], x, y);
        ASSERT_FALSE(std::isnan(z)) << layer;
        const double mx = (x + 1.0) * 64.0, my = (y + 1.0) * 64.0, mz = (z + 1.0) * 64.0;
        // The first sample below the layer reads the voxels round it:
        // layers within a voxel and a half of a tissue boundary are not
        // judged.
        int tissue = tissueAt(mx, my, mz + 0.5);
        if (layer == 0) {
            // Layer 0 is both surfaces, outside the scalp: the crop skips
            // only the sample that passes it and shows the scalp.
            ASSERT_EQ(tissue, 0);
            tissue = 1;
        } else if (tissue != tissueAt(mx, my, mz - 2.0) || tissue == 0) {
            continue;
        }
        tovikControl::crDepth = layer;
        const std::vector<unsigned char> p = drawFrame(renderer);
        const unsigned char* q = &p[(static_cast<std::size_t>(row) * kView + column) * 4];
        const Rgb expected = tissue == 1 ? kScalp : tissue == 2 ? kBand : kBrain;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], expected[k], 3) << "layer " << layer << " at " << mz << " voxels, tissue " << tissue;
        ++seen[tissue];
        // The frame refilled the axial crop curve from the layer shown.
        EXPECT_FALSE(tovikControl::cropCurvePlane0.empty()) << "layer " << layer;
        if (firstRadius < 0.0) {
            firstRadius = curveRadius();
            firstTop = mz;
        }
        lastRadius = curveRadius();
        lastTop = mz;
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
    // The crop curve of the axial view follows the layer shown: a layer as
    // much deeper at the crown is about as much narrower at slice 66.
    ASSERT_GT(firstTop - lastTop, 10.0);
    EXPECT_GT(firstRadius - lastRadius, 0.5 * (firstTop - lastTop))
        << "radius " << firstRadius << " at the first layer, " << lastRadius << " at the last";
    tovikControl::slicePlane0Position = -1;
    tovikControl::cropActive = false;
    tovikControl::clearLayers(tovikControl::layerSlotCount);
}

// Single-layer peeling on a volume half as deep as it is wide (32 x 32 x
// 16 voxels of 1 mm, scaled z -0.5 .. 0.5): slabs along z of clear tissue
// (slice 15), red (8 .. 14), a clear band (2 .. 7) and green (0 .. 1); the
// head surface is a square at scaled z 0.45 over the middle of the view,
// the chosen layer one at -0.125 (texture z 0.95 and 0.375). Over the
// squares the red between them is left out and the green behind the band
// shows; with single layer the ray ends opaque at the band just behind the
// layer, black; beside the squares the plain ray cast shows the red.
TEST_F(CropRender, SingleLayerEndsTheRayOpaqueAtTheTissueJustBehindTheLayer)
{
    resetSharedState();
    const int d[3] = {32, 32, 16};
    const double s[3] = {1.0, 1.0, 1.0};
    // Densities ordered as the slabs, so that no filtered value between two
    // neighbours reads a third tissue's colour.
    std::vector<unsigned char> table(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        const bool green = i >= 191, red = i >= 51 && i < 115;
        table[i * 4 + 0] = red ? 255 : 0;
        table[i * 4 + 1] = green ? 255 : 0;
        table[i * 4 + 3] = green || red ? 255 : 0;
    }
    Study study(
        d, s, [](int, int, int z) { return z >= 15 ? 0.05f
                                        : z >= 8   ? 0.3f
                                        : z >= 2   ? 0.6f
                                                   : 0.9f; }, table);
    tovikRender3D renderer;
    startRenderer(renderer, study);
    ASSERT_FLOAT_EQ(renderer.getScaleFactors().z, 0.5f);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crLayerTriangles[0] = tovikLayerSquare(0.45f);
    tovikControl::crLayerTriangles[3] = tovikLayerSquare(-0.125f);
    tovikControl::crDepth = 3;
    tovikControl::cropActive = true;
    const Rgb red = {255, 0, 0}, green = {0, 255, 0};
    auto colourAt = [](const std::vector<unsigned char>& p, int column, int row) {
        const unsigned char* q = &p[(static_cast<std::size_t>(row) * kView + column) * 4];
        return Rgb{q[0], q[1], q[2]};
    };
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single layer" : "layers");
        tovikControl::singleLayer = single;
        const std::vector<unsigned char> p = drawFrame(renderer);
        EXPECT_EQ(colourAt(p, 32, 32), single ? kBlack : green);
        EXPECT_EQ(colourAt(p, 20, 44), single ? kBlack : green);
        EXPECT_EQ(colourAt(p, 4, 4), red);
        EXPECT_EQ(colourAt(p, 58, 32), red);
    }
    // The crop's nearest depths one surface at a time: over the squares the
    // outer surface (layer 0, z 0.45) lies in front of the inner one (layer
    // 3, z -0.125); beside them neither is drawn and the far depth stays.
    auto depthAt = [](tovikFrameBufferObject* target, int column, int rowFromBottom) {
        float depth = -1.0f;
        target->bind();
        glReadPixels(column, rowFromBottom, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        target->release();
        return depth;
    };
    renderer.renderOuterSurfaceDepth(3, true);
    renderer.renderInnerSurfaceDepth(3, true);
    const float outer = depthAt(renderer.getOuterSurfaceFBO(), 32, 31);
    const float inner = depthAt(renderer.getInnerSurfaceFBO(), 32, 31);
    EXPECT_LT(outer, inner);
    EXPECT_LT(inner, 1.0f);
    EXPECT_EQ(depthAt(renderer.getOuterSurfaceFBO(), 4, 4), 1.0f);
    EXPECT_EQ(depthAt(renderer.getInnerSurfaceFBO(), 4, 4), 1.0f);
    // The farthest depths go to targets of their own: the nearest stay.
    renderer.renderOuterSurfaceDepth(3, false);
    renderer.renderInnerSurfaceDepth(3, false);
    EXPECT_EQ(depthAt(renderer.getOuterSurfaceFBO(), 32, 31), outer);
    EXPECT_EQ(depthAt(renderer.getInnerSurfaceFBO(), 32, 31), inner);
    tovikControl::cropActive = false;
    tovikControl::singleLayer = false;
    EXPECT_EQ(colourAt(drawFrame(renderer), 32, 32), red);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crDepth = 0;
}

namespace {

// A cap of an ellipsoid round the volume's centre, semi-axes in the mesh
// frame, down to `lowest` degrees from its top, as a flat triangle list
// (nine floats each) turned outwards.
std::vector<float> ellipsoidCap(double a, double b, double c, double lowest)
{
    const int rings = 24, sectors = 48;
    auto point = [&](int ring, int sector) {
        const double t = lowest * M_PI / 180.0 * ring / rings, p = 2.0 * M_PI * sector / sectors;
        return std::array<float, 3>{float(a * std::sin(t) * std::cos(p)), float(b * std::sin(t) * std::sin(p)),
                                    float(c * std::cos(t))};
    };
    std::vector<float> triangles;
    auto add = [&](const std::array<float, 3>& p, const std::array<float, 3>& q, const std::array<float, 3>& r) {
        for (const auto* v : {&p, &q, &r})
            triangles.insert(triangles.end(), v->begin(), v->end());
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int sector = 0; sector < sectors; ++sector) {
            if (ring > 0)
                add(point(ring, sector), point(ring + 1, sector), point(ring, sector + 1));
            add(point(ring, sector + 1), point(ring + 1, sector), point(ring + 1, sector + 1));
        }
    return triangles;
}

} // namespace

// The crop curve of each layer, as the three 2D views draw it, against that
// layer's own triangles cut by the slice each view shows, on a volume of
// unequal dimensions and spacings: 64 x 80 x 36 voxels of 1 x 0.75 x 2.5 mm.
// The crossings are worked out here from the triangles' corners and the
// spacing; the views' pixels are the square quad's, the mesh frame being the
// slice quad's own coordinates (one millimetre is 2 / 90 on every axis).
TEST_F(CropRender, LayerCurvesOfTheThreeViewsLieOnTheirLayersCutByTheShownSlices)
{
    const int dims[3] = {64, 80, 36};
    const double spacing[3] = {1.0, 0.75, 2.5};
    tovikAcquisition volume;
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, std::uint16_t(dims[i]));
        volume.setPixelSpacing(i, spacing[i]);
    }
    const std::size_t count = std::size_t(dims[0]) * dims[1] * dims[2];
    volume.setData(new std::uint16_t[count]());
    volume.setDataSize(std::uint32_t(2 * count));
    const double E = 90.0; // the z extent, the largest
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = dims[i] * spacing[i] / E;

    tovikRender3D renderer3D(&volume);
    const int kSide = 160;
    const int slices[3] = {24, 40, 30}; // axial, sagittal, coronal
    std::unique_ptr<tovikRender2D> views[3];
    for (int plane = 0; plane < 3; ++plane) {
        views[plane].reset(new tovikRender2D);
        views[plane]->setPlane(plane);
        views[plane]->setAcquisition(&volume);
        testing::internal::CaptureStdout();
        views[plane]->initialize();
        testing::internal::GetCapturedStdout();
        views[plane]->setSlice(slices[plane]);
    }
    // The plane each view shows, in the mesh frame: the centre of its slice
    // (slices count from 1; the coronal from the posterior end).
    const double shown[3]
        = {(slices[0] - 0.5) * spacing[2] * 2.0 / E - r[2], (slices[1] - 0.5) * spacing[0] * 2.0 / E - r[0],
           (dims[1] - slices[2] + 0.5) * spacing[1] * 2.0 / E - r[1]};
    const int axisOf[3] = {2, 0, 1};
    // In-plane view coordinates of a point of the plane: axial (x, -y),
    // sagittal (y, z), coronal (x, z).
    auto inView = [](int plane, const double p[3]) {
        return plane == 0 ? std::make_pair(p[0], -p[1])
            : plane == 1  ? std::make_pair(p[1], p[2])
                          : std::make_pair(p[0], p[2]);
    };
    auto frame = [&](tovikRender2D& view) {
        tovikFrameBufferObject fbo;
        fbo.create(kSide, kSide, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
        fbo.bind();
        view.resize(kSide, kSide);
        for (short i = 0; i < 13; ++i)
            view.getTextRenderer()->setText("", i);
        view.render();
        std::vector<unsigned char> pixels(std::size_t(kSide) * kSide * 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        fbo.release();
        fbo.destroy();
        return pixels; // bottom row first
    };
    for (auto& view : views)
        frame(*view); // each publishes its slice for the contours

    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::showCropLine = true;
    tovikControl::registrationTabIndex = 0;
    const double depths[3] = {1.0, 0.8, 0.6};
    for (int k = 0; k < 3; ++k)
        tovikControl::crLayerTriangles[k] = ellipsoidCap(0.62 * depths[k], 0.57 * depths[k], 0.85 * depths[k], 110.0);
    for (int k = 0; k < 3; ++k) {
        renderer3D.computeCRContours(k);
        const std::vector<float>& t = tovikControl::crLayerTriangles[k];
        for (int plane = 0; plane < 3; ++plane) {
            SCOPED_TRACE("layer " + std::to_string(k) + " plane " + std::to_string(plane));
            const int axis = axisOf[plane];
            // The layer cut by the plane: one segment per triangle that
            // crosses it, in pixels (x right, y up).
            std::vector<std::array<double, 4>> segments;
            for (std::size_t i = 0; i + 9 <= t.size(); i += 9) {
                std::vector<std::pair<double, double>> ends;
                for (int e = 0; e < 3; ++e) {
                    const float* a = &t[i + 3 * e];
                    const float* b = &t[i + 3 * ((e + 1) % 3)];
                    if ((a[axis] - shown[plane]) * (b[axis] - shown[plane]) >= 0.0)
                        continue;
                    const double u = (shown[plane] - a[axis]) / (b[axis] - a[axis]);
                    const double p[3] = {a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]), a[2] + u * (b[2] - a[2])};
                    const auto v = inView(plane, p);
                    ends.emplace_back((v.first + 1.0) / 2.0 * kSide, (v.second + 1.0) / 2.0 * kSide);
                }
                if (ends.size() == 2)
                    segments.push_back({ends[0].first, ends[0].second, ends[1].first, ends[1].second});
            }
            ASSERT_GT(segments.size(), 20u);
            auto distance = [&](double x, double y) {
                double best = 1e30;
                for (const auto& s : segments) {
                    const double dx = s[2] - s[0], dy = s[3] - s[1];
                    const double l = dx * dx + dy * dy;
                    const double u = l > 0.0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / l, 0.0, 1.0) : 0.0;
                    best = std::min(best, std::hypot(x - s[0] - u * dx, y - s[1] - u * dy));
                }
                return best;
            };
            const std::vector<unsigned char> p = frame(*views[plane]);
            std::vector<std::pair<int, int>> green;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const unsigned char* px = &p[(std::size_t(y) * kSide + x) * 4];
                    if (px[1] == 255 && px[0] == 0 && px[2] == 0)
                        green.emplace_back(x, y);
                }
            ASSERT_GT(green.size(), 40u);
            double farthest = 0.0;
            for (const auto& g : green)
                farthest = std::max(farthest, distance(g.first + 0.5, g.second + 0.5));
            EXPECT_LT(farthest, 1.5);
            // And the whole cut is drawn: every segment's middle has green
            // beside it.
            int missed = 0;
            for (const auto& s : segments) {
                const double mx = (s[0] + s[2]) / 2.0, my = (s[1] + s[3]) / 2.0;
                bool near = false;
                for (const auto& g : green)
                    near = near || std::hypot(g.first + 0.5 - mx, g.second + 0.5 - my) < 1.5;
                missed += !near;
            }
            EXPECT_EQ(missed, 0);
        }
    }
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    for (auto& view : views)
        view->release();
}
