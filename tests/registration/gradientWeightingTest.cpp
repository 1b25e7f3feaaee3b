/*
 * Checks kernels, convolutions, gradient filters and the angle-based weight on small images whose
 * results can mostly be worked out by hand. The tests build on each other: kernel taps first, then
 * convolutions with those kernels, then whole gradients, then the weight drawn from two gradients.
 * A weighting object is configured first, then given its images by prepare, and only then asked
 * for weightAt.
 */
#include "GradientWeighting.h"
#include "RegistrationParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using cimg_library::CImg;

namespace {

TEST(GradientWeighting, FiveTapKernels)
{
    const CImg<double> g = GradientWeighting::gaussianKernel(1.0, 'x', 3.0, 5);
    const CImg<double> d = GradientWeighting::gaussianDerivativeKernel(1.0, 'y', 3.0, 5);
    EXPECT_EQ(g.width(), 5);
    EXPECT_EQ(d.height(), 5);
    EXPECT_EQ(d.width(), 1);
    // The smoothing taps follow exp(-k * k / 18), a sigma of 3 voxels, scaled to sum to 1: 0.2105
    // / 0.2225 = 0.946 = exp(-1 / 18). The derivative taps are odd about the middle and their
    // absolute values sum to 1.
    const double gTaps[5] = {0.1782, 0.2105, 0.2225, 0.2105, 0.1782};
    const double dTaps[5] = {0.3143, 0.1857, 0, -0.1857, -0.3143};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(g[i], gTaps[i], 5e-5) << i;
        EXPECT_NEAR(d[i], dTaps[i], 5e-5) << i;
    }
    EXPECT_EQ(GradientWeighting::gaussianKernel(2.0, 'z', 3.0, 7).depth(), 7);
}

TEST(GradientWeighting, ConvolutionWithZeroBoundary)
{
    CImg<int> ramp(8, 3, 2, 1, 0);
    cimg_forXYZ(ramp, x, y, z) ramp(x, y, z) = x;
    const CImg<double> d = GradientWeighting::gaussianDerivativeKernel(1.0, 'x', 3.0, 5);
    CImg<double> out;
    GradientWeighting::convolveAxis(ramp, d, out);
    EXPECT_EQ(out.width(), 8);
    // Columns 2 to 5 have all five taps inside the image. Convolution mirrors the kernel, so the
    // positive first tap meets x + 2 and a rising ramp gives a positive value: 4 * 0.3143 + 2 *
    // 0.1857 = 1.6286.
    for (int x = 2; x < 6; ++x)
        EXPECT_NEAR(out(x, 1, 1), 1.6287, 1e-4) << x;
    // At the first column the two missing neighbours count as 0.
    EXPECT_NEAR(out(0, 0, 0), d[1] * 1 + d[0] * 2, 1e-12);

    // The passes meet as integers: a first pass below 1 becomes 0.
    CImg<int> small(5, 5, 5, 1, 0);
    // The x pass spreads this 1 to at most 0.2225, which is 0 as an integer, so the y and z passes
    // see only zeros.
    small(2, 2, 2) = 1;
    const CImg<double> g = GradientWeighting::gaussianKernel(1.0, 'x', 3.0, 5);
    CImg<double> separable;
    GradientWeighting::filterSeparable(small, g, GradientWeighting::gaussianKernel(1.0, 'y', 3.0, 5),
                                       GradientWeighting::gaussianKernel(1.0, 'z', 3.0, 5), separable);
    EXPECT_EQ(separable.max(), 0.0);
    EXPECT_EQ(separable.min(), 0.0);
}

