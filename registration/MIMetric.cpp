#include "MIMetric.h"

#include "RegistrationParameters.h"
#include "tovikPartialVolumeFill.h"
#include "tovikSlabRule.h"
#include "Transform.h"
#include "tovikTrilinearSampling.h"
#include "tovikWorkerPool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

using cimg_library::CImg;

namespace {

const double kPi = 3.141592653589793;

// Hann window across slices, over |t| < 2.
inline double hann(double t)
{
    return std::fabs(t) < 2.0 ? (std::cos(kPi * t / 2.0) + 1.0) / 4.0 : 0.0;
}

// What the filling of one slab reads, and the histogram it writes.
struct Sampling {
    const int* reference;
    // The reference bins in one byte or two a voxel when they fit (null
    // otherwise): the partial-volume filling reads eight neighbours a sample
    // from all over the reference, and the smaller copy stays in the caches.
    const std::uint8_t* referenceBytes;
    const std::uint16_t* referenceShorts;
    int Wr, Hr, Dr;
    long WHr;
    int F, R;
    double* histogram;
    const RegistrationImage<int>* floating;
    const Transform* transform;
    const GradientWeighting* weighting;
    int firstSlice, lastSlice;
    double spacing[3]; // reference spacing
    double stepMm[3]; // reference millimetres per floating voxel along a row
    double step[3]; // the same in reference voxels
};

// Calls voxel(f, q) for every floating voxel of the slab whose bin f is one
// of the histogram's and whose reference point q (in reference voxels)
// passes inside(q), and adds the voxel's gradient weight when Weighted. The
// reference point of voxel x of a row is start + x step, monotonic in x in
// each coordinate, and inside() bounds each coordinate: the voxels that pass
// form one run of the row, found from both ends with the same test.
template <bool Weighted, typename Inside, typename Voxel>
void forEachVoxel(const Sampling& s, double& weightSum, Inside inside, Voxel voxel)
{
    const RegistrationImage<int>& floating = *s.floating;
    const int W = floating.width(), H = floating.height();
    const double fsx = floating.spacing[0], fsy = floating.spacing[1], fsz = floating.spacing[2];
    const double* step = s.step;
    for (int z = s.firstSlice; z <= s.lastSlice; ++z) {
        for (int y = 0; y < H; ++y) {
            const int* row = floating.data(0, y, z);
            double startMm[3];
            s.transform->transformPoint(0.0, y * fsy, z * fsz, startMm[0], startMm[1], startMm[2]);
            const double start[3] = {startMm[0] / s.spacing[0], startMm[1] / s.spacing[1], startMm[2] / s.spacing[2]};
            auto pointAt = [&](int x, double q[3]) {
                for (int k = 0; k < 3; ++k)
                    q[k] = start[k] + x * step[k];
            };
            auto insideAt = [&](int x) {
                double q[3];
                pointAt(x, q);
                return inside(q);
            };
            int first = 0;
            while (first < W && !insideAt(first))
                ++first;
            int last = W - 1;
            while (last > first && !insideAt(last))
                --last;
            for (int x = first; x <= last; ++x) {
                const int f = row[x];
                if (f < 0 || f >= s.F)
                    continue;
                double q[3];
                pointAt(x, q);
                voxel(f, q);
                if (Weighted) {
                    const double a[3] = {x * fsx, y * fsy, z * fsz};
                    const double qMm[3]
                        = {startMm[0] + x * s.stepMm[0], startMm[1] + x * s.stepMm[1], startMm[2] + x * s.stepMm[2]};
                    weightSum += s.weighting->weightAt(a, qMm);
                }
            }
        }
    }
}

// Partial volume: the eight reference neighbours of the point, each with
// its trilinear weight (four on the last slice).
//
// In a uniform region (the background above all) all neighbours of a voxel,
// and those of the voxels after it, fall into one cell, and adding each
// weight to memory would wait for the store of the one before. Such a run of
// voxels is summed in a register and stored when the run ends: every cell
// still receives the same additions in the same order, so it holds the same
// sum. Voxels whose neighbours differ add to memory directly.
template <bool Weighted, typename Bin> void fillPartialVolume(const Sampling& s, const Bin* ref, double& weightSum)
{
    const int Wr = s.Wr, Hr = s.Hr, Dr = s.Dr, R = s.R;
    const long F = s.F, WHr = s.WHr;
    // The cell of the current uniform run and its running sum; `spare` stands
    // in for the cell between runs.
    double spare = 0.0;
    double* runCell = &spare;
    double runSum = 0.0;
    auto inside = [&](const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        return rx >= 0 && rx <= Wr - 2 && ry >= 0 && ry <= Hr - 2 && rz >= 0 && rz <= Dr - 1;
    };
    auto voxel = [&](int f, const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        const int x0 = int(rx), y0 = int(ry), z0 = int(rz);
        // 1 - |x0 - rx| and 1 - |x0 + 1 - rx| for x0 <= rx < x0 + 1.
        const double wx1 = rx - x0, wx0 = 1 - wx1;
        const double wy1 = ry - y0, wy0 = 1 - wy1;
        const double wz1 = rz - z0, wz0 = 1 - wz1;
        double* column = s.histogram + f;
        const Bin* n = ref + (x0 + long(Wr) * y0 + WHr * z0);
        const bool twoSlices = z0 + 1 < Dr;
        const int r = n[0];
        // The upper slice is read only when it exists.
        int differ = (r ^ n[Wr]) | (r ^ n[1]) | (r ^ n[Wr + 1]);
        if (twoSlices)
            differ |= (r ^ n[WHr]) | (r ^ n[WHr + Wr]) | (r ^ n[WHr + 1]) | (r ^ n[WHr + Wr + 1]);
        if (differ == 0 && r >= 0 && r < R) {
            double* cell = column + F * r;
            if (cell != runCell) {
                *runCell = runSum;
                runCell = cell;
                runSum = *cell;
            }
            runSum += wx0 * wy0 * wz0;
            runSum += wx0 * wy1 * wz0;
            runSum += wx1 * wy0 * wz0;
            runSum += wx1 * wy1 * wz0;
            if (twoSlices) {
                runSum += wx0 * wy0 * wz1;
                runSum += wx0 * wy1 * wz1;
                runSum += wx1 * wy0 * wz1;
                runSum += wx1 * wy1 * wz1;
            }
            return;
        }
        // The run ends here: its cell may be one of those added to below.
        *runCell = runSum;
        runCell = &spare;
        // A reference value outside the bins (an image that was not
        // prepared) is skipped.
        auto enter = [&](long offset, double w) {
            const int rn = n[offset];
            if (rn >= 0 && rn < R)
                column[F * rn] += w;
        };
        enter(0, wx0 * wy0 * wz0);
        enter(Wr, wx0 * wy1 * wz0);
        enter(1, wx1 * wy0 * wz0);
        enter(Wr + 1, wx1 * wy1 * wz0);
        if (twoSlices) {
            enter(WHr, wx0 * wy0 * wz1);
            enter(WHr + Wr, wx0 * wy1 * wz1);
            enter(WHr + 1, wx1 * wy0 * wz1);
            enter(WHr + Wr + 1, wx1 * wy1 * wz1);
        }
    };
    forEachVoxel<Weighted>(s, weightSum, inside, voxel);
    *runCell = runSum;
}

// Partial volume with a Hann window across slices: two neighbours in x and
// y, up to four slices in z.
template <bool Weighted> void fillHannPartialVolume(const Sampling& s, double& weightSum)
{
    const int* ref = s.reference;
    const int Wr = s.Wr, Hr = s.Hr, Dr = s.Dr, R = s.R;
    const long F = s.F, WHr = s.WHr;
    auto inside = [&](const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        return rx >= 0 && ry >= 0 && rz >= 0 && std::floor(rx) < Wr && std::floor(ry) < Hr && std::floor(rz) < Dr;
    };
    auto voxel = [&](int f, const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        const int x0 = int(std::floor(rx)), y0 = int(std::floor(ry)), z0 = int(std::floor(rz));
        double* column = s.histogram + f;
        for (int l = x0; l <= x0 + 1 && l < Wr; ++l) {
            const double wl = 1 - std::fabs(l - rx);
            for (int m = y0; m <= y0 + 1 && m < Hr; ++m) {
                const double wm = 1 - std::fabs(m - ry);
                for (int n = std::max(z0 - 1, 0); n <= z0 + 2 && n < Dr; ++n) {
                    const double w = wm * wl * hann(n - rz);
                    const int r = ref[l + long(Wr) * m + WHr * n];
                    if (r >= 0 && r < R)
                        column[F * r] += w;
                }
            }
        }
    };
    forEachVoxel<Weighted>(s, weightSum, inside, voxel);
}

// Trilinear intensity: one count at the bin of the interpolated value.
template <bool Weighted> void fillTrilinear(const Sampling& s, double& weightSum)
{
    const int* ref = s.reference;
    const int Wr = s.Wr, Hr = s.Hr, Dr = s.Dr, R = s.R;
    const long F = s.F;
    auto inside = [&](const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        return rx >= 0 && rx <= Wr - 1 && ry >= 0 && ry <= Hr - 1 && rz >= 0 && rz <= Dr - 1;
    };
    auto voxel = [&](int f, const double* q) {
        const double rx = q[0], ry = q[1], rz = q[2];
        const int r = int(trilinearClamped(ref, Wr, Hr, Dr, float(rx), float(ry), float(rz)));
        if (r >= 0 && r < R)
            s.histogram[f + F * r] += 1.0;
    };
    forEachVoxel<Weighted>(s, weightSum, inside, voxel);
}

} // namespace

