#include "NiftiFileLoader3DAcquisition.h"

#include "NiftiReader.h"
#include "reorientToLPS.h"
#include "tovikAcquisition.h"
#include "tovikImportProgress.h"
#include "tovikInBlocks.h"
#include "tovikOutOfMemory.h"
#include "tovikSampleSpread.h"
#include "tovikStudyMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// A refusal: the reason goes to standard error and the import returns null.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string& reason)
{
    throw Refusal(reason);
}

// What the progress receiver threw (the window that closes stops the read
// so): carried past the refusals' handler and thrown again as it was.
struct Stopped {
    std::exception_ptr thrown;
};

// The bytes of voxel data the read goes through, in blocks (of about 8 MB
// for 16-bit elements, the slabs of slicesPerSlab for the others), and its
// progress: reported to the import's receiver before the first block and
// after each, as the folder import reports each file, so that the receiver
// may stop the read between two blocks.
class ReadProgress {
public:
    static constexpr std::uint64_t kBlockBytes = std::uint64_t(8) << 20;

    ReadProgress(const tovikImportProgressReceiver& receiver, const std::string& path, std::uint64_t total)
        : m_receiver(receiver), m_text("loading File " + path), m_total(total)
    {
        report();
    }

    void advance(std::uint64_t bytes)
    {
        m_done += bytes;
        report();
    }

    void report() const
    {
        try {
            publishImportProgress(m_receiver, m_text,
                                  m_total > 0 ? float(double(std::min(m_done, m_total)) / double(m_total)) : 1.0f);
        } catch (...) {
            throw Stopped{std::current_exception()};
        }
    }

private:
    const tovikImportProgressReceiver& m_receiver;
    std::string m_text;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
};

// The voxel sizes read, in millimetres.
const double kSmallestVoxel = 1e-3;
const double kLargestVoxel = 1e3;

void warn(const std::string& text)
{
    std::cout << "NiftiFileLoader3DAcquisition -->> Warning: " << text << std::endl;
}

template <typename T> std::string text(const T& value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// Voxel counts along x, y, z of a header that describes one 3-D volume.
// Counts beyond dim[0] are 1 (a 2-D image is one slice); dimensions 4 to
// dim[0] must be 1 (a 4-D series of one volume is still a volume).
struct Grid {
    std::uint16_t n[3];
    std::uint64_t voxels;
};

Grid gridOf(const nifti_1_header& h)
{
    const int rank = h.dim[0];
    if (rank < 1 || rank > 7)
        refuse("The header gives dim[0] = " + text(rank) + "; a volume needs 1 to 7 dimensions");
    for (int i = 4; i <= rank; ++i)
        if (h.dim[i] != 1)
            refuse("Not a 3-D volume: dim[0] = " + text(rank) + " and dim[" + text(i) + "] = " + text(h.dim[i])
                   + " (only single volumes are read)");
    Grid g{};
    g.voxels = 1;
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1 <= rank ? h.dim[i + 1] : 1;
        if (n < 1)
            refuse("Dimension " + text(i + 1) + " is " + text(n) + "; every dimension must be at least 1");
        g.n[i] = std::uint16_t(n);
        g.voxels *= std::uint64_t(n);
    }
    if (!tovikAcquisition::withinSampleLimit(g.voxels))
        refuse("The volume of " + text(g.n[0]) + " x " + text(g.n[1]) + " x " + text(g.n[2]) + " voxels needs "
               + text(g.voxels * 2) + " bytes of samples, more than the "
               + text(NiftiFileLoader3DAcquisition::kMaxSampleBytes) + " the import makes");
    return g;
}

// ---- orientation -------------------------------------------------------

// Columns of the voxel-index-to-world matrix in the NIfTI frame (x right,
// y anterior, z superior): axis[i] is the world direction of voxel axis i,
// of any length.
using Axes = double[3][3];

void defaultAxes(Axes axis)
{
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            axis[i][c] = i == c ? 1.0 : 0.0;
}

void sformAxes(const nifti_1_header& h, Axes axis)
{
    for (int i = 0; i < 3; ++i) {
        axis[i][0] = h.srow_x[i];
        axis[i][1] = h.srow_y[i];
        axis[i][2] = h.srow_z[i];
    }
}

