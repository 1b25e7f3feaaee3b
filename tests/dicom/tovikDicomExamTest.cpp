// Exam folders as scanners write them: which series opens, the slice order
// within one volume, and what the user is told about the rest.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// A 2 x 3 axial slice of one value at height z, 0.5 x 0.8 mm pixels.
tovikDicomFixtureFile examSlice(const std::string& seriesUID, int number, const std::string& description, double z,
                                int value, const std::string& modality = "MR")
{
    tovikDicomFixtureFile file;
    file.modality = modality;
    file.seriesUID = seriesUID;
    file.columns = 2;
    file.rows = 3;
    file.setSamples(std::vector<int>(6, value));
    file.setPosition(-60, -80, z);
    const double row[3] = {1, 0, 0};
    const double column[3] = {0, 1, 0};
    file.setOrientation(row, column);
    file.setPixelSpacing(0.8, 0.5);
    file.text[gdcm::Tag(0x0020, 0x0011)] = std::to_string(number);
    file.text[gdcm::Tag(0x0008, 0x103e)] = description;
    file.text[gdcm::Tag(0x0008, 0x0008)] = "ORIGINAL\\PRIMARY\\AXIAL";
    return file;
}

void write(const std::string& folder, const std::string& name, const tovikDicomFixtureFile& file)
{
    writeDicomFixture(folder + "/" + name, file);
}

std::vector<int> sliceValues(const tovikAcquisition& volume)
{
    std::vector<int> values;
    for (int z = 0; z < volume.dimensions[2]; ++z)
        values.push_back(sampleAt(volume, 0, 0, z));
    return values;
}

std::string allNotes(const tovikAcquisition& volume)
{
    std::string text;
    for (const std::string& note : volume.importNotes)
        text += note + "\n";
    return text;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(DicomExam, TheSeriesThatFormsOneVolumeIsOpened)
{
    // A head-CT exam: a lateral scout of one file (the smallest UID), a 5 mm
    // head of 3 slices and a 1 mm head of 6 slices.
    const std::string folder = makeFixtureFolder("exam_ct");
    tovikDicomFixtureFile scout = examSlice("1.2.5.1", 1, "Scout", 0, 7, "CT");
    scout.text[gdcm::Tag(0x0008, 0x0008)] = "ORIGINAL\\PRIMARY\\LOCALIZER";
    write(folder, "IM0001", scout);
    for (int k = 0; k < 3; ++k)
        write(folder, "IM1" + std::to_string(k), examSlice("1.2.5.3", 2, "Head 5mm", 5.0 * k, 50 + k, "CT"));
    for (int k = 0; k < 6; ++k)
        write(folder, "IM2" + std::to_string(k), examSlice("1.2.5.4", 3, "Head 1mm", 1.0 * k, 100 + k, "CT"));
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{50, 51, 52}));
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[2], 5.0);
    // The series opened by its number and description, the others listed.
    const std::string notes = allNotes(*volume);
    EXPECT_TRUE(contains(notes,
                         "The folder holds 3 series; opened series 2 \"Head 5mm\" (CT, 3 files). Not opened:\n"
                         "    series 1 \"Scout\" (CT, 1 file)\n    series 3 \"Head 1mm\" (CT, 6 files)"))
        << notes;

    // An MR exam whose smallest UID is a DWI series: 3 volumes of 2 slices.
    const std::string mr = makeFixtureFolder("exam_dwi");
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 2; ++k) {
            tovikDicomFixtureFile dwi = examSlice("1.2.6.1", 4, "DWI", 4.0 * k, 10 * b + k);
            dwi.setInstanceNumber(2 * b + k + 1);
            write(mr, "dwi" + std::to_string(b) + std::to_string(k), dwi);
        }
    for (int k = 0; k < 4; ++k)
        write(mr, "t1_" + std::to_string(k), examSlice("1.2.6.2", 7, "T1 3D", 1.2 * k, 200 + k));
    const auto t1 = importDicom(mr);
    EXPECT_EQ(sliceValues(*t1), (std::vector<int>{200, 201, 202, 203}));
    EXPECT_TRUE(contains(allNotes(*t1), "opened series 7 \"T1 3D\" (MR, 4 files)")) << allNotes(*t1);

    // No series forms a volume: the smallest UID, as before, and its
    // refusal names it.
    const std::string none = makeFixtureFolder("exam_none");
    write(none, "scout", scout);
    for (int k = 0; k < 4; ++k) {
        tovikDicomFixtureFile dwi = examSlice("1.2.5.0", 5, "DWI", 4.0 * (k % 2), k);
        dwi.setInstanceNumber(k + 1);
        write(none, "dwi" + std::to_string(k), dwi);
    }
    const std::string error = importError(none);
    EXPECT_TRUE(contains(error, "holds 2 volumes of 2 slices each at the same positions")) << error;
    EXPECT_TRUE(contains(error, "the one read was series 5 \"DWI\" (MR, 4 files)")) << error;
}

