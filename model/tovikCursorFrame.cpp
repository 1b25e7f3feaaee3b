/*
 * Scales a volume's box so that its longest side spans -1 to 1, and converts cursor points to
 * voxels and millimetres. The constructor derives the factors once; toVoxel applies them per axis,
 * and voxelAt, toMillimetres and distance all build on it.
 */
#include "tovikCursorFrame.h"

#include <algorithm>
#include <cmath>

tovikCursorFrame::tovikCursorFrame(const int dimensions[3], const double spacing[3])
{
    double extents[3];
    for (int i = 0; i < 3; ++i) {
        m_dims[i] = dimensions[i];
        m_spacing[i] = spacing[i];
        extents[i] = double(dimensions[i]) * spacing[i];
        if (std::isfinite(extents[i]))
            m_largest = std::max(m_largest, extents[i]);
    }
    if (!(m_largest > 0.0 && std::isfinite(m_largest))) {
        m_largest = 0.0;
        // Leaves scale 1 and half voxel 0 from the member initialisers, which the conversions
        // recognise as no extent.
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // With 256 x 256 x 100 voxels of 1 x 1 x 2 mm the extents are 256, 256 and 200, so z gets
        // scale 0.78125 and half voxel 2 / 256 = 0.0078125.
        m_scale[i] = extents[i] / m_largest;
        m_half[i] = spacing[i] / m_largest;
    }
}

double tovikCursorFrame::voxelOnAxis(double c, double f, double h)
{
    if (!(h > 0.0))
        return 0.0;
    // On that z axis c = 0 gives 0.78125 / 0.015625 - 0.5 = 49.5, the middle of 100 voxels.
    return (c + f) / (2.0 * h) - 0.5;
}

double tovikCursorFrame::coordinateOnAxis(double voxel, double f, double h)
{
    return (2.0 * voxel + 1.0) * h - f;
}

vmath::Vector4f tovikCursorFrame::scaleFactors() const
{
    return vmath::Vector4f(float(m_scale[0]), float(m_scale[1]), float(m_scale[2]), 1.0f);
}

vmath::Vector3f tovikCursorFrame::halfVoxels() const
{
    return vmath::Vector3f(float(m_half[0]), float(m_half[1]), float(m_half[2]));
}

std::array<double, 3> tovikCursorFrame::toVoxel(const float cursor[3]) const
{
    std::array<double, 3> v;
    for (int i = 0; i < 3; ++i)
        v[i] = voxelOnAxis(cursor[i], m_scale[i], m_half[i]);
    return v;
}

std::array<int, 3> tovikCursorFrame::voxelAt(const float cursor[3]) const
{
    const std::array<double, 3> v = toVoxel(cursor);
    std::array<int, 3> k;
    for (int i = 0; i < 3; ++i) {
        // The far face rounds to index 100 of 100 voxels, so it is capped at 99. The cap precedes
        // the cast to int, which huge values would overflow.
        const double nearest = std::floor(v[i] + 0.5);
        // Not a number names the first voxel.
        k[i] = nearest >= 0.0 ? int(std::min(nearest, double(std::max(m_dims[i] - 1, 0)))) : 0;
    }
    return k;
}

std::array<double, 3> tovikCursorFrame::toMillimetres(const float cursor[3]) const
{
    const std::array<double, 3> v = toVoxel(cursor);
    std::array<double, 3> p;
    // Adding 0.5 moves the zero from the first voxel's centre to the volume's corner.
    for (int i = 0; i < 3; ++i)
        p[i] = m_half[i] > 0.0 ? (v[i] + 0.5) * m_spacing[i] : 0.0;
    return p;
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
