// The numbers the main window puts into its shared controls: the peel depth
// range of the first tab, and the slice and clipping positions of a tab
// while a registration exists.
#include "tovikTabControls.h"

#include <gtest/gtest.h>

TEST(PeelDepthRange, HalfTheMeanSpacingPerStepCappedAt250StepsAnd40Millimetres)
{
    struct Case {
        double sx, sy, sz;
        int dimZ;
        float depthStep, range;
        int sliderMaximum;
    };
    const Case cases[] = {
        // a third of the head's height (66.7 mm) is over 40 mm
        {1, 1, 1, 200, 0.5f, 40.0f, 80},
        // a short volume: a third of its 30 mm height
        {1, 1, 1, 30, 0.5f, 10.0f, 20},
        // 250 steps of 0.1 mm (25 mm) are below a third of the height
        {0.2, 0.2, 0.2, 600, 0.1f, 25.0f, 250},
        // the range is truncated to whole millimetres for the slider
        {1, 1, 1, 32, 0.5f, 32.0f / 3.0f, 20},
        // no spacing: no steps
        {0, 0, 0, 100, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " mm, " << c.dimZ << " slices");
        const tovikPeelDepthRange r = computePeelDepthRange(c.sx, c.sy, c.sz, c.dimZ);
        EXPECT_FLOAT_EQ(r.depthStep, c.depthStep);
        EXPECT_FLOAT_EQ(r.cropRangeStart, c.range);
        EXPECT_EQ(r.sliderMaximum, c.sliderMaximum);
    }
}

TEST(RegisteredTabValues, ReferenceTabProjectsTheSharedSliceThroughTheSliceMatrix)
{
    tovikRegisteredTabInput in;
    in.referenceTab = true;
    in.dims[0] = 100;
    in.dims[1] = 200;
    in.dims[2] = 50;
    // Texture coordinates are passed as (z, y, x) of the slice coordinates.
    in.sliceCoordX = 0.5f;
    in.sliceCoordY = 0.25f;
    in.sliceCoordZ = 0.75f;
    // Identity except the projective row: w = 2 halves every coordinate.
    in.sliceMatrix2D[15] = 2.0f;
    in.upperCorner = vmath::Vector3f(0.9f, 0.8f, 0.7f);
    in.lowerCorner = vmath::Vector3f(0.1f, 0.2f, 0.3f);
    const tovikRegisteredTabValues v = computeRegisteredTabValues(in);
    ASSERT_TRUE(v.hasCursor2DPoint);
    EXPECT_FLOAT_EQ(v.cursor2DPoint.x, 0.375f);
    EXPECT_FLOAT_EQ(v.cursor2DPoint.y, 0.125f);
    EXPECT_FLOAT_EQ(v.cursor2DPoint.z, 0.25f);
    // The slices holding those coordinates: 0.25 x 50 = 12.5 lies in slice
    // 13 (12 .. 13 from the low end), 0.125 x 200 = 25 on the start of
    // slice 26, 0.375 x 100 = 37.5 in slice 38.
    EXPECT_EQ(v.slices.axialSlice, 13);
    EXPECT_EQ(v.slices.coronalSlice, 26);
    EXPECT_EQ(v.slices.sagittalSlice, 38);
    // x and y run from the lower to the upper corner, z the other way round.
    EXPECT_EQ(v.clip.clipXLeft, 10);
    EXPECT_EQ(v.clip.clipXRight, 90);
    EXPECT_EQ(v.clip.clipYBottom, 40);
    EXPECT_EQ(v.clip.clipYTop, 160);
    EXPECT_EQ(v.clip.clipZBack, 35);
    EXPECT_EQ(v.clip.clipZFront, 15);
}

