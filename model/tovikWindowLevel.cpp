#include "tovikWindowLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

tovikWindowLevel startWindowLevel(int umax)
{
    tovikWindowLevel state;
    const float u = static_cast<float>(umax);
    state.windowWidth = 0.5f * u;
    state.windowLevel = 0.5f * u;
    state.rampTop = 127;
    state.rampTopMax = 255;
    state.maxValue = u;
    return state;
}

tovikWindowLevelDrag windowLevelDrag(double dx, double dy, bool cortexMode, int umax)
{
    const double widthRate = cortexMode ? 0.01 : umax / 15.0, levelRate = cortexMode ? 0.01 : umax / 30.0;
    tovikWindowLevelDrag step;
    step.horizontal = std::abs(dx) > std::abs(dy);
    if (step.horizontal)
        step.width = static_cast<float>(dx / kWindowLevelPixels * widthRate);
    else
        step.level = static_cast<float>(-dy / kWindowLevelPixels * levelRate);
    return step;
}

void stepWindowLevel(tovikWindowLevel& state, bool cortexMode, float ww, float wl, int umax)
{
    if (cortexMode) {
        state.cortexShift = std::clamp(state.cortexShift + ww, 0.0f, 1.0f);
        state.cortexScale = std::clamp(state.cortexScale + wl, 0.05f, 1.0f);
        return;
    }
    const float top = static_cast<float>(std::max(umax, 2));
    state.windowWidth += ww;
    if (!(state.windowWidth > 0))
        state.windowWidth = 2;
    state.windowWidth = std::min(state.windowWidth, top);
    state.windowLevel = std::clamp(state.windowLevel + wl, 0.0f, top);
}

std::vector<std::pair<float, float>> windowLevelRamp(const tovikWindowLevel& s)
{
    if (!(s.maxValue > 0) || !(s.rampTopMax > 0))
        return {};
    const float M = s.maxValue;
    const float z = kShadeZero;
    return {{0.0f, z},
            {(s.windowLevel - 0.5f * s.windowWidth) / M, z},
            {(0.5f * s.windowWidth + s.windowLevel) / M, z * (1.0f - s.rampTop / s.rampTopMax)},
            {1.0f, 0.0f}};
}

namespace {
// The smallest sample whose equalised input reaches x (0 .. 1 of 65535).
double sampleAt(double x, const std::uint16_t* table, std::uint32_t tableSize)
{
    const double reach = std::ceil(std::clamp(x, 0.0, 1.0) * 65535.0);
    const std::uint16_t* end = table + tableSize;
    const std::uint16_t* at = std::lower_bound(table, end, reach, [](std::uint16_t e, double r) { return e < r; });
    return double(at == end ? tableSize - 1 : at - table);
}
}

tovikWindowInValues windowInValues(const tovikWindowLevel& s, const std::uint16_t* table, std::uint32_t tableSize,
                                   double slope, double offset)
{
    tovikWindowInValues shown;
    if (table == nullptr || tableSize == 0 || !(s.maxValue > 0))
        return shown;
    const double M = s.maxValue;
    const double low = (double(s.windowLevel) - 0.5 * s.windowWidth) / M;
    const double high = (double(s.windowLevel) + 0.5 * s.windowWidth) / M;
    shown.level = slope * sampleAt(double(s.windowLevel) / M, table, tableSize) + offset;
    shown.width = std::abs(slope) * (sampleAt(high, table, tableSize) - sampleAt(low, table, tableSize));
    return shown;
}

double windowWidthInSamples(const tovikWindowLevel& s, const std::uint16_t* table, std::uint32_t tableSize)
{
    return windowInValues(s, table, tableSize, 1.0, 0.0).width;
}

void holdWindowWidthInSamples(tovikWindowLevel& state, double samples, const std::uint16_t* table,
                              std::uint32_t tableSize, int umax)
{
    if (table == nullptr || tableSize == 0 || !(state.maxValue > 0))
        return;
    // The width in samples grows with W (L kept): halve the interval.
    float low = 2.0f, high = static_cast<float>(std::max(umax, 2));
    tovikWindowLevel probe = state;
    probe.windowWidth = high;
    if (windowWidthInSamples(probe, table, tableSize) < samples) {
        state.windowWidth = high;
        return;
    }
    for (int i = 0; i < 40 && high - low > 1e-3f * std::max(1.0f, low); ++i) {
        probe.windowWidth = 0.5f * (low + high);
        (windowWidthInSamples(probe, table, tableSize) >= samples ? high : low) = probe.windowWidth;
    }
    state.windowWidth = high;
}
