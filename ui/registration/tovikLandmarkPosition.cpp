#include "tovikLandmarkPosition.h"

#include "tovikAcquisition.h"

#include <algorithm>

namespace tovikLandmarkPosition {

vmath::Vector3f scaleFactors(const tovikAcquisition& volume)
{
    float extent[3];
    for (int i = 0; i < 3; ++i)
        extent[i] = static_cast<float>(volume.getDimensions(i) * volume.getPixelSpacing(i));
    const float largest = std::max({extent[0], extent[1], extent[2]});
    if (!(largest > 0))
        return vmath::Vector3f(1, 1, 1);
    return vmath::Vector3f(extent[0] / largest, extent[1] / largest, extent[2] / largest);
}

vmath::Vector3f fromCursor(const float cursor[3], const tovikAcquisition& volume)
{
    const vmath::Vector3f s = scaleFactors(volume);
    const float scale[3] = {s.x, s.y, s.z};
    float p[3];
    for (int i = 0; i < 3; ++i) {
        const float t = (cursor[i] / scale[i] + 1.0f) / 2.0f;
        const float index = static_cast<float>(volume.getDimensions(i)) * t;
        p[i] = static_cast<float>(volume.getPixelSpacing(i) * index);
    }
    return vmath::Vector3f(p[0], p[1], p[2]);
}

} // namespace tovikLandmarkPosition
