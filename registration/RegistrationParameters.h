#ifndef REGISTRATIONPARAMETERS_H
#define REGISTRATIONPARAMETERS_H

#include <string>
#include <vector>

// The configuration of one registration, built with its defaults by the
// registration entry. Lists are short texts read by the readers of
// tovikRegistrationLists.h when the driver, the optimizer and the transforms
// read the record. The record checks nothing; checkLimits() says whether
// the values are inside the limits the engine relies on.
//
// With the defaults a registration has two levels: level 0 shrinks both
// images by 2 in x and y, searches a TranslationAndAxialRotation transform
// from radius 10 with 300 evaluations; level 1 works on the full images
// with a Rigid transform, radius 2, 200 evaluations; mutual information
// with partial-volume filling over 256 x 256 bins, floating resampling 0.9,
// 12 threads, no gradient term, statistics after the run, no files.
class RegistrationParameters {
public:
    RegistrationParameters();

    // Translate the first transform by the difference of the thresholded centroids (only in
    // the centred set-up variant).
    bool getCentroidAlignment() const { return m_centroidAlignment; }
    void setCentroidAlignment(bool value) { m_centroidAlignment = value; }
    // Kept for the driver; influences nothing.
    bool getReservedFlagA() const { return m_reservedFlagA; }
    void setReservedFlagA(bool value) { m_reservedFlagA = value; }
    // Shrink factor of the floating image in x and y at each level; its length is the
    // number of levels.
    const std::string& getFloatingLevelFactors() const { return m_floatingLevelFactors; }
    void setFloatingLevelFactors(const std::string& value) { m_floatingLevelFactors = value; }
    // Shrink factor of the reference image at each level (the last entry serves the levels
    // beyond the list).
    const std::string& getReferenceLevelFactors() const { return m_referenceLevelFactors; }
    void setReferenceLevelFactors(const std::string& value) { m_referenceLevelFactors = value; }
    // One transform kind per level (the last serves the levels beyond the list).
    const std::string& getTransformNames() const { return m_transformNames; }
    void setTransformNames(const std::string& value) { m_transformNames = value; }
    // Kept for the driver; influences nothing.
    const std::string& getReservedTextA() const { return m_reservedTextA; }
    void setReservedTextA(const std::string& value) { m_reservedTextA = value; }
    // Kept for the driver; influences nothing.
    const std::string& getReservedTextB() const { return m_reservedTextB; }
    void setReservedTextB(const std::string& value) { m_reservedTextB = value; }
    // Optimizer kind; every name gives NEWUOA.
    const std::string& getOptimizerName() const { return m_optimizerName; }
    void setOptimizerName(const std::string& value) { m_optimizerName = value; }
    // Final trust-region radius of every level, in the units of the transform parameters
    // (mm, degrees).
    double getFinalRadius() const { return m_finalRadius; }
    void setFinalRadius(double value) { m_finalRadius = value; }
    // Start trust-region radius per level (mm, degrees).
    const std::string& getStartRadii() const { return m_startRadii; }
    void setStartRadii(const std::string& value) { m_startRadii = value; }
    // Evaluation budget per level.
    // The text itself; getMaxCallsList() hands it out parsed.
    const std::string& getMaxCallsListText() const { return m_maxCallsList; }
    void setMaxCallsList(const std::string& value) { m_maxCallsList = value; }
    // Start values of the first level's transform: dx, dy, thetaz, dz, thetax, thetay (mm
    // and degrees).
    const std::string& getInitialParameters() const { return m_initialParameters; }
    void setInitialParameters(const std::string& value) { m_initialParameters = value; }
    // Similarity metric: MI, NMI, ECC or NCC (any other text gives MI).
    const std::string& getMetricName() const { return m_metricName; }
    void setMetricName(const std::string& value) { m_metricName = value; }
    // Joint-histogram filling: TRI, HPV, anything else partial volume.
    const std::string& getInterpolationName() const { return m_interpolationName; }
    void setInterpolationName(const std::string& value) { m_interpolationName = value; }
    // Histogram bins of the reference image.
    int getReferenceBins() const { return m_referenceBins; }
    void setReferenceBins(int value) { m_referenceBins = value; }
    // Histogram bins of the floating image.
    int getFloatingBins() const { return m_floatingBins; }
    void setFloatingBins(int value) { m_floatingBins = value; }
    // Scale of the floating image per axis before the run (histogram metrics).
    double getSamplingFactor() const { return m_samplingFactor; }
    void setSamplingFactor(double value) { m_samplingFactor = value; }
    // Worker threads per metric evaluation.
    int getThreadCount() const { return m_threadCount; }
    void setThreadCount(int value) { m_threadCount = value; }
    // Multiply the histogram metric by the mean gradient weight.
    bool getGradientWeighting() const { return m_gradientWeighting; }
    void setGradientWeighting(bool value) { m_gradientWeighting = value; }
    // Filter of the gradient images: "central differences", "deriche" or "gaussian".
    const std::string& getGradientFilter() const { return m_gradientFilter; }
    void setGradientFilter(const std::string& value) { m_gradientFilter = value; }
    // Smoothing of the gradient filter, millimetres.
    double getGradientSigma() const { return m_gradientSigma; }
    void setGradientSigma(double value) { m_gradientSigma = value; }
    // Compute the information statistics of the final joint histogram.
    bool getStatisticsAfterRun() const { return m_statisticsAfterRun; }
    void setStatisticsAfterRun(bool value) { m_statisticsAfterRun = value; }
    // File appended to when writeLogFile is set.
    const std::string& getLogFileName() const { return m_logFileName; }
    void setLogFileName(const std::string& value) { m_logFileName = value; }
    // File written when writeOutputFile is set.
    const std::string& getOutputFileName() const { return m_outputFileName; }
    void setOutputFileName(const std::string& value) { m_outputFileName = value; }
    // Kept for the driver; influences nothing.
    const std::string& getReservedTextC() const { return m_reservedTextC; }
    void setReservedTextC(const std::string& value) { m_reservedTextC = value; }
    // Write the output file after the run.
    bool getWriteOutputFile() const { return m_writeOutputFile; }
    void setWriteOutputFile(bool value) { m_writeOutputFile = value; }
    // Append to the log file after the run.
    bool getWriteLogFile() const { return m_writeLogFile; }
    void setWriteLogFile(bool value) { m_writeLogFile = value; }
    // Write the optimizer's parameter and metric histories after the run.
    bool getSaveHistoryFiles() const { return m_saveHistoryFiles; }
    void setSaveHistoryFiles(bool value) { m_saveHistoryFiles = value; }
    // Kept for the driver; influences nothing.
    bool getReservedFlagB() const { return m_reservedFlagB; }
    void setReservedFlagB(bool value) { m_reservedFlagB = value; }
    // Kept for the driver; influences nothing.
    bool getReservedFlagC() const { return m_reservedFlagC; }
    void setReservedFlagC(bool value) { m_reservedFlagC = value; }
    // Kept for the driver; influences nothing.
    bool getReservedFlagD() const { return m_reservedFlagD; }
    void setReservedFlagD(bool value) { m_reservedFlagD = value; }
    // Progress texts on standard output.
    bool getVerbose() const { return m_verbose; }
    void setVerbose(bool value) { m_verbose = value; }

