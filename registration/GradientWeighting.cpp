/*
 * Rewards samples where edges of the reference and floating images line up. configure picks the
 * filter and its width, prepare runs computeGradient on both images and stores the results, and
 * weightAt interpolates the two stored gradients and combines them for one sample. prepare must
 * run again when the images change, because weightAt sees only what was stored. The Gaussian
 * filter runs its three components on threads, each a chain of one-dimensional convolutions.
 */
#include "GradientWeighting.h"

#include "RegistrationParameters.h"
#include "ThreadGroup.h"
#include "tovikTrilinearSampling.h"
#include "WorkerThread.h"

#include <cmath>
#include <memory>

using cimg_library::CImg;
using cimg_library::CImgList;

GradientWeighting::GradientWeighting() = default;

void GradientWeighting::configure(const RegistrationParameters& parameters)
{
    m_sigma = parameters.getGradientSigma();
    const std::string& name = parameters.getGradientFilter();
    if (name == "central differences")
        m_filter = CentralDifferences;
    else if (name == "deriche")
        m_filter = Deriche;
    else if (name == "gaussian")
        m_filter = Gaussian;
}

void GradientWeighting::toFloatGradient(const CImgList<double>& gradient, const double spacing[3],
                                        RegistrationImage<float> out[3])
{
    for (int c = 0; c < 3; ++c) {
        out[c].assign(gradient[c]); // double to single precision
        out[c].setSpacing(spacing[0], spacing[1], spacing[2]);
    }
}

void GradientWeighting::prepare(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating)
{
    // When disabled, gradients from an earlier call stay in place, so switching on later needs a
    // fresh prepare.
    if (!m_enabled)
        return;
    toFloatGradient(computeGradient(floating, m_filter), floating.spacing, m_floatingGradient);
    toFloatGradient(computeGradient(reference, m_filter), reference.spacing, m_referenceGradient);
}

namespace {

// The gradient vector of a component triple at millimetre point p.
bool gradientAt(const RegistrationImage<float> g[3], const double p[3], double out[3])
{
    if (g[0].is_empty())
        return false;
    // Component 0 speaks for all three, which toFloatGradient gave the same spacing. A point at 6
    // mm with 1.5 mm voxels is sampled at index 4.
    const double* s = g[0].spacing;
    const float fx = float(p[0] / s[0]), fy = float(p[1] / s[1]), fz = float(p[2] / s[2]);
    for (int c = 0; c < 3; ++c)
        out[c] = trilinearClamped(g[c].data(), g[c].width(), g[c].height(), g[c].depth(), fx, fy, fz);
    return true;
}

} // namespace

double GradientWeighting::weightAt(const double a[3], const double q[3]) const
{
    if (!m_enabled)
        return 0.0;
    double gR[3], gF[3];
    if (!gradientAt(m_referenceGradient, q, gR) || !gradientAt(m_floatingGradient, a, gF))
        return 0.0;
    const double nR = std::sqrt(gR[0] * gR[0] + gR[1] * gR[1] + gR[2] * gR[2]);
    const double nF = std::sqrt(gF[0] * gF[0] + gF[1] * gF[1] + gF[2] * gF[2]);
    // Flat regions have no direction; leaving here also keeps the division below away from zero.
    if (nR < 1e-5 || nF < 1e-5)
        return 0.0;
    const double c = (gR[0] * gF[0] + gR[1] * gF[1] + gR[2] * gF[2]) / nR / nF;
    // Squaring drops the sign, so edges of opposite contrast count in full: (4,0,0) against
    // (-2,0,0) gives c = -1 and weight 2, while perpendicular gradients give 0.
    return c * c * std::min(nR, nF);
}

namespace {

// Only the dimension along the axis is longer than one tap, and convolveAxis reads the direction
// from that shape. Derivative taps are positive for t < 0; convolveAxis reverses the taps, so
// rising intensity gives a positive response.
CImg<double> kernel(double spacing, char axis, double sigma, int size, bool derivative)
{
    CImg<double> k(axis == 'x' ? size : 1, axis == 'y' ? size : 1, axis == 'z' ? size : 1, 1, 0.0);
    double norm = 0.0;
    for (int i = 0; i < size; ++i) {
        const double t = (double(i) - double(size - 1) / 2.0) * spacing;
        const double g = std::exp(-t * t / (2.0 * sigma * sigma));
        k[i] = derivative ? -t * g / (sigma * sigma) : g;
        norm += std::fabs(k[i]);
    }
    // A one-tap derivative kernel has only t = 0, so its sum is zero and it stays undivided.
    if (norm > 0.0)
        k /= norm;
    return k;
}

} // namespace

CImg<double> GradientWeighting::gaussianKernel(double spacing, char axis, double sigma, int size)
{
    return kernel(spacing, axis, sigma, size, false);
}

CImg<double> GradientWeighting::gaussianDerivativeKernel(double spacing, char axis, double sigma, int size)
{
    return kernel(spacing, axis, sigma, size, true);
}

