/*
 * Holds the images, transforms, metric and optimizer of a registration and runs the search level
 * by level. Set-up loads both volumes, brings the floating one to the reference's axis order and
 * lets the metric prepare them before level 0 is built. run then gives the optimizer an objective
 * bound to evaluate, which moves the current transform, measures the metric, keeps the best point
 * and informs the listener. A finished level puts its best parameters back, and the next level
 * goes on from there. Matrices, overlap and reports all read m_currentTransform, so they describe
 * whatever point it was left at.
 */
#include "RegistrationDriver.h"

#include "Metric.h"
#include "NEWUOAOptimizer.h"
#include "Optimizer.h"
#include "RegistrationAbortException.h"
#include "tovikRegistrationLists.h"
#include "RegistrationListener.h"
#include "tovikRegistrationMatrices.h"
#include "RegistrationParameters.h"
#include "RegistrationVolume.h"
#include "Transform.h"
#include "createMetric.h"
#include "createOptimizer.h"
#include "createTransform.h"
#include "tovikAtomicFile.h"
#include "tovikWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <stdexcept>

namespace {

const char kAxisLetters[] = "xyz";

void requireTwoVoxels(const cimg_library::CImg<int>& image, const std::string& what, const char* operation)
{
    const int sizes[3] = {image.width(), image.height(), image.depth()};
    for (int k = 0; k < 3; ++k)
        if (sizes[k] < 2)
            throw std::runtime_error(std::string(operation) + " -> " + what + " has " + std::to_string(sizes[k])
                                     + " voxel(s) along " + kAxisLetters[k] + "; at least 2 are needed");
}

} // namespace

RegistrationDriver::RegistrationDriver(const RegistrationParameters& parameters)
{
    configure(parameters);
}

RegistrationDriver::RegistrationDriver() : RegistrationDriver(RegistrationParameters()) { }

RegistrationDriver::~RegistrationDriver()
{
    // This pointer only borrows from m_transforms, so it is cleared before its target goes. The
    // transforms are then destroyed last to first.
    m_currentTransform = nullptr;
    while (!m_transforms.empty())
        m_transforms.pop_back();
}

void RegistrationDriver::configure(const RegistrationParameters& parameters)
{
    // The limits are checked before any member changes, so a refused parameter record leaves the
    // driver as it was.
    const std::string breach = parameters.checkLimits();
    if (!breach.empty())
        throw std::invalid_argument("RegistrationDriver::configure -> " + breach);

    readParameters(parameters);
    // The first transform becomes current before the configure calls below, one of which goes
    // through this pointer; readParameters must have filled the list by then.
    m_currentTransform = m_transforms.front().get();
    m_optimizer->configure(parameters);
    m_metric->configure(parameters);
    m_currentTransform->configure(parameters);
    // Configuring drops the listener, so setListener has to be called afterwards.
    m_listener = nullptr;
}

void RegistrationDriver::readParameters(const RegistrationParameters& parameters)
{
    m_centroidAlignment = parameters.getCentroidAlignment();
    m_verbose = parameters.getVerbose() ? 1 : 0;
    m_logFileName = parameters.getLogFileName();
    m_outputFileName = parameters.getOutputFileName();
    m_saveHistoryFiles = parameters.getSaveHistoryFiles();
    m_writeLogFile = parameters.getWriteLogFile();
    m_writeOutputFile = parameters.getWriteOutputFile();
    m_statisticsAfterRun = parameters.getStatisticsAfterRun();
    parseIntList(parameters.getFloatingLevelFactors(), m_floatingLevelFactors);
    parseIntList(parameters.getReferenceLevelFactors(), m_referenceLevelFactors);
    // Each transform is owned from the moment it exists.
    std::vector<Transform*> created;
    // The callback stores the new transform in m_transforms and returns the bare pointer that the
    // parser collects; `created` owns nothing and is discarded at the end.
    parseObjectList(parameters.getTransformNames(), created, [this](const std::string& name) {
        m_transforms.emplace_back(createTransform(name));
        return m_transforms.back().get();
    });
    m_metric.reset(createMetric(parameters.getMetricName()));
    // The optimizer is sized by the first transform's parameter count, so the transforms have to
    // be created before it.
    m_optimizer.reset(createOptimizer(parameters.getOptimizerName(), m_transforms.front()->getParameterCount()));
}

