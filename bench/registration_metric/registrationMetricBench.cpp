// Times one mutual-information evaluation (the built-in configuration:
// partial-volume filling, 256 x 256 bins, floating image resampled by 0.9)
// of a 256 x 256 x 180 pair with 1 to 12 worker threads, and prints the
// median of several runs per thread count next to the single-thread figure. Target: 8 threads at least 5 times faster than 1.
// The column cpu / wall is the process CPU time over the wall time of the run:
// when it stays near 1 with many threads, the machine gave this process
// about one core (other load, or a scheduler that shares CPU per session)
// and the wall-clock figures say nothing about the scaling.
// The digest is a hash of every bit of the joint histogram: a change to the
// filling that should keep the results must keep the digest of each thread
// count (the counts differ from each other, as every slab is summed on its
// own before the slabs are added together).
//
// With "head" the pair is the real head (181 x 217 x 181, 1 mm) against
// itself, turned and moved by a few millimetres and degrees: the whole-head
// case of the accuracy bench, with its large uniform background.
//
// Usage: bench_registration_metric [repetitions] [head] [largest thread count]
//        (defaults 7, the synthetic pair, 12)

#include "MIMetric.h"
#include "tovikBenchRealHead.h"
#include "RegistrationParameters.h"
#include "RigidTransform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// A head-like ellipsoid with texture over a noisy background, 16-bit range.
RegistrationImage<int> makeVolume(int W, int H, int D, double sx, double sy, double sz)
{
    RegistrationImage<int> img(W, H, D, sx, sy, sz);
    unsigned seed = 12345u;
    cimg_forXYZ(img, x, y, z)
    {
        seed = seed * 1664525u + 1013904223u;
        const double u = (x - W / 2.0) / (W / 2.4), v = (y - H / 2.0) / (H / 2.2), w = (z - D / 2.0) / (D / 2.3);
        const double r = u * u + v * v + w * w;
        const double noise = double(seed >> 24) / 255.0;
        img(x, y, z) = r < 1.0
            ? int(1500 + 900 * std::sin(9 * u + 4 * v) * std::cos(7 * w) + 600 * (1 - r) + 80 * noise)
            : int(60 * noise);
    }
    return img;
}

// FNV-1a over the bytes of every cell.
std::uint64_t digest(const cimg_library::CImg<double>& histogram)
{
    std::uint64_t h = 1469598103934665603ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(histogram.data());
    for (std::size_t i = 0; i < histogram.size() * sizeof(double); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool head = argc > 2 && std::string(argv[2]) == "head";
    const int largestCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 12;
    RegistrationImage<int> reference, floating;
    if (head) {
        const std::unique_ptr<tovikAcquisition> volume = loadBenchRealHead("bench_registration_metric");
        if (!volume)
            return 1;
        const int W = volume->getDimensions(0), H = volume->getDimensions(1), D = volume->getDimensions(2);
        reference.assign(unsigned(W), unsigned(H), unsigned(D), 1);
        reference.setSpacing(volume->getPixelSpacing(0), volume->getPixelSpacing(1), volume->getPixelSpacing(2));
        const std::uint16_t* samples = volume->getData();
        cimg_foroff(reference, i) reference[i] = int(samples[i]);
        floating = reference;
        floating.setSpacing(reference.spacing[0], reference.spacing[1], reference.spacing[2]);
    } else {
        reference = makeVolume(256, 256, 180, 0.9375, 0.9375, 1.0);
        floating = makeVolume(256, 256, 180, 0.9375, 0.9375, 1.0);
    }

    RegistrationParameters defaults;
    MIMetric preparer;
    preparer.configure(defaults);
    preparer.prepareImages(reference, floating); // bins, 0.9 resampling

    RigidTransform transform;
    transform.setCenter(reference.width() * reference.spacing[0] / 2, reference.height() * reference.spacing[1] / 2,
                        reference.depth() * reference.spacing[2] / 2);
    transform.setParameters({1.5, -2.0, 3.0, 0.5, -1.0, 2.0});

    std::printf("one MI evaluation, reference %dx%dx%d, floating %dx%dx%d after resampling\n", reference.width(),
                reference.height(), reference.depth(), floating.width(), floating.height(), floating.depth());
    std::printf("hardware threads: %u, repetitions per count: %d\n", std::thread::hardware_concurrency(), repetitions);
    std::printf("%8s %14s %12s %20s %12s %18s\n", "threads", "median (ms)", "vs 1 thread", "value", "cpu / wall",
                "histogram digest");
    double single = 0.0;
    for (int threads = 1; threads <= largestCount; ++threads) {
        RegistrationParameters p;
        p.setThreadCount(threads);
        p.setSamplingFactor(1.0); // the images are prepared already
        MIMetric metric;
        metric.configure(p);
        std::vector<double> times;
        double value = 0.0;
        const std::clock_t cpuBegin = std::clock();
        const auto wallBegin = std::chrono::steady_clock::now();
        for (int i = 0; i < repetitions; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            value = metric.evaluate(reference, floating, transform);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        }
        const double cpu = double(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
        const double m = median(times);
        if (threads == 1)
            single = m;
        std::printf("%8d %14.1f %11.2fx %20.17g %12.2f %18.16llx\n", threads, m, single / m, value, cpu / wall,
                    static_cast<unsigned long long>(digest(metric.getJointHistogram())));
    }
    std::printf("target: 8 threads at least 5.00x faster than 1\n");
    return 0;
}
