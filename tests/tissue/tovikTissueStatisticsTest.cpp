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
#include <string>
#include <vector>

// Profiles of a T1 image: scalp, a dark valley (bone, fluid), the rise into
// the cortex, white matter the brightest beyond it. Grey is read in the
// unblurred profile, given as the smoothed one plus 1000 to tell them apart.
TEST(TissueProfile, GreyInsideTheCortexEdgeWhiteTheBrightestBeyond)
{
    struct Case {
        std::vector<float> profile;
        bool contributes;
        float grey, white;
    } cases[] = {
        // Edge at 3 (the rise of 38); white 112 at 9; grey between 3 and 4.
        {{50, 20, 22, 60, 80, 82, 84, 100, 110, 112, 111, 109}, true, 1070, 112},
        // A sulcus deeper (the fall of 65 is steeper than the rise into the
        // cortex) and the fall at the profile's end: neither is the edge
        // nor the white sample.
        {{60, 20, 25, 70, 90, 100, 105, 40, 30, 35, 60, 85, 104, 40}, true, 1080, 105},
        // Short: the edge at 3, white 45 at 5.
        {{10, 8, 9, 30, 40, 45, 44, 43}, true, 1035, 45},
        // White right after the edge: grey is read there all the same.
        {{30, 10, 12, 50, 70, 70, 60}, true, 1060, 70},
        // The edge is the last sample: no white sample, nothing counted.
        {{10, 8, 9, 10, 40}, false, 0, 0},
        // No valley: a monotone profile contributes nothing.
        {{50, 40, 30, 20}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> raw = c.profile;
        for (float& v : raw)
            v += 1000;
        float grey = -1, white = -1;
        EXPECT_EQ(tissueSamplesOfProfile(c.profile, raw, grey, white), c.contributes) << c.profile.size();
        if (c.contributes) {
            EXPECT_FLOAT_EQ(grey, c.grey) << c.profile.size();
            EXPECT_FLOAT_EQ(white, c.white) << c.profile.size();
        }
    }
    // A raw profile shorter than the smoothed one (never in the estimate)
    // gives no sample rather than a read past its end.
    float grey = -1, white = -1;
    EXPECT_FALSE(tissueSamplesOfProfile({50, 20, 22, 60, 80}, {50, 20, 22, 60}, grey, white));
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

// Ten vertices over a volume that changes along z only (8 x 9 x 60 voxels,
// 1 mm), each with its profile straight down: ten identical profiles, read
// through a "blurred" copy that is the volume darkened by the 16-bit blur's
// gain at 1 mm (sigma 2 voxels, radius 4, three passes), as the blur leaves
// a region of one value. The means are the tissues' own values and both
// deviations are 0 (not the spread of truncated copies about an
// untruncated mean).
TEST(TissueStatistics, IdenticalProfilesHaveNoDeviation)
{
    const std::uint16_t dims[3] = {8, 9, 60};
    std::vector<std::uint16_t> samples(std::size_t(dims[0]) * dims[1] * dims[2]);
    for (int z = 0; z < dims[2]; ++z) {
        // From the top: scalp (z 55..59), a dark band (50..54), grey matter
        // (46..49), white matter below.
        const std::uint16_t v = z >= 55 ? 120 : z >= 50 ? 20 : z >= 46 ? 85 : 110;
        for (std::size_t i = 0; i < std::size_t(dims[0]) * dims[1]; ++i)
            samples[i + std::size_t(z) * dims[0] * dims[1]] = v;
    }
    const float gain = std::pow(gaussianBlurGain(2.0f, 4), 3.0f);
    ASSERT_LT(gain, 0.95f); // a darkening the statistics must undo
    std::vector<std::uint16_t> blurred(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        blurred[i] = static_cast<std::uint16_t>(std::lround(samples[i] * gain));
    const float factors[3] = {8.0f / 60.0f, 9.0f / 60.0f, 1.0f};
    tovikHalfMesh mesh;
    std::set<VertexID> verts;
    for (int k = 0; k < 10; ++k) {
        // Millimetres (1.5 + k % 5, 2.5 + k / 5, 59.5) in cube coordinates.
        const float mm[3] = {1.5f + float(k % 5), 2.5f + float(k / 5), 59.5f};
        VertexGeometry* g = new VertexGeometry;
        for (int i = 0; i < 3; ++i)
            (*g)[i] = (mm[i] / (0.5f * float(dims[i])) - 1.0f) * factors[i];
        g->normal()[2] = 1.0f;
        verts.insert(mesh.addVertex(k, g));
    }
    float mg = -1, sg = -1, mw = -1, sw = -1;
    int contributing = 0;
    ASSERT_TRUE(computeMeanGM_WM(&mesh, verts, samples.data(), blurred.data(), dims[0], dims[1], dims[2], 1, 1, 1,
                                 factors, mg, sg, mw, sw, &contributing));
    EXPECT_EQ(contributing, 10);
    EXPECT_FLOAT_EQ(mg, 85.0f);
    // The white matter's own value, the blur's gain undone: its 16-bit
    // darkened sample over the gain, times the sum of the profile
    // smoothing's weights (1.001) deep in the profile.
    const double white = std::lround(110 * gain) / double(gain) * 1.001;
    EXPECT_NEAR(mw, white, 0.01);
    EXPECT_NEAR(mw, 110.0f, 0.7f);
    EXPECT_EQ(sg, 0.0f);
    EXPECT_EQ(sw, 0.0f);
}

// A layered head of known tissue values (grey 80, white 110, noise 3) on a
// cubic grid and on one of unequal dimensions and 1 x 1 x 3 mm voxels (its
// layers at least two voxels deep along the coarse axis): the means come
// back within a unit and a half (grey, read unblurred and noisy) and 0.6
// (white) of the values the phantom was made with, at the threshold given
// and at 0 (the volume's background split): closer than the truncations of
// the blur once took away (0.6 to 0.8 %).
TEST(TissueStatistics, LayeredHeadGivesItsGreyAndWhiteValues)
{
    tovikHeadLayers thin, thick;
    thick.scalp = 48;
    thick.band = 40;
    thick.grey = 32;
    thick.white = 22;
    struct Grid {
        int dims[3];
        double spacing[3];
        const tovikHeadLayers& layers;
        int threshold;
    } grids[] = {{{96, 96, 96}, {1, 1, 1}, thin, 100},
                 {{110, 126, 38}, {1, 1, 3}, thick, 100},
                 {{110, 126, 38}, {1, 1, 3}, thick, 0}};
    for (const Grid& grid : grids) {
        SCOPED_TRACE(std::to_string(grid.dims[2]) + " slices, threshold " + std::to_string(grid.threshold));
        auto volume = makeLayeredHead(grid.dims, grid.spacing, grid.layers, 3.0, 7);
        HeadSurfaceBuilder builder;
        std::set<VertexID> chosen;
        const tovikTissueStatistics s = estimateBlurring(*volume, grid.threshold, builder, chosen);
        ASSERT_TRUE(s.available());
        EXPECT_GT(s.contributingVertices, 20);
        // Every profile of a sphere meets white matter: none is dropped as
        // an outlier but for the odd one of the noise.
        EXPECT_LE(size_t(s.contributingVertices), chosen.size());
        EXPECT_GE(size_t(s.contributingVertices), chosen.size() * 9 / 10);
        EXPECT_NEAR(s.meanGM, grid.layers.greyValue, 1.5);
        EXPECT_NEAR(s.meanWM, grid.layers.whiteValue, 0.6);
        // The deviations stay well inside the grey-white contrast the
        // cortex band separates.
        const double contrast = grid.layers.whiteValue - grid.layers.greyValue;
        EXPECT_GT(s.stdGM, 0.0f);
        EXPECT_LT(s.stdGM, contrast / 3);
        EXPECT_LT(s.stdWM, contrast / 3);
    }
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

// The mesh-quality record: the summed (not averaged) qualities of the active
// triangles, beside the depth it was taken at; and the two comparators,
// which look at the first value alone.
TEST(TissueStatistics, QualityOfAMeshAndTheComparators)
{
    tovikHalfMesh mesh;
    auto point = [&](float x, float y, float z) {
        VertexGeometry* g = new VertexGeometry;
        (*g)[0] = x;
        (*g)[1] = y;
        (*g)[2] = z;
        return mesh.addVertex(-1, g);
    };
    // An equilateral triangle (quality 1) and a right isosceles one sharing
    // no edge (quality 4 sqrt(3) x 0.5 / (1 + 1 + 2) = sqrt(3) / 2).
    const VertexID a = point(0, 0, 0), b = point(1, 0, 0), c = point(0.5f, std::sqrt(3.0f) / 2, 0);
    const VertexID d = point(0, 0, 5), e = point(1, 0, 5), f = point(0, 1, 5);
    mesh.addFace(-1, a, b, c, nullptr);
    mesh.addFace(-1, d, e, f, nullptr);
    std::vector<std::pair<float, float>> quality = {{7.0f, 0.0f}};
    measuringQuality(&mesh, &quality, 2.5f);
    ASSERT_EQ(quality.size(), 2u);
    EXPECT_EQ(quality[0], std::make_pair(7.0f, 0.0f)); // appended, not replaced
    EXPECT_NEAR(quality[1].first, 1.0 + std::sqrt(3.0) / 2, 1e-5);
    EXPECT_EQ(quality[1].second, 2.5f);
    measuringQuality(nullptr, &quality, 1.0f);
    EXPECT_EQ(quality.size(), 2u);

    EXPECT_TRUE(lessByFirst({1.0f, 9.0f}, {2.0f, 0.0f}));
    EXPECT_FALSE(lessByFirst({2.0f, 0.0f}, {1.0f, 9.0f}));
    EXPECT_FALSE(lessByFirst({1.0f, 0.0f}, {1.0f, 9.0f})); // the index never decides
    const float low[2] = {-3.0f, 100.0f}, high[2] = {4.0f, -100.0f};
    EXPECT_TRUE(lessByFirstRef(low, high));
    EXPECT_FALSE(lessByFirstRef(high, low));
    EXPECT_FALSE(lessByFirstRef(low, low));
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