TEST(DicomExam, SlicesOfOneVolumeFollowTheirPositionsWhateverTheirTriggerTimes)
{
    // A GE fMRI volume: ten slices 3 mm apart, acquired interleaved, each
    // with its trigger time (100, 600, 200, 700, ... ms), names in
    // acquisition order.
    const std::string folder = makeFixtureFolder("exam_trigger");
    for (int k = 0; k < 10; ++k) {
        tovikDicomFixtureFile file = examSlice("1.2.7.1", 9, "fMRI", 3.0 * k, 30 + k);
        const int trigger = k % 2 == 0 ? 100 * (k / 2 + 1) : 600 + 100 * (k / 2);
        file.text[gdcm::Tag(0x0018, 0x1060)] = std::to_string(trigger);
        file.setInstanceNumber(k + 1);
        char name[16];
        std::snprintf(name, sizeof name, "t%04d", trigger);
        write(folder, name, file);
    }
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[2], 3.0);
    EXPECT_DOUBLE_EQ(volume->origin[2], 0.0);
}

TEST(DicomExam, VolumesAtTheSamePositionsAreNamedByWhatTellsThemApart)
{
    struct Case {
        const char* name;
        int echoes, types;
        bool rescalePerType; // the phase images carry another rescale
        const char* says;
    };
    const Case cases[] = {
        // Siemens dual echo: equal Instance Numbers in both echoes.
        {"dual_echo", 2, 1, false, "holds 2 volumes of 3 slices each at the same positions (2 echoes)"},
        // Philips: 2 echoes of magnitude and phase, rescaled apart.
        {"echo_phase", 2, 2, true,
         "holds 4 volumes of 3 slices each at the same positions (2 echoes and 2 image types: "
         "ORIGINAL\\PRIMARY\\M\\ND and ORIGINAL\\PRIMARY\\P\\ND)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = makeFixtureFolder(std::string("exam_") + c.name);
        for (int e = 0; e < c.echoes; ++e)
            for (int t = 0; t < c.types; ++t)
                for (int k = 0; k < 3; ++k) {
                    tovikDicomFixtureFile file = examSlice("1.2.8.1", 11, "gre", 2.0 * k, 5 + k);
                    file.setInstanceNumber(k + 1);
                    file.text[gdcm::Tag(0x0018, 0x0086)] = std::to_string(e + 1);
                    file.text[gdcm::Tag(0x0008, 0x0008)]
                        = t == 0 ? "ORIGINAL\\PRIMARY\\M\\ND" : "ORIGINAL\\PRIMARY\\P\\ND";
                    if (c.rescalePerType)
                        file.setRescale(t == 0 ? 1.0 : 2.0, t == 0 ? 0.0 : -4096.0);
                    write(folder, "e" + std::to_string(e) + "t" + std::to_string(t) + "s" + std::to_string(k), file);
                }
        const std::string error = importError(folder);
        EXPECT_TRUE(contains(error, c.says)) << error;
        EXPECT_TRUE(contains(error, "put the files of one volume in a folder of their own")) << error;
        EXPECT_FALSE(contains(error, "sorting rule")) << error;
        EXPECT_FALSE(contains(error, "Rescale")) << error;
    }
}

TEST(DicomExam, AFileCutBeforeItsSeriesIsNamedWhateverItsPreambleHolds)
{
    // A slice cut inside its preamble, "DICM" or meta group names no series,
    // but the series it belonged to is one slice short: it is left out with
    // a note. Cut after its Series Instance UID it names the series, which
    // is then refused as not whole. Either way the file is named, whether
    // the preamble holds zeros or, as GE writes it, other bytes.
    const std::string seriesUID = "1.2.9.1";
    tovikDicomFixtureFile whole = examSlice(seriesUID, 2, "T1", 0, 1);
    // Its own SOP Instance UID: the same bytes whichever test ran before.
    whole.text[gdcm::Tag(0x0008, 0x0018)] = "1.2.9.1.100";
    whole.columns = 20;
    whole.rows = 30;
    whole.setSamples(std::vector<int>(600, 1));
    const std::string source = makeFixtureFolder("exam_cut_source");
    write(source, "whole", whole);
    std::ifstream in(source + "/whole", std::ios::binary);
    std::string zeros((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(zeros.size(), 1000u);
    ASSERT_EQ(zeros.substr(128, 4), "DICM");
    ASSERT_EQ(zeros.substr(0, 128), std::string(128, '\0'));
    std::string ge = zeros;
    for (int k = 0; k < 128; ++k)
        ge[std::size_t(k)] = static_cast<char>(k % 7 == 0 ? 0 : 0x20 + k % 90);
    // The file names its series once the UID's value is whole. Cut just
    // before an element (Series Instance UID, Rows) it is sound as far as
    // it goes.
    const std::size_t uidStart = zeros.find(std::string("\x20\x00\x0e\x00UI", 6));
    const std::size_t uidEnd = uidStart + 8 + std::size_t(static_cast<unsigned char>(zeros[uidStart + 6]));
    ASSERT_EQ(zeros.substr(uidStart + 8, seriesUID.size()), seriesUID);
    const std::size_t rowsStart = zeros.find(std::string("\x28\x00\x10\x00US", 6));
    ASSERT_GT(uidStart, 200u);
    ASSERT_LT(uidStart, uidEnd);
    ASSERT_LT(uidEnd, rowsStart);
    ASSERT_LT(rowsStart, 1000u);

    std::vector<std::size_t> cuts{0, 100, 120};
    for (std::size_t cut = 121; cut <= 132; ++cut)
        cuts.push_back(cut);
    for (const std::size_t cut : {std::size_t(200), uidStart, rowsStart, std::size_t(600), std::size_t(1000)})
        cuts.push_back(cut);
    for (const auto& [preamble, bytes] : {std::pair<std::string, std::string>{"zeros", zeros}, {"GE", ge}})
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(preamble + " preamble cut at " + std::to_string(cut));
            const std::string folder = makeFixtureFolder("exam_cut");
            for (int k = 0; k < 4; ++k) {
                tovikDicomFixtureFile slice = whole;
                slice.setPosition(-60, -80, 1.5 * k);
                slice.setSamples(std::vector<int>(600, 10 + k));
                write(folder, "IM" + std::to_string(k), slice);
            }
            std::ofstream(folder + "/IM4", std::ios::binary) << bytes.substr(0, cut);
            if (cut >= uidEnd) {
                const std::string error = importError(folder);
                EXPECT_TRUE(contains(error, "The file " + folder + "/IM4 in " + folder + " cannot be read")) << error;
                EXPECT_TRUE(contains(error, "a series is read only whole")) << error;
                continue;
            }
            const auto volume = importDicom(folder);
            EXPECT_EQ(volume->dimensions[2], 4);
            const std::string notes = allNotes(*volume);
            EXPECT_TRUE(contains(notes, "The damaged file " + folder + "/IM4 (")) << notes;
            EXPECT_TRUE(contains(notes, "left out; a slice of this series may be missing")) << notes;
        }

    // A bare data set (no preamble, no "DICM", no meta group) is a slice
    // like any other, read without a note.
    const std::string folder = makeFixtureFolder("exam_bare");
    for (int k = 0; k < 3; ++k) {
        tovikDicomFixtureFile slice = whole;
        slice.implicitVR = true;
        slice.setPosition(-60, -80, 1.5 * k);
        slice.setSamples(std::vector<int>(600, 10 + k));
        write(folder, "IM" + std::to_string(k), slice);
    }
    std::ifstream implicitIn(folder + "/IM1", std::ios::binary);
    const std::string implicit((std::istreambuf_iterator<char>(implicitIn)), std::istreambuf_iterator<char>());
    implicitIn.close();
    // The meta group: 12 bytes of its length element and the length it gives.
    ASSERT_EQ(implicit.substr(128, 4), "DICM");
    const auto byteAt = [&](std::size_t k) { return std::size_t(static_cast<unsigned char>(implicit[k])); };
    const std::size_t metaLength = byteAt(140) | byteAt(141) << 8 | byteAt(142) << 16 | byteAt(143) << 24;
    const std::string bare = implicit.substr(144 + metaLength);
    ASSERT_GT(bare.size(), 1200u);
    ASSERT_NE(bare.substr(128, 4), "DICM");
    std::ofstream(folder + "/IM1", std::ios::binary | std::ios::trunc) << bare;
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{10, 11, 12}));
    EXPECT_FALSE(contains(allNotes(*volume), "damaged")) << allNotes(*volume);
}

