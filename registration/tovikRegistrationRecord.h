#ifndef TOVIKREGISTRATIONRECORD_H
#define TOVIKREGISTRATIONRECORD_H

// The engine's input record of a volume, as every caller of the engine
// fills it.

#include "RegistrationVolume.h"

#include <cstdint>
#include <memory>

class tovikAcquisition;

namespace tovikRegistrationRecord {

// Every field from the volume's getters; the working copy stays null.
void fill(const tovikAcquisition& volume, RegistrationVolume& record);

// A working copy of the samples: one 16-bit sample per voxel of the grid
// (dimensions multiplied, not the byte count), x fastest. Null when the
// volume has no samples, an empty grid or fewer bytes than the grid needs.
std::unique_ptr<std::uint16_t[]> copySamples(const tovikAcquisition& volume);

} // namespace tovikRegistrationRecord

#endif
