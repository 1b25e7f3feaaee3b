// The real MNI head written as DICOM series in every plane and slice
// direction: each must import as the same LPS volume, never mirrored, with
// the geometry pydicom reads from the files.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikMniHeadSeries.h"

#include <gtest/gtest.h>

namespace {
class DicomHead : public testing::Test {
protected:
    static void SetUpTestSuite() { head = new tovikMniHead(loadMniHead().subsampled(5)); }
    static void TearDownTestSuite()
    {
        delete head;
        head = nullptr;
    }

    // The imported volume holds the head, voxel by voxel, in LPS order.
    static void expectHead(const tovikAcquisition& volume, const tovikMniSeriesOptions& options, int scale)
    {
        ASSERT_EQ(volume.dimensions[0], head->nx);
        ASSERT_EQ(volume.dimensions[1], head->ny);
        ASSERT_EQ(volume.dimensions[2], head->nz);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(volume.pixelSpacing[a], head->spacing, 1e-6) << "axis " << a;
            EXPECT_NEAR(volume.origin[a], head->origin[a] + options.offset[a], 1e-4) << "axis " << a;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(volume.dirCos[a][c], a == c ? 1.0 : 0.0, 1e-9) << "row " << a << " column " << c;
        }
        std::size_t mismatches = 0;
        for (int z = 0; z < head->nz; ++z)
            for (int y = 0; y < head->ny; ++y)
                for (int x = 0; x < head->nx; ++x)
                    mismatches += sampleAt(volume, x, y, z) != head->at(x, y, z) * scale;
        EXPECT_EQ(mismatches, 0u);
    }

    static tovikMniHead* head;
};

tovikMniHead* DicomHead::head = nullptr;
} // namespace

TEST_F(DicomHead, EveryPlaneAndSliceDirectionGivesTheSameLPSVolume)
{
    struct Case {
        const char* name;
        tovikSeriesPlane plane;
        bool reversed;
        bool againstPydicom; // also checked against the independent reading
    };
    const Case cases[] = {
        {"axial", tovikSeriesPlane::Axial, false, false},
        {"axial_reversed", tovikSeriesPlane::Axial, true, true},
        {"sagittal", tovikSeriesPlane::Sagittal, false, true},
        {"sagittal_reversed", tovikSeriesPlane::Sagittal, true, false},
        {"coronal", tovikSeriesPlane::Coronal, false, true},
        {"coronal_reversed", tovikSeriesPlane::Coronal, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikMniSeriesOptions options;
        options.plane = c.plane;
        options.reversedNormal = c.reversed;
        const std::string folder = makeFixtureFolder(std::string("head_") + c.name);
        writeMniSeries(*head, folder, options);
        const auto volume = importDicom(folder);
        EXPECT_EQ(volume->type, MRI_T1_T2_ACQUISITION);
        EXPECT_EQ(volume->getSeriesDescription(), "MNI head");
        expectHead(*volume, options, options.valueScale);
        if (c.againstPydicom)
            expectSamplesMatchPydicom(*volume, folder, "rescaled");
    }
}

TEST_F(DicomHead, ShiftedPETSeriesKeepsItsOffsetAndRescale)
{
    tovikMniSeriesOptions options;
    options.modality = "PT";
    options.plane = tovikSeriesPlane::Coronal;
    options.offset[0] = 5.0;
    options.offset[1] = -3.0;
    options.offset[2] = 4.0;
    options.valueScale = 10;
    options.rescaleSlope = 0.5;
    options.seriesUID = "1.2.826.0.1.3680043.9.7777.3.2";
    const std::string folder = makeFixtureFolder("head_pet");
    writeMniSeries(*head, folder, options);
    const auto volume = importDicom(folder);
    EXPECT_EQ(volume->type, PET_ACQUISITION);
    expectHead(*volume, options, 5);
    expectSamplesMatchPydicom(*volume, folder, "rescaled");
}
