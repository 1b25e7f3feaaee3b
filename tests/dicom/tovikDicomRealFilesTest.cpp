// Imports of the real DICOM files that Debian's pydicom ships, checked
// against pydicom's own reading of the same files.
#include "tovikDicomTestSupport.h"
#include "tovikDicomFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {
// A folder holding only links to the named pydicom files (read in place).
std::string linkFolder(const std::string& name, const std::vector<std::string>& files)
{
    const std::string folder = makeFixtureFolder(name);
    for (const std::string& f : files)
        std::filesystem::create_symlink(pydicomFile(f), folder + "/" + std::filesystem::path(f).filename().string());
    return folder;
}

void expectIdentityRows(const tovikAcquisition& volume)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(volume.dirCos[r][c], r == c ? 1.0 : 0.0, 1e-6) << "row " << r << " column " << c;
}
} // namespace

TEST(DicomRealFiles, MRSmallImportsWithPydicomGeometryAndValues)
{
    const auto volume = importDicom(pydicomFile("MR_small.dcm"));
    EXPECT_EQ(volume->type, MRI_T1_T2_ACQUISITION);
    EXPECT_EQ(volume->modality, "MR");
    EXPECT_EQ(volume->dimensions[0], 64);
    EXPECT_EQ(volume->dimensions[1], 64);
    EXPECT_EQ(volume->dimensions[2], 1);
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[0], double(0.3125f));
    EXPECT_NEAR(volume->origin[0], -83.9063, 1e-9);
    EXPECT_NEAR(volume->origin[1], -91.2, 1e-9);
    EXPECT_NEAR(volume->origin[2], 6.6406, 1e-9);
    expectIdentityRows(*volume);
    EXPECT_EQ(volume->bitsAllocated, 16);
    EXPECT_EQ(volume->dataSize, 64u * 64u * 2u);
    expectSamplesMatchPydicom(*volume, linkFolder("mr_small", {"MR_small.dcm"}), "rescaled");
}

TEST(DicomRealFiles, EveryTransferSyntaxGivesTheSameVolume)
{
    const auto reference = importDicom(pydicomFile("MR_small.dcm"));
    for (const char* name : {"MR_small_implicit.dcm", "MR_small_bigendian.dcm", "MR_small_expb.dcm", "MR_small_RLE.dcm",
                             "MR_small_jpeg_ls_lossless.dcm", "MR_small_jp2klossless.dcm", "MR_small_padded.dcm"}) {
        SCOPED_TRACE(name);
        const auto volume = importDicom(pydicomFile(name));
        ASSERT_EQ(volume->dataSize, reference->dataSize);
        EXPECT_EQ(0, std::memcmp(volume->data, reference->data, reference->dataSize));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(volume->dimensions[i], reference->dimensions[i]);
            EXPECT_DOUBLE_EQ(volume->origin[i], reference->origin[i]);
            EXPECT_DOUBLE_EQ(volume->pixelSpacing[i], reference->pixelSpacing[i]);
        }
        EXPECT_EQ(volume->umin, reference->umin);
        EXPECT_EQ(volume->umax, reference->umax);
    }
}

TEST(DicomRealFiles, SingleCTFileKeepsItsStoredValues)
{
    const auto volume = importDicom(pydicomFile("CT_small.dcm"));
    EXPECT_EQ(volume->type, CT_ACQUISITION);
    EXPECT_EQ(volume->dimensions[2], 1);
    EXPECT_FLOAT_EQ(volume->rescaleIntercept, -1024.0f);
    // Stored values 128..2191 (pydicom) are the samples; the value map
    // gives Hounsfield units, stored - 1024.
    EXPECT_EQ(volume->umin, 128);
    EXPECT_EQ(volume->umax, 2191);
    EXPECT_EQ(volume->valueOf(128), 128 - 1024);
    const std::string folder = linkFolder("ct_small", {"CT_small.dcm"});
    expectSamplesMatchPydicom(*volume, folder, "stored");
    expectSamplesMatchPydicom(*volume, folder, "values");
}

