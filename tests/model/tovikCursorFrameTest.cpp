// The shared cursor's conversion to voxels and millimetres, on volumes whose
// three dimensions differ and whose voxels are not cubes. The cursor
// coordinate of a point p mm from the volume's corner is worked out here
// from its definition (each axis spans its own extent, one unit being half
// the largest extent): c = 2 p / E - e / E.
#include "smallVolume.h"
#include "tovikAcquisition.h"
#include "tovikCursorFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// 40 x 56 x 30 voxels of 1 x 1 x 3 mm: 40 x 56 x 90 mm.
const int kDims[3] = {40, 56, 30};
const double kSpacing[3] = {1.0, 1.0, 3.0};
const double kLargest = 90.0;

// The cursor at p mm from the corner.
vmath::Vector3f cursorAt(const double p[3])
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = float(2.0 * p[i] / kLargest - kDims[i] * kSpacing[i] / kLargest);
    return vmath::Vector3f(c[0], c[1], c[2]);
}

// The cursor on voxel k's centre.
vmath::Vector3f cursorOnVoxel(const int k[3])
{
    const double p[3] = {(k[0] + 0.5) * kSpacing[0], (k[1] + 0.5) * kSpacing[1], (k[2] + 0.5) * kSpacing[2]};
    return cursorAt(p);
}

const float* raw(const vmath::Vector3f& v)
{
    return &v.x;
}
}

TEST(CursorFrame, VoxelCentresAndFacesConvertBothWays)
{
    const tovikCursorFrame frame(kDims, kSpacing);
    EXPECT_DOUBLE_EQ(frame.largestExtent(), kLargest);
    const int voxels[][3] = {{0, 0, 0}, {3, 50, 2}, {37, 5, 27}, {39, 55, 29}, {20, 28, 15}};
    for (const auto& k : voxels) {
        const vmath::Vector3f c = cursorOnVoxel(k);
        const std::array<double, 3> v = frame.toVoxel(raw(c));
        const std::array<double, 3> mm = frame.toMillimetres(raw(c));
        const std::array<int, 3> at = frame.voxelAt(raw(c));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], k[i], 1e-4) << i;
            EXPECT_NEAR(mm[i], (k[i] + 0.5) * kSpacing[i], 1e-4) << i;
            EXPECT_EQ(at[i], k[i]) << i;
        }
    }
    // The volume's faces: half a voxel outside the first and the last
    // centre, at 0 mm and at the extent.
    const double corner[3] = {0, 0, 0}, far[3] = {40, 56, 90};
    const vmath::Vector3f low = cursorAt(corner), high = cursorAt(far);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(frame.toVoxel(raw(low))[i], -0.5, 1e-4);
        EXPECT_NEAR(frame.toVoxel(raw(high))[i], kDims[i] - 0.5, 1e-4);
        EXPECT_NEAR(frame.toMillimetres(raw(high))[i], far[i], 1e-4);
        EXPECT_EQ(frame.voxelAt(raw(high))[i], kDims[i] - 1);
    }
    // Only the longest axis spans -1 .. 1.
    EXPECT_NEAR(high.x, 40.0 / 90.0, 1e-6);
    EXPECT_NEAR(high.z, 1.0, 1e-6);
}

