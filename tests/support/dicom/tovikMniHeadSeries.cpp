/*
 * Supplies import tests with DICOM series whose voxel values and positions are known exactly.
 * loadMniHead unpacks a NIfTI template and flips it into an LPS grid, which subsampled can thin
 * out. From that grid writeMniSeries copies voxels straight into axial, sagittal or coronal
 * slices, while writeMniScannerSeries interpolates them with sample along tilted planes. Both
 * writers fill one tovikDicomFixtureFile per slice, hand it to writeDicomFixture, and return the
 * paths in the order written.
 */
#include "tovikMniHeadSeries.h"

#include "tovikDicomFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

const char* const tovikMniHeadTemplate = "/usr/share/mricron/templates/ch2.nii.gz";
const char* const tovikMniBrainTemplate = "/usr/share/mricron/templates/ch2bet.nii.gz";

namespace {
// Pipes the file through the gzip program. A missing file does not fail here: popen starts the
// shell all the same, gzip prints no data, and the empty result is turned down by the size check
// in loadMniHead. The path stands in single quotes, so it may hold spaces but no single quote.
std::vector<std::uint8_t> gunzip(const std::string& path)
{
    const std::string command = "gzip -dc '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("loadMniHead -> can't run gzip on " + path);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk;
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    return bytes;
}

// Copies the bytes because a header field at any offset need not be aligned for T. The caller must
// have checked that offset + sizeof(T) lies inside `bytes`.
template <typename T> T field(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
} // namespace

tovikMniHead loadMniHead(const char* templatePath)
{
    const std::vector<std::uint8_t> bytes = gunzip(templatePath);
    // A NIfTI-1 header states its own size, 348, in its first four bytes; four extension bytes
    // follow, hence 352. The length is tested first so that the field reads below stay inside the
    // buffer.
    if (bytes.size() < 352 || field<std::int32_t>(bytes, 0) != 348)
        throw std::runtime_error(std::string("loadMniHead -> not a little-endian NIfTI-1 file: ") + templatePath);
    const int nx = field<std::int16_t>(bytes, 42);
    const int ny = field<std::int16_t>(bytes, 44);
    const int nz = field<std::int16_t>(bytes, 46);
    const std::int16_t datatype = field<std::int16_t>(bytes, 70);
    const std::size_t count = std::size_t(nx) * ny * nz;
    // Datatype 2 is uint8, one byte per voxel. The sign tests stand before the length test because
    // `count` means nothing when a dimension is negative.
    if (datatype != 2 || nx <= 0 || ny <= 0 || nz <= 0 || bytes.size() < 352 + count)
        throw std::runtime_error(std::string("loadMniHead -> not a uint8 volume: ") + templatePath);
    // sform rows: RAS position = srow * (i, j, k, 1); the templates use an
    // identity-scaled diagonal.
    const float srowX[4]
        = {field<float>(bytes, 280), field<float>(bytes, 284), field<float>(bytes, 288), field<float>(bytes, 292)};
    const float srowY[4]
        = {field<float>(bytes, 296), field<float>(bytes, 300), field<float>(bytes, 304), field<float>(bytes, 308)};
    const float srowZ[4]
        = {field<float>(bytes, 312), field<float>(bytes, 316), field<float>(bytes, 320), field<float>(bytes, 324)};
    // The loader copies voxels without resampling and leaves the spacing at 1 mm, so any scaling,
    // rotation or shear in the sform would give wrong positions. Exact comparison is intended.
    if (srowX[0] != 1.0f || srowY[1] != 1.0f || srowZ[2] != 1.0f || srowX[1] != 0.0f || srowX[2] != 0.0f
        || srowY[0] != 0.0f || srowY[2] != 0.0f || srowZ[0] != 0.0f || srowZ[1] != 0.0f)
        throw std::runtime_error(std::string("loadMniHead -> unexpected sform: ") + templatePath);
    // The voxels end the file (vox_offset of these templates is not reliable).
    const std::uint8_t* source = bytes.data() + (bytes.size() - count);

    // RAS voxel (i, j, k) lies at LPS (-(i + sx), -(j + sy), k + sz); the
    // LPS grid runs i and j backwards.
    tovikMniHead head;
    head.nx = nx;
    head.ny = ny;
    head.nz = nz;
    // LPS voxel 0 is the last RAS voxel, negated. With nx = 181 and an x offset of -90 it lies at
    // -(180 - 90) = -90. The z axis points the same way in both frames, so its offset is taken
    // over unchanged.
    head.origin[0] = -(double(nx - 1) + srowX[3]);
    head.origin[1] = -(double(ny - 1) + srowY[3]);
    head.origin[2] = srowZ[3];
    head.voxels.resize(count);
    // Reversing x and y together is a half turn about z, so left and right are not mirrored.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                head.voxels[(std::size_t(z) * ny + y) * nx + x]
                    = source[(std::size_t(z) * ny + (ny - 1 - y)) * nx + (nx - 1 - x)];
    return head;
}

// Needs step >= 1. Sizes round up, and the last voxel read still lies inside: 181 at step 4 gives
// 46 voxels, the last from index 45 * 4 = 180. Voxel 0 is kept, so the origin stays. Voxels are
// picked, not averaged.
tovikMniHead tovikMniHead::subsampled(int step) const
{
    tovikMniHead out;
    out.nx = (nx + step - 1) / step;
    out.ny = (ny + step - 1) / step;
    out.nz = (nz + step - 1) / step;
    out.spacing = spacing * step;
    std::copy(origin, origin + 3, out.origin);
    out.voxels.resize(std::size_t(out.nx) * out.ny * out.nz);
    for (int z = 0; z < out.nz; ++z)
        for (int y = 0; y < out.ny; ++y)
            for (int x = 0; x < out.nx; ++x)
                out.voxels[(std::size_t(z) * out.ny + y) * out.nx + x] = at(x * step, y * step, z * step);
    return out;
}

std::vector<std::string> writeMniSeries(const tovikMniHead& head, const std::string& folder,
                                        const tovikMniSeriesOptions& options)
{
    // For each plane: the LPS grid axes that run along the image rows
    // (columns of pixels), down the image columns, and across the slices,
    // each with its direction (+1 along the LPS axis, -1 against it).
    struct Axis {
        // Index into `size`, `origin` and a grid voxel: 0 is x, 1 is y, 2 is z. The three axes of
        // a plane must use each index once.
        int grid;
        int sign;
    };
    Axis along{0, 1}, down{1, 1}, across{2, 1};
    // The slice normal is the row direction crossed with the column direction, so reversing one
    // in-plane axis turns it round: axial x cross -y gives -z. Slices are still numbered by rising
    // grid index, even where the normal points the other way, as in the usual sagittal case.
    switch (options.plane) {
    case tovikSeriesPlane::Axial:
        along = {0, 1};
        down = {1, options.reversedNormal ? -1 : 1};
        across = {2, 1};
        break;
    case tovikSeriesPlane::Sagittal:
        along = {1, options.reversedNormal ? -1 : 1};
        down = {2, -1};
        across = {0, 1};
        break;
    case tovikSeriesPlane::Coronal:
        along = {0, options.reversedNormal ? -1 : 1};
        down = {2, -1};
        across = {1, 1};
        break;
    }
    const int size[3] = {head.nx, head.ny, head.nz};
    double rowDirection[3] = {0, 0, 0};
    double columnDirection[3] = {0, 0, 0};
    rowDirection[along.grid] = along.sign;
    columnDirection[down.grid] = down.sign;

    std::vector<std::string> names;
    const int slices = size[across.grid];
    for (int s = 0; s < slices; ++s) {
        tovikDicomFixtureFile file;
        file.modality = options.modality;
        file.seriesUID = options.seriesUID;
        file.columns = static_cast<std::uint16_t>(size[along.grid]);
        file.rows = static_cast<std::uint16_t>(size[down.grid]);
        file.setOrientation(rowDirection, columnDirection);
        file.setPixelSpacing(head.spacing, head.spacing);
        const double slope
            = options.sliceSlopes.empty() ? options.rescaleSlope : options.sliceSlopes[s % options.sliceSlopes.size()];
        file.setRescale(slope, options.rescaleIntercept);
        file.setInstanceNumber(s + 1);
        file.text[gdcm::Tag(0x0018, 0x0050)] = decimalString({head.spacing});
        file.text[gdcm::Tag(0x0008, 0x103e)] = options.seriesDescription;
        file.text[gdcm::Tag(0x0010, 0x0020)] = "MNI152-ch2";

        // Grid voxel of pixel (c, r) of slice s.
        auto gridVoxel = [&](int c, int r, int g[3]) {
            // A reversed axis counts from the far end: with 217 voxels, pixel 0 is grid index 216.
            g[along.grid] = along.sign > 0 ? c : size[along.grid] - 1 - c;
            g[down.grid] = down.sign > 0 ? r : size[down.grid] - 1 - r;
            g[across.grid] = s;
        };
        int first[3];
        gridVoxel(0, 0, first);
        // Image Position is the centre of the first pixel, so on a reversed axis it starts at the
        // high end of the grid. The offset moves positions, never voxel values.
        const double position[3] = {head.origin[0] + first[0] * head.spacing + options.offset[0],
                                    head.origin[1] + first[1] * head.spacing + options.offset[1],
                                    head.origin[2] + first[2] * head.spacing + options.offset[2]};
        file.setPosition(position[0], position[1], position[2]);
        file.text[gdcm::Tag(0x0020, 0x1041)] = decimalString({position[across.grid]});

        std::vector<int> values(std::size_t(file.columns) * file.rows);
        for (int r = 0; r < file.rows; ++r)
            for (int c = 0; c < file.columns; ++c) {
                int g[3];
                gridVoxel(c, r, g);
                // Samples are unsigned 16-bit words here, and setSamples drops higher bits, so 255
                // * valueScale must stay within 65535.
                const int value = head.at(g[0], g[1], g[2]) * options.valueScale;
                // With per-slice slopes the value is divided by the slope first, so stored value
                // times slope gives it back to within half a slope: 1020 at slope 0.5 is stored as
                // 2040. Slopes must not be zero.
                values[std::size_t(r) * file.columns + c]
                    = options.sliceSlopes.empty() ? value : static_cast<int>(std::lround(value / slope));
            }
        file.setSamples(values);

        // Names unrelated to the slice order.
        char name[32];
        // 7919 and 100003 share no factor, so names differ for up to 100003 slices. Slices 0, 1
        // and 13 become 00013, 07932 and 02957, so sorting by name mixes the order.
        std::snprintf(name, sizeof name, "IM%05d", (s * 7919 + 13) % 100003);
        const std::string path = folder + "/" + name;
        writeDicomFixture(path, file);
        names.push_back(path);
    }
    return names;
}

double tovikMniHead::sample(const double position[3]) const
{
    const int n[3] = {nx, ny, nz};
    int low[3];
    double fraction[3];
    for (int a = 0; a < 3; ++a) {
        const double g = (position[a] - origin[a]) / spacing;
        // Written as a negated test so that NaN is also rejected. The small tolerance accepts
        // points that rounding has pushed just past an outer voxel centre; the clamp then brings
        // them back.
        if (!(g >= -1e-9 && g <= n[a] - 1 + 1e-9))
            return 0.0;
        const double clamped = std::clamp(g, 0.0, double(n[a] - 1));
        // Keeps a neighbour above `low`: at g = 180 of 181 voxels, low is 179 and the fraction 1.
        // An axis one voxel deep uses index 0 and fraction 0.
        low[a] = std::min(static_cast<int>(clamped), std::max(n[a] - 2, 0));
        fraction[a] = n[a] > 1 ? clamped - low[a] : 0.0;
    }
    double value = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1.0;
        int index[3];
        for (int a = 0; a < 3; ++a) {
            // Bit a of `corner` picks the upper neighbour on axis a: corner 5 is high in x and z,
            // low in y. At a voxel centre a single corner has weight, so the voxel value comes
            // back exactly.
            const bool high = (corner >> a) & 1;
            weight *= high ? fraction[a] : 1.0 - fraction[a];
            index[a] = std::min(low[a] + (high ? 1 : 0), n[a] - 1);
        }
        if (weight > 0.0)
            value += weight * at(index[0], index[1], index[2]);
    }
    return value;
}

