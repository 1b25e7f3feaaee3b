#include "tovikPartialVolumeFill.h"

#include "Transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Samples handled together: their points, offsets and fractions are worked
// out side by side in vector lanes, then entered one by one.
const int kBlock = 64;

struct Block {
    alignas(64) int base[kBlock]; // offset of corner (x0, y0, z0)
    alignas(64) int upper[kBlock]; // offset from plane z0 to plane z1 (0 on the last plane)
    alignas(64) double fraction[3][kBlock]; // rx - x0, ry - y0, rz - z0
};

// Points, corner offsets and fractions of voxels x0 .. x0 + n - 1 of a row,
// all inside the reference (so every coordinate is at least 0 and its
// truncation is its integer part). The arithmetic is that of one sample at a
// time, in the same order.
inline __attribute__((always_inline)) void blockBody(const double start[3], const double step[3], int x0, int n, int Wr,
                                                     int WHr, int Dr, Block& b)
{
    const double sx = start[0], sy = start[1], sz = start[2];
    const double tx = step[0], ty = step[1], tz = step[2];
    for (int i = 0; i < n; ++i) {
        const double x = double(x0 + i);
        const double rx = sx + x * tx, ry = sy + x * ty, rz = sz + x * tz;
        const int ix = int(rx), iy = int(ry), iz = int(rz);
        b.base[i] = ix + Wr * iy + WHr * iz;
        b.upper[i] = iz + 1 < Dr ? WHr : 0;
        b.fraction[0][i] = rx - ix;
        b.fraction[1][i] = ry - iy;
        b.fraction[2][i] = rz - iz;
    }
}

using BlockFunction = void (*)(const double*, const double*, int, int, int, int, int, Block&);

void blockPlain(const double* start, const double* step, int x0, int n, int Wr, int WHr, int Dr, Block& b)
{
    blockBody(start, step, x0, n, Wr, WHr, Dr, b);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop compiled for wider vector units, chosen at run time. No
// fused multiply-add is formed (the file is compiled with contraction off),
// so every lane computes what the plain loop computes.
__attribute__((target("avx2"))) void blockAvx2(const double* start, const double* step, int x0, int n, int Wr, int WHr,
                                               int Dr, Block& b)
{
    blockBody(start, step, x0, n, Wr, WHr, Dr, b);
}

__attribute__((target("avx512f,avx512vl,avx512dq"))) void blockAvx512(const double* start, const double* step, int x0,
                                                                      int n, int Wr, int WHr, int Dr, Block& b)
{
    blockBody(start, step, x0, n, Wr, WHr, Dr, b);
}
#endif

BlockFunction chooseBlock()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return blockAvx512;
    if (__builtin_cpu_supports("avx2"))
        return blockAvx2;
#endif
    return blockPlain;
}

const BlockFunction kBlockFunction = chooseBlock();