MIMetric::MIMetric()
{
    resizeTables();
}

MIMetric::~MIMetric() = default;

void MIMetric::resizeTables()
{
    const unsigned F = unsigned(std::max(m_floatingBins, 1));
    const unsigned R = unsigned(std::max(m_referenceBins, 1));
    m_jointHistogram.assign(F, R, 1, 1, 0.0);
    m_probabilities.assign(F, R, 1, 1, 0.0);
    m_floatingMarginal.assign(F, 0.0);
    m_referenceMarginal.assign(R, 0.0);
    for (auto* table : {&m_I1fR, &m_I2fR, &m_I3fR})
        table->assign(F, 0.0);
    for (auto* table : {&m_I1rF, &m_I2rF, &m_I3rF})
        table->assign(R, 0.0);
}

void MIMetric::configure(const RegistrationParameters& parameters)
{
    m_referenceBins = std::max(parameters.getReferenceBins(), 1);
    m_floatingBins = std::max(parameters.getFloatingBins(), 1);
    m_threadCount = std::max(parameters.getThreadCount(), 1);
    m_gradientWeightingOn = parameters.getGradientWeighting();
    m_samplingFactor = parameters.getSamplingFactor();
    if (m_gradientWeightingOn) {
        m_weighting.configure(parameters);
    } else {
        m_weighting.disable();
    }
    const std::string& name = parameters.getInterpolationName();
    if (name == "TRI")
        m_interpolation = Trilinear;
    else if (name == "HPV")
        m_interpolation = HannPartialVolume;
    else
        m_interpolation = PartialVolume;
    resizeTables();
}