std::vector<std::string> writeMniScannerSeries(const tovikMniHead& head, const std::string& folder,
                                               const tovikMniScannerOptions& options)
{
    const double tilt = options.tiltDegrees * M_PI / 180.0;
    const double rowDirection[3] = {1, 0, 0};
    // A unit vector; at zero tilt it is the plain axial column direction.
    const double columnDirection[3] = {0, std::cos(tilt), std::sin(tilt)};
    std::vector<std::string> names;
    for (std::size_t s = 0; s < options.tablePositions.size(); ++s) {
        tovikDicomFixtureFile file;
        file.modality = options.modality;
        file.seriesUID = options.seriesUID;
        file.columns = static_cast<std::uint16_t>(head.nx);
        file.rows = static_cast<std::uint16_t>(head.ny);
        file.pixelRepresentation = 1; // signed, as CT scanners store their samples
        file.setOrientation(rowDirection, columnDirection);
        file.setPixelSpacing(head.spacing, head.spacing);
        // Follows the writing order, not the table position.
        file.setInstanceNumber(int(s) + 1);
        file.text[gdcm::Tag(0x0018, 0x0050)] = decimalString({head.spacing});
        file.text[gdcm::Tag(0x0008, 0x103e)] = "MNI head, scanner stack";
        file.text[gdcm::Tag(0x0010, 0x0020)] = "MNI152-ch2";
        const double first[3] = {head.origin[0], head.origin[1], head.origin[2] + options.tablePositions[s]};
        // Leaves out Image Position for the listed indices; Slice Location below is still written
        // for them.
        if (std::find(options.withoutPosition.begin(), options.withoutPosition.end(), s)
            == options.withoutPosition.end())
            file.setPosition(first[0], first[1], first[2]);
        file.text[gdcm::Tag(0x0020, 0x1041)] = decimalString({first[2]});

        std::vector<int> values(std::size_t(file.columns) * file.rows);
        for (int r = 0; r < file.rows; ++r)
            for (int c = 0; c < file.columns; ++c) {
                double p[3];
                // The same position a reader derives from Image Position, orientation and spacing.
                // At 30 degrees and 1 mm, row 100 lies about 86.6 mm further back and 50 mm higher
                // than row 0. Pixels that leave the head's grid become 0.
                for (int a = 0; a < 3; ++a)
                    p[a] = first[a] + c * head.spacing * rowDirection[a] + r * head.spacing * columnDirection[a];
                values[std::size_t(r) * file.columns + c]
                    = static_cast<int>(std::lround(head.sample(p) * options.valueScale));
            }
        file.setSamples(values);

        char name[32];
        // Built from the index, so two slices at one table position still get separate files.
        std::snprintf(name, sizeof name, "CT%05d", int((s * 7919 + 13) % 100003));
        const std::string path = folder + "/" + name;
        writeDicomFixture(path, file);
        names.push_back(path);
    }
    return names;
}