TEST(DicomExam, CopiesOfOneImageAreReadOnceAndOtherImagesOfOneUIDAreNamed)
{
    // Four slices 2.5 mm apart; "b/" holds copies of three of them: two as
    // the files are, one written again in another transfer syntax (other
    // bytes, the same image).
    const auto slice = [](int k, int value) {
        tovikDicomFixtureFile file = examSlice("1.2.10.1", 4, "T2", 2.5 * k, value);
        file.text[gdcm::Tag(0x0008, 0x0018)] = "1.2.10.1.100." + std::to_string(k);
        return file;
    };
    const std::string folder = makeFixtureFolder("exam_copies");
    std::filesystem::create_directories(folder + "/a");
    std::filesystem::create_directories(folder + "/b");
    for (int k = 0; k < 4; ++k)
        write(folder, "a/IM" + std::to_string(k), slice(k, 40 + k));
    std::filesystem::copy_file(folder + "/a/IM0", folder + "/b/IM0");
    std::filesystem::copy_file(folder + "/a/IM3", folder + "/b/IM3");
    tovikDicomFixtureFile recoded = slice(1, 41);
    recoded.implicitVR = true;
    write(folder, "b/IM1", recoded);
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{40, 41, 42, 43}));
    EXPECT_DOUBLE_EQ(volume->pixelSpacing[2], 2.5);
    const std::string notes = allNotes(*volume);
    EXPECT_TRUE(contains(notes, "3 files are copies of other files of the series")) << notes;
    EXPECT_TRUE(contains(notes, folder + "/b/IM0 (a copy of " + folder + "/a/IM0)")) << notes;

    // The same SOP Instance UID at the same position with other pixels: two
    // versions of one slice, and which is right the import cannot know.
    const std::string differ = makeFixtureFolder("exam_copies_differ");
    for (int k = 0; k < 4; ++k)
        write(differ, "IM" + std::to_string(k), slice(k, 40 + k));
    write(differ, "IM2b", slice(2, 99));
    const std::string error = importError(differ);
    EXPECT_TRUE(contains(error, "The files " + differ + "/IM2 and " + differ + "/IM2b")) << error;
    EXPECT_TRUE(contains(error, "the same SOP Instance UID 1.2.10.1.100.2 at the same position but other pixels"))
        << error;

    // And with another rescale: the same stored samples, other values.
    const std::string rescaled = makeFixtureFolder("exam_copies_rescaled");
    for (int k = 0; k < 4; ++k)
        write(rescaled, "IM" + std::to_string(k), slice(k, 40 + k));
    tovikDicomFixtureFile other = slice(2, 42);
    other.setRescale(2.0, -10.0);
    write(rescaled, "IM2b", other);
    EXPECT_TRUE(contains(importError(rescaled), "The files " + rescaled + "/IM2 and " + rescaled + "/IM2b"))
        << importError(rescaled);

    // One SOP Instance UID on slices at different positions (a writer that
    // gives every file the same UID): the slices are read where they lie,
    // and the window says that their UIDs do not tell them apart.
    const std::string shared = makeFixtureFolder("exam_shared_uid");
    for (int k = 0; k < 4; ++k) {
        tovikDicomFixtureFile file = slice(k, 60 + k);
        file.text[gdcm::Tag(0x0008, 0x0018)] = "1.2.10.1.7";
        write(shared, "IM" + std::to_string(k), file);
    }
    const auto sharedVolume = importDicom(shared);
    EXPECT_EQ(sliceValues(*sharedVolume), (std::vector<int>{60, 61, 62, 63}));
    EXPECT_TRUE(contains(allNotes(*sharedVolume), "4 files of the series share their SOP Instance UID"))
        << allNotes(*sharedVolume);
}

