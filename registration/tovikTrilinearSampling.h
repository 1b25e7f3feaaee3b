#ifndef TOVIKTRILINEARSAMPLING_H
#define TOVIKTRILINEARSAMPLING_H

#include <algorithm>

// Trilinear interpolation in single precision at voxel coordinates
// (fx, fy, fz) of a width x height x depth block (x fastest). Coordinates
// below 0 count as 0 and beyond the last voxel as the last voxel; a
// neighbour beyond the last voxel of an axis is that last voxel.
template <typename T>
inline float trilinearClamped(const T* data, int width, int height, int depth, float fx, float fy, float fz)
{
    const float nfx = fx < 0 ? 0.0f : (fx > float(width - 1) ? float(width - 1) : fx);
    const float nfy = fy < 0 ? 0.0f : (fy > float(height - 1) ? float(height - 1) : fy);
    const float nfz = fz < 0 ? 0.0f : (fz > float(depth - 1) ? float(depth - 1) : fz);
    const int x = int(nfx), y = int(nfy), z = int(nfz);
    const float dx = nfx - float(x), dy = nfy - float(y), dz = nfz - float(z);
    const int nx = std::min(x + 1, width - 1);
    const int ny = std::min(y + 1, height - 1);
    const int nz = std::min(z + 1, depth - 1);
    const long wh = long(width) * height;
    auto at = [&](int i, int j, int k) { return float(data[i + long(width) * j + wh * k]); };
    const float Iccc = at(x, y, z), Incc = at(nx, y, z), Icnc = at(x, ny, z), Innc = at(nx, ny, z);
    const float Iccn = at(x, y, nz), Incn = at(nx, y, nz), Icnn = at(x, ny, nz), Innn = at(nx, ny, nz);
    const float Ixcc = Iccc + dx * (Incc - Iccc);
    const float Ixnc = Icnc + dx * (Innc - Icnc);
    const float Ixcn = Iccn + dx * (Incn - Iccn);
    const float Ixnn = Icnn + dx * (Innn - Icnn);
    const float Ixyc = Ixcc + dy * (Ixnc - Ixcc);
    const float Ixyn = Ixcn + dy * (Ixnn - Ixcn);
    return Ixyc + dz * (Ixyn - Ixyc);
}

#endif
