/*
 * Scores the overlap of two bin images by a correlation built from three running sums. An
 * evaluation cuts the floating image into slabs and hands them to the kept worker threads, where
 * each slab adds its products into its own elements of the shared sum vectors. Once the pool's run
 * is over, the partial sums are added and divided. The images must have been through prepareImages
 * first, as the sums take voxel values as they are.
 */
#include "NCCMetric.h"

#include "RegistrationParameters.h"
#include "tovikSlabRule.h"
#include "Transform.h"
#include "tovikTrilinearSampling.h"
#include "tovikWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

NCCMetric::NCCMetric() = default;

NCCMetric::~NCCMetric() = default;

void NCCMetric::configure(const RegistrationParameters& parameters)
{
    m_referenceBins = std::max(parameters.getReferenceBins(), 1);
    m_floatingBins = std::max(parameters.getFloatingBins(), 1);
    m_threadCount = std::max(parameters.getThreadCount(), 1);
}

void NCCMetric::prepareImages(RegistrationImage<int>& reference, RegistrationImage<int>& floating)
{
    rescaleToBins(reference, m_referenceBins);
    rescaleToBins(floating, m_floatingBins);
}

void NCCMetric::accumulateSums(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                               const Transform& transform, int firstSlice, int lastSlice, double& sumFR, double& sumRR,
                               double& sumFF) const
{
    const int W = floating.width(), H = floating.height();
    const double fsx = floating.spacing[0], fsy = floating.spacing[1], fsz = floating.spacing[2];
    const int Wr = reference.width(), Hr = reference.height(), Dr = reference.depth();
    const double rsx = reference.spacing[0], rsy = reference.spacing[1], rsz = reference.spacing[2];
    const int* ref = reference.data();
    // Rows start from the transform itself and step by a fixed amount per
    // voxel (the transform is affine).
    double o[3], e[3];
    // Two transformed points one floating voxel apart in x give the step in reference voxels. With
    // an identity transform, 2 mm floating and 1 mm reference spacing, step[0] is 2.
    transform.transformPoint(0.0, 0.0, 0.0, o[0], o[1], o[2]);
    transform.transformPoint(fsx, 0.0, 0.0, e[0], e[1], e[2]);
    const double step[3] = {(e[0] - o[0]) / rsx, (e[1] - o[1]) / rsy, (e[2] - o[2]) / rsz};
    for (int z = firstSlice; z <= lastSlice; ++z)
        for (int y = 0; y < H; ++y) {
            const int* row = floating.data(0, y, z);
            double qx, qy, qz;
            transform.transformPoint(0.0, y * fsy, z * fsz, qx, qy, qz);
            const double start[3] = {qx / rsx, qy / rsy, qz / rsz};
            for (int x = 0; x < W; ++x) {
                // Multiplying by x, instead of adding the step again and again, keeps rounding
                // errors from building up along a row.
                const double rx = start[0] + x * step[0], ry = start[1] + x * step[1], rz = start[2] + x * step[2];
                // Written as a negated range test so that a NaN coordinate is skipped too. A
                // skipped sample enters none of the three sums, so the floating sum of squares
                // also covers the overlap only. An empty reference fails the test for every sample
                // and is never read.
                if (!(rx >= 0 && rx <= Wr - 1 && ry >= 0 && ry <= Hr - 1 && rz >= 0 && rz <= Dr - 1))
                    continue;
                // The interpolated value is cut to a whole bin, 254.9 to 254, and the products are
                // then formed in 64-bit integers, which bin values do not overflow.
                const long long r = (long long)(trilinearClamped(ref, Wr, Hr, Dr, float(rx), float(ry), float(rz)));
                const long long f = row[x];
                sumFR += double(f * r);
                sumRR += double(r * r);
                sumFF += double(f * f);
            }
        }
}

void* NCCMetric::sumsThreadEntry(void* argument)
{
    // Takes ownership at once, so the task is deleted even when the summing throws.
    std::unique_ptr<SumsTask> task(static_cast<SumsTask*>(argument));
    task->metric->accumulateSums(*task->reference, *task->floating, *task->transform, task->firstSlice, task->lastSlice,
                                 *task->sumFR, *task->sumRR, *task->sumFF);
    return nullptr;
}

double NCCMetric::evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                           const Transform& transform)
{
    const int D = floating.depth();
    const int T = slabThreadCount(D, m_threadCount);
    // The threads are started again only after configure has changed the thread count.
    if (!m_pool || m_poolSize != m_threadCount) {
        m_pool.reset(new tovikWorkerPool(m_threadCount));
        m_poolSize = m_threadCount;
    }
    std::vector<double>& fr = m_sums[0];
    std::vector<double>& rr = m_sums[1];
    std::vector<double>& ff = m_sums[2];
    // The workers add to what they find, so every slot starts at zero. The vectors are sized
    // before any task takes a pointer into them.
    for (auto& sums : m_sums)
        sums.assign(size_t(T), 0.0);
    auto slab = [&](int i) {
        auto* task = new SumsTask;
        task->setSlab(i, reference, floating, transform, m_threadCount);
        task->metric = this;
        task->sumFR = &fr[size_t(i)];
        task->sumRR = &rr[size_t(i)];
        task->sumFF = &ff[size_t(i)];
        sumsThreadEntry(task);
    };
    m_pool->run(T, slab);
    double sumFR = 0.0, sumRR = 0.0, sumFF = 0.0;
    // Adding in slab order keeps the result independent of which worker finishes first.
    for (int i = 0; i < T; ++i) {
        sumFR += fr[size_t(i)];
        sumRR += rr[size_t(i)];
        sumFF += ff[size_t(i)];
    }
    const double denominator = std::sqrt(sumRR * sumFF);
    // With no overlap the denominator is 0. Floating bins 2, 4 over reference bins 1, 2 give 10 /
    // sqrt(5 * 20) = 1: proportional values score the maximum.
    return denominator > 0.0 ? sumFR / denominator : 0.0;
}
