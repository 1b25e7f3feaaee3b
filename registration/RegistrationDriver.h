#ifndef REGISTRATIONDRIVER_H
#define REGISTRATIONDRIVER_H

#include "tovikFloatingAxisMatching.h"
#include "RegistrationImage.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

class Metric;
class Optimizer;
class RegistrationListener;
class RegistrationParameters;
class Transform;
class tovikWorkerPool;
struct RegistrationVolume;

// Runs one registration: the images of both volumes, the matching of the
// floating axes to the reference's, the coarse-to-fine levels (one transform
// per level name, one NEWUOA search per level over the negated metric),
// progress and cancel through the listener, and the closing steps
// (statistics, history, log and output files).
//
// Frames: the transforms map millimetres of the matched floating image
// (index times floatingSpacing, after permutation and mirroring) to
// reference millimetres (index times the reference spacing); no origin.
//
// Every level continues from, and the run ends at, the best parameters met
// (the largest finite metric value), also when the listener cancels.
//
// Calling order: constructor, setListener, setImages, run, the matrices,
// destructor. Failures throw std::runtime_error (or std::invalid_argument for
// a record outside the engine's limits) whose text starts with the
// operation; a cancel is not a failure.
class RegistrationDriver {
public:
    enum class RunResult { Completed, Cancelled };

    // Parses the lists, creates the transforms, the metric and the optimizer
    // and configures them. Throws std::invalid_argument when the record is
    // outside the limits the engine relies on.
    explicit RegistrationDriver(const RegistrationParameters& parameters);
    // The same from a default record (progress texts on).
    RegistrationDriver();
    ~RegistrationDriver();

    RegistrationDriver(const RegistrationDriver&) = delete;
    RegistrationDriver& operator=(const RegistrationDriver&) = delete;

    // Not owned; may be null (no progress, no cancel).
    void setListener(RegistrationListener* listener) { m_listener = listener; }

    // Copies both working copies into the engine's images (16-bit samples
    // whatever bitsAllocated says), matches the floating axes to the
    // reference's, puts every transform's centre at `center` (reference voxel
    // units) times the reference spacing, prepares the images for the metric
    // and builds level 0. Throws when a volume or an image of a level has
    // fewer than 2 voxels along an axis, or a working copy is null.
    void setImages(const RegistrationVolume& reference, const double center[3], const RegistrationVolume& floating);
    // The same set-up with every transform's centre at the reference image
    // centre (setTransformCentersToImageCenter) and, when the record asks
    // for centroid alignment, the current transform's translation taken
    // from the two volumes' centroids (alignCentroids), both before the
    // images are prepared for the metric.
    void setImagesCentered(const RegistrationVolume& reference, const RegistrationVolume& floating);
    // Every transform's centre at ((W - 1)/2, (H - 1)/2, (D - 1)/2) times
    // the reference spacing (the full-resolution reference image).
    void setTransformCentersToImageCenter();
    // On the images as loaded and matched (before they become bins): the
    // centroid of each image is the mean voxel index of its voxels at or
    // above 0.2 times its largest value, rounded to the nearest integer
    // (halves away from zero), times its spacing; the current transform's
    // translation becomes the reference centroid minus the floating one
    // (its matrices follow at its next setParameters).
    void alignCentroids();
    // The centroids of the last alignCentroids in millimetres (reference
    // millimetres, and those of the matched floating image); zeros before.
    const double* getReferenceCentroid() const { return m_referenceCentroid; }
    const double* getFloatingCentroid() const { return m_floatingCentroid; }

    // Runs every level with `preAlignment` (16 doubles, row order, matched
    // floating millimetres to reference millimetres) as the pre-alignment of
    // each transform, then the closing steps. A cancel stops the levels and
    // keeps the best point of the running level. Throws when a level meets
    // no finite metric value.
    RunResult run(const std::vector<double>& preAlignment);

    // The metric along each parameter: with the last transform on the last
    // level, parameter p of `values` moved by -30 to +30 in 101 steps of 0.6,
    // each offset and its metric value on a line "offset value" of the file
    // "metric_trace_param<p>.txt" in `folder` (the working folder when
    // empty), replaced and flushed line by line; progress k 100 / 101 to the
    // listener at step k. Then the closing steps of run. A file that cannot
    // be opened gives a warning and its parameter is skipped.
    RunResult writeMetricTrace(const std::vector<double>& values, const std::string& folder = std::string());

    // The metric's last joint histogram, each cell truncated to an integer,
    // in the histogram's order (width columns, height rows); empty for a
    // metric without one.
    std::vector<int> getJointHistogramAsInts(int& width, int& height) const;

    // The objective of the optimizer: sets the parameters, evaluates the
    // metric on the level images, records and reports, and returns minus the
    // metric value. The listener may throw RegistrationAbortException here.
    double operator()(int n, const double* x) { return evaluate(n, x); }
    double evaluate(int n, const double* x);

    // The forward matrix of the current transform (caller's floating voxel
    // index to reference voxel index), 16 doubles in row order.
    void getForwardMatrix(double out[16]) const;
    // Its inverse by LU decomposition; false (out unchanged) when it has none.
    bool getInverseMatrix(double out[16]) const;

    // Report files, each replaced whole (the log keeps its earlier entries
    // and gains one). A file that cannot be opened gives a line on standard
    // error and a warning; a write that fails later gives a warning. Either
    // way the earlier file stays as it was.
    void writeOutput();
    void writeLog();