void MIMetric::resample(RegistrationImage<int>& image, double factor, tovikWorkerPool* pool)
{
    const int W = image.width(), H = image.height(), D = image.depth();
    const int nx = int(std::floor(factor * W));
    const int ny = int(std::floor(factor * H));
    const int nz = int(std::floor(factor * D));
    if (nx <= 0 || ny <= 0 || nz <= 0) {
        image.assign();
        return;
    }
    if (nx != W || ny != H || nz != D || image.spectrum() != 1) {
        // Coordinates of the new voxels in the old grid: first and last
        // centres coincide.
        const double stepX = nx > 1 ? double(W - 1) / double(nx - 1) : 0.0;
        const double stepY = ny > 1 ? double(H - 1) / double(ny - 1) : 0.0;
        const double stepZ = nz > 1 ? double(D - 1) / double(nz - 1) : 0.0;
        // Every voxel is written below.
        CImg<int> out(unsigned(nx), unsigned(ny), unsigned(nz), 1);
        const int* src = image.data();
        const long wh = long(W) * H;
        runInBands(pool, nz, [&](int, long firstSlice, long endSlice) {
            for (int k = int(firstSlice); k < int(endSlice); ++k) {
                const double fz = std::min(k * stepZ, double(D - 1));
                const int z0 = int(fz), z1 = std::min(z0 + 1, D - 1);
                const double tz = fz - z0;
                for (int j = 0; j < ny; ++j) {
                    const double fy = std::min(j * stepY, double(H - 1));
                    const int y0 = int(fy), y1 = std::min(y0 + 1, H - 1);
                    const double ty = fy - y0;
                    for (int i = 0; i < nx; ++i) {
                        const double fx = std::min(i * stepX, double(W - 1));
                        const int x0 = int(fx), x1 = std::min(x0 + 1, W - 1);
                        const double tx = fx - x0;
                        auto at = [&](int x, int y, int z) { return double(src[x + W * y + wh * z]); };
                        const double c00 = at(x0, y0, z0) + tx * (at(x1, y0, z0) - at(x0, y0, z0));
                        const double c10 = at(x0, y1, z0) + tx * (at(x1, y1, z0) - at(x0, y1, z0));
                        const double c01 = at(x0, y0, z1) + tx * (at(x1, y0, z1) - at(x0, y0, z1));
                        const double c11 = at(x0, y1, z1) + tx * (at(x1, y1, z1) - at(x0, y1, z1));
                        const double c0 = c00 + ty * (c10 - c00);
                        const double c1 = c01 + ty * (c11 - c01);
                        out(i, j, k) = int(std::lround(c0 + tz * (c1 - c0)));
                    }
                }
            }
        });
        image.CImg<int>::operator=(std::move(out));
    }
    if (nx > 1)
        image.spacing[0] *= double(W - 1) / double(nx - 1);
    if (ny > 1)
        image.spacing[1] *= double(H - 1) / double(ny - 1);
    if (nz > 1)
        image.spacing[2] *= double(D - 1) / double(nz - 1);
}

void MIMetric::prepareImages(RegistrationImage<int>& reference, RegistrationImage<int>& floating)
{
    tovikWorkerPool* pool = sharedPool();
    if (m_samplingFactor != 1.0)
        resample(floating, m_samplingFactor, pool);
    rescaleToBins(reference, m_referenceBins, pool);
    rescaleToBins(floating, m_floatingBins, pool);
    m_weighting.prepare(reference, floating);
    imagesChanged();
}

