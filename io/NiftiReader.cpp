#include "NiftiReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

constexpr std::size_t kHeaderBytes = 348;

struct FieldRun {
    int offset; // first byte of the first number
    int width; // bytes per number
    int count; // numbers in a row
};

// Numeric fields of both layouts (offsets 0 to 147).
constexpr FieldRun kCommonFields[] = {
    {0, 4, 1},   {32, 4, 1},  {36, 2, 1},  {40, 2, 8},  {68, 2, 4},  {76, 4, 8},  {108, 4, 1}, {112, 4, 1},
    {116, 4, 1}, {124, 4, 1}, {128, 4, 1}, {132, 4, 1}, {136, 4, 1}, {140, 4, 1}, {144, 4, 1},
};
// NIfTI-1 only: intent parameters, slice_end, the form codes and the
// quaternion, offsets and affine rows (256 to 327).
constexpr FieldRun kNiftiFields[] = {
    {56, 4, 3},
    {120, 2, 1},
    {252, 2, 2},
    {256, 4, 18},
};
// Analyze 7.5 only: the six shorts from 56, funused3 and the history's
// trailing integers (views ... smin).
constexpr FieldRun kAnalyzeFields[] = {
    {56, 2, 6},
    {120, 4, 1},
    {316, 4, 8},
};

void swapRuns(unsigned char* raw, const FieldRun* runs, std::size_t n)
{
    for (std::size_t r = 0; r < n; ++r)
        for (int i = 0; i < runs[r].count; ++i) {
            unsigned char* p = raw + runs[r].offset + i * runs[r].width;
            std::reverse(p, p + runs[r].width);
        }
}

std::int32_t readInt32(const unsigned char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

void swapHeaderBytes(unsigned char raw[348], bool isNifti)
{
    swapRuns(raw, kCommonFields, std::size(kCommonFields));
    if (isNifti)
        swapRuns(raw, kNiftiFields, std::size(kNiftiFields));
    else
        swapRuns(raw, kAnalyzeFields, std::size(kAnalyzeFields));
}

NiftiReader::NiftiReader() : header{}, isNifti(false), byteSwapped(false), dataOffset(0), dataFileSize(0) { }

bool NiftiReader::fail(const std::string& reason)
{
    dataFile.reset();
    failureReason = reason;
    return false;
}

bool NiftiReader::open(const std::string& path)
{
    // Only a regular file opens, and the open never waits: a FIFO or a
    // device is refused at once, not read for ever.
    dataFile = std::make_unique<tovikFileStream>(path);
    if (!dataFile->is_open())
        return fail("Cannot open the file '" + path + "': " + dataFile->problem());
    return true;
}

bool NiftiReader::openDataFile(const std::string& path, float offset)
{
    if (!open(path))
        return false;
    dataFileSize = dataFile->size();
    // Compared before the conversion: a float beyond the range of the
    // integer type has no defined conversion at all.
    if (double(offset) > double(dataFileSize)) {
        std::ostringstream s;
        s << "The voxel offset (vox_offset = " << offset << ") lies beyond the end of '" << path << "' ("
          << dataFileSize << " bytes)";
        return fail(s.str());
    }
    dataOffset = std::uint64_t(offset);
    // Short data are no error here: the voxel count decides how much is
    // needed, and the loader refuses a file that holds too little.
    dataFile->seekg(std::streamoff(dataOffset), std::ios::beg);
    if (!dataFile->good())
        return fail("Cannot position '" + path + "' at its voxels");
    return true;
}

bool NiftiReader::readHeader(const std::string& path)
{
    failureReason.clear();
    if (!open(path))
        return false;

    unsigned char raw[kHeaderBytes] = {};
    dataFile->read(reinterpret_cast<char*>(raw), kHeaderBytes);
    const std::streamsize got = dataFile->gcount();
    if (got >= 2 && raw[0] == 0x1f && raw[1] == 0x8b)
        return fail("The file is gzip-compressed; compressed files are not read "
                    "(decompress it first)");
    if (got != std::streamsize(kHeaderBytes))
        return fail("The file holds " + std::to_string(got) + " bytes, less than the 348-byte header");

    isNifti = raw[344] == 'n' && (raw[345] == 'i' || raw[345] == '+') && raw[346] == '1';
    byteSwapped = false;
    if (readInt32(raw) == 0x5C010000) {
        swapHeaderBytes(raw, isNifti);
        byteSwapped = true;
    }
    std::memcpy(&header, raw, kHeaderBytes);
    if (header.sizeof_hdr != 348 && got == std::streamsize(kHeaderBytes) && std::memcmp(raw + 128, "DICM", 4) == 0)
        return fail("This is a DICOM file, not a NIfTI-1 or Analyze 7.5 file: open it through Open File");
    if (header.sizeof_hdr != 348)
        return fail("Not a NIfTI-1 or Analyze 7.5 file: the header size reads " + std::to_string(header.sizeof_hdr)
                    + ", not 348");

    const float offset = header.vox_offset;
    // Beyond 2^63 it is no byte position of any file (and no 64-bit number).
    if (!std::isfinite(offset) || offset < 0.0f || offset >= 9.2e18f) {
        std::ostringstream s;
        s << "The voxel offset (vox_offset = " << offset << ") is not a valid byte position";
        return fail(s.str());
    }

    if (isNifti && raw[345] == '+') {
        // Single file: the voxels follow the header.
        if (offset < float(kHeaderBytes)) {
            std::ostringstream s;
            s << "The voxel offset (vox_offset = " << offset << ") points into the 348-byte header";
            return fail(s.str());
        }
        dataFile.reset();
        return openDataFile(path, offset);
    }

    // Header and image pair.
    if (path.size() <= 3)
        return fail("The header name '" + path + "' is too short to name its .img file");
    dataFile.reset();
    return openDataFile(path.substr(0, path.size() - 4) + ".img", offset);
}
