#include "tovikSliceResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovikSliceResampler {

namespace {
// Two slices closer than this along the normal lie at the same position (mm).
const double kSamePosition = 0.01;
// Slices within this fraction of the mean gap of their place on an even
// stack are evenly spaced.
const double kEvenFraction = 0.1;
// In-plane offsets up to this fraction of a pixel are rounding, not drift.
const double kStillFraction = 0.1;
// A slice farther than this fraction of the smaller pixel spacing from the
// drift the other slices follow belongs to another stack.
const double kOffStackFraction = 0.5;
// Slack (in pixels, and as a fraction of a step) for rounding at the edges of
// the data and of the grid.
const double kEdge = 1e-3;

using Vector = std::array<double, 3>;

double dot(const Vector& a, const Vector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool normalise(Vector& v)
{
    const double length = std::sqrt(dot(v, v));
    if (!(length > 1e-9) || !std::isfinite(length))
        return false;
    for (double& c : v)
        c /= length;
    return true;
}

double median(std::vector<double> values)
{
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Where an output pixel samples one slice along one axis: between input
// pixels `first` and `second`, `fraction` of the way; `inside` false when it
// lies outside the slice.
struct Tap {
    std::size_t first = 0, second = 0;
    double fraction = 0.0;
    bool inside = false;
};

// Taps of `outCount` output pixels on an axis of `inCount` input pixels whose
// pixel 0 lands at output pixel `shift`.
void axisTaps(double shift, std::size_t outCount, std::size_t inCount, std::vector<Tap>& taps)
{
    taps.resize(outCount);
    const double last = double(inCount - 1);
    for (std::size_t o = 0; o < outCount; ++o) {
        Tap& tap = taps[o];
        double p = double(o) - shift;
        tap.inside = p >= -kEdge && p <= last + kEdge;
        if (!tap.inside)
            continue;
        p = std::clamp(p, 0.0, last);
        std::size_t i = static_cast<std::size_t>(p);
        if (inCount == 1) {
            tap.first = tap.second = 0;
            tap.fraction = 0.0;
            continue;
        }
        if (i >= inCount - 1)
            i = inCount - 2;
        tap.first = i;
        tap.second = i + 1;
        tap.fraction = p - double(i);
    }
}
} // namespace

std::string Plan::note() const
{
    if (verdict != Verdict::Resampled)
        return std::string();
    char text[160];
    std::string result;
    if (tilted) {
        std::snprintf(text, sizeof text, "gantry tilt of %.2f degrees corrected", tiltDegrees);
        result = text;
    }
    if (uneven) {
        std::snprintf(text, sizeof text, "uneven slice gaps %.2f to %.2f mm resampled to %.2f mm", smallestGap,
                      largestGap, step);
        result += (result.empty() ? "" : ", ") + std::string(text);
    }
    return result;
}

Plan plan(const Stack& stack, std::size_t maxSamples)
{
    Plan result;
    const std::size_t count = stack.positions.size();
    Vector row = stack.row;
    Vector column = stack.column;
    if (count < 2 || !normalise(row) || !normalise(column) || stack.columns == 0 || stack.rows == 0)
        return result;
    Vector normal = cross(row, column);
    if (!normalise(normal))
        return result;
    const double spacingX = stack.spacing[0];
    const double spacingY = stack.spacing[1];
    if (!(spacingX > 0.0) || !(spacingY > 0.0))
        return result;

    // Each slice's distance from the first along the normal, and its offset
    // in the first slice's plane, in millimetres.
    std::vector<double> along(count), offsetX(count), offsetY(count);
    for (std::size_t k = 0; k < count; ++k) {
        Vector d;
        for (int c = 0; c < 3; ++c)
            d[c] = stack.positions[k][c] - stack.positions[0][c];
        along[k] = dot(d, normal);
        offsetX[k] = dot(d, row);
        offsetY[k] = dot(d, column);
    }
    // The normal points along increasing slice index.
    if (along[count - 1] < 0.0) {
        for (double& c : normal)
            c = -c;
        for (double& a : along)
            a = -a;
    }
    result.normal = normal;
    result.rowDirection = row;
    result.columnDirection = column;

    result.smallestGap = along[1] - along[0];
    result.largestGap = result.smallestGap;
    for (std::size_t k = 1; k < count; ++k) {
        const double gap = along[k] - along[k - 1];
        if (!(std::fabs(gap) > kSamePosition)) {
            result.verdict = Verdict::SamePosition;
            result.slice = k;
            result.along = along[k];
            return result;
        }
        if (gap < 0.0) {
            result.verdict = Verdict::Reversed;
            result.slice = k;
            result.along = along[k];
            result.beside = std::hypot(offsetX[k], offsetY[k]);
            return result;
        }
        result.smallestGap = std::min(result.smallestGap, gap);
        result.largestGap = std::max(result.largestGap, gap);
    }

    // The drift per millimetre along the normal: the median of the slices'
    // own drifts from the first slice, so that one stray slice can't bend it.
    // Every slice must follow it.
    std::vector<double> ratiosX, ratiosY;
    for (std::size_t k = 1; k < count; ++k) {
        ratiosX.push_back(offsetX[k] / along[k]);
        ratiosY.push_back(offsetY[k] / along[k]);
    }
    const double driftX = median(ratiosX);
    const double driftY = median(ratiosY);
    const double offStack = kOffStackFraction * std::min(spacingX, spacingY);
    for (std::size_t k = 0; k < count; ++k) {
        const double besideDrift = std::hypot(offsetX[k] - driftX * along[k], offsetY[k] - driftY * along[k]);
        if (!(besideDrift <= offStack)) {
            result.verdict = Verdict::OffStack;
            result.slice = k;
            result.along = along[k];
            result.beside = std::hypot(offsetX[k], offsetY[k]);
            return result;
        }
    }

    const double mean = along[count - 1] / double(count - 1);
    result.step = mean;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::fabs(along[k] - mean * double(k)) > kEvenFraction * mean)
            result.uneven = true;
        if (std::fabs(offsetX[k]) > kStillFraction * spacingX || std::fabs(offsetY[k]) > kStillFraction * spacingY)
            result.tilted = true;
    }
    if (!result.uneven && !result.tilted)
        return result;
    result.tiltDegrees = std::atan(std::hypot(driftX, driftY)) * 180.0 / M_PI;

