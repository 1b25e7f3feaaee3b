#ifndef TOVIKMEASURING_H
#define TOVIKMEASURING_H

// The text of a measured distance in the chosen unit (the distance itself
// comes from tovikCursorFrame).

#include <QString>

// A distance in millimetres as text in unit "mm.", "cm." or "mts." (six
// significant digits); an empty text for any other unit.
QString tovikMeasureText(float millimetres, const QString& unit);

#endif
