// The cut of the temporal region and the trace of what remains: a flat grid
// where the loop is known, and the head surface of the ellipsoid phantom.

#include "HeadSurfaceBuilder.h"
#include "tovikTemporalFixtures.h"
#include "tovikTemporalRegion.h"

#include "../headsurface/tovikHeadPhantom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using temporal::expectActiveBoundaryLoop;

namespace {

// A flat grid of columns x rows unit squares, two triangles each; vertex
// (i, j) at (i, j, 0) has id j * (columns + 1) + i + 1000.
struct Grid {
    int columns, rows;
    tovikHalfMesh mesh;
    std::vector<int> squareFaces; // two per square, square (i, j) at 2 (j columns + i)

    Grid(int c, int r) : columns(c), rows(r)
    {
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= columns; ++i) {
                VertexGeometry* g = new VertexGeometry;
                (*g)[0] = float(i);
                (*g)[1] = float(j);
                mesh.addVertex(id(i, j), g);
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                squareFaces.push_back(mesh.addFace(-1, id(i, j), id(i + 1, j), id(i + 1, j + 1), nullptr));
                squareFaces.push_back(mesh.addFace(-1, id(i, j), id(i + 1, j + 1), id(i, j + 1), nullptr));
            }
        mesh.updateOuterLoop();
    }
    int id(int i, int j) const { return j * (columns + 1) + i + 1000; }
    std::set<int> square(int i, int j) const
    {
        const int k = 2 * (j * columns + i);
        return {squareFaces[k], squareFaces[k + 1]};
    }
    void deactivate(const std::set<int>& faces)
    {
        for (int f : faces)
            mesh.getFace(f)->active = 0;
    }
};

} // namespace

TEST(TemporalBoundary, GridNotchRunsAlongTheCutThenTheOldBoundary)
{
    Grid grid(4, 3);
    std::string problem;
    ASSERT_TRUE(grid.mesh.checkConsistency(&problem)) << problem;
    std::set<int> removed = grid.square(1, 0);
    const std::set<int> second = grid.square(2, 0);
    removed.insert(second.begin(), second.end());
    grid.deactivate(removed);

    HeadSurfaceBuilder builder;
    std::vector<int> loop;
    ASSERT_TRUE(builder.traceRegionBoundary(removed, loop, grid.mesh));
    expectActiveBoundaryLoop(grid.mesh, loop);
    // 14 edges of the old boundary, less the notch's 2, plus its 4 inner ones.
    ASSERT_EQ(loop.size(), 16u);
    // It leaves the old boundary at one end of the notch, follows the three
    // inner vertices, and comes back at the other end.
    const bool fromLeft = loop[0] == grid.id(1, 0);
    ASSERT_TRUE(fromLeft || loop[0] == grid.id(3, 0)) << loop[0];
    const std::vector<int> inner = fromLeft
        ? std::vector<int>{grid.id(1, 1), grid.id(2, 1), grid.id(3, 1), grid.id(3, 0)}
        : std::vector<int>{grid.id(3, 1), grid.id(2, 1), grid.id(1, 1), grid.id(1, 0)};
    EXPECT_EQ(std::vector<int>(loop.begin() + 1, loop.begin() + 5), inner);
}

TEST(TemporalBoundary, RegionsWithoutOneNotchAreRefused)
{
    HeadSurfaceBuilder builder;
    {
        // A hole in the middle: the removed faces never meet the boundary.
        Grid grid(4, 3);
        const std::set<int> removed = grid.square(1, 1);
        grid.deactivate(removed);
        std::vector<int> loop;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(builder.traceRegionBoundary(removed, loop, grid.mesh));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("notch"), std::string::npos);
        EXPECT_TRUE(loop.empty());
    }
    {
        // Every face on the old boundary removed: no end to start from.
        Grid grid(4, 3);
        std::set<int> removed;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                if (i == 0 || j == 0 || i == 3 || j == 2) {
                    const std::set<int> s = grid.square(i, j);
                    removed.insert(s.begin(), s.end());
                }
        grid.deactivate(removed);
        std::vector<int> loop;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(builder.traceRegionBoundary(removed, loop, grid.mesh));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loop.empty());
    }
}

namespace {

const int kCut = 40; // axial slice of the phantom's cutting plane

struct PhantomSurface {
    std::unique_ptr<tovikAcquisition> volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh{builder.buildHeadSurface(*volume, kCut, 100, false)};
    std::set<int> vertexSet;
    std::vector<int> faces;

    PhantomSurface()
    {
        vertexSet = temporal::activeVertices(*mesh);
        mesh->getFaceIds(faces);
    }
    std::set<int> inactiveFaces()
    {
        std::set<int> inactive;
        for (int f : faces)
            if (!mesh->getFace(f)->active)
                inactive.insert(f);
        return inactive;
    }
};

} // namespace

TEST(TemporalBoundary, PhantomCutBetweenTwoPicks)
{
    struct Case {
        float azimuthA, azimuthB;
        float middle, halfWidth; // of the short arc between the picks, degrees
    };
    // The second case runs through azimuth 0 and must stay the short arc.
    for (const Case c : {Case{60, 110, 85, 25}, Case{350, 12, 1, 11}}) {
        SCOPED_TRACE(::testing::Message() << c.azimuthA << " .. " << c.azimuthB);
        PhantomSurface s;
        ASSERT_NE(s.mesh, nullptr);
        const int a = temporal::vertexNearAngles(*s.mesh, c.azimuthA, 95);
        const int b = temporal::vertexNearAngles(*s.mesh, c.azimuthB, 100);
        const VertexGeometry& ga = *s.mesh->getVGeomPtr(a);
        const VertexGeometry& gb = *s.mesh->getVGeomPtr(b);

        tovikTemporalRegion region;
        std::vector<int> loop;
        ASSERT_TRUE(s.builder.cutTemporalRegion(*s.mesh, s.vertexSet, ga.position(), gb.position(), region, loop));
        const tovikTemporalRegion expected = tovikTemporalRegion::fromBoundingAngles(ga[9], ga[10], gb[9], gb[10]);
        EXPECT_EQ(region.minAzimuth, expected.minAzimuth);
        EXPECT_EQ(region.maxAzimuth, expected.maxAzimuth);
        EXPECT_EQ(region.minPolar, std::min(ga[10], gb[10]) - 5.0f);
        EXPECT_LE(region.maxAzimuth - region.minAzimuth, 180.0f);

        const std::set<int> removed = s.inactiveFaces();
        EXPECT_EQ(removed, temporal::facesTouching(*s.mesh, s.faces, region));
        // Every removed face lies on the short arc (a face reaches at most one
        // ring beyond the sector's vertices).
        ASSERT_FALSE(removed.empty());
        for (int f : removed) {
            std::vector<int> corners;
            s.mesh->getFaceVertices(f, corners);
            for (int k : corners) {
                double d = std::fabs(double((*s.mesh->getVGeomPtr(k))[9]) - c.middle);
                d = std::min(d, 360.0 - d);
                EXPECT_LE(d, c.halfWidth + 15.0) << "vertex " << k;
            }
        }
        expectActiveBoundaryLoop(*s.mesh, loop);
        std::string problem;
        EXPECT_TRUE(s.mesh->checkConsistency(&problem)) << problem;
    }
}