// The NIfTI quaternion method: rotation from (b, c, d), a derived; qfac
// (the sign of pixdim[0], 1 when 0) turns the slice axis around.
void qformAxes(const nifti_1_header& h, Axes axis)
{
    const double b = h.quatern_b, c = h.quatern_c, d = h.quatern_d;
    const double sum = b * b + c * c + d * d;
    const double a = sum <= 1.0 ? std::sqrt(1.0 - sum) : 0.0;
    const double r[3][3] = {
        {a * a + b * b - c * c - d * d, 2 * b * c - 2 * a * d, 2 * b * d + 2 * a * c},
        {2 * b * c + 2 * a * d, a * a + c * c - b * b - d * d, 2 * c * d - 2 * a * b},
        {2 * b * d - 2 * a * c, 2 * c * d + 2 * a * b, a * a + d * d - b * b - c * c},
    };
    const double qfac = h.pixdim[0] < 0.0f ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < 3; ++row)
            axis[i][row] = r[row][i] * (i == 2 ? qfac : 1.0);
}

// Normalises the three axes; false when one is zero or not finite, or when
// they are (nearly) linearly dependent, so that no voxel order follows.
bool normalise(Axes axis)
{
    for (int i = 0; i < 3; ++i) {
        const double length = std::sqrt(axis[i][0] * axis[i][0] + axis[i][1] * axis[i][1] + axis[i][2] * axis[i][2]);
        if (!std::isfinite(length) || !(length > 0.0))
            return false;
        for (int c = 0; c < 3; ++c)
            axis[i][c] /= length;
    }
    const double det = axis[0][0] * (axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1])
        - axis[0][1] * (axis[1][0] * axis[2][2] - axis[1][2] * axis[2][0])
        + axis[0][2] * (axis[1][0] * axis[2][1] - axis[1][1] * axis[2][0]);
    return std::fabs(det) > 1e-3;
}

// Unit voxel axes in the NIfTI frame, from the first usable of: the sform
// (sform_code != 0), the quaternion (qform_code > 0), the default.
void voxelAxes(const NiftiReader& reader, Axes axis)
{
    const nifti_1_header& h = reader.header;
    if (reader.isNifti && h.sform_code != 0) {
        sformAxes(h, axis);
        if (normalise(axis))
            return;
        warn("the sform affine (sform_code = " + text(h.sform_code) + ") gives no usable voxel axes; it is ignored");
    }
    if (reader.isNifti && h.qform_code > 0) {
        qformAxes(h, axis);
        if (normalise(axis))
            return;
        warn("the quaternion (qform_code = " + text(h.qform_code) + ") gives no usable voxel axes; it is ignored");
    }
    defaultAxes(axis);
}

// The NIfTI-1 name of a datatype code.
std::string datatypeName(int code)
{
    switch (code) {
    case 1:
        return "1-bit";
    case 32:
        return "64-bit complex";
    case 64:
        return "64-bit float";
    case 128:
        return "RGB colour";
    case 512 + 256:
        return "unsigned 32-bit";
    case 1024:
        return "signed 64-bit";
    case 1280:
        return "unsigned 64-bit";
    case 1536:
        return "128-bit float";
    case 1792:
        return "128-bit complex";
    case 2048:
        return "256-bit complex";
    case 2304:
        return "RGBA colour";
    default:
        return "not a NIfTI-1 datatype";
    }
}

// ---- sample values -----------------------------------------------------

// Stored element -> 16-bit sample, as described in the class comment.
struct SampleMap {
    bool scale = false;
    double slope = 1.0, intercept = 0.0;
    bool window = false;
    double calMin = 0.0, calMax = 0.0;
    // Whole values that fit: the sample is the value (clamped to the window)
    // less calMin with a window, else the value plus shift.
    double shift = 0.0;
    // Otherwise the value (clamped to the window) is mapped linearly:
    // sample = (v - low) x gain, rounded to the nearest.
    bool linear = false;
    double low = 0.0, gain = 1.0;

    double value(double stored) const { return scale ? stored * slope + intercept : stored; }

    std::uint16_t operator()(double stored) const
    {
        const double v = value(stored);
        if (!std::isfinite(v))
            return 0;
        const double w = window ? std::min(std::max(v, calMin), calMax) : v;
        const double s = linear ? (w - low) * gain + 0.5 : window ? w - calMin : w + shift;
        if (!(s > 0.0))
            return 0;
        if (s >= 65535.0)
            return 65535;
        return std::uint16_t(s); // truncation toward zero
    }
};

// The finite stored elements' extremes, and whether every finite value
// (scaled) is a whole number.
struct ElementRange {
    bool any = false;
    double lowest = 0.0, highest = 0.0;
    bool whole = true;
};

