// Window and level without a window: the drag's steps, the state's ranges,
// the ramp through the equalisation and the numbers the overlay prints.
#include "equalizeHistogram.h"
#include "tovikWindowLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

TEST(WindowLevel, DragsStepAlongTheirMainDirectionInPixels)
{
    struct Case {
        double dx, dy;
        float width, level;
        bool horizontal;
    };
    const Case cases[] = {
        {30, 4, 30, 0, true}, // right: wider
        {-10, 0, -10, 0, true}, // left: narrower
        {2, -20, 0, 20, false}, // up: higher
        {0, 10, 0, -10, false}, // down: lower
    };
    for (const Case& c : cases) {
        const tovikWindowLevelDrag d = windowLevelDrag(c.dx, c.dy);
        EXPECT_FLOAT_EQ(d.width, c.width) << c.dx << " " << c.dy;
        EXPECT_FLOAT_EQ(d.level, c.level) << c.dx << " " << c.dy;
        EXPECT_EQ(d.horizontal, c.horizontal) << c.dx << " " << c.dy;
    }
}

// A CT of samples 0 .. 4095 (HU = sample - 1024): one pixel moves by
// 4.095 samples wherever the window is; a level step holds the width, at
// the ends of the range too; the width stays between a pixel's step and
// the range.
TEST(WindowLevel, StepsMoveByAThousandthOfTheRangeAndHoldTheOtherNumber)
{
    tovikWindowLevel s = startWindowLevel(0, 4095);
    EXPECT_DOUBLE_EQ(s.windowLevel, 2047.5);
    EXPECT_DOUBLE_EQ(s.windowWidth, 4095);
    stepWindowLevel(s, false, -600, 0);
    EXPECT_NEAR(s.windowWidth, 4095 - 600 * 4.095, 1e-9);
    EXPECT_DOUBLE_EQ(s.windowLevel, 2047.5);
    const double width = s.windowWidth;
    stepWindowLevel(s, false, 0, 100);
    EXPECT_NEAR(s.windowLevel, 2047.5 + 409.5, 1e-9);
    stepWindowLevel(s, false, 0, 2000); // past the top
    EXPECT_DOUBLE_EQ(s.windowLevel, 4095);
    EXPECT_DOUBLE_EQ(s.windowWidth, width);
    stepWindowLevel(s, false, 0, -5000); // past the bottom
    EXPECT_DOUBLE_EQ(s.windowLevel, 0);
    EXPECT_DOUBLE_EQ(s.windowWidth, width);
    stepWindowLevel(s, false, -5000, 0);
    EXPECT_NEAR(s.windowWidth, 4.095, 1e-9);
    stepWindowLevel(s, false, 5000, 0);
    EXPECT_DOUBLE_EQ(s.windowWidth, 4095);

    // A study whose samples start above 0: the level stays in its range.
    tovikWindowLevel m = startWindowLevel(200, 1200);
    stepWindowLevel(m, false, 0, -900);
    EXPECT_DOUBLE_EQ(m.windowLevel, 200);

    s.cortexScale = 0.5f;
    stepWindowLevel(s, true, 10, -20);
    EXPECT_FLOAT_EQ(s.cortexShift, 0.01f);
    EXPECT_FLOAT_EQ(s.cortexScale, 0.48f);
    stepWindowLevel(s, true, 3000, -1000);
    EXPECT_FLOAT_EQ(s.cortexShift, 1);
    EXPECT_FLOAT_EQ(s.cortexScale, 0.05f);
    EXPECT_DOUBLE_EQ(s.windowWidth, 4095); // untouched in cortex mode
}

// A user setting a CT brain window (WL 40 / WW 80) pixel by pixel, watching
// the printed numbers: every level and width on the way can be reached.
TEST(WindowLevel, ACtBrainWindowIsSetByDragging)
{
    const double slope = 1.0, offset = -1024.0;
    tovikWindowLevel s = startWindowLevel(0, 4095);
    int pixels = 0;
    while (std::abs(windowInValues(s, slope, offset).width - 80) > 2.5 && pixels < 2000) {
        stepWindowLevel(s, false, windowInValues(s, slope, offset).width > 80 ? -1 : 1, 0);
        ++pixels;
    }
    const double width = s.windowWidth;
    while (std::abs(windowInValues(s, slope, offset).level - 40) > 2.5 && pixels < 4000) {
        stepWindowLevel(s, false, 0, windowInValues(s, slope, offset).level > 40 ? -1 : 1);
        ++pixels;
    }
    const tovikWindowInValues shown = windowInValues(s, slope, offset);
    EXPECT_NEAR(shown.level, 40, 5);
    EXPECT_NEAR(shown.width, 80, 5);
    EXPECT_DOUBLE_EQ(s.windowWidth, width);
    EXPECT_LT(pixels, 1300); // about 980 sideways and 240 down
}