void RegistrationDriver::loadImage(const RegistrationVolume& volume, RegistrationImage<int>& image,
                                   tovikWorkerPool* pool)
{
    if (volume.samples == nullptr)
        throw std::runtime_error("RegistrationDriver::setImages -> a volume has no samples");
    // Every voxel is written below, by the thread of its band: the pages of
    // a new image are first touched side by side.
    image.assign(unsigned(volume.dimensions[0]), unsigned(volume.dimensions[1]), unsigned(volume.dimensions[2]), 1);
    int* out = image.data();
    const std::uint16_t* in = volume.samples;
    // Each output voxel depends only on the input sample of the same index, so the bands can run
    // in any order without locks.
    runInBands(pool, long(image.size()), [&](int, long begin, long end) {
        for (long i = begin; i < end; ++i)
            out[i] = in[i];
    });
    image.setSpacing(volume.spacing[0], volume.spacing[1], volume.spacing[2]);
}

void RegistrationDriver::setImages(const RegistrationVolume& reference, const double center[3],
                                   const RegistrationVolume& floating)
{
    // The order matters: the centre is a reference voxel index, and setTransformCenters scales it
    // by the spacing that loading has just stored. It is converted before the metric prepares the
    // images, while that spacing still belongs to the volume as loaded.
    loadAndMatchImages(reference, floating);
    setTransformCenters(center[0], center[1], center[2]);
    prepareMetricImages();
}

void RegistrationDriver::setImagesCentered(const RegistrationVolume& reference, const RegistrationVolume& floating)
{
    loadAndMatchImages(reference, floating);
    setTransformCentersToImageCenter();
    // The centroids are measured on the reoriented floating image but before the metric's
    // preparation, so they refer to the full loaded volumes.
    if (m_centroidAlignment)
        alignCentroids();
    prepareMetricImages();
}

void RegistrationDriver::loadAndMatchImages(const RegistrationVolume& reference, const RegistrationVolume& floating)
{
    tovikWorkerPool* pool = m_metric->sharedPool();
    loadImage(reference, m_referenceImage, pool);
    loadImage(floating, m_floatingImage, pool);
    requireTwoVoxels(m_referenceImage, "the reference volume", "RegistrationDriver::setImages");
    requireTwoVoxels(m_floatingImage, "the floating volume", "RegistrationDriver::setImages");
    if (m_verbose)
        std::cout << "preprocessando..." << std::endl;
    // The spacings are kept apart from the images because the metric may resample the floating
    // image later, while getForwardMatrix still has to work in the voxels of the volumes as handed
    // in.
    for (int k = 0; k < 3; ++k) {
        m_floatingSpacing[k] = floating.spacing[k];
        m_referenceSpacing[k] = reference.spacing[k];
    }
    // This comes after the spacings are stored, since it reorders m_floatingSpacing along with the
    // image.
    reorientFloatingImage(reference.directionCosines, floating.directionCosines);
}

void RegistrationDriver::prepareMetricImages()
{
    m_metric->prepareImages(m_referenceImage, m_floatingImage);
    requireTwoVoxels(m_floatingImage, "the floating volume after the metric's resampling",
                     "RegistrationDriver::setImages");
    // Level images are made from the prepared images, and at factor 1 are mere views of them, so
    // they can only be built after the metric has finished its changes.
    setLevel(0);
}

