// The DICOM import asks for the room of the whole open once the first file
// gives the series' grid and before the samples' block is allocated: the
// volume, its equalised copy and its texture (6 bytes a voxel), or the
// volume and its texture beside the tab's views (64 MB). A series
// that must be resampled asks again before the resampling, for what that
// adds (the kept samples and the resampled ones as 32-bit numbers). Limit
// files give the room, exact to the byte.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikLimitFiles.h"
#include "tovikOutOfMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Slices of 4 x 3 pixels at the heights given, one file each.
std::string writeSeries(const std::string& name, const std::vector<double>& heights)
{
    const std::string folder = makeFixtureFolder("memory_limit_" + name);
    for (std::size_t k = 0; k < heights.size(); ++k) {
        tovikDicomFixtureFile file;
        file.setSamples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        file.setPixelSpacing(0.7, 0.9);
        file.setPosition(0, 0, heights[k]);
        file.setInstanceNumber(int(k) + 1);
        writeDicomFixture(folder + "/slice" + std::to_string(k) + ".dcm", file);
    }
    return folder;
}

} // namespace

TEST(DicomMemoryLimit, ASeriesWhoseOpenExceedsTheRoomIsRefusedWithBothFigures)
{
    const std::uint64_t slice = 4 * 3;
    // The open holds 6 bytes a voxel at the texture upload, and 4 beside its
    // tab's 64 MB of views once they have drawn: for volumes this small the
    // tab is what counts. Three even slices: 36 voxels. Three slices 1 and
    // 3 mm apart: kept as 36 samples, resampled onto 5 planes of 12 (60
    // voxels); the resampling holds at once 4 bytes for each kept sample and
    // 4 for each resampled one, and asks for what it adds to the 2 bytes of
    // each kept sample already held.
    const std::uint64_t tab = std::uint64_t(64) << 20;
    const std::uint64_t even = 3 * slice, kept = 3 * slice, planes = 5 * slice;
    struct Case {
        const char* name;
        std::vector<double> heights;
        bool file; // the first slice alone, as Open File reads it
        std::uint64_t needed;
        std::uint16_t depth; // of the volume opened
    };
    const Case cases[] = {
        {"one file", {0}, true, 4 * slice + tab, 1},
        {"even series", {0, 1.5, 3}, false, 4 * even + tab, 3},
        // More than what the first file asked for (4 x 36 + 64 MB).
        {"resampled series",
         {0, 1, 4},
         false,
         std::max({6 * planes, 6 * kept, 4 * kept + 4 * planes, 4 * planes + tab}) - 2 * kept,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = writeSeries(c.name, c.heights);
        const std::string path = c.file ? folder + "/slice0.dcm" : folder;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            // 1000 bytes of the limit are in use.
            const tovikLimitFiles tight(std::string("dicom_") + c.name, c.needed - 1 + 1000, 1000,
                                        std::uint64_t(1) << 33);
            tight.use();
            try {
                importDicom(path);
                ADD_FAILURE() << "not refused";
            } catch (const tovikMemoryRefusal& refusal) {
                EXPECT_EQ(refusal.getBytes(), c.needed);
                EXPECT_EQ(refusal.getAvailable(), c.needed - 1);
            }
        }
        std::unique_ptr<tovikAcquisition> volume;
        {
            const tovikLimitFiles enough(std::string("dicom_enough_") + c.name, c.needed + 1000, 1000,
                                         std::uint64_t(1) << 33);
            enough.use();
            EXPECT_NO_THROW(volume = importDicom(path));
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->getDimensions(0), 4);
        EXPECT_EQ(volume->getDimensions(1), 3);
        EXPECT_EQ(volume->getDimensions(2), c.depth);
    }
}