// Smallest and largest finite element of [0, count) (false when none), and
// whether a finite one is no whole number, in vector lanes: a float's bits,
// with the lower 31 flipped when negative, order as signed integers do;
// infinities and NaNs are left out by mask; below 2^31 an element is whole
// when truncation to an integer keeps it, above it always is.
bool finiteRange(const float* elements, std::uint64_t count, float& lowest, float& highest, bool& fraction)
{
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    std::int32_t fractions = 0;
    tovikInBlocks(std::size_t(count), [&](std::size_t e) {
        std::int32_t bits;
        std::memcpy(&bits, elements + e, sizeof bits);
        const std::int32_t key = bits ^ ((bits >> 31) & 0x7fffffff);
        const std::int32_t finite = -std::int32_t((bits & 0x7f800000) != 0x7f800000); // all ones when finite
        lo = std::min(lo, (key & finite) | (std::numeric_limits<std::int32_t>::max() & ~finite));
        hi = std::max(hi, (key & finite) | (std::numeric_limits<std::int32_t>::min() & ~finite));
        const std::int32_t small = bits & -std::int32_t((bits & 0x7fffffff) < 0x4f000000); // |x| < 2^31, else 0
        float x;
        std::memcpy(&x, &small, sizeof x);
        fractions |= -std::int32_t(float(std::int32_t(x)) != x);
    });
    fraction = fractions != 0;
    if (lo > hi)
        return false;
    auto value = [](std::int32_t key) {
        const std::int32_t bits = key ^ ((key >> 31) & 0x7fffffff);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    lowest = value(lo);
    highest = value(hi);
    return true;
}

// Widens `range` by elements [0, count).
template <typename T> void widenRange(ElementRange& range, const SampleMap& map, const T* elements, std::uint64_t count)
{
    if constexpr (std::is_same<T, float>::value) {
        float lo = 0.0f, hi = 0.0f;
        bool fraction = false;
        if (!finiteRange(elements, count, lo, hi, fraction))
            return;
        if (!map.scale)
            range.whole = range.whole && !fraction;
        for (std::uint64_t e = 0; map.scale && range.whole && e < count; ++e) {
            const double v = map.value(double(elements[e]));
            range.whole = tovikIsWhole(v) || !std::isfinite(v);
        }
        range.lowest = range.any ? std::min(range.lowest, double(lo)) : double(lo);
        range.highest = range.any ? std::max(range.highest, double(hi)) : double(hi);
        range.any = true;
        return;
    }
    T lo = std::numeric_limits<T>::max(), hi = std::numeric_limits<T>::lowest();
    bool any = false;
    // Integers scaled by whole numbers stay whole.
    const bool checkWhole = range.whole
        && (std::is_floating_point<T>::value
            || (map.scale && !(tovikIsWhole(map.slope) && tovikIsWhole(map.intercept))));
    bool whole = true;
    for (std::uint64_t e = 0; e < count; ++e) {
        const T x = elements[e];
        if constexpr (std::is_floating_point<T>::value)
            if (!std::isfinite(x))
                continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        any = true;
        if (checkWhole && whole) {
            const double v = map.value(double(x));
            whole = tovikIsWhole(v) || !std::isfinite(v);
        }
    }
    if (!any)
        return;
    range.lowest = range.any ? std::min(range.lowest, double(lo)) : double(lo);
    range.highest = range.any ? std::max(range.highest, double(hi)) : double(hi);
    range.any = true;
    range.whole = range.whole && whole;
}

// Whether the samples depend on the values the file holds: anything but
// unscaled (or whole-scaled) 8- and 16-bit integers whose every value fits.
template <typename T> bool needsRange(const SampleMap& map)
{
    // A window of no whole numbers, or wider than 65535, is spread over the
    // samples whatever the values.
    if (map.window && !(tovikIsWhole(map.calMin) && tovikIsWhole(map.calMax) && map.calMax - map.calMin <= 65535.0))
        return false;
    if (!std::is_integral<T>::value || sizeof(T) > 2)
        return true;
    if (map.scale && !(tovikIsWhole(map.slope) && tovikIsWhole(map.intercept)))
        return true;
    if (map.window)
        return false;
    const double a = map.value(double(std::numeric_limits<T>::lowest()));
    const double b = map.value(double(std::numeric_limits<T>::max()));
    return std::min(a, b) < 0.0 || std::max(a, b) > 65535.0;
}

// Settles the map for the values found and records on the volume what a
// sample stands for. Whole values that fit keep their values (less the
// window's bottom, or shifted by a negative minimum); any other finite range
// is spread over 0..65535, so each value is kept within half a step of
// (range / 65535).
void settleMap(SampleMap& map, const ElementRange& range, tovikAcquisition& volume)
{
    double low = 0.0, high = 0.0;
    if (map.window) {
        low = map.calMin;
        high = map.calMax;
    } else if (range.any) {
        const double a = map.value(range.lowest), b = map.value(range.highest);
        low = std::min(a, b);
        high = std::max(a, b);
    }
    if (!std::isfinite(low) || !std::isfinite(high)) {
        // Finite elements whose scaled values are not: only the finite
        // values count, and they cannot be told apart here.
        low = high = 0.0;
    }
    // A window keeps its whole values less its own bottom.
    tovikSampleSpread spread;
    if (!map.window)
        spread = tovikSpreadValues(low, high, range.whole);
    else if (range.whole && tovikIsWhole(low) && tovikIsWhole(high) && high - low <= 65535.0)
        spread.base = low;
    else
        spread = tovikSpreadLinearly(low, high);
    if (spread.kept) {
        map.shift = map.window ? 0.0 : -spread.base;
        volume.setValueMap(1.0, spread.base);
        return;
    }
    map.linear = true;
    map.low = spread.base;
    map.gain = spread.gain;
    volume.setValueMap(spread.slope, spread.base);
}

template <typename T> void reverseBytes(T* elements, std::uint64_t count)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(elements);
    for (std::uint64_t e = 0; e < count; ++e, p += sizeof(T))
        std::reverse(p, p + sizeof(T));
}

