/*
 * Moves the display curve's state by one drag step and expresses the resulting ramp in a study's
 * own values. stepWindowLevel changes the caller's state in place; windowInValues reads that state
 * and carries places on the ramp back through the equalisation table. The lookup is a binary
 * search, so the table's entries must not decrease.
 */
#include "tovikWindowLevelStep.h"

#include <algorithm>
#include <cmath>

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
    // The upper bound comes last, so it also caps the substitute 2.
    state.windowWidth = std::min(state.windowWidth, float(umax));
    state.rampTop += wl;
    if (state.rampTop <= 0)
        state.rampTop = 2;
    state.rampTop = std::min(state.rampTop, state.rampTopMax);
    return {state.windowWidth, state.rampTop};
}

namespace {
// The smallest sample whose equalised input reaches x (0 .. 1 of 65535).
double sampleAt(double x, const std::uint16_t* table, std::uint32_t tableSize)
{
    // Entries are whole numbers, so rounding the threshold up changes no comparison.
    const double reach = std::ceil(std::clamp(x, 0.0, 1.0) * 65535.0);
    const std::uint16_t* end = table + tableSize;
    const std::uint16_t* at = std::lower_bound(table, end, reach, [](std::uint16_t e, double r) { return e < r; });
    // When no entry reaches the threshold, the last sample stands in.
    return double(at == end ? tableSize - 1 : at - table);
}
}

tovikWindowInValues windowInValues(const tovikWindowLevelState& state, float centre, float maxValue,
                                   const std::uint16_t* table, std::uint32_t tableSize, double slope, double offset)
{
    tovikWindowInValues shown;
    if (table == nullptr || tableSize == 0 || !(maxValue > 0) || !(state.rampTopMax > 0))
        return shown;
    const double low = (double(centre) - 0.5 * state.windowWidth) / maxValue;
    const double high = (double(centre) + 0.5 * state.windowWidth) / maxValue;
    // With low 0.2 and high 0.6, top 0.8 puts half brightness at 0.45, and top 0.25 puts it at 0.6
    // + 0.4 x 0.25 / 0.75 = 0.733.
    const double top = std::clamp(double(state.rampTop) / state.rampTopMax, 0.0, 1.0);
    // Half brightness on the ramp itself, or on its way from the top to 1.
    const double half = top >= 0.5 ? low + (high - low) * 0.5 / top : high + (1.0 - high) * (0.5 - top) / (1.0 - top);
    shown.level = slope * sampleAt(half, table, tableSize) + offset;
    // The offset cancels out in a difference.
    shown.width = slope * (sampleAt(high, table, tableSize) - sampleAt(low, table, tableSize));
    return shown;
}
