// The reformatting chain on the real head of mricron-data (181 x 217 x 181,
// 1 mm), read by the program's own NIfTI import and centred in an n^3 volume
// (default 256; a smaller n crops): head surface, then automatic layers
// (meninges fit and its blur included); wall and processor times next to
// the target, and the peak memory.
//
// usage: bench_headsurface [n]

#include "HeadSurfaceBuilder.h"
#include "tovikBenchRealHead.h"
#include "tovikAcquisition.h"
#include "tovikTime.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(64, std::atoi(argv[1])) : 256;
    std::unique_ptr<tovikAcquisition> source = loadBenchRealHead("bench_headsurface");
    if (!source)
        return 1;
    const int s[3] = {source->getDimensions(0), source->getDimensions(1), source->getDimensions(2)};

    // Centred in the n^3 volume, same voxel size.
    std::uint16_t* samples = new std::uint16_t[size_t(n) * n * n]();
    const int o[3] = {(n - s[0]) / 2, (n - s[1]) / 2, (n - s[2]) / 2};
    const std::uint16_t* in = source->getData();
    for (int z = 0; z < s[2]; ++z)
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x) {
                const int X = x + o[0], Y = y + o[1], Z = z + o[2];
                if (X >= 0 && X < n && Y >= 0 && Y < n && Z >= 0 && Z < n)
                    samples[X + size_t(n) * (Y + size_t(n) * Z)] = in[x + size_t(s[0]) * (y + size_t(s[1]) * z)];
            }
    tovikAcquisition volume;
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, std::uint16_t(n));
        volume.setPixelSpacing(i, source->getPixelSpacing(i));
    }
    volume.setData(samples);
    volume.setDataSize(size_t(2) * n * n * n);
    source.reset();

    // Cut 60 slices above the lowest head slice, intensity threshold 40.
    const int cut = std::max(0, o[2] + 60), threshold = 40;
    HeadSurfaceBuilder builder;
    const double t0 = getTimeSeconds(), c0 = getProcessorSeconds();
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(volume, cut, threshold, false));
    const double t1 = getTimeSeconds(), c1 = getProcessorSeconds();
    if (!mesh) {
        std::fprintf(stderr, "no head surface\n");
        return 1;
    }
    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 0;
    const int layers = builder.buildAutomaticLayers(volume, *mesh, triangles.data(), loops.data(), thickness, true);
    const double t2 = getTimeSeconds(), c2 = getProcessorSeconds();

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("real head centred in %d^3, 1 mm (%d layers, dura %d mm)\n", n, layers, thickness);
    std::printf("%-40s %10s %14s %10s\n", "", "tovik (s)", "processor (s)", "target");
    std::printf("%-40s %10.3f %14.3f\n", "head surface", t1 - t0, c1 - c0);
    std::printf("%-40s %10.3f %14.3f\n", "automatic layers (fit included)", t2 - t1, c2 - c1);
    std::printf("%-40s %10.3f %14.3f %10s\n", "whole chain (surface + layers)", t2 - t0, c2 - c0, "< 0.5");
    std::printf("%-40s %10.1f MB\n", "peak memory", usage.ru_maxrss / 1024.0);
    return 0;
}
