// The MNI head read two ways: the template itself through the NIfTI import,
// and every other voxel of it written as DICOM series in each plane through
// the DICOM import (and, converted by dcm2niix, through the NIfTI import). Both must place the head identically in the LPS patient
// frame: each voxel of the series is a voxel of the template, with the same
// sample.
#include "tovikCrossCheckSupport.h"
#include "tovikMniHeadSeries.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
class MniHeadBothImports : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = makeCrossCheckFolder("mni_nifti");
        niftiPath = new std::string(folder + "/ch2.nii");
        runCommand(std::string("gzip -dc '") + tovikMniHeadTemplate + "' > '" + *niftiPath + "'");
        nifti = importNifti(*niftiPath).release();
        // 2 mm: a full-resolution series would make the test slow.
        head = new tovikMniHead(loadMniHead().subsampled(2));
    }
    static void TearDownTestSuite()
    {
        delete nifti;
        delete head;
        std::filesystem::remove_all(std::filesystem::path(*niftiPath).parent_path());
        delete niftiPath;
        nifti = nullptr;
        head = nullptr;
        niftiPath = nullptr;
    }

    static std::string* niftiPath;
    static tovikAcquisition* nifti;
    static tovikMniHead* head;
};

std::string* MniHeadBothImports::niftiPath = nullptr;
tovikAcquisition* MniHeadBothImports::nifti = nullptr;
tovikMniHead* MniHeadBothImports::head = nullptr;
} // namespace

TEST_F(MniHeadBothImports, NiftiTemplateIsPlacedByItsAffine)
{
    ASSERT_NE(nifti, nullptr);
    // 181 x 217 x 181 at 1 mm, RAS sform diag(1, 1, 1) with translation
    // (-90, -125, -71): the LPS first voxel is the file's voxel (180, 216, 0),
    // at RAS (90, 91, -71) as nibabel reads the affine.
    double origin[3];
    niftiFirstVoxelPosition(*niftiPath, origin);
    EXPECT_DOUBLE_EQ(origin[0], -90.0);
    EXPECT_DOUBLE_EQ(origin[1], -91.0);
    EXPECT_DOUBLE_EQ(origin[2], -71.0);
    const int dimensions[3] = {181, 217, 181};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(nifti->dimensions[axis], dimensions[axis]);
        EXPECT_DOUBLE_EQ(nifti->pixelSpacing[axis], 1.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(nifti->dirCos[axis][c], axis == c ? 1.0 : 0.0);
    }
}

TEST_F(MniHeadBothImports, EveryPlaneOfTheDicomSeriesMatchesTheNiftiTemplate)
{
    ASSERT_NE(nifti, nullptr);
    tovikPlacedVolume fromNifti{nifti, {0, 0, 0}};
    niftiFirstVoxelPosition(*niftiPath, fromNifti.origin);

    struct Case {
        const char* name;
        tovikSeriesPlane plane;
        bool reversed;
    };
    const Case cases[] = {
        {"axial", tovikSeriesPlane::Axial, false},
        {"sagittal", tovikSeriesPlane::Sagittal, false},
        {"coronal", tovikSeriesPlane::Coronal, false},
        {"sagittal_reversed", tovikSeriesPlane::Sagittal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikMniSeriesOptions options;
        options.plane = c.plane;
        options.reversedNormal = c.reversed;
        options.valueScale = 1;
        const std::string folder = makeCrossCheckFolder(std::string("mni_dicom_") + c.name);
        writeMniSeries(*head, folder, options);
        const auto dicom = importDicom(folder);
        const tovikPlacedVolume fromDicom{dicom.get(), {dicom->origin[0], dicom->origin[1], dicom->origin[2]}};

        expectSamePlacement(fromDicom, fromNifti, 1e-4);
        EXPECT_EQ(dicom->dimensions[0], 91);
        EXPECT_EQ(dicom->dimensions[1], 109);
        EXPECT_EQ(dicom->dimensions[2], 91);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(dicom->pixelSpacing[axis], 2.0, 1e-6) << "axis " << axis;
        // uint8 template, MR series without rescale: neither import shifts.
        const tovikPatientSpaceComparison found = compareInPatientSpace(fromDicom, fromNifti, 0);
        EXPECT_EQ(found.voxels, std::size_t(91) * 109 * 91);
        EXPECT_EQ(found.outside, 0u);
        EXPECT_EQ(found.offGrid, 0u);
        EXPECT_EQ(found.mismatches, 0u) << found.firstMismatch;
        // A third reading: the series converted to NIfTI by dcm2niix, whose
        // affine permutes and reverses axes unlike the template's.
        expectBothImportsAgree(folder, std::string("mni_") + c.name, 0);
        std::filesystem::remove_all(folder);
    }
}
