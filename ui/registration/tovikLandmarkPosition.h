#ifndef TOVIKLANDMARKPOSITION_H
#define TOVIKLANDMARKPOSITION_H

// A registration landmark from the shared 3D cursor.
//
// The cursor lives in the views' cube frame: axis i runs from -s_i to s_i,
// s_i being the axis's physical extent (dimension x spacing) over the
// largest of the three, so only the longest axis spans [-1, 1]. Its texture
// coordinate is t_i = (c_i / s_i + 1) / 2, and the landmark is
// spacing_i x dimension_i x t_i: millimetres along the volume's own voxel
// axes, counted from its corner at the lowest indices, as the registration
// engine takes them.

#include "vmath.h"

class tovikAcquisition;

namespace tovikLandmarkPosition {

// The cube-frame scale factors s of the volume (extent / largest extent).
vmath::Vector3f scaleFactors(const tovikAcquisition& volume);
vmath::Vector3f fromCursor(const float cursor[3], const tovikAcquisition& volume);

} // namespace tovikLandmarkPosition

#endif