TEST(DicomRealFiles, AxialCTSeriesFolderMatchesPydicom)
{
    const std::string folder = pydicomFile("dicomdirtests/98892001/CT5N");
    const auto volume = importDicom(folder);
    EXPECT_EQ(volume->type, CT_ACQUISITION);
    EXPECT_EQ(volume->acquisitionPath, folder);
    ASSERT_EQ(volume->dimensions[2], 5);
    EXPECT_NEAR(volume->pixelSpacing[2], 2.5, 1e-6);
    // The slices are stored from inferior to superior; the first is the lowest.
    EXPECT_NEAR(volume->origin[2], -1.2375, 1e-6);
    expectIdentityRows(*volume);
    expectSamplesMatchPydicom(*volume, folder, "stored");
    expectSamplesMatchPydicom(*volume, folder, "values");
}

TEST(DicomRealFiles, FolderWithDicomdirsAndSeveralSeriesOpensTheSeriesThatFormsAVolume)
{
    // DICOMDIR files, README files, objects without pixel data and several
    // CT, CR and MR series. The smallest UID, 98892001/CT2N, is a sagittal
    // and a coronal scout (LOCALIZER); the next, 98892001/CT5N, five axial
    // slices: the volume opened, the scout listed among the others.
    const std::string folder = pydicomFile("dicomdirtests");
    const auto volume = importDicom(folder);
    EXPECT_EQ(volume->type, CT_ACQUISITION);
    EXPECT_EQ(volume->dimensions[2], 5);
    EXPECT_NEAR(volume->pixelSpacing[2], 2.5, 1e-6);
    std::string notes;
    for (const std::string& note : volume->importNotes)
        notes += note + "\n";
    // The folder holds studies of several patients: each series is named
    // with its study (description, date and time as pydicom reads them).
    EXPECT_NE(notes.find("; opened series 5 \"SmartScore - Gated 0.5 sec\" (CT, 5 files), study of 2001-01-01 "
                         "00:00:00. Not opened:\n"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("\n    series 4 \"Scout\" (CT, 2 files), study of 2001-01-01 00:00:00"), std::string::npos)
        << notes;
    expectSamplesMatchPydicom(*volume, pydicomFile("dicomdirtests/98892001/CT5N"), "values");
}

TEST(DicomRealFiles, BadFilesEndInRuntimeErrors)
{
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        // Pixel Data cut short by the end of the file is refused before GDCM
        // allocates what its length declares.
        {"MR_truncated.dcm", "tovikDicomReader::importDicomImage -> Failed to read: "},
        // GDCM's image reader asserts on this RT Dose file (no Number of Frames).
        {"rtdose_1frame.dcm", "tovikDicomReader::importDicomImage -> Failed to read: "},
        {"rtdose_expb_1frame.dcm", "tovikDicomReader::importDicomImage -> Failed to read: "},
        {"rtdose.dcm", "tovikDicomReader::createDicomProcessor -> Can't handle this modality: RTDOSE!"},
        {"SC_rgb_small_odd.dcm", "tovikDicomReader::createDicomProcessor -> Can't handle this modality: OT!"},
        {"test-SR.dcm", "tovikDicomReader::importDicomImage -> Failed to read: "},
        {"rtplan.dcm", "tovikDicomReader::importDicomImage -> Failed to read: "},
        {"README.txt", "tovikDicomReader::importDicomImage -> Failed to read: "},
        // Inconsistent lengths: GDCM's parser asserts on its retry.
        {"dicomdirtests/DICOMDIR-nooffset", "tovikDicomReader::importDicomImage -> Failed to read: "},
        {"dicomdirtests/DICOMDIR", "tovikDicomReader::importDicomImage -> Failed to read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string error = importError(pydicomFile(c.file));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(DicomRealFiles, ExamFolderOfSeveralSeriesNamesTheSeriesItRead)
{
    // An MR exam of seven series, none of which forms one volume (angio
    // projections turned every way, localizers, three-plane pilots): the
    // smallest UID, the seven projections, is read, and the refusal says
    // which series of how many it was.
    const std::string folder = pydicomFile("dicomdirtests/98892003");
    const std::string error = importError(folder);
    EXPECT_NE(error.find("are not all oriented alike"), std::string::npos) << error;
    EXPECT_NE(error.find("they do not form one volume! The folder holds 7 series; the one read was series 700 "
                         "\"ANGIO Projected from   C\" (MR, 7 files), study \"Brain-MRA\" of 2003-05-05 04:53:57: "
                         "put the series wanted in a folder of its own and open that."),
              std::string::npos)
        << error;
}
