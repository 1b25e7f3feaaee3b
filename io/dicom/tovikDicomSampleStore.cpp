/*
 * Packs a growing series into one 16-bit block and turns it into final samples or 32-bit numbers
 * at the end. Values start as distances from a shared base; when no base serves, keepRescaled
 * switches to segments, each with its own slope and offset, and settle folds these into one linear
 * map. m_size marks the filled part of the block in both forms. Widening and releasing settle
 * first, because they rely on a single base for all samples.
 */
#include "tovikDicomSampleStore.h"

#include "tovikAcquisition.h"
#include "tovikSampleSpread.h"

#include <cmath>
#include <limits>

void tovikDicomSampleStore::clear()
{
    m_samples.reset();
    tovikStagedSamples().swap(m_values);
    m_capacity = 0;
    m_size = 0;
    m_base = 0;
    m_low = 0;
    m_high = 0;
    m_baseMoves = 0;
    m_rescaled = false;
    m_wide = false;
    m_segments.clear();
    m_map = ValueMap();
}

void tovikDicomSampleStore::reserve(std::size_t samples)
{
    if (m_size != 0)
        throw std::logic_error("tovikDicomSampleStore::reserve -> the store is not empty");
    // Drops the base, map and flags of an earlier use; the capacity is set afterwards because
    // clear() zeroes it.
    clear();
    m_samples.reset(tovikAcquisition::newSamples(samples));
    m_capacity = samples;
}

bool tovikDicomSampleStore::fits(std::int32_t low, std::int32_t high) const
{
    // The difference is taken in 64 bits, as it could overflow 32. With base -1024 the highest
    // value that fits is 64511.
    return low >= m_base && std::int64_t(high) - m_base <= 65535;
}

bool tovikDicomSampleStore::moveBase(std::int32_t low, std::int32_t high, std::int32_t floor, std::int32_t ceiling)
{
    const std::int64_t lowest = m_size == 0 ? low : std::min(m_low, low);
    const std::int64_t highest = m_size == 0 ? high : std::max(m_high, high);
    // Both refusals come before any change, so the caller can still turn the kept samples into a
    // segment. Setting the base of an empty store is not counted as a move.
    if (m_size != 0 && m_baseMoves >= kMaxBaseMoves)
        return false;
    std::int64_t base = std::min<std::int64_t>(0, lowest);
    if (highest - base > 65535)
        return false;
    // A base at the conversion's own floor holds every value it can give, so
    // the base need not move again for this kind of file.
    const std::int64_t hinted = std::min<std::int32_t>(0, floor);
    // For example, values -1024..3071 with floor -32768 and ceiling 32767 get base -32768 instead
    // of -1024.
    if (hinted <= base && std::int64_t(ceiling) - hinted <= 65535 && highest - hinted <= 65535)
        base = hinted;
    if (m_size != 0) {
        // v - new base = (v - old base) + (old base - new base): from base 0 to -1024, each sample
        // grows by 1024.
        shift(std::int64_t(m_base) - base);
        ++m_baseMoves;
    }
    m_base = static_cast<std::int32_t>(base);
    return true;
}

void tovikDicomSampleStore::shift(std::int64_t delta)
{
    if (delta == 0)
        return;
    // A negative delta works through wrapping modulo 65536: -1000 becomes 64536, and 1500 + 64536
    // wraps to 500.
    const std::uint16_t step = static_cast<std::uint16_t>(delta);
    std::uint16_t* samples = m_samples.get();
    for (std::size_t i = 0; i < m_size; ++i)
        samples[i] = static_cast<std::uint16_t>(samples[i] + step);
}

void tovikDicomSampleStore::widenKept()
{
    if (m_wide)
        return;
    settle();
    m_values.resize(m_capacity);
    const std::uint16_t* samples = m_samples.get();
    for (std::size_t i = 0; i < m_size; ++i)
        m_values[i] = std::int32_t(samples[i]) + m_base;
    m_samples.reset();
    m_base = 0;
    m_wide = true;
}

