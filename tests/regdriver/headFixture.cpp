/*
 * Makes pairs of head volumes related by a known rigid motion and measures how far a registration
 * result lies from that motion. A template is loaded, may be shrunk, blurred and remapped in
 * intensity, and is then resampled through a Rigid onto a new grid. The same Rigid feeds
 * resampleMoved and movedTruth, so the error is only meaningful when both get the same motion and
 * the same grid spacing. Rigid and sample work in millimetres, the forward matrix and
 * unstoredIndex in voxel indices, and spacing converts between the two. No state is kept between
 * calls.
 */
#include "headFixture.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace headfixture {

namespace {

const double kPi = 3.141592653589793;

// The turn by `degrees` about the unit axis u (right hand), by Rodrigues'
// formula R = I + sin(a) K + (1 - cos(a)) K^2, K the cross-product matrix of
// u; row order.
void turnAbout(const double u[3], double degrees, double r[9])
{
    // c holds 1 - cos(a), not the cosine. For 90 degrees about z, s and c are both 1 and the
    // result is the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which takes x to y.
    const double a = degrees * kPi / 180, s = std::sin(a), c = 1 - std::cos(a);
    const double k[9] = {0, -u[2], u[1], u[2], 0, -u[0], -u[1], u[0], 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double k2 = 0.0;
            for (int m = 0; m < 3; ++m)
                k2 += k[3 * i + m] * k[3 * m + j];
            r[3 * i + j] = (i == j ? 1.0 : 0.0) + s * k[3 * i + j] + c * k2;
        }
}

void multiply3(const double a[9], const double b[9], double out[9])
{
    // The product is built in a temporary because Rigid::rotation passes the same array as a and
    // out; writing straight to out would spoil entries still to be read.
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::copy(t, t + 9, out);
}

} // namespace

float Volume::sample(double x, double y, double z) const
{
    const double fx = x / spacing[0], fy = y / spacing[1], fz = z / spacing[2];
    // Written as a negated "inside" test so that a NaN coordinate also yields 0. The last voxel
    // centre itself still counts as inside.
    if (!(fx >= 0 && fy >= 0 && fz >= 0 && fx <= dims[0] - 1 && fy <= dims[1] - 1 && fz <= dims[2] - 1))
        return 0.0f;
    // The lower corner stops at dims - 2 so that i + 1 stays in the grid, which takes at least two
    // voxels per axis. With 181 voxels, fx = 180 gives i = 179 and u = 1, the last voxel's own
    // value.
    const int i = std::min(int(fx), dims[0] - 2), j = std::min(int(fy), dims[1] - 2),
              k = std::min(int(fz), dims[2] - 2);
    const double u = fx - i, v = fy - j, w = fz - k;
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double c00 = lerp(at(i, j, k), at(i + 1, j, k), u);
    const double c10 = lerp(at(i, j + 1, k), at(i + 1, j + 1, k), u);
    const double c01 = lerp(at(i, j, k + 1), at(i + 1, j, k + 1), u);
    const double c11 = lerp(at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1), u);
    return float(lerp(lerp(c00, c10, v), lerp(c01, c11, v), w));
}

float Volume::maximum() const
{
    return voxels.empty() ? 0.0f : *std::max_element(voxels.begin(), voxels.end());
}

