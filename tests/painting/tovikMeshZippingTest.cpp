// Zipping two painted meshes that overlap on the screen: the overlap band is
// found through each mesh's depth map, cut off one mesh, and the two are
// stitched into one valid surface (or the join is refused); strokes that do
// not overlap fail. Strokes painted over the phantom head, zipped and
// cropped, peel under the skin.

#include "tovikHeadPhantom.h"
#include "tovikMeshCheck.h"
#include "tovikMeshZipping.h"
#include "tovikPaintingFixtures.h"
#include "tovikSurfaceCrop.h"

#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// The window depth of a mesh rendered alone through the paint matrix: the
// nearest triangle per pixel centre, 1 where none.
std::vector<float> depthMap(tovikHalfMesh& mesh, const tovikZipView& zip)
{
    std::vector<float> depth(std::size_t(zip.width) * zip.height, 1.0f);
    std::vector<int> faces, corners;
    mesh.getFaceIds(faces);
    for (int f : faces) {
        corners.clear();
        mesh.getFaceVertices(f, corners);
        vmath::Vector3f w[3];
        for (int i = 0; i < 3; ++i) {
            const float* p = mesh.getVGeomPtr(corners[i])->position();
            projectToWindow(p[0], p[1], p[2], zip.paintMatrix, zip.viewport, w[i]);
        }
        const int x0 = std::max(0, int(std::floor(std::min({w[0].x, w[1].x, w[2].x}))));
        const int x1 = std::min(zip.width - 1, int(std::ceil(std::max({w[0].x, w[1].x, w[2].x}))));
        const int y0 = std::max(0, int(std::floor(std::min({w[0].y, w[1].y, w[2].y}))));
        const int y1 = std::min(zip.height - 1, int(std::ceil(std::max({w[0].y, w[1].y, w[2].y}))));
        const float area = (w[1].x - w[0].x) * (w[2].y - w[0].y) - (w[2].x - w[0].x) * (w[1].y - w[0].y);
        if (area == 0.0f)
            continue;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                auto edge = [&](const vmath::Vector3f& u, const vmath::Vector3f& v) {
                    return ((v.x - u.x) * (py - u.y) - (v.y - u.y) * (px - u.x)) / area;
                };
                const float b0 = edge(w[1], w[2]), b1 = edge(w[2], w[0]), b2 = edge(w[0], w[1]);
                if (b0 < 0 || b1 < 0 || b2 < 0)
                    continue;
                float& d = depth[std::size_t(y) * zip.width + x];
                d = std::min(d, b0 * w[0].z + b1 * w[1].z + b2 * w[2].z);
            }
    }
    return depth;
}

struct Strokes {
    painting::Window first, second;
    tovikZipView zip;
    std::unique_ptr<tovikHalfMesh> a, b;

    Strokes(float secondX, float secondY) : first(400, 300), second(400, 300)
    {
        first.paintDisc(150, 150, 90);
        second.paintDisc(secondX, secondY, 90);
        a.reset(meshFromPaintedRegion(first.capture()));
        b.reset(meshFromPaintedRegion(second.capture()));
        const tovikPaintCapture c = first.capture();
        zip.width = c.width;
        zip.height = c.height;
        std::copy(c.viewport, c.viewport + 4, zip.viewport);
        zip.paintMatrix = c.paintMatrix;
        // A view that the painted faces face: their normals turned into the
        // view must point towards the viewer.
        std::vector<int> faces;
        a->getFaceIds(faces);
        const float nz = static_cast<const float*>(a->getFGeneralPtr(faces.front()))[8];
        zip.view.modelView.identity();
        if (nz < 0)
            zip.view.modelView.data[10] = -1.0f;
    }
};

// A window of 400 x 300 over the top of the phantom head (128^3, 1 mm),
// its paint matrix that of painting::Window: pixel (x, y) is model
// (2x / W - 1, 2y / H - 1) and depth (1 - z) / 2, the viewer above (+z).
// The depth of each pixel is that of the scalp's top, 1 off the head.
struct HeadWindow : painting::Window {
    HeadWindow() : painting::Window(400, 300, 1.0f)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double u = 64.0 * (2.0 * x / width - 1.0) / phantom::kRadii[0];
                const double v = 64.0 * (2.0 * y / height - 1.0) / phantom::kRadii[1];
                if (u * u + v * v >= 1.0)
                    continue;
                const double z = (phantom::kCentre + phantom::kRadii[2] * std::sqrt(1.0 - u * u - v * v)) / 64.0 - 1.0;
                depth[std::size_t(y) * width + x] = float((1.0 - z) / 2.0);
            }
    }
};