void GradientWeighting::convolveAxis(const CImg<int>& image, const CImg<double>& k, CImg<double>& output)
{
    const int axis = k.width() > 1 ? 0 : (k.height() > 1 ? 1 : 2);
    const int n = int(k.size());
    // The loop below reads taps 2h down to 0, so the tap count must be odd; 5 taps give h = 2.
    const int h = n / 2;
    const int W = image.width(), H = image.height(), D = image.depth(), C = image.spectrum();
    const int extent = axis == 0 ? W : (axis == 1 ? H : D);
    const long step = axis == 0 ? 1 : (axis == 1 ? long(W) : long(W) * H);
    output.assign(W, H, D, C, 0.0);
    for (int c = 0; c < C; ++c)
        for (int z = 0; z < D; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int pos = axis == 0 ? x : (axis == 1 ? y : z);
                    const int* in = image.data(x, y, z, c);
                    double sum = 0.0;
                    for (int j = -h; j <= h; ++j) {
                        // Skipped taps are not made up for by rescaling, so a smoothed constant
                        // image fades towards its borders.
                        const int at = pos + j;
                        if (at < 0 || at >= extent)
                            continue; // zero outside the image
                        sum += double(in[j * step]) * k[h - j];
                    }
                    output(x, y, z, c) = sum;
                }
}

void GradientWeighting::filterSeparable(const CImg<int>& image, const CImg<double>& kx, const CImg<double>& ky,
                                        const CImg<double>& kz, CImg<double>& output)
{
    // The passes meet as integers: a first pass below 1 in magnitude is 0.
    convolveAxis(image, kx, output);
    CImg<int> truncated(output); // toward zero
    CImg<double> temporary;
    convolveAxis(truncated, ky, temporary);
    truncated.assign(temporary);
    // This overwrites the x pass held in output and, unlike the earlier passes, keeps its
    // fractions.
    convolveAxis(truncated, kz, output);
}

void* GradientWeighting::gaussianThreadEntry(void* argument)
{
    std::unique_ptr<GradientTask> task(static_cast<GradientTask*>(argument));
    filterSeparable(*task->image, *task->kernelX, *task->kernelY, *task->kernelZ, *task->output);
    return nullptr;
}

CImgList<double> GradientWeighting::computeGradient(const RegistrationImage<int>& image, int filter) const
{
    const int W = image.width(), H = image.height(), D = image.depth(), C = image.spectrum();
    CImgList<double> gradient(3, W, H, D, C, 0.0);
    // The components are empty too, which gradientAt later reports as no gradient, so weightAt
    // gives 0.
    if (image.is_empty())
        return gradient;
    const double* s = image.spacing;

    if (filter == Deriche) {
        const char axes[3] = {'x', 'y', 'z'};
        for (int c = 0; c < 3; ++c) {
            // deriche filters in place, so a float copy keeps fractions that an integer image
            // would lose. It takes sigma in voxels: 3 mm at 1.5 mm spacing is 2.
            CImg<float> copy(image);
            copy.deriche(float(m_sigma / s[c]), 1, axes[c], 1);
            gradient[c].assign(copy);
        }
        return gradient;
    }

    if (filter == Gaussian) {
        const CImg<double> g[3] = {gaussianKernel(s[0], 'x', m_sigma, 5), gaussianKernel(s[1], 'y', m_sigma, 5),
                                   gaussianKernel(s[2], 'z', m_sigma, 5)};
        const CImg<double> d[3]
            = {gaussianDerivativeKernel(s[0], 'x', m_sigma, 5), gaussianDerivativeKernel(s[1], 'y', m_sigma, 5),
               gaussianDerivativeKernel(s[2], 'z', m_sigma, 5)};
        ThreadGroup group;
        for (int c = 0; c < 3; ++c) {
            // Component c takes the derivative along its own axis and smooths along the other two:
            // c = 1 uses g[0], d[1], g[2]. Each task writes its own gradient[c], so the threads
            // need no lock.
            auto* task = new GradientTask{
                c, this, &image, c == 0 ? &d[0] : &g[0], c == 1 ? &d[1] : &g[1], c == 2 ? &d[2] : &g[2], &gradient[c]};
            group.add(new WorkerThread(&GradientWeighting::gaussianThreadEntry, task));
        }
        // The tasks point at kernels and the gradient list in this frame, so the threads must end
        // before it returns.
        group.joinAll();
        return gradient;
    }

    // Central differences; an index outside the image is replaced by the
    // voxel itself, so the borders use a halved one-sided difference.
    for (int c = 0; c < C; ++c)
        for (int z = 0; z < D; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int xm = x > 0 ? x - 1 : x, xp = x < W - 1 ? x + 1 : x;
                    const int ym = y > 0 ? y - 1 : y, yp = y < H - 1 ? y + 1 : y;
                    const int zm = z > 0 ? z - 1 : z, zp = z < D - 1 ? z + 1 : z;
                    // With 10 and 14 on either side and 2 mm spacing this gives 4 * 0.5 / 2 = 1.
                    // An axis one voxel wide gives 0, as both indices are the same.
                    gradient[0](x, y, z, c) = double(image(xp, y, z, c) - image(xm, y, z, c)) * 0.5 / s[0];
                    gradient[1](x, y, z, c) = double(image(x, yp, z, c) - image(x, ym, z, c)) * 0.5 / s[1];
                    gradient[2](x, y, z, c) = double(image(x, y, zp, c) - image(x, y, zm, c)) * 0.5 / s[2];
                }
    return gradient;
}
