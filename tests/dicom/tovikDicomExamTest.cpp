// Exam folders as scanners write them: which series opens, the slice order
// within one volume, and what the user is told about the rest.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(DicomExam, AFileCutBeforeItsSeriesIsLeftOutWithANote)
{
    // A slice cut inside its preamble, "DICM" or meta group: nothing of it
    // names a series, but the series it belonged to is one slice short.
    const std::string source = makeFixtureFolder("exam_cut_source");
    write(source, "whole", examSlice("1.2.9.1", 2, "T1", 0, 1));
    std::ifstream in(source + "/whole", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::size_t cut : {std::size_t(0), std::size_t(132), std::size_t(200)}) {
        SCOPED_TRACE(cut);
        ASSERT_GT(bytes.size(), cut);
        const std::string folder = makeFixtureFolder("exam_cut_" + std::to_string(cut));
        for (int k = 0; k < 4; ++k)
            write(folder, "IM" + std::to_string(k), examSlice("1.2.9.1", 2, "T1", 1.5 * k, 10 + k));
        std::ofstream(folder + "/IM4", std::ios::binary) << bytes.substr(0, cut);
        const auto volume = importDicom(folder);
        EXPECT_EQ(volume->dimensions[2], 4);
        const std::string notes = allNotes(*volume);
        EXPECT_TRUE(contains(notes, folder + "/IM4")) << notes;
        EXPECT_TRUE(contains(notes, "left out; a slice of this series may be missing")) << notes;
    }
}
