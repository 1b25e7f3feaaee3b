#include "tovikProfileFunctions.h"

#include "tovikSplitAcrossThreads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Truncates (or rounds half away from zero) a sum to a 16-bit sample. Only
// a kernel whose weights add up to more than 1 (sigma well below 1) can
// leave the range; such sums are clamped rather than wrapped.
std::uint16_t toSample(float sum, bool round)
{
    float value = round ? std::round(sum) : std::trunc(sum);
    if (value < 0.0f)
        value = 0.0f;
    if (value > 65535.0f)
        value = 65535.0f;
    return static_cast<std::uint16_t>(value);
}

// tovikSplitAcrossThreads over up to eight threads, on the calling thread alone
// when the volume is small. Parts write disjoint samples, so the result is
// the same with any number of threads.
template <class Work> void splitAcrossThreads(std::size_t n, std::size_t voxels, Work work)
{
    tovikSplitAcrossThreads(n, voxels < (std::size_t(1) << 20) ? 1 : tovikWorkThreads(), work);
}

// Stores a pass's sum: truncated (or rounded) and clamped to a 16-bit
// sample, or kept as it is in single precision.
inline void store(std::uint16_t& target, float sum, bool round)
{
    target = toSample(sum, round);
}

inline void store(float& target, float sum, bool)
{
    target = sum;
}

// The pass along the axis of the given length, the volume seen as
// `outer` blocks of `length` rows of `stride` contiguous samples; this call
// does blocks [o0, o1) and columns [i0, i1) of each row. Rows are
// accumulated whole, taps in ascending order, so every voxel gets exactly
// the single-precision sum of its taps (out-of-range taps skipped) while the
// inner loop runs over contiguous memory.
template <class In, class Out>
void blurPass(const In* in, Out* out, std::size_t o0, std::size_t o1, std::size_t length, std::size_t stride,
              std::size_t i0, std::size_t i1, const std::vector<float>& kernel, int radius, bool round)
{
    const std::size_t width = i1 - i0;
    std::vector<float> acc(width);
    for (std::size_t o = o0; o < o1; ++o)
        for (std::size_t p = 0; p < length; ++p) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int c = -radius; c <= radius; ++c) {
                const long q = static_cast<long>(p) + c;
                if (q < 0 || q >= static_cast<long>(length))
                    continue;
                const In* row = in + (o * length + std::size_t(q)) * stride + i0;
                const float w = kernel[c + radius];
                for (std::size_t i = 0; i < width; ++i)
                    acc[i] += row[i] * w;
            }
            Out* target = out + (o * length + p) * stride + i0;
            for (std::size_t i = 0; i < width; ++i)
                store(target[i], acc[i], round);
        }
}

// The pass along x (contiguous): taps inside each row of dx samples, rows
// [r0, r1).
template <class Out>
void blurPassX(const std::uint16_t* in, Out* out, std::size_t r0, std::size_t r1, std::size_t dx,
               const std::vector<float>& kernel, int radius)
{
    for (std::size_t r = r0; r < r1; ++r) {
        const std::uint16_t* row = in + r * dx;
        Out* target = out + r * dx;
        for (std::size_t x = 0; x < dx; ++x) {
            float sum = 0.0f;
            for (int c = -radius; c <= radius; ++c) {
                const long q = static_cast<long>(x) + c;
                if (q >= 0 && q < static_cast<long>(dx))
                    sum += row[q] * kernel[c + radius];
            }
            store(target[x], sum, false);
        }
    }
}

// The three passes (x, y, z) from samples into out, through the buffer b;
// a and out may be the same array.
template <class Out>
void blurThreePasses(const std::uint16_t* samples, Out* a, Out* b, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                     const std::vector<float> kernels[3], const int radius[3])
{
    const std::size_t count = std::size_t(dx) * dy * dz;
    const std::size_t rows = std::size_t(dy) * dz;
    const std::size_t plane = std::size_t(dx) * dy;
    splitAcrossThreads(
        rows, count, [&](std::size_t r0, std::size_t r1) { blurPassX(samples, a, r0, r1, dx, kernels[0], radius[0]); });
    splitAcrossThreads(dz, count, [&](std::size_t z0, std::size_t z1) {
        blurPass(a, b, z0, z1, dy, dx, 0, dx, kernels[1], radius[1], false);
    });
    splitAcrossThreads(plane, count, [&](std::size_t i0, std::size_t i1) {
        blurPass(b, a, 0, 1, dz, plane, i0, i1, kernels[2], radius[2], true);
    });
}

std::vector<float> blurKernel(float sigma, int radius)
{
    std::vector<float> kernel;
    for (float c = static_cast<float>(-radius); c <= static_cast<float>(radius); c += 1.0f)
        kernel.push_back(static_cast<float>(std::exp(-(double(c) * c) / (2.0 * double(sigma) * sigma))
                                            / (2.5066282746310002 * sigma)));
    return kernel;
}

} // namespace

