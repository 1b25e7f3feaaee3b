// Painting to surface: the grid step, the mask filling, the unprojection and
// meshes from painted regions (discs, rings, touching blobs), each checked
// for consistency and for its boundary loops.

#include "tovikPaintedSurface.h"
#include "tovikPaintingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using painting::Window;

TEST(PaintedSurface, GridStepByViewportHeight)
{
    const int heights[] = {1, 499, 500, 900, 901, 1024, 1025};
    const int steps[] = {15, 15, 20, 20, 25, 25, 30};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(paintGridStep(heights[i]), steps[i]) << heights[i];
}

TEST(PaintedSurface, FillClosesAnOutlineRowsThenColumns)
{
    // A closed square outline becomes a filled square (the last cell of each
    // row and column keeps its own value, which is painted already).
    Window w(8, 8);
    for (int i = 2; i <= 5; ++i) {
        w.mask[2 * 8 + i] = w.mask[5 * 8 + i] = 1;
        w.mask[i * 8 + 2] = w.mask[i * 8 + 5] = 1;
    }
    fillPaintedMask(w.mask.data(), 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(w.mask[y * 8 + x], (x >= 2 && x <= 5 && y >= 2 && y <= 5) ? 1 : 0) << x << "," << y;

    // A single painted cell in a row and column stays alone.
    Window single(5, 5);
    single.mask[2 * 5 + 3] = 1;
    fillPaintedMask(single.mask.data(), 5, 5);
    int painted = 0;
    for (auto v : single.mask)
        painted += v != 0;
    EXPECT_EQ(painted, 1);
}

TEST(PaintedSurface, UnprojectionThroughTheInverseMatrix)
{
    Window w(200, 100);
    const tovikPaintCapture c = w.capture();
    vmath::Vector3f p;
    ASSERT_TRUE(unprojectToVolume(150.0f, 25.0f, 0.25f, c.paintMatrix, c.viewport, p));
    EXPECT_NEAR(p.x, 0.5f, 1e-6);
    EXPECT_NEAR(p.y, -0.5f, 1e-6);
    EXPECT_NEAR(p.z, 0.5f, 1e-6); // depth 0.25 is z = 0.5 towards the viewer

    const int noArea[4] = {0, 0, 0, 10};
    EXPECT_FALSE(unprojectToVolume(1, 1, 0.5f, c.paintMatrix, noArea, p));
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
}

TEST(PaintedSurface, DepthThresholdInDoublePrecision)
{
    for (float d : {0.40999999f, std::nextafter(0.41f, 1.0f)}) {
        Window w(120, 120, d);
        w.paintDisc(60, 60, 45);
        std::unique_ptr<tovikHalfMesh> mesh(meshFromPaintedRegion(w.capture()));
        EXPECT_EQ(mesh != nullptr, double(d) < 0.41) << d;
    }
}

TEST(PaintedSurface, TooFewTrianglesAreDropped)
{
    // Step 15: a 4 x 4-sample square gives 3 x 3 squares = 18 triangles, a
    // square of 3 x 3 samples 8 triangles, dropped.
    struct Case {
        int samples;
        bool kept;
    } cases[] = {{3, false}, {4, true}};
    for (const Case& k : cases) {
        Window w(200, 200);
        for (int y = 0; y < 15 * (k.samples - 1) + 1; ++y)
            for (int x = 0; x < 15 * (k.samples - 1) + 1; ++x)
                w.mask[std::size_t(y + 30) * 200 + x + 30] = 1;
        std::unique_ptr<tovikHalfMesh> mesh(meshFromPaintedRegion(w.capture()));
        EXPECT_EQ(mesh != nullptr, k.kept) << k.samples;
    }
    Window empty(200, 200);
    EXPECT_EQ(meshFromPaintedRegion(empty.capture()), nullptr);
}

// What a failed stroke tells the user: a disc wholly over the background
// missed the head, a tiny one on it is too small.
TEST(PaintedSurface, SamplesOnTheHeadTellAMissFromASmallStroke)
{
    // Step 15 on a 200 x 200 window: samples every 15 pixels from 0. The
    // head covers the left half (depth 0.3), the background the right (1).
    Window w(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 100; x < 200; ++x)
            w.depth[std::size_t(y) * 200 + x] = 1.0f;
    struct Case {
        float cx, cy, radius;
        int painted, onHead;
    } cases[] = {
        {150, 150, 40, 0, 0}, // counted below from the grid
        {45, 45, 1, 1, 1}, // the sample (45, 45) alone
        {0, 0, 0, 0, 0},
    };
    cases[0].painted = 0;
    for (int y = 0; y < 200; y += 15)
        for (int x = 0; x < 200; x += 15)
            cases[0].painted += std::hypot(x - 150.0, y - 150.0) <= 40.0;
    for (const Case& k : cases) {
        std::fill(w.mask.begin(), w.mask.end(), 0);
        if (k.radius > 0)
            w.paintDisc(k.cx, k.cy, k.radius);
        const tovikPaintedSamples counts = countPaintedSamples(w.capture());
        EXPECT_EQ(counts.painted, k.painted) << k.cx;
        EXPECT_EQ(counts.onHead, k.onHead) << k.cx;
        EXPECT_EQ(meshFromPaintedRegion(w.capture()), nullptr) << k.cx;
    }
    EXPECT_GT(cases[0].painted, 20);
}

TEST(PaintedSurface, RandomRegionsMakeConsistentMeshesWithOneBoundaryLoop)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 12; ++trial) {
        Window w(300, 300);
        const float cx = 150 + 30 * (unit(random) - 0.5f), cy = 150 + 30 * (unit(random) - 0.5f);
        const float outer = 90 + 40 * unit(random);
        switch (trial % 3) {
        case 0: // a disc
            w.paintDisc(cx, cy, outer);
            break;
        case 1: // a ring: the grid fills its hole from the four sides
            w.paintDisc(cx, cy, outer);
            w.paintDisc(cx, cy, outer * 0.45f, 0);
            break;
        case 2: // two blobs that touch
            w.paintDisc(cx - 60, cy, 60);
            w.paintDisc(cx + 60, cy + 15 * (unit(random) - 0.5f), 60);
            break;
        }
        std::unique_ptr<tovikHalfMesh> mesh(meshFromPaintedRegion(w.capture()));
        ASSERT_NE(mesh, nullptr) << trial;
        std::string problem;
        EXPECT_TRUE(mesh->checkConsistency(&problem)) << trial << ": " << problem;
        if (trial % 3 != 2)
            EXPECT_EQ(painting::boundaryLoopCount(*mesh), 1) << trial;
        EXPECT_GE(painting::triangleCount(*mesh), 10);
        // Every vertex lies on the painted plane z = 1 - 2 * 0.3.
        std::vector<int> ids;
        mesh->getVertexIds(ids);
        for (int id : ids)
            ASSERT_NEAR(mesh->getVGeomPtr(id)->position()[2], 0.4f, 1e-5);
    }
}

TEST(PaintedSurface, TrianglesTouchingAtOnePointGetAVertexEach)
{
    // Two grid squares meeting only at one corner sample: two fans of
    // triangles round one vertex, split so the mesh stays a manifold.
    Window w(200, 200);
    auto paint = [&](int x0, int y0) {
        for (int y = y0; y <= y0 + 45; ++y)
            for (int x = x0; x <= x0 + 45; ++x)
                w.mask[std::size_t(y) * 200 + x] = 1;
    };
    paint(0, 0);
    paint(45, 45);
    // The corner shared by the blocks is sample (45, 45); the fill leaves the
    // rest of the window empty because both blocks reach row and column 45
    // only at that point.
    std::unique_ptr<tovikHalfMesh> mesh(meshFromPaintedRegion(w.capture()));
    ASSERT_NE(mesh, nullptr);
    std::string problem;
    EXPECT_TRUE(mesh->checkConsistency(&problem)) << problem;
    EXPECT_EQ(painting::triangleCount(*mesh), 36);
}
