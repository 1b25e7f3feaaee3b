// Vertices walked inward along their normals onto a threshold of a
// non-cubic volume.
#include "tovikAcquisition.h"
#include "tovikHalfMesh.h"
#include "tovikMeshSnapping.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 20 x 24 x 16 voxels of 1 x 0.5 x 2 mm (extents 20, 12, 32 mm): value 100
// in the slices below z = 8 (16 mm), 0 above.
std::unique_ptr<tovikAcquisition> makeSlab()
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    const int d[3] = {20, 24, 16};
    const double s[3] = {1.0, 0.5, 2.0};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, static_cast<std::uint16_t>(d[i]));
        volume->setPixelSpacing(i, s[i]);
    }
    const std::size_t n = std::size_t(d[0]) * d[1] * d[2];
    std::uint16_t* samples = tovikAcquisition::newSamples(n);
    for (std::size_t k = 0; k < n; ++k)
        samples[k] = k / (std::size_t(d[0]) * d[1]) < 8 ? 100 : 0;
    volume->setData(samples);
    return volume;
}

// Normalised coordinate of a millimetre position on an axis of extent e mm
// (largest extent 32 mm).
float normalised(float mm, float extent)
{
    return (mm / extent * 2.0f - 1.0f) * (extent / 32.0f);
}

// One vertex at (x, y, z) mm with the given normal.
int addVertex(tovikHalfMesh& mesh, float x, float y, float z, float nx, float ny, float nz)
{
    VertexGeometry* g = new VertexGeometry;
    g->position()[0] = normalised(x, 20.0f);
    g->position()[1] = normalised(y, 12.0f);
    g->position()[2] = normalised(z, 32.0f);
    g->normal()[0] = nx;
    g->normal()[1] = ny;
    g->normal()[2] = nz;
    return mesh.addVertex(-1, g);
}

} // namespace

TEST(MeshSnapping, EachVertexStopsAtTheFirstStepOverTheThresholdOrAtTheFullDepth)
{
    auto volume = makeSlab();
    tovikHalfMesh mesh;
    // Outward +z: the walk goes down through the empty slices into the slab,
    // which starts below 16 mm (slice 7 spans 14 .. 16 mm).
    const int above = addVertex(mesh, 10.5f, 6.2f, 25.5f, 0.0f, 0.0f, 1.0f);
    // Walking down from inside the slab: already there.
    const int inside = addVertex(mesh, 3.0f, 2.0f, 9.0f, 0.0f, 0.0f, 1.0f);
    // Outside the volume's x range: no voxel qualifies.
    const int outside = addVertex(mesh, 25.0f, 6.0f, 25.5f, 0.0f, 0.0f, 1.0f);
    // A sideways normal inside the empty slices never reaches the slab.
    const int sideways = addVertex(mesh, 10.0f, 6.0f, 20.5f, -1.0f, 0.0f, 0.0f);
    struct Expected {
        int id;
        float x, y, z;
    };
    tovikMeshSnapping::snapToThreshold(mesh, *volume, false, 50.0f, 12.0f);
    const Expected bright[] = {
        {above, 10.5f, 6.2f, 15.5f}, // 10 steps
        {inside, 3.0f, 2.0f, 9.0f},
        {outside, 25.0f, 6.0f, 13.5f},
        {sideways, 22.0f, 6.0f, 20.5f},
    };
    for (const Expected& e : bright) {
        const float* p = mesh.getVGeomPtr(e.id)->position();
        EXPECT_NEAR(p[0], normalised(e.x, 20.0f), 1e-5f) << e.id;
        EXPECT_NEAR(p[1], normalised(e.y, 12.0f), 1e-5f) << e.id;
        EXPECT_NEAR(p[2], normalised(e.z, 32.0f), 1e-5f) << e.id;
    }

    // Below the threshold: nothing in the slab qualifies, so both vertices
    // now in it walk their full 3 mm; the one above it stays.
    tovikMeshSnapping::snapToThreshold(mesh, *volume, true, 50.0f, 3.0f);
    EXPECT_NEAR(mesh.getVGeomPtr(above)->position()[2], normalised(12.5f, 32.0f), 1e-5f);
    EXPECT_NEAR(mesh.getVGeomPtr(inside)->position()[2], normalised(6.0f, 32.0f), 1e-5f);
    const int high = addVertex(mesh, 5.0f, 5.0f, 30.0f, 0.0f, 0.0f, 1.0f);
    tovikMeshSnapping::snapToThreshold(mesh, *volume, true, 50.0f, 3.0f);
    EXPECT_NEAR(mesh.getVGeomPtr(high)->position()[2], normalised(30.0f, 32.0f), 1e-5f);
}
