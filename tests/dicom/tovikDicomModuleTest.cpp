// The program's way to the DICOM import: the module it loads at the first
// DICOM open gives what the linked import gives, hands the progress on, and
// a module that cannot be loaded is named in the error.
#include "tovikDicomFixture.h"
#include "tovikDicomModule.h"
#include "tovikDicomTestSupport.h"
#include "tovikImportProgress.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {
using Reports = std::vector<std::pair<std::string, float>>;

// A folder of its own (tests run side by side) of three 3 x 2 slices of 0.5 x 0.8 mm, 2.5 mm apart, unsigned CT
// with the intercept scanners write.
std::string ctSeries(const std::string& name)
{
    // Each caller passes a name of its own, so a series written for one test is not mixed with the
    // slices of another.
    const std::string folder = makeFixtureFolder(name);
    for (int k = 0; k < 3; ++k) {
        tovikDicomFixtureFile file;
        file.modality = "CT";
        file.seriesUID = "1.2.3.4";
        file.columns = 3;
        file.rows = 2;
        // Adding k makes every slice differ from its neighbours: the first sample is 1000, 1001
        // and 1002 in the three files. Slices taken in the wrong order would therefore show in a
        // sample by sample comparison.
        file.setSamples({1000 + k, 1010 + k, 1020 + k, 1030 + k, 1040 + k, 1050 + k});
        file.setPosition(-4, 7, 2.5 * k);
        const double row[3] = {1, 0, 0};
        const double column[3] = {0, 1, 0};
        file.setOrientation(row, column);
        file.setPixelSpacing(0.8, 0.5);
        file.setRescale(1, -1024);
        writeDicomFixture(folder + "/s" + std::to_string(k) + ".dcm", file);
    }
    return folder;
}

// The callable returns a raw pointer that the unique_ptr here takes over, so both ways of
// importing can share one helper. The reports are appended in the order they arrive.
template <typename Import> std::unique_ptr<tovikAcquisition> importReporting(Import import, Reports& reports)
{
    // The receiver holds the caller's vector by reference, so it must not stay installed beyond
    // that vector's life; it is taken out again once the import has returned.
    setImportProgressReceiver([&](const std::string& text, float value) { reports.emplace_back(text, value); });
    std::unique_ptr<tovikAcquisition> volume(import());
    setImportProgressReceiver(nullptr);
    return volume;
}
} // namespace

TEST(DicomModule, GivesTheVolumeAndProgressOfTheLinkedImport)
{
    const std::string folder = ctSeries("module_series");
    Reports linkedReports, moduleReports;
    // The linked import returns a unique_ptr, and release() hands its volume over as the raw
    // pointer the helper expects.
    const auto linked = importReporting([&] { return importDicom(folder).release(); }, linkedReports);
    const auto loaded = importReporting([&] { return tovikImportDicomThroughModule(folder); }, moduleReports);
    ASSERT_NE(loaded, nullptr);
    // Texts and values are compared as pairs and in order, so a report that is dropped, repeated
    // or rounded on its way out of the module fails here.
    EXPECT_EQ(moduleReports, linkedReports);
    ASSERT_EQ(moduleReports.size(), 4u);
    EXPECT_FLOAT_EQ(moduleReports.back().second, 1.0f);
    EXPECT_EQ(loaded->type, linked->type);
    EXPECT_EQ(loaded->acquisitionPath, folder);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(loaded->dimensions[axis], linked->dimensions[axis]) << axis;
        EXPECT_DOUBLE_EQ(loaded->pixelSpacing[axis], linked->pixelSpacing[axis]) << axis;
        EXPECT_DOUBLE_EQ(loaded->origin[axis], linked->origin[axis]) << axis;
    }
    // 3 columns x 2 rows x 3 slices give 18 voxels, which ties the result to the files written and
    // not just to the linked import.
    EXPECT_EQ(loaded->dimensions[0] * loaded->dimensions[1] * loaded->dimensions[2], 18);
    EXPECT_FLOAT_EQ(loaded->rescaleSlope, linked->rescaleSlope);
    EXPECT_FLOAT_EQ(loaded->rescaleIntercept, linked->rescaleIntercept);
    for (int z = 0; z < loaded->dimensions[2]; ++z)
        for (int y = 0; y < loaded->dimensions[1]; ++y)
            for (int x = 0; x < loaded->dimensions[0]; ++x)
                ASSERT_EQ(sampleAt(*loaded, x, y, z), sampleAt(*linked, x, y, z)) << x << " " << y << " " << z;
}

TEST(DicomModule, RefusalsKeepTheImportsText)
{
    const std::string folder = makeFixtureFolder("module_refusal");
    // This path is never created inside the fixture folder, so the import has nothing to open.
    const std::string none = folder + "/none";
    std::string text;
    try {
        // The delete matters only if a volume comes back after all: it is freed, the text stays
        // empty and the checks below fail.
        delete tovikImportDicomThroughModule(none);
    } catch (const std::runtime_error& error) {
        text = error.what();
    }
    EXPECT_EQ(text, importError(none));
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
}

TEST(DicomModule, AModuleThatCannotBeLoadedIsNamed)
{
    // The module's path is a setting that outlives this test, so the current one is kept to be put
    // back.
    const std::string built = tovikDicomModuleFile();
    const std::string missing = makeFixtureFolder("module_missing") + "/libtovik_dicom.so";
    tovikSetDicomModuleFile(missing);
    std::string text;
    try {
        delete tovikImportDicomThroughModule(ctSeries("module_missing_series"));
    } catch (const std::runtime_error& error) {
        text = error.what();
    }
    // The path is restored before the checks, and the second import below depends on it.
    tovikSetDicomModuleFile(built);
    // Only the text up to the colon is fixed; the reason that follows it is left open.
    EXPECT_NE(text.find("The DICOM import (" + missing + ") could not be loaded: "), std::string::npos) << text;
    // The build's module is found again once it is set back.
    const std::unique_ptr<tovikAcquisition> volume(tovikImportDicomThroughModule(ctSeries("module_found_series")));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->dimensions[2], 3);
}
