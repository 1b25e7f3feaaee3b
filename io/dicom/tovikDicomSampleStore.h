#ifndef TOVIKDICOMSAMPLESTORE_H
#define TOVIKDICOMSAMPLESTORE_H

#include "tovikStagedSamples.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// The sample values of an import, file after file in slice order, kept in
// one block of 16-bit samples allocated once for the whole series.
//
// Whole values: a value v is kept as v - base in 16 bits, with base <= 0,
// base <= every value so far and every value so far within 65535 of base,
// so the kept samples are exact. A file whose values leave that window moves
// the base (one pass over what is kept) and is converted again.
//
// Rescaled values (a file's values are stored x slope + intercept with a
// slope or intercept that is no whole number), values whose span exceeds
// 65535, or a base that has moved too often: from then on every file keeps
// its own stored words, with its own rescale, and settle() decides the
// samples once the whole series is known (one pass over the samples, in
// place). Whole values that fit keep their values; any other range is
// spread linearly over 0..65535 (see valueMap).
//
// The volume's samples are the kept values less min(0, lowest()), in 16 bits;
// widen() gives them as 32-bit numbers for a resampling.
class tovikDicomSampleStore {
public:
    // What a kept value stands for: value = kept x slope + offset.
    struct ValueMap {
        double slope = 1.0;
        double offset = 0.0;
    };

    // Forgets every value and the room for them.
    void clear();
    // Room for `samples` values, allocated once and not zero-filled; the
    // store must be empty.
    void reserve(std::size_t samples);
    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_size; }
    // Smallest and largest kept value so far (undefined while empty, and
    // while the store keeps files with their own rescale: see settle).
    std::int32_t lowest() const { return m_low; }
    std::int32_t highest() const { return m_high; }

    // Appends `count` whole values (at most capacity() - size()).
    // `convert(out, base, low, high)` writes them into a std::uint16_t* as
    // std::uint16_t(v - base), wrapping, and gives the smallest and largest
    // v. `floor` and `ceiling` are the smallest and largest values the
    // conversion can give (at most 65535 apart).
    template <typename Convert>
    void append(std::size_t count, std::int32_t floor, std::int32_t ceiling, const Convert& convert);
    // Appends `count` values stored x slope + intercept (finite).
    // `convert(out, low, high)` writes the stored values s as std::uint16_t(s
    // - floor) and gives the smallest and largest s; `floor` is the smallest
    // stored value a word can hold.
    template <typename Convert>
    void appendRescaled(std::size_t count, std::int32_t floor, double slope, double intercept, const Convert& convert);

    // Turns files kept with their own rescale into the volume's samples (see
    // the class comment); lowest() and highest() are then their range and
    // valueMap() says what they stand for. Nothing to do otherwise.
    void settle();
    // What the kept values stand for (after settle).
    ValueMap valueMap() const { return m_map; }

    // The values are kept as 32-bit numbers.
    bool wide() const { return m_wide; }
    // Every kept value (settled) as a signed 32-bit number; the store is
    // wide from then on.
    tovikStagedSamples& widen();
    // Replaces the values by `values`, which lie between lowest() and
    // highest() (a resampling of them); the store is then wide.
    void replace(tovikStagedSamples&& values);
    // The 16-bit samples v - min(0, lowest()) of a store that is not wide,
    // settled first, in the block reserved for them: size() samples, then
    // the room no file filled (*held samples in all); the store is then
    // empty.
    std::unique_ptr<std::uint16_t[]> releaseSamples(std::size_t* held);

private:
    // The base is moved at most this many times; then files are kept with
    // their own rescale.
    static constexpr int kMaxBaseMoves = 8;

    // Samples [start, start + count) stand for kept x slope + offset; kept
    // lies between low and high.
    struct Segment {
        std::size_t start, count;
        double slope, offset;
        std::int32_t low, high;
    };

    bool fits(std::int32_t low, std::int32_t high) const;
    // Moves the base so that the kept values and [low, high] fit; false when
    // no base does.
    bool moveBase(std::int32_t low, std::int32_t high, std::int32_t floor, std::int32_t ceiling);
    // Adds `delta` to every kept 16-bit sample (the results stay in range).
    void shift(std::int64_t delta);
    // The kept values (settled) as 32-bit numbers from here on.
    void widenKept();
    // From here on each file is kept with its own rescale.
    void keepRescaled();
    void addSegment(std::size_t count, double slope, double offset, std::int32_t low, std::int32_t high);

    std::unique_ptr<std::uint16_t[]> m_samples;
    tovikStagedSamples m_values;
    std::vector<Segment> m_segments;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::int32_t m_base = 0;
    std::int32_t m_low = 0;
    std::int32_t m_high = 0;
    int m_baseMoves = 0;
    bool m_rescaled = false;
    bool m_wide = false;
    ValueMap m_map;
};

template <typename Convert>
void tovikDicomSampleStore::append(std::size_t count, std::int32_t floor, std::int32_t ceiling, const Convert& convert)
{
    if (count == 0)
        return;
    if (count > m_capacity - m_size || m_wide)
        throw std::length_error("tovikDicomSampleStore::append -> more samples than the room reserved");
    std::int32_t low = 0;
    std::int32_t high = 0;
    std::uint16_t* out = m_samples.get() + m_size;
    if (!m_rescaled) {
        convert(out, m_base, low, high);
        if (fits(low, high)) {
            m_low = m_size == 0 ? low : std::min(m_low, low);
            m_high = m_size == 0 ? high : std::max(m_high, high);
            m_size += count;
            return;
        }
        if (moveBase(low, high, floor, ceiling)) {
            convert(out, m_base, low, high);
            m_low = m_size == 0 ? low : std::min(m_low, low);
            m_high = m_size == 0 ? high : std::max(m_high, high);
            m_size += count;
            return;
        }
        keepRescaled();
    }
    // The file's own base: its values lie within 65535 of its floor.
    convert(out, floor, low, high);
    if (low < floor || std::int64_t(high) - floor > 65535)
        throw std::logic_error("tovikDicomSampleStore::append -> values beyond the conversion's floor and ceiling");
    addSegment(count, 1.0, double(floor), low - floor, high - floor);
}

template <typename Convert>
void tovikDicomSampleStore::appendRescaled(std::size_t count, std::int32_t floor, double slope, double intercept,
                                           const Convert& convert)
{
    if (count == 0)
        return;
    if (count > m_capacity - m_size || m_wide)
        throw std::length_error("tovikDicomSampleStore::appendRescaled -> more samples than the room reserved");
    keepRescaled();
    std::int32_t low = 0;
    std::int32_t high = 0;
    convert(m_samples.get() + m_size, low, high);
    addSegment(count, slope, double(floor) * slope + intercept, low - floor, high - floor);
}

#endif