void millimetreBlurInVoxels(const float spacing[3], float sigmaMillimetres, float radiusMillimetres, float sigma[3],
                            int radius[3])
{
    for (int i = 0; i < 3; ++i) {
        const float side = std::isfinite(spacing[i]) && spacing[i] > 0.0f ? spacing[i] : 1.0f;
        sigma[i] = sigmaMillimetres / side;
        // The small margin keeps a reach of whole voxels (4 mm at 1 mm) from
        // rounding up to one more.
        radius[i] = std::max(1, static_cast<int>(std::ceil(radiusMillimetres / side - 1e-4f)));
    }
}

float gaussianBlurGain(float sigma, int radius)
{
    float sum = 0.0f;
    for (float w : blurKernel(sigma, radius))
        sum += w;
    return sum;
}

std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                  float sigma, int radius)
{
    const float sigmas[3] = {sigma, sigma, sigma};
    const int radii[3] = {radius, radius, radius};
    return gaussianBlurVolume(samples, dx, dy, dz, sigmas, radii);
}

std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                  const float sigma[3], const int radius[3])
{
    const std::size_t count = std::size_t(dx) * dy * dz;
    if (count == 0 || radius[0] < 0 || radius[1] < 0 || radius[2] < 0)
        return new std::uint16_t[count](); // empty, or all zero for an empty kernel
    std::uint16_t* a = new std::uint16_t[count];
    const std::vector<float> kernels[3]
        = {blurKernel(sigma[0], radius[0]), blurKernel(sigma[1], radius[1]), blurKernel(sigma[2], radius[2])};
    std::vector<std::uint16_t> b(count);
    blurThreePasses(samples, a, b.data(), dx, dy, dz, kernels, radius);
    return a;
}

std::vector<float> gaussianBlurVolumeExact(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy,
                                           std::uint16_t dz, const float sigma[3], const int radius[3])
{
    const std::size_t count = std::size_t(dx) * dy * dz;
    std::vector<float> a(count, 0.0f);
    if (count == 0 || radius[0] < 0 || radius[1] < 0 || radius[2] < 0)
        return a;
    std::vector<float> kernels[3];
    for (int i = 0; i < 3; ++i) {
        kernels[i] = blurKernel(sigma[i], radius[i]);
        float sum = 0.0f;
        for (float w : kernels[i])
            sum += w;
        for (float& w : kernels[i])
            w /= sum;
    }
    std::vector<float> b(count);
    blurThreePasses(samples, a.data(), b.data(), dx, dy, dz, kernels, radius);
    return a;
}

void smoothProfile(std::vector<float>& profile)
{
    static const float weights[7] = {0.006f, 0.061f, 0.242f, 0.383f, 0.242f, 0.061f, 0.006f};
    const int n = static_cast<int>(profile.size());
    std::vector<float> out(profile.size(), 0.0f);
    for (int o = 0; o < n; ++o) {
        float sum = 0.0f;
        for (int j = o - 3; j <= o + 3; ++j)
            if (j >= 0 && j < n)
                sum += profile[j] * weights[j - o + 3];
        out[o] = sum;
    }
    profile.swap(out);
}

void findPeaksAndValleys(const std::vector<float>& profile, std::vector<int>& peaks, std::vector<int>& valleys)
{
    peaks.clear();
    valleys.clear();
    bool fresh = true;
    bool rising = false;
    bool falling = false;
    const int n = static_cast<int>(profile.size());
    for (int i = 1; i + 1 < n; ++i) {
        const float p = profile[i - 1];
        const float c = profile[i];
        const float q = profile[i + 1];
        if (fresh) {
            if (c > p) {
                falling = false;
                if (c > q) {
                    peaks.push_back(i);
                    rising = true;
                } else {
                    rising = true;
                    fresh = false;
                }
            } else if (c < p) {
                if (q > c) {
                    valleys.push_back(i);
                    falling = true;
                    rising = false;
                } else {
                    falling = true;
                    rising = false;
                    fresh = false;
                }
            } else {
                rising = false;
                falling = false;
            }
        } else if (rising && c > q && c >= p) {
            peaks.push_back(i);
            fresh = true;
        } else if (falling && q > c && p >= c) {
            valleys.push_back(i);
            fresh = true;
        }
    }
}

void findMinimum(const std::vector<float>& profile, const std::vector<int>& indices, int& minValue, int& minIndex)
{
    minValue = 100000000;
    minIndex = -1;
    for (int k : indices) {
        if (k < 0 || k >= static_cast<int>(profile.size()))
            continue;
        if (static_cast<float>(minValue) > profile[k]) {
            minIndex = k;
            minValue = static_cast<int>(profile[k]);
        }
    }
}
