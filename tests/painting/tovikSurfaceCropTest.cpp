// The crop under a painted surface: the blur's known values, the fit into
// the dark band of the head phantom, the layers' count and depths, and the
// refusal without a surface.

#include "tovikHeadPhantom.h"
#include "tovikPaintedSurface.h"
#include "tovikPaintingFixtures.h"
#include "tovikSurfaceCrop.h"

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// A square patch over the top of the phantom head, in the mesh frame of a
// 128^3 volume of 1 mm voxels (frame = 2 X / 128 - 1), lying on the scalp,
// with normals pointing out of the head.
std::unique_ptr<tovikHalfMesh> patchOnTopOfHead()
{
    std::unique_ptr<tovikHalfMesh> mesh(new tovikHalfMesh);
    const int n = 9;
    std::vector<VertexID> ids;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = phantom::kCentre + (i - n / 2) * 2.0, y = phantom::kCentre + (j - n / 2) * 2.0;
            const double u = (x - phantom::kCentre) / phantom::kRadii[0],
                         v = (y - phantom::kCentre) / phantom::kRadii[1];
            const double z = phantom::kCentre + phantom::kRadii[2] * std::sqrt(1.0 - u * u - v * v);
            VertexGeometry* g = new VertexGeometry;
            g->position()[0] = float(2 * x / 128 - 1);
            g->position()[1] = float(2 * y / 128 - 1);
            g->position()[2] = float(2 * z / 128 - 1);
            ids.push_back(mesh->addVertex(-1, g));
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const VertexID a = ids[j * n + i], b = ids[j * n + i + 1], c = ids[(j + 1) * n + i],
                           d = ids[(j + 1) * n + i + 1];
            mesh->addFace(-1, b, a, c, nullptr);
            mesh->addFace(-1, d, b, c, nullptr);
        }
    mesh->updateOuterLoop();
    mesh->computeNormals();
    // Normals out of the head: +z at the top.
    const VertexGeometry* centre = mesh->getVGeomPtr(ids[n * n / 2]);
    if ((*centre)[8] < 0) {
        std::vector<int> all;
        mesh->getVertexIds(all);
        for (int id : all)
            for (int i = 6; i < 9; ++i)
                (*mesh->getVGeomPtr(id))[i] *= -1.0f;
    }
    return mesh;
}

double levelOf(const float* p)
{
    const double x = (p[0] + 1) * 64, y = (p[1] + 1) * 64, z = (p[2] + 1) * 64;
    return phantom::ellipsoidLevel(x, y, z);
}

VertexID centreId(tovikHalfMesh& mesh)
{
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    return ids[ids.size() / 2];
}

} // namespace

TEST(SurfaceCrop, BlurOfAConstantVolume)
{
    const int n = 12;
    std::vector<std::uint16_t> volume(n * n * n, 1000), a(volume.size()), b(volume.size());
    cropBlurVolume(volume.data(), n, n, n, a.data(), b.data());
    // The x pass alone: from the face inward 601, 780, 904, 971; 999 inside.
    std::vector<std::uint16_t> xPass(volume.size());
    cropBlurAxis(volume.data(), xPass.data(), n, n, n, 0);
    const int expected[4] = {601, 780, 904, 971};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int(xPass[i]), expected[i]) << i;
        EXPECT_EQ(int(xPass[n - 1 - i]), expected[i]) << i;
    }
    EXPECT_EQ(int(xPass[n / 2]), 999);
    EXPECT_EQ(int(a[(n / 2) * n * n + (n / 2) * n + n / 2]), 997);
}

