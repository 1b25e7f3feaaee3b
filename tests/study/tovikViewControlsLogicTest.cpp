// Pure logic of the main window's view controls: the slice/clipping
// coupling, clip fractions and order, the animation steps,
// window/level steps, the plane-tool choice, image names and the reading
// of typed numbers.
#include "tovikImageFileName.h"
#include "tovikPlaneTools.h"
#include "tovikSliceAnimation.h"
#include "tovikSliceClipCoupling.h"
#include "tovikTypedNumber.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using B = tovikClipBound;

TEST(SliceClipCoupling, EveryPairLeadsBackToItsSliceUnderItsVoxelOrder)
{
    // Slice s on a 1..n slider of a volume n voxels along the axis: the
    // clipping slider moved, then moved back, gives s again (the loop
    // settles), and the bound is the one of the table.
    const int n = 40;
    const struct {
        int plane;
        int order;
        B bound;
        bool mirrored;
    } cases[] = {{0, 0, B::ZBack, false}, {0, 1, B::ZFront, false}, {1, 0, B::XRight, false},
                 {1, 1, B::XLeft, true},  {2, 0, B::YBottom, true}, {2, 1, B::YTop, true}};
    for (const auto& c : cases) {
        const tovikClipMove clip = clipMoveForSlice(c.plane, c.order);
        EXPECT_EQ(clip.bound, c.bound) << c.plane << " " << c.order;
        EXPECT_EQ(clip.mirrored, c.mirrored);
        const tovikSliceMove back = sliceMoveForClip(clip.bound, c.order);
        ASSERT_TRUE(back.apply);
        EXPECT_EQ(back.plane, c.plane);
        // Every slice reaches a bound inside the clipping slider's range
        // 1..n (a value the slider clamped would bring back another slice),
        // and a mirrored slice s is voxel n + 1 - s counted from the low end.
        for (int s = 1; s <= n; ++s) {
            const int clipValue = coupledValue(clip.mirrored, s, n);
            EXPECT_GE(clipValue, 1) << s;
            EXPECT_LE(clipValue, n) << s;
            EXPECT_EQ(clipValue, c.mirrored ? n + 1 - s : s);
            EXPECT_EQ(coupledValue(back.mirrored, clipValue, n), s);
        }
        // The same bound drives no slice under the other voxel order.
        EXPECT_FALSE(sliceMoveForClip(clip.bound, 1 - c.order).apply);
    }
}

