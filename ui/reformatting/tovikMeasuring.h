#ifndef TOVIKMEASURING_H
#define TOVIKMEASURING_H

// The distance of two measured points and its text in the chosen unit.

#include "vmath.h"

#include <QString>

// Two points of the shared cursor frame (each axis -1 .. 1 across the
// volume) as a physical distance in millimetres: each axis's difference is
// half a unit per full extent, extent[i] the volume's physical size along
// axis i (dimension x spacing, millimetres).
float tovikPhysicalDistance(const vmath::Vector3f& p0, const vmath::Vector3f& p1, const double extent[3]);

// A distance in millimetres as text in unit "mm.", "cm." or "mts." (six
// significant digits); an empty text for any other unit.
QString tovikMeasureText(float millimetres, const QString& unit);

#endif
