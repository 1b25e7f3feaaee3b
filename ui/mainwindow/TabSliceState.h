#ifndef TABSLICESTATE_H
#define TABSLICESTATE_H

// Slice controls of one tab of the main window, as last set while that tab
// was current: slice numbers (from 1; 0 until first set) and whether
// "Sync with Clip 3D" was on. One record per tab, in raw tab order.
struct TabSliceState {
    int axialSlice = 0;
    int coronalSlice = 0;
    int sagittalSlice = 0;
    bool synchronize = false;
};

#endif