// The value map as far as the header decides it (no shift yet).
SampleMap headerSampleMap(const nifti_1_header& h)
{
    SampleMap map;
    if (std::isfinite(h.scl_slope) && h.scl_slope != 0.0f) {
        map.scale = true;
        map.slope = h.scl_slope;
        if (std::isfinite(h.scl_inter))
            map.intercept = h.scl_inter;
        else
            warn("scl_inter = " + text(h.scl_inter) + " is not finite; 0 is used");
    }
    if (h.cal_min != 0.0f || h.cal_max != 0.0f) {
        if (std::isfinite(h.cal_min) && std::isfinite(h.cal_max) && h.cal_min < h.cal_max) {
            map.window = true;
            map.calMin = h.cal_min;
            map.calMax = h.cal_max;
        } else {
            warn("the calibration window cal_min = " + text(h.cal_min) + ", cal_max = " + text(h.cal_max)
                 + " is empty or not finite; it is ignored");
        }
    }
    return map;
}

// Float elements x into samples x a + b (the linear map, its rounding in
// b), kept in 0..65535; NaNs and infinities give 0. In vector lanes.
void linearSamples(const float* __restrict in, std::size_t count, double a, double b, std::uint16_t* __restrict out)
{
    tovikInBlocks(count, [&](std::size_t i) {
        std::int32_t bits;
        std::memcpy(&bits, in + i, sizeof bits);
        const std::int32_t finite = -std::int32_t((bits & 0x7f800000) != 0x7f800000); // all ones when finite
        const std::int32_t kept = bits & finite;
        float x;
        std::memcpy(&x, &kept, sizeof x);
        const double s = std::min(std::max(double(x) * a + b, 0.0), 65535.0);
        out[i] = static_cast<std::uint16_t>(static_cast<std::int32_t>(s) & finite);
    });
}