void RegistrationDriver::setTransformCenters(double x, double y, double z)
{
    // All transforms share one centre, in millimetres from the first voxel's centre: index 100 at
    // a spacing of 0.5 mm gives 50 mm.
    for (auto& t : m_transforms)
        t->setCenter(x * m_referenceImage.spacing[0], y * m_referenceImage.spacing[1], z * m_referenceImage.spacing[2]);
}

void RegistrationDriver::setTransformCentersToImageCenter()
{
    const RegistrationImage<int>& r = m_referenceImage;
    // Voxel indices run from 0 to size - 1, so the middle is (size - 1) / 2: 512 voxels of 0.5 mm
    // give 255.5 * 0.5 = 127.75 mm.
    for (auto& t : m_transforms)
        t->setCenter((r.width() - 1) / 2.0 * r.spacing[0], (r.height() - 1) / 2.0 * r.spacing[1],
                     (r.depth() - 1) / 2.0 * r.spacing[2]);
}

namespace {

// Mean voxel index of the voxels at or above 0.2 times the largest value
// (rounded, halves away from zero), and that threshold.
long thresholdCentroid(const RegistrationImage<int>& image, double centroid[3])
{
    // A maximum of 1000 gives a threshold of 200, and a maximum of 12 gives 2.4, rounded to 2. In
    // an all-zero image the threshold is 0, every voxel passes and the result is the centre of the
    // volume.
    const long threshold = std::lround(0.2 * double(image.max()));
    double sum[3] = {0.0, 0.0, 0.0};
    double count = 0.0;
    cimg_forXYZ(image, x, y, z) if (image(x, y, z) >= threshold)
    {
        sum[0] += x;
        sum[1] += y;
        sum[2] += z;
        count += 1.0;
    }
    // The largest voxel always passes: count is at least 1.
    for (int k = 0; k < 3; ++k)
        centroid[k] = sum[k] / count;
    return threshold;
}

void printPoint(const char* label, const double p[3])
{
    std::cout << label << ": (" << p[0] << "," << p[1] << "," << p[2] << ")" << std::endl;
}

} // namespace

void RegistrationDriver::alignCentroids()
{
    const struct {
        const RegistrationImage<int>* image;
        double* centroid;
        const char* name;
    } images[]
        = {{&m_referenceImage, m_referenceCentroid, "Reference"}, {&m_floatingImage, m_floatingCentroid, "Floating"}};
    for (const auto& entry : images) {
        double index[3];
        const long threshold = thresholdCentroid(*entry.image, index);
        // The two images can differ in spacing, so the centroids are compared in millimetres, not
        // in voxel indices.
        for (int k = 0; k < 3; ++k)
            entry.centroid[k] = index[k] * entry.image->spacing[k];
        if (m_verbose) {
            std::cout << "Threshold: " << threshold << std::endl;
            printPoint((std::string(entry.name) + " Centroid").c_str(), index);
            printPoint((std::string("Physical ") + entry.name + " Centroid").c_str(), entry.centroid);
        }
    }
    // The shift is reference minus floating: centroids at 60 mm and 45 mm along x give +15 mm.
    // Only the current transform, the first one after configure, receives it.
    m_currentTransform->setTranslation(m_referenceCentroid[0] - m_floatingCentroid[0],
                                       m_referenceCentroid[1] - m_floatingCentroid[1],
                                       m_referenceCentroid[2] - m_floatingCentroid[2]);
}

// Entries are one-based and anything outside 1 to 3 is skipped, so {3, 1, 2} gives "zxy" and {0,
// 2, 0} gives "y".
std::string RegistrationDriver::axesToString(const std::vector<int>& axes)
{
    std::string letters;
    for (int k : axes)
        if (k > 0 && k <= 3)
            letters += kAxisLetters[k - 1];
    return letters;
}

