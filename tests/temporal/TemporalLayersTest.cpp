// Temporal layers on the ellipsoid phantom: layer counts per spacing, the
// loops, the removed faces, the picked points' frame and the vertex file.

#include "tovikTemporalLayersBuild.h"

#include "../headsurface/tovikHeadPhantom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Shared checks of a finished build.
void expectLayers(const Build& b, float stepMillimetres, float largestExtent)
{
    ASSERT_GT(b.count, 1);
    ASSERT_FALSE(b.expectedRemoved.empty());
    // The picked points were matched in the mesh's frame: exactly the faces
    // round the region between the two picked vertices are gone.
    EXPECT_EQ(b.inactiveFaces(), b.expectedRemoved);
    const size_t active = b.faces.size() - b.expectedRemoved.size();
    const size_t loopFloats = b.loops[0].size();
    ASSERT_GT(loopFloats, 9u);
    for (int k = 0; k < b.count; ++k) {
        SCOPED_TRACE(::testing::Message() << "layer " << k);
        // No removed face in any layer, no empty layer.
        ASSERT_EQ(b.triangles[k].size(), 9 * active);
        // Point j is the same vertex in every loop: consecutive layers lie
        // one step apart along the normals.
        ASSERT_EQ(b.loops[k].size(), loopFloats);
        if (k >= 2) {
            double largest = 0, smallest = 1e9;
            for (size_t j = 0; j < loopFloats; j += 3) {
                double d2 = 0;
                for (int i = 0; i < 3; ++i) {
                    const double d = b.loops[k][j + i] - b.loops[k - 1][j + i];
                    d2 += d * d;
                }
                largest = std::max(largest, std::sqrt(d2));
                smallest = std::min(smallest, std::sqrt(d2));
            }
            const double step = 2.0 * stepMillimetres / largestExtent;
            EXPECT_NEAR(largest, step, 0.02 * step);
            EXPECT_NEAR(smallest, step, 0.02 * step);
        }
    }
    EXPECT_TRUE(b.triangles[b.count].empty());
    // The mesh is left at the deepest layer.
    std::vector<float> deepest;
    for (int f : b.faces) {
        if (!b.mesh->getFace(f)->active)
            continue;
        std::vector<int> corners;
        b.mesh->getFaceVertices(f, corners);
        for (int c : corners) {
            const float* p = b.mesh->getVGeomPtr(c)->position();
            deepest.insert(deepest.end(), p, p + 3);
        }
    }
    EXPECT_EQ(deepest, b.triangles[b.count - 1]);
    // The links hold; 60 mm inward the phantom's surface has passed its
    // centre, so the deepest layer folds and only the links are checked.
    std::string problem;
    EXPECT_TRUE(b.mesh->checkConnectivity(&problem)) << problem;
}

} // namespace

TEST(TemporalLayers, OneMillimetrePhantom)
{
    // A stale file: the build replaces it.
    const std::string file = outputPath("temporal-head.txt");
    {
        std::ofstream stale(file);
        stale << "stale line" << std::endl;
    }
    Build b(phantom::makeHead(1.0), file, true, 95, 100);
    ASSERT_NE(b.mesh, nullptr);
    EXPECT_EQ(b.count, 121); // 60 mm in 0.5 mm steps, layer 0 included
    expectLayers(b, 0.5f, 128.0f);

    // The loop: the boundary of the remaining faces, each vertex once, in
    // the order of every layer (layer 0 sits 5 mm out along the old normals).
    std::vector<int> loop;
    const std::vector<float>& last = b.loops[b.count - 1];
    for (size_t j = 0; j < last.size(); j += 3) {
        int found = -1;
        for (int id : temporal::activeVertices(*b.mesh)) {
            const float* p = b.mesh->getVGeomPtr(id)->position();
            if (p[0] == last[j] && p[1] == last[j + 1] && p[2] == last[j + 2])
                found = id;
        }
        ASSERT_GE(found, 0) << j / 3;
        loop.push_back(found);
    }
    temporal::expectActiveBoundaryLoop(*b.mesh, loop);

    // The vertex file: "x y z" lines of the active vertices outside the
    // flanks, nothing of the old file.
    std::ifstream in(file);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        float x, y, z;
        ASSERT_TRUE(bool(s >> x >> y >> z)) << line;
        std::string more;
        EXPECT_FALSE(bool(s >> more)) << line;
        EXPECT_LT(std::fabs(x), 1.2f);
        ++lines;
    }
    EXPECT_GT(lines, 0u);
    EXPECT_LT(lines, temporal::activeVertices(*b.mesh).size());
}