// Converts the elements of one slice, in file order, into the 16-bit volume,
// with voxel axis i running the other way where flip[i] is set.
template <typename T> class SliceConverter {
public:
    SliceConverter(const SampleMap& map, const std::uint16_t n[3], const bool flip[3])
        : m_map(map), m_n{n[0], n[1], n[2]}, m_flip{flip[0], flip[1], flip[2]}
    {
        if constexpr (kTable) {
            // Every 8- or 16-bit element value has its sample in a table.
            m_table.resize(std::size_t(1) << (8 * sizeof(T)));
            for (std::size_t b = 0; b < m_table.size(); ++b) {
                const Bits bits = Bits(b);
                T element;
                std::memcpy(&element, &bits, sizeof(T));
                m_table[b] = map(double(element));
                m_identity = m_identity && m_table[b] == b;
            }
        }
    }

    // `in` holds slice k of the file: nx x ny elements, x fastest.
    void convert(const T* in, std::uint16_t* out, std::size_t k) const
    {
        if constexpr (kTable) {
            if (m_identity) { // unscaled unsigned values: a plain widening copy
                write(in, out, k, [](T element) { return std::uint16_t(element); });
                return;
            }
            const std::uint16_t* table = m_table.data();
            write(in, out, k, [table](T element) {
                Bits bits;
                std::memcpy(&bits, &element, sizeof(T));
                return table[bits];
            });
        } else {
            const SampleMap& map = m_map;
            if constexpr (std::is_same<T, float>::value) {
                if (map.linear) {
                    // (v - low) x gain + 0.5 with v = x x slope + intercept;
                    // a window clamps v, which the limits of 0..65535 do too.
                    const double slope = map.scale ? map.slope : 1.0;
                    const double intercept = map.scale ? map.intercept : 0.0;
                    convertLinear(in, out, k, slope * map.gain, (intercept - map.low) * map.gain + 0.5);
                    return;
                }
            }
            write(in, out, k, [&map](T element) { return map(double(element)); });
        }
    }

    // `samples` holds the whole volume as elements of T in file order (T of
    // 16 bits); each is replaced by its sample at its place in the volume.
    // The placement is its own inverse, so the elements are converted in
    // pairs that trade places.
    // The receiver of `progress` hears after each block's worth of slices.
    void convertInPlace(std::uint16_t* samples, const ReadProgress& progress) const
    {
        static_assert(sizeof(T) == sizeof(std::uint16_t), "in place only for 16-bit elements");
        const std::uint16_t* table = m_table.data();
        const std::size_t nx = m_n[0], ny = m_n[1], nz = m_n[2];
        if (m_identity && !m_flip[0] && !m_flip[1] && !m_flip[2])
            return;
        std::uint64_t unreported = 0;
        for (std::size_t k = 0; k < nz; ++k) {
            unreported += std::uint64_t(nx) * ny * sizeof(T);
            if (unreported >= ReadProgress::kBlockBytes) {
                progress.report();
                unreported = 0;
            }
            const std::size_t kk = m_flip[2] ? nz - 1 - k : k;
            for (std::size_t j = 0; j < ny; ++j) {
                const std::size_t jj = m_flip[1] ? ny - 1 - j : j;
                const std::size_t row = k * ny + j;
                const std::size_t target = kk * ny + jj;
                if (target < row)
                    continue; // converted with its partner
                std::uint16_t* a = samples + row * nx;
                std::uint16_t* b = samples + target * nx;
                if (!m_flip[0]) {
                    if (row == target) {
                        for (std::size_t i = 0; i < nx; ++i)
                            a[i] = table[a[i]];
                    } else {
                        for (std::size_t i = 0; i < nx; ++i) {
                            const std::uint16_t x = a[i];
                            a[i] = table[b[i]];
                            b[i] = table[x];
                        }
                    }
                } else {
                    // Element a[i] goes to b[nx - 1 - i] and back.
                    const std::size_t end = row == target ? (nx + 1) / 2 : nx;
                    for (std::size_t i = 0; i < end; ++i) {
                        const std::uint16_t x = a[i];
                        a[i] = table[b[nx - 1 - i]];
                        b[nx - 1 - i] = table[x];
                    }
                }
            }
        }
    }

private:
    static constexpr bool kTable = std::is_integral<T>::value && sizeof(T) <= 2;
    using Bits = typename std::conditional<sizeof(T) == 1, std::uint8_t, std::uint16_t>::type;

    // Where row j of slice k of the file lands in the volume (its first
    // sample; reversed along x when m_flip[0]).
    std::uint16_t* rowTarget(std::uint16_t* out, std::size_t k, std::size_t j) const
    {
        const std::size_t nx = m_n[0], ny = m_n[1], nz = m_n[2];
        const std::size_t kk = m_flip[2] ? nz - 1 - k : k;
        const std::size_t jj = m_flip[1] ? ny - 1 - j : j;
        return out + (kk * ny + jj) * nx;
    }

    void convertLinear(const float* in, std::uint16_t* out, std::size_t k, double a, double b) const
    {
        const std::size_t nx = m_n[0], ny = m_n[1];
        std::vector<std::uint16_t> row(m_flip[0] ? nx : 0);
        for (std::size_t j = 0; j < ny; ++j) {
            std::uint16_t* dst = rowTarget(out, k, j);
            if (!m_flip[0]) {
                linearSamples(in + j * nx, nx, a, b, dst);
                continue;
            }
            linearSamples(in + j * nx, nx, a, b, row.data());
            std::reverse_copy(row.begin(), row.end(), dst);
        }
    }

    template <typename Convert> void write(const T* in, std::uint16_t* out, std::size_t k, const Convert& convert) const
    {
        const std::size_t nx = m_n[0], ny = m_n[1];
        for (std::size_t j = 0; j < ny; ++j) {
            const T* src = in + j * nx;
            std::uint16_t* dst = rowTarget(out, k, j);
            if (m_flip[0])
                for (std::size_t i = 0; i < nx; ++i)
                    dst[nx - 1 - i] = convert(src[i]);
            else
                for (std::size_t i = 0; i < nx; ++i)
                    dst[i] = convert(src[i]);
        }
    }

    SampleMap m_map;
    std::size_t m_n[3];
    bool m_flip[3];
    std::vector<std::uint16_t> m_table;
    bool m_identity = kTable;
};