void MIMetric::compactReference(const RegistrationImage<int>& reference, tovikWorkerPool* pool) const
{
    if (m_interpolation != PartialVolume || m_referenceBins > 65536) {
        m_referenceBytes.clear();
        m_referenceShorts.clear();
        m_compactSource = nullptr;
        return;
    }
    // The level images stay as they are from one evaluation to the next:
    // the copy of the last one is kept while the image, its size and the
    // bins are those it was made from.
    const long count = long(reference.size());
    const int* in = reference.data();
    if (m_compactSource == in && m_compactVersion == m_imagesVersion && m_compactCount == count
        && m_compactBins == m_referenceBins && m_compactWidth == reference.width()
        && m_compactHeight == reference.height())
        return;
    m_compactSource = in;
    m_compactVersion = m_imagesVersion;
    m_compactCount = count;
    m_compactBins = m_referenceBins;
    m_compactWidth = reference.width();
    m_compactHeight = reference.height();
    const bool bytes = m_referenceBins <= 256;
    // Every element is written below: a copy of the same size as the last
    // evaluation's is reused as it stands, with no clearing first.
    if (bytes) {
        m_referenceShorts.clear();
        m_referenceBytes.resize(size_t(count));
    } else {
        m_referenceBytes.clear();
        m_referenceShorts.resize(size_t(count));
    }
    // Copied in bands; a band with a value outside the bins voids the copy.
    std::vector<char> outside(size_t(bandCount(pool, count)), 0);
    const unsigned R = unsigned(m_referenceBins);
    runInBands(pool, count, [&](int band, long begin, long end) {
        unsigned any = 0;
        if (bytes) {
            std::uint8_t* out = m_referenceBytes.data();
            for (long i = begin; i < end; ++i) {
                const unsigned v = unsigned(in[i]);
                any |= v >= R ? 1u : 0u;
                out[i] = std::uint8_t(v);
            }
        } else {
            std::uint16_t* out = m_referenceShorts.data();
            for (long i = begin; i < end; ++i) {
                const unsigned v = unsigned(in[i]);
                any |= v >= R ? 1u : 0u;
                out[i] = std::uint16_t(v);
            }
        }
        outside[size_t(band)] = char(any);
    });
    if (std::find(outside.begin(), outside.end(), char(1)) != outside.end()) {
        m_referenceBytes.clear();
        m_referenceShorts.clear();
    }
}

void MIMetric::accumulateHistogram(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                                   const Transform& transform, int firstSlice, int lastSlice, CImg<double>& histogram,
                                   double& gradientSum, bool transposed) const
{
    compactReference(reference, nullptr);
    fillSlab(reference, floating, transform, firstSlice, lastSlice, histogram, gradientSum, transposed);
}

bool MIMetric::fillsFast() const
{
    return m_interpolation == PartialVolume && !m_weighting.isEnabled()
        && (!m_referenceBytes.empty() || !m_referenceShorts.empty());
}

void MIMetric::fillSlab(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                        const Transform& transform, int firstSlice, int lastSlice, CImg<double>& histogram,
                        double& gradientSum, bool transposed) const
{
    if (fillsFast()) {
        tovikPartialVolumeSlab slab;
        slab.referenceBytes = m_referenceBytes.empty() ? nullptr : m_referenceBytes.data();
        slab.referenceShorts = m_referenceShorts.empty() ? nullptr : m_referenceShorts.data();
        slab.Wr = reference.width();
        slab.Hr = reference.height();
        slab.Dr = reference.depth();
        slab.F = m_floatingBins;
        slab.R = m_referenceBins;
        slab.histogram = histogram.data();
        slab.transposed = transposed;
        slab.floating = floating.data();
        slab.W = floating.width();
        slab.H = floating.height();
        slab.firstSlice = firstSlice;
        slab.lastSlice = lastSlice;
        slab.transform = &transform;
        double o[3], e[3];
        transform.transformPoint(0.0, 0.0, 0.0, o[0], o[1], o[2]);
        transform.transformPoint(floating.spacing[0], 0.0, 0.0, e[0], e[1], e[2]);
        for (int k = 0; k < 3; ++k) {
            slab.floatingSpacing[k] = floating.spacing[k];
            slab.referenceSpacing[k] = reference.spacing[k];
            slab.step[k] = (e[k] - o[k]) / reference.spacing[k];
        }
        if (fillPartialVolumeSlab(slab))
            return;
    }
    if (transposed)
        throw std::logic_error("MIMetric::fillSlab -> the general filling has no transposed histogram");
    Sampling s;
    s.reference = reference.data();
    s.referenceBytes = m_referenceBytes.empty() ? nullptr : m_referenceBytes.data();
    s.referenceShorts = m_referenceShorts.empty() ? nullptr : m_referenceShorts.data();
    s.Wr = reference.width();
    s.Hr = reference.height();
    s.Dr = reference.depth();
    s.WHr = long(s.Wr) * s.Hr;
    s.F = m_floatingBins;
    s.R = m_referenceBins;
    s.histogram = histogram.data();
    s.floating = &floating;
    s.transform = &transform;
    s.weighting = &m_weighting;
    s.firstSlice = firstSlice;
    s.lastSlice = lastSlice;

    // The transform is affine: along a row the reference point moves by a
    // fixed step per floating voxel. Each row starts from the transform
    // itself and a sample is its start plus x steps, so no error builds up
    // along the row (the values agree with mapping every voxel on its own to
    // within rounding).
    double o[3], e[3];
    transform.transformPoint(0.0, 0.0, 0.0, o[0], o[1], o[2]);
    transform.transformPoint(floating.spacing[0], 0.0, 0.0, e[0], e[1], e[2]);
    const double referenceSpacing[3] = {reference.spacing[0], reference.spacing[1], reference.spacing[2]};
    for (int k = 0; k < 3; ++k) {
        s.stepMm[k] = e[k] - o[k];
        s.step[k] = s.stepMm[k] / referenceSpacing[k];
        s.spacing[k] = referenceSpacing[k];
    }

    // Summed in a local so that slabs running side by side never write to
    // neighbouring sums in the inner loop.
    double weightSum = gradientSum;
    const bool weighted = m_weighting.isEnabled();
    if (m_interpolation == PartialVolume) {
        if (s.referenceBytes)
            weighted ? fillPartialVolume<true>(s, s.referenceBytes, weightSum)
                     : fillPartialVolume<false>(s, s.referenceBytes, weightSum);
        else if (s.referenceShorts)
            weighted ? fillPartialVolume<true>(s, s.referenceShorts, weightSum)
                     : fillPartialVolume<false>(s, s.referenceShorts, weightSum);
        else
            weighted ? fillPartialVolume<true>(s, s.reference, weightSum)
                     : fillPartialVolume<false>(s, s.reference, weightSum);
    } else if (m_interpolation == HannPartialVolume)
        weighted ? fillHannPartialVolume<true>(s, weightSum) : fillHannPartialVolume<false>(s, weightSum);
    else
        weighted ? fillTrilinear<true>(s, weightSum) : fillTrilinear<false>(s, weightSum);
    gradientSum = weightSum;
}

