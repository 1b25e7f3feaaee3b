// The real MNI head written as DICOM series in every plane and slice
// direction: each must import as the same LPS volume, never mirrored, with
// the geometry pydicom reads from the files.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikMniHeadSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Series of the real head whose rescale gives values that are no whole
// numbers or do not fit 16 bits, or (PET) a rescale of its own in each file:
// every voxel's value is recovered through the volume's value map within half
// a step, and the map spreads the whole range of values. Whole values that
// fit keep their values, shifted by the series minimum, which the map names.
TEST_F(DicomHead, RescaledSeriesKeepTheirValuesThroughTheValueMap)
{
    struct Case {
        const char* name;
        const char* modality;
        double slope, intercept;
        std::vector<double> sliceSlopes; // PET: one per file, in turn
        bool exact; // whole values that fit
        bool againstPydicom;
    };
    const Case cases[] = {
        {"fractional_slope", "MR", 0.37, 0.25, {}, false, true},
        {"slope_below_one", "MR", 0.004, -3.5, {}, false, false},
        {"whole_slope_negative_intercept", "MR", 3.0, -7.0, {}, true, false},
        {"beyond_16_bits", "MR", 100.0, 0.0, {}, false, false},
        {"pet_slope_per_file", "PT", 1.0, 0.0, {0.0231, 0.031, 0.0197, 0.05}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikMniSeriesOptions options;
        options.modality = c.modality;
        options.rescaleSlope = c.slope;
        options.rescaleIntercept = c.intercept;
        options.sliceSlopes = c.sliceSlopes;
        const std::string folder = makeFixtureFolder(std::string("head_values_") + c.name);
        writeMniSeries(*head, folder, options);
        testing::internal::CaptureStdout();
        const auto volume = importDicom(folder);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(volume->dimensions[2], head->nz);
        // The values the files hold, worked out as the writer stored them:
        // axial slice s is the head's plane z = s.
        auto valueAt = [&](int x, int y, int z) {
            const int scaled = head->at(x, y, z) * options.valueScale;
            if (c.sliceSlopes.empty())
                return scaled * c.slope + c.intercept;
            const double slope = c.sliceSlopes[std::size_t(z) % c.sliceSlopes.size()];
            return std::lround(scaled / slope) * slope + c.intercept;
        };
        double low = valueAt(0, 0, 0), high = low;
        for (int z = 0; z < head->nz; ++z)
            for (int y = 0; y < head->ny; ++y)
                for (int x = 0; x < head->nx; ++x) {
                    low = std::min(low, valueAt(x, y, z));
                    high = std::max(high, valueAt(x, y, z));
                }
        if (c.exact) {
            EXPECT_EQ(volume->getValueSlope(), 1.0);
            EXPECT_EQ(volume->getValueOffset(), std::min(low, 0.0));
        } else {
            EXPECT_NEAR(volume->getValueSlope(), (high - low) / 65535, 1e-9 * (high - low));
            EXPECT_NEAR(volume->getValueOffset(), low, 1e-9 * (high - low));
        }
        const double tolerance = c.exact ? 0.0 : 0.5 * volume->getValueSlope() * (1 + 1e-6);
        double worst = 0.0;
        for (int z = 0; z < head->nz; ++z)
            for (int y = 0; y < head->ny; ++y)
                for (int x = 0; x < head->nx; ++x)
                    worst = std::max(worst, std::fabs(volume->valueOf(sampleAt(*volume, x, y, z)) - valueAt(x, y, z)));
        EXPECT_LE(worst, tolerance);
        if (c.againstPydicom)
            expectSamplesMatchPydicom(*volume, folder, "values");
    }
}