// The whole slices (elementBytes a voxel) of the slab that elements of
// other than 16 bits go through on their way into the samples: about 1 MB,
// at least one slice. The slab serves each part of the file in turn, so
// that its pages are made once and stay in the processor's cache while
// its slices are converted; a slab of the whole file would make a page for
// every 4 kB of it.
std::uint64_t slicesPerSlab(const Grid& grid, std::uint64_t elementBytes)
{
    const std::uint64_t kSlabBytes = std::uint64_t(1) << 20;
    const std::uint64_t sliceBytes = std::uint64_t(grid.n[0]) * grid.n[1] * elementBytes;
    return std::max<std::uint64_t>(1, std::min<std::uint64_t>(grid.n[2], kSlabBytes / sliceBytes));
}

// The grid is known and the file holds its voxels, no sample read yet:
// whether the open fits the memory the process may still take. The import
// holds the samples, the copy a reorientation makes of them and, for
// elements of other than 16 bits, a slab of whole slices of the file (see
// readVolume).
template <typename T> void requireRoomToOpen(const Grid& grid)
{
    const std::uint64_t sliceBytes = std::uint64_t(grid.n[0]) * grid.n[1] * sizeof(T);
    const std::uint64_t slab = sizeof(T) == 2 ? 0 : slicesPerSlab(grid, sizeof(T)) * sliceBytes;
    tovikStudyMemory::requireRoom(tovikStudyMemory::neededBytes(grid.voxels, 4 * grid.voxels + slab),
                                  "at the peak of its open: the samples of " + text(grid.n[0]) + " x " + text(grid.n[1])
                                      + " x " + text(grid.n[2]) + " voxels, their equalised copy and their texture");
}