void RegistrationDriver::computeFloatingAxesOrder(const double reference[3][3], const double floating[3][3])
{
    m_matching = tovikFloatingAxisMatching::compute(reference, floating);
    // One-based numbers leave 0 free to mean "not flipped". The flip letters name axes of the
    // image after permutation: if matched axis 1 runs backwards, flip is {0, 2, 0} and the text is
    // "y".
    std::vector<int> permutation(3), flip(3, 0);
    for (int k = 0; k < 3; ++k) {
        permutation[k] = m_matching.axis(k) + 1;
        if (m_matching.flipped(k))
            flip[k] = k + 1;
    }
    m_floatingPermuteAxes = axesToString(permutation);
    m_floatingFlipAxes = axesToString(flip);
}

void RegistrationDriver::reorientFloatingImage(const double reference[3][3], const double floating[3][3])
{
    computeFloatingAxesOrder(reference, floating);
    // Permuting has to come before mirroring, because the flip letters refer to the permuted axes.
    // An order of "xyz" needs no pass over the voxels.
    if (m_floatingPermuteAxes != "xyz") {
        if (m_verbose)
            std::cout << "floatingPermuteAxes = " << m_floatingPermuteAxes << '\n';
        // The channel axis is named last so that only the spatial axes move: "zxy" is passed as
        // "zxyc".
        m_floatingImage.permute_axes((m_floatingPermuteAxes + "c").c_str());
        double permuted[3];
        m_matching.permute(m_floatingSpacing, permuted);
        m_floatingImage.setSpacing(permuted[0], permuted[1], permuted[2]);
        // The kept spacing follows the image into the matched order; otherwise the final matrices
        // would scale the wrong axes.
        for (int k = 0; k < 3; ++k)
            m_floatingSpacing[k] = permuted[k];
    }
    // The sizes are taken after permutation, in matched order, and before any resampling by the
    // metric; mirroring does not alter them. getForwardMatrix needs them for the index matrix.
    m_floatingDimensions[0] = m_floatingImage.width();
    m_floatingDimensions[1] = m_floatingImage.height();
    m_floatingDimensions[2] = m_floatingImage.depth();
    if (!m_floatingFlipAxes.empty()) {
        if (m_verbose)
            std::cout << "floatingFlipAxes = " << m_floatingFlipAxes << '\n';
        // Each mirroring touches one axis only, so their order does not matter.
        for (char axis : m_floatingFlipAxes)
            m_floatingImage.mirror(axis);
    }
}

void RegistrationDriver::makeLevelImage(const RegistrationImage<int>& source, RegistrationImage<int>& destination,
                                        int factor, tovikWorkerPool* pool)
{
    // A level image that viewed the source lets go of it first: a view is
    // never resized.
    if (destination.is_shared())
        destination.assign();
    if (factor <= 1) {
        // The source itself, viewed: it stays as it is while the levels run,
        // and a copy would cost a pass over both images and the pages of a
        // new one.
        destination.assign(source.data(), unsigned(source.width()), unsigned(source.height()), unsigned(source.depth()),
                           unsigned(source.spectrum()), true);
        destination.setSpacing(source.spacing[0], source.spacing[1], source.spacing[2]);
        return;
    }
    // Only x and y shrink; the number of slices and their spacing stay. The integer division
    // rounds down, so 511 columns at factor 2 become 255.
    const int w = source.width(), h = source.height(), d = source.depth();
    const int nw = w / factor, nh = h / factor;
    // Two is the least that works, since the positions and spacings below divide by nw - 1 and nh
    // - 1.
    if (nw < 2 || nh < 2)
        throw std::runtime_error("RegistrationDriver::setLevel -> an image of " + std::to_string(w) + " x "
                                 + std::to_string(h) + " voxels shrunk by " + std::to_string(factor)
                                 + " has fewer than 2 voxels along an axis");
    // Nearest voxel to the position that keeps the first and last voxel
    // centres in place, so that the level spacing below describes the
    // samples (no stretch across the image).
    std::vector<int> columns(static_cast<size_t>(nw)), rows(static_cast<size_t>(nh));
    // With w = 8 and factor 2, nw is 4 and the positions 0, 2.33, 4.67 and 7 round to columns 0,
    // 2, 5 and 7.
    for (int x = 0; x < nw; ++x)
        columns[size_t(x)] = std::min(w - 1, int(std::lround(double(x) * (w - 1) / (nw - 1))));
    for (int y = 0; y < nh; ++y)
        rows[size_t(y)] = std::min(h - 1, int(std::lround(double(y) * (h - 1) / (nh - 1))));
    destination.assign(unsigned(nw), unsigned(nh), unsigned(d), 1);
    // The bands are ranges of whole slices, and a slice is written from the source slice of the
    // same number, so threads do not share output.
    runInBands(pool, d, [&](int, long firstSlice, long endSlice) {
        for (int z = int(firstSlice); z < int(endSlice); ++z)
            for (int y = 0; y < nh; ++y) {
                const int* in = source.data(0, rows[size_t(y)], z);
                int* out = destination.data(0, y, z);
                for (int x = 0; x < nw; ++x)
                    out[x] = in[columns[size_t(x)]];
            }
    });
    // The distance between the first and last voxel centres is preserved: 8 columns of 0.6 mm
    // reduced to 4 get 7 * 0.6 / 3 = 1.4 mm, not the 1.2 mm that the factor alone would suggest.
    destination.setSpacing(double(w - 1) * source.spacing[0] / double(nw - 1),
                           double(h - 1) * source.spacing[1] / double(nh - 1), source.spacing[2]);
}

