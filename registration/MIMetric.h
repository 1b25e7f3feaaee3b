#ifndef MIMETRIC_H
#define MIMETRIC_H

#include "GradientWeighting.h"
#include "Metric.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MIMetric;
class tovikWorkerPool;

// Work record of one histogram worker; the thread entry deletes it. The
// metric belongs to the evaluating call; each worker writes only its own
// histogram and gradient sum. `transposed`: see accumulateHistogram.
struct HistogramTask : SlabTask {
    const MIMetric* metric;
    cimg_library::CImg<double>* privateHistogram;
    double* gradientSum;
    bool transposed = false;
};

// Mutual information of the joint histogram, in bits, rounded down at the
// tenth decimal. The joint histogram has floatingBins columns and
// referenceBins rows: cell (f, r) is element f + floatingBins r. Samples
// enter it by partial-volume interpolation ("PVI", the default), partial
// volume with a Hann window across slices ("HPV") or trilinear intensity
// ("TRI"); with gradient weighting the value is multiplied by the mean
// gradient weight over all floating voxels.
//
// Degenerate cases give 0: an empty histogram (every sample outside the
// reference, or an empty floating image) has no information.
class MIMetric : public Metric {
public:
    enum Interpolation { PartialVolume = 0, HannPartialVolume = 1, Trilinear = 2 };

    MIMetric();
    ~MIMetric() override;

    double evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                    const Transform& transform) override;
    // Resamples the floating image by samplingFactor (trilinear, first and
    // last voxel centres kept), rescales both to bins, computes the gradient
    // images when gradient weighting is on.
    void prepareImages(RegistrationImage<int>& reference, RegistrationImage<int>& floating) override;
    // Bins, threads (below 1 counts as 1), gradient weighting, sampling
    // factor, interpolation ("TRI", "HPV", anything else "PVI").
    void configure(const RegistrationParameters& parameters) override;
    // Six lines "I1fR = [v,v,...];" ... "I3rF = [...];" with "%g" values.
    void print(std::ostream& out) const override;
    // The information tables of the last joint histogram.
    void computeStatistics() override;
    const RegistrationImage<double>& getJointHistogram() const override;

    // Shows a histogram image under a title (a window of the caller's: the
    // engine itself draws nothing).
    using HistogramDisplay = std::function<void(const cimg_library::CImg<double>& image, const std::string& title)>;
    // log(1 + h) (natural logarithm) of every cell of a copy of the last
    // joint histogram, handed to `show` (when set) with the title "joint
    // hist"; returns that image.
    cimg_library::CImg<double> displayJointHistogram(const HistogramDisplay& show) const;

    // Enters the samples of floating slices firstSlice..lastSlice into
    // `histogram` (floatingBins x referenceBins) and adds their gradient
    // weights to gradientSum. `transposed` (honoured only by the
    // partial-volume filling without gradient weighting, see fillsFast; any
    // other filling refuses it with std::logic_error) puts cell (f, r) at
    // r + referenceBins f. The first call on new images makes the compact
    // reference copy; after that it only reads the metric and is safe from
    // several threads at once (accumulateHistogramThreaded makes the copy
    // before it starts the slabs).
    void accumulateHistogram(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                             const Transform& transform, int firstSlice, int lastSlice,
                             cimg_library::CImg<double>& histogram, double& gradientSum, bool transposed = false) const;
    // All min(threadCount, depth) slabs, each into a private histogram by
    // histogramThreadEntry on the metric's worker threads (started at the
    // first call and kept), combined in slab order into `jointHistogram`.
    void accumulateHistogramThreaded(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                                     const Transform& transform, cimg_library::CImg<double>& jointHistogram,
                                     double& meanGradientWeight) const;
    // The work of one slab: accumulateHistogram with the task's images,
    // transform, slab, private histogram, gradient sum and layout; deletes
    // the task and returns null.
    static void* histogramThreadEntry(void* task);

    // Resamples to floor(f W) x floor(f H) x floor(f D) voxels by trilinear
    // interpolation (values rounded to the nearest integer), new voxel i at
    // old coordinate i (n - 1)/(n' - 1) per axis; spacing scaled so that the
    // first and last voxel centres keep their millimetre positions. An axis
    // of 0 voxels empties the image. With a pool the new slices are handed
    // to its threads (the same values).
    static void resample(RegistrationImage<int>& image, double factor, tovikWorkerPool* pool = nullptr);

    tovikWorkerPool* sharedPool() const override { return &workerPool(); }

    int getReferenceBins() const { return m_referenceBins; }
    int getFloatingBins() const { return m_floatingBins; }
    int getThreadCount() const { return m_threadCount; }
    int getInterpolation() const { return m_interpolation; }
    double getSamplingFactor() const { return m_samplingFactor; }
    bool isGradientWeightingOn() const { return m_gradientWeightingOn; }
    const GradientWeighting& getWeighting() const { return m_weighting; }
    double getMeanGradientWeight() const { return m_meanGradientWeight; }
    const cimg_library::CImg<double>& getProbabilities() const { return m_probabilities; }
    const std::vector<double>& getFloatingMarginal() const { return m_floatingMarginal; }
    const std::vector<double>& getReferenceMarginal() const { return m_referenceMarginal; }
    const std::vector<double>& getI1fR() const { return m_I1fR; }
    const std::vector<double>& getI1rF() const { return m_I1rF; }
    const std::vector<double>& getI2fR() const { return m_I2fR; }
    const std::vector<double>& getI2rF() const { return m_I2rF; }
    const std::vector<double>& getI3fR() const { return m_I3fR; }
    const std::vector<double>& getI3rF() const { return m_I3rF; }

