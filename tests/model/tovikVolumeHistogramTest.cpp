// The levels taken from a volume's histogram: the head/background split and
// the noise floor of a noisy background, on phantoms whose noise is known.
#include "tovikVolumeHistogram.h"

#include "tovikAcquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<tovikAcquisition> volumeOf(const std::uint16_t dims[3], const double spacing[3],
                                           const std::vector<std::uint16_t>& samples)
{
    auto v = std::make_unique<tovikAcquisition>();
    for (std::uint16_t i = 0; i < 3; ++i) {
        v->setDimensions(i, dims[i]);
        v->setPixelSpacing(i, spacing[i]);
    }
    std::uint16_t* data = new std::uint16_t[samples.size()];
    std::copy(samples.begin(), samples.end(), data);
    v->setData(data);
    v->setDataSize(2 * samples.size());
    return v;
}

// A head-like phantom on a 48 x 56 x 40 grid of 0.9 x 1.1 x 2.5 mm: an
// ellipsoid of tissue with a dark core (half its semi-axes) in a background.
// Magnitude images: value = |tissue + n1 + i n2|, n1 and n2 Gaussian of
// deviation sigma, inside the head always, in the background when
// noisyBackground (else the background is 0, as a masked image has it).
// A CT: Gaussian noise round the air's level inside the field of view (a
// circle in each slice), the lowest sample (the padding) outside it.
struct Phantom {
    enum Kind { Magnitude, Ct } kind = Magnitude;
    double tissue = 0, darkTissue = 0, background = 0, sigma = 0;
    bool noisyBackground = true;
    // A slab of the given slices at the lowest sample (zero fill).
    int filledSlices = 0;
    // CT: the field of view's radius (a fraction of the half extents) and
    // the sample of the padding outside it.
    double fieldOfView = 1.0;
    int padding = 0;
    // Magnitude: the fraction of background voxels whose noise has a long
    // tail (an exponential of mean tailMean sigma added).
    double tailFraction = 0.0, tailMean = 0.0;
    // Magnitude: a shell round the head, this fraction of its semi-axes
    // thick, of values spread evenly from 0 to the tissue's (the partial
    // volume of a scanner's skin edge), neither head nor background.
    double edge = 0.0;
};

const std::uint16_t kDims[3] = {48, 56, 40};
const double kSpacing[3] = {0.9, 1.1, 2.5};

struct Made {
    std::vector<std::uint16_t> samples;
    std::vector<char> inHead;
    std::vector<char> inBackground; // noisy background only
};

Made make(const Phantom& p)
{
    Made m;
    std::mt19937 random(12345);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::exponential_distribution<double> tail(p.tailMean > 0.0 ? 1.0 / p.tailMean : 1.0);
    const double half[3] = {0.5 * kDims[0] * kSpacing[0], 0.5 * kDims[1] * kSpacing[1], 0.5 * kDims[2] * kSpacing[2]};
    const double axes[3] = {0.36 * kDims[0] * kSpacing[0], 0.4 * kDims[1] * kSpacing[1], 0.4 * kDims[2] * kSpacing[2]};
    for (int z = 0; z < kDims[2]; ++z)
        for (int y = 0; y < kDims[1]; ++y)
            for (int x = 0; x < kDims[0]; ++x) {
                const double mm[3] = {(x + 0.5) * kSpacing[0] - half[0], (y + 0.5) * kSpacing[1] - half[1],
                                      (z + 0.5) * kSpacing[2] - half[2]};
                double r = 0, fov = 0;
                for (int i = 0; i < 3; ++i)
                    r += (mm[i] / axes[i]) * (mm[i] / axes[i]);
                for (int i = 0; i < 2; ++i)
                    fov += (mm[i] / half[i]) * (mm[i] / half[i]);
                const bool head = r < 1.0;
                const bool edge = !head && r < (1.0 + p.edge) * (1.0 + p.edge);
                const double signal = r < 0.25 ? p.darkTissue
                    : head                     ? p.tissue
                    : edge                     ? p.tissue * uniform(random)
                                               : p.background;
                double value = 0;
                bool noisy = head || p.noisyBackground;
                if (z < p.filledSlices || (p.kind == Phantom::Ct && fov > p.fieldOfView * p.fieldOfView)) {
                    noisy = false; // the fill: the lowest sample
                    value = p.padding;
                } else if (p.kind == Phantom::Ct)
                    value = signal + p.sigma * normal(random);
                else if (noisy) {
                    const double re = signal + p.sigma * normal(random), im = p.sigma * normal(random);
                    value = std::sqrt(re * re + im * im);
                    if (!head && uniform(random) < p.tailFraction)
                        value += p.sigma * tail(random);
                }
                m.samples.push_back(std::uint16_t(std::lround(std::max(0.0, value))));
                m.inHead.push_back(head && noisy);
                m.inBackground.push_back(!head && !edge && noisy && p.noisyBackground);
            }
    return m;
}