void RegistrationDriver::setLevel(int level)
{
    m_builtLevel = level;
    // A list shorter than the number of levels repeats its last entry: {4, 2} at level 3 gives 2.
    // The list must not be empty, because size() - 1 would wrap round.
    const auto factorOf
        = [level](const std::vector<int>& factors) { return factors[std::min(size_t(level), factors.size() - 1)]; };
    tovikWorkerPool* pool = m_metric->sharedPool();
    makeLevelImage(m_referenceImage, m_referenceLevelImage, factorOf(m_referenceLevelFactors), pool);
    makeLevelImage(m_floatingImage, m_floatingLevelImage, factorOf(m_floatingLevelFactors), pool);
    // The metric is told once both images are in place, so it meets them as a pair of the same
    // level.
    m_metric->imagesChanged();
}

RegistrationDriver::RunResult RegistrationDriver::run(const std::vector<double>& preAlignment)
{
    if (preAlignment.size() < 12)
        throw std::invalid_argument("RegistrationDriver::run -> the pre-alignment needs 12 values");
    // The lambda captures this driver, so each trial point of the optimizer changes
    // m_currentTransform and the best-point members.
    const Optimizer::Objective objective = [this](int n, const double* x) { return evaluate(n, x); };
    RunResult result = RunResult::Completed;
    try {
        // The floating factor list sets the number of levels; the reference list is only looked up
        // by level.
        for (size_t i = 0; i < m_floatingLevelFactors.size(); ++i) {
            if (m_verbose)
                std::cout << ">>>>> iniciando nivel " << i + 1 << " <<<<<" << std::endl;
            if (i < m_transforms.size()) {
                m_currentTransform = m_transforms[i].get();
                if (i > 0)
                    m_currentTransform->initializeFrom(*m_transforms[i - 1]);
            } else {
                // With fewer transforms than levels, the last one carries on from the parameters
                // it holds: with one transform and three levels, levels 1 and 2 start at the best
                // point of the level before.
                m_currentTransform = m_transforms.back().get();
            }
            m_currentTransform->setPreAlignParameters(preAlignment);
            // The matrices follow the new pre-alignment before anything reads them.
            m_currentTransform->setParameters(m_currentTransform->getParameterVector());
            // The set-up built level 0 already, from the same images.
            if (m_builtLevel != int(i))
                setLevel(int(i));
            m_optimizer->setLevel(unsigned(i));
            // The best point is tracked per level, since metric values from images of different
            // resolution are not comparable. A high value at a coarse level would otherwise block
            // every later update.
            m_haveBest = false;
            m_optimizer->optimize(objective, m_currentTransform->getParameterVector());
            // After the search the transform stands at the last point tried, which need not be the
            // best. It is put back before the summary and before the next level reads it.
            keepBestPoint();
            if (m_verbose)
                printSummary(std::cout);
        }
    } catch (const RegistrationAbortException&) {
        // evaluate stores the best point before it calls the listener, so a cancel on a level's
        // first finite evaluation still finds parameters to restore.
        keepBestPoint();
        result = RunResult::Cancelled;
    }
    return finishRun(result);
}

