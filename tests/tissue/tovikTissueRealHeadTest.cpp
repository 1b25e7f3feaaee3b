// The grey/white-matter estimate on the single-subject T1 head of Debian's
// mricron-data (181 x 217 x 181, 1 mm, uint8), read by nibabel, against the
// head's own brain histogram (the brain mask of the same package).

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikRealHead.h"
#include "tovikTissueStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The grey- and white-matter peaks of the head's samples inside the brain
// mask: the two highest local maxima of the histogram smoothed over five
// values, the darker one grey (T1: white matter is the brighter tissue).
struct BrainPeaks {
    int grey = 0, white = 0;
};

BrainPeaks brainPeaks(const tovikAcquisition& head, const tovikAcquisition& brain)
{
    std::vector<double> histogram(256, 0.0);
    const std::size_t n = head.getDataSize() / 2;
    for (std::size_t i = 0; i < n; ++i)
        if (brain.getData()[i] > 0 && head.getData()[i] < 256)
            histogram[head.getData()[i]] += 1.0;
    std::vector<double> smooth(256, 0.0);
    for (int v = 2; v < 254; ++v)
        for (int k = -2; k <= 2; ++k)
            smooth[v] += histogram[v + k] / 5.0;
    std::vector<int> maxima;
    for (int v = 1; v < 255; ++v)
        if (smooth[v] > smooth[v - 1] && smooth[v] >= smooth[v + 1])
            maxima.push_back(v);
    std::sort(maxima.begin(), maxima.end(), [&](int a, int b) { return smooth[a] > smooth[b]; });
    BrainPeaks peaks;
    if (maxima.size() >= 2) {
        peaks.grey = std::min(maxima[0], maxima[1]);
        peaks.white = std::max(maxima[0], maxima[1]);
    }
    return peaks;
}

} // namespace

// At the start-up noise threshold (0) and at a threshold set by the user,
// the grey and white means lie near the brain's own peaks (86 and 113 on
// this head), white above grey, each deviation well below its mean. The
// white mean lies up to a dozen below its peak (103 here): the thin white
// matter of the gyri under the top of the head is blurred with its grey.
TEST(TissueStatisticsRealHead, MeansLieOnTheBrainsHistogramPeaks)
{
    if (!tovikRealHead::installed())
        GTEST_SKIP() << tovikRealHead::kRealHeadPath << " is not installed (package mricron-data)";
    auto head = tovikRealHead::load("ch2-tissue.raw");
    auto brain = tovikRealHead::loadFile(tovikRealHead::kBrainPath, "ch2-tissue-brain.raw");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(brain, nullptr);
    const BrainPeaks peaks = brainPeaks(*head, *brain);
    ASSERT_GT(peaks.white - peaks.grey, 15) << peaks.grey << " " << peaks.white;

    for (int threshold : {0, 40}) {
        SCOPED_TRACE("noise threshold " + std::to_string(threshold));
        HeadSurfaceBuilder builder;
        std::set<VertexID> chosen;
        const tovikTissueStatistics s = estimateBlurring(*head, threshold, builder, chosen);
        ASSERT_TRUE(s.available());
        EXPECT_GT(s.contributingVertices, 50);
        EXPECT_NEAR(s.meanGM, peaks.grey, 8.0);
        EXPECT_GT(s.meanWM, peaks.white - 12.0f);
        EXPECT_LT(s.meanWM, peaks.white + 5.0f);
        EXPECT_GT(s.meanWM - s.meanGM, 10.0f);
        for (float deviation : {s.stdGM, s.stdWM}) {
            EXPECT_GT(deviation, 0.0f);
            EXPECT_LT(deviation, 0.25f * peaks.grey);
        }
    }
}