template <typename T>
std::unique_ptr<tovikAcquisition> readVolume(NiftiReader& reader, const std::string& path,
                                             const tovikImportProgressReceiver& receiver)
{
    const nifti_1_header& h = reader.header;
    const Grid grid = gridOf(h);
    const std::uint64_t count = grid.voxels;

    const int bits = int(8 * sizeof(T));
    if (h.bitpix != bits)
        warn("bitpix = " + text(h.bitpix) + " does not match datatype " + text(h.datatype) + " (" + text(bits)
             + " bits); " + text(bits) + " bits per voxel are read");

    const std::uint64_t bytes = count * sizeof(T);
    const std::uint64_t available
        = reader.dataFileSize > reader.dataOffset ? reader.dataFileSize - reader.dataOffset : 0;
    if (available < bytes)
        refuse("The voxel data are shorter than the header says: " + text(bytes) + " bytes needed from byte "
               + text(reader.dataOffset) + ", the file holds " + text(available));
    requireRoomToOpen<T>(grid);

    std::cout << h.scl_inter << " " << h.scl_slope << " " << h.cal_max << " " << h.cal_min << std::endl;

    auto volume = std::make_unique<tovikAcquisition>();
    volume->type = MRI_T1_T2_ACQUISITION;
    volume->acquisitionPath = path;
    volume->modality = "---";
    for (int i = 0; i < 3; ++i) {
        volume->setDimensions(std::uint16_t(i), grid.n[i]);
        volume->origin[i] = 0.0;
        double spacing = std::fabs(double(h.pixdim[i + 1]));
        if (!std::isfinite(spacing) || spacing == 0.0) {
            const std::string note = "pixdim[" + text(i + 1) + "] = " + text(h.pixdim[i + 1])
                + " is no voxel size; the voxels are shown 1 mm long along axis " + text(i + 1)
                + ", a size the file does not give.";
            warn(note);
            volume->importNotes.push_back("The header's " + note);
            spacing = 1.0;
        }
        // Sizes no image of a head has (they also break the views' scale):
        // the header is wrong, and no size put in their place would be right.
        if (spacing < kSmallestVoxel || spacing > kLargestVoxel)
            refuse("The voxel size pixdim[" + text(i + 1) + "] = " + text(h.pixdim[i + 1])
                   + " mm is no size of an image's voxels (" + text(kSmallestVoxel) + " to " + text(kLargestVoxel)
                   + " mm are read)");
        volume->setPixelSpacing(std::uint16_t(i), spacing);
    }
    volume->pixelRepresentation = 0;
    volume->samplesPerPixel = 1;
    volume->bitsAllocated = 16;
    volume->bitsStored = std::uint16_t(bits);
    volume->highBit = std::uint16_t(bits - 1);
    volume->rescaleSlope = 1.0f;
    volume->rescaleIntercept = 0.0f;

    // Direction rows in LPS: the NIfTI x and y axes point the other way.
    Axes axis;
    voxelAxes(reader, axis);
    if (!reader.isNifti)
        volume->importNotes.push_back(
            "An Analyze 7.5 file does not record which side is the patient's left: the first voxel of each row is "
            "taken to lie on the patient's left, as NIfTI's default orientation has it. If the file was written "
            "the other way round, left and right are swapped.");
    bool flip[3];
    for (int i = 0; i < 3; ++i) {
        double* row = volume->dirCos[i];
        row[0] = -axis[i][0];
        row[1] = -axis[i][1];
        row[2] = axis[i][2];
        // The samples are written with every voxel axis running the positive
        // way of its dominant patient axis, so that reorientToLPS has only the
        // axis order left to change. This covers the slice axis too, which
        // reorientToLPS keeps as it is for a volume with origin 0.
        flip[i] = row[dominantAxis(row)] < 0.0;
        if (flip[i])
            for (int c = 0; c < 3; ++c)
                row[c] = -row[c];
    }

    SampleMap map = headerSampleMap(h);
    const bool ranged = needsRange<T>(map);
    // 8- and 32-bit elements are read twice when the map depends on their
    // values (once for their range).
    ReadProgress progress(receiver, path, sizeof(T) != sizeof(std::uint16_t) && ranged ? 2 * bytes : bytes);
    // Elements in machine order, read block by block.
    std::uint64_t done = 0;
    auto readElements = [&reader, &done, &progress, bytes](T* into, std::uint64_t elements) {
        const std::streamsize want = std::streamsize(elements * sizeof(T));
        reader.dataFile->read(reinterpret_cast<char*>(into), want);
        done += std::uint64_t(reader.dataFile->gcount());
        if (reader.dataFile->gcount() != want)
            refuse("Reading the voxel data failed after " + text(done) + " of " + text(bytes) + " bytes");
        if (reader.byteSwapped && sizeof(T) > 1)
            reverseBytes(into, elements);
        progress.advance(std::uint64_t(want));
    };
    const std::size_t sliceElements = std::size_t(grid.n[0]) * grid.n[1];
    ElementRange range;
    std::unique_ptr<std::uint16_t[]> samples(tovikAcquisition::newSamples(count));
    if constexpr (sizeof(T) == sizeof(std::uint16_t)) {
        // 16-bit elements are read straight into the sample block and
        // converted there.
        T* elements = reinterpret_cast<T*>(samples.get());
        const std::uint64_t blockElements = ReadProgress::kBlockBytes / sizeof(T);
        for (std::uint64_t e = 0; e < count; e += blockElements) {
            const std::uint64_t n = std::min(blockElements, count - e);
            readElements(elements + e, n);
            if (ranged)
                widenRange(range, map, elements + e, n);
        }
        settleMap(map, range, *volume);
        const SliceConverter<T> converter(map, grid.n, flip);
        converter.convertInPlace(samples.get(), progress);
    } else {
        // Slabs of whole slices (slicesPerSlab): the file is never held
        // whole beside the samples.
        const std::size_t slabSlices = std::size_t(slicesPerSlab(grid, sizeof(T)));
        std::unique_ptr<T[]> slab(new T[slabSlices * sliceElements]);
        if (ranged) {
            for (std::size_t k = 0; k < grid.n[2]; k += slabSlices) {
                const std::size_t slices = std::min<std::size_t>(slabSlices, grid.n[2] - k);
                readElements(slab.get(), slices * sliceElements);
                widenRange(range, map, slab.get(), slices * sliceElements);
            }
            reader.dataFile->clear();
            reader.dataFile->seekg(std::streamoff(reader.dataOffset), std::ios::beg);
            done = 0;
            if (!reader.dataFile->good())
                refuse("The voxel data cannot be read a second time");
        }
        settleMap(map, range, *volume);
        const SliceConverter<T> converter(map, grid.n, flip);
        for (std::size_t k = 0; k < grid.n[2]; k += slabSlices) {
            const std::size_t slices = std::min<std::size_t>(slabSlices, grid.n[2] - k);
            readElements(slab.get(), slices * sliceElements);
            for (std::size_t s = 0; s < slices; ++s)
                converter.convert(slab.get() + s * sliceElements, samples.get(), k + s);
        }
    }
    if (!volume->samplesAreValues())
        warn("the samples stand for the values sample x " + text(volume->getValueSlope()) + " + "
             + text(volume->getValueOffset()));

    volume->setData(samples.release());
    volume->setDataSize(std::size_t(2 * count));
    reorientToLPS(volume.get());
    volume->finishImport();
    return volume;
}

