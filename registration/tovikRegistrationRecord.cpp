/*
 * Hands a volume to the registration engine in two independent steps. fill flattens geometry,
 * pixel format and value range into a plain record whose data is the pointer the volume returns,
 * so no voxel is copied there. copySamples allocates a separate buffer that the caller owns.
 */
#include "tovikRegistrationRecord.h"

#include "tovikAcquisition.h"

#include <algorithm>
#include <cstddef>

namespace tovikRegistrationRecord {

void fill(const tovikAcquisition& volume, RegistrationVolume& record)
{
    for (std::uint16_t k = 0; k < 3; ++k) {
        record.dimensions[k] = volume.getDimensions(k);
        record.spacing[k] = volume.getPixelSpacing(k);
        record.origin[k] = volume.getOrigin(k);
        for (std::uint16_t c = 0; c < 3; ++c)
            record.directionCosines[k][c] = volume.getDirCos(k, c);
    }
    record.samplesPerPixel = volume.getSamplesPerPixel();
    record.bitsAllocated = volume.getBitsAllocated();
    record.bitsStored = volume.getBitsStored();
    record.highBit = volume.getHighBit();
    record.rescaleSlope = volume.getRescaleSlope();
    record.rescaleIntercept = volume.getRescaleIntercept();
    record.dataSize = volume.getDataSize();
    record.data = volume.getData();
    record.samples = nullptr;
    record.minValue = volume.getUMin();
    record.maxValue = volume.getUMax();
}

std::unique_ptr<std::uint16_t[]> copySamples(const tovikAcquisition& volume)
{
    // Widening the first factor makes the whole product std::size_t: where that is 64 bits, 2048 x
    // 2048 x 1100 gives 4613734400, which 32 bits cannot hold.
    const std::size_t count = std::size_t(volume.getDimensions(0)) * volume.getDimensions(1) * volume.getDimensions(2);
    // The size is compared in bytes: 512 x 512 x 100 voxels need 52428800. A larger buffer passes,
    // and its surplus is not copied.
    if (volume.getData() == nullptr || count == 0 || volume.getDataSize() < count * sizeof(std::uint16_t))
        return nullptr;
    std::unique_ptr<std::uint16_t[]> copy(new std::uint16_t[count]);
    std::copy(volume.getData(), volume.getData() + count, copy.get());
    return copy;
}

} // namespace tovikRegistrationRecord
