// The views of the background masking and the voxels they clear, and the
// maps published with a registration; no GL.
#include "tovikCursorFrame.h"
#include "tovikRegistrationMaps.h"
#include "tovikRegistrationMasking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace masking = tovikRegistrationMasking;
namespace maps = tovikRegistrationMaps;

namespace {

vmath::Vector4f apply(const vmath::Matrix4f& m, float x, float y, float z)
{
    return m * vmath::Vector4f(x, y, z, 1.0f);
}

} // namespace

// Each view puts the centre of every voxel on the pixel and at the depth
// that the clearing loops assume: a mirrored or turned view would clear the
// wrong side of the head.
TEST(RegistrationMasking, ViewsPutEveryVoxelWhereTheClearingExpectsIt)
{
    const std::uint16_t dims[3] = {6, 4, 5};
    const double spacing[3] = {1.0, 2.0, 1.0};
    float extents[4], half[4];
    const float largest = 8.0f;
    for (int i = 0; i < 3; ++i) {
        extents[i] = static_cast<float>(dims[i] * spacing[i]) / largest;
        half[i] = extents[i] / 2;
    }
    extents[3] = half[3] = 1.0f;
    for (int view = 0; view < 3; ++view) {
        const masking::View v = masking::viewOf(view, dims);
        const vmath::Matrix4f m = masking::depthProjection(extents, v.axisU, v.axisV, v.depthAxis)
            * masking::depthView(masking::kViewAngles[v.depthAxis * 2 + v.side], half, v.axisU, v.axisV, v.depthAxis);
        for (int z = 0; z < dims[2]; ++z)
            for (int y = 0; y < dims[1]; ++y)
                for (int x = 0; x < dims[0]; ++x) {
                    const vmath::Vector4f c
                        = apply(m, (x + 0.5f) / dims[0] * extents[0], (y + 0.5f) / dims[1] * extents[1],
                                (z + 0.5f) / dims[2] * extents[2]);
                    const double column = (c.x + 1) / 2 * v.width - 0.5;
                    const double row = (c.y + 1) / 2 * v.height - 0.5;
                    const double depth = (c.z + 1) / 2;
                    int j, i;
                    double expectedDepth;
                    if (view == 0) {
                        j = dims[0] - 1 - x, i = y, expectedDepth = (z + 0.5) / dims[2];
                    } else if (view == 1) {
                        j = dims[0] - 1 - x, i = z, expectedDepth = (dims[1] - 1 - y + 0.5) / dims[1];
                    } else {
                        j = x, i = z, expectedDepth = (y + 0.5) / dims[1];
                    }
                    ASSERT_NEAR(column, j, 1e-4) << "view " << view << " voxel " << x << " " << y << " " << z;
                    ASSERT_NEAR(row, i, 1e-4) << "view " << view;
                    ASSERT_NEAR(depth, expectedDepth, 1e-3) << "view " << view;
                }
    }
}

// The walk steps 0.005 box units, or half a voxel of the finest axis.
TEST(RegistrationMasking, RayStepStaysWithinHalfAVoxel)
{
    const float small[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    const std::uint16_t coarse[3] = {64, 32, 32}, fine[3] = {512, 64, 64};
    EXPECT_FLOAT_EQ(masking::rayStep(small, coarse), 0.005f);
    EXPECT_FLOAT_EQ(masking::rayStep(small, fine), 0.5f / 512);
}

// The clearing of one view: a depth of 1 (nothing hit) clears the whole
// column, 0 nothing, a depth in between the voxels in front of it; counts
// beyond the volume are reported and clamped, and a depth that is not a
// number clears the column instead of writing anywhere.
TEST(RegistrationMasking, ClearsTheVoxelsInFrontOfEachHit)
{
    const std::uint16_t dims[3] = {3, 2, 4};
    const std::size_t n = 3 * 2 * 4;
    auto index = [&](int x, int y, int z) { return static_cast<std::size_t>(dims[0] * dims[1] * z + dims[0] * y + x); };
    struct Case {
        int view;
        std::vector<float> depth; // W x H
        std::vector<std::size_t> cleared;
        bool reported;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        // View A (3 x 2): column 0 row 1 is voxel x = 2, y = 1; half way
        // along z clears z = 0, 1.
        {0, {0, 0, 0, 0.5f, 0, 0}, {index(2, 1, 0), index(2, 1, 1)}, false},
        {0, {0, 0, 0, 0, 0, 1.0f}, {index(0, 1, 0), index(0, 1, 1), index(0, 1, 2), index(0, 1, 3)}, false},
        {0, {0, 0, 0, 0, 0, 1.5f}, {index(0, 1, 0), index(0, 1, 1), index(0, 1, 2), index(0, 1, 3)}, true},
        // View B (3 x 4) enters at y = top: row 2 column 2 is x = 0, z = 2.
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0}, {index(0, 1, 2)}, false},
        // View C enters at y = 0: row 3 column 1 is x = 1, z = 3.
        {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nan, 0}, {index(1, 0, 3), index(1, 1, 3)}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> samples(n, 7);
        std::ostringstream out, err;
        masking::clearInFront(c.view, c.depth.data(), dims, samples.data(), out, err);
        std::vector<std::uint16_t> expected(n, 7);
        for (std::size_t k : c.cleared)
            expected[k] = 0;
        EXPECT_EQ(samples, expected) << "view " << c.view;
        EXPECT_EQ(!out.str().empty(), c.reported) << out.str();
        EXPECT_TRUE(err.str().empty());
    }
    // Nothing hit anywhere: the whole copy goes, silently.
    std::vector<std::uint16_t> samples(n, 7);
    const std::vector<float> white(3 * 4, 1.0f);
    std::ostringstream out, err;
    masking::clearInFront(1, white.data(), dims, samples.data(), out, err);
    EXPECT_EQ(samples, std::vector<std::uint16_t>(n, 0));
    EXPECT_TRUE(out.str().empty());
}

