#ifndef TOVIKCROSSCHECKSUPPORT_H
#define TOVIKCROSSCHECKSUPPORT_H

#include "tovikAcquisition.h"

#include <cstdint>
#include <memory>
#include <string>

// A fresh empty folder of this process under the build's test output
// (removed first).
std::string makeCrossCheckFolder(const std::string& name);

// Runs a shell command; throws std::runtime_error when it fails.
void runCommand(const std::string& command);

// The two imports; null / throw as the importers do.
std::unique_ptr<tovikAcquisition> importNifti(const std::string& path);
std::unique_ptr<tovikAcquisition> importDicom(const std::string& path);

// The LPS position (millimetres) of voxel (0, 0, 0) of the NIfTI import of
// `path`, from the file's own affine: the NIfTI import keeps origin (0, 0, 0),
// so its placement in the patient frame has to come from the header. The
// import runs every voxel axis the positive way of its dominant LPS axis, so
// its first voxel is the file voxel at the far end of every axis whose
// affine column points the negative way. Reads a little-endian NIfTI-1 file
// with sform_code > 0; throws std::runtime_error otherwise.
void niftiFirstVoxelPosition(const std::string& path, double position[3]);

// A volume with the LPS position of its first voxel.
struct tovikPlacedVolume {
    const tovikAcquisition* volume = nullptr;
    double origin[3] = {0, 0, 0};
};

// What comparing two placed volumes voxel by voxel found.
struct tovikPatientSpaceComparison {
    std::size_t voxels = 0; // voxels of the first volume
    std::size_t offGrid = 0; // voxels whose position is no voxel centre of the second
    std::size_t outside = 0; // voxels whose position lies outside the second
    std::size_t mismatches = 0; // voxels where first - second != valueOffset
    std::string firstMismatch; // where the first mismatch is, for the failure message
};

// Expects the two volumes to share direction rows (within 1e-4) and the
// position of their first voxel (within `originTolerance` mm).
void expectSamePlacement(const tovikPlacedVolume& a, const tovikPlacedVolume& b, double originTolerance);

// Expects the two volumes to have the same grid: the same placement,
// dimensions and spacing (within `spacingTolerance` mm) along every axis
// more than one voxel deep.
void expectSameGrid(const tovikPlacedVolume& a, const tovikPlacedVolume& b, double spacingTolerance,
                    double originTolerance);

// Every voxel of `a` is taken to its LPS position (origin + sum over axes of
// index x spacing x direction row), looked up in `b` through b's own
// geometry, and the samples compared: sample(a) - sample(b) must equal
// `valueOffset` (the importers' documented shifts of negative values).
tovikPatientSpaceComparison compareInPatientSpace(const tovikPlacedVolume& a, const tovikPlacedVolume& b,
                                                  int valueOffset);

// dcm2niix's NIfTI of `source` (a folder, or one file), named `name`.nii in
// a fresh folder; throws std::runtime_error when none is written.
std::string convertWithDcm2niix(const std::string& source, const std::string& name);

// Imports `source` through the DICOM import, and its dcm2niix conversion
// through the NIfTI import, and expects the same grid and the same samples
// at every patient position; `valueOffset` = DICOM sample - NIfTI sample,
// from the importers' rules.
void expectBothImportsAgree(const std::string& source, const std::string& name, int valueOffset);

#endif