    // The planes: an evenly spaced stack keeps one plane per slice; an uneven
    // one is stepped by its smallest gap (never finer than a pixel) from the
    // first slice to the last.
    double planeCount = double(count);
    if (result.uneven) {
        result.step = std::max(result.smallestGap, std::min(spacingX, spacingY));
        planeCount = std::floor(along[count - 1] / result.step + kEdge) + 1.0;
    }

    // The grid widened by whole pixels to hold every slice once shifted back.
    double lowX = 0.0, highX = 0.0, lowY = 0.0, highY = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        lowX = std::min(lowX, offsetX[k] / spacingX);
        highX = std::max(highX, offsetX[k] / spacingX);
        lowY = std::min(lowY, offsetY[k] / spacingY);
        highY = std::max(highY, offsetY[k] / spacingY);
    }
    const double left = std::max(0.0, std::ceil(-lowX - kEdge));
    const double right = std::max(0.0, std::ceil(highX - kEdge));
    const double top = std::max(0.0, std::ceil(-lowY - kEdge));
    const double bottom = std::max(0.0, std::ceil(highY - kEdge));
    const double width = double(stack.columns) + left + right;
    const double height = double(stack.rows) + top + bottom;
    if (!(width <= 65535.0) || !(height <= 65535.0) || !(planeCount <= 65535.0)
        || !(width * height * planeCount <= double(maxSamples))) {
        result.verdict = Verdict::TooLarge;
        result.width = width <= 1e15 ? static_cast<std::size_t>(width) : 0;
        result.height = height <= 1e15 ? static_cast<std::size_t>(height) : 0;
        result.depth = planeCount <= 1e15 ? static_cast<std::size_t>(planeCount) : 0;
        return result;
    }
    result.verdict = Verdict::Resampled;
    result.left = static_cast<std::size_t>(left);
    result.top = static_cast<std::size_t>(top);
    result.width = static_cast<std::size_t>(width);
    result.height = static_cast<std::size_t>(height);
    result.depth = static_cast<std::size_t>(planeCount);
    for (int c = 0; c < 3; ++c)
        result.origin[c] = stack.positions[0][c] - left * spacingX * row[c] - top * spacingY * column[c];
    result.shiftX.resize(count);
    result.shiftY.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        result.shiftX[k] = left + offsetX[k] / spacingX;
        result.shiftY[k] = top + offsetY[k] / spacingY;
    }

    result.planes.resize(result.depth);
    if (!result.uneven) {
        for (std::size_t m = 0; m < result.depth; ++m)
            result.planes[m].lower = result.planes[m].upper = m;
        return result;
    }
    std::size_t lower = 0;
    for (std::size_t m = 0; m < result.depth; ++m) {
        // A plane up to kEdge of a step beyond the last slice is on it.
        const double t = std::min(double(m) * result.step, along[count - 1]);
        while (lower + 2 < count && along[lower + 1] <= t)
            ++lower;
        Plane& plane = result.planes[m];
        const double weight = (t - along[lower]) / (along[lower + 1] - along[lower]);
        if (weight <= kEdge) {
            plane.lower = plane.upper = lower;
        } else if (weight >= 1.0 - kEdge) {
            plane.lower = plane.upper = lower + 1;
        } else {
            plane.lower = lower;
            plane.upper = lower + 1;
            plane.weight = weight;
        }
    }
    return result;
}

