/*
 * Exercises the volume record through its index-checked accessors, its text fields, its printed
 * form, its release and the check that ends an import. Most tests start from the small volume
 * helper, whose samples run from 0 upwards by voxel position, then change public fields directly
 * to set up one condition. The console tests capture a stream around the call and compare the
 * text. The import tests call finishImport last, once the fields are in place, and then look at
 * umin and umax or at the exception.
 */
#include "smallVolume.h"
#include "tovikAcquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

TEST(AcquisitionAccessors, BadIndicesAreReportedAndIgnored)
{
    // Fields are written directly, so the setup does not depend on the setters under test. One
    // nonzero value in each array lets a stray write show up afterwards.
    tovikAcquisition a;
    a.dimensions[0] = 7;
    a.pixelSpacing[2] = 0.5;
    a.origin[1] = -3.0;
    a.dirCos[1][2] = 0.25;

    struct Case {
        // Returns double so that integer and floating getters fit one table. The setter cases
        // return 0.0 themselves, which lets the loop expect 0.0 from each call.
        std::function<double()> call;
        std::string message;
    };
    // The index is a 16-bit unsigned number, so -1 arrives as 65535 and is reported as that.
    const Case cases[] = {
        {[&] { return a.getDimensions(3); }, "tovikAcquisition::getDimensions -> Index out of range! Value = 3\n"},
        {[&] { return a.getDimensions(std::uint16_t(-1)); },
         "tovikAcquisition::getDimensions -> Index out of range! Value = 65535\n"},
        {[&] {
             a.setDimensions(3, 9);
             return 0.0;
         },
         "tovikAcquisition::setDimensions -> Index out of range! Value = 3\n"},
        {[&] { return a.getPixelSpacing(4); }, "tovikAcquisition::getPixelSpacing -> Index out of range! Value = 4\n"},
        {[&] {
             a.setPixelSpacing(3, 9);
             return 0.0;
         },
         "tovikAcquisition::setPixelSpacing -> Index out of range! Value = 3\n"},
        {[&] { return a.getOrigin(3); }, "tovikAcquisition::getOrigin -> Index out of range! Value = 3\n"},
        {[&] {
             a.setOrigin(5, 9);
             return 0.0;
         },
         "tovikAcquisition::setOrigin -> Index out of range! Value = 5\n"},
        {[&] { return a.getDirCos(3, 0); }, "tovikAcquisition::getDirCos -> Index out of range! Value = [3][0]\n"},
        {[&] {
             // The row is valid and only the column is bad. Unchecked, [1][3] would land on the
             // memory of [2][0], which the loop over dirCos below expects to be 0.
             a.setDirCos(1, 3, 9);
             return 0.0;
         },
         "tovikAcquisition::setDirCos -> Index out of range! Value = [1][3]\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(), 0.0) << c.message;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    EXPECT_EQ(a.getDimensions(0), 7);
    EXPECT_EQ(a.getPixelSpacing(2), 0.5);
    EXPECT_EQ(a.getOrigin(1), -3.0);
    EXPECT_EQ(a.getDirCos(1, 2), 0.25);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.dirCos[r][c], r == 1 && c == 2 ? 0.25 : 0.0);
    // An in-range write must still take effect; a setter that ignored every call would pass the
    // checks above.
    a.setDirCos(2, 2, 1.0);
    EXPECT_EQ(a.dirCos[2][2], 1.0);
}

TEST(AcquisitionTexts, UnsetIsEmptyAndTheLastSetWins)
{
    tovikAcquisition a;
    EXPECT_EQ(a.getPatientID(), "");
    EXPECT_EQ(a.getStudyDescription(), "");
    a.setPatientID("first");
    a.setPatientID("second");
    a.setSeriesDescription("T1 MPRAGE");
    EXPECT_EQ(a.getPatientID(), "second");
    EXPECT_EQ(a.getSeriesDescription(), "T1 MPRAGE");
    EXPECT_EQ(a.getInstitutionName(), "");
}

TEST(AcquisitionPrint, WritesTheRecordAndOmitsTheTypeLineForCT)
{
    auto a = makeSmallVolume(2, 3, 4);
    a->acquisitionPath = "/data/ct";
    a->modality = "CT";
    a->type = CT_ACQUISITION;
    // Default stream precision keeps six significant digits, so 0.4882812 is expected as 0.488281.
    a->pixelSpacing[0] = 0.4882812;
    a->umin = 0;
    // The range is printed as stored, not measured: the largest sample here is 1 + 20 + 300 = 321.
    a->umax = 1234;
    testing::internal::CaptureStdout();
    a->printAttributes();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected
        = "************************* tovikAcquisition Attributes *************************\n"
          "************************* tovikAcquisitionAbstract Attributes *************************\n"
          "Acquisition path: /data/ct\n"
          "Modality: CT\n"
        + std::string(86, '*')
        + "\n"
          "Dimensions: (2,3,4)\n"
          "Origin: (0,0,0)\n"
          "Spacing: (0.488281,2,3)\n"
          "Pixel Representation: 0\n"
          "Samples per pixel: 0\n"
          "Bits Allocated: 16\n"
          "Bits Stored: 0\n"
          "High Bit: 0\n"
          "X: (1,0,0)\n"
          "Y: (0,1,0)\n"
          "Z: (0,0,1)\n"
          "Rescale Slope: 1\n"
          "Rescale Intercept: 0\n"
          "umin : 0; umax : 1234\n"
        + std::string(78, '*') + "\n";
    EXPECT_EQ(out, expected);

    // Modality stays CT, so the type line has to follow the enum and not the modality text. The
    // leading newline in the search pins it to a whole line.
    a->type = PET_ACQUISITION;
    testing::internal::CaptureStdout();
    a->printAttributes();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\nType: PET_ACQUISITION\nModality: CT\n"),
              std::string::npos);
}

