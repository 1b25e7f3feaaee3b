// The per-band rules of the temporal fitting on small fixtures: vertices
// with hand-set normals, valley depths and tags in a 20 mm volume of 1 mm
// voxels (1 mm is 0.1 in the normalised frame).

#include "HeadSurfaceBuilder.h"
#include "tovikTemporalRegion.h"
#include "tovikAcquisition.h"
#include "tovikVolumeFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<tovikAcquisition> makeVolume(std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                             std::uint16_t value = 0)
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    const std::uint16_t dims[3] = {dx, dy, dz};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, dims[i]);
        volume->setPixelSpacing(i, 1.0);
    }
    const size_t n = size_t(dx) * dy * dz;
    std::uint16_t* samples = new std::uint16_t[n];
    std::fill(samples, samples + n, value);
    volume->setData(samples);
    volume->setDataSize(2 * n);
    return volume;
}

// Isolated vertices at the volume's centre with the normal +z.
struct Vertices {
    tovikHalfMesh mesh;
    std::unique_ptr<tovikAcquisition> volume = makeVolume(20, 20, 20, 100);
    tovikVolumeFrame frame{*volume};

    tovikMeshVertex& add(int id, float valleyDepth, bool tagged, float azimuth = 0, float polar = 0)
    {
        VertexGeometry* g = new VertexGeometry;
        (*g)[8] = 1.0f;
        (*g)[9] = azimuth;
        (*g)[10] = polar;
        mesh.addVertex(id, g);
        tovikMeshVertex& v = *mesh.getVertex(id);
        v.fitValues[0] = valleyDepth;
        v.tagged = tagged ? 1 : 0;
        return v;
    }
    // Millimetres the vertex moved inward (down z) from the centre.
    float depth(int id) { return -(*mesh.getVGeomPtr(id))[2] / 0.1f; }
};

} // namespace

TEST(TemporalFlankRules, UpperBandMoves)
{
    Vertices v;
    v.add(1, 9, true); // 2.5 H = 10 > 9: a further D - H = 5 mm
    v.add(2, 11, true); // 10 <= 11: H = 4 mm
    v.add(3, 30, false); // on the notch's edge: H, tagged or not
    v.add(4, 30, false); // neither: stays
    HeadSurfaceBuilder builder;
    builder.adjustUpperFlank(v.mesh, {1, 2, 3, 4}, {3}, v.frame, 4);
    const float expected[] = {5, 4, 4, 0};
    for (int id = 1; id <= 4; ++id) {
        EXPECT_NEAR(v.depth(id), expected[id - 1], 1e-4) << id;
        EXPECT_EQ(v.mesh.getVertex(id)->tagged, 0) << id;
    }
}

TEST(TemporalFlankRules, RowMoves)
{
    Vertices v; // constant volume: a new profile has no valley
    v.add(1, 0, true); // on the edge, tagged: 2 H
    v.add(2, 0, false); // on the edge, not tagged: stays
    v.add(3, 12, false); // D > 2.5 H: (D - H) / 2 = 4
    v.add(4, 9.5, false); // D - H = 5.5 > H: 5.5
    v.add(5, 6, true); // D - H = 2: profile without a valley: H
    HeadSurfaceBuilder builder;
    const std::unique_ptr<std::uint16_t[]> blurred(new std::uint16_t[20 * 20 * 20]);
    std::fill(blurred.get(), blurred.get() + 20 * 20 * 20, 100);
    builder.adjustFlankRow(v.mesh, {1, 2, 3, 4, 5}, {1, 2}, blurred.get(), v.frame, 4);
    const float expected[] = {8, 0, 4, 5.5, 4};
    for (int id = 1; id <= 5; ++id) {
        EXPECT_NEAR(v.depth(id), expected[id - 1], 1e-4) << id;
        EXPECT_EQ(v.mesh.getVertex(id)->tagged, 0) << id;
    }
}

