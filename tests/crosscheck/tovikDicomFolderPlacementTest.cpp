// A DICOM folder import against pydicom's placement of each file on its own:
// every voxel of the volume must lie on a pixel of a file of the series and
// hold its value (up to the import's one shift of the whole series). Files
// that make no regular grid (slices of different orientation, uneven slice
// spacing) can't pass this: they must be refused, or resampled with the
// files' own pixels on the planes that meet them.
#include "tovikCrossCheckSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {
const std::string dicomdirTests = std::string(PYDICOM_TEST_FILES) + "/dicomdirtests/";

// What seriesPositions.py finds at the LPS positions of every voxel of `volume`.
std::vector<std::string> pydicomValuesAtVoxels(const tovikAcquisition& volume, const std::string& folder,
                                               const std::string& name)
{
    const std::string pointsPath = makeCrossCheckFolder("placement_" + name) + "/points.txt";
    {
        std::ofstream points(pointsPath);
        points.precision(10);
        for (int k = 0; k < volume.dimensions[2]; ++k)
            for (int j = 0; j < volume.dimensions[1]; ++j)
                for (int i = 0; i < volume.dimensions[0]; ++i) {
                    const int index[3] = {i, j, k};
                    for (int c = 0; c < 3; ++c) {
                        double p = volume.origin[c];
                        for (int a = 0; a < 3; ++a)
                            p += index[a] * volume.pixelSpacing[a] * volume.dirCos[a][c];
                        points << p << (c < 2 ? ' ' : '\n');
                    }
                }
    }
    const std::string command = "/usr/bin/python3 '" TOVIK_SERIES_POSITIONS "' '" + folder + "' < '" + pointsPath + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("can't run " + command);
    std::vector<std::string> values;
    std::array<char, 256> line;
    while (std::fgets(line.data(), line.size(), pipe.get())) {
        std::string text(line.data());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        values.push_back(text);
    }
    std::filesystem::remove_all(std::filesystem::path(pointsPath).parent_path());
    return values;
}

// Null when the import refused the folder with its error.
std::unique_ptr<tovikAcquisition> importOrRefuse(const std::string& folder)
{
    try {
        return importDicom(folder);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// Every voxel on a file pixel (or, with `offFileAllowed`, those that lie on
// one), sample - stored value the same everywhere; gives the count of voxels
// on a file pixel.
std::size_t expectEveryVoxelOnItsFilePixel(const tovikAcquisition& volume, const std::string& folder,
                                           const std::string& name, bool offFileAllowed = false)
{
    const std::vector<std::string> values = pydicomValuesAtVoxels(volume, folder, name);
    const std::size_t count = std::size_t(volume.dimensions[0]) * volume.dimensions[1] * volume.dimensions[2];
    EXPECT_EQ(values.size(), count);
    if (values.size() != count)
        return 0;
    std::size_t offFile = 0;
    std::size_t mismatches = 0;
    std::optional<long> offset;
    std::string first;
    for (std::size_t v = 0; v < count; ++v) {
        if (values[v] == "none") {
            if (offFile++ == 0 && first.empty())
                first = "voxel " + std::to_string(v) + " lies on no pixel of the files";
            continue;
        }
        const long difference = long(volume.data[v]) - std::stol(values[v]);
        if (!offset)
            offset = difference;
        if (difference != *offset && mismatches++ == 0 && first.empty())
            first = "voxel " + std::to_string(v) + " holds " + std::to_string(volume.data[v]) + ", its file pixel "
                + values[v];
    }
    if (!offFileAllowed) {
        EXPECT_EQ(offFile, 0u) << first;
    }
    EXPECT_EQ(mismatches, 0u) << first;
    return count - offFile;
}
} // namespace

TEST(DicomFolderPlacement, RegularSeriesSitsOnItsFilePixels)
{
    const std::string folder = dicomdirTests + "98892001/CT5N";
    const auto volume = importDicom(folder);
    expectEveryVoxelOnItsFilePixel(*volume, folder, "ct5n");
}

// The folder import stacks every file of the series on the first file's
// grid: folders whose files are not parallel slices must be refused, not
// imported as a volume whose voxels lie on no file pixel.
TEST(DicomFolderPlacement, FilesThatMakeNoGridAreRefusedNotStacked)
{
    struct Case {
        const char* folder;
        const char* what;
    };
    const Case cases[] = {
        {"98892003/MR700", "seven slices, each turned differently about the vertical"},
        {"98892003/MR2", "series of an axial, a coronal and a sagittal localizer"},
        {"98892001/CT2N", "a sagittal and a coronal scout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + ": " + c.what);
        const std::string folder = dicomdirTests + c.folder;
        const auto volume = importOrRefuse(folder);
        if (volume)
            expectEveryVoxelOnItsFilePixel(*volume, folder, std::filesystem::path(c.folder).filename().string());
    }
}

// Four axial slices 202.5, 1.25 and 1.25 mm apart: resampled every 1.25 mm,
// the four planes at the files hold the files' pixels, the others lie between.
TEST(DicomFolderPlacement, UnevenlySpacedSeriesKeepsItsFilePixelsOnTheirPlanes)
{
    const std::string folder = dicomdirTests + "77654033/CT2";
    const auto volume = importDicom(folder);
    ASSERT_EQ(volume->dimensions[2], 165);
    EXPECT_NEAR(volume->pixelSpacing[2], 1.25, 1e-6);
    EXPECT_EQ(expectEveryVoxelOnItsFilePixel(*volume, folder, "ct2", true), 4u * 16u * 16u);
}
