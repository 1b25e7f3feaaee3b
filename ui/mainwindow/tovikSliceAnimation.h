#ifndef TOVIKSLICEANIMATION_H
#define TOVIKSLICEANIMATION_H

// Steps of the slice animation buttons over a slider's range
// minimum..maximum. The animation runs forwards from the last slice to the
// first again, and backwards from the first to the last.

// Next: the minimum after the maximum, else value + 1.
int nextSliceValue(int value, int minimum, int maximum);
// Back: the maximum after the minimum, else value - 1.
int previousSliceValue(int value, int minimum, int maximum);

// The slice plane (0 axial, 1 sagittal, 2 coronal) that a focused view
// animates: views 1, 2, 3 are the axial, sagittal and coronal views; the 3D
// view (0) and no view (-1) animate nothing (-1).
int animatedPlane(int focusedView);

#endif
