#ifndef TOVIKDICOMFILECHECK_H
#define TOVIKDICOMFILECHECK_H

#include "tovikTagTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A walk over the element headers of a DICOM file, made before GDCM parses
// it. GDCM's reader is built with assertions that end the program when it
// meets some malformed structures (its retry after a parse error asserts on
// the stream state), and some of its decoders write past their buffers when a
// codec stream disagrees with the data set; a file that passes this check
// takes GDCM's ordinary path.
//
// The walk reads the preamble and the file meta group (both may be absent:
// a raw data set starts at the first byte), then every data element of the
// data set (values are skipped, not read), descending into sequences and
// items, in the byte order and VR encoding of the transfer syntax; a deflated
// data set is inflated on the fly, in bounded memory, and walked the same way.
struct tovikDicomFileCheck {
    // Every element header is consistent: known VRs, lengths inside the file
    // and inside the enclosing sequence or item (none that GDCM reads as
    // another length, nor items in the other byte order, whose lengths GDCM
    // then reads swapped), sizes of fixed-width binary
    // values that are whole multiples of their width, delimiters of length 0,
    // closed sequences and items, a meta group as long as it declares with a
    // transfer syntax, the dictionary's VR on every element the image reader
    // uses, Pixel Data no longer than the rest of the file, and at least one
    // data set element. With the codec streams checked (checkDicomFile,
    // checkDicomBuffer), every compressed frame's own header also gives the
    // data set's rows, columns and samples.
    bool wellFormed = false;
    // Kept for the readers: true whenever the file is well formed (a Pixel
    // Data value cut short by the end of the file is refused).
    bool pixelDataComplete = false;
    // Why the file is not well formed, for the error text.
    std::string problem;
    // The file could not be opened at all (missing, unreadable, not a
    // regular file): nothing of it was read.
    bool unopened = false;
    // Top-level elements of the data set (group and element as
    // 0xGGGGEEEE), and those of them with a value of at least one byte.
    tovikTagSet present;
    tovikTagSet withValue;
    // Values of top-level elements (file meta group included) of at most 128
    // bytes, as stored, the value length of every top-level element, and the
    // byte order of the data set.
    tovikTagMap<std::string> shortValues;
    tovikTagMap<std::uint32_t> valueLengths;
    bool bigEndian = false;
    // The transfer syntax (stated or, without a meta group, the one the
    // DICOM library reads from the data set's first bytes, in which the data
    // set is then walked) and whether Pixel Data is encapsulated.
    std::string transferSyntax;
    bool encapsulated = false;
    // Bytes a deflated data set was inflated to, as far as the walk went
    // (it stops where the data set goes beyond the image it declares).
    std::uint64_t inflatedBytes = 0;
    // The file holds a file meta group (with or without the preamble).
    bool metaGroup = false;
    // The first bytes (at most 128) of Recognition Code (0008,0010) as
    // stored, padding included, however long the value is.
    std::string recognitionCodeStart;

    // Number of values of Grid Frame Offset Vector (3004,000C) at top
    // level (RT Dose grids); 0 when absent or empty.
    std::uint64_t gridFrameOffsets = 0;

    // A top-level US value of 2 bytes; false when absent or of another size.
    bool unsignedShort(std::uint32_t tag, std::uint16_t& value) const;
    // Number of Frames as stored, 1 when absent.
    std::uint64_t frames() const;
};

// The whole file, codec streams included.
tovikDicomFileCheck checkDicomFile(const std::string& path);
// The same for a file already in memory.
tovikDicomFileCheck checkDicomBuffer(const char* data, std::size_t size);
// The element structure only: the codec streams are not read, so a folder
// scan reads no more than the headers of its files.
tovikDicomFileCheck checkDicomHeader(const std::string& path);

#endif