void tovikDicomSampleStore::keepRescaled()
{
    if (m_rescaled)
        return;
    // What is kept so far is one segment of whole values over the base.
    const std::size_t kept = m_size;
    // addSegment starts at m_size and adds the count again, so the size goes back to 0 first.
    m_size = 0;
    m_rescaled = true;
    if (kept > 0)
        addSegment(kept, 1.0, double(m_base), m_low - m_base, m_high - m_base);
}

void tovikDicomSampleStore::addSegment(std::size_t count, double slope, double offset, std::int32_t low,
                                       std::int32_t high)
{
    m_segments.push_back(Segment{m_size, count, slope, offset, low, high});
    m_size += count;
}

void tovikDicomSampleStore::settle()
{
    if (!m_rescaled)
        return;
    std::uint16_t* samples = m_samples.get();
    // The values' range, and whether every value is a whole number: a
    // segment of whole slope and offset holds whole values only, any other
    // is looked at value by value.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    bool whole = true;
    for (const Segment& s : m_segments) {
        // A negative slope swaps the ends, so both are computed: slope -2, offset 10 and kept 0..3
        // give 10 and 4.
        const double a = s.slope * s.low + s.offset;
        const double b = s.slope * s.high + s.offset;
        low = std::min(low, std::min(a, b));
        high = std::max(high, std::max(a, b));
        if (whole && !(tovikIsWhole(s.slope) && tovikIsWhole(s.offset)))
            for (std::size_t i = s.start; whole && i < s.start + s.count; ++i)
                whole = tovikIsWhole(samples[i] * s.slope + s.offset);
    }
    if (m_segments.empty())
        low = high = 0.0;
    const tovikSampleSpread spread = tovikSpreadValues(low, high, whole);
    const double base = spread.base;
    const double gain = spread.gain;
    m_map = ValueMap{spread.slope, spread.base};
    std::uint16_t lowest = 65535, highest = 0;
    for (const Segment& s : m_segments) {
        // sample = (kept x slope + offset - base) x gain, rounded to nearest.
        const double a = s.slope * gain;
        // The 0.5 makes the truncating cast below round to nearest: 41.7 becomes 42.2, then 42.
        // The clamp comes before the cast, since casting a double outside the 16-bit range is
        // undefined.
        const double b = (s.offset - base) * gain + 0.5;
        std::uint16_t* out = samples + s.start;
        std::uint16_t lo = 65535, hi = 0;
        for (std::size_t i = 0; i < s.count; ++i) {
            const double v = std::min(std::max(double(out[i]) * a + b, 0.0), 65535.0);
            const std::uint16_t sample = static_cast<std::uint16_t>(v);
            out[i] = sample;
            lo = std::min(lo, sample);
            hi = std::max(hi, sample);
        }
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
    }
    m_segments.clear();
    // The samples are no longer stored words, so a second settle() must return early and not
    // rescale them again.
    m_rescaled = false;
    m_base = 0;
    m_low = m_size > 0 ? lowest : 0;
    m_high = m_size > 0 ? highest : 0;
}

tovikStagedSamples& tovikDicomSampleStore::widen()
{
    widenKept();
    // widenKept makes room for the whole capacity; the part no file filled is cut off here.
    m_values.resize(m_size);
    m_capacity = m_size;
    return m_values;
}

void tovikDicomSampleStore::replace(tovikStagedSamples&& values)
{
    // Run for its effect on the state: it settles the range, frees the 16-bit block and marks the
    // store wide.
    widenKept();
    m_values = std::move(values);
    m_size = m_values.size();
    m_capacity = m_size;
}

std::unique_ptr<std::uint16_t[]> tovikDicomSampleStore::releaseSamples(std::size_t* held)
{
    if (m_wide)
        throw std::logic_error("tovikDicomSampleStore::releaseSamples -> the values are 32-bit");
    settle();
    // Undoes a base lower than needed: with base -32768 and lowest value -1024, the value 0 goes
    // from 32768 to 1024.
    if (m_size > 0)
        shift(std::int64_t(m_base) - std::min<std::int32_t>(0, m_low));
    std::unique_ptr<std::uint16_t[]> samples = std::move(m_samples);
    *held = std::max<std::size_t>(m_capacity, 1);
    clear();
    return samples;
}
