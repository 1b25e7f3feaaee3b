#ifndef TOVIKSLICERESAMPLER_H
#define TOVIKSLICERESAMPLER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stacking the slices of a series as scanners write them: parallel slices
// whose positions may drift in-plane along the stack (gantry tilt) and whose
// gaps along the normal may differ (two thicknesses, a missing slice).
//
// `plan` decides from the slice positions alone whether the slices already
// form an even orthogonal stack, must be resampled, or form no stack at all;
// `resample` then fills the planned grid. Both are pure: no file, no volume.
//
// The resampled grid keeps the first slice's row and column directions and
// pixel spacing, widened in-plane by whole pixels so that every slice's
// pixels fit once shifted back onto the first slice's grid; its third axis is
// the slice normal, in even steps from the first slice to the last. Each
// sample is interpolated linearly in-plane within a slice and along the
// normal between the two neighbouring slices; samples outside the acquired
// data take a fill value.
namespace tovikSliceResampler {

// The slices of a series in slice order, in millimetres in the patient frame.
struct Stack {
    std::array<double, 3> row{1, 0, 0}; // direction of increasing column index (first slice)
    std::array<double, 3> column{0, 1, 0}; // direction of increasing row index (first slice)
    double spacing[2] = {1, 1}; // between columns, between rows
    std::size_t columns = 1, rows = 1;
    std::vector<std::array<double, 3>> positions; // position of each slice's first pixel
};

enum class Verdict {
    Even, // already an even stack without drift: keep the slices as they are
    Resampled, // one stack, resampled onto the planned grid
    SamePosition, // slices `slice` - 1 and `slice` lie at the same position
    Reversed, // slice `slice` lies behind the slice before it along the normal
    OffStack, // slice `slice` lies beside the drift the other slices follow
    TooLarge, // the resampled grid would pass `maxSamples` or 65535 along an axis
};

// The output plane at one step: `lower` x (1 - weight) + `upper` x weight.
struct Plane {
    std::size_t lower = 0, upper = 0;
    double weight = 0.0;
};

struct Plan {
    Verdict verdict = Verdict::Even;
    std::size_t slice = 0; // the slice a refusal is about
    double along = 0.0; // that slice's distance from the first along the normal (mm)
    double beside = 0.0; // and its in-plane distance from the first slice's line (mm)

    // Unit normal, pointing along increasing slice index.
    std::array<double, 3> normal{0, 0, 1};
    // Even: the mean gap; Resampled: the step between output planes (mm).
    double step = 0.0;
    double smallestGap = 0.0, largestGap = 0.0; // between consecutive slices (mm)
    bool tilted = false; // the slices drift in-plane
    double tiltDegrees = 0.0; // angle of that drift to the normal
    bool uneven = false; // the gaps differ

    // The resampled grid (Resampled, and the size of a TooLarge refusal).
    std::size_t left = 0, top = 0; // whole pixels added before the first column and row
    std::size_t width = 0, height = 0, depth = 0;
    std::array<double, 3> origin{0, 0, 0}; // position of grid sample (0, 0, 0)
    std::array<double, 3> rowDirection{1, 0, 0}, columnDirection{0, 1, 0}; // unit
    // Per slice: where its pixel (0, 0) lands on the grid, in grid pixels.
    std::vector<double> shiftX, shiftY;
    std::vector<Plane> planes; // one per output plane

    // What was done, e.g. "gantry tilt of 18.50 degrees corrected"; empty
    // unless Resampled.
    std::string note() const;
};

// Plans the stack of `stack`; a grid of more than `maxSamples` samples is
// TooLarge. Fewer than two slices, or a degenerate orientation, are Even.
Plan plan(const Stack& stack, std::size_t maxSamples);

// Fills `out` (plan.width x plan.height x plan.depth, x fastest) from
// `slices` (stack.columns x stack.rows per slice, x fastest, in slice order),
// rounding to the nearest integer; samples outside the acquired data take
// `fill`. `plan` must be Resampled.
void resample(const Plan& plan, std::size_t columns, std::size_t rows, const std::int32_t* slices, std::int32_t fill,
              std::int32_t* out);

} // namespace tovikSliceResampler

#endif
