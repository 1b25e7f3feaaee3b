// The registration-matrix file: the text written for a matrix and two
// levels, the round trip, and the files the reader refuses.
#include "tovikRegistrationMatrices.h"
#include "tovikRegistrationMatrixFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

TEST(RegistrationMatrixFile, ARotationComesBackBitForBit)
{
    // Six significant digits would lose the low bits of these.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f), shift(-200, 200);
    for (int trial = 0; trial < 50; ++trial) {
        const float a = angle(random), b = angle(random);
        tovikRegistrationMatrixRecord r;
        const float m[16] = {std::cos(a),
                             -std::sin(a),
                             0,
                             shift(random),
                             std::sin(a) * std::cos(b),
                             std::cos(a) * std::cos(b),
                             -std::sin(b),
                             shift(random),
                             std::sin(a) * std::sin(b),
                             std::cos(a) * std::sin(b),
                             std::cos(b),
                             shift(random),
                             0,
                             0,
                             0,
                             1};
        std::memcpy(r.matrix, m, sizeof m);
        r.firstLevel = trial;
        r.secondLevel = 65535 - trial;
        const tovikRegistrationMatrixFile::ReadResult back
            = tovikRegistrationMatrixFile::parse(tovikRegistrationMatrixFile::format(r));
        ASSERT_EQ(back.status, tovikRegistrationMatrixFile::ReadStatus::Read) << back.reason;
        EXPECT_EQ(std::memcmp(back.record.matrix, r.matrix, sizeof m), 0) << tovikRegistrationMatrixFile::format(r);
        EXPECT_EQ(back.record.secondLevel, 65535 - trial);
    }
}

// The matrices of the engine's own results (composeForwardMatrix): a fine
// floating volume onto a coarse reference, shifts of hundreds of voxels,
// rotations, a mirrored axis. Every one is written and read back bit for bit.
TEST(RegistrationMatrixFile, EveryMatrixTheEngineCanProduceLoadsBack)
{
    const double kPi = 3.14159265358979323846;
    const struct {
        const char* name;
        double degrees[3]; // about x, then y, then z
        double shiftMm[3]; // of the transform, reference millimetres
        double referenceSpacing[3];
        double floatingSpacing[3];
        bool mirrorX; // the floating x axis mirrored, 256 voxels
    } cases[] = {
        {"scale 0.1, shift (128, 128, 90) voxels", {0, 0, 0}, {256, 256, 180}, {2, 2, 2}, {0.2, 0.2, 0.2}, false},
        {"scale 0.1, rotated, shift (128, 128, 90)", {3, -7, 12}, {256, 256, 180}, {2, 2, 2}, {0.2, 0.2, 0.2}, false},
        {"scale 1, shift 1000 voxels", {0, 0, 0}, {1000, -1000, 1000}, {1, 1, 1}, {1, 1, 1}, false},
        {"scale 1, rotated, shift 1000", {45, 30, -60}, {-1000, 1000, 1000}, {1, 1, 1}, {1, 1, 1}, false},
        {"scale 10, rotated, shift 500", {-20, 5, 170}, {5000, 0, -2500}, {0.5, 0.5, 0.5}, {5, 5, 5}, false},
        {"unequal spacings, rotated", {10, 20, 30}, {12.5, -80, 300}, {0.9375, 0.9375, 3}, {2, 1.5, 0.1}, false},
        {"mirrored x, scale 0.1, shift 128", {0, 90, 0}, {256, 12, -40}, {2, 2, 2}, {0.2, 0.25, 0.3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int axis = 0; axis < 3; ++axis) {
            const double a = c.degrees[axis] * kPi / 180, co = std::cos(a), si = std::sin(a);
            double turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            turn[u][u] = co;
            turn[u][v] = -si;
            turn[v][u] = si;
            turn[v][v] = co;
            double product[3][3] = {};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        product[i][j] += turn[i][k] * rotation[k][j];
            std::memcpy(rotation, product, sizeof rotation);
        }
        double transform[16], index[16], forward[16];
        identityMatrix4(transform);
        identityMatrix4(index);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                transform[4 * r + k] = rotation[r][k];
            transform[4 * r + 3] = c.shiftMm[r];
        }
        if (c.mirrorX) {
            index[0] = -1;
            index[3] = 255;
        }
        composeForwardMatrix(transform, c.referenceSpacing, c.floatingSpacing, index, forward);
        tovikRegistrationMatrixRecord record;
        for (int k = 0; k < 16; ++k)
            record.matrix[k] = float(forward[k]);
        record.firstLevel = 12;
        record.secondLevel = 3400;
        EXPECT_TRUE(tovikRegistrationMatrixFile::isInvertible(record.matrix));
        const tovikRegistrationMatrixFile::ReadResult back
            = tovikRegistrationMatrixFile::parse(tovikRegistrationMatrixFile::format(record));
        ASSERT_EQ(back.status, tovikRegistrationMatrixFile::ReadStatus::Read) << back.reason;
        EXPECT_EQ(std::memcmp(back.record.matrix, record.matrix, sizeof record.matrix), 0);
        EXPECT_EQ(back.record.secondLevel, 3400);
    }
}