// On the final size failure, out already has the new dims and spacing but still its former voxels,
// so use it only after a true return.
bool loadMniHead(Volume& out, std::string& error)
{
    const char* path = "/usr/share/mricron/templates/ch2.nii.gz";
    gzFile file = gzopen(path, "rb");
    if (!file) {
        error = std::string("cannot open ") + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[1 << 16];
    for (;;) {
        const int n = gzread(file, buffer, sizeof buffer);
        // A read error ends the loop just as the end of the file does; data that came up short is
        // then caught by the size checks below.
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    gzclose(file);
    // 352 bytes are the 348-byte header plus four extension bytes. Passing this test also keeps
    // every fixed header offset read below within the buffer.
    if (bytes.size() < 352) {
        error = "short file";
        return false;
    }
    // Copying the bytes avoids misaligned access. The value is taken in the host's byte order.
    auto i16 = [&](size_t at) {
        std::int16_t v;
        std::memcpy(&v, &bytes[at], 2);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    std::int32_t headerSize;
    std::memcpy(&headerSize, &bytes[0], 4);
    // The header size doubles as a byte-order check, since a swapped file would not read as 348.
    // The four compared magic bytes include the terminating zero.
    if (headerSize != 348 || std::memcmp(&bytes[344], "n+1", 4) != 0 || i16(70) != 2) {
        error = "not a little-endian single-file NIfTI-1 of unsigned bytes";
        return false;
    }
    // Offsets 42 and 80 are the x entries of the NIfTI dimension and voxel size arrays, whose
    // first entries hold other data. For y (k = 1) the reads are at 44 and 84.
    for (int k = 0; k < 3; ++k) {
        out.dims[k] = i16(42 + 2 * k);
        out.spacing[k] = f32(80 + 4 * k);
    }
    // The header stores the data offset as a float; anything below 352 would point into the
    // header, so it is raised to that.
    const size_t offset = size_t(std::max(352.0f, f32(108)));
    if (bytes.size() < offset + out.count()) {
        error = "fewer voxels than the header says";
        return false;
    }
    out.voxels.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + out.count()));
    return true;
}

namespace {

// Shrinks one axis by f: new voxel i lies where old voxel i f lies and holds
// the mean of the old voxels within f/2 of it (half weight at the ends when f
// is even; indices clamped at the borders).
Volume shrinkAxis(const Volume& s, int axis, int f)
{
    if (f <= 1)
        return s;
    Volume d = s;
    // Counts the multiples of f that are valid old indices: 181 voxels shrunk by 2 give 180 / 2 +
    // 1 = 91, the last one centred on old voxel 180.
    d.dims[axis] = (s.dims[axis] - 1) / f + 1;
    d.spacing[axis] = s.spacing[axis] * f;
    d.voxels.assign(d.count(), 0.0f);
    const int half = f / 2;
    for (int k = 0; k < d.dims[2]; ++k)
        for (int j = 0; j < d.dims[1]; ++j)
            for (int i = 0; i < d.dims[0]; ++i) {
                int idx[3] = {i, j, k};
                const int centre = idx[axis] * f;
                double sum = 0.0, weight = 0.0;
                for (int t = -half; t <= half; ++t) {
                    // The weights add up to f either way: 0.5, 1, 0.5 for f = 2 and 1, 1, 1 for f
                    // = 3. Half weights keep an even window symmetric about its centre, so the
                    // image does not shift.
                    const double w = (f % 2 == 0 && (t == -half || t == half)) ? 0.5 : 1.0;
                    int src[3] = {i, j, k};
                    // Clamping counts the border voxel again. With f = 2, new voxel 0 is (1.5
                    // old[0] + 0.5 old[1]) / 2.
                    src[axis] = std::min(std::max(centre + t, 0), s.dims[axis] - 1);
                    sum += w * s.at(src[0], src[1], src[2]);
                    weight += w;
                }
                d.at(idx[0], idx[1], idx[2]) = float(sum / weight);
            }
    return d;
}

} // namespace

Volume boxShrink(const Volume& s, int fx, int fy, int fz)
{
    return shrinkAxis(shrinkAxis(shrinkAxis(s, 0, fx), 1, fy), 2, fz);
}

Volume blur(const Volume& source, double fwhm)
{
    // Converts the full width at half maximum to a standard deviation, about fwhm / 2.355; 8 mm
    // gives roughly 3.4 mm.
    const double sigma = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    Volume v = source;
    std::vector<float> line;
    for (int axis = 0; axis < 3; ++axis) {
        // The width in voxels differs per axis when the spacing does. It divides the exponent
        // below, so fwhm must be positive.
        const double s = sigma / source.spacing[axis];
        // The kernel is cut at three standard deviations, rounded up: s = 3.4 gives radius 11 and
        // 23 weights.
        const int radius = int(std::ceil(3.0 * s));
        std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
        double sum = 0.0;
        for (int t = -radius; t <= radius; ++t)
            sum += kernel[size_t(t + radius)] = std::exp(-0.5 * t * t / (s * s));
        // Normalising the truncated weights to sum 1 leaves a constant region unchanged away from
        // the borders.
        for (double& k : kernel)
            k /= sum;
        const int n = v.dims[axis];
        line.resize(size_t(n));
        const int other1 = (axis + 1) % 3, other2 = (axis + 2) % 3;
        for (int b = 0; b < v.dims[other2]; ++b)
            for (int a = 0; a < v.dims[other1]; ++a) {
                int idx[3];
                idx[other1] = a;
                idx[other2] = b;
                // The line is copied out first because the result overwrites v in place; otherwise
                // later voxels would average neighbours that are already blurred.
                for (int t = 0; t < n; ++t) {
                    idx[axis] = t;
                    line[size_t(t)] = v.at(idx[0], idx[1], idx[2]);
                }
                for (int t = 0; t < n; ++t) {
                    double acc = 0.0;
                    for (int r = -radius; r <= radius; ++r) {
                        const int u = t + r;
                        // Neighbours beyond the grid count as 0 and the weights are not rescaled,
                        // so values fade near the borders.
                        if (u >= 0 && u < n)
                            acc += kernel[size_t(r + radius)] * line[size_t(u)];
                    }
                    idx[axis] = t;
                    v.at(idx[0], idx[1], idx[2]) = float(acc);
                }
            }
    }
    return v;
}

void remapPetLike(Volume& volume)
{
    for (float& x : volume.voxels) {
        const double v = x;
        // Dark input becomes exactly 0 instead of the base level of 30 that the formula below
        // would give it.
        if (v < 12.0) {
            x = 0.0f;
            continue;
        }
        const double grey = std::exp(-std::pow((v - 78.0) / 16.0, 2.0));
        const double white = std::exp(-std::pow((v - 112.0) / 10.0, 2.0));
        const double scalp = 1.0 / (1.0 + std::exp(-(v - 135.0) / 6.0));
        // Two bumps and a soft step on a base of 30: input 78 gives about 230, 112 about 123 and
        // 200 about 70, so the output rises and then falls.
        x = float(30.0 + 200.0 * grey + 90.0 * white + 40.0 * scalp);
    }
}

void Rigid::rotation(double r[9]) const
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    double rx[9], ry[9];
    turnAbout(z, angles[2], r);
    turnAbout(x, angles[0], rx);
    turnAbout(y, angles[1], ry);
    // Multiplying on the right makes the added turn act before those already in r, so y acts first
    // and z last. Swapping these lines changes the motion.
    multiply3(r, rx, r);
    multiply3(r, ry, r);
}

