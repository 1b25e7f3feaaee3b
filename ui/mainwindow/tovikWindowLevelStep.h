#ifndef TOVIKWINDOWLEVELSTEP_H
#define TOVIKWINDOWLEVELSTEP_H

// One drag step of the 2D views on the current study's display curve:
// outside cortex mode the window/level ramp (width in sample units, ramp top
// in table units), in cortex mode the cortical band (shift and scale).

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

#endif
