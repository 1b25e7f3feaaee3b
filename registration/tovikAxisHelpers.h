#ifndef TOVIKAXISHELPERS_H
#define TOVIKAXISHELPERS_H

#include <string>

// Reorders three values by an axis string holding each of "x", "y", "z"
// once: the value at position 0 goes to the position of "x" in axes, the
// one at 1 to the position of "y", the one at 2 to that of "z" ("zxy" turns
// (a, b, c) into (c, a, b)). Throws std::invalid_argument for any other
// string, leaving the values unchanged.
void permuteByAxes(double values[3], const std::string& axes);

// 1, 2 or 3: the axis of the largest magnitude among (a, b, c); ties favour
// the later axis.
int dominantAxis(double a, double b, double c);

#endif
