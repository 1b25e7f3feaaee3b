/*
 * Builds an azimuth sector with an upper polar bound from two surface points and tests angles
 * against it. The sector may extend past 360, so both tests first pass the azimuth through
 * unwrap().
 */
#include "tovikTemporalRegion.h"

#include <algorithm>
#include <cmath>

tovikTemporalRegion tovikTemporalRegion::fromBoundingAngles(float azimuthA, float polarA, float azimuthB, float polarB)
{
    tovikTemporalRegion region;
    const float low = std::min(azimuthA, azimuthB);
    const float high = std::max(azimuthA, azimuthB);
    if (high - low > 180.0f) {
        // The short way runs through 0: from the larger azimuth on to the
        // smaller one a turn later.
        region.minAzimuth = high;
        region.maxAzimuth = low + 360.0f;
    } else {
        region.minAzimuth = low;
        region.maxAzimuth = high;
    }
    region.minPolar = std::min(polarA, polarB) - 5.0f;
    return region;
}

float tovikTemporalRegion::unwrap(float azimuth) const
{
    const double middle = 0.5 * (double(minAzimuth) + double(maxAzimuth));
    // fmod keeps the sign and stays within one turn, so a single correction suffices: for the
    // sector 350 to 370, azimuth 5 gives -355, then 5, and returns 365.
    double offset = std::fmod(double(azimuth) - middle, 360.0);
    if (offset < -180.0)
        offset += 360.0;
    else if (offset >= 180.0)
        offset -= 360.0;
    return static_cast<float>(middle + offset);
}

bool tovikTemporalRegion::contains(float azimuth, float polar) const
{
    const float a = unwrap(azimuth);
    return polar >= minPolar && polar <= 180.0f && a >= minAzimuth && a <= maxAzimuth;
}

bool tovikTemporalRegion::strictlyInsideSector(float azimuth) const
{
    const float a = unwrap(azimuth);
    return a > minAzimuth && a < maxAzimuth;
}
