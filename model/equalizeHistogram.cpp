#include "equalizeHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void refuse(const char* operation, const std::string& reason)
{
    throw std::invalid_argument(std::string(operation) + " -> " + reason);
}

// Histogram counts and cumulative counts over 2^bits values. Counts are 64-bit:
// a 512 x 512 x 8192 volume has more voxels than a signed 32-bit count holds.
struct Cumulative {
    std::size_t levels = 0; // 2^bits
    std::vector<std::int64_t> count; // per value
    std::vector<std::int64_t> cum; // count[0] + ... + count[v]
    std::int64_t first = -1; // first non-zero cumulative count, -1 if none
    std::int64_t voxels = 0;
};

// The cumulative counts of `voxels` samples from their count per 16-bit
// value; a value beyond the bits is refused.
Cumulative cumulate(const char* operation, std::int64_t voxels, std::vector<std::int64_t> all, int bits)
{
    Cumulative h;
    h.levels = std::size_t(1) << bits;
    h.voxels = voxels;
    for (std::size_t v = h.levels; v < all.size(); ++v)
        if (all[v] != 0)
            refuse(operation, "Sample " + std::to_string(v) + " does not fit in " + std::to_string(bits) + " bits");
    all.resize(h.levels);
    h.count = std::move(all);
    h.cum.resize(h.levels);
    std::int64_t running = 0;
    for (std::size_t v = 0; v < h.levels; ++v) {
        running += h.count[v];
        h.cum[v] = running;
        if (h.first < 0 && running != 0)
            h.first = running;
    }
    return h;
}

void checkBits(const char* operation, int bits)
{
    if (bits < 1 || bits > 16)
        refuse(operation, "Bits must be 1 to 16, got " + std::to_string(bits));
}

Cumulative histogram(const char* operation, int dimX, int dimY, int dimZ, const std::uint16_t* samples, int bits)
{
    checkBits(operation, bits);
    if (dimX < 0 || dimY < 0 || dimZ < 0)
        refuse(operation, "Negative dimension");
    const std::int64_t voxels = std::int64_t(dimX) * dimY * dimZ;
    if (voxels > 0 && !samples)
        refuse(operation, "No samples");
    // Counted over every 16-bit value; a value beyond the bits is refused
    // after the pass.
    return cumulate(operation, voxels, countSampleValues(samples, std::size_t(voxels)), bits);
}

void checkTableEnd(const char* operation, int bits, int umax)
{
    if (umax < 0)
        refuse(operation, "umax is negative: " + std::to_string(umax));
    if (bits >= 1 && bits <= 16 && std::size_t(umax) >= (std::size_t(1) << bits))
        refuse(operation, "umax " + std::to_string(umax) + " does not fit in " + std::to_string(bits) + " bits");
}

// Equalised position of value v; 0 for a value below the smallest present and
// for a volume of one value only.
std::int64_t position(const Cumulative& h, std::size_t v)
{
    if (h.cum[v] == 0 || h.voxels == h.first)
        return 0;
    const double q = double(h.cum[v] - h.first) / double(h.voxels - h.first);
    return std::int64_t(q * double(h.levels - 1));
}

// The map from every value 0..umax to its equalised position.
std::uint16_t* equalisationTable(const Cumulative& h, int umax)
{
    std::uint16_t* out = new std::uint16_t[std::size_t(umax) + 1];
    for (std::size_t v = 0; v <= std::size_t(umax); ++v)
        out[v] = std::uint16_t(position(h, v));
    return out;
}

} // namespace

std::vector<std::int64_t> countSampleValues(const std::uint16_t* samples, std::size_t count)
{
    // Two interleaved tables, so that runs of one value (the background) do
    // not wait on their own counts.
    const std::size_t all = std::size_t(1) << 16;
    std::vector<std::int64_t> even(all, 0), odd(all, 0);
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        ++even[samples[i]];
        ++odd[samples[i + 1]];
    }
    if (i < count)
        ++even[samples[i]];
    for (std::size_t v = 0; v < all; ++v)
        even[v] += odd[v];
    return even;
}

void equalizeHistogram(int dimX, int dimY, int dimZ, const std::uint16_t* samples, int bits, int umax,
                       std::uint16_t*& table)
{
    const char* op = "equalizeHistogram";
    checkTableEnd(op, bits, umax);
    table = equalisationTable(histogram(op, dimX, dimY, dimZ, samples, bits), umax);
}

void equalizeHistogramOfCounts(const std::vector<std::int64_t>& counts, int bits, int umax, std::uint16_t*& table)
{
    const char* op = "equalizeHistogram";
    checkTableEnd(op, bits, umax);
    checkBits(op, bits);
    std::int64_t voxels = 0;
    for (const std::int64_t count : counts)
        voxels += count;
    table = equalisationTable(cumulate(op, voxels, counts, bits), umax);
}

void equalizeSamples(const std::uint16_t* samples, std::size_t count, const std::uint16_t* table, std::size_t tableSize,
                     std::uint16_t* out)
{
    if (table == nullptr || tableSize == 0 || samples == nullptr) {
        std::fill(out, out + count, std::uint16_t(0));
        return;
    }
    const std::size_t last = tableSize - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t v = samples[i];
        out[i] = table[v < last ? v : last];
    }
}

void equalizedLogHistogram(int dimX, int dimY, int dimZ, const std::uint16_t* samples, int bits, std::uint32_t count,
                           float*& table, std::uint32_t& size)
{
    static int runningMaximum = 0;
    const char* op = "equalizedLogHistogram";
    const Cumulative h = histogram(op, dimX, dimY, dimZ, samples, bits);
    if (count > h.levels)
        refuse(op, "count " + std::to_string(count) + " exceeds 2^bits");
    float* out = new float[h.levels]();
    for (std::size_t j = 0; j < count; ++j)
        out[position(h, j)] = h.count[j] > 0 ? float(std::log(double(h.count[j]))) : 0.0f;
    for (std::size_t i = 0; i < h.levels; ++i)
        if (out[i] > float(runningMaximum))
            runningMaximum = int(out[i]);
    if (runningMaximum > 0)
        for (std::size_t i = 0; i < h.levels; ++i)
            out[i] /= float(runningMaximum);
    table = out;
    size = std::uint32_t(h.levels);
}
