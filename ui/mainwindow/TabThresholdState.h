#ifndef TABTHRESHOLDSTATE_H
#define TABTHRESHOLDSTATE_H

// Noise-threshold controls of one tab of the main window: the raw sample
// value and whether the threshold is applied. One record per tab, in raw tab
// order.
struct TabThresholdState {
    int threshold = 0;
    bool thresholdEnabled = false;
};

#endif
