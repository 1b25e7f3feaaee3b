// The crop curves: crossings of layer triangles with the three slice
// planes, in true voxel coordinates and scaled to the slice quad, so that
// on a volume of unequal extents the curve lies on the anatomy.
#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"
#include "tovikCropContours.h"
#include "tovikHeadPhantom.h"
#include "tovikRender3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace contours = tovikCropContours;

namespace {

using Points = std::vector<vmath::Vector2<float>>;

contours::Frame frameOf(int x, int y, int z, const vmath::Vector4f& scale)
{
    contours::Frame f;
    f.dims[0] = x;
    f.dims[1] = y;
    f.dims[2] = z;
    f.scale = scale;
    return f;
}

} // namespace

// A 256 x 256 x 176 volume of 1 mm voxels: z spans only 176 / 256 of the
// cube. A triangle corner at model z is at voxel z = (z / s.z + 1) / 2 x
// 176, and the crossing at the slice is drawn where the slice quad puts
// that voxel (normalised coordinate times the quad's half extent).
TEST(CropContours, AxialCrossingOfANonCubicVolumeLiesAtTheTrueSlice)
{
    const vmath::Vector4f s(1.0f, 1.0f, 176.0f / 256.0f, 1.0f);
    const contours::Frame f = frameOf(256, 256, 176, s);
    // Voxel z 44 is model z (44 / 176 x 2 - 1) x s.z = -0.34375.
    const float z44 = (44.0f / 176.0f * 2.0f - 1.0f) * s.z;
    // A vertical triangle from model z44 - 0.1 to z44 + 0.1, at x 0.25 to
    // 0.5, y -0.5.
    Points out;
    contours::appendTriangleCrossings(0, 44.0f, f, vmath::Vector3f(0.25f, -0.5f, z44 - 0.1f),
                                      vmath::Vector3f(0.5f, -0.5f, z44 - 0.1f),
                                      vmath::Vector3f(0.375f, -0.5f, z44 + 0.1f), out);
    ASSERT_EQ(out.size(), 2u);
    for (const auto& p : out) {
        // Half-way up the triangle: x between 0.3125 and 0.4375, y shown
        // negated (rows grow downwards in the axial view).
        EXPECT_NEAR(p.y, 0.5f, 1e-5f);
        EXPECT_TRUE(std::abs(p.x - 0.3125f) < 1e-5f || std::abs(p.x - 0.4375f) < 1e-5f) << p.x;
    }
    // The same triangle does not reach the plane the corner coordinates
    // would name without the scale factor (voxel z 60.5).
    out.clear();
    contours::appendTriangleCrossings(0, 30.0f, f, vmath::Vector3f(0.25f, -0.5f, z44 - 0.1f),
                                      vmath::Vector3f(0.5f, -0.5f, z44 - 0.1f),
                                      vmath::Vector3f(0.375f, -0.5f, z44 + 0.1f), out);
    EXPECT_TRUE(out.empty());
}

// Sagittal and coronal points are (y, z) and (x, z), scaled by their axes;
// a slice shows its voxels' centres: slice n is voxel coordinate n - 0.5,
// the coronal one counted from the far end (dims[1] - n + 0.5).
TEST(CropContours, PlanesTheirAxesAndPositions)
{
    const vmath::Vector4f s(1.0f, 0.5f, 0.25f, 1.0f);
    const contours::Frame f = frameOf(256, 128, 64, s);
    EXPECT_FLOAT_EQ(contours::planeVoxel(2, 56, frameOf(256, 256, 100, s)), 200.5f);
    EXPECT_FLOAT_EQ(contours::planeVoxel(0, 10, f), 9.5f);
    EXPECT_FLOAT_EQ(contours::planeVoxel(1, 10, f), 9.5f);
    // A segment through the volume's centre along each axis, as a thin
    // triangle: crossing at the centre plane gives the other two model
    // coordinates.
    const vmath::Vector3f a(-0.5f, 0.2f, 0.1f), b(0.5f, 0.2f, 0.1f), c(0.5f, 0.2f, 0.1f);
    Points sagittal;
    contours::appendTriangleCrossings(1, 128.0f, f, a, b, c, sagittal);
    ASSERT_EQ(sagittal.size(), 2u); // a-b and c-a; b-c has no length
    EXPECT_NEAR(sagittal[0].x, 0.2f, 1e-5f);
    EXPECT_NEAR(sagittal[0].y, 0.1f, 1e-5f);
    const vmath::Vector3f d(0.3f, -0.4f, 0.05f), e(0.3f, 0.4f, 0.05f);
    Points coronal;
    contours::appendTriangleCrossings(2, 64.0f, f, d, e, e, coronal);
    ASSERT_EQ(coronal.size(), 2u);
    EXPECT_NEAR(coronal[0].x, 0.3f, 1e-5f);
    EXPECT_NEAR(coronal[0].y, 0.05f, 1e-5f);
}