TEST(DicomExam, SessionsOfOneSubjectAreToldApart)
{
    // Two sessions of one protocol: the same series number, description and
    // file count in each; a third study of the same date, time and
    // description as the second (a re-sent study under a new UID).
    struct Study {
        const char* studyUID;
        const char* date;
        const char* time;
        const char* seriesUID;
    };
    const Study studies[] = {
        {"1.2.11.1", "20230105", "091512.250", "1.2.11.1.1"},
        {"1.2.11.2", "20230412", "143000", "1.2.11.2.1"},
        {"1.2.11.3", "20230412", "143000", "1.2.11.3.1"},
    };
    const std::string folder = makeFixtureFolder("exam_sessions");
    for (const Study& s : studies)
        for (int k = 0; k < 3; ++k) {
            tovikDicomFixtureFile file = examSlice(s.seriesUID, 5, "T1 axial", 3.0 * k, 7 + k);
            file.studyUID = s.studyUID;
            file.text[gdcm::Tag(0x0008, 0x0020)] = s.date;
            file.text[gdcm::Tag(0x0008, 0x0030)] = s.time;
            file.text[gdcm::Tag(0x0008, 0x1030)] = "Head";
            write(folder, std::string(s.seriesUID) + "_" + std::to_string(k), file);
        }
    const auto volume = importDicom(folder);
    const std::string notes = allNotes(*volume);
    const std::string line = "series 5 \"T1 axial\" (MR, 3 files), study \"Head\" of ";
    EXPECT_TRUE(contains(notes, "opened " + line + "2023-01-05 09:15:12. Not opened:")) << notes;
    EXPECT_TRUE(contains(notes, "\n    " + line + "2023-04-12 14:30:00 (Study Instance UID 1.2.11.2)\n")) << notes;
    EXPECT_TRUE(contains(notes, "\n    " + line + "2023-04-12 14:30:00 (Study Instance UID 1.2.11.3)")) << notes;

    // One study: no study beside the series.
    const std::string one = makeFixtureFolder("exam_one_session");
    for (int k = 0; k < 3; ++k) {
        write(one, "a" + std::to_string(k), examSlice("1.2.12.1", 5, "T1 axial", 3.0 * k, 7 + k));
        write(one, "b" + std::to_string(k), examSlice("1.2.12.2", 6, "T2 axial", 3.0 * k, 9 + k));
    }
    const auto single = importDicom(one);
    EXPECT_TRUE(contains(allNotes(*single),
                         "opened series 5 \"T1 axial\" (MR, 3 files). Not opened:\n"
                         "    series 6 \"T2 axial\" (MR, 3 files)"))
        << allNotes(*single);
}

