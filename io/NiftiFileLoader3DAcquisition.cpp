#include "NiftiFileLoader3DAcquisition.h"

#include "NiftiReader.h"
#include "reorientToLPS.h"
#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string& reason)
{
    throw Refusal(reason);
}

void warn(const std::string& text)
{
    std::cout << "NiftiFileLoader3DAcquisition -->> Warning: " << text << std::endl;
}

template <typename T>
std::string text(const T& value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// Voxel counts along x, y, z of a header that describes one 3-D volume.
// Counts beyond dim[0] are 1 (a 2-D image is one slice); dimensions 4 to
// dim[0] must be 1 (a 4-D series of one volume is still a volume).
struct Grid
{
    std::uint16_t n[3];
    std::uint64_t voxels;
};

Grid gridOf(const nifti_1_header& h)
{
    const int rank = h.dim[0];
    if (rank < 1 || rank > 7)
        refuse("The header gives dim[0] = " + text(rank) +
               "; a volume needs 1 to 7 dimensions");
    for (int i = 4; i <= rank; ++i)
        if (h.dim[i] != 1)
            refuse("Not a 3-D volume: dim[0] = " + text(rank) + " and dim[" + text(i) +
                   "] = " + text(h.dim[i]) + " (only single volumes are read)");
    Grid g{};
    g.voxels = 1;
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1 <= rank ? h.dim[i + 1] : 1;
        if (n < 1)
            refuse("Dimension " + text(i + 1) + " is " + text(n) + "; every dimension must be at least 1");
        g.n[i] = std::uint16_t(n);
        g.voxels *= std::uint64_t(n);
    }
    if (g.voxels * 2 > NiftiFileLoader3DAcquisition::kMaxSampleBytes)
        refuse("The volume of " + text(g.n[0]) + " x " + text(g.n[1]) + " x " + text(g.n[2]) +
               " voxels needs " + text(g.voxels * 2) + " bytes of samples, more than the " +
               text(NiftiFileLoader3DAcquisition::kMaxSampleBytes) + " the import makes");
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
        const double length =
            std::sqrt(axis[i][0] * axis[i][0] + axis[i][1] * axis[i][1] + axis[i][2] * axis[i][2]);
        if (!std::isfinite(length) || !(length > 0.0))
            return false;
        for (int c = 0; c < 3; ++c)
            axis[i][c] /= length;
    }
    const double det = axis[0][0] * (axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1]) -
                       axis[0][1] * (axis[1][0] * axis[2][2] - axis[1][2] * axis[2][0]) +
                       axis[0][2] * (axis[1][0] * axis[2][1] - axis[1][1] * axis[2][0]);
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
        warn("the sform affine (sform_code = " + text(h.sform_code) +
             ") gives no usable voxel axes; it is ignored");
    }
    if (reader.isNifti && h.qform_code > 0) {
        qformAxes(h, axis);
        if (normalise(axis))
            return;
        warn("the quaternion (qform_code = " + text(h.qform_code) +
             ") gives no usable voxel axes; it is ignored");
    }
    defaultAxes(axis);
}

// ---- sample values -----------------------------------------------------

// Stored element -> 16-bit sample, as described in the class comment.
struct SampleMap
{
    bool scale = false;
    double slope = 1.0, intercept = 0.0;
    bool window = false;
    double calMin = 0.0, calMax = 0.0;
    double shift = 0.0;

    double value(double stored) const { return scale ? stored * slope + intercept : stored; }

    std::uint16_t operator()(double stored) const
    {
        const double v = value(stored);
        if (!std::isfinite(v))
            return 0;
        const double s = window ? std::min(std::max(v, calMin), calMax) - calMin : v + shift;
        if (!(s > 0.0))
            return 0;
        if (s >= 65535.0)
            return 65535;
        return std::uint16_t(s); // truncation toward zero
    }
};

