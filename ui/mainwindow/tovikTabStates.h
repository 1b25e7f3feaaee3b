#ifndef TOVIKTABSTATES_H
#define TOVIKTABSTATES_H

#include "tovikWindowLevel.h"

// The per-tab records of the main window's shared tool controls, one of each
// per tab (study and "Reg" tabs alike) in raw tab order, zero when the tab is
// built. Slice and clipping values are slider positions: slices count from 1
// along their axis, clipping values are voxel indices from 1 to the axis
// dimension.

struct TabSliceState {
    int axialSlice = 0;
    int coronalSlice = 0;
    int sagittalSlice = 0;
    bool synchronize = false; // "Sync with Clip 3D"
};

struct TabClipState {
    int clipXLeft = 0;
    int clipXRight = 0;
    int clipYBottom = 0;
    int clipYTop = 0;
    int clipZBack = 0;
    int clipZFront = 0;
};

struct TabThresholdState {
    int threshold = 0; // raw sample value
    bool thresholdEnabled = false;
};

// The window and level of a study tab's ramp (the transfer-function window
// of the main window), whether the tab's views draw that ramp (rather than a
// preset, a loaded or an edited curve) and the numbers its 2D views show for
// it; stored is false until the tab had them.
struct TabWindowState {
    bool stored = false;
    tovikWindowLevel windowLevel;
    bool rampDrawn = false;
    float displayMean = 0;
    float displayStd = 0;
};

#endif
