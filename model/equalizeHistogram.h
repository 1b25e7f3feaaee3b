#ifndef EQUALIZEHISTOGRAM_H
#define EQUALIZEHISTOGRAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Histogram equalisation of a volume's samples.

// The number of samples of each 16-bit value (65536 entries) among the
// `count` samples.
std::vector<std::int64_t> countSampleValues(const std::uint16_t* samples, std::size_t count);

// Allocates (new std::uint16_t[umax + 1]) and stores in `table` the map from
// every raw value 0..umax to its equalised value in 0..2^bits - 1; the caller
// owns the table. With N voxels, cum[] the cumulative histogram and c the
// count of the smallest value present:
//     table[v] = trunc((cum[v] - c) / (N - c) x (2^bits - 1)),  0 where cum[v] = 0.
// The smallest value present maps to 0, the largest to 2^bits - 1, an absent
// value takes the entry of the nearest present value below it. A constant
// volume (N == c) gives a table of zeros; so does an empty one.
//
// `samples`: dimX x dimY x dimZ values, x fastest. Throws std::invalid_argument
// ("equalizeHistogram -> ...") when bits is outside 1..16, umax is negative or
// not below 2^bits, a dimension is negative, samples are missing, or a sample
// is not below 2^bits; `table` is then untouched.
void equalizeHistogram(int dimX, int dimY, int dimZ, const std::uint16_t* samples, int bits, int umax,
                       std::uint16_t*& table);

// The same table from the samples' counts as countSampleValues gives them
// (a count of the samples' values that serves other ends too), with the
// same checks.
void equalizeHistogramOfCounts(const std::vector<std::int64_t>& counts, int bits, int umax, std::uint16_t*& table);

// The samples' equalised values: out[i] = table[samples[i]] for `count`
// samples, a sample beyond the table taking its last entry; zeros when there
// is no table (tableSize 0) or no samples. out holds count values.
void equalizeSamples(const std::uint16_t* samples, std::size_t count, const std::uint16_t* table, std::size_t tableSize,
                     std::uint16_t* out);

// Log-histogram over equalised positions: a float table of 2^bits entries
// (new float[]) where the entry at the equalised position of each value
// j < count holds ln(count of j) (0 for an absent value; a later value
// overwrites an earlier one at the same position), divided by a process-wide
// running maximum (an integer raised to the whole part of any larger entry;
// while it is 0 the entries are left undivided). Stores the table and 2^bits
// in `table` and `size`; the caller owns the table. Same argument checks as
// equalizeHistogram, with count at most 2^bits. GUI thread only.
void equalizedLogHistogram(int dimX, int dimY, int dimZ, const std::uint16_t* samples, int bits, std::uint32_t count,
                           float*& table, std::uint32_t& size);

#endif