// Two neighbouring one-byte bins, the first in the low byte.
inline unsigned pairAt(const std::uint8_t* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// The start of a row in reference voxels and its run inside the reference.
struct RowAhead {
    double start[3] = {0, 0, 0};
    int first = 0, last = -1;

    void find(const tovikPartialVolumeSlab& s, const double upper[3], int y, int z)
    {
        double mm[3];
        s.transform->transformPoint(0.0, y * s.floatingSpacing[1], z * s.floatingSpacing[2], mm[0], mm[1], mm[2]);
        for (int k = 0; k < 3; ++k)
            start[k] = mm[k] / s.referenceSpacing[k];
        insideRun(start, s.step, upper, s.W, first, last);
    }

    // A hint only: the four reference rows of the corners, every half line
    // along the run.
    template <typename Bin> void fetchCorners(const tovikPartialVolumeSlab& s, const Bin* ref) const
    {
        const long WHr = long(s.Wr) * s.Hr;
        const int stride = 32 / int(sizeof(Bin));
        for (int x = first; x <= last; x += stride) {
            const int ix = int(start[0] + x * s.step[0]);
            const int iy = int(start[1] + x * s.step[1]);
            const int iz = int(start[2] + x * s.step[2]);
            const Bin* p = ref + (ix + long(s.Wr) * iy + WHr * iz);
            const long upperPlane = iz + 1 < s.Dr ? WHr : 0;
            __builtin_prefetch(p);
            __builtin_prefetch(p + s.Wr);
            __builtin_prefetch(p + upperPlane);
            __builtin_prefetch(p + upperPlane + s.Wr);
        }
    }
};

// The bins of the eight corners of the cube at p, in the order of entry
// ((x0, y0), (x0, y1), (x1, y0), (x1, y1) of plane z0, then of the plane
// `upper` voxels further), and zero exactly when all eight are equal.
template <typename Bin>
inline unsigned readCorners(const Bin* p, int Wr, long upper, int& r0, int& r1, int& r2, int& r3, int& r4, int& r5,
                            int& r6, int& r7)
{
    r0 = p[0], r1 = p[Wr], r2 = p[1], r3 = p[Wr + 1];
    r4 = p[upper], r5 = p[upper + Wr], r6 = p[upper + 1], r7 = p[upper + Wr + 1];
    return unsigned((r0 ^ r1) | (r0 ^ r2) | (r0 ^ r3) | (r0 ^ r4) | (r0 ^ r5) | (r0 ^ r6) | (r0 ^ r7));
}

// One-byte bins: the corners x0 and x1 of a line are neighbours in memory
// and are read as one pair, four reads instead of eight.
template <>
inline unsigned readCorners<std::uint8_t>(const std::uint8_t* p, int Wr, long upper, int& r0, int& r1, int& r2, int& r3,
                                          int& r4, int& r5, int& r6, int& r7)
{
    const unsigned a = pairAt(p), b = pairAt(p + Wr), c = pairAt(p + upper), d = pairAt(p + upper + Wr);
    r0 = int(a & 0xFFu), r2 = int(a >> 8), r1 = int(b & 0xFFu), r3 = int(b >> 8);
    r4 = int(c & 0xFFu), r6 = int(c >> 8), r5 = int(d & 0xFFu), r7 = int(d >> 8);
    // All four pairs alike, and the two halves of one alike.
    return (a ^ b) | (a ^ c) | (a ^ d) | unsigned(r0 ^ r2);
}

// Cell (f, r) lies at f cellF + r cellR.
template <typename Bin, bool Transposed> void fillRows(const tovikPartialVolumeSlab& s, const Bin* ref)
{
    const int Wr = s.Wr, WHr = s.Wr * s.Hr;
    const long cellF = Transposed ? s.R : 1, cellR = Transposed ? 1 : s.F;
    const unsigned F = unsigned(s.F);
    const double upper[3] = {double(s.Wr - 2), double(s.Hr - 2), double(s.Dr - 1)};
    const BlockFunction block = kBlockFunction;
    // Held here: the stores into the histogram could otherwise be taken to
    // change the slab record, and its fields be read again every sample.
    double* const histogram = s.histogram;
    Block b;
    // In a uniform region (the background above all) all eight corners of a
    // sample, and those of the samples after it, fall into one cell; adding
    // each weight to memory would wait for the store of the one before. Such
    // a sample adds the sum of its weights, which is 1 (the weights are the
    // products of the axis weights, whose pairs sum to 1; on the last plane
    // the upper four are zero), so its weights need not be formed at all;
    // a run of such samples is summed in a register and stored when it ends.
    // `spare` stands in for the cell between runs.
    double spare = 0.0;
    double* runCell = &spare;
    double runSum = 0.0;
    // Each row's start and run are worked out one row ahead, and the
    // reference lines that row's corners will read are fetched while the
    // row before it is entered: its first reads then find them in the cache.
    RowAhead next;
    if (s.firstSlice <= s.lastSlice && s.H > 0)
        next.find(s, upper, 0, s.firstSlice);
    for (int z = s.firstSlice; z <= s.lastSlice; ++z) {
        for (int y = 0; y < s.H; ++y) {
            const int* row = s.floating + long(s.W) * (y + long(s.H) * z);
            const RowAhead here = next;
            const double* start = here.start;
            const int first = here.first, last = here.last;
            if (y + 1 < s.H)
                next.find(s, upper, y + 1, z);
            else if (z < s.lastSlice)
                next.find(s, upper, 0, z + 1);
            next.fetchCorners(s, ref);
            for (int xb = first; xb <= last; xb += kBlock) {
                const int n = std::min(kBlock, last - xb + 1);
                block(start, s.step, xb, n, Wr, WHr, s.Dr, b);
                const int* bins = row + xb;
                for (int i = 0; i < n; ++i) {
                    const unsigned f = unsigned(bins[i]);
                    if (f >= F)
                        continue;
                    int r0, r1, r2, r3, r4, r5, r6, r7;
                    const unsigned differ
                        = readCorners(ref + b.base[i], Wr, b.upper[i], r0, r1, r2, r3, r4, r5, r6, r7);
                    double* column = histogram + long(f) * cellF;
                    if (differ == 0) {
                        double* cell = column + r0 * cellR;
                        if (cell != runCell) {
                            *runCell = runSum;
                            runCell = cell;
                            runSum = *cell;
                        }
                        runSum += 1.0;
                        continue;
                    }
                    // The run ends here: its cell may be one of those below.
                    *runCell = runSum;
                    runCell = &spare;
                    // The weights 1 - |x0 - rx| and so on, each corner's the
                    // product of its x, y and z weights in that order.
                    const double wx1 = b.fraction[0][i], wx0 = 1 - wx1;
                    const double wy1 = b.fraction[1][i], wy0 = 1 - wy1;
                    const double wz1 = b.fraction[2][i], wz0 = 1 - wz1;
                    const double w00 = wx0 * wy0, w01 = wx0 * wy1, w10 = wx1 * wy0, w11 = wx1 * wy1;
                    column[r0 * cellR] += w00 * wz0;
                    column[r1 * cellR] += w01 * wz0;
                    column[r2 * cellR] += w10 * wz0;
                    column[r3 * cellR] += w11 * wz0;
                    column[r4 * cellR] += w00 * wz1;
                    column[r5 * cellR] += w01 * wz1;
                    column[r6 * cellR] += w10 * wz1;
                    column[r7 * cellR] += w11 * wz1;
                }
            }
        }
    }
    *runCell = runSum;
}

} // namespace