tovikZipView zipViewOf(const painting::Window& window)
{
    const tovikPaintCapture c = window.capture();
    tovikZipView zip;
    zip.width = c.width;
    zip.height = c.height;
    std::copy(c.viewport, c.viewport + 4, zip.viewport);
    zip.paintMatrix = c.paintMatrix;
    zip.view.modelView.identity();
    return zip;
}

const meshcheck::Point kTowardsViewer{0, 0, 1};

// Position of a vertex of the phantom's frame relative to its scalp: below 1
// inside the head.
double scalpLevel(const float* p)
{
    return phantom::ellipsoidLevel((p[0] + 1) * 64, (p[1] + 1) * 64, (p[2] + 1) * 64);
}

// The crop of a surface over the phantom, returning the mean scalp level of
// the fitted surface (the snapshot an export writes) and of the last layer.
void cropOnPhantom(tovikHalfMesh& surface, const tovikAcquisition& head, double& fittedLevel, double& deepestLevel)
{
    const tovikCropSettings settings = painting::phantomCropSettings();
    std::unique_ptr<tovikControl::LayerArray> loops(new tovikControl::LayerArray);
    std::unique_ptr<tovikControl::LayerArray> triangles(new tovikControl::LayerArray);
    HeadSurfaceBuilder snapshot;
    const int layers = cropUnderSurface(&surface, head, settings, *loops, *triangles, &snapshot);
    ASSERT_EQ(layers, 21);
    fittedLevel = 0.0;
    for (const auto& entry : snapshot.positionSnapshot)
        fittedLevel += scalpLevel(entry.second.data());
    fittedLevel /= double(snapshot.positionSnapshot.size());
    const std::vector<float>& last = (*triangles)[layers - 1];
    deepestLevel = 0.0;
    for (std::size_t i = 0; i + 2 < last.size(); i += 3)
        deepestLevel += scalpLevel(&last[i]);
    deepestLevel /= double(last.size() / 3);
}

} // namespace

TEST(MeshZipping, OverlappingStrokesBecomeOneConsistentSurface)
{
    Strokes s(270, 160);
    ASSERT_TRUE(s.a && s.b);
    const int facesBefore = painting::triangleCount(*s.a) + painting::triangleCount(*s.b);
    const std::vector<float> depthA = depthMap(*s.a, s.zip), depthB = depthMap(*s.b, s.zip);
    tovikHalfMesh *merged = nullptr, *absorbed = nullptr;
    const int code = zipMeshes(s.a.get(), s.b.get(), depthA.data(), depthB.data(), s.zip, &merged, &absorbed);
    ASSERT_EQ(code, kZipJoined);
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(meshcheck::meshIsValidSurface(*merged));
    EXPECT_EQ(meshcheck::inspect(*merged).boundaryLoops, 1);
    // The band cut off one mesh, the rest of both kept.
    const int facesAfter = painting::triangleCount(*merged);
    EXPECT_LT(facesAfter, facesBefore);
    EXPECT_GT(facesAfter, facesBefore / 2);
    // Keep the absorbed mesh alive as long as the merged one: they share records.
    s.a.release();
    s.b.release();
    std::unique_ptr<tovikHalfMesh> keepMerged(merged), keepAbsorbed(absorbed);
}

TEST(MeshZipping, StrokesThatDoNotOverlapAreRefused)
{
    Strokes s(340, 150);
    // Discs of radius 90 at 150 and 340 lie 10 pixels apart.
    const std::vector<float> depthA = depthMap(*s.a, s.zip), depthB = depthMap(*s.b, s.zip);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zipMeshes(s.a.get(), s.b.get(), depthA.data(), depthB.data(), s.zip, nullptr, nullptr), kZipTransitions);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Aviso: mais de dois vertices de transicao!!!"),
              std::string::npos);
    std::string problem;
    EXPECT_TRUE(s.a->checkConsistency(&problem)) << problem;
    EXPECT_TRUE(s.b->checkConsistency(&problem)) << problem;
}

TEST(MeshZipping, SharedListAfterAFailedZipIsEmptyWithTheFirstMeshCurrent)
{
    Strokes s(340, 150);
    tovikControl::crMeshes = {s.a.release(), s.b.release()};
    tovikHalfMesh* first = tovikControl::crMeshes.front();
    const std::vector<float> depthA = depthMap(*first, s.zip), depthB = depthMap(*tovikControl::crMeshes[1], s.zip);
    std::vector<float> back = depthA, front = depthB;
    tovikControl::meshDepthBack = back.data();
    tovikControl::meshDepthFront = front.data();
    std::copy(s.zip.viewport, s.zip.viewport + 4, tovikControl::paintViewport);
    tovikControl::paintInverseMatrix = s.zip.paintMatrix;
    tovikControl::paintModelViewMatrix = s.zip.view.modelView;
    EXPECT_EQ(zipLastTwoPaintedMeshes(s.zip.width, s.zip.height), kZipTransitions);
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_EQ(tovikControl::currentCRMesh, first);
    EXPECT_FALSE(tovikControl::zipDone);
    tovikControl::meshDepthBack = tovikControl::meshDepthFront = nullptr;
    tovikControl::currentCRMesh = nullptr;
}

