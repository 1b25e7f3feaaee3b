#ifndef NCCMETRIC_H
#define NCCMETRIC_H

#include "Metric.h"

#include <memory>
#include <vector>

class NCCMetric;
class tovikWorkerPool;

// Work record of one sums worker; the thread entry deletes it. Each worker
// writes only its own three sums.
struct SumsTask : SlabTask {
    const NCCMetric* metric;
    double* sumFR;
    double* sumRR;
    double* sumFF;
};

// Normalised cross-correlation of the bin values without mean subtraction:
// sum(f r) / sqrt(sum(r r) sum(f f)), r the truncated trilinear reference
// bin at the transformed sample. In [0, 1] for bin images; 0 when either sum
// of squares is 0. The slabs always run on the metric's worker threads,
// started at the first evaluation and kept.
class NCCMetric : public Metric {
public:
    NCCMetric();
    ~NCCMetric() override;

    double evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                    const Transform& transform) override;
    // Rescales both images to their bins.
    void prepareImages(RegistrationImage<int>& reference, RegistrationImage<int>& floating) override;
    // Bins and threads (below 1 counts as 1).
    void configure(const RegistrationParameters& parameters) override;

    // Adds the products of the samples of floating slices firstSlice..lastSlice.
    void accumulateSums(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                        const Transform& transform, int firstSlice, int lastSlice, double& sumFR, double& sumRR,
                        double& sumFF) const;
    // The work of one slab on the metric's worker threads: accumulateSums
    // with the task's images, transform, slab and sums; deletes the task
    // and returns null.
    static void* sumsThreadEntry(void* task);

    int getReferenceBins() const { return m_referenceBins; }
    int getFloatingBins() const { return m_floatingBins; }
    int getThreadCount() const { return m_threadCount; }

private:
    int m_referenceBins = 256;
    int m_floatingBins = 256;
    int m_threadCount = 8;
    std::unique_ptr<tovikWorkerPool> m_pool;
    int m_poolSize = 0;
    std::vector<double> m_sums[3]; // per slab: f r, r r, f f
};

#endif
