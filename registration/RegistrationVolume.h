#ifndef REGISTRATIONVOLUME_H
#define REGISTRATIONVOLUME_H

#include <cstddef>
#include <cstdint>

// The registration engine's input record, one per volume, filled by the
// caller from its volume. Only dimensions, spacing, directionCosines and
// samples are read by the engine; the other fields are carried along.
//
// samples: a working copy of dimensions[0] x dimensions[1] x dimensions[2]
// 16-bit samples, x fastest, then y, then z, allocated by the caller with
// array new (the caller may blank its background to 0 first). The engine
// takes it over: Registration::run releases it with array delete on every
// path, so after the call the pointer must not be used.
struct RegistrationVolume {
    std::uint16_t dimensions[3] = {0, 0, 0}; // voxel counts along x, y, z
    double spacing[3] = {0.0, 0.0, 0.0}; // voxel size along x, y, z, millimetres
    double origin[3] = {0.0, 0.0, 0.0}; // first voxel, patient coordinates (not read)
    // Row r: the unit direction of voxel axis r (x, y, z) in patient
    // coordinates; [r][c] is its component along patient axis c.
    double directionCosines[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::uint16_t samplesPerPixel = 0;
    // Bits of the source file's samples; the working copy is 16-bit whatever it says.
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 0;
    std::uint16_t highBit = 0;
    float rescaleSlope = 1.0f;
    float rescaleIntercept = 0.0f;
    std::size_t dataSize = 0; // bytes of the volume's own buffer
    const std::uint16_t* data = nullptr; // the volume's own buffer, not owned, not read
    std::uint16_t* samples = nullptr; // the working copy, handed over to the engine
    std::int32_t minValue = 0;
    std::int32_t maxValue = 0;
};

#endif
