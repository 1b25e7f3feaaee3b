// Folder imports: series choice, slice order and spacing, and the refusals
// of the folder step.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikImportProgress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {
// A 2 x 2 slice whose four samples all equal `value`.
tovikDicomFixtureFile slice(const std::string& seriesUID, double z, int value, const std::string& modality = "MR")
{
    tovikDicomFixtureFile file;
    file.modality = modality;
    file.seriesUID = seriesUID;
    file.columns = 2;
    file.rows = 2;
    file.setSamples({value, value, value, value});
    file.setPosition(10, 20, z);
    const double row[3] = {1, 0, 0};
    const double column[3] = {0, 1, 0};
    file.setOrientation(row, column);
    file.setPixelSpacing(0.5, 0.5);
    return file;
}

// The value of each slice of a volume of 2 x 2 slices, in slice order.
std::vector<int> sliceValues(const tovikAcquisition& volume)
{
    std::vector<int> values;
    for (int z = 0; z < volume.dimensions[2]; ++z)
        values.push_back(sampleAt(volume, 0, 0, z));
    return values;
}

void write(const std::string& folder, const std::string& name, const tovikDicomFixtureFile& file)
{
    writeDicomFixture(folder + "/" + name, file);
}
} // namespace

TEST(DicomFolder, SlicesAreOrderedByPositionWithSpacingFromTheFirstTwo)
{
    const std::string folder = makeFixtureFolder("ordered");
    // Names and instance numbers in another order than the positions.
    write(folder, "c", slice("1.2.3", 7.5, 30));
    write(folder, "a", slice("1.2.3", 2.5, 10));
    write(folder, "b", slice("1.2.3", 5.0, 20));
    const auto volume = importDicom(folder);
    EXPECT_EQ(volume->dimensions[2], 3);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[2], 2.5);
    EXPECT_DOUBLE_EQ(volume->origin[2], 2.5);
    EXPECT_EQ(volume->acquisitionPath, folder);
}

TEST(DicomFolder, ProgressEndsAtTheLastFileAndOne)
{
    // Another series in the folder must not keep the progress at 0 (the
    // main window's progress display stops only at 100 %).
    const std::string folder = makeFixtureFolder("progress");
    write(folder, "a", slice("1.2.3", 0, 1));
    write(folder, "b", slice("1.2.3", 1, 2));
    write(folder, "other", slice("1.2.9", 0, 3));
    std::vector<std::pair<std::string, float>> reports;
    const tovikImportProgressReceiver receiver
        = [&](const std::string& text, float value) { reports.emplace_back(text, value); };
    importDicom(folder, receiver);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].first, "loading all files in current directory: " + folder);
    EXPECT_FLOAT_EQ(reports[0].second, 0.0f);
    // Then one report a file of the series, in slice order.
    EXPECT_THAT((std::vector<std::string>{reports[1].first, reports[2].first}),
                testing::UnorderedElementsAre(folder + "/a", folder + "/b"));
    EXPECT_FLOAT_EQ(reports[2].second, 1.0f);

    // A failed import leaves what it had published.
    const std::string missing = makeFixtureFolder("progress_failed");
    write(missing, "a", slice("1.2.3", 0, 1));
    write(missing, "b", slice("1.2.3", 1, 2, "CT"));
    reports.clear();
    importError(missing, receiver);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.back().second, 1.0f);

    // Without a receiver the reports go nowhere; an import reports only to
    // its own.
    reports.clear();
    EXPECT_NE(importDicom(folder), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST(DicomFolder, TwoSeriesOfTheSameGeometryImportTheSmallerUID)
{
    // A T1 and a T2 of identical positions and instance numbers: sorting
    // both together could not separate their files.
    const std::string folder = makeFixtureFolder("t1_t2");
    for (int i = 0; i < 3; ++i) {
        tovikDicomFixtureFile t1 = slice("1.2.840.99.5", i, 100 + i);
        t1.setInstanceNumber(i + 1);
        tovikDicomFixtureFile t2 = slice("1.2.840.99.40", i, 200 + i);
        t2.setInstanceNumber(i + 1);
        write(folder, "t1_" + std::to_string(i), t1);
        write(folder, "t2_" + std::to_string(i), t2);
    }
    // "1.2.840.99.40" < "1.2.840.99.5" byte-wise.
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{200, 201, 202}));
}