// Pairs of overlapping strokes of random size and place over the head:
// every join is one valid surface facing the viewer, or refused.
TEST(MeshZipping, RandomOverlappingStrokesJoinIntoValidSurfacesOrAreRefused)
{
    std::mt19937 random(39u);
    std::uniform_real_distribution<float> centre(-40.0f, 40.0f), size(55.0f, 95.0f), turn(0.0f, 6.2832f);
    int joined = 0;
    const int pairs = 60;
    for (int trial = 0; trial < pairs; ++trial) {
        HeadWindow first, second;
        const float x0 = 200 + centre(random), y0 = 150 + 0.5f * centre(random), r0 = size(random);
        const float angle = turn(random), reach = 0.9f * r0;
        first.paintDisc(x0, y0, r0);
        second.paintDisc(x0 + reach * std::cos(angle), y0 + 0.7f * reach * std::sin(angle), size(random));
        std::unique_ptr<tovikHalfMesh> a(meshFromPaintedRegion(first.capture()));
        std::unique_ptr<tovikHalfMesh> b(meshFromPaintedRegion(second.capture()));
        ASSERT_TRUE(a && b) << trial;
        const tovikZipView zip = zipViewOf(first);
        const std::vector<float> depthA = depthMap(*a, zip), depthB = depthMap(*b, zip);
        tovikHalfMesh *merged = nullptr, *absorbed = nullptr;
        testing::internal::CaptureStdout();
        const int code = zipMeshes(a.get(), b.get(), depthA.data(), depthB.data(), zip, &merged, &absorbed);
        const std::string said = testing::internal::GetCapturedStdout();
        if (code != kZipJoined) {
            EXPECT_FALSE(said.empty()) << trial << ": a refusal is said";
            continue;
        }
        ++joined;
        EXPECT_TRUE(meshcheck::meshIsValidSurface(*merged, &kTowardsViewer)) << trial;
        EXPECT_EQ(meshcheck::inspect(*merged).boundaryLoops, 1) << trial;
        // The merged mesh shares the absorbed one's records.
        a.release();
        b.release();
        std::unique_ptr<tovikHalfMesh> keepMerged(merged), keepAbsorbed(absorbed);
    }
    EXPECT_GT(joined, pairs * 3 / 4);
}

// Two strokes joined and cropped peel under the skin, as one stroke does.
TEST(MeshZipping, JoinedStrokesCropUnderTheSkin)
{
    auto head = phantom::makeHead();
    HeadWindow first, second;
    first.paintDisc(170, 150, 80);
    second.paintDisc(260, 160, 80);
    std::unique_ptr<tovikHalfMesh> single(meshFromPaintedRegion(first.capture()));
    std::unique_ptr<tovikHalfMesh> a(meshFromPaintedRegion(first.capture()));
    std::unique_ptr<tovikHalfMesh> b(meshFromPaintedRegion(second.capture()));
    ASSERT_TRUE(single && a && b);
    const tovikZipView zip = zipViewOf(first);
    const std::vector<float> depthA = depthMap(*a, zip), depthB = depthMap(*b, zip);
    tovikHalfMesh *merged = nullptr, *absorbed = nullptr;
    ASSERT_EQ(zipMeshes(a.get(), b.get(), depthA.data(), depthB.data(), zip, &merged, &absorbed), kZipJoined);
    a.release();
    b.release();
    std::unique_ptr<tovikHalfMesh> keepMerged(merged), keepAbsorbed(absorbed);
    merged->computeNormals();
    EXPECT_TRUE(meshcheck::meshIsValidSurface(*merged, &kTowardsViewer));

    double fitted = 0.0, deepest = 0.0;
    cropOnPhantom(*single, *head, fitted, deepest);
    EXPECT_LT(fitted, 1.0);
    EXPECT_LT(deepest, fitted);
    cropOnPhantom(*merged, *head, fitted, deepest);
    // The fit moves into the dark band under the scalp (levels 0.80 to
    // 0.88 on the ellipsoid's scale) and the layers go deeper still.
    EXPECT_LT(fitted, 1.0);
    EXPECT_GT(fitted, 0.75);
    EXPECT_LT(deepest, fitted);
}
