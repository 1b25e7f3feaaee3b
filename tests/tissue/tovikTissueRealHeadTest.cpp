// The grey/white-matter estimate on the single-subject T1 head of Debian's
// mricron-data (181 x 217 x 181, 1 mm, uint8), read by nibabel.

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikRealHead.h"
#include "tovikTissueStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char* kHead = tovikRealHead::kRealHeadPath;

std::unique_ptr<tovikAcquisition> loadHead()
{
    return tovikRealHead::load("ch2-tissue.raw");
}

} // namespace

// The grey sample is the intensity just past the steepest rise after the
// darkest valley under the scalp; the white sample is the darkest value deeper
// than it, which on this head's 56 mm profiles from the vertex often lies in
// a sulcus (about 55 against a grey sample of about 64). Both stay within the
// head's intensities, each over the same vertices.
TEST(TissueStatisticsRealHead, StatisticsArePlausible)
{
    std::ifstream probe(kHead);
    if (!probe)
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto volume = loadHead();
    ASSERT_NE(volume, nullptr);
    HeadSurfaceBuilder builder;
    std::set<VertexID> chosen;
    const tovikTissueStatistics s = estimateBlurring(*volume, 40, builder, chosen);
    ASSERT_TRUE(s.available());
    EXPECT_GT(s.contributingVertices, 50);
    for (float mean : {s.meanGM, s.meanWM}) {
        EXPECT_GT(mean, 30.0f);
        EXPECT_LT(mean, 120.0f);
    }
    for (float deviation : {s.stdGM, s.stdWM}) {
        EXPECT_TRUE(std::isfinite(deviation));
        EXPECT_GT(deviation, 0.0f);
        EXPECT_LT(deviation, 40.0f);
    }
    const std::string lines = tissueLogLines(s);
    EXPECT_EQ(lines.rfind("mean_gm:", 0), 0u);
    EXPECT_NE(lines.find("\nmean_wm:"), std::string::npos);
}
