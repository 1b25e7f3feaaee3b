/*
 * Lets the volume's cursor frame do the conversion in double, then narrows the three results to
 * float in the same axis order.
 */
#include "tovikLandmarkPosition.h"

#include "tovikAcquisition.h"
#include "tovikCursorFrame.h"

#include <array>

namespace tovikLandmarkPosition {

vmath::Vector3f fromCursor(const float cursor[3], const tovikAcquisition& volume)
{
    const std::array<double, 3> p = volume.cursorFrame().toMillimetres(cursor);
    return vmath::Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

} // namespace tovikLandmarkPosition