void Rigid::apply(const double in[3], double out[3]) const
{
    double r[9];
    rotation(r);
    // The input is fully read before out is written, so both may be the same array.
    const double p[3] = {in[0] - floatingCentre[0], in[1] - floatingCentre[1], in[2] - floatingCentre[2]};
    for (int k = 0; k < 3; ++k)
        out[k] = r[3 * k] * p[0] + r[3 * k + 1] * p[1] + r[3 * k + 2] * p[2] + centre[k] + translation[k];
}

std::vector<Rigid> seededTransforms(int count, std::uint32_t seed, double maxTranslation, double maxAngle,
                                    const double centre[3])
{
    std::mt19937 generator(seed);
    // Dividing by the generator's largest value maps 0 to -limit and the maximum to +limit. The
    // raw draws are used because the standard fixes the generator's sequence but not the output of
    // its distributions.
    auto uniform = [&](double limit) { return (double(generator()) / 4294967295.0 * 2.0 - 1.0) * limit; };
    std::vector<Rigid> out(static_cast<size_t>(count));
    for (Rigid& g : out) {
        // Each transform takes six draws, translations before angles. Changing this order changes
        // every transform of a seed, while a larger count only appends new ones.
        for (int k = 0; k < 3; ++k)
            g.translation[k] = uniform(maxTranslation);
        for (int k = 0; k < 3; ++k)
            g.angles[k] = uniform(maxAngle);
        for (int k = 0; k < 3; ++k)
            g.centre[k] = g.floatingCentre[k] = centre[k];
    }
    return out;
}

Volume resampleMoved(const Volume& source, const Rigid& g, const int dims[3], const double spacing[3])
{
    Volume v;
    for (int k = 0; k < 3; ++k) {
        v.dims[k] = dims[k];
        v.spacing[k] = spacing[k];
    }
    v.voxels.assign(v.count(), 0.0f);
    for (int k = 0; k < dims[2]; ++k)
        for (int j = 0; j < dims[1]; ++j)
            for (int i = 0; i < dims[0]; ++i) {
                // Each output voxel pulls its value from the source, which leaves no holes. With
                // equal centres, no turn and a translation of 5 mm in x, the voxel at 10 mm shows
                // the source at 15 mm.
                const double p[3] = {i * spacing[0], j * spacing[1], k * spacing[2]};
                double q[3];
                g.apply(p, q);
                v.at(i, j, k) = source.sample(q[0], q[1], q[2]);
            }
    return v;
}

void centreOfMass(const Volume& volume, float threshold, double centre[3])
{
    double sum[3] = {0, 0, 0};
    double n = 0;
    for (int k = 0; k < volume.dims[2]; ++k)
        for (int j = 0; j < volume.dims[1]; ++j)
            for (int i = 0; i < volume.dims[0]; ++i)
                if (volume.at(i, j, k) > threshold) {
                    // Voxels above the threshold count equally, whatever their intensity.
                    sum[0] += i;
                    sum[1] += j;
                    sum[2] += k;
                    n += 1;
                }
    for (int k = 0; k < 3; ++k)
        centre[k] = n > 0 ? sum[k] / n * volume.spacing[k] : 0.0;
}