namespace {
// Real scanner series, read in place; a test without them skips.
std::string scannerSeries(const std::string& name)
{
    return std::string(TOVIK_SCANNER_DATA) + "/" + name;
}

bool haveScannerData()
{
    return std::filesystem::is_directory(scannerSeries("mr_t1_supine"))
        && std::filesystem::is_directory(scannerSeries("mr_t1_decubitus_right"))
        && std::filesystem::is_directory(scannerSeries("ct_exam"));
}

// A folder of links to the files of real series, each series in the
// sub-folder named; the files of `leftOut` are not linked. Removed when the
// test ends (the links only: the series stay where they are).
class LinkFolder {
public:
    explicit LinkFolder(const std::string& name) : path(makeFixtureFolder(name)) { }
    ~LinkFolder() { std::filesystem::remove_all(path); }
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;

    void add(const std::string& series, const std::string& subfolder, const std::string& leftOut = std::string())
    {
        std::filesystem::create_directories(path + "/" + subfolder);
        for (const auto& entry : std::filesystem::directory_iterator(scannerSeries(series))) {
            const std::string name = entry.path().filename().string();
            if (!leftOut.empty() && name.rfind(leftOut, 0) == 0)
                continue;
            std::filesystem::create_symlink(entry.path(), path + "/" + subfolder + "/" + name);
        }
    }