protected:
    // Fills jointHistogram, probabilities and the mean gradient weight.
    void accumulate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                    const Transform& transform);
    // The reference bins copied into m_referenceBytes (up to 256 bins) or
    // m_referenceShorts (up to 65536) for the partial-volume filling, on the
    // pool's threads when it is given; both left empty for the other
    // interpolations and when a value lies outside the bins.
    void compactReference(const RegistrationImage<int>& reference, tovikWorkerPool* pool) const;
    // accumulateHistogram with the compact copy as it stands.
    void fillSlab(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                  const Transform& transform, int firstSlice, int lastSlice, cimg_library::CImg<double>& histogram,
                  double& gradientSum, bool transposed = false) const;
    // Partial volume from the compact copy without gradient weighting: the
    // filling of tovikPartialVolumeFill.
    bool fillsFast() const;
    // Column and row sums of `table` (floatingBins x referenceBins), each
    // added up in cell order.
    void computeMarginals(const cimg_library::CImg<double>& table);
    // Sum of p log2(p / pF / pR) over the cells where p, pF and pR all
    // exceed 1e-5, from probabilities and the marginals, added up in the
    // order of the floating bins and within each of the reference bins.
    double mutualInformationSum() const;
    // m_bandTerms with room for every cell of each of `bands` bands of
    // floating bins; the running sum of the first counts[band] terms of
    // every band in band order.
    void keepRoomForTerms(int bands) const;
    double sumOfTerms(const std::vector<size_t>& counts) const;
    void resizeTables();

    // The metric's worker threads, started at the first call (one thread
    // starts none: its tasks run on the caller); the tables are handed to
    // them in one band per thread.
    tovikWorkerPool& workerPool() const;

    int m_referenceBins = 256;
    int m_floatingBins = 256;
    RegistrationImage<double> m_jointHistogram;
    cimg_library::CImg<double> m_probabilities;
    std::vector<double> m_floatingMarginal;
    std::vector<double> m_referenceMarginal;
    std::vector<double> m_I1fR, m_I1rF, m_I2fR, m_I2rF, m_I3fR, m_I3rF;
    bool m_gradientWeightingOn = true;
    int m_threadCount = 8;
    int m_interpolation = PartialVolume;
    GradientWeighting m_weighting;
    double m_samplingFactor = 1.0;
    double m_meanGradientWeight = 0.0;

    // Kept across evaluations: the worker threads, one histogram and one
    // gradient sum per slab.
    mutable std::unique_ptr<tovikWorkerPool> m_pool;
    mutable int m_poolSize = 0;
    mutable std::vector<cimg_library::CImg<double>> m_privateHistograms;
    // Every private histogram holds zeros (the last merge cleared them).
    mutable bool m_privateHistogramsZero = false;
    mutable std::vector<double> m_gradientSums;
    // How long each slab's filling took in the last threaded evaluation, and
    // of which floating image (null: none timed).
    mutable std::vector<std::chrono::steady_clock::duration> m_slabTimes;
    mutable const int* m_timedFloating = nullptr;
    mutable unsigned m_timedVersion = 0;
    // The reference bins of the last evaluation in fewer bytes (see
    // compactReference).
    mutable std::vector<std::uint8_t> m_referenceBytes;
    mutable std::vector<std::uint16_t> m_referenceShorts;
    // What the compact copy was made from.
    mutable const int* m_compactSource = nullptr;
    mutable unsigned m_compactVersion = 0;
    mutable long m_compactCount = 0;
    mutable int m_compactBins = 0, m_compactWidth = 0, m_compactHeight = 0;
    // Room for the terms of the information sum, one list per band of
    // floating bins (only the first terms of a list are the last sum's).
    mutable std::vector<std::vector<double>> m_bandTerms;
};

#endif