void* MIMetric::histogramThreadEntry(void* argument)
{
    std::unique_ptr<HistogramTask> task(static_cast<HistogramTask*>(argument));
    task->metric->accumulateHistogram(*task->reference, *task->floating, *task->transform, task->firstSlice,
                                      task->lastSlice, *task->privateHistogram, *task->gradientSum, task->transposed);
    return nullptr;
}

namespace {

// Adds the private histograms of the slabs into columns [begin, end) of the
// joint histogram (cell (f, r) at f + F r), each cell the sum of the slabs
// in slab order from 0, and clears what it read. A private histogram keeps
// cell (f, r) at r + R f when `transposed`, at f + F r otherwise.
//
// The transposed histograms are read in tiles of 8 x 8 cells, a cache line
// of each of eight floating bins, and the joint written a line of each of
// eight reference bins at a time. A line of a slab that holds only zeros
// is neither added (adding +0 leaves every sum as it is) nor cleared: most
// of a slab's histogram is never touched, and its lines then stay in the
// cache of the thread that fills it.
void mergeColumns(double* const* parts, int slabs, int F, int R, bool transposed, int begin, int end, double* joint)
{
    if (!transposed) {
        for (long r = 0; r < R; ++r)
            for (long c = begin + long(F) * r; c < end + long(F) * r; ++c) {
                double v = 0.0;
                for (int i = 0; i < slabs; ++i) {
                    v += parts[i][c];
                    parts[i][c] = 0.0;
                }
                joint[c] = v;
            }
        return;
    }
    for (int fb = begin; fb < end; fb += 8) {
        const int fn = std::min(8, end - fb);
        for (int rb = 0; rb < R; rb += 8) {
            const int rn = std::min(8, R - rb);
            double v[8][8];
            for (int a = 0; a < 8; ++a)
                for (int k = 0; k < 8; ++k)
                    v[a][k] = 0.0;
            for (int i = 0; i < slabs; ++i)
                for (int a = 0; a < fn; ++a) {
                    double* line = parts[i] + rb + long(R) * (fb + a);
                    std::uint64_t bits = 0;
                    for (int k = 0; k < rn; ++k) {
                        std::uint64_t b;
                        std::memcpy(&b, line + k, sizeof b);
                        bits |= b;
                    }
                    if (bits == 0)
                        continue;
                    for (int k = 0; k < rn; ++k) {
                        v[a][k] += line[k];
                        line[k] = 0.0;
                    }
                }
            for (int k = 0; k < rn; ++k)
                for (int a = 0; a < fn; ++a)
                    joint[fb + a + long(F) * (rb + k)] = v[a][k];
        }
    }
}

// Columns of band `band` of `bands` for the merge: whole tiles of eight.
void columnBand(int F, int band, int bands, int& begin, int& end)
{
    const int tiles = (F + 7) / 8;
    begin = std::min(F, 8 * int(long(tiles) * band / bands));
    end = std::min(F, 8 * int(long(tiles) * (band + 1) / bands));
}

} // namespace