    // Sets floatingPermuteAxes and floatingFlipAxes from the two direction
    // cosine matrices ([voxel axis][patient axis]).
    void computeFloatingAxesOrder(const double reference[3][3], const double floating[3][3]);
    // For each number k > 0, in order, letter k of "xyz"; others are skipped.
    static std::string axesToString(const std::vector<int>& axes);
    // computeFloatingAxesOrder, then permutes and mirrors floatingImage and
    // sets floatingSpacing and floatingDimensions.
    void reorientFloatingImage(const double reference[3][3], const double floating[3][3]);

    // Builds the level images of level i (a level of factor 1 views the
    // full-resolution image instead of copying it). Throws when one of them
    // has fewer than 2 voxels along an axis.
    void setLevel(int level);

    // Floating voxels of the running level that land inside the reference
    // (0 <= index <= size - 1 on each axis) under the current transform;
    // the count stops at `limit`.
    long countOverlap(long limit = std::numeric_limits<long>::max()) const;

    const tovikFloatingAxisMatching& getAxisMatching() const { return m_matching; }
    const std::string& getFloatingPermuteAxes() const { return m_floatingPermuteAxes; }
    const std::string& getFloatingFlipAxes() const { return m_floatingFlipAxes; }
    const double* getFloatingSpacing() const { return m_floatingSpacing; }
    const double* getFloatingDimensions() const { return m_floatingDimensions; }
    const RegistrationImage<int>& getReferenceImage() const { return m_referenceImage; }
    const RegistrationImage<int>& getFloatingImage() const { return m_floatingImage; }
    const RegistrationImage<int>& getReferenceLevelImage() const { return m_referenceLevelImage; }
    const RegistrationImage<int>& getFloatingLevelImage() const { return m_floatingLevelImage; }
    int getLevelCount() const { return int(m_floatingLevelFactors.size()); }
    Transform* getCurrentTransform() const { return m_currentTransform; }
    Metric* getMetric() const { return m_metric.get(); }
    Optimizer* getOptimizer() const { return m_optimizer.get(); }
    // The largest finite metric value met in the running (or last) level.
    double getBestValue() const { return m_bestValue; }
    // Evaluations over all levels.
    int getEvaluationCount() const { return m_evaluationCount; }
    const std::vector<std::string>& getWarnings() const { return m_warnings; }

private:
    void configure(const RegistrationParameters& parameters);
    // The record's flags and names, the parsed lists, the transforms, the
    // metric and the optimizer.
    void readParameters(const RegistrationParameters& parameters);
    // Set-up steps shared by both set-ups: the images loaded, checked and
    // the floating one matched to the reference's axes.
    void loadAndMatchImages(const RegistrationVolume& reference, const RegistrationVolume& floating);
    // The metric's preparation of the images, then level 0.
    void prepareMetricImages();
    // Progress 100 to the listener (which may cancel), then the closing steps.
    RunResult finishRun(RunResult result);
    // Both hand their slices to the pool's threads when one is given.
    static void loadImage(const RegistrationVolume& volume, RegistrationImage<int>& image, tovikWorkerPool* pool);
    static void makeLevelImage(const RegistrationImage<int>& source, RegistrationImage<int>& destination, int factor,
                               tovikWorkerPool* pool);
    void setTransformCenters(double x, double y, double z);
    // Sets the current transform to the best point of the level, if any.
    void keepBestPoint();
    void closingSteps();
    void printSummary(std::ostream& out) const;
    void warn(const std::string& text);

    RegistrationImage<int> m_referenceImage;
    RegistrationImage<int> m_floatingImage;
    std::vector<int> m_referenceLevelFactors;
    std::vector<int> m_floatingLevelFactors;
    RegistrationImage<int> m_referenceLevelImage;
    RegistrationImage<int> m_floatingLevelImage;
    std::unique_ptr<Metric> m_metric;
    Transform* m_currentTransform = nullptr;
    std::unique_ptr<Optimizer> m_optimizer;
    std::vector<std::unique_ptr<Transform>> m_transforms;
    std::string m_logFileName;
    std::string m_outputFileName;
    int m_verbose = 0;
    bool m_centroidAlignment = false;
    double m_referenceCentroid[3] = {0.0, 0.0, 0.0};
    double m_floatingCentroid[3] = {0.0, 0.0, 0.0};
    tovikFloatingAxisMatching m_matching;
    std::string m_floatingPermuteAxes = "xyz";
    std::string m_floatingFlipAxes;
    bool m_saveHistoryFiles = false;
    bool m_writeLogFile = false;
    bool m_statisticsAfterRun = false;
    bool m_writeOutputFile = false;
    double m_floatingSpacing[3] = {1.0, 1.0, 1.0};
    double m_floatingDimensions[3] = {0.0, 0.0, 0.0};
    double m_referenceSpacing[3] = {1.0, 1.0, 1.0};
    RegistrationListener* m_listener = nullptr;

    // Search state: the parameters being evaluated (reused, no allocation per
    // evaluation), the best point of the running level, scratch matrices.
    std::vector<double> m_parameters;
    std::vector<double> m_bestParameters;
    double m_bestValue = 0.0;
    bool m_haveBest = false;
    int m_evaluationCount = 0;
    // The level whose images are built (-1: none yet).
    int m_builtLevel = -1;
    mutable std::vector<double> m_matrixScratch;
    std::vector<std::string> m_warnings;
};

#endif
