// Window and level without a window: the drag's steps, the state's ranges,
// the ramp's points and the numbers the overlay prints for it.
#include "tovikWindowLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

TEST(WindowLevel, SidewaysDragsChangeTheWidthOnlyAndUprightOnesTheLevelOnly)
{
    const int umax = 3000;
    struct Case {
        double dx, dy;
        float width, level;
        bool horizontal;
    };
    const Case cases[] = {
        {30, 4, 3 * 3000 / 15.0f, 0, true}, // right: wider by three steps
        {-10, 0, -3000 / 15.0f, 0, true}, // left: narrower
        {2, -20, 0, 2 * 3000 / 30.0f, false}, // up: higher
        {0, 10, 0, -3000 / 30.0f, false}, // down: lower
    };
    for (const Case& c : cases) {
        const tovikWindowLevelDrag d = windowLevelDrag(c.dx, c.dy, false, umax);
        EXPECT_FLOAT_EQ(d.width, c.width) << c.dx << " " << c.dy;
        EXPECT_FLOAT_EQ(d.level, c.level) << c.dx << " " << c.dy;
        EXPECT_EQ(d.horizontal, c.horizontal) << c.dx << " " << c.dy;
    }
    // Two events of 10 px change as much as one of 20 px.
    EXPECT_FLOAT_EQ(2 * windowLevelDrag(10, 0, false, umax).width, windowLevelDrag(20, 0, false, umax).width);
    // The cortex band moves by hundredths.
    EXPECT_FLOAT_EQ(windowLevelDrag(10, 0, true, umax).width, 0.01f);
    EXPECT_FLOAT_EQ(windowLevelDrag(0, -10, true, umax).level, 0.01f);
}

TEST(WindowLevel, StepsKeepTheWindowAndTheBandInRange)
{
    tovikWindowLevel s = startWindowLevel(1000);
    EXPECT_FLOAT_EQ(s.windowWidth, 500);
    EXPECT_FLOAT_EQ(s.windowLevel, 500);
    stepWindowLevel(s, false, -600, 0, 1000);
    EXPECT_FLOAT_EQ(s.windowWidth, 2); // would be -100
    EXPECT_FLOAT_EQ(s.windowLevel, 500); // a width step leaves the level
    stepWindowLevel(s, false, 5000, 0, 1000);
    EXPECT_FLOAT_EQ(s.windowWidth, 1000);
    stepWindowLevel(s, false, 0, 700, 1000);
    EXPECT_FLOAT_EQ(s.windowLevel, 1000);
    EXPECT_FLOAT_EQ(s.windowWidth, 1000); // a level step leaves the width
    stepWindowLevel(s, false, 0, -1500, 1000);
    EXPECT_FLOAT_EQ(s.windowLevel, 0);
    EXPECT_FLOAT_EQ(s.rampTop, 127); // the ramp's shape stays

    s.cortexScale = 0.5f;
    stepWindowLevel(s, true, 3, -1, 1000);
    EXPECT_FLOAT_EQ(s.cortexShift, 1);
    EXPECT_FLOAT_EQ(s.cortexScale, 0.05f);
    EXPECT_FLOAT_EQ(s.windowWidth, 1000); // untouched in cortex mode
}

TEST(WindowLevel, RampRisesFromTheLowerEdgeToItsTopAndOnToFullAsTheStripsDrawIt)
{
    tovikWindowLevel s = startWindowLevel(1000);
    std::vector<std::pair<float, float>> ramp = windowLevelRamp(s);
    ASSERT_EQ(ramp.size(), 4u);
    // On the strips' scale: a curve at 95 % of the height draws zero.
    const std::pair<float, float> start[4] = {{0, 0.95f}, {0.25f, 0.95f}, {0.75f, 0.95f * (1 - 127 / 255.0f)}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(ramp[k].first, start[k].first) << k;
        EXPECT_FLOAT_EQ(ramp[k].second, start[k].second) << k;
    }
    s.windowLevel = 300;
    s.windowWidth = 100;
    ramp = windowLevelRamp(s);
    EXPECT_FLOAT_EQ(ramp[1].first, 0.25f);
    EXPECT_FLOAT_EQ(ramp[2].first, 0.35f);
    s.maxValue = 0;
    EXPECT_TRUE(windowLevelRamp(s).empty());
}

