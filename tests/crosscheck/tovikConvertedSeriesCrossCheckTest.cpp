// Real DICOM series read two ways: by the DICOM import, and converted to
// NIfTI by dcm2niix and read by the NIfTI import. The converter keeps every
// voxel at its patient position (in the file's affine), so both volumes must
// put the same sample at the same LPS position.
#include "tovikCrossCheckSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
const std::string dicomdirTests = std::string(PYDICOM_TEST_FILES) + "/dicomdirtests/";
} // namespace

// Five axial CT slices 2.5 mm apart, stored 136..1109 with intercept -1024.
// The DICOM import keeps CT values as stored (136 and up: no shift); the
// converter writes Hounsfield units (-888..85), which the NIfTI import
// shifts up by 888. So DICOM sample - NIfTI sample = 1024 - 888 = 136.
TEST(ConvertedSeries, AxialCTFolderAgrees)
{
    expectBothImportsAgree(dicomdirTests + "98892001/CT5N", "ct5n", 136);
}

// Seven single oblique MR slices (rows turned 8 to 82 degrees about the
// patient's vertical, columns running inferior), imported one file at a time.
TEST(ConvertedSeries, ObliqueMRSlicesAgree)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dicomdirTests + "98892003/MR700")) {
        const std::string name = "mr700_" + entry.path().filename().string();
        expectBothImportsAgree(entry.path().string(), name, 0);
        ++files;
    }
    EXPECT_EQ(files, 7);
}