TEST(CursorFrame, DistanceIsPhysicalAlongEveryAxis)
{
    const tovikCursorFrame frame(kDims, kSpacing);
    struct Case {
        int a[3], b[3];
        double millimetres;
    };
    const Case cases[] = {
        {{3, 20, 10}, {37, 20, 10}, 34.0}, // x, 1 mm voxels
        {{3, 5, 10}, {3, 50, 10}, 45.0}, // y, the longest voxel count
        {{3, 20, 2}, {3, 20, 27}, 75.0}, // z, 3 mm voxels
        {{3, 50, 2}, {37, 5, 27}, std::sqrt(34.0 * 34 + 45 * 45 + 75 * 75)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(frame.distance(cursorOnVoxel(c.a), cursorOnVoxel(c.b)), c.millimetres, 1e-3);
        EXPECT_NEAR(frame.distance(cursorOnVoxel(c.b), cursorOnVoxel(c.a)), c.millimetres, 1e-3);
    }
    // The head template's grid: 106 mm along x and 125 mm along z read
    // whole, not shortened by the x and z extents over the y extent.
    const int head[3] = {181, 217, 181};
    const double millimetre[3] = {1, 1, 1};
    const tovikCursorFrame mni(head, millimetre);
    auto onVoxel = [&](int i, int j, int k) {
        // c = (2 (k + 0.5) s - e) / E with 1 mm voxels and E = 217 mm.
        return vmath::Vector3f(float((2 * i + 1 - 181) / 217.0), float((2 * j + 1 - 217) / 217.0),
                               float((2 * k + 1 - 181) / 217.0));
    };
    const vmath::Vector3f a = onVoxel(20, 100, 30), x = onVoxel(126, 100, 30), z = onVoxel(20, 100, 155);
    EXPECT_NEAR(mni.distance(a, x), 106.0, 1e-3);
    EXPECT_NEAR(mni.distance(a, z), 125.0, 1e-3);
}

TEST(CursorFrame, CentreOutsidePointsAndEmptyVolumes)
{
    // The centre of 256 x 256 x 128 voxels of 1 x 1 x 2 mm lies 128 mm from
    // the corner on every axis.
    const int dims[3] = {256, 256, 128};
    const double spacing[3] = {1, 1, 2};
    const float centre[3] = {0, 0, 0};
    const std::array<double, 3> mm = tovikCursorFrame(dims, spacing).toMillimetres(centre);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(mm[i], 128.0, 1e-4);

    // Points beyond the faces name the nearest voxel of the volume; not a
    // number names the first.
    const tovikCursorFrame frame(kDims, kSpacing);
    const float beyond[3] = {-2.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::array<int, 3> k = frame.voxelAt(beyond);
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 55);
    EXPECT_EQ(k[2], 0);

    const int none[3] = {0, 0, 0};
    const tovikCursorFrame empty(none, spacing);
    EXPECT_EQ(empty.scaleFactor(0), 1.0);
    EXPECT_EQ(empty.toVoxel(centre)[2], 0.0);
    EXPECT_EQ(empty.voxelAt(centre)[1], 0);
    EXPECT_EQ(empty.distance(vmath::Vector3f(-1, -1, -1), vmath::Vector3f(1, 1, 1)), 0.0);
}

// A volume holds the frame of its geometry: made as the setters change it,
// and made again when an import that wrote the fields itself finishes.
TEST(CursorFrame, AVolumeHoldsTheFrameOfItsGeometryAsItIsSet)
{
    tovikAcquisition volume;
    EXPECT_EQ(volume.cursorFrame().largestExtent(), 0.0);
    EXPECT_EQ(volume.cursorFrame().scaleFactor(1), 1.0);

    // 4 x 3 x 2 voxels of 1 x 2 x 3 mm: 4 x 6 x 6 mm.
    const std::unique_ptr<tovikAcquisition> small = makeSmallVolume(4, 3, 2);
    const tovikCursorFrame& frame = small->cursorFrame();
    EXPECT_EQ(frame.dimension(0), 4);
    EXPECT_EQ(frame.dimension(2), 2);
    EXPECT_DOUBLE_EQ(frame.largestExtent(), 6.0);
    EXPECT_DOUBLE_EQ(frame.scaleFactor(0), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(frame.scaleFactor(1), 1.0);
    EXPECT_NEAR(small->cursorFrame().halfVoxels().z, 3.0 / 6.0, 1e-7);

    // One setter: the x axis grows to 12 mm, the longest.
    small->setPixelSpacing(0, 3.0);
    EXPECT_DOUBLE_EQ(small->cursorFrame().largestExtent(), 12.0);
    EXPECT_DOUBLE_EQ(small->cursorFrame().scaleFactor(1), 0.5);

    // The field written itself, then the import's last step: 4 x 3 x 2 voxels
    // of 1 x 5 x 3 mm, 15 mm along y.
    small->pixelSpacing[0] = 1.0;
    small->pixelSpacing[1] = 5.0;
    small->finishImport();
    EXPECT_DOUBLE_EQ(small->cursorFrame().largestExtent(), 15.0);
    EXPECT_DOUBLE_EQ(small->cursorFrame().scaleFactor(0), 4.0 / 15.0);
    EXPECT_DOUBLE_EQ(small->cursorFrame().scaleFactor(2), 6.0 / 15.0);
}