// A linear equalisation (table[v] = 65.535 v over samples 0 .. 1000): L and
// W are the printed numbers, through the value map; the level is the
// ramp's centre whatever its top.
TEST(WindowLevel, PrintedLevelAndWidthAreTheRampsCentreAndEdgesInValues)
{
    std::vector<std::uint16_t> table(1001);
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = std::uint16_t(std::lround(65.535 * double(v)));
    tovikWindowLevel s = startWindowLevel(1000);
    s.windowLevel = 400;
    s.windowWidth = 300;
    for (float top : {255.0f, 127.0f, 40.0f}) {
        s.rampTop = top;
        const tovikWindowInValues shown = windowInValues(s, table.data(), 1001, 1.0, 0.0);
        EXPECT_NEAR(shown.level, 400, 1) << top;
        EXPECT_NEAR(shown.width, 300, 1) << top;
    }
    // CT-like map: value = sample - 1024 (HU); a falling map keeps the width
    // positive.
    EXPECT_NEAR(windowInValues(s, table.data(), 1001, 1.0, -1024.0).level, 400 - 1024, 1);
    const tovikWindowInValues mirrored = windowInValues(s, table.data(), 1001, -2.0, 100.0);
    EXPECT_NEAR(mirrored.level, 100 - 800, 2);
    EXPECT_NEAR(mirrored.width, 600, 2);
    // Nothing above sample 400: the upper edge (0.55) lies at 400.
    for (std::size_t v = 400; v < table.size(); ++v)
        table[v] = 65535;
    EXPECT_NEAR(windowInValues(s, table.data(), 1001, 1.0, 0.0).width, 400 - 250, 1);
    EXPECT_EQ(windowInValues(s, nullptr, 0, 1.0, 0.0).width, 0.0);
}

// A table that is not linear in the samples (table[v] = 65535 (v / 1000)^2:
// samples crowd at the top of the axis): the same W spans fewer samples
// higher up. Held after a level step, the width in samples stays what it
// was (to a sample), the level moved.
TEST(WindowLevel, ALevelStepHoldsTheWidthInSamples)
{
    std::vector<std::uint16_t> table(1001);
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = std::uint16_t(std::lround(65535.0 * (v / 1000.0) * (v / 1000.0)));
    tovikWindowLevel s = startWindowLevel(1000);
    s.windowLevel = 300;
    s.windowWidth = 200;
    const double before = windowWidthInSamples(s, table.data(), 1001);
    // Input 0.2 .. 0.4 of the axis: samples sqrt(0.2) .. sqrt(0.4) of 1000.
    EXPECT_NEAR(before, 1000 * (std::sqrt(0.4) - std::sqrt(0.2)), 1.5);
    const double levelBefore = windowInValues(s, table.data(), 1001, 1, 0).level;
    stepWindowLevel(s, false, 0, 300, 1000);
    EXPECT_LT(windowWidthInSamples(s, table.data(), 1001), before - 20); // squeezed, unheld
    holdWindowWidthInSamples(s, before, table.data(), 1001, 1000);
    EXPECT_NEAR(windowWidthInSamples(s, table.data(), 1001), before, 1.0);
    EXPECT_FLOAT_EQ(s.windowLevel, 600);
    EXPECT_GT(windowInValues(s, table.data(), 1001, 1, 0).level, levelBefore + 100);
    // A width no W reaches: the largest W.
    holdWindowWidthInSamples(s, 5000, table.data(), 1001, 1000);
    EXPECT_FLOAT_EQ(s.windowWidth, 1000);
}