TEST(DicomFolder, SeriesUIDsAreComparedWholeWithoutPadding)
{
    const std::string folder = makeFixtureFolder("uids");
    write(folder, "a", slice("1.2.3.4", 0, 1));
    write(folder, "b", slice(std::string("1.2.3.4") + '\0', 1, 2)); // NUL padding
    write(folder, "c", slice("1.2.3.4 ", 2, 3)); // blank padding
    write(folder, "d", slice("1.2.3.45", 3, 4)); // another series with the same prefix
    write(folder, "e", slice("", 4, 5)); // no series at all
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{1, 2, 3}));
}

TEST(DicomFolder, FilesOfOtherSeriesAndDicomdirsDoNotStopTheImport)
{
    const std::string folder = makeFixtureFolder("other_series");
    write(folder, "a", slice("1.2.3.1", 0, 1));
    write(folder, "b", slice("1.2.3.1", 1, 2));
    // Another modality in another series, a media storage directory, a
    // text file and a hidden file.
    write(folder, "ct", slice("1.2.3.9", 0, 7, "CT"));
    std::filesystem::create_symlink(pydicomFile("dicomdirtests/DICOMDIR"), folder + "/DICOMDIR");
    std::filesystem::create_symlink(pydicomFile("dicomdirtests/DICOMDIR-nooffset"), folder + "/DICOMDIR2");
    std::ofstream(folder + "/notes.txt") << "not an image\n";
    std::ofstream(folder + "/.hidden") << "x";
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{1, 2}));
    // A damaged DICOMDIR is no missing slice.
    for (const std::string& note : volume->importNotes)
        EXPECT_EQ(note.find("left out"), std::string::npos) << note;
}

TEST(DicomFolder, FileOfAnotherModalityInTheSeriesIsRefused)
{
    const std::string folder = makeFixtureFolder("mixed_modality");
    write(folder, "a", slice("1.2.3.1", 0, 1));
    write(folder, "b", slice("1.2.3.1", 1, 2, "CT"));
    // The first listed file chooses the processor; the other file is refused.
    EXPECT_THAT(
        importError(folder),
        testing::MatchesRegex(
            "tovikDicomProcessor::processDirectory -> A file of modality (CT|MR) was found in this directory!"));
}

TEST(DicomFolder, FoldersWithoutImageSeriesAreRefusedByName)
{
    const std::string empty = makeFixtureFolder("empty");
    EXPECT_EQ(importError(empty), "tovikDicomReader::importDicomImage -> The directory " + empty + " holds no file!");

    const std::string noSeries = makeFixtureFolder("no_series");
    std::ofstream(noSeries + "/readme.txt") << "nothing here\n";
    write(noSeries, "no_uid", slice("", 0, 1));
    std::filesystem::create_symlink(pydicomFile("dicomdirtests/DICOMDIR"), noSeries + "/DICOMDIR");
    EXPECT_EQ(importError(noSeries),
              "tovikDicomReader::importDicomImage -> No image series was found in the directory " + noSeries + "!");
}