namespace {

// The grey the strips' table gives entry i of `entries` from curve points:
// the curve's height at x = i / entries, through the strips' shade rule.
double entryGrey(const std::vector<std::pair<float, float>>& points, int i, int entries)
{
    const double x = double(i) / entries;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double x0 = points[k - 1].first, x1 = points[k].first;
        if (x0 <= x && x <= x1) {
            const double t = x1 == x0 ? 0.0 : (x - x0) / (x1 - x0);
            const double y = points[k - 1].second + t * (points[k].second - points[k - 1].second);
            return std::clamp(1.0 - y / 0.95, 0.0, 1.0);
        }
    }
    ADD_FAILURE() << "no segment over entry " << i;
    return -1;
}

// The grey a sample's equalised value reads from the table by linear
// filtering (entry i at (i + 0.5) / entries).
double drawnGrey(const std::vector<std::pair<float, float>>& points, double input, int entries)
{
    const double u = std::clamp(input * entries - 0.5, 0.0, entries - 1.0);
    const int j = std::min(int(u), entries - 2);
    const double t = u - j;
    return (1 - t) * entryGrey(points, j, entries) + t * entryGrey(points, j + 1, entries);
}

} // namespace

// A head-like histogram: half the voxels at 0 (air), 200 other values
// present with uneven counts, so that the equalisation is far from linear in
// the samples. Every present sample is drawn at the grey of its value in
// the window: black at and below L - W/2, white at and above L + W/2,
// linear between, mid-grey at L, within a grey level and a half (the
// table's entries are 1/4096 of the axis apart).
TEST(WindowLevel, RampIsLinearInTheSamplesThroughTheEqualisation)
{
    std::vector<std::uint16_t> samples;
    for (int v = 0; v <= 600; v += 3) {
        const int count = v == 0 ? 60000 : 100 + (v % 7) * 60 + v;
        samples.insert(samples.end(), std::size_t(count), std::uint16_t(v));
    }
    std::uint16_t* table = nullptr;
    equalizeHistogram(int(samples.size()), 1, 1, samples.data(), 16, 600, table);
    ASSERT_NE(table, nullptr);
    const int entries = 4096;
    struct Window {
        double level, width;
    };
    for (const Window& w : {Window{300, 120}, Window{90, 60}, Window{450, 600}, Window{3, 6}}) {
        tovikWindowLevel s = startWindowLevel(0, 600);
        s.windowLevel = w.level;
        s.windowWidth = w.width;
        const std::vector<std::pair<float, float>> ramp = windowLevelRamp(s, table, 601, entries);
        ASSERT_GE(ramp.size(), 2u);
        EXPECT_FLOAT_EQ(ramp.front().first, 0.0f);
        EXPECT_FLOAT_EQ(ramp.back().first, 1.0f);
        for (int v = 0; v <= 600; v += 3) {
            const double expected = std::clamp((v - (w.level - w.width / 2)) / w.width, 0.0, 1.0);
            EXPECT_NEAR(drawnGrey(ramp, table[v] / 65535.0, entries), expected, 1.5 / 255)
                << "window " << w.level << " / " << w.width << ", sample " << v;
        }
    }
    // No table, or no width: no ramp.
    tovikWindowLevel s = startWindowLevel(0, 600);
    EXPECT_TRUE(windowLevelRamp(s, nullptr, 0, entries).empty());
    s.windowWidth = 0;
    EXPECT_TRUE(windowLevelRamp(s, table, 601, entries).empty());
    delete[] table;
}

TEST(WindowLevel, PrintedLevelAndWidthAreInTheStudysValues)
{
    tovikWindowLevel s = startWindowLevel(0, 1000);
    s.windowLevel = 400;
    s.windowWidth = 300;
    EXPECT_DOUBLE_EQ(windowInValues(s, 1.0, -1024.0).level, 400 - 1024);
    EXPECT_DOUBLE_EQ(windowInValues(s, 1.0, -1024.0).width, 300);
    // A falling map keeps the width positive.
    EXPECT_DOUBLE_EQ(windowInValues(s, -2.0, 100.0).level, 100 - 800);
    EXPECT_DOUBLE_EQ(windowInValues(s, -2.0, 100.0).width, 600);
}