    const std::string path;
};

// Imports `folder`, expects the volume of `series` imported alone, and
// gives the folder import's notes.
std::string notesOfImportAs(const std::string& folder, const std::string& series)
{
    const auto volume = importDicom(folder);
    const auto reference = importDicom(scannerSeries(series));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(volume->dimensions[i], reference->dimensions[i]);
        EXPECT_DOUBLE_EQ(volume->origin[i], reference->origin[i]);
        EXPECT_DOUBLE_EQ(volume->pixelSpacing[i], reference->pixelSpacing[i]);
    }
    EXPECT_EQ(volume->dataSize, reference->dataSize);
    if (volume->dataSize == reference->dataSize) {
        EXPECT_EQ(0, std::memcmp(volume->data, reference->data, reference->dataSize));
    }
    return allNotes(*volume);
}

// The real series are read in place; without them the tests skip.
class DicomScannerFolders : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveScannerData())
            GTEST_SKIP() << "the real scanner series are not in " << TOVIK_SCANNER_DATA;
    }
};
} // namespace

TEST_F(DicomScannerFolders, TheExamFolderOpensTheHeadSeriesAndNamesTheScout)
{
    const auto volume = importDicom(scannerSeries("ct_exam"));
    EXPECT_EQ(volume->dimensions[2], 28);
    const std::string notes = allNotes(*volume);
    EXPECT_TRUE(contains(notes,
                         "The folder holds 2 series; opened series 201 \"STD BRAIN 5MM\" (CT, 28 files). "
                         "Not opened:\n    series 100 without a description (CT, 1 file)"))
        << notes;
}

TEST_F(DicomScannerFolders, TheSameSeriesTwiceIsReadOnce)
{
    // The supine T1 copied beside itself: the same 35 images twice.
    LinkFolder folder("scanner_twice");
    folder.add("mr_t1_supine", "original");
    folder.add("mr_t1_supine", "copy");
    const std::string notes = notesOfImportAs(folder.path, "mr_t1_supine");
    EXPECT_TRUE(contains(notes, "35 files are copies of other files of the series")) << notes;
    EXPECT_TRUE(contains(notes, folder.path + "/copy/0001_")) << notes;
}

TEST_F(DicomScannerFolders, TwoSessionsAreToldApartByTheirStudies)
{
    // The same T1 of one subject in two sessions (studies of 15:01:38 and
    // 15:11:57 on 7 April 2022, both "Rorden^Rorden_Prisma", as pydicom
    // reads the files).
    LinkFolder folder("scanner_sessions");
    folder.add("mr_t1_supine", "supine");
    folder.add("mr_t1_decubitus_right", "decubitus");
    const std::string notes = notesOfImportAs(folder.path, "mr_t1_supine");
    EXPECT_TRUE(contains(notes,
                         "opened series 3 \"t1_fl2d_sag\" (MR, 35 files), study \"Rorden^Rorden_Prisma\" "
                         "of 2022-04-07 15:01:38. Not opened:\n"
                         "    series 2 \"t1_fl2d_sag\" (MR, 35 files), study \"Rorden^Rorden_Prisma\" "
                         "of 2022-04-07 15:11:57"))
        << notes;
}

TEST_F(DicomScannerFolders, ACompleteVolumeIsPreferredToOneMissingASlice)
{
    // The supine series (the smaller UID) without its 17th slice, beside
    // the complete decubitus series: the complete one opens.
    LinkFolder folder("scanner_missing");
    folder.add("mr_t1_supine", "supine", "0017_");
    folder.add("mr_t1_decubitus_right", "decubitus");
    const std::string notes = notesOfImportAs(folder.path, "mr_t1_decubitus_right");
    EXPECT_TRUE(contains(notes, "opened series 2 \"t1_fl2d_sag\" (MR, 35 files)")) << notes;
    EXPECT_TRUE(contains(notes, "Not opened:\n    series 3 \"t1_fl2d_sag\" (MR, 34 files)")) << notes;

    // Both miss a slice: the smaller UID is chosen and refused as before.
    LinkFolder both("scanner_missing_both");
    both.add("mr_t1_supine", "supine", "0017_");
    both.add("mr_t1_decubitus_right", "decubitus", "0020_");
    const std::string error = importError(both.path);
    EXPECT_TRUE(contains(error, "misses slices: 1 slice missing between " + both.path + "/supine/0016_")) << error;
    EXPECT_TRUE(contains(error, "the one read was series 3 \"t1_fl2d_sag\" (MR, 34 files)")) << error;
}
