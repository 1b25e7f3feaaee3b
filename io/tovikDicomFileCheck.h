#ifndef TOVIK_DICOM_FILE_CHECK_H
#define TOVIK_DICOM_FILE_CHECK_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

// A walk over the element headers of a DICOM Part 10 file, made before GDCM
// parses it. GDCM's reader is built with assertions that end the program
// when it meets some malformed structures (its retry after a parse error
// asserts on the stream state); a file that passes this check takes GDCM's
// ordinary path.
//
// The walk reads the preamble, the file meta group and then every data
// element of the data set (values are skipped, not read), descending into
// sequences and items, in the byte order and VR encoding of the transfer
// syntax; a deflated data set is inflated first and walked the same way.
struct tovikDicomFileCheck {
    // The file is a Part 10 file whose every element header is consistent:
    // known VRs, lengths inside the file and inside the enclosing sequence
    // or item, sizes of fixed-width binary values that are whole multiples
    // of their width, closed sequences and items, a meta group as long as it
    // declares with a transfer syntax, and at least one data set element.
    bool wellFormed = false;
    // Native Pixel Data holds the bytes its length declares; true also for
    // encapsulated data and for files without Pixel Data. A Pixel Data
    // element cut short by the end of the file is the one inconsistency
    // that still counts as well formed.
    bool pixelDataComplete = false;
    // Top-level elements of the data set (group and element as
    // 0xGGGGEEEE), and those of them with a value of at least one byte.
    std::set<std::uint32_t> present;
    std::set<std::uint32_t> withValue;
    // Values of top-level elements (file meta group included) of at most 64
    // bytes, as stored, and the byte order of the data set.
    std::map<std::uint32_t, std::string> shortValues;
    bool bigEndian = false;

    // Number of values of Grid Frame Offset Vector (3004,000C) at top
    // level (RT Dose grids); 0 when absent or empty.
    std::uint64_t gridFrameOffsets = 0;

    // The length that a Pixel Data value cut short by the end of the file
    // declares; 0 otherwise.
    std::uint64_t truncatedPixelDataLength = 0;

    // A top-level US value of 2 bytes; false when absent or of another size.
    bool unsignedShort(std::uint32_t tag, std::uint16_t& value) const;
};

tovikDicomFileCheck checkDicomFile(const std::string& path);

#endif