TEST(SliceClipCoupling, FractionsNeverDivideByZero)
{
    EXPECT_FLOAT_EQ(clipFraction(1, 10), 0.0f);
    EXPECT_FLOAT_EQ(clipFraction(10, 10), 1.0f);
    EXPECT_FLOAT_EQ(clipFraction(4, 7), 0.5f);
    // One voxel deep: range 1..1.
    EXPECT_FLOAT_EQ(clipFraction(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(clipFraction(3, 1), 0.0f);
    EXPECT_FLOAT_EQ(clipFraction(0, 0), 0.0f);
}

TEST(SliceClipCoupling, TheMovedBoundCarriesItsPartner)
{
    B partner;
    int value = 0;
    EXPECT_FALSE(clipPartnerToMove(B::XLeft, 5, 5, partner, value));
    EXPECT_FALSE(clipPartnerToMove(B::XLeft, 4, 9, partner, value));
    const struct {
        B moved;
        B partner;
        int value;
    } cases[] = {{B::XLeft, B::XRight, 9}, {B::XRight, B::XLeft, 4}, {B::YBottom, B::YTop, 9},
                 {B::YTop, B::YBottom, 4}, {B::ZBack, B::ZFront, 9}, {B::ZFront, B::ZBack, 4}};
    for (const auto& c : cases) {
        ASSERT_TRUE(clipPartnerToMove(c.moved, 9, 4, partner, value));
        EXPECT_EQ(partner, c.partner);
        EXPECT_EQ(value, c.value);
    }
}

TEST(SliceAnimation, RunsRoundTheRangeAndOnlyForA2DView)
{
    EXPECT_EQ(nextSliceValue(5, 1, 9), 6);
    EXPECT_EQ(nextSliceValue(9, 1, 9), 1);
    EXPECT_EQ(previousSliceValue(1, 1, 9), 9);
    EXPECT_EQ(previousSliceValue(5, 1, 9), 4);
    EXPECT_EQ(nextSliceValue(1, 1, 1), 1);
    EXPECT_EQ(animatedPlane(1), 0);
    EXPECT_EQ(animatedPlane(2), 1);
    EXPECT_EQ(animatedPlane(3), 2);
    EXPECT_EQ(animatedPlane(0), -1);
    EXPECT_EQ(animatedPlane(-1), -1);
}

TEST(PlaneTools, RotatePlaneStartsEndsAndSwitches)
{
    using Boxes = tovikPlaneToolStep::Boxes;
    tovikPlaneToolFlags none;
    // First click on "Rotate Plane".
    tovikPlaneToolStep step = choosePlaneTool(-5, true, false, none);
    EXPECT_TRUE(step.flags.markPointsMode);
    EXPECT_TRUE(step.flags.markPoint1Set);
    EXPECT_FALSE(step.flags.markPoint2Set);
    EXPECT_EQ(step.cursorAndSync, Boxes::DisableAndClear);
    EXPECT_EQ(step.reformattingButtons, 0);
    EXPECT_TRUE(step.smoothingEnabled);
    EXPECT_TRUE(step.resetClipping);
    // Second click on it ends it.
    step = choosePlaneTool(-5, true, false, step.flags);
    EXPECT_TRUE(step.uncheckRotatePlane);
    EXPECT_FALSE(step.flags.markPointsMode || step.flags.markPoint1Set || step.flags.markPoint2Set);
    EXPECT_EQ(step.cursorAndSync, Boxes::Enable);
    EXPECT_EQ(step.reformattingButtons, 1);
    EXPECT_FALSE(step.smoothingEnabled);
    EXPECT_FALSE(step.resetClipping);
    // Rotate, then "Move Plane": the views reset, only M is set.
    step = choosePlaneTool(-5, true, false, none);
    step = choosePlaneTool(-6, false, true, step.flags);
    EXPECT_TRUE(step.resetViews);
    EXPECT_TRUE(step.flags.markPointsMode);
    EXPECT_FALSE(step.flags.markPoint1Set);
    EXPECT_TRUE(step.flags.markPoint2Set);
    EXPECT_FALSE(step.uncheckMovePlane);
}

TEST(PlaneTools, OrdinaryToolsClearAndResetKeepsTheFlags)
{
    tovikPlaneToolFlags active{true, false, true};
    tovikPlaneToolStep step = choosePlaneTool(-3, false, false, active);
    EXPECT_FALSE(step.flags.markPointsMode || step.flags.markPoint1Set || step.flags.markPoint2Set);
    EXPECT_EQ(step.cursorAndSync, tovikPlaneToolStep::Boxes::Enable);
    // The reset unchecks the radio and sends -1: flags stay, smoothing off.
    step = choosePlaneTool(-1, false, false, active);
    EXPECT_TRUE(step.flags.markPointsMode);
    EXPECT_TRUE(step.flags.markPoint2Set);
    EXPECT_FALSE(step.smoothingEnabled);
    EXPECT_EQ(step.cursorAndSync, tovikPlaneToolStep::Boxes::Unchanged);
}

TEST(ImageFileName, NamesWithoutASuffixBecomePng)
{
    EXPECT_EQ(imageFileNameWithSuffix("/tmp/view"), "/tmp/view.png");
    EXPECT_EQ(imageFileNameWithSuffix("/tmp/a.b/view"), "/tmp/a.b/view.png");
    EXPECT_EQ(imageFileNameWithSuffix("/tmp/view.jpg"), "/tmp/view.jpg");
    EXPECT_EQ(imageFileNameWithSuffix(""), "");
}

// A typed text is taken whole or refused whole: never the part of it that
// fits ("500" is not 50, "12.5" is not 12 or 125).
TEST(TypedNumber, AWholeTextIsTakenOrRefusedWithItsReason)
{
    tovikTypedNumber::Range slices;
    slices.minimum = 1;
    slices.maximum = 181;
    tovikTypedNumber::Range depth;
    depth.minimum = 0;
    depth.maximum = 9.5;
    depth.whole = false;
    depth.slack = 0.05; // one decimal shown
    const QLocale c = QLocale::c(), comma(QLocale::German);
    const struct {
        const char* text;
        const tovikTypedNumber::Range& range;
        const QLocale& locale;
        bool taken;
        double value;
        const char* reason;
    } cases[] = {
        {"90", slices, c, true, 90, ""},
        {" 181 ", slices, c, true, 181, ""},
        {"500", slices, c, false, 0, "it is above the range"},
        {"0", slices, c, false, 0, "it is below the range"},
        {"12.5", slices, c, false, 0, "it is not a whole number"},
        {"1e2", slices, c, false, 0, "it is not a whole number"},
        {"x7", slices, c, false, 0, "it is not a number"},
        {"7x", slices, c, false, 0, "it is not a number"},
        {"", slices, c, false, 0, "nothing was typed"},
        {"1,000", slices, c, false, 0, "it is not a number"}, // no group separators
        {"3.25", depth, c, true, 3.25, ""},
        {"3,25", depth, comma, true, 3.25, ""},
        {"3.25", depth, comma, true, 3.25, ""}, // a point still reads under a decimal comma
        {"9.54", depth, c, true, 9.5, ""}, // the end as the box shows it rounded
        {"9.6", depth, c, false, 0, "it is above the range"},
        {"-0.1", depth, c, false, 0, "it is below the range"},
        {"nan", depth, c, false, 0, "it is not a number"},
        {"inf", depth, c, false, 0, "it is not a number"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const tovikTypedNumber::Reading r = tovikTypedNumber::read(k.text, k.range, k.locale);
        EXPECT_EQ(r.taken, k.taken);
        EXPECT_EQ(r.reason.toStdString(), k.reason);
        if (k.taken)
            EXPECT_DOUBLE_EQ(r.value, k.value);
    }
}
