/*
 * Checks two import paths against each other by patient position instead of by array index.
 * expectBothImportsAgree drives the run: it imports the DICOM source, has dcm2niix convert it,
 * imports the result, and takes that volume's first voxel position from the file's header. Grid
 * geometry is compared first, then the samples, voxel by voxel. The converted file has to stay on
 * disk until both the import and the header reader are done with it, so its folder is removed
 * last.
 */
#include "tovikCrossCheckSupport.h"

#include "DicomFileLoader3DAcquisition.h"
#include "NiftiFileLoader3DAcquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

std::string makeCrossCheckFolder(const std::string& name)
{
    // The process id keeps test cases that run side by side apart.
    const std::filesystem::path folder
        = std::filesystem::path(TOVIK_TEST_OUTPUT_DIR) / "crosscheck" / (name + "_" + std::to_string(getpid()));
    // Does nothing when the folder doesn't exist yet. A second call with the same name in one
    // process empties the folder the first call returned.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

void runCommand(const std::string& command)
{
    // Any status but 0 counts as failure, including the -1 that std::system gives when it can't
    // start a process.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::unique_ptr<tovikAcquisition> importNifti(const std::string& path)
{
    // The import's progress lines are of no interest here.
    testing::internal::CaptureStdout();
    NiftiFileLoader3DAcquisition loader;
    std::unique_ptr<tovikAcquisition> volume(loader.loadImage(path));
    testing::internal::GetCapturedStdout();
    return volume;
}

std::unique_ptr<tovikAcquisition> importDicom(const std::string& path)
{
    // GoogleTest allows one stdout capture at a time, so it must also be ended when the import
    // throws. Otherwise the next capture in this process would abort the run.
    testing::internal::CaptureStdout();
    std::unique_ptr<tovikAcquisition> volume;
    try {
        DicomFileLoader3DAcquisition loader(path);
        volume.reset(loader.loadImage());
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    return volume;
}

namespace {
template <typename T> T field(const char* header, std::size_t offset)
{
    // Copied bytewise because the header buffer has no alignment guarantee for T. The caller must
    // keep offset + sizeof(T) within the buffer.
    T value;
    std::memcpy(&value, header + offset, sizeof(T));
    return value;
}
} // namespace

void niftiFirstVoxelPosition(const std::string& path, double position[3])
{
    char header[348];
    std::ifstream in(path, std::ios::binary);
    // A NIfTI-1 header starts with its own size, 348; in a byte-swapped file that number reads
    // differently and is refused. A short file fails the read first, so the unfilled buffer is
    // never examined.
    if (!in.read(header, sizeof header) || field<std::int32_t>(header, 0) != 348)
        throw std::runtime_error("niftiFirstVoxelPosition -> not a little-endian NIfTI-1 file: " + path);
    if (field<std::int16_t>(header, 254) <= 0)
        throw std::runtime_error("niftiFirstVoxelPosition -> no sform: " + path);
    // Affine rows in the NIfTI frame (x right, y anterior, z superior).
    double affine[3][4];
    // Columns 0 to 2 hold the step in millimetres per voxel index, column 3 the position of file
    // voxel (0, 0, 0). Row 1, column 3 is read at 280 + 16 + 12 = 308.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            affine[r][c] = field<float>(header, 280 + 16 * r + 4 * c);
    // The same in LPS: x and y negated.
    const double sign[3] = {-1, -1, 1};
    for (int r = 0; r < 3; ++r)
        position[r] = sign[r] * affine[r][3];
    for (int axis = 0; axis < 3; ++axis) {
        // The dimension array starts at byte 40 with the number of dimensions, so the voxel counts
        // begin at 42.
        const int count = field<std::int16_t>(header, 42 + 2 * axis);
        double column[3];
        int dominant = 0;
        for (int r = 0; r < 3; ++r) {
            column[r] = sign[r] * affine[r][axis];
            // The strict comparison keeps the lower LPS axis on a tie.
            if (std::fabs(column[r]) > std::fabs(column[dominant]))
                dominant = r;
        }
        // The sign is tested after the change to LPS. With 5 voxels and a step of -2.5 mm, the
        // first voxel moves by 4 x -2.5 = -10 mm; an axis one voxel deep moves by 0.
        if (column[dominant] < 0)
            for (int r = 0; r < 3; ++r)
                position[r] += (count - 1) * column[r];
    }
}

void expectSamePlacement(const tovikPlacedVolume& a, const tovikPlacedVolume& b, double originTolerance)
{
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        EXPECT_NEAR(a.origin[axis], b.origin[axis], originTolerance);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.volume->dirCos[axis][c], b.volume->dirCos[axis][c], 1e-4) << "column " << c;
    }
}

void expectSameGrid(const tovikPlacedVolume& a, const tovikPlacedVolume& b, double spacingTolerance,
                    double originTolerance)
{
    expectSamePlacement(a, b, originTolerance);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        EXPECT_EQ(a.volume->dimensions[axis], b.volume->dimensions[axis]);
        // Along an axis one voxel deep the spacing places nothing: a single
        // DICOM image gets 1 mm there, the converter writes the slice thickness.
        if (a.volume->dimensions[axis] > 1) {
            EXPECT_NEAR(a.volume->pixelSpacing[axis], b.volume->pixelSpacing[axis], spacingTolerance);
        }
    }
}