RegistrationDriver::RunResult RegistrationDriver::finishRun(RunResult result)
{
    // A listener can still cancel at this last notice. The status then changes, but the parameters
    // stay, and the closing steps run in both cases.
    if (result == RunResult::Completed && m_listener) {
        try {
            m_listener->progress = 100;
            m_listener->update();
        } catch (const RegistrationAbortException&) {
            result = RunResult::Cancelled;
        }
    }
    closingSteps();
    return result;
}

RegistrationDriver::RunResult RegistrationDriver::writeMetricTrace(const std::vector<double>& values,
                                                                   const std::string& folder)
{
    m_currentTransform = m_transforms.back().get();
    setLevel(getLevelCount() - 1);
    RunResult result = RunResult::Completed;
    try {
        std::vector<double> parameters;
        for (size_t p = 0; p < values.size(); ++p) {
            const std::string name
                = (folder.empty() ? std::string() : folder + "/") + "metric_trace_param" + std::to_string(p) + ".txt";
            std::ofstream out(name, std::ios::out | std::ios::trunc);
            if (!out) {
                std::cerr << "nao foi possivel escrever " << name << std::endl;
                warn("RegistrationDriver::writeMetricTrace -> cannot write " + name);
                // An unwritable file costs only this parameter's trace; the others are still
                // attempted.
                continue;
            }
            // The classic locale fixes the decimal point, whatever global locale the program has
            // set.
            out.imbue(std::locale::classic());
            for (int k = 0; k <= 100; ++k) {
                // The 101 offsets run from -30 to 30 in steps of 0.6, and k = 50 gives 0, the
                // unchanged parameters.
                const double offset = k / 100.0 * 60.0 - 30.0;
                // Starting from the full input each time keeps the other parameters fixed and
                // stops offsets from adding up.
                parameters = values;
                parameters[p] += offset;
                m_currentTransform->setParameters(parameters);
                const double value
                    = m_metric->evaluate(m_referenceLevelImage, m_floatingLevelImage, *m_currentTransform);
                out << offset << " " << value << std::endl;
                if (m_listener) {
                    // Integer division gives 0 to 99, starting again for each parameter; 100 is
                    // left to finishRun.
                    m_listener->progress = k * 100 / 101;
                    m_listener->update();
                }
            }
        }
    } catch (const RegistrationAbortException&) {
        result = RunResult::Cancelled;
    }
    return finishRun(result);
}

// Cells are listed row by row, so cell (x, y) is at y * width + x. Fractions are cut off: a weight
// of 3.9 becomes 3.
std::vector<int> RegistrationDriver::getJointHistogramAsInts(int& width, int& height) const
{
    const RegistrationImage<double>& h = m_metric->getJointHistogram();
    width = h.width();
    height = h.height();
    std::vector<int> cells(h.size());
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = int(h[i]);
    return cells;
}

void RegistrationDriver::keepBestPoint()
{
    // Without a finite value there is no point to return to. The exception passes out of run, and
    // the caller decides how to report it.
    if (!m_haveBest)
        throw std::runtime_error("RegistrationDriver::run -> the metric gave no finite value in a level");
    m_currentTransform->setParameters(m_bestParameters);
}