TEST(CropContours, TrianglesOnAndAcrossThePlane)
{
    const contours::Frame f = frameOf(40, 40, 40, vmath::Vector4f(1, 1, 1, 1));
    struct Case {
        const char* name;
        float z[3];
        std::size_t points;
    };
    // Slice 10 of 40 slices is model z -0.5.
    const Case cases[] = {
        {"crossing", {-0.6f, -0.4f, -0.4f}, 2},
        {"corner on the plane", {-0.5f, -0.4f, -0.3f}, 2},
        {"in the plane", {-0.5f, -0.5f, -0.5f}, 0},
        {"beside the plane", {-0.2f, -0.1f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        Points out;
        contours::appendTriangleCrossings(0, 10.0f, f, vmath::Vector3f(0.0f, 0.0f, c.z[0]),
                                          vmath::Vector3f(0.5f, 0.0f, c.z[1]), vmath::Vector3f(0.0f, 0.5f, c.z[2]),
                                          out);
        EXPECT_EQ(out.size(), c.points) << c.name;
    }
    // An edge shared by two triangles adds its crossing once for each.
    const std::vector<float> pair
        = {0, 0, -0.6f, 0.5f, 0, -0.4f, 0, 0.5f, -0.6f, 0.5f, 0, -0.4f, 0.5f, 0.5f, -0.4f, 0, 0.5f, -0.6f};
    EXPECT_EQ(contours::triangleListCrossings(0, 10.0f, f, pair).size(), 4u);
    // A trailing incomplete triangle is left out.
    std::vector<float> ragged = pair;
    ragged.resize(14);
    EXPECT_EQ(contours::triangleListCrossings(0, 10.0f, f, ragged).size(), 2u);
}

// The head phantom: the painted-mesh curve of the axial view lies on the
// scalp's outline at the slice, and each layer's curves are the crossings
// of that layer's triangles with the slice planes.
TEST(CropContours, CurvesOfTheHeadSurfaceAndItsLayers)
{
    auto volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, 40, 100, false));
    ASSERT_NE(mesh, nullptr);
    tovikRender3D renderer(volume.get());
    tovikControl::slicePlane0Position = 80;
    tovikControl::slicePlane1Position = 64;
    tovikControl::slicePlane2Position = 64;

    // Before any 2D view drew a slice nothing changes.
    tovikControl::crMeshes = {mesh.get()};
    tovikControl::cropCurvePlane0 = {vmath::Vector2<float>(9.0f, 9.0f)};
    tovikControl::lastSlicePlane = -1;
    renderer.computeMeshContours();
    ASSERT_EQ(tovikControl::cropCurvePlane0.size(), 1u);
    tovikControl::lastSlicePlane = 0;
    renderer.computeMeshContours();
    tovikControl::crMeshes.clear();
    ASSERT_GT(tovikControl::cropCurvePlane0.size(), 20u);
    for (const auto& p : tovikControl::cropCurvePlane0) {
        // Axial view point to millimetres of the 128 mm phantom.
        const double x = (p.x + 1.0) * 64.0, y = (-p.y + 1.0) * 64.0;
        EXPECT_NEAR(phantom::ellipsoidLevel(x, y, 79.5), 1.0, 0.03) << p.x << ", " << p.y;
    }

    tovikControl::clearLayers(tovikControl::layerSlotCount);
    int thickness = 15;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, tovikControl::crLayerTriangles.data(),
                                                   tovikControl::crLayerLoops.data(), thickness, false);
    ASSERT_GT(count, 20);
    for (int layer : {0, count / 4, count / 2}) {
        renderer.computeCRContours(layer);
        // The crossings in the model frame of a cubic volume: axial slice
        // 80 of 128 shows voxel coordinate 79.5, model z 0.2421875; points
        // (x, -y).
        Points expected;
        const std::vector<float>& t = tovikControl::crLayerTriangles[layer];
        for (std::size_t i = 0; i + 9 <= t.size(); i += 9)
            for (int e = 0; e < 3; ++e) {
                const float* a = &t[i + 3 * e];
                const float* b = &t[i + 3 * ((e + 1) % 3)];
                if (a[2] == b[2])
                    continue;
                const float u = (0.2421875f - a[2]) / (b[2] - a[2]);
                if (u >= 0.0f && u <= 1.0f)
                    expected.emplace_back(a[0] + u * (b[0] - a[0]), -(a[1] + u * (b[1] - a[1])));
            }
        const Points& got = tovikControl::cropCurvePlane0;
        ASSERT_EQ(got.size(), expected.size()) << layer;
        ASSERT_FALSE(got.empty()) << layer;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-4f) << layer << " " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-4f) << layer << " " << i;
        }
        EXPECT_FALSE(tovikControl::cropCurvePlane1.empty());
        EXPECT_FALSE(tovikControl::cropCurvePlane2.empty());
    }
    // A layer outside the slots empties the curves.
    renderer.computeCRContours(tovikControl::layerSlotCount);
    EXPECT_TRUE(tovikControl::cropCurvePlane0.empty());
    tovikControl::clearLayers(tovikControl::layerSlotCount);
}