void report(const std::string& reason)
{
    std::cerr << "NiftiFileLoader3DAcquisition::loadImage -> " << reason << std::endl;
}

// The volume, or null with the reason printed and kept in `reason`.
template <typename T>
tovikAcquisition* loadOrRefuse(NiftiReader& reader, const std::string& path,
                               const tovikImportProgressReceiver& receiver, std::string& reason)
{
    try {
        return readVolume<T>(reader, path, receiver).release();
    } catch (const Stopped& stopped) {
        std::rethrow_exception(stopped.thrown);
    } catch (const std::runtime_error& refusal) {
        // A refusal of the file, or the volume rule's check.
        reason = refusal.what();
    } catch (const tovikMemoryRefusal&) {
        // Its figures reach the user as they are.
        throw;
    } catch (const std::bad_alloc&) {
        reason = "Not enough memory to load '" + path + "'";
    }
    report(reason);
    return nullptr;
}

} // namespace

template <typename T>
tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage(NiftiReader& reader, const std::string& path)
{
    std::string reason;
    return loadOrRefuse<T>(reader, path, m_progress, reason);
}

tovikAcquisition* NiftiFileLoader3DAcquisition::loadImage(const std::string& path)
{
    std::string reason;
    return loadImage(path, reason);
}

tovikAcquisition* NiftiFileLoader3DAcquisition::loadImage(const std::string& path, std::string& reason)
{
    reason.clear();
    std::cout << "NiftiFileLoader3DAcquisition -->> load file" << path << "..." << std::endl;

    NiftiReader reader;
    if (!reader.readHeader(path)) {
        std::cout << "NiftiFileLoader3DAcquisition::loadImage -->> load file failed" << std::endl;
        reason = reader.failureReason;
        report(reason);
        return nullptr;
    }

    try {
        gridOf(reader.header);
    } catch (const Refusal& refusal) {
        reason = refusal.what();
        report(reason);
        return nullptr;
    }
    tovikAcquisition* volume = nullptr;
    switch (reader.header.datatype) {
    case 2:
        volume = loadOrRefuse<std::uint8_t>(reader, path, m_progress, reason);
        break;
    case 256:
        volume = loadOrRefuse<std::int8_t>(reader, path, m_progress, reason);
        break;
    case 4:
        volume = loadOrRefuse<std::int16_t>(reader, path, m_progress, reason);
        break;
    case 512:
        volume = loadOrRefuse<std::uint16_t>(reader, path, m_progress, reason);
        break;
    case 8:
        volume = loadOrRefuse<std::int32_t>(reader, path, m_progress, reason);
        break;
    case 16:
        volume = loadOrRefuse<float>(reader, path, m_progress, reason);
        break;
    default:
        std::cout << "NiftiFileLoader3DAcquisition -->> Unable to handle datatype = " << reader.header.datatype << "!"
                  << std::endl;
        reason = "The voxels are of datatype " + text(reader.header.datatype) + " ("
            + datatypeName(reader.header.datatype)
            + "); the types read are unsigned and signed 8-bit, signed and unsigned 16-bit, signed 32-bit integers "
              "and 32-bit floats (datatypes 2, 256, 4, 512, 8 and 16)";
    }
    reader.dataFile.reset();
    return volume;
}

template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::uint8_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int8_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int16_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::uint16_t>(NiftiReader&,
                                                                                       const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int32_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<float>(NiftiReader&, const std::string&);
