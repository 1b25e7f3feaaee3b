#ifndef TOVIKWINDOWLEVEL_H
#define TOVIKWINDOWLEVEL_H

// Window and level of the 2D views, in one place: the right drag's step, the
// main window's state step, the window/level ramp it draws and the two
// numbers the overlay prints for it. Free functions on a plain record, so
// that tests need no window (docs/mainwindow.md, "Window and level").
//
// Units. L (windowLevel) and W (windowWidth) are on the transfer function's
// input axis scaled to M (maxValue, the study's largest sample): the input
// of a sample v is its equalised value table[v] / 65535, and the ramp puts
// L at input L / M. The printed WL and WW take those places back through the
// equalisation and the value map into the study's own values (HU for CT).

#include <cstdint>
#include <utility>
#include <vector>

struct tovikWindowLevel {
    float windowWidth = 0; // W, kept in 2 .. umax by a step
    float windowLevel = 0; // L, the ramp's centre, kept in 0 .. umax by a step
    float rampTop = 127; // T, the ramp's height at its upper edge
    float rampTopMax = 255; // Tmax, the scale of T
    float maxValue = 0; // M
    float cortexShift = 0; // cortex band, kept in 0 .. 1
    float cortexScale = 0; // cortex band, kept in 0.05 .. 1
};

// The start of a study: W = L = M / 2 with M = umax, T = 127 of 255.
tovikWindowLevel startWindowLevel(int umax);

// The change of a right drag's move by (dx, dy) pixels (y down): one step
// per kWindowLevelPixels pixels along the move's main direction, so that it
// does not depend on how many events the move came in. A sideways move
// changes the width only (umax / 15 a step, right wider), an upright one the
// level only (umax / 30 a step, up higher: each edge of the ramp then moves
// as far as under a width step). In cortex mode both steps are 0.01 (band
// shift and band scale). horizontal: the move went mainly sideways.
constexpr double kWindowLevelPixels = 10.0;
struct tovikWindowLevelDrag {
    float width = 0.0f, level = 0.0f;
    bool horizontal = false;
};
tovikWindowLevelDrag windowLevelDrag(double dx, double dy, bool cortexMode, int umax);

// One step of the state by (ww, wl). Cortex mode: shift += ww in 0..1,
// scale += wl in 0.05..1. Otherwise width += ww (2 when it falls to 0 or
// below, at most umax) and level += wl (in 0..umax); T stays.
void stepWindowLevel(tovikWindowLevel& state, bool cortexMode, float ww, float wl, int umax);

// The ramp as curve points (x, y) normalised as the editor's curves (x 0..1
// input, y 0 at a strip's top .. 1 at its bottom), single precision. A
// strip draws a curve at height y as the channel value 1 - y / 0.95 (zero
// from 95 % of its height down, kShadeZero), so the points are placed on
// that scale: (0, z), ((L - W/2) / M, z), ((L + W/2) / M, z (1 - T / Tmax)),
// (1, 0) with z = 0.95. What is drawn is then the ramp itself: zero up to
// the window's lower edge, T / Tmax of full at its upper edge, T / (2 Tmax)
// at L, on to full at the right end. Empty when M or Tmax is not above 0.
constexpr float kShadeZero = 0.95f;
std::vector<std::pair<float, float>> windowLevelRamp(const tovikWindowLevel& state);

// WL and WW of the ramp in a study's values: level the value at L, width the
// values from the lower edge (L - W/2) to the upper (L + W/2). Each place x
// of the input axis becomes the smallest sample v whose table[v] reaches
// x * 65535 (0 .. tableSize - 1), then slope * v + offset. Both 0 without a
// table or with M not above 0.
struct tovikWindowInValues {
    double level = 0;
    double width = 0;
};
tovikWindowInValues windowInValues(const tovikWindowLevel& state, const std::uint16_t* table, std::uint32_t tableSize,
                                   double slope, double offset);

// The ramp's width in samples: the sample at its upper edge less the one at
// its lower edge (as windowInValues takes them); 0 without a table.
double windowWidthInSamples(const tovikWindowLevel& state, const std::uint16_t* table, std::uint32_t tableSize);

// After a level step: W (L kept) made the smallest in 2 .. umax whose width
// in samples reaches `samples`, so that the printed WW stays what it was
// while the equalisation, which is not linear in the values, stretches or
// squeezes the same W elsewhere on the axis. Nothing without a table.
void holdWindowWidthInSamples(tovikWindowLevel& state, double samples, const std::uint16_t* table,
                              std::uint32_t tableSize, int umax);

#endif