// The Rayleigh law of magnitude noise has its mode at sigma and falls to
// half of it at u sigma, u the root above 1 of u exp((1 - u^2) / 2) = 1/2.
double rayleighHalfHeight()
{
    double lo = 1.0, hi = 4.0;
    for (int i = 0; i < 60; ++i) {
        const double u = 0.5 * (lo + hi);
        (u * std::exp(0.5 * (1.0 - u * u)) > 0.5 ? lo : hi) = u;
    }
    return lo;
}

} // namespace

TEST(VolumeHistogram, OtsuLevelSplitsTheHistogram)
{
    struct Case {
        std::vector<std::uint16_t> samples;
        int low, high; // the split lies in (low, high]
    } cases[] = {
        {{10, 10, 10, 50, 50, 50}, 10, 50},
        {{0, 0, 0, 0, 0, 0, 3, 4, 200, 210, 220, 190}, 4, 190}, // noise stays background
        {{7, 7, 7}, -1, 0}, // one value: nothing to split
    };
    for (const Case& c : cases) {
        const std::uint16_t dims[3] = {std::uint16_t(c.samples.size()), 1, 1};
        const double spacing[3] = {1, 1, 1};
        const int t = tovikVolumeHistogram::otsuLevel(*volumeOf(dims, spacing, c.samples));
        EXPECT_GT(t, c.low);
        EXPECT_LE(t, c.high);
    }
}

