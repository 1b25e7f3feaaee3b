#ifndef NIFTIREADER_H
#define NIFTIREADER_H

#include "nifti_1_header.h"
#include "tovikFileStreamBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

// Reader state of one NIfTI-1 or Analyze 7.5 import: reads the 348-byte
// header, brings it into the machine's byte order, finds the file that holds
// the voxels and leaves `dataFile` open on it at the first voxel.
//
// Files read:
//   - "n+1" (single file): header and voxels in `path`, voxels at vox_offset;
//   - "ni1", or no NIfTI magic (Analyze 7.5): header in `path`, voxels in the
//     file named like `path` with its last four characters replaced by ".img",
//     starting at vox_offset (usually 0) of that file.
// Compressed (gzip) files are not read.
class NiftiReader {
public:
    NiftiReader();

    // True when the header was read and accepted and `dataFile` is open and
    // good at the first voxel (byte `dataOffset` of a file of `dataFileSize`
    // bytes). False otherwise, with `failureReason` saying why; `dataFile` is
    // then closed or absent. Reports nothing itself.
    bool readHeader(const std::string& path);

    // The header, numbers in machine byte order after readHeader.
    nifti_1_header header;
    // The header carries a NIfTI-1 magic ("n+1" or "ni1"); false for Analyze.
    bool isNifti;
    // The file the voxels are read from, positioned at the first voxel.
    std::unique_ptr<tovikFileStream> dataFile;
    // The header was written in the other byte order: multi-byte voxel values
    // need their bytes reversed as well.
    bool byteSwapped;

    // Byte position of the first voxel in `dataFile`, and that file's size.
    std::uint64_t dataOffset;
    std::uint64_t dataFileSize;
    // Why readHeader returned false (empty after success).
    std::string failureReason;

private:
    bool fail(const std::string& reason);
    bool open(const std::string& path);
    bool openDataFile(const std::string& path, float offset);
};

// Reverses, in a raw 348-byte header, the bytes of every numeric field of the
// NIfTI-1 layout (isNifti) or of the Analyze 7.5 layout; text fields are left
// alone.
void swapHeaderBytes(unsigned char raw[348], bool isNifti);

#endif
