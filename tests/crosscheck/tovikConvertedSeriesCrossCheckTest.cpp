// Real DICOM series read two ways: by the DICOM import, and converted to
// NIfTI by dcm2niix and read by the NIfTI import. The converter keeps every
// voxel at its patient position (in the file's affine), so both volumes must
// put the same sample at the same LPS position.
#include "tovikCrossCheckSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
const std::string dicomdirTests = std::string(PYDICOM_TEST_FILES) + "/dicomdirtests/";

// dcm2niix's NIfTI of `source` (a folder, or one file), named `name`.nii in
// a fresh folder.
std::string convertWithDcm2niix(const std::string& source, const std::string& name)
{
    const std::string folder = makeCrossCheckFolder("dcm2niix_" + name);
    const bool singleFile = std::filesystem::is_regular_file(source);
    runCommand("dcm2niix -z n -b n " + std::string(singleFile ? "-s y " : "") + "-f " + name + " -o '" + folder
               + "' '" + source + "' > /dev/null 2>&1");
    const std::string path = folder + "/" + name + ".nii";
    if (!std::filesystem::exists(path))
        throw std::runtime_error("dcm2niix wrote no " + path);
    return path;
}

// Imports `source` both ways and compares the two in patient space.
// `valueOffset` = DICOM sample - NIfTI sample, from the importers' rules.
void expectBothImportsAgree(const std::string& source, const std::string& name, int valueOffset)
{
    SCOPED_TRACE(source);
    const auto dicom = importDicom(source);
    const std::string niftiPath = convertWithDcm2niix(source, name);
    const auto nifti = importNifti(niftiPath);
    ASSERT_NE(nifti, nullptr);

    const tovikPlacedVolume fromDicom{dicom.get(), {dicom->origin[0], dicom->origin[1], dicom->origin[2]}};
    tovikPlacedVolume fromNifti{nifti.get(), {0, 0, 0}};
    niftiFirstVoxelPosition(niftiPath, fromNifti.origin);
    // The converter stores its affine in single precision.
    expectSameGrid(fromDicom, fromNifti, 1e-4, 1e-3);
    const tovikPatientSpaceComparison found = compareInPatientSpace(fromDicom, fromNifti, valueOffset);
    EXPECT_EQ(found.outside, 0u);
    EXPECT_EQ(found.offGrid, 0u);
    EXPECT_EQ(found.mismatches, 0u) << found.firstMismatch;
    std::filesystem::remove_all(std::filesystem::path(niftiPath).parent_path());
}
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
