/*
 * Writes small header and voxel files to disk, lets NiftiReader::readHeader open them, and
 * compares the fields it leaves in the reader with what was written. Files that are accepted must
 * yield the header numbers, the place of the voxels and an open data stream standing at the first
 * voxel; files that are refused must yield a reason and no open stream. The voxel pattern starts
 * with the byte 1, so one byte read from the stream tells whether the reader stopped at the right
 * place.
 */
#include "NiftiReader.h"

#include "niftiTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Gives the fields distinct values that a float holds exactly, so a field read from the wrong
// place or with its bytes reversed shows up in the comparison.
NiftiTestHeader fullHeader(bool bigEndian)
{
    NiftiTestHeader h;
    h.bigEndian = bigEndian;
    h.setGrid(3, 4, 5);
    h.datatype = 4;
    h.bitpix = 16;
    h.pixdim[0] = -1;
    h.setSpacing(0.5f, 2.0f, 3.25f);
    h.sclSlope = 1.5f;
    h.sclInter = -7.0f;
    h.calMax = 900;
    h.calMin = -100;
    h.qformCode = 2;
    h.sformCode = 3;
    h.quatern[0] = 0.25f;
    h.quatern[1] = -0.5f;
    h.quatern[2] = 0.125f;
    h.qoffset[2] = -72.5f;
    // Row and column can be told from each value: srow[1][0] is 10.5 and srow[2][2] is 22.5.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i)
            h.srow[r][i] = float(10 * r + i) + 0.5f;
    return h;
}

// Byte i is i * 7 + 1 modulo 256, so the run begins 1, 8, 15 and a start that is off by one byte
// doesn't read as 1.
std::vector<unsigned char> someVoxels(std::size_t bytes)
{
    std::vector<unsigned char> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + 1);
    return v;
}

// Reads from where readHeader left the stream, without seeking, and moves it on by one byte, so it
// must come first after a successful readHeader. A failed read leaves c at 0, which doesn't match
// the expected 1.
unsigned char firstVoxelByte(NiftiReader& r)
{
    char c = 0;
    r.dataFile->read(&c, 1);
    return static_cast<unsigned char>(c);
}

} // namespace

// Every number of the header arrives in machine order, whatever order the
// file was written in.
TEST(NiftiReader, ReadsEveryHeaderNumberInEitherByteOrder)
{
    const std::string dir = testFolder("reader_byte_order");
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string path = dir + (bigEndian ? "/be.nii" : "/le.nii");
        writeNiftiFile(path, fullHeader(bigEndian), someVoxels(3 * 4 * 5 * 2));

        NiftiReader r;
        ASSERT_TRUE(r.readHeader(path)) << r.failureReason;
        EXPECT_TRUE(r.isNifti);
        // Holds on a little-endian machine, where the big-endian file is the one whose bytes need
        // swapping.
        EXPECT_EQ(r.byteSwapped, bigEndian);
        const nifti_1_header& h = r.header;
        EXPECT_EQ(h.sizeof_hdr, 348);
        EXPECT_EQ(h.dim[0], 3);
        EXPECT_EQ(h.dim[1], 3);
        EXPECT_EQ(h.dim[2], 4);
        EXPECT_EQ(h.dim[3], 5);
        EXPECT_EQ(h.datatype, 4);
        EXPECT_EQ(h.bitpix, 16);
        EXPECT_FLOAT_EQ(h.pixdim[0], -1.0f);
        EXPECT_FLOAT_EQ(h.pixdim[1], 0.5f);
        EXPECT_FLOAT_EQ(h.pixdim[3], 3.25f);
        EXPECT_FLOAT_EQ(h.vox_offset, 352.0f);
        EXPECT_FLOAT_EQ(h.scl_slope, 1.5f);
        EXPECT_FLOAT_EQ(h.scl_inter, -7.0f);
        EXPECT_FLOAT_EQ(h.cal_max, 900.0f);
        EXPECT_FLOAT_EQ(h.cal_min, -100.0f);
        EXPECT_EQ(h.qform_code, 2);
        EXPECT_EQ(h.sform_code, 3);
        EXPECT_FLOAT_EQ(h.quatern_b, 0.25f);
        EXPECT_FLOAT_EQ(h.quatern_c, -0.5f);
        EXPECT_FLOAT_EQ(h.quatern_d, 0.125f);
        EXPECT_FLOAT_EQ(h.qoffset_z, -72.5f);
        EXPECT_FLOAT_EQ(h.srow_x[3], 3.5f);
        EXPECT_FLOAT_EQ(h.srow_y[0], 10.5f);
        EXPECT_FLOAT_EQ(h.srow_z[2], 22.5f);
        EXPECT_EQ(std::string(h.magic, 3), "n+1");
        EXPECT_EQ(r.dataOffset, 352u);
        EXPECT_EQ(firstVoxelByte(r), 1);
    }
}