void resample(const Plan& plan, std::size_t columns, std::size_t rows, const std::int32_t* slices, std::int32_t fill,
              std::int32_t* out)
{
    const std::size_t width = plan.width;
    const std::size_t height = plan.height;
    const std::size_t sliceSize = columns * rows;
    std::vector<Tap> lowerX, lowerY, upperX, upperY;
    for (std::size_t m = 0; m < plan.depth; ++m) {
        const Plane& plane = plan.planes[m];
        const bool two = plane.weight > 0.0;
        axisTaps(plan.shiftX[plane.lower], width, columns, lowerX);
        axisTaps(plan.shiftY[plane.lower], height, rows, lowerY);
        if (two) {
            axisTaps(plan.shiftX[plane.upper], width, columns, upperX);
            axisTaps(plan.shiftY[plane.upper], height, rows, upperY);
        }
        const std::int32_t* a = slices + plane.lower * sliceSize;
        const std::int32_t* b = slices + plane.upper * sliceSize;
        const double wb = plane.weight;
        const double wa = 1.0 - wb;
        std::int32_t* target = out + m * width * height;
        for (std::size_t j = 0; j < height; ++j, target += width) {
            const Tap& ya = lowerY[j];
            if (!ya.inside || (two && !upperY[j].inside)) {
                std::fill(target, target + width, fill);
                continue;
            }
            const std::int32_t* a0 = a + ya.first * columns;
            const std::int32_t* a1 = a + ya.second * columns;
            const double fa = ya.fraction;
            if (!two) {
                for (std::size_t i = 0; i < width; ++i) {
                    const Tap& x = lowerX[i];
                    if (!x.inside) {
                        target[i] = fill;
                        continue;
                    }
                    const double top = a0[x.first] + x.fraction * (a0[x.second] - double(a0[x.first]));
                    const double bottom = a1[x.first] + x.fraction * (a1[x.second] - double(a1[x.first]));
                    target[i] = static_cast<std::int32_t>(std::floor(top + fa * (bottom - top) + 0.5));
                }
                continue;
            }
            const Tap& yb = upperY[j];
            const std::int32_t* b0 = b + yb.first * columns;
            const std::int32_t* b1 = b + yb.second * columns;
            const double fb = yb.fraction;
            for (std::size_t i = 0; i < width; ++i) {
                const Tap& xa = lowerX[i];
                const Tap& xb = upperX[i];
                if (!xa.inside || !xb.inside) {
                    target[i] = fill;
                    continue;
                }
                const double aTop = a0[xa.first] + xa.fraction * (a0[xa.second] - double(a0[xa.first]));
                const double aBottom = a1[xa.first] + xa.fraction * (a1[xa.second] - double(a1[xa.first]));
                const double bTop = b0[xb.first] + xb.fraction * (b0[xb.second] - double(b0[xb.first]));
                const double bBottom = b1[xb.first] + xb.fraction * (b1[xb.second] - double(b1[xb.first]));
                const double value = wa * (aTop + fa * (aBottom - aTop)) + wb * (bTop + fb * (bBottom - bTop));
                target[i] = static_cast<std::int32_t>(std::floor(value + 0.5));
            }
        }
    }
}

} // namespace tovikSliceResampler
