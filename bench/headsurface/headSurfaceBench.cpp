// The reformatting chain on the real head of mricron-data (181 x 217 x 181,
// 1 mm) padded to 256^3: blur, head surface, meninges fit, automatic
// layers; times next to the target and the peak memory.

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikProfileFunctions.h"
#include "tovikTime.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

int main()
{
    const char* head = "/usr/share/mricron/templates/ch2.nii.gz";
    const std::string raw = "/tmp/tovik-bench-ch2.raw";
    const std::string command = "/usr/bin/python3 -c \"import nibabel as nib, numpy as np; "
                                "d = np.asarray(nib.load('"
        + std::string(head) + "').dataobj); open('" + raw + "', 'wb').write(d.astype('<u2').tobytes(order='F'))\"";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot read %s (python3-nibabel, mricron-data)\n", head);
        return 1;
    }
    const int sx = 181, sy = 217, sz = 181, n = 256;
    std::vector<std::uint16_t> source(size_t(sx) * sy * sz);
    std::ifstream in(raw, std::ios::binary);
    in.read(reinterpret_cast<char*>(source.data()), std::streamsize(2 * source.size()));
    if (!in) {
        std::fprintf(stderr, "short read of %s\n", raw.c_str());
        return 1;
    }
    // Centred in a 256^3 volume of 1 mm voxels.
    std::uint16_t* samples = new std::uint16_t[size_t(n) * n * n]();
    const int ox = (n - sx) / 2, oy = (n - sy) / 2, oz = (n - sz) / 2;
    for (int z = 0; z < sz; ++z)
        for (int y = 0; y < sy; ++y)
            for (int x = 0; x < sx; ++x)
                samples[(x + ox) + size_t(n) * ((y + oy) + size_t(n) * (z + oz))]
                    = source[x + size_t(sx) * (y + size_t(sy) * z)];
    tovikAcquisition volume;
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, n);
        volume.setPixelSpacing(i, 1.0);
    }
    volume.setData(samples);
    volume.setDataSize(size_t(2) * n * n * n);

    const double t0 = getTimeSeconds();
    std::unique_ptr<std::uint16_t[]> blurred(gaussianBlurVolume(samples, n, n, n, 2.0f, 4));
    const double t1 = getTimeSeconds();
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(volume, oz + 60, 40, false));
    const double t2 = getTimeSeconds();
    if (!mesh) {
        std::fprintf(stderr, "no head surface\n");
        return 1;
    }
    int thickness = 0;
    builder.fitMeninges(volume, *mesh, thickness, true);
    const double t3 = getTimeSeconds();
    std::vector<std::vector<float>> triangles(HeadSurfaceBuilder::kLayerCapacity);
    std::vector<std::vector<float>> loops(HeadSurfaceBuilder::kLayerCapacity);
    std::unique_ptr<tovikHalfMesh> again(builder.buildHeadSurface(volume, oz + 60, 40, false));
    const double t4 = getTimeSeconds();
    const int layers = builder.buildAutomaticLayers(volume, *again, triangles.data(), loops.data(), thickness, true);
    const double t5 = getTimeSeconds();

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("real head padded to %d^3, 1 mm (%d layers, dura %d mm)\n", n, layers, thickness);
    std::printf("%-40s %10s\n", "", "tovik (s)");
    std::printf("%-40s %10.3f\n", "blur (sigma 2, radius 4)", t1 - t0);
    std::printf("%-40s %10.3f\n", "head surface", t2 - t1);
    std::printf("%-40s %10.3f\n", "meninges fit (own blur included)", t3 - t2);
    std::printf("%-40s %10.3f\n", "automatic layers (fit included)", t5 - t4);
    std::printf("%-40s %10.3f   target < 2.0\n", "whole chain (surface + layers)", (t2 - t1) + (t5 - t4));
    std::printf("%-40s %10.1f MB\n", "peak memory", usage.ru_maxrss / 1024.0);
    return 0;
}
