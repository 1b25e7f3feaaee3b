/*
 * Runs one NIfTI import with both output streams captured, then reads single samples of the
 * resulting volume by voxel index.
 */
#ifndef NIFTILOAD_H
#define NIFTILOAD_H

#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// One import with what it printed.
struct NiftiLoad {
    std::unique_ptr<tovikAcquisition> volume;
    std::string out; // standard output
    std::string err; // standard error
};

inline NiftiLoad loadNifti(const std::string& path)
{
    NiftiLoad r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    NiftiFileLoader3DAcquisition loader;
    // The result owns the returned volume from here on.
    r.volume.reset(loader.loadImage(path));
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

inline std::uint16_t sampleAt(const tovikAcquisition& v, int i, int j, int k)
{
    // The first index runs fastest: with dimensions 4 x 3 x 2, (1, 2, 1) reads element 1 + 4 * (2
    // + 3 * 1) = 21.
    return v.data[std::size_t(i) + std::size_t(v.dimensions[0]) * (std::size_t(j) + std::size_t(v.dimensions[1]) * k)];
}

#endif
