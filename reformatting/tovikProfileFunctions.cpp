#include "tovikProfileFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// The pass along the axis of the given length, the volume seen as
// `outer` blocks of `length` rows of `stride` contiguous samples. Rows are
// accumulated whole, taps in ascending order, so every voxel gets exactly
// the single-precision sum of its taps (out-of-range taps skipped) while the
// inner loop runs over contiguous memory.
void blurPass(const std::uint16_t* in, std::uint16_t* out, std::size_t outer, std::size_t length, std::size_t stride,
              const std::vector<float>& kernel, int radius, bool round)
{
    std::vector<float> acc(stride);
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t p = 0; p < length; ++p) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int c = -radius; c <= radius; ++c) {
                const long q = static_cast<long>(p) + c;
                if (q < 0 || q >= static_cast<long>(length))
                    continue;
                const std::uint16_t* row = in + (o * length + std::size_t(q)) * stride;
                const float w = kernel[c + radius];
                for (std::size_t i = 0; i < stride; ++i)
                    acc[i] += row[i] * w;
            }
            std::uint16_t* target = out + (o * length + p) * stride;
            for (std::size_t i = 0; i < stride; ++i)
                target[i] = toSample(acc[i], round);
        }
}

// The pass along x (contiguous): taps inside each row of dx samples.
void blurPassX(const std::uint16_t* in, std::uint16_t* out, std::size_t rows, std::size_t dx,
               const std::vector<float>& kernel, int radius)
{
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint16_t* row = in + r * dx;
        std::uint16_t* target = out + r * dx;
        for (std::size_t x = 0; x < dx; ++x) {
            float sum = 0.0f;
            for (int c = -radius; c <= radius; ++c) {
                const long q = static_cast<long>(x) + c;
                if (q >= 0 && q < static_cast<long>(dx))
                    sum += row[q] * kernel[c + radius];
            }
            target[x] = toSample(sum, false);
        }
    }
}

} // namespace

std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                  float sigma, int radius)
{
    const std::size_t count = std::size_t(dx) * dy * dz;
    if (count == 0 || radius < 0)
        return new std::uint16_t[count](); // empty, or all zero for an empty kernel
    std::uint16_t* a = new std::uint16_t[count];
    std::vector<float> kernel;
    for (float c = static_cast<float>(-radius); c <= static_cast<float>(radius); c += 1.0f)
        kernel.push_back(static_cast<float>(std::exp(-(double(c) * c) / (2.0 * double(sigma) * sigma))
                                            / (2.5066282746310002 * sigma)));
    std::uint16_t* b = new std::uint16_t[count];
    blurPassX(samples, a, std::size_t(dy) * dz, dx, kernel, radius);
    blurPass(a, b, dz, dy, dx, kernel, radius, false);
    blurPass(b, a, 1, dz, std::size_t(dx) * dy, kernel, radius, true);
    delete[] b;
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
