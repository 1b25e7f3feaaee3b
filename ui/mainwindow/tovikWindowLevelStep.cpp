#include "tovikWindowLevelStep.h"

#include <algorithm>

tovikWindowLevelDisplay stepWindowLevel(tovikWindowLevelState& state, bool cortexMode, float ww, float wl, int umax)
{
    if (cortexMode) {
        state.cortexShift = std::clamp(state.cortexShift + ww, 0.0f, 1.0f);
        state.cortexScale = std::clamp(state.cortexScale + wl, 0.05f, 1.0f);
        return {state.cortexShift, state.cortexScale};
    }
    state.windowWidth += ww;
    if (state.windowWidth <= 0)
        state.windowWidth = 2;
    state.windowWidth = std::min(state.windowWidth, float(umax));
    state.rampTop += wl;
    if (state.rampTop <= 0)
        state.rampTop = 2;
    state.rampTop = std::min(state.rampTop, state.rampTopMax);
    return {state.windowWidth, state.rampTop};
}