tovikPatientSpaceComparison compareInPatientSpace(const tovikPlacedVolume& a, const tovikPlacedVolume& b,
                                                  int valueOffset)
{
    const tovikAcquisition& va = *a.volume;
    const tovikAcquisition& vb = *b.volume;
    tovikPatientSpaceComparison result;
    // Voxel coordinates in b of a position p: (p - origin) . row / spacing,
    // the rows being unit length and orthogonal to within the files' precision.
    for (int k = 0; k < va.dimensions[2]; ++k)
        for (int j = 0; j < va.dimensions[1]; ++j)
            for (int i = 0; i < va.dimensions[0]; ++i) {
                ++result.voxels;
                const int index[3] = {i, j, k};
                double p[3];
                for (int c = 0; c < 3; ++c) {
                    p[c] = a.origin[c];
                    for (int axis = 0; axis < 3; ++axis)
                        p[c] += index[axis] * va.pixelSpacing[axis] * va.dirCos[axis][c];
                }
                int at[3];
                bool onGrid = true;
                bool inside = true;
                for (int axis = 0; axis < 3; ++axis) {
                    double u = 0;
                    for (int c = 0; c < 3; ++c)
                        u += (p[c] - b.origin[c]) * vb.dirCos[axis][c];
                    u /= vb.pixelSpacing[axis];
                    at[axis] = static_cast<int>(std::lround(u));
                    // A twentieth of a voxel is allowed for rounding: u = 3.04 counts as voxel 3,
                    // u = 3.4 is off the grid.
                    onGrid = onGrid && std::fabs(u - at[axis]) < 0.05;
                    // Tested on the rounded index: u = -0.4 becomes 0 and is inside though off the
                    // grid, u = -0.6 becomes -1 and is outside.
                    inside = inside && at[axis] >= 0 && at[axis] < vb.dimensions[axis];
                }
                // Must come before the lookup, which has no bounds check of its own. A voxel that
                // is both outside and off the grid counts as outside.
                if (!inside) {
                    ++result.outside;
                    continue;
                }
                if (!onGrid) {
                    ++result.offGrid;
                    continue;
                }
                // The first axis runs fastest. In a 4 x 3 slice, voxel (1, 2, 1) is sample (1 x 3
                // + 2) x 4 + 1 = 21. Widening k first keeps the product out of int range limits.
                const int sa = va.data[(std::size_t(k) * va.dimensions[1] + j) * va.dimensions[0] + i];
                const int sb = vb.data[(std::size_t(at[2]) * vb.dimensions[1] + at[1]) * vb.dimensions[0] + at[0]];
                // The count goes up just for differing samples, and the text is built for the
                // first one. With an offset of 136, samples 136 and 0 agree, 137 and 0 don't.
                if (sa - sb != valueOffset && result.mismatches++ == 0) {
                    std::ostringstream where;
                    where << "voxel (" << i << ", " << j << ", " << k << ") at LPS (" << p[0] << ", " << p[1] << ", "
                          << p[2] << ") holds " << sa << ", the other volume's voxel (" << at[0] << ", " << at[1]
                          << ", " << at[2] << ") holds " << sb;
                    result.firstMismatch = where.str();
                }
            }
    return result;
}

// dcm2niix's NIfTI of `source` (a folder, or one file), named `name`.nii in
// a fresh folder.
std::string convertWithDcm2niix(const std::string& source, const std::string& name)
{
    const std::string folder = makeCrossCheckFolder("dcm2niix_" + name);
    // Given one file, dcm2niix would also convert related images beside it; -s y keeps it to that
    // file. -z n leaves the output uncompressed, as the header reader needs.
    const bool singleFile = std::filesystem::is_regular_file(source);
    runCommand("dcm2niix -z n -b n " + std::string(singleFile ? "-s y " : "") + "-f " + name + " -o '" + folder + "' '"
               + source + "' > /dev/null 2>&1");
    const std::string path = folder + "/" + name + ".nii";
    // dcm2niix can add a suffix to the requested name, so a zero exit status doesn't prove that
    // this file exists.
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

    // Placed volumes borrow their pointers, so the two unique_ptrs must outlive them.
    const tovikPlacedVolume fromDicom{dicom.get(), {dicom->origin[0], dicom->origin[1], dicom->origin[2]}};
    tovikPlacedVolume fromNifti{nifti.get(), {0, 0, 0}};
    niftiFirstVoxelPosition(niftiPath, fromNifti.origin);
    // The converter stores its affine in single precision.
    expectSameGrid(fromDicom, fromNifti, 1e-4, 1e-3);
    const tovikPatientSpaceComparison found = compareInPatientSpace(fromDicom, fromNifti, valueOffset);
    EXPECT_EQ(found.outside, 0u);
    EXPECT_EQ(found.offGrid, 0u);
    EXPECT_EQ(found.mismatches, 0u) << found.firstMismatch;
    // Reached after failed EXPECTs too, but not after a throw or the failed ASSERT, which leave
    // the converted file in place.
    std::filesystem::remove_all(std::filesystem::path(niftiPath).parent_path());
}