    // maxCallsList read as integers.
    std::vector<int> getMaxCallsList() const;

    // Empty when the record is inside the limits the engine relies on (non-empty
    // factor, name, budget and radius lists with at least one entry per level,
    // factors >= 1, budgets >= 1, six initial values, at least one thread and
    // one bin); otherwise the first breach, in words.
    std::string checkLimits() const;

private:
    bool m_centroidAlignment;
    bool m_reservedFlagA;
    std::string m_floatingLevelFactors;
    std::string m_referenceLevelFactors;
    std::string m_transformNames;
    std::string m_reservedTextA;
    std::string m_reservedTextB;
    std::string m_optimizerName;
    double m_finalRadius;
    std::string m_startRadii;
    std::string m_maxCallsList;
    std::string m_initialParameters;
    std::string m_metricName;
    std::string m_interpolationName;
    int m_referenceBins;
    int m_floatingBins;
    double m_samplingFactor;
    int m_threadCount;
    bool m_gradientWeighting;
    std::string m_gradientFilter;
    double m_gradientSigma;
    bool m_statisticsAfterRun;
    std::string m_logFileName;
    std::string m_outputFileName;
    std::string m_reservedTextC;
    bool m_writeOutputFile;
    bool m_writeLogFile;
    bool m_saveHistoryFiles;
    bool m_reservedFlagB;
    bool m_reservedFlagC;
    bool m_reservedFlagD;
    bool m_verbose;
};

#endif
