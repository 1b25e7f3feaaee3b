// Zipping two painted meshes that overlap on the screen: the overlap band is
// found through each mesh's depth map, cut off one mesh, and the two are
// stitched into one consistent surface; strokes that do not overlap fail.

#include "tovikMeshZipping.h"
#include "tovikPaintingFixtures.h"

#include "tovikControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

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
    std::string problem;
    EXPECT_TRUE(merged->checkConsistency(&problem)) << problem;
    EXPECT_EQ(painting::boundaryLoopCount(*merged), 1);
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
