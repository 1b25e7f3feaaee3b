// Temporal layers on the single-subject T1 head of Debian's mricron-data
// (181 x 217 x 181, 1 mm), imported by the program's own NIfTI reader into
// the LPS frame: voxel x runs to the patient's left, so the left temporal
// region lies about azimuth 0 and its sector runs through 0.

#include "HeadSurfaceBuilder.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"
#include "tovikTemporalFixtures.h"
#include "tovikTemporalRegion.h"
#include "tovikVolumeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

const char* kHead = "/usr/share/mricron/templates/ch2.nii.gz";

} // namespace

TEST(TemporalRealHead, LeftTemporalRegionThroughAzimuthZero)
{
    if (!std::ifstream(kHead))
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    // The reader takes uncompressed files only.
    const std::string nii = std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2.nii";
    ASSERT_EQ(std::system(("gzip -dc " + std::string(kHead) + " > " + nii).c_str()), 0);
    NiftiFileLoader3DAcquisition loader;
    std::unique_ptr<tovikAcquisition> volume(loader.loadImage(nii));
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->getDimensions(1), 217);

    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, 60, 40, false));
    ASSERT_NE(mesh, nullptr);
    std::vector<int> faces;
    mesh->getFaceIds(faces);

    // Picks 15 degrees either side of the patient's left, above the cut edge,
    // given as the shared cursor on those points (the aspect is not 1).
    const tovikVolumeFrame frame(*volume);
    ASSERT_LT(frame.r[0], 0.9f);
    const int a = temporal::vertexNearAngles(*mesh, 345, 92);
    const int b = temporal::vertexNearAngles(*mesh, 15, 96);
    const VertexGeometry& ga = *mesh->getVGeomPtr(a);
    const VertexGeometry& gb = *mesh->getVGeomPtr(b);
    std::vector<std::array<float, 3>> picks(2);
    // The meshes share the cursor's frame: a vertex's position is the cursor
    // on it.
    for (const auto& [pick, g] : {std::make_pair(&picks[0], &ga), std::make_pair(&picks[1], &gb)})
        *pick = {(*g)[0], (*g)[1], (*g)[2]};
    const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(ga[9], ga[10], gb[9], gb[10]);
    const std::set<int> expectedRemoved = temporal::facesTouching(*mesh, faces, region);
    ASSERT_FALSE(expectedRemoved.empty());

    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 4;
    const int count = builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(), picks, thickness,
                                                  true, std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2-head.txt");
    EXPECT_EQ(count, 121);
    EXPECT_GT(thickness, 0);
    EXPECT_LE(thickness, 40);

    std::set<int> removed;
    for (int f : faces)
        if (!mesh->getFace(f)->active)
            removed.insert(f);
    EXPECT_EQ(removed, expectedRemoved);
    // The short arc: every removed face lies within reach of azimuth 0.
    for (int f : removed) {
        std::vector<int> corners;
        mesh->getFaceVertices(f, corners);
        for (int c : corners) {
            double d = (*mesh->getVGeomPtr(c))[9];
            d = std::min(d, 360.0 - d);
            EXPECT_LT(d, 40.0) << "vertex " << c;
        }
    }
    const size_t active = faces.size() - removed.size();
    for (int k = 0; k < count; ++k) {
        ASSERT_EQ(triangles[k].size(), 9 * active) << k;
        ASSERT_EQ(loops[k].size(), loops[0].size()) << k;
    }
    // The loop of the deepest layer is the boundary of the remaining faces.
    std::map<std::array<float, 3>, int> byPosition;
    for (int id : temporal::activeVertices(*mesh)) {
        const float* p = mesh->getVGeomPtr(id)->position();
        byPosition[{p[0], p[1], p[2]}] = id;
    }
    std::vector<int> loop;
    const std::vector<float>& last = loops[count - 1];
    for (size_t j = 0; j < last.size(); j += 3) {
        const auto it = byPosition.find({last[j], last[j + 1], last[j + 2]});
        ASSERT_NE(it, byPosition.end()) << j / 3;
        loop.push_back(it->second);
    }
    temporal::expectActiveBoundaryLoop(*mesh, loop);
    std::string problem;
    EXPECT_TRUE(mesh->checkConsistency(&problem)) << problem;
}
