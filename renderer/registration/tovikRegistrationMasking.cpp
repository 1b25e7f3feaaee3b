/*
 * Provides the geometry for depth views of a volume and clears the samples in front of the surface
 * those depths describe. depthView and depthProjection place the volume's box in a view, and
 * rayStep bounds the sampling distance. clearInFront then takes one depth per pixel, as a fraction
 * of the volume's length along the view, and zeroes that part of the pixel's line of samples in
 * place. Samples are only ever set to zero, so the clearings of several views add up.
 */
#include "tovikRegistrationMasking.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>

namespace tovikRegistrationMasking {

// Degrees about x, y and z, in the order viewRotation takes them.
const float kViewAngles[6][3] = {{0, 90, 0}, {180, 90, 0}, {270, 180, 0}, {90, 0, 0}, {0, 0, 0}, {0, 180, 0}};

namespace {

// The 3 x 3 matrix of rows r into the upper-left block of a Matrix4f.
vmath::Matrix4f fromRows(const double r[3][3])
{
    vmath::Matrix4f m;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.data[4 * col + row] = static_cast<float>(r[row][col]);
    return m;
}

void multiply(const double a[3][3], const double b[3][3], double out[3][3])
{
    // The product is gathered in t first, so out may be the same array as a or b; viewRotation
    // relies on this.
    double t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = t[r][c];
}

} // namespace

vmath::Matrix4f viewRotation(const float angles[3])
{
    const double k = 3.14159265358979323846 / 180.0;
    const double a = angles[0] * k, b = angles[1] * k, c = angles[2] * k;
    // With these signs a = 90 degrees takes +y to -z. In the product rx ry rz the z rotation acts
    // on a point first.
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}};
    const double rz[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double r[3][3];
    multiply(rx, ry, r);
    multiply(r, rz, r);
    // Round the products of exact quarter turns to exact 0 and 1, so that
    // the views hit pixel centres exactly.
    for (auto& row : r)
        for (double& v : row)
            if (std::fabs(v) < 1e-12)
                v = 0.0;
    return fromRows(r);
}

vmath::Matrix4f depthView(const float angles[3], const float halfExtents[4], int axisU, int axisV, int depthAxis)
{
    const vmath::Matrix4f back
        = vmath::Matrix4f::createTranslation(halfExtents[axisU], halfExtents[axisV], halfExtents[depthAxis], 1.0f);
    const vmath::Matrix4f centre
        = vmath::Matrix4f::createTranslation(-halfExtents[0], -halfExtents[1], -halfExtents[2], 1.0f);
    // The box 0 .. extent is centred on the origin, turned, and shifted back by the half extents
    // in the view's axis order, so after a matching quarter turn it starts at 0 again. Half
    // extents (0.5, 0.25, 0.125) with axes 0, 2, 1 shift back by (0.5, 0.125, 0.25).
    return back * viewRotation(angles) * centre;
}

vmath::Matrix4f depthProjection(const float extents[4], int axisU, int axisV, int depthAxis)
{
    const double l = 0.0, r = extents[axisU], b = 0.0, t = extents[axisV];
    // An orthographic depth range looking down -z, widened by 0.0001 of the extent at both ends so
    // that the box's end faces are not clipped. The face at z = extent lands near -0.9998 and the
    // one at z = 0 near 0.9998, so larger z is nearer.
    const double n = -(extents[depthAxis] + 0.0001 * extents[depthAxis]);
    const double f = 0.0001 * extents[depthAxis];
    vmath::Matrix4f m;
    m.data[0] = static_cast<float>(2.0 / (r - l));
    m.data[5] = static_cast<float>(2.0 / (t - b));
    m.data[10] = static_cast<float>(-2.0 / (f - n));
    m.data[12] = static_cast<float>(-(r + l) / (r - l));
    m.data[13] = static_cast<float>(-(t + b) / (t - b));
    m.data[14] = static_cast<float>(-(f + n) / (f - n));
    return m;
}

float rayStep(const float extents[4], const std::uint16_t dims[3])
{
    // 0.005 is the upper bound; an axis lowers it to half a voxel where that is smaller. Extent 1
    // over 512 samples gives about 0.00098, while extent 0.5 over 40 gives 0.00625 and leaves
    // 0.005. Axes without samples or extent are passed over.
    float step = 0.005f;
    for (int i = 0; i < 3; ++i)
        if (dims[i] > 0 && extents[i] > 0.0f)
            step = std::min(step, 0.5f * extents[i] / static_cast<float>(dims[i]));
    return step;
}

View viewOf(int view, const std::uint16_t dims[3])
{
    switch (view) {
    case 0:
        return {0, 1, 2, 1, dims[0], dims[1]};
    case 1:
        return {0, 2, 1, 0, dims[0], dims[2]};
    // Takes view 2 and every other value.
    default:
        return {0, 2, 1, 1, dims[0], dims[2]};
    }
}

void clearInFront(int view, const float* depth, const std::uint16_t dims[3], std::uint16_t* samples, std::ostream& out,
                  std::ostream& err)
{
    const View v = viewOf(view, dims);
    // Widened before multiplying, since the product of three 16-bit sizes can exceed an int.
    const std::size_t dx = dims[0], dy = dims[1], dz = dims[2];
    const std::size_t total = dx * dy * dz;
    const std::size_t along = view == 0 ? dz : dy;
    for (int i = 0; i < v.height; ++i)
        for (int j = 0; j < v.width; ++j) {
            float d = depth[static_cast<std::size_t>(i) * static_cast<std::size_t>(v.width) + j];
            // A depth that is not finite clears the pixel's whole line.
            if (!std::isfinite(d))
                d = 1.0f;
            const double product = static_cast<double>(along) * static_cast<double>(d);
            // Truncation keeps the sample the surface falls in: 100 samples at depth 0.257 give n
            // = 25, so samples 0 to 24 are cleared and 25 stays.
            long long n = product <= 0.0 ? 0 : static_cast<long long>(product);
            if (n > static_cast<long long>(along)) {
                out << view << "depthBuffer3D[" << j << "," << i << "]:" << n << std::endl;
                n = static_cast<long long>(along);
            }
            for (long long k = 0; k < n; ++k) {
                const std::size_t kk = static_cast<std::size_t>(k);
                const std::size_t jj = static_cast<std::size_t>(j), ii = static_cast<std::size_t>(i);
                std::size_t index;
                // The pixel column runs against x in views 0 and 1, so with dx = 4 column 0 is x =
                // 3. View 0 walks up z; view 1 walks y down from dy - 1, and the remaining case
                // walks it up from 0. These directions must agree with the views the depths were
                // made in, or the wrong side is cleared.
                if (view == 0)
                    index = dx * dy * kk + dx * ii + (dx - 1 - jj);
                else if (view == 1)
                    index = dx * dy * ii + dx * (dy - 1 - kk) + (dx - 1 - jj);
                else
                    index = dx * dy * ii + dx * kk + jj;
                if (index >= total) {
                    if (view == 0)
                        err << "fora ix " << j << " iy " << i << " iz " << k << " max_z " << n << std::endl;
                    continue;
                }
                samples[index] = 0;
            }
        }
}

} // namespace tovikRegistrationMasking
