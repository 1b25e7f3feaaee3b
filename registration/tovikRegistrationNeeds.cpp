/*
 * Tests one volume of a pair and words the first lack it finds, or returns an empty text. Size,
 * spacing and orientation are checked first because the slice test feeds both orientations to the
 * axis matching; the scan over the voxels, the costliest step, comes last.
 */
#include "tovikRegistrationNeeds.h"

#include "RegistrationParameters.h"
#include "RegistrationVolume.h"
#include "tovikFloatingAxisMatching.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <stdexcept>

namespace tovikRegistrationNeeds {

namespace {

const char* const kAxes[3] = {"x (right to left)", "y (front to back)", "z (across the slices)"};

bool finiteRow(const double row[3])
{
    // A NaN or infinite entry carries through the sum into length, so one test covers all three; a
    // row of zeros, which has no direction, fails the second part.
    const double length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    return std::isfinite(length) && length > 0.0;
}

std::string voxels(int count)
{
    return std::to_string(count) + (count == 1 ? " voxel" : " voxels");
}

} // namespace

int leastAcrossSlice(const std::string& levelFactors)
{
    // The largest factor counts wherever it stands: "10 2" gives 20, and a text with no number
    // gives 2 because largest starts at 1.
    std::istringstream in(levelFactors);
    int factor = 1, largest = 1;
    while (in >> factor)
        largest = std::max(largest, factor);
    return 2 * largest;
}

std::string lack(const RegistrationVolume& volume, const RegistrationVolume& reference, bool isReference,
                 const RegistrationParameters& parameters)
{
    for (int k = 0; k < 3; ++k) {
        if (volume.dimensions[k] < 2)
            return "has only " + voxels(volume.dimensions[k]) + " along " + kAxes[k]
                + (k == 2 ? ", a single slice" : "") + "; a registration needs at least 2 along each axis";
        if (!std::isfinite(volume.spacing[k]) || !(volume.spacing[k] > 0.0))
            return std::string("has no voxel size along ") + kAxes[k]
                + "; a registration needs a size in millimetres along each axis";
        if (!finiteRow(volume.directionCosines[k]) || !finiteRow(reference.directionCosines[k]))
            return std::string("has no direction for its voxel axis ") + "xyz"[k]
                + "; a registration needs the orientation of each axis";
    }
    // The engine shrinks each slice at its coarse levels; the floating
    // volume's slices are those of its axes matched to the reference's x
    // and y.
    const int least
        = leastAcrossSlice(isReference ? parameters.getReferenceLevelFactors() : parameters.getFloatingLevelFactors());
    // These index the tested volume's own dimensions. The reference defines the frame, so its x
    // and y serve as they are.
    int axes[2] = {0, 1};
    if (!isReference) {
        const tovikFloatingAxisMatching matching
            = tovikFloatingAxisMatching::compute(reference.directionCosines, volume.directionCosines);
        axes[0] = matching.axis(0);
        axes[1] = matching.axis(1);
    }
    for (int axis : axes)
        if (volume.dimensions[axis] < least)
            return "has only " + voxels(volume.dimensions[axis]) + " along " + kAxes[axis]
                + "; a registration needs at least " + std::to_string(least) + " across its slices";
    // Widening the first factor forms the product in std::size_t: 2048 x 2048 x 1024 voxels are
    // 4294967296, beyond a 32-bit int. The scan is skipped when data is null or dataSize, in
    // bytes, falls short of count samples.
    const std::size_t count = std::size_t(volume.dimensions[0]) * volume.dimensions[1] * volume.dimensions[2];
    if (volume.data != nullptr && volume.dataSize >= count * sizeof(std::uint16_t)
        && std::none_of(volume.data, volume.data + count, [](std::uint16_t sample) { return sample > 0; }))
        return "holds a single value (every voxel at its lowest); a registration needs something to align";
    return std::string();
}

} // namespace tovikRegistrationNeeds
