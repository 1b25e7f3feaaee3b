// Planning and resampling a stack of slices from their positions alone.
#include "tovikSliceResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovikSliceResampler;

namespace {
// Axial slices of 3 x 2 pixels at 1 mm (rows towards L, columns towards P),
// the k-th at (x[k], y[k], z[k]).
Stack axialStack(const std::vector<std::array<double, 3>>& positions)
{
    Stack stack;
    stack.columns = 3;
    stack.rows = 2;
    stack.positions = positions;
    return stack;
}

const std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
} // namespace

TEST(SliceResampler, VerdictsFromPositions)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> positions;
        Verdict verdict;
        std::size_t slice; // of a refusal
    };
    const Case cases[] = {
        {"even, rounded positions", {{0, 0, 0}, {0, 0, 2.51}, {0, 0, 4.99}, {0, 0, 7.5}}, Verdict::Even, 0},
        {"even, going down", {{0, 0, 9}, {0, 0, 6}, {0, 0, 3}}, Verdict::Even, 0},
        {"drift below a tenth of a pixel", {{0, 0, 0}, {0.04, 0, 3}, {0.08, 0, 6}}, Verdict::Even, 0},
        {"one slice", {{0, 0, 0}}, Verdict::Even, 0},
        {"missing slice", {{0, 0, 0}, {0, 0, 2}, {0, 0, 6}}, Verdict::Resampled, 0},
        {"tilt", {{0, 0, 0}, {0, 1, 3}, {0, 2, 6}}, Verdict::Resampled, 0},
        {"second slice at the first", {{0, 0, 0}, {0, 0, 0}, {0, 0, 2}}, Verdict::SamePosition, 1},
        {"duplicate later", {{0, 0, 0}, {0, 0, 2}, {0, 0, 2.005}}, Verdict::SamePosition, 2},
        {"second pass", {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 1}}, Verdict::Reversed, 3},
        {"second stack beside", {{0, 0, 0}, {0, 0, 2}, {5, 0, 4}, {0, 0, 6}}, Verdict::OffStack, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan p = plan(axialStack(c.positions), kNoLimit);
        EXPECT_EQ(p.verdict, c.verdict);
        if (c.verdict != Verdict::Even && c.verdict != Verdict::Resampled) {
            EXPECT_EQ(p.slice, c.slice);
        }
    }

    const Plan even = plan(axialStack(cases[0].positions), kNoLimit);
    EXPECT_DOUBLE_EQ(even.step, 2.5);
    EXPECT_TRUE(even.note().empty());
    const Plan down = plan(axialStack(cases[1].positions), kNoLimit);
    EXPECT_DOUBLE_EQ(down.step, 3.0);
    EXPECT_DOUBLE_EQ(down.normal[2], -1.0);
}