TEST(SurfaceCrop, LayersFromOutsideThePaintedSurfaceIntoTheFittedOne)
{
    auto head = phantom::makeHead();
    auto surface = patchOnTopOfHead();
    const VertexID centre = centreId(*surface);
    const float painted[3] = {surface->getVGeomPtr(centre)->position()[0], surface->getVGeomPtr(centre)->position()[1],
                              surface->getVGeomPtr(centre)->position()[2]};
    const float normalZ = (*surface->getVGeomPtr(centre))[8];
    ASSERT_GT(normalZ, 0.9f);

    const tovikCropSettings settings = painting::phantomCropSettings();
    std::unique_ptr<tovikControl::LayerArray> loops(new tovikControl::LayerArray);
    std::unique_ptr<tovikControl::LayerArray> triangles(new tovikControl::LayerArray);
    HeadSurfaceBuilder snapshot;
    const int layers = cropUnderSurface(surface.get(), *head, settings, *loops, *triangles, &snapshot);
    EXPECT_EQ(layers, 21);

    // Layer 0 lies 5 mm outside the painted surface: its highest corner is
    // the centre vertex moved 5 mm up.
    float top = -1e9f;
    for (std::size_t i = 2; i < (*triangles)[0].size(); i += 3)
        top = std::max(top, (*triangles)[0][i]);
    EXPECT_NEAR(top, painted[2] + 5 * normalZ * 2.0f / 128, 0.2f * 2 / 128);
    // Every layer holds nine floats per face, the same count each time, and
    // its boundary loop.
    for (int k = 0; k < layers; ++k) {
        EXPECT_EQ((*triangles)[k].size(), (*triangles)[0].size());
        EXPECT_EQ((*triangles)[k].size() % 9, 0u);
        EXPECT_EQ((*loops)[k].size(), (*loops)[0].size());
        EXPECT_GT((*loops)[k].size(), 0u);
    }
    EXPECT_TRUE((*triangles)[layers].empty());

    // The fit put the centre into the dark band (levels 0.80 to 0.88); the
    // snapshot keeps that fitted surface for an export.
    ASSERT_TRUE(snapshot.positionSnapshot.count(centre));
    const float* fitted = snapshot.positionSnapshot[centre].data();
    EXPECT_GT(levelOf(fitted), phantom::kBrainStart);
    EXPECT_LT(levelOf(fitted), phantom::kBandStart);
    // The last layer is 6 mm inside the fitted surface: 4 mm out, 20 steps
    // of 0.5 mm in.
    const float* last = surface->getVGeomPtr(centre)->position();
    EXPECT_NEAR((fitted[2] - last[2]) * 64, 6.0f * normalZ, 0.05f);
}

TEST(SurfaceCrop, RangeZeroMakesOnlyTheReferenceLayer)
{
    auto head = phantom::makeHead();
    auto surface = patchOnTopOfHead();
    tovikCropSettings settings;
    settings.maxExtent = 128;
    settings.depthStep = 0.5f;
    settings.cropRangeStart = 0;
    settings.duraThickness = 0; // one sample, no valley: the fit keeps the painted surface
    std::unique_ptr<tovikControl::LayerArray> loops(new tovikControl::LayerArray);
    std::unique_ptr<tovikControl::LayerArray> triangles(new tovikControl::LayerArray);
    // Slots an earlier, longer build left filled (7 lies outside the frame).
    (*loops)[0].assign(6, 7.0f);
    (*loops)[3].assign(3, 7.0f);
    (*triangles)[5].assign(9, 7.0f);
    EXPECT_EQ(cropUnderSurface(surface.get(), *head, settings, *loops, *triangles), 1);
    // The crop's one layer alone is left: nothing of the earlier build.
    EXPECT_FALSE((*loops)[0].empty());
    EXPECT_EQ(std::count((*loops)[0].begin(), (*loops)[0].end(), 7.0f), 0);
    EXPECT_FALSE((*triangles)[0].empty());
    EXPECT_TRUE((*loops)[3].empty());
    EXPECT_TRUE((*triangles)[5].empty());
}

TEST(SurfaceCrop, NoSurfaceIsRefusedAndChangesNothing)
{
    auto head = phantom::makeHead();
    tovikControl::currentCRMesh = nullptr;
    tovikControl::cropCount = 3;
    tovikControl::cropActive = false;
    EXPECT_THROW(cropCurrentSurface(*head), std::runtime_error);
    EXPECT_EQ(tovikControl::cropCount, 3);
    EXPECT_FALSE(tovikControl::cropActive);

    tovikHalfMesh empty;
    tovikCropSettings settings;
    settings.maxExtent = 128;
    std::unique_ptr<tovikControl::LayerArray> loops(new tovikControl::LayerArray);
    std::unique_ptr<tovikControl::LayerArray> triangles(new tovikControl::LayerArray);
    EXPECT_THROW(cropUnderSurface(&empty, *head, settings, *loops, *triangles), std::runtime_error);
    tovikControl::cropCount = 0;
}
