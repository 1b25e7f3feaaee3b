#ifndef TOVIKDICOMSAMPLESTORE_H
#define TOVIKDICOMSAMPLESTORE_H

#include "tovikStagedSamples.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

// The sample values of an import, file after file in slice order, kept
// wherever possible as the volume's own 16-bit samples, in one block
// allocated once for the whole series.
//
// A value v is kept as v - base in 16 bits, with base <= 0, base <= every
// value so far and every value so far within 65535 of base, so the kept
// samples are exact. A file whose values leave that window moves the base
// (one pass over what is kept) and is converted again; when the values of
// the series span more than 65535, or the base has moved too often, the
// samples are kept as signed 32-bit values from then on. The volume's
// samples are v - min(0, lowest()): in 16 bits at most one more pass.
class tovikDicomSampleStore {
public:
    // Forgets every value and the room for them.
    void clear();
    // Room for `samples` values, allocated once and not zero-filled; the
    // store must be empty.
    void reserve(std::size_t samples);
    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_size; }
    // Smallest and largest value so far (undefined while empty).
    std::int32_t lowest() const { return m_low; }
    std::int32_t highest() const { return m_high; }

    // Appends `count` values (at most capacity() - size()). `convert(out,
    // base, low, high)` writes them either into a std::uint16_t* as
    // std::uint16_t(v - base), wrapping, or into a std::int32_t* as v (base
    // 0), and gives the smallest and largest v. `floor` and `ceiling` are the
    // smallest and largest values the conversion can give, a hint for the
    // base (any hint keeps the samples exact).
    template <typename Convert>
    void append(std::size_t count, std::int32_t floor, std::int32_t ceiling, const Convert& convert);

    // The values are kept as 32-bit numbers.
    bool wide() const { return m_wide; }
    // Every value as a signed 32-bit number; the store is wide from then on.
    tovikStagedSamples& widen();
    // Replaces the values by `values`, which lie between lowest() and
    // highest() (a resampling of them); the store is then wide.
    void replace(tovikStagedSamples&& values);
    // The 16-bit samples v - min(0, lowest()) of a store that is not wide,
    // exactly size() of them (at least one element); the store is then
    // empty.
    std::unique_ptr<std::uint16_t[]> releaseSamples();

private:
    // The base is moved at most this many times; then the store widens.
    static constexpr int kMaxBaseMoves = 8;

    bool fits(std::int32_t low, std::int32_t high) const;
    // Moves the base so that the kept values and [low, high] fit; false when
    // no base does (the store must widen).
    bool moveBase(std::int32_t low, std::int32_t high, std::int32_t floor, std::int32_t ceiling);
    // Adds `delta` to every kept 16-bit sample (the results stay in range).
    void shift(std::int64_t delta);
    void widenKept();

    std::unique_ptr<std::uint16_t[]> m_samples;
    tovikStagedSamples m_values;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::int32_t m_base = 0;
    std::int32_t m_low = 0;
    std::int32_t m_high = 0;
    int m_baseMoves = 0;
    bool m_wide = false;
};

template <typename Convert>
void tovikDicomSampleStore::append(std::size_t count, std::int32_t floor, std::int32_t ceiling, const Convert& convert)
{
    if (count == 0)
        return;
    if (count > m_capacity - m_size)
        throw std::length_error("tovikDicomSampleStore::append -> more samples than the room reserved");
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (!m_wide) {
        std::uint16_t* out = m_samples.get() + m_size;
        convert(out, m_base, low, high);
        if (!fits(low, high)) {
            if (moveBase(low, high, floor, ceiling))
                convert(out, m_base, low, high);
            else
                widenKept();
        }
    }
    if (m_wide)
        convert(m_values.data() + m_size, std::int32_t(0), low, high);
    m_low = m_size == 0 ? low : std::min(m_low, low);
    m_high = m_size == 0 ? high : std::max(m_high, high);
    m_size += count;
}

#endif