// The study model owns the equalisation table; the volume must not free it.
TEST(AcquisitionOwnership, DestroyingAVolumeLeavesItsEqualisationTable)
{
    auto* table = new std::uint16_t[3]{1, 2, 3};
    {
        auto a = makeSmallVolume(1, 1, 1);
        a->equalizationTable = table;
        // The test keeps no pointer to this malloc block, so releasing it falls to the volume.
        a->setAuxiliaryData(std::malloc(16));
    }
    EXPECT_EQ(table[2], 3);
    delete[] table;
}

TEST(FinishImport, TakesTheRangeFromTheSamples)
{
    auto a = makeSmallVolume(2, 3, 4);
    a->data[5] = 65535;
    // A stale range that the samples contradict: both ends must be replaced, not widened.
    a->umin = -100;
    a->umax = 7;
    a->finishImport();
    EXPECT_EQ(a->umin, 0);
    EXPECT_EQ(a->umax, 65535);

    // The smallest sample is above 0, so a minimum that started from 0 would fail here.
    auto b = makeSmallVolume(1, 1, 2);
    b->data[0] = 40;
    b->data[1] = 41;
    b->finishImport();
    EXPECT_EQ(b->umin, 40);
    EXPECT_EQ(b->umax, 41);
}

// An importer that tracked the range while writing the samples hands it
// over; the test builds still compare it with the samples.
TEST(FinishImport, TakesTheRangeTheImporterGives)
{
    auto a = makeSmallVolume(2, 3, 4);
    a->data[5] = 65535;
    a->finishImport(0, 65535);
    EXPECT_EQ(a->umin, 0);
    EXPECT_EQ(a->umax, 65535);
    if (tovikAcquisition::checksGivenRange()) {
        // These samples end at 321, so a given maximum of 65535 disagrees with them. That is a
        // caller's mistake, hence logic_error and not the runtime_error of a refused volume.
        auto b = makeSmallVolume(2, 3, 4);
        EXPECT_THROW(b->finishImport(0, 65535), std::logic_error);
    }
}