Volume storeWithAxes(const Volume& volume, const int axis[3], const bool flip[3], double directions[3][3])
{
    Volume s;
    // axis must be a permutation of 0, 1, 2, so that unstoredIndex sets every component. With axis
    // {2, 0, 1}, a 181 x 217 x 181 volume is stored as 181 x 181 x 217.
    for (int b = 0; b < 3; ++b) {
        s.dims[b] = volume.dims[axis[b]];
        s.spacing[b] = volume.spacing[axis[b]];
        for (int c = 0; c < 3; ++c)
            directions[b][c] = (c == axis[b]) ? (flip[b] ? -1.0 : 1.0) : 0.0;
    }
    s.voxels.assign(s.count(), 0.0f);
    for (int k = 0; k < s.dims[2]; ++k)
        for (int j = 0; j < s.dims[1]; ++j)
            for (int i = 0; i < s.dims[0]; ++i) {
                const double q[3] = {double(i), double(j), double(k)};
                double idx[3];
                unstoredIndex(volume, axis, flip, q, idx);
                s.at(i, j, k) = volume.at(int(idx[0]), int(idx[1]), int(idx[2]));
            }
    return s;
}

void unstoredIndex(const Volume& volume, const int axis[3], const bool flip[3], const double q[3], double index[3])
{
    for (int b = 0; b < 3; ++b) {
        const int a = axis[b];
        // For a flipped axis of 181 voxels, stored position 10 is volume index 170. Fractional
        // positions work too.
        index[a] = flip[b] ? (volume.dims[a] - 1) - q[b] : q[b];
    }
}

RegistrationVolume makeRecord(const Volume& volume, float scale, const double directions[3][3])
{
    RegistrationVolume r;
    for (int k = 0; k < 3; ++k) {
        r.dimensions[k] = std::uint16_t(volume.dims[k]);
        r.spacing[k] = volume.spacing[k];
        for (int c = 0; c < 3; ++c)
            r.directionCosines[k][c] = directions ? directions[k][c] : (k == c ? 1.0 : 0.0);
    }
    r.bitsAllocated = 16;
    r.samples = new std::uint16_t[volume.count()];
    // Rounding comes before clamping: 255 at scale 300 is 76500 and is stored as 65535, and
    // negative values become 0.
    for (size_t i = 0; i < volume.count(); ++i)
        r.samples[i] = std::uint16_t(std::min(65535.0f, std::max(0.0f, std::round(volume.voxels[i] * scale))));
    r.dataSize = volume.count() * 2;
    return r;
}

std::function<void(const double[3], double[3])> movedTruth(const Volume& floating, const Rigid& g)
{
    const double spacing[3] = {floating.spacing[0], floating.spacing[1], floating.spacing[2]};
    // Spacing and motion are captured by value, so the returned function may outlive both
    // arguments.
    return [spacing, g](const double q[3], double out[3]) {
        const double p[3] = {q[0] * spacing[0], q[1] * spacing[1], q[2] * spacing[2]};
        g.apply(p, out);
    };
}

Error targetRegistrationError(const double forward[16], const Volume& floating, float threshold,
                              const double referenceSpacing[3],
                              const std::function<void(const double[3], double[3])>& truth)
{
    Error e;
    double sum = 0.0;
    for (int k = 0; k < floating.dims[2]; ++k)
        for (int j = 0; j < floating.dims[1]; ++j)
            for (int i = 0; i < floating.dims[0]; ++i) {
                if (!(floating.at(i, j, k) > threshold))
                    continue;
                const double q[3] = {double(i), double(j), double(k)};
                double expected[3];
                truth(q, expected);
                double d2 = 0.0;
                for (int r = 0; r < 3; ++r) {
                    // forward is read in row order with the translation in the fourth column; its
                    // last row is not used.
                    const double index = forward[4 * r] * q[0] + forward[4 * r + 1] * q[1] + forward[4 * r + 2] * q[2]
                        + forward[4 * r + 3];
                    const double diff = index * referenceSpacing[r] - expected[r];
                    d2 += diff * diff;
                }
                const double d = std::sqrt(d2);
                sum += d;
                e.max = std::max(e.max, d);
                ++e.voxels;
            }
    // With no voxel above the threshold, mean and max are 0 just as for a perfect match; the voxel
    // count tells the two apart.
    e.mean = e.voxels > 0 ? sum / double(e.voxels) : 0.0;
    return e;
}

} // namespace headfixture
