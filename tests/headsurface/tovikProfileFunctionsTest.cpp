#include "tovikProfileFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

TEST(GaussianBlur, ConstantVolumeDarkensByTheKernelGain)
{
    const std::uint16_t n = 20;
    std::vector<std::uint16_t> samples(size_t(n) * n * n, 1000);
    std::unique_ptr<std::uint16_t[]> blurred(gaussianBlurVolume(samples.data(), n, n, n, 2.0f, 4));
    auto at = [&](int x, int y, int z) { return blurred[x + n * (y + n * z)]; };
    // Three passes at a gain of about 0.977, truncating in the first two.
    EXPECT_NEAR(at(10, 10, 10), 932, 1);
    EXPECT_LT(at(0, 10, 10), at(10, 10, 10));
    EXPECT_LT(at(0, 0, 0), at(0, 10, 10));
}

TEST(GaussianBlur, EmptyAndNegativeRadius)
{
    const std::uint16_t one = 7;
    std::unique_ptr<std::uint16_t[]> empty(gaussianBlurVolume(&one, 1, 1, 0, 2.0f, 4));
    EXPECT_NE(empty.get(), nullptr);
    std::unique_ptr<std::uint16_t[]> zero(gaussianBlurVolume(&one, 1, 1, 1, 2.0f, -1));
    EXPECT_EQ(zero[0], 0);
}

TEST(GaussianBlur, StaysWithinTheSixteenBitRange)
{
    // sigma 0.1: the weights add up to about 4 and the sums overflow 16 bits.
    std::vector<std::uint16_t> samples(27, 60000);
    std::unique_ptr<std::uint16_t[]> blurred(gaussianBlurVolume(samples.data(), 3, 3, 3, 0.1f, 1));
    EXPECT_EQ(blurred[13], 65535);
}

TEST(SmoothProfile, EdgesAndConstants)
{
    std::vector<float> single = {10.0f};
    smoothProfile(single);
    EXPECT_FLOAT_EQ(single[0], 3.83f);
    std::vector<float> constant(20, 100.0f);
    smoothProfile(constant);
    EXPECT_NEAR(constant[10], 100.1f, 1e-3);
    EXPECT_NEAR(constant[0], 100.0f * (0.383f + 0.242f + 0.061f + 0.006f), 1e-3);
    std::vector<float> none;
    smoothProfile(none);
    EXPECT_TRUE(none.empty());
}

TEST(PeaksAndValleys, TableOfProfiles)
{
    struct Case {
        std::vector<float> profile;
        std::vector<int> peaks;
        std::vector<int> valleys;
    };
    const Case cases[] = {
        {{0, 1, 0, 1, 0}, {1, 3}, {2}},
        {{0, 1, 2, 2, 2, 1, 0}, {4}, {}},
        {{3, 1, 1, 1, 3}, {}, {3}},
        {{0, 1, 1, 2, 0}, {3}, {}},
        {{1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> peaks = {99};
        std::vector<int> valleys = {99};
        findPeaksAndValleys(c.profile, peaks, valleys);
        EXPECT_EQ(peaks, c.peaks) << c.profile.size();
        EXPECT_EQ(valleys, c.valleys) << c.profile.size();
    }
}

TEST(FindMinimum, ComparesAgainstTheTruncatedMinimum)
{
    std::vector<float> profile = {9, 9, 5.7f, 9, 5.3f};
    int value = 0;
    int index = 0;
    findMinimum(profile, {2, 4}, value, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(value, 5);
    findMinimum(profile, {}, value, index);
    EXPECT_EQ(index, -1);
    // Indices outside the profile are never read.
    findMinimum(profile, {-3, 40, 1}, value, index);
    EXPECT_EQ(index, 1);
}