template <typename T>
void reverseBytes(T* elements, std::uint64_t count)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(elements);
    for (std::uint64_t e = 0; e < count; ++e, p += sizeof(T))
        std::reverse(p, p + sizeof(T));
}

template <typename T>
SampleMap sampleMapFor(const nifti_1_header& h, const T* elements, std::uint64_t count)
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

    const bool windowSet = h.cal_min != 0.0f || h.cal_max != 0.0f;
    if (windowSet) {
        if (std::isfinite(h.cal_min) && std::isfinite(h.cal_max) && h.cal_min < h.cal_max) {
            map.window = true;
            map.calMin = h.cal_min;
            map.calMax = h.cal_max;
            return map;
        }
        warn("the calibration window cal_min = " + text(h.cal_min) + ", cal_max = " +
             text(h.cal_max) + " is empty or not finite; it is ignored");
    }

    // Smallest scaled value; scaling is monotone, so it is the scaled value of
    // the smallest or the largest finite element.
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (std::uint64_t e = 0; e < count; ++e) {
        const double x = double(elements[e]);
        if (!std::isfinite(x))
            continue;
        if (!any) {
            lo = hi = x;
            any = true;
        } else if (x < lo) {
            lo = x;
        } else if (x > hi) {
            hi = x;
        }
    }
    if (any) {
        const double vmin = std::min(map.value(lo), map.value(hi));
        if (std::isfinite(vmin) && vmin < 0.0)
            map.shift = -vmin;
    }
    return map;
}

// Writes the converted samples so that voxel axis i runs the other way where
// flip[i] is set: one pass over the elements, in file order.
template <typename T, typename Convert>
void writeSamples(const T* in, std::uint16_t* out, const std::uint16_t n[3], const bool flip[3],
                  const Convert& convert)
{
    const std::size_t nx = n[0], ny = n[1], nz = n[2];
    for (std::size_t k = 0; k < nz; ++k) {
        const std::size_t kk = flip[2] ? nz - 1 - k : k;
        for (std::size_t j = 0; j < ny; ++j) {
            const std::size_t jj = flip[1] ? ny - 1 - j : j;
            const T* src = in + (k * ny + j) * nx;
            std::uint16_t* dst = out + (kk * ny + jj) * nx;
            if (flip[0])
                for (std::size_t i = 0; i < nx; ++i)
                    dst[nx - 1 - i] = convert(src[i]);
            else
                for (std::size_t i = 0; i < nx; ++i)
                    dst[i] = convert(src[i]);
        }
    }
}

template <typename T>
void convertSamples(const T* in, std::uint16_t* out, const std::uint16_t n[3], const bool flip[3],
                    const SampleMap& map)
{
    if constexpr (sizeof(T) <= 2 && std::is_integral<T>::value) {
        // Every 8- or 16-bit element value has its sample in a table.
        using Bits = typename std::conditional<sizeof(T) == 1, std::uint8_t, std::uint16_t>::type;
        std::vector<std::uint16_t> table(std::size_t(1) << (8 * sizeof(T)));
        for (std::size_t b = 0; b < table.size(); ++b) {
            const Bits bits = Bits(b);
            T element;
            std::memcpy(&element, &bits, sizeof(T));
            table[b] = map(double(element));
        }
        writeSamples(in, out, n, flip, [&table](T element) {
            Bits bits;
            std::memcpy(&bits, &element, sizeof(T));
            return table[bits];
        });
    } else {
        writeSamples(in, out, n, flip, [&map](T element) { return map(double(element)); });
    }
}

