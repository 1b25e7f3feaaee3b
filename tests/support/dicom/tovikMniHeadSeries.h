#ifndef TOVIKMNIHEADSERIES_H
#define TOVIKMNIHEADSERIES_H

#include <cstdint>
#include <string>
#include <vector>

// A real head for the import tests: the MNI single-subject T1 template
// (uint8, 181 x 217 x 181 at 1 mm) read from the Debian package's gzip file,
// held in the LPS patient frame: x fastest towards the patient's left, then
// y towards posterior, then z towards superior.
struct tovikMniHead {
    int nx = 0, ny = 0, nz = 0;
    double spacing = 1.0; // millimetres, every axis
    double origin[3] = {0, 0, 0}; // LPS position of voxel (0, 0, 0), millimetres
    std::vector<std::uint8_t> voxels;

    std::uint8_t at(int x, int y, int z) const { return voxels[(std::size_t(z) * ny + y) * nx + x]; }
    // Every `step`-th voxel along each axis (spacing multiplied by `step`).
    tovikMniHead subsampled(int step) const;
    // The head at an LPS position (millimetres), trilinearly interpolated
    // between voxel centres; 0 outside them.
    double sample(const double position[3]) const;
};

// The template files of the Debian package mricron-data.
extern const char* const tovikMniHeadTemplate; // the head with scalp
extern const char* const tovikMniBrainTemplate; // the brain only

// Reads a gzip-compressed uint8 NIfTI-1 template with an identity-scaled
// RAS sform (the MNI templates) into the LPS frame. Throws
// std::runtime_error when the file is missing or not such a template.
tovikMniHead loadMniHead(const char* templatePath = tovikMniHeadTemplate);

enum class tovikSeriesPlane { Axial, Sagittal, Coronal };

// How to write a head as a DICOM series, one file per slice.
struct tovikMniSeriesOptions {
    std::string modality = "MR";
    tovikSeriesPlane plane = tovikSeriesPlane::Axial;
    // false: the usual image axes (axial rows towards L and columns towards P,
    // normal towards S; sagittal rows towards P and columns towards I, normal
    // towards R; coronal rows towards L and columns towards I, normal towards
    // P). true: one in-plane axis reversed, so the slice normal points the
    // other way.
    bool reversedNormal = false;
    // Millimetres added to every position: a known rigid shift of the series.
    double offset[3] = {0, 0, 0};
    // Stored value = voxel x valueScale; Rescale Slope/Intercept written as given.
    int valueScale = 4;
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    // When not empty, slice s is written as a PET scanner writes it: Rescale
    // Slope sliceSlopes[s % size] and stored value round(voxel x valueScale /
    // that slope), so each file has its own rescale.
    std::vector<double> sliceSlopes;
    std::string seriesUID = "1.2.826.0.1.3680043.9.7777.3.1";
    std::string seriesDescription = "MNI head";
};

// Writes the slices of `head` into `folder` (existing), one file per slice
// in an order unrelated to the slice order; returns the file names.
std::vector<std::string> writeMniSeries(const tovikMniHead& head, const std::string& folder,
                                        const tovikMniSeriesOptions& options);

// An axial series as a scanner writes it, sampled from the head at each
// slice's pixel positions: slices at chosen table positions, the gantry
// tilted about the left-right axis.
struct tovikMniScannerOptions {
    std::string modality = "CT";
    // The slice planes turned about the row direction (towards L): the column
    // direction is (0, cos, sin) in LPS, the table moves along S, so each
    // slice drifts in-plane by tan(tilt) per millimetre along its normal.
    double tiltDegrees = 0.0;
    // Table positions of the slices (millimetres towards S from the head's
    // lowest voxel plane) in writing order; a position given twice writes two
    // slices there.
    std::vector<double> tablePositions;
    // Slices (indices into tablePositions) written without Image Position.
    std::vector<std::size_t> withoutPosition;
    int valueScale = 4; // stored value = round(head sample x valueScale)
    std::string seriesUID = "1.2.826.0.1.3680043.9.7777.4.1";
};

// Writes one file per table position into `folder` (existing), each slice
// the size of the head's axial plane in signed 16-bit samples, under names
// unrelated to the slice order; returns the file names.
std::vector<std::string> writeMniScannerSeries(const tovikMniHead& head, const std::string& folder,
                                               const tovikMniScannerOptions& options);

#endif
