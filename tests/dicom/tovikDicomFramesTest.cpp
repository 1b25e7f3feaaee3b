// What the import makes of images that are not one slice of a folder: a
// single 2-D file (its slice depth), a mosaic (refused), an enhanced
// multi-frame file whose frames run either way along the image normal, a
// folder of enhanced files and a folder of several volumes of one series
// (refused with the true reason). The real files are nibabel's and pydicom's
// test data, read in place.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {
std::string nibabelFile(const std::string& name)
{
    return std::string(NIBABEL_DICOM_FILES) + "/" + name;
}

// The Philips enhanced MR of nibabel's test data (gzip-compressed there),
// written into `folder` as `name` by enhancedVariant.py with its options;
// returns the frames' positions as the variant holds them.
std::vector<std::array<double, 3>> writeEnhanced(const std::string& folder, const std::string& name,
                                                 const std::string& options)
{
    const std::string command = std::string("/usr/bin/python3 ") + TOVIK_ENHANCED_VARIANT + " '"
        + nibabelFile("philips_mprage.dcm.gz") + "' '" + folder + "/" + name + "' " + options;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("can't run " + command);
    std::vector<std::array<double, 3>> positions;
    std::array<double, 3> p;
    while (std::fscanf(pipe, "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3)
        positions.push_back(p);
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command);
    return positions;
}

// The axis of a single-slice volume that is one voxel deep (after the LPS
// reorientation it need not be z).
int flatAxis(const tovikAcquisition& volume)
{
    for (int i = 0; i < 3; ++i)
        if (volume.dimensions[i] == 1)
            return i;
    return -1;
}
} // namespace