TEST(RegistrationMatrixFile, ReadsAnyLayoutOfTheSameNumbersAndSixDigitFiles)
{
    const tovikRegistrationMatrixFile::ReadResult r = tovikRegistrationMatrixFile::parse(
        "  0.999848 -0.0174524 0 1.23457e+02\r\n0.0174524 0.999848 0 0\t0 0 1 0 0 0 0 1 7 8\n\n");
    ASSERT_EQ(r.status, tovikRegistrationMatrixFile::ReadStatus::Read) << r.reason;
    EXPECT_FLOAT_EQ(r.record.matrix[3], 123.457f);
    EXPECT_FLOAT_EQ(r.record.matrix[1], -0.0174524f);
    EXPECT_EQ(r.record.firstLevel, 7);
    EXPECT_EQ(r.record.secondLevel, 8);
}

TEST(RegistrationMatrixFile, RefusesFilesThatAreNotWholeMatrices)
{
    using Status = tovikRegistrationMatrixFile::ReadStatus;
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    const struct {
        const char* name;
        std::string text;
        Status status;
        const char* reasonPart;
    } cases[] = {
        {"empty", "", Status::Empty, "empty"},
        {"blanks only", " \n\n ", Status::Malformed, "0 of the 16"},
        {"15 values", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", Status::Malformed, "15 of the 16"},
        {"no levels", identity, Status::Malformed, "level 1 is missing"},
        {"one level", identity + "3", Status::Malformed, "level 2 is missing"},
        {"a word", "1 0 0 x " + identity.substr(8) + "1 2", Status::Malformed, "value 4 (\"x\")"},
        {"decimal comma", "1 0 0 2,5 " + identity.substr(8) + "1 2", Status::Malformed, "value 4"},
        {"nan", "nan " + identity.substr(2) + "1 2", Status::Malformed, "value 1"},
        {"infinity", "1 0 0 inf " + identity.substr(8) + "1 2", Status::Malformed, "value 4"},
        {"overflow", "1 0 0 1e60 " + identity.substr(8) + "1 2", Status::Malformed, "value 4"},
        {"singular", "1 2 0 0 2 4 0 0 0 0 1 0 0 0 0 1 1 2", Status::Malformed, "cannot be inverted"},
        {"zero rotation", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 2", Status::Malformed, "cannot be inverted"},
        // However large the shift, a flat 3 x 3 part has no inverse.
        {"singular, shifted", "1 2 0 1000 2 4 0 -1000 0 0 1 90 0 0 0 1 1 2", Status::Malformed, "cannot be inverted"},
        {"two rows all but parallel", "1 0 0 0 1 1e-12 0 5 0 0 1 5 0 0 0 1 1 2", Status::Malformed,
         "cannot be inverted"},
        // Invertible in double, but its inverse's shift (-1e40) is no float.
        {"inverse past a float", "1e-20 0 0 1e20 0 1e-20 0 0 0 0 1e-20 0 0 0 0 1 1 2", Status::Malformed,
         "cannot be inverted"},
        {"fractional level", identity + "180.5 2", Status::Malformed, "level 1"},
        {"negative level", identity + "-1 2", Status::Malformed, "level 1"},
        {"level too large", identity + "1 65536", Status::Malformed, "level 2"},
        // One number too many shifts the levels: 180 and 95 would read as 1 and 180.
        {"17 matrix values", "1 0 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1 180 95", Status::Malformed,
         "it holds 19 numbers or words where a matrix file holds 18"},
        {"text after the levels", identity + "180 95 trailing", Status::Malformed, "it holds 19 numbers"},
        {"perspective row", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0.5 1 1 2", Status::Malformed,
         "the last row of the matrix is 0 0 0.5 1 where an affine matrix has 0 0 0 1"},
        {"scaled row", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 2 1 2", Status::Malformed, "last row of the matrix is 0 0 0 2"},
        {"row off by 1e-5", "1 0 0 0 0 1 0 0 0 0 1 0 1e-5 0 0 1 1 2", Status::Malformed, "last row"},
    };
    for (const auto& c : cases) {
        const tovikRegistrationMatrixFile::ReadResult r = tovikRegistrationMatrixFile::parse(c.text);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_NE(r.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << r.reason;
    }
    EXPECT_EQ(tovikRegistrationMatrixFile::parse(identity + "0 65535").status, Status::Read);
    // One axis scaled far down is still a matrix with an inverse.
    EXPECT_EQ(tovikRegistrationMatrixFile::parse("1 0 0 0 0 1 0 0 0 0 1e-12 5 0 0 0 1 1 2").status, Status::Read);
    // The rounding of a computed matrix stored as float passes.
    EXPECT_EQ(tovikRegistrationMatrixFile::parse("1 0 0 0 0 1 0 0 0 0 1 0 1e-9 -2e-8 0 0.99999994 1 2").status,
              Status::Read);
}

// What is not a matrix file by its size is refused before it is read into
// memory.
TEST(RegistrationMatrixFile, RefusesLargeFilesUnread)
{
    using Status = tovikRegistrationMatrixFile::ReadStatus;
    const std::string path = outputDir() + "/large.txt";
    const std::string matrix = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 7 8";
    tovikFileFaults::writeWhole(path, std::string(64 * 1024 - matrix.size(), ' ') + matrix);
    EXPECT_EQ(tovikRegistrationMatrixFile::read(path).status, Status::Read); // 64 KiB exactly
    tovikFileFaults::writeWhole(path, std::string(64 * 1024 + 1 - matrix.size(), ' ') + matrix);
    const tovikRegistrationMatrixFile::ReadResult large = tovikRegistrationMatrixFile::read(path);
    EXPECT_EQ(large.status, Status::Malformed);
    EXPECT_EQ(large.reason, "the file is larger than 64 KiB, and a matrix file is a few hundred bytes");
}

TEST(RegistrationMatrixFile, ReportsFilesThatCannotBeOpenedOrWritten)
{
    const std::string dir = outputDir();
    EXPECT_EQ(tovikRegistrationMatrixFile::read(dir + "/no-such-file.txt").status,
              tovikRegistrationMatrixFile::ReadStatus::NotOpen);
    EXPECT_EQ(tovikRegistrationMatrixFile::read(dir).status, tovikRegistrationMatrixFile::ReadStatus::NotOpen);
    std::string error;
    EXPECT_FALSE(tovikRegistrationMatrixFile::write(dir + "/no/such/folder/m.txt", translation(), error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

// Saved and read back under names with letters beyond ASCII, in a folder
// named so too.
TEST(RegistrationMatrixFile, NamesBeyondAsciiSaveAndReadBack)
{
    const std::string dir = tovikFileFaults::freshFolder("registration-matrix-names/Ñandú 研究");
    for (const std::string name : {"José.txt", "мозг.txt", "脑.txt"}) {
        SCOPED_TRACE(name);
        expectTranslationRoundTrip(dir + "/" + name);
    }
    EXPECT_EQ(tovikFileFaults::namesBeside(dir, {}), "José.txt мозг.txt 脑.txt ");
}

// How much of the floating box a matrix keeps inside the reference box, the
// figure behind the window's warning about a matrix in the wrong frame.
TEST(RegistrationMatrixFile, InsideShareOfTheFloatingBox)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float halfOut[16];
    std::memcpy(halfOut, identity, sizeof identity);
    halfOut[3] = 5; // half of a 10-voxel x axis past the reference's end
    const int ten[3] = {10, 10, 10}, fine[3] = {256, 256, 256}, coarse[3] = {128, 128, 128}, flat[3] = {10, 0, 10};
    EXPECT_DOUBLE_EQ(tovikRegistrationMatrixFile::insideShare(identity, ten, ten), 1.0);
    EXPECT_DOUBLE_EQ(tovikRegistrationMatrixFile::insideShare(halfOut, ten, ten), 0.5);
    // An identity written between a 1 mm and a 2 mm study of one head: only
    // the first half of each floating axis lands in the reference.
    EXPECT_DOUBLE_EQ(tovikRegistrationMatrixFile::insideShare(identity, fine, coarse), 0.125);
    EXPECT_DOUBLE_EQ(tovikRegistrationMatrixFile::insideShare(identity, coarse, fine), 1.0);
    EXPECT_DOUBLE_EQ(tovikRegistrationMatrixFile::insideShare(identity, flat, ten), 0.0);
}