double RegistrationDriver::evaluate(int n, const double* x)
{
    m_parameters.assign(x, x + n);
    m_currentTransform->setParameters(m_parameters);
    const double value = m_metric->evaluate(m_referenceLevelImage, m_floatingLevelImage, *m_currentTransform);
    ++m_evaluationCount;
    // Every evaluation is recorded, including those whose value is not finite and which can never
    // become the best point.
    m_optimizer->recordEvaluation(m_parameters, value);
    // m_haveBest admits the first finite value whatever its sign, and the strict comparison keeps
    // the earlier of two equal points.
    if (std::isfinite(value) && (!m_haveBest || value > m_bestValue)) {
        m_bestParameters = m_parameters;
        m_bestValue = value;
        m_haveBest = true;
    }
    // The listener comes last because update may throw to cancel; by then the count, the history
    // and the best point are complete.
    if (m_listener) {
        getForwardMatrix(m_listener->forwardMatrix);
        // NaN marks a missing inverse, so that the listener does not go on using the matrix of the
        // previous evaluation.
        if (!getInverseMatrix(m_listener->inverseMatrix))
            std::fill(m_listener->inverseMatrix, m_listener->inverseMatrix + 16,
                      std::numeric_limits<double>::quiet_NaN());
        m_listener->progress = m_optimizer->getProgress();
        m_listener->update();
    }
    // The optimizer minimises while a larger metric is better, so 1.2 is returned as -1.2.
    return -value;
}

void RegistrationDriver::getForwardMatrix(double out[16]) const
{
    m_currentTransform->getMatrix(m_matrixScratch);
    double transform[16];
    // Starting from the identity supplies the last row 0, 0, 0, 1 if the transform gives only 12
    // values.
    identityMatrix4(transform);
    for (size_t i = 0; i < 16 && i < m_matrixScratch.size(); ++i)
        transform[i] = m_matrixScratch[i];
    double index[16];
    m_matching.indexMatrix(m_floatingDimensions, index);
    // Spacings and sizes here are those kept at loading, in matched order, not those of a level
    // image, so the matrix does not depend on the level factors.
    composeForwardMatrix(transform, m_referenceSpacing, m_floatingSpacing, index, out);
}

// The inverse is derived from the composed forward matrix, so the two describe the same pose;
// false means that none exists.
bool RegistrationDriver::getInverseMatrix(double out[16]) const
{
    double forward[16];
    getForwardMatrix(forward);
    return invertMatrix4(forward, out);
}

long RegistrationDriver::countOverlap(long limit) const
{
    const RegistrationImage<int>& f = m_floatingLevelImage;
    const RegistrationImage<int>& r = m_referenceLevelImage;
    // The last voxel centre is the limit: with 100 columns, indices 0 to 99 count as inside, both
    // ends included.
    const double maxX = r.width() - 1, maxY = r.height() - 1, maxZ = r.depth() - 1;
    long count = 0;
    for (int z = 0; z < f.depth(); ++z)
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                double qx, qy, qz;
                // The level image's own spacing gives the floating point in millimetres; the
                // transform takes it to reference millimetres, and dividing by the reference
                // level's spacing gives a voxel index.
                m_currentTransform->transformPoint(x * f.spacing[0], y * f.spacing[1], z * f.spacing[2], qx, qy, qz);
                const double rx = qx / r.spacing[0], ry = qy / r.spacing[1], rz = qz / r.spacing[2];
                // The increment stands last in the condition, so it happens only for points inside
                // on all axes. The scan stops as soon as the limit is reached.
                if (rx >= 0 && rx <= maxX && ry >= 0 && ry <= maxY && rz >= 0 && rz <= maxZ && ++count >= limit)
                    return count;
            }
    return count;
}

