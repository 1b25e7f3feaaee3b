#include "tovikProfileFunctions.h"

#include <cmath>
#include <cstddef>

namespace {

// One pass along the axis with the given stride and length; `round` selects
// rounding (half away from zero) instead of truncation.
void blurPass(const std::uint16_t* in, std::uint16_t* out, std::size_t count,
              std::size_t stride, std::size_t length, const std::vector<float>& kernel,
              int radius, bool round)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t position = (i / stride) % length;
        float sum = 0.0f;
        for (int c = -radius; c <= radius; ++c) {
            const long p = static_cast<long>(position) + c;
            if (p < 0 || p >= static_cast<long>(length))
                continue;
            sum += in[i + static_cast<std::ptrdiff_t>(c) * static_cast<std::ptrdiff_t>(stride)] *
                   kernel[c + radius];
        }
        float value = round ? std::round(sum) : std::trunc(sum);
        // Only a kernel whose weights add up to more than 1 (sigma well
        // below 1) can leave the 16-bit range; clamp rather than wrap.
        if (value < 0.0f)
            value = 0.0f;
        if (value > 65535.0f)
            value = 65535.0f;
        out[i] = static_cast<std::uint16_t>(value);
    }
}

} // namespace

std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx,
                                  std::uint16_t dy, std::uint16_t dz, float sigma, int radius)
{
    const std::size_t count = std::size_t(dx) * dy * dz;
    std::uint16_t* a = new std::uint16_t[count]();
    if (count == 0)
        return a;
    if (radius < 0)
        return a;
    std::vector<float> kernel;
    for (float c = static_cast<float>(-radius); c <= static_cast<float>(radius); c += 1.0f)
        kernel.push_back(static_cast<float>(
            std::exp(-(double(c) * c) / (2.0 * double(sigma) * sigma)) /
            (2.5066282746310002 * sigma)));
    std::uint16_t* b = new std::uint16_t[count];
    blurPass(samples, a, count, 1, dx, kernel, radius, false);
    blurPass(a, b, count, dx, dy, kernel, radius, false);
    blurPass(b, a, count, std::size_t(dx) * dy, dz, kernel, radius, true);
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

void findPeaksAndValleys(const std::vector<float>& profile, std::vector<int>& peaks,
                         std::vector<int>& valleys)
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

void findMinimum(const std::vector<float>& profile, const std::vector<int>& indices,
                 int& minValue, int& minIndex)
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