TEST(DicomFrames, SingleImageIsAsDeepAsItsSlice)
{
    struct Case {
        const char* name;
        std::string path; // a real file; empty for a fixture
        const char* thickness; // Slice Thickness of the fixture, or null
        const char* between; // Spacing Between Slices of the fixture, or null
        double depth;
        bool assumed; // the 1 mm is assumed and said
    };
    const Case cases[] = {
        {"mr_small", pydicomFile("MR_small.dcm"), nullptr, nullptr, 0.8, false},
        {"ct_small", pydicomFile("CT_small.dcm"), nullptr, nullptr, 5.0, false},
        // A scout of 0.625 mm beside a Spacing Between Slices of 3: the slice's own depth.
        {"thickness", "", "0.625", "3", 0.625, false},
        {"between_only", "", nullptr, "4.8", 4.8, false},
        {"empty_thickness", nibabelFile("slicethickness_empty_string.dcm"), nullptr, nullptr, 1.0, true},
        {"neither", "", nullptr, nullptr, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        if (path.empty()) {
            tovikDicomFixtureFile file;
            file.setSamples(std::vector<int>(12, 7));
            file.setPixelSpacing(0.5, 0.5);
            if (c.thickness)
                file.text[gdcm::Tag(0x0018, 0x0050)] = c.thickness;
            if (c.between)
                file.text[gdcm::Tag(0x0018, 0x0088)] = c.between;
            path = makeFixtureFolder(std::string("depth_") + c.name) + "/image.dcm";
            writeDicomFixture(path, file);
        }
        // The file alone, and a folder holding only it.
        const std::string folder = makeFixtureFolder(std::string("depth_folder_") + c.name);
        std::filesystem::create_symlink(path, folder + "/image.dcm");
        for (const std::string& source : {path, folder}) {
            const auto volume = importDicom(source);
            const int axis = flatAxis(*volume);
            ASSERT_GE(axis, 0);
            EXPECT_NEAR(volume->pixelSpacing[axis], c.depth, 1e-9);
            EXPECT_EQ(volume->importNotes.size(), c.assumed ? 1u : 0u);
            if (c.assumed && !volume->importNotes.empty()) {
                EXPECT_NE(volume->importNotes[0].find("the slices are shown 1 mm deep"), std::string::npos)
                    << volume->importNotes[0];
            }
        }
    }
}

TEST(DicomFrames, MosaicIsRefusedWithWhatItHolds)
{
    struct Case {
        const char* file;
        const char* holds;
    };
    // nibabel's Siemens diffusion mosaic counts its images; a file that says
    // only MOSAIC in its Image Type is refused alike.
    tovikDicomFixtureFile file;
    file.setSamples(std::vector<int>(12, 7));
    file.text[gdcm::Tag(0x0008, 0x0008)] = "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC";
    const std::string fixture = makeFixtureFolder("mosaic") + "/mosaic.dcm";
    writeDicomFixture(fixture, file);
    const Case cases[] = {
        {"0.dcm", "its image of 256 x 256 pixels holds a grid of 48 slices of one volume side by side"},
        {"", "its image of 4 x 3 pixels holds a grid of slices of one volume side by side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = *c.file ? nibabelFile(c.file) : fixture;
        const std::string error = importError(path);
        EXPECT_EQ(error,
                  "tovikMRIDicomProcessor::processDicomFile -> " + path + " is a mosaic: " + c.holds
                      + ". Mosaic images are not read; convert the series into one image per slice (or into NIfTI) "
                        "and open that!");
    }
}

// The same enhanced sagittal file with its frames along the image normal
// (as the scanner wrote it) and against it: one LPS volume, every voxel
// where pydicom's reading of the frames puts it.
TEST(DicomFrames, EnhancedFileIsAStackWhicheverWayItsFramesRun)
{
    const std::string along = makeFixtureFolder("enhanced_along");
    const std::string against = makeFixtureFolder("enhanced_against");
    const auto forward = writeEnhanced(along, "mprage.dcm", "");
    const auto backward = writeEnhanced(against, "mprage.dcm", "reversed");
    ASSERT_EQ(forward.size(), 176u);
    ASSERT_EQ(backward.size(), 176u);
    ASSERT_LT(backward.front()[0], backward.back()[0]) << "the variant's frames run the other way";

    const auto a = importDicom(along + "/mprage.dcm");
    const auto b = importDicom(against + "/mprage.dcm");
    for (const auto* volume : {a.get(), b.get()}) {
        EXPECT_EQ(volume->type, MRI_T1_T2_ACQUISITION);
        // Sagittal frames: after the LPS reorientation the frames run along
        // x, 176 of them about 1 mm apart.
        EXPECT_EQ(volume->dimensions[0], 176);
        EXPECT_EQ(volume->dimensions[1], 256);
        EXPECT_EQ(volume->dimensions[2], 256);
        double step = 0.0;
        for (int c = 0; c < 3; ++c)
            step += (forward[1][c] - forward[0][c]) * (forward[1][c] - forward[0][c]);
        EXPECT_NEAR(volume->pixelSpacing[0], std::sqrt(step), 1e-3);
    }
    ASSERT_EQ(a->dataSize, b->dataSize);
    EXPECT_EQ(0, std::memcmp(a->data, b->data, a->dataSize));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(a->origin[c], b->origin[c], 1e-4) << c; // the positions' decimal texts
    expectSamplesMatchPydicom(*a, along, "values");
    expectSamplesMatchPydicom(*b, against, "values");
}

TEST(DicomFrames, FoldersThatHoldNoOneStackSayWhatTheyHold)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        std::string says;
    };
    // Two volumes of three slices, at the same three positions; and one
    // position written twice among three.
    // Trigger times, when given, sort the files volume after volume.
    auto series = [](const std::string& folder, const std::vector<double>& positions,
                     const std::vector<double>& triggerTimes = {}) {
        for (std::size_t k = 0; k < positions.size(); ++k) {
            tovikDicomFixtureFile file;
            file.setSamples(std::vector<int>(12, int(k)));
            file.setPixelSpacing(1, 1);
            file.setPosition(0, 0, positions[k]);
            file.setInstanceNumber(int(k) + 1);
            if (!triggerTimes.empty())
                file.text[gdcm::Tag(0x0018, 0x1060)] = decimalString({triggerTimes[k]});
            writeDicomFixture(folder + "/s" + std::to_string(k) + ".dcm", file);
        }
    };
    const std::string volumes = " holds 2 volumes of 3 slices each at the same positions (a time series or a "
                                "diffusion series); one 3-D volume is read at a time: put the files of one volume "
                                "in a folder of their own and open that folder!";
    const Case cases[] = {
        {"volumes",
         [&](const std::string& f) {
             series(f, {0, 2, 4, 0, 2, 4});
         },
         volumes},
        {"volumes_by_time",
         [&](const std::string& f) {
             series(f, {0, 2, 4, 0, 2, 4}, {0, 0, 0, 90, 90, 90});
         },
         volumes},
        {"twice",
         [&](const std::string& f) {
             series(f, {0, 2, 2, 4});
         },
         " lie at the same position"},
        {"enhanced",
         [&](const std::string& f) {
             writeEnhanced(f, "a.dcm", "instance=1");
             writeEnhanced(f, "b.dcm", "instance=2");
         },
         " is held in 2 multi-frame (enhanced) files such as "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = makeFixtureFolder(std::string("no_stack_") + c.name);
        c.write(folder);
        const std::string error = importError(folder);
        EXPECT_EQ(error.rfind("tovikDicomProcessor::processDirectory -> ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find("no Image Position"), std::string::npos) << error;
    }
}

TEST(DicomFrames, EnhancedFileOfTwoVolumesSaysWhatItHoldsAndNamesTheFile)
{
    // A Philips enhanced file: a magnitude image and a B0 field map at the
    // same 32 positions, opened as a file and through its folder.
    const std::string folder = makeFixtureFolder("enhanced_two_kinds");
    const std::string file = folder + "/magnitude_b0.dcm";
    ASSERT_EQ(writeEnhanced(folder, "magnitude_b0.dcm", "twokinds=32").size(), 64u);
    for (const std::string& path : {file, folder}) {
        SCOPED_TRACE(path);
        const std::string error = importError(path);
        EXPECT_NE(error.find("The file " + file
                             + " holds 2 volumes of 32 frames each at the same positions (2 image types: "
                               "ORIGINAL\\PRIMARY\\B0_MAP\\NONE and ORIGINAL\\PRIMARY\\T1\\NONE)"),
                  std::string::npos)
            << error;
        // One file cannot be split into folders.
        EXPECT_EQ(error.find("folder of their own"), std::string::npos) << error;
        EXPECT_EQ(error.find("The file " + folder + " "), std::string::npos) << error;
    }
}