// The noise floor lies at least as high as the construction says the noise
// reaches: 4 half-heights of the background's lobe above its peak, Rayleigh
// for magnitude images (sigma (1 + 4 (u - 1))), Gaussian round the air of a
// CT (air + 4 x 1.1774 sigma), which about 2 in 100000 noise samples pass.
// It leaves next to no background voxel and every tissue voxel, dark ones
// included, at or above it. A clean background (masked, or the whole volume
// noise-free) gives 0, and so do volumes with no background lobe at all.
TEST(VolumeHistogram, NoiseFloorCutsANoisyBackgroundAndLeavesACleanOne)
{
    const double rayleigh = 1.0 + 4.0 * (rayleighHalfHeight() - 1.0);
    const double gaussian = 4.0 * std::sqrt(2.0 * std::log(2.0));
    struct Case {
        const char* name;
        Phantom phantom;
        double expected; // 0: the start-up view stays as it was
    } cases[] = {
        // 16-bit magnitude images, noise of several levels.
        {"16-bit, sigma 60", {Phantom::Magnitude, 3000, 900, 0, 60}, 60 * rayleigh},
        {"16-bit, sigma 200", {Phantom::Magnitude, 3000, 1800, 0, 200}, 200 * rayleigh},
        {"16-bit, sigma 15", {Phantom::Magnitude, 900, 300, 0, 15}, 15 * rayleigh},
        // 8-bit sources keep their range.
        {"8-bit, sigma 2", {Phantom::Magnitude, 200, 60, 0, 2}, 2 * rayleigh},
        {"8-bit, sigma 6", {Phantom::Magnitude, 200, 90, 0, 6}, 6 * rayleigh},
        // Zero-filled slices (a quarter of the volume) beside the noise.
        {"16-bit, sigma 40, filled slices", {Phantom::Magnitude, 2000, 700, 0, 40, true, 10}, 40 * rayleigh},
        // CT: stored = HU + 1024, air at -1000 HU, padding -1024 HU outside
        // the field of view, tissue 40 HU, a dark core of fat at -100 HU.
        {"CT, intercept -1024", {Phantom::Ct, 1064, 924, 24, 5}, 24 + 5 * gaussian},
        // A tilted CT resampled: padding at -1500 HU (sample 0, air at 500)
        // outside a smaller circle, more of it than of air.
        {"CT, padding -1500 outgrowing the air",
         {Phantom::Ct, 1540, 1400, 500, 12, true, 0, 0.8, 0},
         500 + 12 * gaussian},
        // A T1 whose background noise has a long tail (an exponential of mean
        // 3 sigma over a fifth of it): the floor lies above the tail.
        {"16-bit, sigma 8, long tail", {Phantom::Magnitude, 600, 250, 0, 8, true, 0, 1.0, 0, 0.2, 3.0}, -1},
        // A scanner's head: the background's counts fall into the even floor
        // of a partial-volume edge (about a hundredth of the peak's height)
        // that they never leave below the tissue.
        {"16-bit, sigma 8, partial-volume edge",
         {Phantom::Magnitude, 600, 250, 0, 8, true, 0, 1.0, 0, 0.0, 0.0, 0.15},
         -1},
        // Clean backgrounds.
        {"8-bit, masked background", {Phantom::Magnitude, 200, 40, 0, 6, false}, 0},
        {"16-bit, masked background", {Phantom::Magnitude, 3000, 600, 0, 60, false}, 0},
        {"8-bit, no noise", {Phantom::Magnitude, 200, 40, 0, 0, false}, 0},
        {"16-bit, no noise, filled slices", {Phantom::Magnitude, 3000, 900, 0, 0, false, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = make(c.phantom);
        const auto volume = volumeOf(kDims, kSpacing, made.samples);
        if (c.phantom.kind == Phantom::Ct) {
            // The air lies at -1000 HU.
            volume->type = CT_ACQUISITION;
            volume->setValueMap(1.0, -1000.0 - c.phantom.background);
        }
        const int level = tovikVolumeHistogram::noiseFloor(*volume);
        if (c.expected == 0) {
            EXPECT_EQ(level, 0);
            continue;
        }
        // At or above where the construction puts the end of the noise (-1:
        // only what it keeps is checked, above a long tail).
        if (c.expected > 0)
            EXPECT_GE(level, 0.95 * c.expected - 1.5);
        std::size_t background = 0, kept = 0, head = 0, lost = 0;
        for (std::size_t i = 0; i < made.samples.size(); ++i) {
            background += made.inBackground[i];
            kept += made.inBackground[i] && made.samples[i] >= level;
            head += made.inHead[i];
            lost += made.inHead[i] && made.samples[i] < level;
        }
        ASSERT_GT(background, 10000u);
        ASSERT_GT(head, 10000u);
        // Above a tail next to nothing of the background is kept.
        EXPECT_LE(kept, c.expected > 0 ? background / 10000 + 1 : background / 200)
            << "of " << background << " background voxels at " << level;
        EXPECT_EQ(lost, 0u) << "of " << head << " head voxels at " << level;
    }
}

TEST(VolumeHistogram, NoiseFloorIsZeroWithoutABackgroundLobe)
{
    const double spacing[3] = {1, 1, 2};
    struct Case {
        const char* name;
        std::uint16_t dims[3];
        std::vector<std::uint16_t> samples;
    } cases[] = {
        {"empty", {1, 1, 1}, {0}},
        {"one value", {4, 1, 1}, {7, 7, 7, 7}},
        {"two values", {4, 1, 1}, {0, 0, 9, 9}},
        {"every value as often", {512, 1, 1}, {}},
        {"a value every 100", {30, 2, 1}, {}},
    };
    for (std::uint16_t i = 0; i < 512; ++i)
        cases[3].samples.push_back(i);
    for (std::uint16_t i = 0; i < 60; ++i)
        cases[4].samples.push_back(std::uint16_t(100 * (i % 30)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovikVolumeHistogram::noiseFloor(*volumeOf(c.dims, spacing, c.samples)), 0);
    }
    tovikAcquisition none;
    EXPECT_EQ(tovikVolumeHistogram::noiseFloor(none), 0);
}