// Where the voxels are looked for: the file named like the header with its
// last four characters replaced by ".img", at vox_offset of that file.
TEST(NiftiReader, FindsTheVoxelsOfPairsAndSingleFiles)
{
    const std::string dir = testFolder("reader_pairs");
    // file receives the header, and dataFile is where the voxels must be found; the two are the
    // same when the magic begins with "n+1".
    struct Case {
        const char* name;
        const char* file;
        const char* magic;
        float voxOffset;
        bool isNifti;
        const char* dataFile;
    };
    const Case cases[] = {
        {"ni1 pair", "brain.hdr", "ni1", 0, true, "brain.img"},
        {"ni1 pair with an offset into the .img", "offset.hdr", "ni1", 16, true, "offset.img"},
        {"ni1 magic in a .nii name", "named.nii", "ni1", 0, true, "named.img"},
        {"Analyze 7.5 pair", "scan.hdr", "", 0, false, "scan.img"},
        {"any fourth magic byte", "odd.nii", "n+1X", 352, true, "odd.nii"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NiftiTestHeader h;
        h.magic = c.magic;
        h.voxOffset = c.voxOffset;
        h.bigEndian = !c.isNifti; // Analyze files are often big-endian
        writeNiftiFile(dir + "/" + c.file, h, someVoxels(1));

        NiftiReader r;
        ASSERT_TRUE(r.readHeader(dir + "/" + c.file)) << r.failureReason;
        EXPECT_EQ(r.isNifti, c.isNifti);
        EXPECT_EQ(r.dataOffset, std::uint64_t(c.voxOffset));
        // The size is that of the whole file holding the voxels, with the bytes before vox_offset
        // counted in.
        EXPECT_EQ(r.dataFileSize, std::filesystem::file_size(dir + "/" + c.dataFile));
        EXPECT_EQ(firstVoxelByte(r), 1);
    }
}

TEST(NiftiReader, RefusesWhatIsNoReadableHeader)
{
    const std::string dir = testFolder("reader_failures");
    // Changes one thing in an otherwise default header, so that the refusal can be put down to
    // that field.
    auto header = [](auto change) {
        NiftiTestHeader h;
        change(h);
        return h.bytes();
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    // The order of the reader's checks matters for gzip: its 10 bytes are also fewer than 348, yet
    // the reason must name the compression. The value 3e27 lies above the largest 64-bit integer,
    // about 1.8e19, so it has to be refused before any conversion to an offset.
    const Case cases[] = {
        {"gzip", {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0, 3}, "compressed files are not read"},
        {"shorter than the header", std::vector<unsigned char>(100, 0), "less than the 348-byte header"},
        {"another header size", header([](NiftiTestHeader& h) { h.sizeofHdr = 540; }), "header size reads 540"},
        {"vox_offset NaN", header([](NiftiTestHeader& h) { h.voxOffset = std::numeric_limits<float>::quiet_NaN(); }),
         "vox_offset"},
        {"vox_offset negative", header([](NiftiTestHeader& h) { h.voxOffset = -4; }), "vox_offset"},
        {"vox_offset beyond 64 bits", header([](NiftiTestHeader& h) { h.voxOffset = 3e27f; }), "vox_offset"},
        {"vox_offset inside the header", header([](NiftiTestHeader& h) { h.voxOffset = 100; }),
         "points into the 348-byte header"},
        {"pair without its .img", header([](NiftiTestHeader& h) { h.magic = "ni1"; }), "Cannot open the file"},
        {"vox_offset just past the end", header([](NiftiTestHeader& h) { h.voxOffset = 356; }),
         "lies beyond the end of"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own number, and no .img is written beside it: the "ni1" case is
        // case7.hdr, and its search for case7.img must fail.
        const std::string path = dir + "/case" + std::to_string(n++) + ".hdr";
        writeBytes(path, c.bytes);
        NiftiReader r;
        EXPECT_FALSE(r.readHeader(path));
        EXPECT_NE(r.failureReason.find(c.reason), std::string::npos) << r.failureReason;
        // After a refusal the stream may be null or closed, but not left open.
        EXPECT_FALSE(r.dataFile && r.dataFile->is_open());
    }

    NiftiReader r;
    EXPECT_FALSE(r.readHeader(dir + "/missing.nii"));
    EXPECT_NE(r.failureReason.find("Cannot open"), std::string::npos);
}
