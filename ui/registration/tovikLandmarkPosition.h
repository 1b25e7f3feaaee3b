#ifndef TOVIKLANDMARKPOSITION_H
#define TOVIKLANDMARKPOSITION_H

// A registration landmark from the shared 3D cursor: millimetres along the
// volume's own voxel axes, counted from its corner at the lowest indices
// (voxel k's centre at (k + 0.5) x spacing), as the registration engine
// takes them; the conversion is tovikCursorFrame's.

#include "vmath.h"

class tovikAcquisition;

namespace tovikLandmarkPosition {

vmath::Vector3f fromCursor(const float cursor[3], const tovikAcquisition& volume);

} // namespace tovikLandmarkPosition

#endif