void MIMetric::accumulateHistogramThreaded(const RegistrationImage<int>& reference,
                                           const RegistrationImage<int>& floating, const Transform& transform,
                                           CImg<double>& jointHistogram, double& meanGradientWeight) const
{
    const int D = floating.depth();
    const int T = slabThreadCount(D, m_threadCount);
    const unsigned F = unsigned(m_floatingBins), R = unsigned(m_referenceBins);
    // Threads and histograms are kept from one evaluation to the next.
    tovikWorkerPool& pool = workerPool();
    compactReference(reference, &pool);
    if (m_privateHistograms.size() < size_t(T))
        m_privateHistograms.resize(size_t(T));
    m_gradientSums.assign(size_t(T), 0.0);
    for (int i = 0; i < T; ++i) {
        CImg<double>& h = m_privateHistograms[size_t(i)];
        if (h.width() != int(F) || h.height() != int(R) || h.depth() != 1 || h.spectrum() != 1) {
            h.assign(F, R, 1, 1);
            m_privateHistogramsZero = false;
        }
    }
    if (jointHistogram.width() != int(F) || jointHistogram.height() != int(R) || jointHistogram.depth() != 1
        || jointHistogram.spectrum() != 1)
        jointHistogram.assign(F, R, 1, 1);
    // The merge below leaves every histogram it read at zero; only when a
    // merge did not run (a new size, an error) does each worker clear its own
    // histogram first, in parallel, the pages staying with that thread.
    const bool clear = !m_privateHistogramsZero;
    m_privateHistogramsZero = false;
    // The fast filling keeps its private histograms transposed (cell (f, r)
    // at r + R f), so that the corners of a sample, whose bins are mostly
    // close, share cache lines; the merge turns them back.
    const bool transposed = fillsFast();
    std::vector<double*> parts(static_cast<size_t>(T));
    for (int i = 0; i < T; ++i)
        parts[size_t(i)] = m_privateHistograms[size_t(i)].data();
    double* joint = jointHistogram.data();
    // One run of the pool: the slabs, then the merge in bands of floating
    // bins (every cell still the sum of the slabs in slab order, whatever
    // band it falls in). A thread that finishes
    // its slab early takes a band of the merge and starts it the moment the
    // last slab is done.
    const int bands = std::max(1, std::min(pool.threadCount(), (int(F) + 7) / 8));
    int counts[tovikWorkerPool::kMaxPhases] = {T, bands};
    const int phases = 2;
    // How long the slowest slab took in the last evaluation of these images
    // tells the pool when the merge will start.
    using Clock = std::chrono::steady_clock;
    const bool sameSlabs = T > 0 && m_timedFloating != nullptr && m_timedFloating == floating.data()
        && m_timedVersion == m_imagesVersion && m_slabTimes.size() == size_t(T);
    const Clock::duration expected
        = sameSlabs ? *std::max_element(m_slabTimes.begin(), m_slabTimes.end()) : Clock::duration::zero();
    m_slabTimes.assign(size_t(T), Clock::duration::zero());
    m_timedFloating = nullptr;
    auto task = [&](int phase, int i) {
        if (phase == 0) {
            const Clock::time_point begin = Clock::now();
            CImg<double>& h = m_privateHistograms[size_t(i)];
            if (clear)
                h.fill(0.0);
            auto* slabTask = new HistogramTask;
            slabTask->setSlab(i, reference, floating, transform, m_threadCount);
            slabTask->metric = this;
            slabTask->privateHistogram = &h;
            slabTask->gradientSum = &m_gradientSums[size_t(i)];
            slabTask->transposed = transposed;
            histogramThreadEntry(slabTask);
            m_slabTimes[size_t(i)] = Clock::now() - begin;
        } else {
            int begin = 0, end = 0;
            columnBand(int(F), i, bands, begin, end);
            mergeColumns(parts.data(), T, int(F), int(R), transposed, begin, end, joint);
        }
    };
    pool.runPhases(counts, phases, task, expected);
    m_timedFloating = floating.data();
    m_timedVersion = m_imagesVersion;
    m_privateHistogramsZero = true;
    double sum = 0.0;
    for (int i = 0; i < T; ++i)
        sum += m_gradientSums[size_t(i)];
    const double voxels = double(floating.size());
    meanGradientWeight = voxels > 0 ? sum / voxels : 0.0;
}

tovikWorkerPool& MIMetric::workerPool() const
{
    if (!m_pool || m_poolSize != m_threadCount) {
        m_pool.reset(new tovikWorkerPool(m_threadCount));
        m_poolSize = m_threadCount;
    }
    return *m_pool;
}

