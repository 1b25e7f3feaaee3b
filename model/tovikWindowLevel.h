#ifndef TOVIKWINDOWLEVEL_H
#define TOVIKWINDOWLEVEL_H

// Window and level of the 2D views, in one place: the right drag's step, the
// state's step and its ranges, the window/level ramp it draws and the two
// numbers the overlay prints for it. Free functions on a plain record, so
// that tests need no window (docs/mainwindow.md, "Window and level").
//
// Units. L (windowLevel) and W (windowWidth) are in the study's samples,
// which the value map takes linearly into the study's own values (value =
// slope x sample + offset; HU for CT): the printed WL is slope x L + offset,
// the printed WW |slope| x W. The ramp is drawn on the transfer function's
// input axis, a sample's equalised value table[s] / 65535; it is built
// through the equalisation, so that the grey it gives a sample is linear in
// the sample's value: black at and below L - W/2, white at and above
// L + W/2, mid-grey at L.

#include <cstdint>
#include <utility>
#include <vector>

struct tovikWindowLevel {
    double windowWidth = 0; // W, samples, kept in kWindowLevelPixelShare x range .. range by a step
    double windowLevel = 0; // L, the window's centre, samples, kept in minValue .. maxValue by a step
    double minValue = 0; // the study's smallest sample
    double maxValue = 0; // the study's largest sample
    float cortexShift = 0; // cortex band, kept in 0 .. 1
    float cortexScale = 0; // cortex band, kept in 0.05 .. 1
};

// The start of a study whose samples run from umin to umax: the window over
// the whole range (L at its middle, W the range).
tovikWindowLevel startWindowLevel(int umin, int umax);

// The range the level runs through and the widest width: maxValue -
// minValue, at least 1 (a study of one value has a window of one sample).
double windowLevelRange(const tovikWindowLevel& state);

// A right drag's move by (dx, dy) pixels (y down) as a window/level step in
// pixels: along the move's main direction only, sideways the width (right
// wider), upright the level (up higher). The step is proportional to the
// move, so that it does not depend on how many events the move came in.
// horizontal: the move went mainly sideways.
struct tovikWindowLevelDrag {
    float width = 0.0f, level = 0.0f;
    bool horizontal = false;
};
tovikWindowLevelDrag windowLevelDrag(double dx, double dy);

// One pixel of drag moves the level or the width by this share of the
// study's range (windowLevelRange), wherever they are: every level and
// width can be reached, to a thousandth of the range.
constexpr double kWindowLevelPixelShare = 1.0 / 1000.0;

// One step of the state by (widthPixels, levelPixels) of drag. Cortex mode:
// shift += widthPixels / 1000 in 0..1, scale += levelPixels / 1000 in
// 0.05..1. Otherwise W += widthPixels x share x range, kept in share x range
// .. range, and L += levelPixels x share x range, kept in minValue ..
// maxValue. A level step leaves W as it was, at the ends of the range too,
// and a width step leaves L.
void stepWindowLevel(tovikWindowLevel& state, bool cortexMode, double widthPixels, double levelPixels);

// The ramp as curve points (x, y) normalised as the editor's curves (x 0..1
// input, y 0 at a strip's top .. 1 at its bottom), for a transfer table of
// tableEntries entries read by linear filtering (entry i at the input
// (i + 0.5) / tableEntries, the first at 0 and the last at 1 where they are
// read alone; sampled from the curve at x = i / tableEntries).
// Entry i gets the grey of the sample s whose equalised value is that
// entry's input, s read between the samples present in the study
// (linearly between the smallest samples of two neighbouring table values):
// grey = (s - (L - W/2)) / W kept in 0..1. A strip draws a curve at height y
// as the channel value 1 - y / 0.95 (zero from 95 % of its height down,
// kShadeZero), so a grey g is placed at y = 0.95 (1 - g). Points the
// straight line between their neighbours gives within a quarter of a grey
// level at every entry are left out. Empty without a table, with no
// entries, or with W not above 0.
constexpr float kShadeZero = 0.95f;
std::vector<std::pair<float, float>> windowLevelRamp(const tovikWindowLevel& state, const std::uint16_t* table,
                                                     std::uint32_t tableSize, int tableEntries);

// WL and WW in a study's values: slope x L + offset and |slope| x W.
struct tovikWindowInValues {
    double level = 0;
    double width = 0;
};
tovikWindowInValues windowInValues(const tovikWindowLevel& state, double slope, double offset);

#endif
