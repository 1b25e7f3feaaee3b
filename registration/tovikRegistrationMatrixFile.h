#ifndef TOVIKREGISTRATIONMATRIXFILE_H
#define TOVIKREGISTRATIONMATRIXFILE_H

// The registration-matrix text file: the forward registration matrix and the
// two noise-threshold levels the registration tab was opened with.
//
//     1 0 0 12.5 \n        rows 0 to 3 of the forward matrix, four values
//     0 1 0 -3.25 \n       each followed by one space (element 4r + c: row
//     0 0 1 7 \n           r, column c; the translation in elements 3, 7,
//     0 0 0 1 \n           11)
//     \n
//     180\n                the first level (tovikControl::noiseThreshold)
//     \n
//     95\n                 the second level (tovikControl::referenceNoiseThreshold)
//
// The matrix's frame: it takes a voxel index (x, y, z, 1) of the floating
// volume (the second of the two checked studies) to a voxel index of the
// reference volume (the first), both counted in voxels from the first voxel
// of the volume as it stands after its reorientation to the LPS patient frame
// (x towards the patient's left, y posterior, z superior). It is not a map
// between millimetres or world positions: the identity puts voxel (i, j, k)
// of one volume on voxel (i, j, k) of the other, whatever their spacing or
// origin.
//
// Values are written in the C locale in the shortest form that reads back
// as the same float ("1", "12.5", "0.99984771"), so a saved matrix loads
// bit for bit; older files written with six significant digits read the
// same way. The reader is whitespace-driven: any layout with the same
// sequence of 16 numbers and 2 integers reads the same.
//
// A file is taken only whole: exactly 18 numbers and nothing else, the 16
// finite values forming an affine matrix (last row 0 0 0 1, to within
// kAffineTolerance) that can be inverted, then two integer levels from 0 to
// 65535 (the levels index the volumes' equalisation tables). Anything else
// is refused with the reason, and the caller's values stay as they were. A
// matrix file is a few hundred bytes: read() takes only regular files and
// reads no more than kMaxFileBytes of them, so that a device or a large file
// chosen by mistake is refused at once rather than read into memory.
//
// Files are written whole or not at all (tovikAtomicFile). No Qt; any thread.

#include <cstddef>
#include <string>

struct tovikRegistrationMatrixRecord {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int firstLevel = 0;
    int secondLevel = 0;
};

namespace tovikRegistrationMatrixFile {

enum class ReadStatus { Read, NotOpen, Empty, Malformed };

// Largest file read() looks at; a longer one is refused unread.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
// How far the last row may lie from 0 0 0 1 (the rounding of a double
// result stored as float).
constexpr float kAffineTolerance = 1e-6f;

struct ReadResult {
    ReadStatus status = ReadStatus::NotOpen;
    tovikRegistrationMatrixRecord record; // valid only when status is Read
    std::string reason; // why a file was refused; empty when read
};

// The file's text as written.
std::string format(const tovikRegistrationMatrixRecord& record);
// Parses a file's text; Empty when the text has no character at all (a text
// of only blanks is Malformed: it holds no number).
ReadResult parse(const std::string& text);
ReadResult read(const std::string& path);
// False, with the reason in error, when the file could not be written; an
// earlier file of that name is then untouched.
bool write(const std::string& path, const tovikRegistrationMatrixRecord& record, std::string& error);

// Whether the affine matrix can be inverted: its 16 values are finite, the
// determinant of its 3 x 3 part (computed in double) is not negligible
// against the product of that part's row lengths (the translation plays no
// part: a shift of 1000 voxels is as invertible as none), and every value of
// the inverse fits a float.
bool isInvertible(const float matrix[16]);

// The share (0 to 1) of the floating volume's box that the matrix maps
// inside the reference volume's box, each box the voxel centres' span
// widened by half a voxel ([-0.5, dimension - 0.5] along each axis). Taken
// on a lattice of points spread over the floating box; 0 for a dimension
// below 1.
double insideShare(const float matrix[16], const int floatingDimensions[3], const int referenceDimensions[3]);

} // namespace tovikRegistrationMatrixFile

#endif
