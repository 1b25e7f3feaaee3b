#include "equalizeHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The table from the samples; the one from their counts must be the same.
std::vector<std::uint16_t> table(const std::vector<std::uint16_t>& samples, int bits, int umax)
{
    std::uint16_t* out = nullptr;
    equalizeHistogram(int(samples.size()), 1, 1, samples.data(), bits, umax, out);
    std::unique_ptr<std::uint16_t[]> owned(out);
    std::uint16_t* ofCounts = nullptr;
    equalizeHistogramOfCounts(countSampleValues(samples.data(), samples.size()), bits, umax, ofCounts);
    std::unique_ptr<std::uint16_t[]> ownedOfCounts(ofCounts);
    const std::vector<std::uint16_t> result(out, out + umax + 1);
    EXPECT_EQ(std::vector<std::uint16_t>(ofCounts, ofCounts + umax + 1), result);
    return result;
}

} // namespace

TEST(EqualizeHistogram, MatchesHandComputedTables)
{
    struct Case {
        std::vector<std::uint16_t> samples;
        int bits;
        int umax;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        // counts 2,1,0,1; cum 2,3,3,4; c 2, N 4: (1/2)*3 = 1.5 -> 1.
        {{0, 0, 1, 3}, 2, 3, {0, 1, 1, 3}},
        // Smallest value 5: entries up to it are 0; absent 6 takes 5's entry.
        {{5, 7, 7, 9}, 4, 9, {0, 0, 0, 0, 0, 0, 0, 10, 10, 15}},
        // Full 16-bit range: cum 1,2,3 over c 1, N 3 -> 0, 32767 (truncated), 65535.
        {{0, 1000, 65535}, 16, 65535, {}},
        // Constant volumes divide by nothing: all zeros.
        {{4, 4, 4}, 16, 6, {0, 0, 0, 0, 0, 0, 0}},
        {{0}, 16, 0, {0}},
    };
    for (const Case& c : cases) {
        const auto t = table(c.samples, c.bits, c.umax);
        if (c.expected.empty()) {
            EXPECT_EQ(t[0], 0);
            EXPECT_EQ(t[999], 0);
            EXPECT_EQ(t[1000], 32767);
            EXPECT_EQ(t[65534], 32767);
            EXPECT_EQ(t[65535], 65535);
        } else {
            EXPECT_EQ(t, c.expected);
        }
    }
}

TEST(EqualizeHistogram, CountsEveryVoxelOfA3DGrid)
{
    // 2 x 2 x 2 grid: values 1 (x3), 2 (x1), 3 (x4); c 3, N 8, S - 1 = 255.
    const std::uint16_t s[8] = {1, 1, 1, 2, 3, 3, 3, 3};
    std::uint16_t* out = nullptr;
    equalizeHistogram(2, 2, 2, s, 8, 3, out);
    std::unique_ptr<std::uint16_t[]> owned(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 51); // (4 - 3) / 5 * 255
    EXPECT_EQ(out[3], 255);

    // An odd number of voxels: the last one is counted too (c 2, N 3).
    const std::uint16_t odd[3] = {5, 5, 7};
    equalizeHistogram(1, 1, 3, odd, 8, 7, out);
    owned.reset(out);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[6], 0);
    EXPECT_EQ(out[7], 255);
}

TEST(EqualizeHistogram, RefusesBrokenContracts)
{
    const std::uint16_t s[2] = {3, 8};
    std::uint16_t* out = nullptr;
    EXPECT_THROW(equalizeHistogram(2, 1, 1, s, 3, 7, out), std::invalid_argument); // sample 8 >= 2^3
    EXPECT_THROW(equalizeHistogram(2, 1, 1, s, 4, -1, out), std::invalid_argument); // negative umax
    EXPECT_THROW(equalizeHistogram(2, 1, 1, s, 4, 16, out), std::invalid_argument); // umax >= 2^bits
    EXPECT_THROW(equalizeHistogram(2, 1, 1, s, 17, 8, out), std::invalid_argument);
    EXPECT_THROW(equalizeHistogram(2, 1, 1, nullptr, 4, 8, out), std::invalid_argument);
    const std::vector<std::int64_t> counts = countSampleValues(s, 2);
    EXPECT_THROW(equalizeHistogramOfCounts(counts, 3, 7, out), std::invalid_argument); // sample 8 >= 2^3
    EXPECT_THROW(equalizeHistogramOfCounts(counts, 4, 16, out), std::invalid_argument); // umax >= 2^bits
    EXPECT_THROW(equalizeHistogramOfCounts(counts, 17, 8, out), std::invalid_argument);
    EXPECT_EQ(out, nullptr);
}

TEST(EqualizeSamples, MapsEverySampleAndClampsToTheTable)
{
    const std::vector<std::uint16_t> samples = {0, 2, 9, 1}; // 9 lies beyond the table
    const std::uint16_t table[3] = {100, 200, 300};
    std::vector<std::uint16_t> out(4, 7);
    equalizeSamples(samples.data(), samples.size(), table, 3, out.data());
    EXPECT_EQ(out, (std::vector<std::uint16_t>{100, 300, 300, 200}));
    // No table, or no samples: zeros.
    equalizeSamples(samples.data(), samples.size(), nullptr, 0, out.data());
    EXPECT_EQ(out, std::vector<std::uint16_t>(4, 0));
    out.assign(4, 7);
    equalizeSamples(nullptr, 4, table, 3, out.data());
    EXPECT_EQ(out, std::vector<std::uint16_t>(4, 0));
}

TEST(EqualizedLogHistogram, PlacesLogCountsAtEqualisedPositions)
{
    // Values 0 (x1), 1 (x8), 3 (x20); 2 bits; c 1, N 29. Positions: 0 -> 0,
    // 1 -> trunc(8/28 x 3) = 0, absent 2 -> 0 (same cumulative count), 3 -> 3.
    std::vector<std::uint16_t> s(29, 3);
    s[0] = 0;
    for (int i = 1; i <= 8; ++i)
        s[i] = 1;
    float* out = nullptr;
    std::uint32_t size = 0;
    equalizedLogHistogram(29, 1, 1, s.data(), 2, 4, out, size);
    std::unique_ptr<float[]> owned(out);
    ASSERT_EQ(size, 4u);
    // Position 0 holds the last writer there: absent value 2 writes 0.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    // ln 20 = 2.996: the running maximum rises to 2 at least.
    EXPECT_GT(out[3], 0.0f);
    EXPECT_LE(out[3], std::log(20.0f) / 2.0f + 1e-6f);
    EXPECT_TRUE(std::isfinite(out[3]));
}