TEST(TemporalLayers, AnisotropicSpacingAndUnwritableVertexFile)
{
    // The 1 mm phantom read as 0.9375 x 0.9375 x 1.5 mm voxels: aspect
    // (0.625, 0.625, 1). Picks high on the head, where a cursor scaled by
    // the aspect once more lies tens of degrees lower.
    std::unique_ptr<tovikAcquisition> volume = phantom::makeHead(1.0);
    volume->setPixelSpacing(0, 0.9375);
    volume->setPixelSpacing(1, 0.9375);
    volume->setPixelSpacing(2, 1.5);
    testing::internal::CaptureStderr();
    Build b(std::move(volume), outputPath("no-such-folder/head.txt"), false, 55, 60);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(b.mesh, nullptr);
    EXPECT_EQ(b.count, 108); // steps of 0.5625 mm
    EXPECT_NE(messages.find("no-such-folder/head.txt"), std::string::npos) << messages;
    expectLayers(b, 0.5625f, 192.0f);
}

TEST(TemporalLayers, StorageBoundAtFineSpacing)
{
    // 0.1 mm voxels would need 1 + 60 / 0.05 layers: the 631 slots are filled
    // and nothing is written past them.
    testing::internal::CaptureStderr();
    Build b(phantom::makeHead(0.1), outputPath("fine-head.txt"), false, 95, 100);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(b.mesh, nullptr);
    EXPECT_EQ(b.count, int(tovikControl::layerSlotCount));
    EXPECT_FALSE(b.triangles[tovikControl::layerSlotCount - 1].empty());
    EXPECT_NE(messages.find("631"), std::string::npos) << messages;
}

TEST(TemporalLayers, RefusedWithoutTwoPickedPoints)
{
    std::unique_ptr<tovikAcquisition> volume = phantom::makeHead(1.0);
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, kCut, 100, false));
    ASSERT_NE(mesh, nullptr);
    std::vector<int> before;
    mesh->getFaceIds(before);
    const int first = *temporal::activeVertices(*mesh).begin();
    const float x0 = mesh->getVGeomPtr(first)->position()[0];
    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 4;
    for (size_t n : {0, 1}) {
        const std::vector<std::array<float, 3>> picks(n, std::array<float, 3>{0.5f, 0.0f, 0.0f});
        testing::internal::CaptureStderr();
        EXPECT_EQ(builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(), picks, thickness, true,
                                              outputPath("refused-head.txt")),
                  0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("two picked points"), std::string::npos);
    }
    std::vector<int> after;
    mesh->getFaceIds(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(triangles[0].empty());
    EXPECT_TRUE(loops[0].empty());
    EXPECT_EQ(thickness, 4);
    EXPECT_EQ(mesh->getVGeomPtr(first)->position()[0], x0);
}

TEST(TemporalLayers, OnTheSharedState)
{
    std::unique_ptr<tovikAcquisition> volume = phantom::makeHead(1.0);
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, kCut, 100, false));
    ASSERT_NE(mesh, nullptr);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crLayerCount = 7;
    tovikControl::duraThickness = 3;
    tovikControl::skipMeasuring = false;

    // One point: refused, the count and the thickness stay.
    tovikControl::pickedPoints.assign(1, vmath::Vector4f(0.5f, 0.5f, 0.0f, 1.0f));
    testing::internal::CaptureStderr();
    builder.buildTemporalLayers(*volume, *mesh, tovikControl::crLayerTriangles, tovikControl::crLayerLoops);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tovikControl::crLayerCount, 7);
    EXPECT_TRUE(tovikControl::crLayerLoops[0].empty());

    // Two points (the cursor frame is the mesh frame on this cube).
    const int a = temporal::vertexNearAngles(*mesh, 60, 95);
    const int b = temporal::vertexNearAngles(*mesh, 115, 100);
    tovikControl::pickedPoints.clear();
    for (int id : {a, b}) {
        const float* p = mesh->getVGeomPtr(id)->position();
        tovikControl::pickedPoints.push_back(vmath::Vector4f(p[0], p[1], p[2], 1.0f));
    }
    // The vertex file goes to the working directory as "head.txt".
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(TOVIK_TEST_OUTPUT_DIR), 0);
    std::remove("head.txt");
    builder.buildTemporalLayers(*volume, *mesh, tovikControl::crLayerTriangles, tovikControl::crLayerLoops);
    EXPECT_TRUE(bool(std::ifstream("head.txt")));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(tovikControl::crLayerCount, 121);
    EXPECT_EQ(tovikControl::duraThickness, 3); // not measured: the user's value
    EXPECT_EQ(tovikControl::pickedPoints.size(), 2u);
    EXPECT_FALSE(tovikControl::crLayerTriangles[120].empty());
    EXPECT_TRUE(tovikControl::crLayerTriangles[121].empty());
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::pickedPoints.clear();
    tovikControl::skipMeasuring = true;
}
