// The single-subject T1 head of Debian's mricron-data (181 x 217 x 181,
// 1 mm, uint8), read by nibabel into raw 16-bit samples, x fastest.

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikRealHead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kHead = tovikRealHead::kRealHeadPath;

std::unique_ptr<tovikAcquisition> loadHead()
{
    return tovikRealHead::load("ch2-head.raw");
}

} // namespace

TEST(HeadSurfaceRealHead, SurfaceLayersAndObjExport)
{
    std::ifstream probe(kHead);
    if (!probe)
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto volume = loadHead();
    ASSERT_NE(volume, nullptr);

    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, 60, 40, false));
    ASSERT_NE(mesh, nullptr);
    std::string problem;
    ASSERT_TRUE(mesh->checkConsistency(&problem)) << problem;
    ASSERT_NE(mesh->getOuterLoopHalfedge(), nullptr);

    // The scalp lies well inside the sphere: every vertex moved inward.
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    int onHead = 0;
    for (int id : ids) {
        const float* p = mesh->getVGeomPtr(id)->position();
        const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        onHead += r2 < 1.0f && r2 > 0.05f;
    }
    EXPECT_GT(onHead, 0.95 * ids.size());

    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 0;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, true);
    EXPECT_EQ(count, 83);
    EXPECT_GT(thickness, 0);
    EXPECT_LE(thickness, 40);
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(loops[k].size(), loops[0].size()) << k;

    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/ch2-mesh.obj";
    ASSERT_TRUE(builder.writeOBJ(*mesh, path));
    std::ifstream obj(path);
    std::string line;
    int vertices = 0, normals = 0, faces = 0;
    bool indicesValid = true;
    while (std::getline(obj, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v" || kind == "vn") {
            float x, y, z;
            ASSERT_TRUE(bool(s >> x >> y >> z)) << line;
            (kind == "v" ? vertices : normals)++;
        } else if (kind == "f") {
            ++faces;
            for (int k = 0; k < 3; ++k) {
                int i = 0;
                ASSERT_TRUE(bool(s >> i)) << line;
                indicesValid = indicesValid && i >= 1 && i <= vertices;
            }
        }
    }
    std::vector<int> faceIds;
    mesh->getFaceIds(faceIds);
    EXPECT_EQ(faces, int(faceIds.size()));
    EXPECT_EQ(vertices, mesh->getVertexCount());
    EXPECT_EQ(normals, vertices);
    EXPECT_TRUE(indicesValid);
}