void MIMetric::accumulate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                          const Transform& transform)
{
    if (m_threadCount < 2) {
        m_jointHistogram.assign(unsigned(m_floatingBins), unsigned(m_referenceBins), 1, 1, 0.0);
        double sum = 0.0;
        accumulateHistogram(reference, floating, transform, 0, floating.depth() - 1, m_jointHistogram, sum);
        const double voxels = double(floating.size());
        m_meanGradientWeight = voxels > 0 ? sum / voxels : 0.0;
    } else {
        accumulateHistogramThreaded(reference, floating, transform, m_jointHistogram, m_meanGradientWeight);
    }
    if (!m_probabilities.is_sameXYZC(m_jointHistogram))
        m_probabilities.assign(unsigned(m_jointHistogram.width()), unsigned(m_jointHistogram.height()),
                               unsigned(m_jointHistogram.depth()), unsigned(m_jointHistogram.spectrum()));
    const double total = m_jointHistogram.sum();
    if (!(total > 0.0)) {
        m_probabilities.fill(0.0); // nothing sampled: no information
        return;
    }
    // Every cell divided on its own: the bands give the same quotients.
    const long cells = long(m_jointHistogram.size());
    const int bands = workerPool().threadCount();
    const double* h = m_jointHistogram.data();
    double* p = m_probabilities.data();
    auto divide = [&](int band) {
        const long begin = cells * band / bands, end = cells * (band + 1) / bands;
        for (long c = begin; c < end; ++c)
            p[c] = h[c] / total;
    };
    workerPool().run(bands, divide);
}

namespace {

// Sums of rows [begin, end) of `table` (F columns) into pR, each a running
// sum in cell order; four rows side by side, so that the additions of one
// row do not wait for each other.
void rowSums(const double* table, int F, int begin, int end, double* pR)
{
    int r = begin;
    for (; r + 4 <= end; r += 4) {
        const double* row = table + long(F) * r;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int f = 0; f < F; ++f) {
            s0 += row[f];
            s1 += row[f + F];
            s2 += row[f + 2 * F];
            s3 += row[f + 3 * F];
        }
        pR[r] = s0;
        pR[r + 1] = s1;
        pR[r + 2] = s2;
        pR[r + 3] = s3;
    }
    for (; r < end; ++r) {
        const double* row = table + long(F) * r;
        double s = 0.0;
        for (int f = 0; f < F; ++f)
            s += row[f];
        pR[r] = s;
    }
}

// Adds columns [begin, end) of `table` (F columns, R rows) into pF, row by
// row: each a running sum in cell order.
void columnSums(const double* table, int F, int R, int begin, int end, double* pF)
{
    for (int r = 0; r < R; ++r) {
        const double* row = table + long(F) * r;
        for (int f = begin; f < end; ++f)
            pF[f] += row[f];
    }
}

// The terms p log2(p / pF / pR) of floating bins [begin, end) in the order
// of the information sum, written to `out` (room for every cell of the
// band) through a plain pointer, so that the loop holds its bounds and
// tables in registers; returns their count.
size_t informationTerms(const double* probabilities, const double* pFs, const double* pR, int F, int R, int begin,
                        int end, double* out)
{
    size_t n = 0;
    for (int f = begin; f < end; ++f) {
        const double pF = pFs[f];
        if (!(pF > 1e-5))
            continue;
        const double* column = probabilities + f;
        for (int r = 0; r < R; ++r) {
            const double p = column[long(F) * r];
            if (pR[r] > 1e-5 && p > 1e-5)
                out[n++] = p * std::log2((p / pF) / pR[r]);
        }
    }
    return n;
}

} // namespace

void MIMetric::computeMarginals(const CImg<double>& table)
{
    const int F = m_floatingBins, R = m_referenceBins;
    m_floatingMarginal.assign(size_t(F), 0.0);
    m_referenceMarginal.assign(size_t(R), 0.0);
    const double* t = table.data();
    double* pF = m_floatingMarginal.data();
    double* pR = m_referenceMarginal.data();
    // Tasks [0, bands) sum bands of rows, [bands, 2 bands) bands of columns.
    // Each marginal is still one running sum over its row or column in cell
    // order; four rows are summed side by side so that the additions of one
    // row do not wait for each other.
    const int bands = workerPool().threadCount();
    auto sums = [&](int task) {
        if (task < bands) {
            rowSums(t, F, R * task / bands, R * (task + 1) / bands, pR);
        } else {
            const int band = task - bands;
            columnSums(t, F, R, F * band / bands, F * (band + 1) / bands, pF);
        }
    };
    workerPool().run(2 * bands, sums);
}

double MIMetric::mutualInformationSum() const
{
    const int F = m_floatingBins, R = m_referenceBins;
    // The terms of each band of floating bins in the order of the sum, on
    // the threads; then one running sum over the bands in order.
    const int bands = workerPool().threadCount();
    keepRoomForTerms(bands);
    std::vector<size_t> counts(size_t(bands), 0);
    auto terms = [&](int band) {
        counts[size_t(band)]
            = informationTerms(m_probabilities.data(), m_floatingMarginal.data(), m_referenceMarginal.data(), F, R,
                               F * band / bands, F * (band + 1) / bands, m_bandTerms[size_t(band)].data());
    };
    workerPool().run(bands, terms);
    return sumOfTerms(counts);
}

void MIMetric::keepRoomForTerms(int bands) const
{
    const int F = m_floatingBins, R = m_referenceBins;
    // Room for every cell of a band, kept from one evaluation to the next.
    if (m_bandTerms.size() < size_t(bands))
        m_bandTerms.resize(size_t(bands));
    for (int band = 0; band < bands; ++band) {
        const size_t room = size_t(std::max(0, F * (band + 1) / bands - F * band / bands)) * size_t(std::max(0, R));
        if (m_bandTerms[size_t(band)].size() < room)
            m_bandTerms[size_t(band)].resize(room);
    }
}

