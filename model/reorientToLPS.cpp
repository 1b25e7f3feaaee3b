/*
 * Turns a volume's samples and geometry into patient axis order in two stages. Mirroring comes
 * first and works in place, negating a direction row together with the samples it describes, while
 * the dominant axes are gathered into a code. If the three axes differ and are not yet in order,
 * the samples are then rewritten through a temporary copy, and dimensions, spacings and direction
 * rows are permuted the same way.
 */
#include "reorientToLPS.h"

#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

int dominantAxis(const double row[3])
{
    // Signs are dropped here and handled by the caller. A row of (0.7, -0.7, 0) passes neither
    // strict test and gives 2.
    const double x = std::fabs(row[0]), y = std::fabs(row[1]), z = std::fabs(row[2]);
    if (x > y && x > z)
        return 0;
    if (y > x && y > z)
        return 1;
    return 2;
}

const char* orientationLabel(std::uint8_t code)
{
    // The code packs the three axes in base 4: rows along x, z, y give 0 + 4 x 2 + 1 = 9, "LSP".
    switch (code) {
    case 9:
        return "LSP";
    case 18:
        return "PLS";
    case 24:
        return "PSL";
    case 33:
        return "SLP";
    case 36:
        return "SPL";
    default:
        return "";
    }
}

namespace {

bool samplesMatchGrid(const tovikAcquisition& a)
{
    // The cast widens the whole product, as the dimensions are 16-bit; dataSize counts bytes,
    // hence two per voxel below.
    const std::size_t voxels = std::size_t(a.dimensions[0]) * a.dimensions[1] * a.dimensions[2];
    return a.data && a.bitsAllocated == 16 && voxels > 0 && a.dataSize == 2 * voxels;
}

void negate(double row[3])
{
    for (int c = 0; c < 3; ++c)
        row[c] = -row[c];
}

void printRow(const char* name, const double v[3])
{
    std::cout << name << v[0] << "," << v[1] << "," << v[2] << ")" << std::endl;
}

} // namespace

int reorientToLPS(tovikAcquisition* acquisition)
{
    if (!acquisition)
        throw std::invalid_argument("reorientToLPS -> No volume given");
    tovikAcquisition& a = *acquisition;

    std::cout << "Reorient the samples in LPS-reference ..." << std::endl;
    if (!samplesMatchGrid(a)) {
        std::cerr << "reorientToLPS -> The samples are not 16-bit values matching the dimensions;"
                     " the volume is left unchanged."
                  << std::endl;
        return 1;
    }

    const std::size_t nx = a.dimensions[0], ny = a.dimensions[1], nz = a.dimensions[2];
    const std::size_t slice = nx * ny;
    std::uint16_t* samples = a.data;
    int d[3];
    std::uint8_t code = 0;

    // Voxel x: reverse every image row.
    d[0] = dominantAxis(a.dirCos[0]);
    code += 16 * d[0];
    if (a.dirCos[0][d[0]] < 0.0) {
        negate(a.dirCos[0]);
        for (std::size_t r = 0; r < ny * nz; ++r)
            std::reverse(samples + r * nx, samples + (r + 1) * nx);
    }

    // Voxel y: swap image rows top to bottom within every slice.
    d[1] = dominantAxis(a.dirCos[1]);
    code += 4 * d[1];
    if (a.dirCos[1][d[1]] < 0.0) {
        negate(a.dirCos[1]);
        for (std::size_t k = 0; k < nz; ++k) {
            std::uint16_t* s = samples + k * slice;
            // Stopping at ny / 2 swaps each pair once; with an odd ny the middle row stays put.
            for (std::size_t j = 0; j < ny / 2; ++j)
                std::swap_ranges(s + j * nx, s + (j + 1) * nx, s + (ny - 1 - j) * nx);
        }
    }

    // Voxel z: swap slices front to back, only for a positive origin component.
    d[2] = dominantAxis(a.dirCos[2]);
    code += d[2];
    // When the origin component is not positive, the row stays negative and the slices keep their
    // order, so row and samples still agree.
    if (a.dirCos[2][d[2]] < 0.0 && a.origin[d[2]] > 0.0) {
        negate(a.dirCos[2]);
        for (std::size_t k = 0; k < nz / 2; ++k)
            std::swap_ranges(samples + k * slice, samples + (k + 1) * slice, samples + (nz - 1 - k) * slice);
    }

    std::cout << "code = " << int(code) << std::endl;
    // Axes 0, 1, 2 give 0 + 4 + 2 = 6: nothing to permute, but any mirroring above has already
    // been applied.
    if (code == 6)
        return 1;

    const bool permutation = d[0] != d[1] && d[1] != d[2] && d[0] != d[2];
    if (permutation) {
        std::cout << orientationLabel(code) << std::endl;
        // p[a]: old axis that becomes new axis a.
        int p[3];
        // Inverts d. For code 24, d = {1, 2, 0} gives p = {2, 0, 1}, so the new x axis runs along
        // the old slices and the new dimensions are nz, nx, ny.
        for (int i = 0; i < 3; ++i)
            p[d[i]] = i;
        const std::size_t oldDims[3] = {nx, ny, nz};
        const std::size_t oldStride[3] = {1, nx, slice};
        const std::size_t n0 = oldDims[p[0]], n1 = oldDims[p[1]], n2 = oldDims[p[2]];
        const std::size_t s0 = oldStride[p[0]], s1 = oldStride[p[1]], s2 = oldStride[p[2]];

        // The rewrite fills the same buffer in a new order, so reading from it directly would pick
        // up samples already overwritten.
        const std::unique_ptr<std::uint16_t[]> copy(tovikAcquisition::newSamples(slice * nz));
        std::copy(samples, samples + slice * nz, copy.get());
        const std::uint16_t* old = copy.get();
        std::uint16_t* out = samples;
        for (std::size_t u2 = 0; u2 < n2; ++u2)
            for (std::size_t u1 = 0; u1 < n1; ++u1) {
                // The output is written contiguously while the source jumps by the old strides;
                // for code 24 neighbours along new x lie a whole slice apart.
                const std::uint16_t* src = old + u2 * s2 + u1 * s1;
                for (std::size_t u0 = 0; u0 < n0; ++u0)
                    *out++ = src[u0 * s0];
            }

        // Taken before the loop, since an axis set early may be the source of a later one.
        const std::uint16_t dims[3] = {a.dimensions[0], a.dimensions[1], a.dimensions[2]};
        const double spacing[3] = {a.pixelSpacing[0], a.pixelSpacing[1], a.pixelSpacing[2]};
        double rows[3][3];
        std::copy(&a.dirCos[0][0], &a.dirCos[0][0] + 9, &rows[0][0]);
        for (int axis = 0; axis < 3; ++axis) {
            a.setDimensions(std::uint16_t(axis), dims[p[axis]]);
            a.setPixelSpacing(std::uint16_t(axis), spacing[p[axis]]);
            std::copy(rows[p[axis]], rows[p[axis]] + 3, a.dirCos[axis]);
        }
    } else {
        std::cout << "The direction rows name no permutation of the patient axes;"
                     " only the mirroring was applied."
                  << std::endl;
    }

    printRow("reorientX: (", a.dirCos[0]);
    printRow("reorientY: (", a.dirCos[1]);
    printRow("reorientZ: (", a.dirCos[2]);
    printRow("reorientSpacings: (", a.pixelSpacing);
    std::cout << "reorientDims: (" << a.dimensions[0] << "," << a.dimensions[1] << "," << a.dimensions[2] << ")"
              << std::endl;
    return 1;
}
