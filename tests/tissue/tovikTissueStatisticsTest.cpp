// Grey/white-matter statistics: the profile rule on hand-made profiles, the
// whole estimate on a layered sphere whose tissue values are known, and the
// log lines in a comma locale.

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikHalfMesh.h"
#include "tovikProfileFunctions.h"
#include "tovikLayeredHead.h"
#include "tovikTissueStatistics.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <random>

TEST(TissueProfile, ValleyStepAndDeeperMinimum)
{
    struct Case {
        std::vector<float> profile;
        bool contributes;
        float grey, white;
    } cases[] = {
        // The darkest valley at 1, the steepest step after it ends at 3.
        {{10, 8, 9, 30, 40, 45, 44, 43}, true, 30, 40},
        // The steepest step ends at the last sample: nothing lies deeper.
        {{10, 8, 9, 10, 40}, true, 40, 0},
        // No valley: a monotone profile contributes nothing.
        {{50, 40, 30, 20}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        float grey = -1, white = -1;
        EXPECT_EQ(tissueSamplesOfProfile(c.profile, grey, white), c.contributes);
        if (c.contributes) {
            EXPECT_FLOAT_EQ(grey, c.grey);
            EXPECT_FLOAT_EQ(white, c.white);
        }
    }
}

TEST(TissueStatistics, FewerThanTwoVerticesAreNotAvailable)
{
    tovikHalfMesh mesh;
    std::set<VertexID> none;
    const std::uint16_t samples[8] = {};
    const float factors[3] = {1, 1, 1};
    float mg = 1, sg = 1, mw = 1, sw = 1;
    int contributing = -1;
    EXPECT_FALSE(
        computeMeanGM_WM(&mesh, none, samples, samples, 2, 2, 2, 1, 1, 1, factors, mg, sg, mw, sw, &contributing));
    EXPECT_EQ(contributing, 0);
    for (float v : {mg, sg, mw, sw})
        EXPECT_EQ(v, 0.0f);

    tovikTissueStatistics empty;
    EXPECT_FALSE(empty.available());
    EXPECT_EQ(tissueLogLines(empty),
              "mean_gm:not available std:not available\n"
              "mean_wm:not available std:not available\n");
}

TEST(TissueStatistics, LayeredHeadGivesGreyEdgeAndWhiteAboveIt)
{
    tovikHeadLayers layers;
    auto volume = makeLayeredHead(96, layers, 3.0, 7);
    HeadSurfaceBuilder builder;
    std::set<VertexID> chosen;
    const tovikTissueStatistics s = estimateBlurring(*volume, 100, builder, chosen);
    ASSERT_TRUE(s.available());
    EXPECT_GT(s.contributingVertices, 20);
    EXPECT_EQ(size_t(s.contributingVertices), chosen.size());
    // The grey sample lies on the band-to-grey edge, the white one beyond it.
    EXPECT_GT(s.meanGM, layers.bandValue);
    EXPECT_LT(s.meanGM, layers.greyValue);
    EXPECT_GT(s.meanWM, s.meanGM);
    EXPECT_LT(s.meanWM, layers.whiteValue);
    EXPECT_GT(s.stdGM, 0.0f);
    EXPECT_TRUE(std::isfinite(s.stdWM));
}

TEST(TissueStatistics, HelpersOfTheCortexBand)
{
    const std::uint16_t table[4] = {0, 10, 20, 30};
    EXPECT_EQ(peakEqualisedIntensity(table, 4, 2), 20);
    EXPECT_EQ(peakEqualisedIntensity(table, 4, 9), 30); // beyond the table: its last entry
    EXPECT_EQ(peakEqualisedIntensity(table, 4, -3), 0);
    EXPECT_EQ(peakEqualisedIntensity(nullptr, 0, 2), 0);

    EXPECT_EQ(tissueValueToSample(87.9f), 87);
    EXPECT_EQ(tissueValueToSample(-4.0f), 0);
    EXPECT_EQ(tissueValueToSample(1e9f), 65535);
    EXPECT_EQ(tissueValueToSample(std::nanf("")), 0);

    int size = 0;
    std::unique_ptr<unsigned char[]> ramp(makeColorRamp(size));
    ASSERT_EQ(size, 108);
    EXPECT_EQ(ramp[0] + ramp[1] + ramp[2], 0);
    EXPECT_EQ(ramp[5 * 3 + 0], 255); // red up after five steps
    EXPECT_EQ(ramp[34 * 3 + 0], 255);
    EXPECT_EQ(ramp[34 * 3 + 1], 204);
    EXPECT_EQ(ramp[34 * 3 + 2], 244);
    EXPECT_EQ(ramp[35 * 3 + 0] + ramp[35 * 3 + 1] + ramp[35 * 3 + 2], 3 * 255);
}

TEST(TissueStatistics, LogLinesUseTheCLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::locale::global(comma ? std::locale("de_DE.UTF-8") : std::locale::classic());
    tovikTissueStatistics s;
    s.meanGM = 87.5f;
    s.stdGM = 12.25f;
    s.meanWM = 120.125f;
    s.stdWM = 3.5f;
    s.contributingVertices = 5;
    EXPECT_EQ(tissueLogLines(s), "mean_gm:87.5 std:12.25\nmean_wm:120.125 std:3.5\n");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
}