TEST(SliceResampler, TiltWidensTheGridAndShiftsEachSliceBack)
{
    // Drift of one pixel along the columns (towards P) per 3 mm: the grid
    // grows by two rows below and keeps one plane per slice.
    const Plan p = plan(axialStack({{0, 0, 0}, {0, 1, 3}, {0, 2, 6}}), kNoLimit);
    ASSERT_EQ(p.verdict, Verdict::Resampled);
    EXPECT_TRUE(p.tilted);
    EXPECT_FALSE(p.uneven);
    EXPECT_EQ(p.width, 3u);
    EXPECT_EQ(p.height, 4u);
    EXPECT_EQ(p.depth, 3u);
    EXPECT_DOUBLE_EQ(p.step, 3.0);
    EXPECT_EQ(p.note(), "gantry tilt of 18.43 degrees corrected");
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(p.origin[c], 0.0);

    // Drift the other way moves the origin by the rows added above.
    const Plan back = plan(axialStack({{0, 0, 0}, {0, -1.5, 3}}), kNoLimit);
    ASSERT_EQ(back.verdict, Verdict::Resampled);
    EXPECT_EQ(back.top, 2u);
    EXPECT_EQ(back.height, 4u);
    EXPECT_DOUBLE_EQ(back.origin[1], -2.0);
    EXPECT_DOUBLE_EQ(back.shiftY[1], 0.5);

    // Slice values 1..6, 11..16, 21..26: each lands shifted down one row per
    // slice, the rest of the grid takes the fill.
    std::vector<std::int32_t> in;
    for (int k = 0; k < 3; ++k)
        for (int v = 1; v <= 6; ++v)
            in.push_back(10 * k + v);
    std::vector<std::int32_t> out(p.width * p.height * p.depth);
    resample(p, 3, 2, in.data(), -7, out.data());
    const std::vector<std::int32_t> expected = {
        1,  2,  3,  4,  5,  6,  -7, -7, -7, -7, -7, -7, //
        -7, -7, -7, 11, 12, 13, 14, 15, 16, -7, -7, -7, //
        -7, -7, -7, -7, -7, -7, 21, 22, 23, 24, 25, 26, //
    };
    EXPECT_EQ(out, expected);

    // Half a pixel of shift interpolates between the rows; the half rows
    // beyond the pixel centres hold no data.
    std::vector<std::int32_t> half(back.width * back.height * back.depth);
    const std::vector<std::int32_t> two = {0, 0, 0, 100, 100, 100, 0, 0, 0, 100, 100, 100};
    resample(back, 3, 2, two.data(), -1, half.data());
    EXPECT_EQ(std::vector<std::int32_t>(half.begin() + 12, half.end()),
              (std::vector<std::int32_t>{-1, -1, -1, 50, 50, 50, -1, -1, -1, -1, -1, -1}));
}

TEST(SliceResampler, UnevenGapsAreSteppedByTheSmallestFromFirstToLast)
{
    // Gaps 2, 2, 5: planes every 2 mm up to 9 mm, between the neighbours.
    const Plan p = plan(axialStack({{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 9}}), kNoLimit);
    ASSERT_EQ(p.verdict, Verdict::Resampled);
    EXPECT_TRUE(p.uneven);
    EXPECT_FALSE(p.tilted);
    EXPECT_EQ(p.depth, 5u);
    EXPECT_EQ(p.width, 3u);
    EXPECT_EQ(p.height, 2u);
    EXPECT_EQ(p.note(), "uneven slice gaps 2.00 to 5.00 mm resampled to 2.00 mm");
    std::vector<std::int32_t> in;
    for (int value : {0, 10, 20, 70})
        in.insert(in.end(), 6, value);
    std::vector<std::int32_t> out(p.width * p.height * p.depth);
    resample(p, 3, 2, in.data(), 0, out.data());
    const int expected[] = {0, 10, 20, 40, 60}; // 6 mm: 20 + 2/5 of 50; 8 mm: 20 + 4/5 of 50
    for (std::size_t m = 0; m < p.depth; ++m)
        EXPECT_EQ(out[m * 6 + 4], expected[m]) << "plane " << m;

    // Gaps finer than a pixel are stepped by the pixel.
    const Plan fine = plan(axialStack({{0, 0, 0}, {0, 0, 0.25}, {0, 0, 3}}), kNoLimit);
    EXPECT_DOUBLE_EQ(fine.step, 1.0);
    EXPECT_EQ(fine.depth, 4u);
}

TEST(SliceResampler, OutputBeyondTheLimitsIsRefusedBeforeAnythingIsAllocated)
{
    // A slice drifting 70000 pixels aside: too wide for 16-bit dimensions.
    const Plan wide = plan(axialStack({{0, 0, 0}, {70000, 0, 1}}), kNoLimit);
    EXPECT_EQ(wide.verdict, Verdict::TooLarge);
    EXPECT_EQ(wide.width, 70003u);
    // Fine gaps over a long stack: too many samples.
    const Plan deep = plan(axialStack({{0, 0, 0}, {0, 0, 1}, {0, 0, 1000}}), 1000);
    EXPECT_EQ(deep.verdict, Verdict::TooLarge);
    EXPECT_EQ(deep.depth, 1001u);
}
