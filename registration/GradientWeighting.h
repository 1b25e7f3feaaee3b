#ifndef GRADIENTWEIGHTING_H
#define GRADIENTWEIGHTING_H

#include "RegistrationImage.h"

#include <string>

class RegistrationParameters;
class GradientWeighting;

// Work record of one Gaussian gradient component thread; the thread entry
// deletes it. Everything but `component` belongs to the caller.
struct GradientTask {
    int component; // 0 x, 1 y, 2 z
    const GradientWeighting* weighting;
    const cimg_library::CImg<int>* image;
    const cimg_library::CImg<double>* kernelX;
    const cimg_library::CImg<double>* kernelY;
    const cimg_library::CImg<double>* kernelZ;
    cimg_library::CImg<double>* output;
};

// The gradient term of the histogram metrics: gradient images of both
// prepared (bin) images, computed once, and the weight of one sample, large
// where both images have strong edges pointing the same or the opposite way
// at corresponding points.
//
// The gradients are in bins per millimetre; the sample points handed to
// weightAt are in millimetres of their image (voxel index times spacing), so
// the gradients of the full-resolution images serve every level.
class GradientWeighting {
public:
    enum Filter { CentralDifferences = 0, Deriche = 1, Gaussian = 2 };

    GradientWeighting();

    // sigma from gradientSigma; filter from gradientFilter ("central
    // differences", "deriche", "gaussian"; any other name keeps the filter).
    // Does not touch `enabled`.
    void configure(const RegistrationParameters& parameters);
    void enable() { m_enabled = true; }
    void disable() { m_enabled = false; }
    bool isEnabled() const { return m_enabled; }
    double getSigma() const { return m_sigma; }
    int getFilter() const { return m_filter; }

    // When enabled: the floating gradient, then the reference gradient.
    void prepare(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating);

    // Weight of one sample: a = floating point, q = its reference point under
    // the transform, both in millimetres. 0 when disabled, before prepare, or
    // where either gradient norm is below 1e-5; otherwise c^2 min(|gR|, |gF|)
    // with c the cosine of the angle between the two gradients. Only reads;
    // safe from several threads at once.
    double weightAt(const double a[3], const double q[3]) const;

    // The three gradient components (x, y, z) of a bin image with its
    // spacing, by filter. The Gaussian filter runs one worker thread per
    // component.
    cimg_library::CImgList<double> computeGradient(const RegistrationImage<int>& image, int filter) const;

    // Kernels of `size` taps at t = (i - (size - 1)/2) * spacing mm, each
    // normalised by the sum of the absolute values of its taps, oriented
    // along `axis` ('x': size x 1 x 1, 'y': 1 x size x 1, 'z': 1 x 1 x size).
    static cimg_library::CImg<double> gaussianKernel(double spacing, char axis, double sigma, int size);
    static cimg_library::CImg<double> gaussianDerivativeKernel(double spacing, char axis, double sigma, int size);

    // One Gaussian component: x pass, truncation to integers, y pass,
    // truncation, z pass.
    static void filterSeparable(const cimg_library::CImg<int>& image, const cimg_library::CImg<double>& kernelX,
                                const cimg_library::CImg<double>& kernelY, const cimg_library::CImg<double>& kernelZ,
                                cimg_library::CImg<double>& output);
    // Convolution with zero boundary along the kernel's axis (x if it is wider
    // than one tap, else y if higher, else z); output has the image's size.
    static void convolveAxis(const cimg_library::CImg<int>& image, const cimg_library::CImg<double>& kernel,
                             cimg_library::CImg<double>& output);
    static void* gaussianThreadEntry(void* task);

    const RegistrationImage<float>* getReferenceGradient() const { return m_referenceGradient; }
    const RegistrationImage<float>* getFloatingGradient() const { return m_floatingGradient; }

private:
    static void toFloatGradient(const cimg_library::CImgList<double>& gradient, const double spacing[3],
                                RegistrationImage<float> out[3]);

    RegistrationImage<float> m_referenceGradient[3];
    RegistrationImage<float> m_floatingGradient[3];
    bool m_enabled = true;
    double m_sigma = 3.0;
    int m_filter = Gaussian;
};

#endif