// With the thickness estimated from the top of the head (12 mm, about the
// depth of the dark band there), the notch's edge moves 2 H = 24 mm further
// and the row rules another 24: a flank vertex never ends deeper than the
// valley found under it (its valley depth). A vertex the rules leave above
// its valley keeps its place, and so does one under which no valley was
// ever found: nothing tells where its meninges lie.
TEST(TemporalFlankRules, FlanksEndNoDeeperThanTheirValleys)
{
    Vertices v;
    v.add(1, 11, true).fitFound = 1; // on its valley at 11 mm
    v.add(2, 4, true); // no valley: the rules alone
    v.add(3, 30, true).fitFound = 1; // a valley far below
    HeadSurfaceBuilder builder;
    const std::unique_ptr<std::uint16_t[]> blurred(new std::uint16_t[20 * 20 * 20]);
    std::fill(blurred.get(), blurred.get() + 20 * 20 * 20, 100);
    std::map<int, std::array<float, 3>> unfitted;
    for (int id = 1; id <= 3; ++id) {
        const float* n = v.mesh.getVGeomPtr(id)->position();
        unfitted[id] = {v.frame.toMillimetres(n[0], 0), v.frame.toMillimetres(n[1], 1), v.frame.toMillimetres(n[2], 2)};
    }
    builder.adjustFlankRow(v.mesh, {1, 2, 3}, {1, 2, 3}, blurred.get(), v.frame, 4); // 2 H = 8 each
    EXPECT_EQ(builder.limitFlankDepths(v.mesh, {1, 2, 3}, unfitted, v.frame), 0);
    for (int id = 1; id <= 3; ++id)
        EXPECT_NEAR(v.depth(id), 8, 1e-4) << id;
    for (int id = 1; id <= 3; ++id)
        v.mesh.getVertex(id)->tagged = 1;
    builder.adjustFlankRow(v.mesh, {1, 2, 3}, {1, 2, 3}, blurred.get(), v.frame, 12); // 24 more
    EXPECT_EQ(builder.limitFlankDepths(v.mesh, {1, 2, 3}, unfitted, v.frame), 2);
    const float expected[] = {11, 32, 30};
    for (int id = 1; id <= 3; ++id)
        EXPECT_NEAR(v.depth(id), expected[id - 1], 1e-3) << id;
}

TEST(TemporalFlankRules, ClampedVerticesComplete)
{
    HeadSurfaceBuilder builder;
    {
        // H = 4: limit 0, only an exact match loses its tag, and it moves 0.
        Vertices v;
        v.add(1, 4, true);
        v.add(2, 5, true);
        v.add(3, 4, false);
        builder.completeClampedVertices(v.mesh, {1, 2, 3}, v.frame, 4, int(4 * 0.2f));
        for (int id = 1; id <= 3; ++id)
            EXPECT_NEAR(v.depth(id), 0, 1e-5) << id;
        EXPECT_EQ(v.mesh.getVertex(1)->tagged, 0);
        EXPECT_EQ(v.mesh.getVertex(2)->tagged, 1);
    }
    {
        // H = 10: limit 2; 11.5 moves a further 1.5 mm, 13 stays tagged.
        Vertices v;
        v.add(1, 11.5, true);
        v.add(2, 13, true);
        builder.completeClampedVertices(v.mesh, {1, 2}, v.frame, 10, int(10 * 0.2f));
        EXPECT_NEAR(v.depth(1), 1.5, 1e-4);
        EXPECT_EQ(v.mesh.getVertex(1)->tagged, 0);
        EXPECT_NEAR(v.depth(2), 0, 1e-5);
        EXPECT_EQ(v.mesh.getVertex(2)->tagged, 1);
    }
}

