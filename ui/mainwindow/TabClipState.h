#ifndef TABCLIPSTATE_H
#define TABCLIPSTATE_H

// Clipping sliders of one tab of the main window, as last set while that tab
// was current: voxel numbers from 1 along x, y, z (0 until first set). One
// record per tab, in raw tab order.
struct TabClipState {
    int clipXLeft = 0;
    int clipXRight = 0;
    int clipYBottom = 0;
    int clipYTop = 0;
    int clipZBack = 0;
    int clipZFront = 0;
};

#endif
