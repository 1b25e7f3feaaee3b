#ifndef TOVIKWINDOWLEVELSTEP_H
#define TOVIKWINDOWLEVELSTEP_H

// One drag step of the 2D views on the current study's display curve:
// outside cortex mode the window/level ramp (width in sample units, ramp top
// in table units), in cortex mode the cortical band (shift and scale).

#include <cstdint>

struct tovikWindowLevelState {
    float windowWidth = 0; // sample units, kept in 2..Umax
    float rampTop = 0; // kept in 2..rampTopMax
    float rampTopMax = 255;
    float cortexShift = 0; // kept in 0..1
    float cortexScale = 0; // kept in 0.05..1
};

// The two numbers the 2D overlay shows after the step.
struct tovikWindowLevelDisplay {
    float mean;
    float std;
};

// Cortex mode: shift += ww in 0..1, scale += wl in 0.05..1; shows shift and
// scale. Otherwise: width += ww, 2 when it falls to 0 or below, then at most
// umax; top += wl, 2 when it falls to 0 or below, then at most rampTopMax;
// shows width and top.
tovikWindowLevelDisplay stepWindowLevel(tovikWindowLevelState& state, bool cortexMode, float ww, float wl, int umax);

// The window/level ramp in a study's own values, as the overlay shows it.
// The ramp (FTWindow::buildWindowLevelCurve, centre L, width W, top T of
// Tmax, scale M) is black up to x = (L - W/2) / M, rises to T / Tmax at
// (L + W/2) / M and on to full at 1, x being the transfer function's
// input: the equalised sample, table[v] / 65535, as the views look it up.
// Each place of the ramp is taken back through the equalisation (the
// smallest sample v whose table[v] reaches it, 0 .. tableSize - 1) and the
// value map (value = slope x sample + offset). level: the value drawn at
// half brightness (the centre, for a ramp that reaches full at its top);
// width: the values from the ramp's black end to its top. Both 0 without a
// table or with M not above 0.
struct tovikWindowInValues {
    double level = 0;
    double width = 0;
};
tovikWindowInValues windowInValues(const tovikWindowLevelState& state, float centre, float maxValue,
                                   const std::uint16_t* table, std::uint32_t tableSize, double slope, double offset);

#endif
