/*
 * Wraps a slice number round at either end of its range, and turns a focused view into its plane.
 */
#include "tovikSliceAnimation.h"

int nextSliceValue(int value, int minimum, int maximum)
{
    return value == maximum ? minimum : value + 1;
}

int previousSliceValue(int value, int minimum, int maximum)
{
    return value == minimum ? maximum : value - 1;
}

int animatedPlane(int focusedView)
{
    return (focusedView >= 1 && focusedView <= 3) ? focusedView - 1 : -1;
}