template <typename T>
std::unique_ptr<tovikAcquisition> readVolume(NiftiReader& reader, const std::string& path)
{
    const nifti_1_header& h = reader.header;
    const Grid grid = gridOf(h);
    const std::uint64_t count = grid.voxels;

    const int bits = int(8 * sizeof(T));
    if (h.bitpix != bits)
        warn("bitpix = " + text(h.bitpix) + " does not match datatype " + text(h.datatype) +
             " (" + text(bits) + " bits); " + text(bits) + " bits per voxel are read");

    const std::uint64_t bytes = count * sizeof(T);
    const std::uint64_t available =
        reader.dataFileSize > reader.dataOffset ? reader.dataFileSize - reader.dataOffset : 0;
    if (available < bytes)
        refuse("The voxel data are shorter than the header says: " + text(bytes) +
               " bytes needed from byte " + text(reader.dataOffset) + ", the file holds " +
               text(available));

    std::unique_ptr<T[]> elements(new T[count]);
    reader.dataFile->read(reinterpret_cast<char*>(elements.get()), std::streamsize(bytes));
    if (std::uint64_t(reader.dataFile->gcount()) != bytes)
        refuse("Reading the voxel data failed after " + text(reader.dataFile->gcount()) + " of " +
               text(bytes) + " bytes");
    if (reader.byteSwapped && sizeof(T) > 1)
        reverseBytes(elements.get(), count);

    std::cout << h.scl_inter << " " << h.scl_slope << " " << h.cal_max << " " << h.cal_min
              << std::endl;

    auto volume = std::make_unique<tovikAcquisition>();
    volume->type = MRI_T1_T2_ACQUISITION;
    volume->acquisitionPath = path;
    volume->modality = "---";
    for (int i = 0; i < 3; ++i) {
        volume->dimensions[i] = grid.n[i];
        volume->origin[i] = 0.0;
        double spacing = std::fabs(double(h.pixdim[i + 1]));
        if (!std::isfinite(spacing) || spacing == 0.0) {
            warn("pixdim[" + text(i + 1) + "] = " + text(h.pixdim[i + 1]) +
                 " is no voxel size; 1 mm is used");
            spacing = 1.0;
        }
        volume->pixelSpacing[i] = spacing;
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

    const SampleMap map = sampleMapFor(h, elements.get(), count);
    std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[count]);
    convertSamples(elements.get(), samples.get(), grid.n, flip, map);
    elements.reset();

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

} // namespace

template <typename T>
tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage(NiftiReader& reader,
                                                               const std::string& path)
{
    try {
        return readVolume<T>(reader, path).release();
    } catch (const std::runtime_error& refusal) {
        // A refusal of the file, or the volume rule's check.
        report(refusal.what());
    } catch (const std::bad_alloc&) {
        report("Not enough memory to load '" + path + "'");
    }
    return nullptr;
}

tovikAcquisition* NiftiFileLoader3DAcquisition::loadImage(const std::string& path)
{
    std::cout << "NiftiFileLoader3DAcquisition -->> load file" << path << "..." << std::endl;

    NiftiReader reader;
    if (!reader.readHeader(path)) {
        std::cout << "NiftiFileLoader3DAcquisition::loadImage -->> load file failed" << std::endl;
        report(reader.failureReason);
        return nullptr;
    }

    tovikAcquisition* volume = nullptr;
    try {
        gridOf(reader.header);
    } catch (const Refusal& refusal) {
        report(refusal.what());
        return nullptr;
    }
    switch (reader.header.datatype) {
    case 2: volume = loadTypedImage<std::uint8_t>(reader, path); break;
    case 256: volume = loadTypedImage<std::int8_t>(reader, path); break;
    case 4: volume = loadTypedImage<std::int16_t>(reader, path); break;
    case 512: volume = loadTypedImage<std::uint16_t>(reader, path); break;
    case 8: volume = loadTypedImage<std::int32_t>(reader, path); break;
    case 16: volume = loadTypedImage<float>(reader, path); break;
    default:
        std::cout << "NiftiFileLoader3DAcquisition -->> Unable to handle datatype = "
                  << reader.header.datatype << "!" << std::endl;
    }
    reader.dataFile.reset();
    return volume;
}

template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::uint8_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int8_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int16_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::uint16_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<std::int32_t>(NiftiReader&, const std::string&);
template tovikAcquisition* NiftiFileLoader3DAcquisition::loadTypedImage<float>(NiftiReader&, const std::string&);