TEST(DicomFolder, SlicesThatCannotBePlacedAreRefusedByName)
{
    const std::string where = "tovikDicomProcessor::processDirectory -> ";
    struct Case {
        const char* name;
        std::vector<double> z; // slice positions; NAN: none
        const char* error; // after the folder name ("%" stands for it), naming files a, b...
    };
    const Case cases[] = {
        {"same_position",
         {5, 5},
         "The files %/a and %/b of the series in % lie at the same position; they do not "
         "form one stack!"},
        // The second file at the first one's position, then a third.
        {"same_as_first",
         {5, 5, 7.5},
         "The files %/a and %/b of the series in % lie at the same position; they do "
         "not form one stack!"},
        {"no_position",
         {5, NAN, 7.5},
         "The file %/b of the series in % has no Image Position (Patient); its slice "
         "can't be placed in the stack!"},
        {"first_without_position",
         {NAN, 5},
         "The file %/a of the series in % has no Image Position (Patient); its "
         "slice can't be placed in the stack!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = makeFixtureFolder(c.name);
        for (std::size_t k = 0; k < c.z.size(); ++k) {
            tovikDicomFixtureFile file = slice("1.2.3", std::isnan(c.z[k]) ? 0.0 : c.z[k], int(k) + 1);
            file.setInstanceNumber(int(k) + 1);
            if (std::isnan(c.z[k]))
                file.omit.insert(gdcm::Tag(0x0020, 0x0032));
            write(folder, std::string(1, char('a' + k)), file);
        }
        std::string expected = where + c.error;
        for (std::size_t at; (at = expected.find('%')) != std::string::npos;)
            expected.replace(at, 1, folder);
        EXPECT_EQ(importError(folder), expected);
    }

    // Stacks that are no single stack, and one too large to resample.
    struct Placed {
        double x, z, triggerTime;
    };
    struct Stack {
        const char* name;
        std::vector<Placed> slices;
        std::string error; // after where; "%" for the folder
    };
    const Stack stacks[] = {
        // A slice of a second stack 1.5 mm aside among the slices.
        {"off_stack",
         {{10, 0, 0}, {10, 2, 0}, {11.5, 4, 0}, {10, 6, 0}},
         "The slices of the series in % do not form one stack: %/c lies 4 mm from the first slice along its normal "
         "and 1.5 mm beside it, off the line the other slices follow!"},
        // Two passes of the table over the same positions: two volumes.
        {"two_passes",
         {{10, 0, 1}, {10, 2, 1}, {10, 0, 2}, {10, 2, 2}},
         "The series in % holds 2 volumes of 2 slices each at the same positions (a time series or a diffusion "
         "series); one 3-D volume is read at a time: put the files of one volume in a folder of their own and open "
         "that folder!"},
        // 70000 mm aside: too wide a grid, refused before any sample is
        // allocated.
        {"too_wide",
         {{10, 0, 0}, {70010, 1, 0}},
         "The series in % resampled onto one grid would be 140002 x 2 x 2 samples, beyond the size limits!"},
    };
    for (const Stack& c : stacks) {
        SCOPED_TRACE(c.name);
        const std::string folder = makeFixtureFolder(c.name);
        for (std::size_t k = 0; k < c.slices.size(); ++k) {
            tovikDicomFixtureFile file = slice("1.2.3", c.slices[k].z, int(k) + 1);
            file.setPosition(c.slices[k].x, 20, c.slices[k].z);
            file.text[gdcm::Tag(0x0018, 0x1060)] = decimalString({c.slices[k].triggerTime});
            write(folder, std::string(1, char('a' + k)), file);
        }
        std::string expected = where + c.error;
        for (std::size_t at; (at = expected.find('%')) != std::string::npos;)
            expected.replace(at, 1, folder);
        EXPECT_EQ(importError(folder), expected);
    }
}

TEST(DicomFolder, SlicesNoRuleCanSeparateFailTheImport)
{
    const std::string folder = makeFixtureFolder("inseparable");
    write(folder, "a", slice("1.2.3", 5, 1));
    write(folder, "b", slice("1.2.3", 5, 2));
    // The import says why, in the user's words, rather than that the sort
    // ran out of rules.
    EXPECT_EQ(importError(folder),
              "tovikDicomProcessor::processDirectory -> The files " + folder + "/a and " + folder
                  + "/b of the series in " + folder + " lie at the same position; they do not form one stack!");
}

TEST(DicomFolder, SingleFileFolderIsOneSliceDeep)
{
    const std::string folder = makeFixtureFolder("single");
    write(folder, "a", slice("1.2.3", 5, 9));
    const auto volume = importDicom(folder);
    EXPECT_EQ(volume->dimensions[2], 1);
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[2], 1.0);
}

TEST(DicomFolder, NuclearMedicineMultiFrameFileIsAnMRIVolume)
{
    tovikDicomFixtureFile file;
    file.modality = "NM";
    file.columns = 2;
    file.rows = 2;
    file.frames = 3;
    file.setSamples({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
    file.setPixelSpacing(4, 4);
    file.text[gdcm::Tag(0x0018, 0x0050)] = "4";
    const std::string folder = makeFixtureFolder("nm");
    write(folder, "nm.dcm", file);
    for (const std::string& path : {folder + "/nm.dcm", folder}) {
        SCOPED_TRACE(path);
        const auto volume = importDicom(path);
        EXPECT_EQ(volume->type, MRI_T1_T2_ACQUISITION);
        EXPECT_EQ(volume->modality, "NM");
        EXPECT_EQ(volume->dimensions[2], 3);
        EXPECT_EQ(sliceValues(*volume), (std::vector<int>{1, 2, 3}));
        EXPECT_GT(volume->pixelSpacing[2], 0.0);
    }
}
