#ifndef TOVIKSAMPLESPREAD_H
#define TOVIKSAMPLESPREAD_H

#include <algorithm>
#include <cmath>

// How the 16-bit samples of an imported volume stand for its values low ..
// high, the rule every import shares. Whole values that fit keep their
// values, shifted by a negative minimum; any other range is spread over
// 0..65535, each value kept within half a step of (high - low) / 65535.
// sample = (value - base) x gain, value = sample x slope + base.
struct tovikSampleSpread {
    bool kept = true; // the values themselves, less base (gain and slope 1)
    double base = 0.0;
    double gain = 1.0;
    double slope = 1.0;
};

inline bool tovikIsWhole(double v)
{
    return v == std::floor(v);
}

// low .. high spread over 0..65535 whatever the values are.
inline tovikSampleSpread tovikSpreadLinearly(double low, double high)
{
    tovikSampleSpread s;
    s.kept = false;
    s.base = low;
    s.gain = high > low ? 65535.0 / (high - low) : 0.0;
    s.slope = high > low ? (high - low) / 65535.0 : 1.0;
    return s;
}

// `whole`: every value is a whole number.
inline tovikSampleSpread tovikSpreadValues(double low, double high, bool whole)
{
    const double floor = std::min(low, 0.0);
    if (!(whole && high - floor <= 65535.0))
        return tovikSpreadLinearly(low, high);
    tovikSampleSpread s;
    s.base = floor;
    return s;
}

#endif