// The published maps: with the identity, the floating cube maps onto the
// reference's centred frame (its extents) and texture coordinates onto
// themselves; a translation of the forward matrix by 2 floating voxels
// shows in the texture map as 2 / dims.
TEST(RegistrationMaps, CarryPointsBetweenTheVolumes)
{
    const int dims[3] = {20, 10, 8};
    const double spacing[3] = {1.0, 2.0, 2.5};
    const tovikCursorFrame frame(dims, spacing);
    const maps::Maps same = maps::compute(vmath::Matrix4f(), vmath::Matrix4f(), frame, frame);
    const vmath::Vector4f corner = apply(same.projection, 1, 1, 1);
    EXPECT_NEAR(corner.x, 1.0f, 1e-5);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5);
    EXPECT_NEAR(corner.z, 1.0f, 1e-5);
    const vmath::Vector4f low = apply(same.projection, -1, -1, -1);
    EXPECT_NEAR(low.x, -1.0f, 1e-5);
    const vmath::Vector4f back = apply(same.modelView, corner.x, corner.y, corner.z);
    EXPECT_NEAR(back.z, 1.0f, 1e-5);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(same.slice.data[k], vmath::Matrix4f().data[k], 1e-6);

    // Unequal extents (20, 10 and 8 mm of 1 mm voxels): the floating cube's
    // corner lands on the reference frame's corner, each axis at its extent
    // over the largest one.
    const int boxDims[3] = {20, 10, 8};
    const double unit[3] = {1.0, 1.0, 1.0};
    const tovikCursorFrame box(boxDims, unit);
    const vmath::Vector4f boxCorner
        = apply(maps::compute(vmath::Matrix4f(), vmath::Matrix4f(), box, box).projection, 1, 1, 1);
    EXPECT_NEAR(boxCorner.x, 20.0f / 20.0f, 1e-5);
    EXPECT_NEAR(boxCorner.y, 10.0f / 20.0f, 1e-5);
    EXPECT_NEAR(boxCorner.z, 8.0f / 20.0f, 1e-5);

    // Row-major arrays as the engine writes them: translation in 3, 7, 11.
    vmath::Matrix4f forward, inverse;
    forward.data[3] = 2.0f;
    inverse.data[3] = -2.0f;
    const maps::Maps moved = maps::compute(forward, inverse, frame, frame);
    const vmath::Vector4f t = apply(moved.slice, 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(t.x, 0.5f - 2.0f / float(dims[0]), 1e-6);
    EXPECT_NEAR(t.y, 0.5f, 1e-6);
    EXPECT_EQ(maps::fromRowMajor(forward).data[12], 2.0f);

    // A floating volume stored mirrored along x (floating index x is
    // reference index 19 - x): texture coordinate t goes to 1 - t exactly,
    // voxel centre onto voxel centre, and the projection sends the floating
    // cube's x = -1 face to the reference's x = +1 face.
    vmath::Matrix4f mirror;
    mirror.data[0] = -1.0f;
    mirror.data[3] = dims[0] - 1;
    const maps::Maps mirrored = maps::compute(mirror, mirror, frame, frame);
    for (float x : {0.025f, 0.3f, 0.975f})
        EXPECT_NEAR(apply(mirrored.slice, x, 0.5f, 0.5f).x, 1.0f - x, 1e-6) << x;
    EXPECT_NEAR(apply(mirrored.projection, -1, 0, 0).x, 1.0f, 1e-5);
    EXPECT_NEAR(apply(mirrored.projection, 0.5f, 0, 0).x, -0.5f, 1e-5);
}