// The reference study's boxes show the slices its views show: the centre
// of slice s, (2 s - 1) / 2n, comes back as s for every slice of odd and
// even axes (the real head's 181 and 217), and coordinates past the ends
// stay on the first and last slice.
TEST(RegisteredTabValues, ReferenceTabBoxesShowTheSlicesTheViewsShow)
{
    for (const int n : {1, 2, 181, 217}) {
        tovikRegisteredTabInput in;
        in.referenceTab = true;
        in.dims[0] = in.dims[1] = in.dims[2] = n;
        for (int s = 1; s <= n; ++s) {
            const float centre = static_cast<float>(2 * s - 1) / static_cast<float>(2 * n);
            in.sliceCoordZ = centre; // the sagittal view's, along x
            in.sliceCoordY = centre;
            in.sliceCoordX = centre; // the axial view's, along z
            const tovikRegisteredTabValues v = computeRegisteredTabValues(in);
            ASSERT_EQ(v.slices.sagittalSlice, s) << n;
            ASSERT_EQ(v.slices.coronalSlice, s) << n;
            ASSERT_EQ(v.slices.axialSlice, s) << n;
        }
        in.sliceCoordZ = -0.2f;
        in.sliceCoordX = 1.0f;
        const tovikRegisteredTabValues v = computeRegisteredTabValues(in);
        EXPECT_EQ(v.slices.sagittalSlice, 1) << n;
        EXPECT_EQ(v.slices.axialSlice, n) << n;
    }
}

TEST(RegisteredTabValues, OtherTabsTakeTheSharedVoxelsAndLeaveTheCursorAlone)
{
    tovikRegisteredTabInput in;
    in.dims[0] = in.dims[1] = in.dims[2] = 64;
    in.sliceVoxelX = 5;
    in.sliceVoxelY = 6;
    in.sliceVoxelZ = 7;
    in.sliceMatrix2D[15] = 0.0f; // ignored here
    in.upperCorner = vmath::Vector3f(1, 1, 1);
    const tovikRegisteredTabValues v = computeRegisteredTabValues(in);
    EXPECT_FALSE(v.hasCursor2DPoint);
    EXPECT_EQ(v.slices.axialSlice, 5);
    EXPECT_EQ(v.slices.coronalSlice, 6);
    EXPECT_EQ(v.slices.sagittalSlice, 7);
    EXPECT_EQ(v.clip.clipXLeft, 0);
    EXPECT_EQ(v.clip.clipXRight, 64);
    EXPECT_EQ(v.clip.clipZBack, 64);
    EXPECT_EQ(v.clip.clipZFront, 0);
}

// The depth slider counts steps under the fitted surface: position v shows
// layer zero + v at v steps deep, within the layers built; before any build
// layer max(1, v).
TEST(PeelDepth, ThePositionShowsTheLayerAtItsDepth)
{
    struct Case {
        int position, zero, count;
        float step;
        int layer;
        float depth;
    };
    const Case cases[] = {
        {0, 10, 83, 0.5f, 10, 0.0f},   {16, 10, 83, 0.5f, 26, 8.0f}, {72, 10, 83, 0.5f, 82, 36.0f},
        {80, 10, 83, 0.5f, 82, 36.0f}, {0, 6, 47, 0.9f, 6, 0.0f},    {9, 6, 47, 0.9f, 15, 8.1f},
        {0, 14, 121, 0.5f, 14, 0.0f},  {0, 0, 0, 0.5f, 1, 0.0f},     {4, 0, 0, 0.5f, 4, 2.0f},
    };
    for (const Case& c : cases) {
        const tovikPeelLayer shown = peelLayerAt(c.position, c.zero, c.count, c.step);
        EXPECT_EQ(shown.layer, c.layer) << c.position << " " << c.zero;
        EXPECT_FLOAT_EQ(shown.depth, c.depth) << c.position << " " << c.zero;
    }
    EXPECT_EQ(peelSliderMaximum(10, 83), 72);
    EXPECT_EQ(peelSliderMaximum(14, 121), 106);
    EXPECT_EQ(peelSliderMaximum(0, 0), 0);
}
