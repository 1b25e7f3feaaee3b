// The grey/white-matter estimate on the single-subject T1 head of Debian's
// mricron-data (181 x 217 x 181, 1 mm, uint8), read by nibabel, against an
// independent reference: a three-class k-means of the head's samples inside
// the brain mask of the same package (fluid, grey and white matter).

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikRealHead.h"
#include "tovikTissueStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Classes {
    double centre[3] = {0, 0, 0};
};

// Lloyd's k-means on the values of the brain's samples (through their
// histogram), started at the 10th, 50th and 90th percentiles and run to
// convergence; centres ascending (T1: fluid, grey, white).
Classes brainClasses(const tovikAcquisition& head, const tovikAcquisition& brain)
{
    std::vector<double> histogram(65536, 0.0);
    double total = 0.0;
    const std::size_t n = head.getDataSize() / 2;
    for (std::size_t i = 0; i < n; ++i)
        if (brain.getData()[i] > 0) {
            histogram[head.getData()[i]] += 1.0;
            total += 1.0;
        }
    Classes c;
    const double quantiles[3] = {0.1, 0.5, 0.9};
    double running = 0.0;
    int k = 0;
    for (int v = 0; v < 65536 && k < 3; ++v) {
        running += histogram[v];
        while (k < 3 && running >= quantiles[k] * total)
            c.centre[k++] = v;
    }
    for (int iteration = 0; iteration < 200; ++iteration) {
        double sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
        for (int v = 0; v < 65536; ++v) {
            if (histogram[v] == 0.0)
                continue;
            int nearest = 0;
            for (int j = 1; j < 3; ++j)
                if (std::fabs(v - c.centre[j]) < std::fabs(v - c.centre[nearest]))
                    nearest = j;
            sum[nearest] += v * histogram[v];
            count[nearest] += histogram[v];
        }
        bool moved = false;
        for (int j = 0; j < 3; ++j) {
            const double next = count[j] > 0 ? sum[j] / count[j] : c.centre[j];
            moved = moved || next != c.centre[j];
            c.centre[j] = next;
        }
        if (!moved)
            break;
    }
    return c;
}

} // namespace

// At the noise threshold the study opens at (the floor the study model
// sets, which the dialog measures at until the user moves it) and at
// thresholds a user may set, the grey and white means lie within 5 % of the
// k-means centres of the brain (about 85 and 109 on this head), each
// deviation well below its mean.
TEST(TissueStatisticsRealHead, MeansLieWithinFivePercentOfTheBrainsClasses)
{
    if (!tovikRealHead::installed())
        GTEST_SKIP() << tovikRealHead::kRealHeadPath << " is not installed (package mricron-data)";
    auto head = tovikRealHead::load("ch2-tissue.raw");
    auto brain = tovikRealHead::loadFile(tovikRealHead::kBrainPath, "ch2-tissue-brain.raw");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(brain, nullptr);
    const Classes classes = brainClasses(*head, *brain);
    const double grey = classes.centre[1], white = classes.centre[2];
    ASSERT_GT(white - grey, 15) << grey << " " << white;

    for (int threshold : {tovikRealHead::studyThreshold(*head), 40, 60}) {
        SCOPED_TRACE("noise threshold " + std::to_string(threshold));
        HeadSurfaceBuilder builder;
        std::set<VertexID> chosen;
        const tovikTissueStatistics s = estimateBlurring(*head, threshold, builder, chosen);
        ASSERT_TRUE(s.available());
        EXPECT_GT(s.contributingVertices, 50);
        EXPECT_NEAR(s.meanGM, grey, 0.05 * grey);
        EXPECT_NEAR(s.meanWM, white, 0.05 * white);
        for (float deviation : {s.stdGM, s.stdWM}) {
            EXPECT_GT(deviation, 0.0f);
            EXPECT_LT(deviation, 0.25f * grey);
        }
    }
}
