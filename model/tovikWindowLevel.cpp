#include "tovikWindowLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

tovikWindowLevel startWindowLevel(int umin, int umax)
{
    tovikWindowLevel state;
    // Samples are unsigned: an empty or inverted range is one of 0 .. umax.
    const int high = std::max(umax, 0);
    state.minValue = double(std::clamp(umin, 0, high));
    state.maxValue = double(high);
    state.windowLevel = 0.5 * (state.minValue + state.maxValue);
    state.windowWidth = windowLevelRange(state);
    return state;
}

double windowLevelRange(const tovikWindowLevel& state)
{
    return std::max(state.maxValue - state.minValue, 1.0);
}

tovikWindowLevelDrag windowLevelDrag(double dx, double dy)
{
    tovikWindowLevelDrag step;
    step.horizontal = std::abs(dx) > std::abs(dy);
    if (step.horizontal)
        step.width = static_cast<float>(dx);
    else
        step.level = static_cast<float>(-dy);
    return step;
}

void stepWindowLevel(tovikWindowLevel& state, bool cortexMode, double widthPixels, double levelPixels)
{
    if (cortexMode) {
        const float share = static_cast<float>(kWindowLevelPixelShare);
        state.cortexShift = std::clamp(state.cortexShift + float(widthPixels) * share, 0.0f, 1.0f);
        state.cortexScale = std::clamp(state.cortexScale + float(levelPixels) * share, 0.05f, 1.0f);
        return;
    }
    const double range = windowLevelRange(state), pixel = kWindowLevelPixelShare * range;
    if (!std::isfinite(state.windowWidth))
        state.windowWidth = range;
    if (!std::isfinite(state.windowLevel))
        state.windowLevel = 0.5 * (state.minValue + state.maxValue);
    state.windowWidth = std::clamp(state.windowWidth + widthPixels * pixel, pixel, range);
    state.windowLevel
        = std::clamp(state.windowLevel + levelPixels * pixel, state.minValue, std::max(state.minValue, state.maxValue));
}

namespace {

// The study's samples as the equalisation places them: for each table value
// the sample it stands for (the smallest sample of that value; for the
// first value, 0, the study's smallest sample, which the samples below it
// share).
struct EqualisedAnchors {
    std::vector<double> input; // table value
    std::vector<double> sample;
};

EqualisedAnchors anchorsOf(const std::uint16_t* table, std::uint32_t tableSize, double minValue)
{
    EqualisedAnchors a;
    std::uint32_t firstRunEnd = 0;
    while (firstRunEnd + 1 < tableSize && table[firstRunEnd + 1] == table[0])
        ++firstRunEnd;
    a.input.push_back(table[0]);
    a.sample.push_back(std::clamp(minValue, 0.0, double(firstRunEnd)));
    for (std::uint32_t s = firstRunEnd + 1; s < tableSize; ++s)
        if (table[s] != table[s - 1]) {
            a.input.push_back(table[s]);
            a.sample.push_back(double(s));
        }
    return a;
}

// The sample whose equalised value is `input` (0 .. 65535): linear between
// the anchors around it, the first or last anchor beyond them.
double sampleOfInput(const EqualisedAnchors& a, double input)
{
    const auto above = std::upper_bound(a.input.begin(), a.input.end(), input);
    if (above == a.input.begin())
        return a.sample.front();
    if (above == a.input.end())
        return a.sample.back();
    const std::size_t k = std::size_t(above - a.input.begin()) - 1;
    const double t = (input - a.input[k]) / (a.input[k + 1] - a.input[k]);
    return a.sample[k] + t * (a.sample[k + 1] - a.sample[k]);
}

// The indices of the greys to keep: each left out lies within tolerance of
// the straight line between the kept ones around it (the slopes from the
// last kept index that every grey since allows narrow as the run goes on).
std::vector<std::size_t> keptIndices(const std::vector<double>& grey, double tolerance)
{
    std::vector<std::size_t> kept{0};
    if (grey.size() < 2)
        return kept;
    std::size_t anchor = 0;
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    for (std::size_t j = 1; j < grey.size(); ++j) {
        double run = double(j - anchor);
        double slope = (grey[j] - grey[anchor]) / run;
        if (slope < low || slope > high) {
            anchor = j - 1;
            kept.push_back(anchor);
            low = -std::numeric_limits<double>::infinity();
            high = std::numeric_limits<double>::infinity();
            run = 1.0;
        }
        low = std::max(low, (grey[j] - tolerance - grey[anchor]) / run);
        high = std::min(high, (grey[j] + tolerance - grey[anchor]) / run);
    }
    kept.push_back(grey.size() - 1);
    return kept;
}

} // namespace

std::vector<std::pair<float, float>> windowLevelRamp(const tovikWindowLevel& s, const std::uint16_t* table,
                                                     std::uint32_t tableSize, int tableEntries)
{
    if (table == nullptr || tableSize == 0 || tableEntries <= 0 || !(s.windowWidth > 0))
        return {};
    const EqualisedAnchors anchors = anchorsOf(table, tableSize, s.minValue);
    const double black = s.windowLevel - 0.5 * s.windowWidth;
    std::vector<double> grey(static_cast<std::size_t>(tableEntries));
    for (int i = 0; i < tableEntries; ++i) {
        // The first and last entries are also read alone, by the inputs 0
        // and 1 beyond their centres (the smallest and largest samples).
        const double centre = i == 0 ? 0.0 : i == tableEntries - 1 ? 1.0 : (i + 0.5) / tableEntries;
        const double input = centre * 65535.0;
        grey[std::size_t(i)] = std::clamp((sampleOfInput(anchors, input) - black) / s.windowWidth, 0.0, 1.0);
    }
    std::vector<std::pair<float, float>> points;
    for (std::size_t i : keptIndices(grey, 0.25 / 255.0))
        points.emplace_back(float(double(i) / tableEntries), float(kShadeZero * (1.0 - grey[i])));
    // The curve runs on to the right end of the axis at the last entry's grey.
    points.emplace_back(1.0f, points.back().second);
    return points;
}

tovikWindowInValues windowInValues(const tovikWindowLevel& s, double slope, double offset)
{
    tovikWindowInValues shown;
    shown.level = slope * s.windowLevel + offset;
    shown.width = std::abs(slope) * s.windowWidth;
    return shown;
}
