#ifndef TOVIKREGISTRATIONNEEDS_H
#define TOVIKREGISTRATIONNEEDS_H

// What two volumes must have for Registration::run to take them, checked
// before a run starts so that a pair the engine would turn away is refused
// at once, in the user's words: at least 2 voxels along each axis, enough
// voxels across each slice for the coarsest level's shrinking, voxel sizes
// and directions that are numbers, and a voxel above 0.

#include <string>

class RegistrationParameters;
struct RegistrationVolume;

namespace tovikRegistrationNeeds {

// What the pair lacks, the first missing thing, in words that follow the
// study's name ("has only 1 voxel along z (a single slice); a registration
// needs at least 2 along each axis"); empty when the engine would start
// on them. reference says which of the pair is tested; the floating
// volume's slices are the ones matched to the reference's axes.
std::string lack(const RegistrationVolume& volume, const RegistrationVolume& reference, bool isReference,
                 const RegistrationParameters& parameters);

// The fewest voxels across a slice (x and y) a volume needs: 2 at the
// coarsest level's shrinking factor.
int leastAcrossSlice(const std::string& levelFactors);

} // namespace tovikRegistrationNeeds

#endif