TEST(FinishImport, RefusesEveryBreachOfTheVolumeRule)
{
    // Static, so the lambdas below can use them without a capture.
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(tovikAcquisition&)> breach;
    };
    // The intact volume has 24 voxels and 48 bytes. A count of 49 would pass if it were halved
    // with integer division (49 / 2 = 24), so bytes must be compared exactly.
    const Case cases[] = {
        {"8-bit samples",
         [](tovikAcquisition& a) {
             // 24 bytes match 24 voxels of one byte each, so the sample width alone is at fault.
             a.bitsAllocated = 8;
             a.dataSize = 24;
         }},
        {"zero dimension", [](tovikAcquisition& a) { a.dimensions[1] = 0; }},
        {"no samples",
         [](tovikAcquisition& a) {
             // Freed before the pointer is cleared, since nothing else could release the buffer
             // afterwards.
             delete[] a.data;
             a.data = nullptr;
         }},
        {"byte count of one byte per voxel", [](tovikAcquisition& a) { a.dataSize = 24; }},
        {"byte count one too large", [](tovikAcquisition& a) { a.dataSize = 49; }},
        {"zero spacing", [](tovikAcquisition& a) { a.pixelSpacing[2] = 0.0; }},
        {"negative spacing", [](tovikAcquisition& a) { a.pixelSpacing[0] = -1.0; }},
        {"NaN spacing", [](tovikAcquisition& a) { a.pixelSpacing[1] = nan; }},
        {"infinite spacing", [](tovikAcquisition& a) { a.pixelSpacing[1] = inf; }},
        {"NaN direction", [](tovikAcquisition& a) { a.dirCos[2][0] = nan; }},
        {"infinite direction", [](tovikAcquisition& a) { a.dirCos[0][1] = -inf; }},
        // One voxel past the size limit of every import (a byte count that
        // matches the grid, so only the limit refuses it).
        {"beyond the size limit",
         [](tovikAcquisition& a) {
             a.dimensions[0] = 1024;
             a.dimensions[1] = 1024;
             a.dimensions[2] = 1024;
             // 2^30 voxels of two bytes make 2^31, which needs the unsigned literal. The buffer
             // still holds 24 samples, so the refusal must come before they are read.
             a.dataSize = 2u << 30;
         }},
    };
    // Both forms: the range computed, and the range given by the importer.
    for (const bool rangeGiven : {false, true})
        for (const Case& c : cases) {
            auto a = makeSmallVolume(2, 3, 4);
            c.breach(*a);
            // Marker values: a refused import must leave the previous range as it was.
            a->umin = 11;
            a->umax = 22;
            try {
                // This range is wrong for the samples too. The handler takes only runtime_error,
                // so the volume must be refused before the range comparison can throw its
                // logic_error.
                if (rangeGiven)
                    a->finishImport(0, 0);
                else
                    a->finishImport();
                ADD_FAILURE() << c.name << " was accepted";
            } catch (const std::runtime_error& e) {
                // Searching backwards from position 0 can match only at the start, so this tests
                // the message's prefix.
                EXPECT_EQ(std::string(e.what()).rfind("tovikAcquisition::finishImport -> ", 0), 0u) << e.what();
            }
            EXPECT_EQ(a->umin, 11) << c.name;
            EXPECT_EQ(a->umax, 22) << c.name;
        }
}

// Byte counts of large grids must not wrap in 32 bits: 512 x 512 x 8192
// voxels are 2^32 bytes.
TEST(FinishImport, ComparesByteCountsWithoutWrapping)
{
    auto a = makeSmallVolume(1, 1, 1);
    a->dimensions[0] = 512;
    a->dimensions[1] = 512;
    a->dimensions[2] = 8192;
    // 2^32 modulo 2^32 is 0, so a wrapped product would equal this count and be accepted.
    a->dataSize = 0; // what a 32-bit count of 2^32 bytes would read
    EXPECT_THROW(a->finishImport(), std::runtime_error);
}
