#include "tovikProfileFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// The single-precision blur of an 8-bit-like volume: a constant interior
// keeps its value (no unit lost per pass), and across a step along the
// coarse axis of unequal sigmas the two sides keep their means.
TEST(GaussianBlur, ExactBlurKeepsTheVolumesValues)
{
    const std::uint16_t dx = 20, dy = 18, dz = 16;
    std::vector<std::uint16_t> samples(size_t(dx) * dy * dz);
    for (int z = 0; z < dz; ++z)
        for (int i = 0; i < dx * dy; ++i)
            samples[i + size_t(z) * dx * dy] = z < 8 ? 87 : 113;
    const float sigma[3] = {2.0f, 2.0f, 0.67f};
    const int radius[3] = {4, 4, 2};
    const std::vector<float> blurred = gaussianBlurVolumeExact(samples.data(), dx, dy, dz, sigma, radius);
    ASSERT_EQ(blurred.size(), samples.size());
    auto at = [&](int x, int y, int z) { return blurred[x + dx * (y + size_t(dy) * z)]; };
    EXPECT_NEAR(at(10, 9, 2), 87.0f, 1e-3f);
    EXPECT_NEAR(at(10, 9, 13), 113.0f, 1e-3f);
    // Mirror images about the step between slices 7 and 8.
    EXPECT_NEAR(at(10, 9, 7) + at(10, 9, 8), 87.0f + 113.0f, 1e-3f);
    EXPECT_GT(at(10, 9, 7), 87.0f);
    EXPECT_LT(at(0, 9, 2), 87.0f); // taps beyond the border are skipped

    const std::uint16_t one = 7;
    EXPECT_TRUE(gaussianBlurVolumeExact(&one, 1, 1, 0, sigma, radius).empty());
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

// What the depth search relies on: smoothing keeps the length, keeps a
// peak or a valley where it was, spreads a spike evenly to both sides and
// no further than three samples, leaves a constant's interior at the
// constant (to the kernel's rounding) and lowers the three samples at each
// end, where taps fall outside the profile.
TEST(SmoothProfile, KeepsFeaturesInPlaceAndLowersOnlyTheEnds)
{
    std::vector<float> spike(15, 0.0f);
    spike[7] = 1.0f;
    smoothProfile(spike);
    ASSERT_EQ(spike.size(), 15u);
    EXPECT_EQ(std::max_element(spike.begin(), spike.end()) - spike.begin(), 7);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_FLOAT_EQ(spike[7 - d], spike[7 + d]) << d;
        EXPECT_LT(spike[7 + d], spike[7 + d - 1]) << d;
        EXPECT_GT(spike[7 + d], 0.0f) << d;
    }
    EXPECT_EQ(spike[3], 0.0f);
    EXPECT_EQ(spike[11], 0.0f);

    // A valley between two walls stays at its sample.
    std::vector<float> valley = {90, 80, 60, 40, 30, 25, 30, 45, 60, 85, 90, 95};
    smoothProfile(valley);
    EXPECT_EQ(std::min_element(valley.begin() + 3, valley.end() - 3) - valley.begin(), 5);

    std::vector<float> constant(20, 100.0f);
    smoothProfile(constant);
    for (int i = 3; i < 17; ++i)
        EXPECT_NEAR(constant[i], 100.0f, 0.2f) << i;
    EXPECT_LT(constant[0], constant[1]);
    EXPECT_LT(constant[1], constant[2]);
    EXPECT_LT(constant[2], constant[3]);
    EXPECT_FLOAT_EQ(constant[0], constant[19]);

    std::vector<float> single = {10.0f};
    smoothProfile(single);
    EXPECT_NEAR(single[0], 3.83f, 1e-5); // the centre tap alone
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
