#include "tovikCursorFrame.h"

#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>

namespace {
void readGeometry(const tovikAcquisition& volume, int dims[3], double spacing[3])
{
    for (std::uint16_t i = 0; i < 3; ++i) {
        dims[i] = volume.getDimensions(i);
        spacing[i] = volume.getPixelSpacing(i);
    }
}
}

tovikCursorFrame::tovikCursorFrame(const tovikAcquisition& volume)
{
    int d[3];
    double s[3];
    readGeometry(volume, d, s);
    *this = tovikCursorFrame(d, s);
}

tovikCursorFrame::tovikCursorFrame(const int dimensions[3], const double spacingIn[3])
{
    double extents[3];
    for (int i = 0; i < 3; ++i) {
        dims[i] = dimensions[i];
        spacing[i] = spacingIn[i];
        extents[i] = double(dimensions[i]) * spacingIn[i];
        if (std::isfinite(extents[i]))
            largest = std::max(largest, extents[i]);
    }
    if (!(largest > 0.0 && std::isfinite(largest))) {
        largest = 0.0;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        scale[i] = extents[i] / largest;
        half[i] = spacing[i] / largest;
    }
}

double tovikCursorFrame::voxelOnAxis(double c, double f, double h)
{
    if (!(h > 0.0))
        return 0.0;
    return (c + f) / (2.0 * h) - 0.5;
}

double tovikCursorFrame::coordinateOnAxis(double voxel, double f, double h)
{
    return (2.0 * voxel + 1.0) * h - f;
}

std::array<double, 3> tovikCursorFrame::toVoxel(const float cursor[3]) const
{
    std::array<double, 3> v;
    for (int i = 0; i < 3; ++i)
        v[i] = voxelOnAxis(cursor[i], scale[i], half[i]);
    return v;
}

std::array<int, 3> tovikCursorFrame::voxelAt(const float cursor[3]) const
{
    const std::array<double, 3> v = toVoxel(cursor);
    std::array<int, 3> k;
    for (int i = 0; i < 3; ++i) {
        const double nearest = std::floor(v[i] + 0.5);
        // Not a number names the first voxel.
        k[i] = nearest >= 0.0 ? int(std::min(nearest, double(std::max(dims[i] - 1, 0)))) : 0;
    }
    return k;
}

std::array<double, 3> tovikCursorFrame::toMillimetres(const float cursor[3]) const
{
    const std::array<double, 3> v = toVoxel(cursor);
    std::array<double, 3> p;
    for (int i = 0; i < 3; ++i)
        p[i] = half[i] > 0.0 ? (v[i] + 0.5) * spacing[i] : 0.0;
    return p;
}

vmath::Vector3f tovikCursorFrame::fromVoxel(const std::array<double, 3>& voxel) const
{
    return vmath::Vector3f(float(coordinateOnAxis(voxel[0], scale[0], half[0])),
                           float(coordinateOnAxis(voxel[1], scale[1], half[1])),
                           float(coordinateOnAxis(voxel[2], scale[2], half[2])));
}

vmath::Vector3f tovikCursorFrame::fromMillimetres(const std::array<double, 3>& millimetres) const
{
    std::array<double, 3> v;
    for (int i = 0; i < 3; ++i)
        v[i] = spacing[i] > 0.0 ? millimetres[i] / spacing[i] - 0.5 : 0.0;
    return fromVoxel(v);
}

double tovikCursorFrame::distance(const vmath::Vector3f& a, const vmath::Vector3f& b) const
{
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    const std::array<double, 3> ma = toMillimetres(pa), mb = toMillimetres(pb);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (ma[i] - mb[i]) * (ma[i] - mb[i]);
    return std::sqrt(sum);
}