TEST(TemporalFlankRules, BrightThreshold)
{
    struct Case {
        std::vector<std::pair<std::uint16_t, int>> counts; // value, how many
        int threshold;
    };
    const Case cases[] = {
        // 59 % at or below 34, 60 % at or below 35; the zeros do not count.
        {{{0, 500}, {10, 9}, {34, 50}, {35, 1}, {200, 40}}, 35},
        {{{0, 10}}, 0},
        {{{7, 3}}, 7},
        {{{1, 6}, {65535, 4}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> samples;
        for (const auto& vc : c.counts)
            samples.insert(samples.end(), vc.second, vc.first);
        const float dims[3] = {float(samples.size()), 1, 1};
        EXPECT_EQ(HeadSurfaceBuilder::computeBrightThreshold(samples.data(), dims), c.threshold);
    }
}

TEST(TemporalFlankRules, BrightFaceCountsItsFifteenSamples)
{
    // One flat triangle in a 40 x 40 x 1 volume whose 15 sample points fall
    // on the voxels (4i, 4j, 0), i + j <= 4.
    std::unique_ptr<tovikAcquisition> volume = makeVolume(40, 40, 1);
    const tovikVolumeFrame frame(*volume);
    auto normalised = [&](float vx, float vy, float vz, float* n) {
        const float v[3] = {vx, vy, vz};
        for (int i = 0; i < 3; ++i)
            n[i] = (v[i] / frame.d[i] * 2.0f - 1.0f) * frame.r[i];
    };
    auto triangle = [&](float farX) {
        std::unique_ptr<tovikHalfMesh> mesh(new tovikHalfMesh);
        // getFaceVertices reports (b, a, c) for a face added as (a, b, c):
        // P1 = b, P2 = a, P3 = c.
        const float corners[3][3] = {{0.5f, 16.5f, 0.5f}, {farX, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
        for (int k = 0; k < 3; ++k) {
            VertexGeometry* g = new VertexGeometry;
            normalised(corners[k][0], corners[k][1], corners[k][2], g->position());
            mesh->addVertex(k + 1, g);
        }
        mesh->addFace(7, 1, 2, 3, nullptr);
        return mesh;
    };
    HeadSurfaceBuilder builder;
    std::vector<std::uint16_t> blurred(40 * 40, 0);
    // Sample (i, j) has f = i / 4 on P1 and e = j / 4 on P2.
    std::vector<int> voxels;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; i + j <= 4; ++j)
            voxels.push_back(4 * i + 40 * 4 * j);
    ASSERT_EQ(voxels.size(), 15u);
    auto mesh = triangle(16.5f);
    for (int k = 0; k < 5; ++k)
        blurred[voxels[k * 3]] = 50;
    EXPECT_FALSE(builder.isBrightFace(*mesh, 7, frame, blurred.data(), 50)); // 5 of 15
    blurred[voxels[1]] = 51;
    EXPECT_TRUE(builder.isBrightFace(*mesh, 7, frame, blurred.data(), 50)); // 6 of 15
    EXPECT_FALSE(builder.isBrightFace(*mesh, 7, frame, blurred.data(), 52));

    // A corner far outside: only the 5 points on the edge P2 P3 are read.
    std::fill(blurred.begin(), blurred.end(), 1000);
    auto outside = triangle(400.0f);
    EXPECT_FALSE(builder.isBrightFace(*outside, 7, frame, blurred.data(), 50));
    auto partly = triangle(60.0f); // f <= 0.5 inside: 12 points read
    EXPECT_TRUE(builder.isBrightFace(*partly, 7, frame, blurred.data(), 50));
}

TEST(TemporalFlankRules, FlankStripsAndSides)
{
    struct Case {
        float azimuthA, azimuthB;
        std::vector<float> nearStrip, farStrip, neither;
    };
    // Polar angle 100 everywhere; the region starts at polar 90.
    const Case cases[] = {
        {100, 140, {70, 85, 99}, {141, 170}, {69, 100, 120, 140, 171, 300}},
        // Through azimuth 0: the strips are 320 .. 349 and 11 .. 40.
        {350, 10, {320, 349}, {11, 25, 40}, {319, 350, 0, 10, 41, 180}},
        // Through azimuth 0 on the left strip only: 340 .. 359 and 0 .. 9.
        {10, 50, {355, 0, 9}, {51, 80}, {339, 10, 30, 50, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.azimuthA << " .. " << c.azimuthB);
        const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(c.azimuthA, 95, c.azimuthB, 95);
        Vertices v;
        std::set<int> all, nearIds, farIds;
        int id = 1;
        for (float a : c.nearStrip) {
            v.add(id, 0, false, a, 100);
            nearIds.insert(id);
            all.insert(id++);
        }
        for (float a : c.farStrip) {
            v.add(id, 0, false, a, 100);
            farIds.insert(id);
            all.insert(id++);
        }
        for (float a : c.neither) {
            v.add(id, 0, false, a, 100);
            all.insert(id++);
        }
        v.add(id, 0, false, c.nearStrip.front(), 89); // above the region
        all.insert(id);

        HeadSurfaceBuilder builder;
        const std::vector<int> flanks = builder.collectFlankVertices(v.mesh, all, region, 30);
        std::set<int> expected = nearIds;
        expected.insert(farIds.begin(), farIds.end());
        EXPECT_EQ(std::set<int>(flanks.begin(), flanks.end()), expected);
        std::set<int> nearSide, farSide;
        builder.splitFlanks(v.mesh, flanks, region, nearSide, farSide);
        EXPECT_EQ(nearSide, nearIds);
        EXPECT_EQ(farSide, farIds);
    }
}

TEST(TemporalFlankRules, LowerBandFlattenedOntoThePlaneThroughTheRow)
{
    // The rest vertex 10 comes down onto the plane through its nearest row
    // vertex 11 (0.25, 0.2, 0.1), normal (1, 0.5, 1) or (-1, 0.5, 1) by the
    // side, when it lies above that plane; under it, it stays: lifted along
    // the upward normal it would leave the head below the row.
    struct Case {
        float azimuthA, azimuthB, borderAzimuth;
        float nx; // x of the plane normal
        float start[3];
        bool moves;
    };
    const Case cases[] = {
        {100, 140, 95, 1, {0.3f, 0.2f, 0.1f}, true},
        {100, 140, 150, -1, {0.2f, 0.2f, 0.1f}, true},
        // Through azimuth 0: 5 lies 15 degrees past the start at 350.
        {350, 10, 5, 1, {0.3f, 0.2f, 0.1f}, true},
        {350, 10, 30, -1, {0.2f, 0.2f, 0.1f}, true},
        // Under the plane: beside the row on the other side, or below it.
        {100, 140, 150, -1, {0.3f, 0.2f, 0.1f}, false},
        {100, 140, 95, 1, {0.2f, 0.2f, 0.1f}, false},
        {350, 10, 30, -1, {0.25f, 0.2f, 0.05f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "border at " << c.borderAzimuth << ", start " << c.start[0] << " " << c.start[2]);
        const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(c.azimuthA, 95, c.azimuthB, 95);
        Vertices v;
        v.add(1, 0, false, c.borderAzimuth, 100);
        const float row[2][3] = {{0.25f, 0.2f, 0.1f}, {-0.5f, 0, 0}};
        v.add(10, 0, false);
        std::copy(c.start, c.start + 3, v.mesh.getVGeomPtr(10)->position());
        for (int k = 0; k < 2; ++k) {
            v.add(11 + k, 0, false);
            std::copy(row[k], row[k] + 3, v.mesh.getVGeomPtr(11 + k)->position());
        }
        HeadSurfaceBuilder builder;
        ASSERT_TRUE(builder.flattenLowerFlank(v.mesh, {1}, {10}, {11, 12}, region));
        const float* p = v.mesh.getVGeomPtr(10)->position();
        const float moved[3] = {p[0] - c.start[0], p[1] - c.start[1], p[2] - c.start[2]};
        if (!c.moves) {
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(moved[i], 0.0f) << "axis " << i;
            continue;
        }
        const float n[3] = {c.nx / 1.5f, 0.5f / 1.5f, 1.0f / 1.5f};
        // On the plane through the nearest row vertex, moved down along n.
        EXPECT_NEAR((p[0] - row[0][0]) * n[0] + (p[1] - row[0][1]) * n[1] + (p[2] - row[0][2]) * n[2], 0, 1e-6);
        float cross[3];
        tovikHalfMesh::crossProduct(moved, n, cross);
        EXPECT_NEAR(tovikHalfMesh::normalizeVector(cross), 0, 1e-6);
        EXPECT_LT(moved[2], -1e-3);
    }
    // A side without a border vertex, and rest vertices without a row, are
    // refused and left in place.
    const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(100, 95, 140, 95);
    Vertices v;
    v.add(1, 0, false, 95, 100);
    v.add(10, 0, false);
    (*v.mesh.getVGeomPtr(10))[0] = 0.3f;
    v.add(11, 0, false);
    HeadSurfaceBuilder builder;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(builder.flattenLowerFlank(v.mesh, {}, {10}, {11}, region));
    EXPECT_FALSE(builder.flattenLowerFlank(v.mesh, {1}, {10}, {}, region));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("flattenLowerFlank"), std::string::npos);
    EXPECT_FLOAT_EQ((*v.mesh.getVGeomPtr(10))[0], 0.3f);
    EXPECT_FLOAT_EQ((*v.mesh.getVGeomPtr(10))[2], 0.0f);
}
