#include "tovikPaintMask.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {
using Pixel = std::pair<int, int>; // column, row

std::set<Pixel> marked(const tovikPaintMask& mask)
{
    std::set<Pixel> pixels;
    for (int row = 0; row < mask.getHeight(); ++row)
        for (int column = 0; column < mask.getWidth(); ++column)
            if (mask.at(column, row) == 1)
                pixels.insert({column, row});
    return pixels;
}
}

TEST(tovikPaintMaskTest, AStrokeStepMarksItsEndAndAStaircaseFromItsStart)
{
    tovikPaintMask mask(100, 100);
    // Mouse from (10, 10) to (14, 12): rows are window y from the bottom.
    mask.strokeTo(10.0f, 10.0f, 14.0f, 12.0f, 100);
    EXPECT_EQ(marked(mask), (std::set<Pixel>{{14, 88}, {11, 89}, {12, 88}, {13, 88}}));

    // Backwards and steeper, fractions truncated: diagonal first, then the
    // remaining rows alone.
    mask.clear();
    mask.strokeTo(20.7f, 30.2f, 18.9f, 34.99f, 100);
    EXPECT_EQ(marked(mask), (std::set<Pixel>{{18, 66}, {19, 69}, {18, 68}, {18, 67}}));

    // No move: only the point itself.
    mask.clear();
    mask.strokeTo(5.0f, 5.0f, 5.0f, 5.0f, 100);
    EXPECT_EQ(marked(mask), (std::set<Pixel>{{5, 95}}));
}

TEST(tovikPaintMaskTest, WritesStayInsideTheMasksOwnSize)
{
    // The window grew to 200 x 150 while the 60 x 40 mask of the stroke
    // stayed: points beyond the mask are dropped, the rest are kept.
    tovikPaintMask mask(60, 40);
    mask.strokeTo(50.0f, 140.0f, 70.0f, 140.0f, 150);
    EXPECT_EQ(
        marked(mask),
        (std::set<Pixel>{{51, 10}, {52, 10}, {53, 10}, {54, 10}, {55, 10}, {56, 10}, {57, 10}, {58, 10}, {59, 10}}));
    // The top pixel row of the window maps one past the last row.
    EXPECT_FALSE(mask.markWindowPoint(3, 0, 40));
    EXPECT_FALSE(mask.mark(-1, 0));
    EXPECT_FALSE(mask.mark(0, -1));
    EXPECT_EQ(mask.getData().size(), 60u * 40u);

    tovikPaintMask empty(-5, 10);
    EXPECT_EQ(empty.getWidth(), 0);
    empty.strokeTo(0.0f, 0.0f, 3.0f, 3.0f, 10);
    EXPECT_TRUE(empty.getData().empty());
}

TEST(tovikPaintMaskTest, FillClosesRowsThenColumns)
{
    // A "C": its open side is closed by the row pass, the notch at (2, 1) by
    // the column pass over the filled rows.
    tovikPaintMask mask(6, 5);
    for (int column = 1; column <= 4; ++column) {
        mask.mark(column, 0);
        mask.mark(column, 4);
    }
    for (int row = 0; row <= 4; ++row)
        mask.mark(1, row);
    mask.mark(4, 2);
    mask.fill();
    std::set<Pixel> expected;
    for (int row = 0; row <= 4; ++row)
        for (int column = 1; column <= 4; ++column)
            expected.insert({column, row});
    EXPECT_EQ(marked(mask), expected);

    // An empty mask stays empty.
    tovikPaintMask blank(4, 4);
    blank.fill();
    EXPECT_TRUE(marked(blank).empty());
}