TEST(GradientWeighting, CentralDifferencesAndGaussianComponents)
{
    RegistrationImage<int> ramp(6, 4, 3, 2.0, 1.0, 1.0);
    cimg_forXYZ(ramp, x, y, z) ramp(x, y, z) = x;
    GradientWeighting weighting;
    const auto central = weighting.computeGradient(ramp, GradientWeighting::CentralDifferences);
    for (int x = 1; x < 5; ++x)
        EXPECT_DOUBLE_EQ(central[0](x, 1, 1), 0.5);
    // At an end the edge voxel stands in for the missing neighbour while the divisor stays two
    // spacings: (1 - 0) / 4 = 0.25, against (2 - 0) / 4 = 0.5 inside.
    EXPECT_DOUBLE_EQ(central[0](0, 1, 1), 0.25);
    EXPECT_DOUBLE_EQ(central[0](5, 1, 1), 0.25);
    EXPECT_EQ(central[1].max(), 0.0);
    EXPECT_EQ(central[2].max(), 0.0);

    // The threaded Gaussian components match the separable passes run here.
    RegistrationImage<int> blob(9, 8, 7, 1.0, 1.5, 2.0);
    cimg_forXYZ(blob, x, y, z) blob(x, y, z) = (x * 7 + y * y * 3 + z * 11) % 97;
    const auto gaussian = weighting.computeGradient(blob, GradientWeighting::Gaussian);
    const double s[3] = {1.0, 1.5, 2.0};
    const char axes[3] = {'x', 'y', 'z'};
    // Component c takes the derivative kernel along axis c and smooths along the other two, each
    // with its own spacing. The comparison is exact, so even a change in rounding can fail it.
    for (int c = 0; c < 3; ++c) {
        CImg<double> k[3];
        for (int a = 0; a < 3; ++a)
            k[a] = a == c ? GradientWeighting::gaussianDerivativeKernel(s[a], axes[a], 3.0, 5)
                          : GradientWeighting::gaussianKernel(s[a], axes[a], 3.0, 5);
        CImg<double> expected;
        GradientWeighting::filterSeparable(blob, k[0], k[1], k[2], expected);
        EXPECT_EQ(gaussian[c], expected) << "component " << c;
    }

    // Deriche: a first derivative along each axis only.
    const auto deriche = weighting.computeGradient(ramp, GradientWeighting::Deriche);
    EXPECT_GT(deriche[0](3, 2, 1), 0.0);
    EXPECT_NEAR(deriche[1](3, 2, 1), 0.0, 1e-6);
    EXPECT_NEAR(deriche[2](3, 2, 1), 0.0, 1e-6);
}

TEST(GradientWeighting, ConfigureReadsExactFilterNames)
{
    RegistrationParameters p;
    GradientWeighting w;
    p.setGradientFilter("deriche");
    p.setGradientSigma(1.5);
    w.configure(p);
    EXPECT_EQ(w.getFilter(), GradientWeighting::Deriche);
    EXPECT_EQ(w.getSigma(), 1.5);
    p.setGradientFilter("Gaussian");
    w.configure(p);
    // The capital letter keeps the name from selecting the Gaussian filter; Deriche is still in
    // force.
    EXPECT_EQ(w.getFilter(), GradientWeighting::Deriche);
    p.setGradientFilter("central differences");
    w.configure(p);
    EXPECT_EQ(w.getFilter(), GradientWeighting::CentralDifferences);
}

TEST(GradientWeighting, WeightFollowsTheAngleBetweenGradients)
{
    // Reference ramps along x; floating images ramp along x, along -x, along
    // y, or are flat. Central differences give exact gradients.
    RegistrationParameters p;
    p.setGradientFilter("central differences");
    auto make = [](int kind) {
        RegistrationImage<int> img(8, 8, 8, 1.0, 1.0, 1.0);
        cimg_forXYZ(img, x, y, z) img(x, y, z) = kind == 0 ? 2 * x : (kind == 1 ? 14 - 2 * x : (kind == 2 ? 3 * y : 5));
        return img;
    };
    // Both points lie away from the faces, where central differences would halve the slope.
    const double a[3] = {3.0, 3.5, 4.0};
    const double q[3] = {4.0, 2.0, 3.0};
    const struct {
        int floatingKind;
        // Parallel and opposite gradients of length 2 both weigh 2; a perpendicular one weighs 0
        // although it is longer (3).
        double expected;
    } cases[] = {{0, 2.0}, {1, 2.0}, {2, 0.0}, {3, 0.0}};
    for (const auto& c : cases) {
        GradientWeighting w;
        w.configure(p);
        w.prepare(make(0), make(c.floatingKind));
        EXPECT_NEAR(w.weightAt(a, q), c.expected, 1e-6) << c.floatingKind;
    }
    GradientWeighting off;
    off.configure(p);
    off.disable();
    // The same pair of ramps weighed 2.0 above, so the 0 comes from disable.
    off.prepare(make(0), make(0));
    EXPECT_EQ(off.weightAt(a, q), 0.0);
    EXPECT_TRUE(off.getReferenceGradient()[0].is_empty()) << "nothing computed when disabled";
}

} // namespace