void RegistrationDriver::closingSteps()
{
    if (m_verbose)
        m_currentTransform->print(std::cout);
    if (m_saveHistoryFiles) {
        // Histories are saved only for this optimizer type; with another one the setting has no
        // effect.
        if (auto* newuoa = dynamic_cast<NEWUOAOptimizer*>(m_optimizer.get())) {
            try {
                newuoa->saveHistories();
            } catch (const std::exception& e) {
                // A failed save becomes a warning, because the registration result itself is not
                // affected.
                std::cerr << e.what() << std::endl;
                warn(e.what());
            }
        }
    }
    if (m_statisticsAfterRun || m_writeOutputFile) {
        // The statistics and the report describe the result, not the last trial point.
        m_metric->evaluate(m_referenceLevelImage, m_floatingLevelImage, *m_currentTransform);
        if (m_statisticsAfterRun)
            m_metric->computeStatistics();
    }
    if (m_writeLogFile)
        writeLog();
    if (m_writeOutputFile)
        writeOutput();
}

void RegistrationDriver::printSummary(std::ostream& out) const
{
    // An optimizer of another type prints nothing here, and the reports simply lack that part.
    if (auto* newuoa = dynamic_cast<const NEWUOAOptimizer*>(m_optimizer.get()))
        newuoa->printSummary(out);
}

void RegistrationDriver::warn(const std::string& text)
{
    // The texts gather here until Registration::run copies them into the outcome.
    m_warnings.push_back(text);
}

void RegistrationDriver::writeOutput()
{
    tovikAtomicFile file(m_outputFileName);
    if (!file.isOpen()) {
        std::cerr << "nao foi possivel escrever " << m_outputFileName << std::endl;
        // The run goes on without its report: the failure goes to the error stream and the
        // warnings, not into an exception.
        warn("RegistrationDriver::writeOutput -> cannot write " + m_outputFileName + " (" + file.errorString() + ")");
        return;
    }
    std::ostream& out = file.stream();
    m_currentTransform->print(out);
    out << "floatingPermuteAxes = '" << m_floatingPermuteAxes << "'; floatingFlipAxes = '" << m_floatingFlipAxes << "';"
        << '\n';
    double m[16];
    getForwardMatrix(m);
    out << "M_fwd = [";
    // Rows are parted by "; " and closed by "];", so the whole matrix stands on one line as a
    // bracketed literal.
    for (int r = 0; r < 4; ++r) {
        out << m[4 * r] << ", " << m[4 * r + 1] << ", " << m[4 * r + 2] << ", " << m[4 * r + 3];
        out << (r < 3 ? "; " : "];\n");
    }
    printSummary(out);
    // closingSteps has just evaluated the metric at the final parameters, so the figures printed
    // here belong to the matrix above.
    m_metric->print(out);
    // Write errors are looked at once, on commit, and not after each output statement.
    if (!file.commit())
        warn("RegistrationDriver::writeOutput -> writing " + m_outputFileName + " failed (" + file.errorString() + ")");
}

void RegistrationDriver::writeLog()
{
    // The log grows by one entry per run: the earlier entries and the new
    // one are written to a new file that replaces the old one whole.
    tovikAtomicFile file(m_logFileName);
    // The existing entries are copied before anything is written, so that the new entry lands
    // behind them. If that copy fails, the log is given up for this run.
    if (!file.isOpen() || !file.copyExisting()) {
        std::cerr << "nao foi possivel escrever " << m_logFileName << std::endl;
        warn("RegistrationDriver::writeLog -> cannot write " + m_logFileName + " (" + file.errorString() + ")");
        return;
    }
    std::ostream& out = file.stream();
    m_currentTransform->print(out);
    out << "floatingPermuteAxes = '" << m_floatingPermuteAxes << "'; floatingFlipAxes = '" << m_floatingFlipAxes << "';"
        << '\n';
    printSummary(out);
    if (!file.commit())
        warn("RegistrationDriver::writeLog -> writing " + m_logFileName + " failed (" + file.errorString() + ")");
}