double MIMetric::sumOfTerms(const std::vector<size_t>& counts) const
{
    double mi = 0.0;
    for (size_t band = 0; band < counts.size(); ++band) {
        const double* o = m_bandTerms[band].data();
        for (size_t i = 0; i < counts[band]; ++i)
            mi += o[i];
    }
    return mi;
}

double MIMetric::evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                          const Transform& transform)
{
    accumulate(reference, floating, transform);
    computeMarginals(m_probabilities);
    double mi = mutualInformationSum();
    if (m_gradientWeightingOn)
        mi *= m_meanGradientWeight;
    return std::floor(mi * 1e10) / 1e10;
}

const RegistrationImage<double>& MIMetric::getJointHistogram() const
{
    return m_jointHistogram;
}

CImg<double> MIMetric::displayJointHistogram(const HistogramDisplay& show) const
{
    CImg<double> image(m_jointHistogram);
    cimg_for(image, cell, double)* cell = std::log1p(*cell);
    if (show)
        show(image, "joint hist");
    return image;
}

void MIMetric::computeStatistics()
{
    const int F = m_floatingBins, R = m_referenceBins;
    const CImg<double>& h = m_jointHistogram;
    std::vector<double> cF(size_t(F), 0.0), cR(size_t(R), 0.0);
    for (int r = 0; r < R; ++r)
        for (int f = 0; f < F; ++f) {
            cF[f] += h(f, r);
            cR[r] += h(f, r);
        }
    double sumF = 0.0, sumR = 0.0;
    for (double c : cF)
        sumF += c;
    for (double c : cR)
        sumR += c;
    std::vector<double> pF(size_t(F), 0.0), pR(size_t(R), 0.0);
    for (int f = 0; f < F; ++f)
        pF[f] = sumF > 0 ? cF[f] / sumF : 0.0;
    for (int r = 0; r < R; ++r)
        pR[r] = sumR > 0 ? cR[r] / sumR : 0.0;

    // A(f, r): F given R = r; B(r, f): R given F = f (cell f + F r of both).
    CImg<double> A(unsigned(F), unsigned(R), 1, 1, 0.0), B(unsigned(F), unsigned(R), 1, 1, 0.0);
    for (int r = 0; r < R; ++r)
        for (int f = 0; f < F; ++f) {
            if (cR[r] > 0)
                A(f, r) = h(f, r) / cR[r];
            if (cF[f] > 0)
                B(f, r) = h(f, r) / cF[f];
        }

    // The tables describe the last histogram only: start from zero.
    for (auto* table : {&m_I1fR, &m_I2fR, &m_I3fR})
        table->assign(size_t(F), 0.0);
    for (auto* table : {&m_I1rF, &m_I2rF, &m_I3rF})
        table->assign(size_t(R), 0.0);
    for (int r = 0; r < R; ++r)
        for (int f = 0; f < F; ++f) {
            const double a = A(f, r), b = B(f, r);
            if (pF[f] > 0 && a > 0)
                m_I1rF[r] += a * std::log2(a / pF[f]);
            if (pR[r] > 0 && b > 0)
                m_I1fR[f] += b * std::log2(b / pR[r]);
            if (pF[f] > 0)
                m_I2rF[r] -= pF[f] * std::log2(pF[f]);
            if (a > 0)
                m_I2rF[r] += a * std::log2(a);
            if (pR[r] > 0)
                m_I2fR[f] -= pR[r] * std::log2(pR[r]);
            if (b > 0)
                m_I2fR[f] += b * std::log2(b);
        }
    for (int r = 0; r < R; ++r)
        for (int f = 0; f < F; ++f) {
            m_I3fR[f] += B(f, r) * m_I2rF[r];
            m_I3rF[r] += A(f, r) * m_I2fR[f];
        }
}

void MIMetric::print(std::ostream& out) const
{
    const struct {
        const char* label;
        const std::vector<double>* table;
    } lines[] = {{"I1fR", &m_I1fR}, {"I1rF", &m_I1rF}, {"I2fR", &m_I2fR},
                 {"I2rF", &m_I2rF}, {"I3fR", &m_I3fR}, {"I3rF", &m_I3rF}};
    // "%g" in the C locale, whatever the stream's flags and the program's
    // locale.
    char buffer[64];
    for (size_t i = 0; i < 6; ++i) {
        out << lines[i].label << " = [";
        const std::vector<double>& t = *lines[i].table;
        for (size_t k = 0; k < t.size(); ++k) {
            const std::to_chars_result r
                = std::to_chars(buffer, buffer + sizeof buffer, t[k], std::chars_format::general, 6);
            if (k > 0)
                out << ',';
            out.write(buffer, r.ptr - buffer);
        }
        out << "];";
        if (i + 1 < 6)
            out << '\n';
    }
}