void insideRun(const double start[3], const double step[3], const double upper[3], int W, int& first, int& last)
{
    first = 0;
    last = -1;
    if (W <= 0)
        return;
    auto inside = [&](int x) {
        for (int k = 0; k < 3; ++k) {
            const double q = start[k] + x * step[k];
            if (!(q >= 0 && q <= upper[k]))
                return false;
        }
        return true;
    };
    // The bounds' arithmetic, a little widened for its rounding; a NaN bound
    // leaves the range as it is and the tests below settle it.
    double lo = 0.0, hi = W - 1.0;
    for (int k = 0; k < 3; ++k) {
        if (step[k] == 0.0) {
            if (!(start[k] >= 0 && start[k] <= upper[k]))
                return;
            continue;
        }
        double a = -start[k] / step[k], b = (upper[k] - start[k]) / step[k];
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    if (lo > hi + 4.0)
        return;
    int f = int(std::max(0.0, std::floor(lo) - 2.0));
    int l = int(std::min(W - 1.0, std::ceil(hi) + 2.0));
    while (f <= l && !inside(f))
        ++f;
    while (l >= f && !inside(l))
        --l;
    first = f;
    last = l;
}

bool fillPartialVolumeSlab(const tovikPartialVolumeSlab& s)
{
    // Offsets up to the last corner in 32 bits.
    const long long voxels = (long long)(s.Wr) * s.Hr * s.Dr;
    if (s.Wr < 2 || s.Hr < 2 || s.Dr < 1 || voxels + (long long)(s.Wr) * s.Hr >= INT_MAX)
        return false;
    if (s.referenceBytes)
        s.transposed ? fillRows<std::uint8_t, true>(s, s.referenceBytes)
                     : fillRows<std::uint8_t, false>(s, s.referenceBytes);
    else if (s.referenceShorts)
        s.transposed ? fillRows<std::uint16_t, true>(s, s.referenceShorts)
                     : fillRows<std::uint16_t, false>(s, s.referenceShorts);
    else
        return false;
    return true;
}
