/*
 * Fills a registration record with its defaults and tests whether its values fit together. The
 * list settings stay as text: getMaxCallsList and checkLimits parse them into local vectors on
 * every call, so a setter's change counts from the next call and no parsed copy can go stale.
 * checkLimits takes the level count from the floating factors, measures other lists against it and
 * returns at the first breach.
 */
#include "RegistrationParameters.h"

#include "tovikRegistrationLists.h"

#include <sstream>

RegistrationParameters::RegistrationParameters()
    : m_centroidAlignment(true),
      m_reservedFlagA(true),
      m_floatingLevelFactors("2 1"),
      m_referenceLevelFactors("2 1"),
      m_transformNames("TranslationAndAxialRotation Rigid"),
      m_reservedTextA(""),
      m_reservedTextB(""),
      m_optimizerName("newuoa"),
      m_finalRadius(1e-6),
      m_startRadii("10 2"),
      m_maxCallsList("300 200"),
      m_initialParameters("0.0 0.0 0.0 0.0 0.0 0.0"),
      m_metricName("MI"),
      m_interpolationName("PVI"),
      m_referenceBins(256),
      m_floatingBins(256),
      m_samplingFactor(0.9),
      m_threadCount(12),
      m_gradientWeighting(false),
      m_gradientFilter("gaussian"),
      m_gradientSigma(3.0),
      m_statisticsAfterRun(true),
      m_logFileName("log.txt"),
      m_outputFileName("output.txt"),
      m_reservedTextC("checkerboard"),
      m_writeOutputFile(false),
      m_writeLogFile(false),
      m_saveHistoryFiles(false),
      m_reservedFlagB(false),
      m_reservedFlagC(false),
      m_reservedFlagD(true),
      m_verbose(true)
{
}

std::vector<int> RegistrationParameters::getMaxCallsList() const
{
    std::vector<int> out;
    parseIntList(m_maxCallsList, out);
    return out;
}

std::string RegistrationParameters::checkLimits() const
{
    std::vector<int> floatingFactors, referenceFactors, budgets;
    std::vector<double> radii, initial;
    parseIntList(m_floatingLevelFactors, floatingFactors);
    parseIntList(m_referenceLevelFactors, referenceFactors);
    parseIntList(m_maxCallsList, budgets);
    parseDoubleList(m_startRadii, radii);
    parseDoubleList(m_initialParameters, initial);
    std::vector<std::string> names;
    std::istringstream words(m_transformNames);
    for (std::string w; words >> w;)
        names.push_back(w);

    // With floating factors "4 2 1" this is 3, so the default budgets "300 200" are refused below
    // because 2 < 3.
    const size_t levels = floatingFactors.size();
    // Zero levels must stop here, since the length tests against the level count could not fail
    // for it.
    if (levels == 0)
        return "floatingLevelFactors is empty";
    if (referenceFactors.empty())
        return "referenceLevelFactors is empty";
    for (int f : floatingFactors)
        if (f < 1)
            return "floatingLevelFactors holds a factor below 1";
    for (int f : referenceFactors)
        if (f < 1)
            return "referenceLevelFactors holds a factor below 1";
    if (names.empty())
        return "transformNames names no transform";
    if (budgets.size() < levels)
        return "maxCallsList has fewer entries than levels";
    // Entries beyond the level count are tested too, so a surplus 0 still fails the record.
    for (int b : budgets)
        if (b < 1)
            return "maxCallsList holds a budget below 1";
    if (radii.size() < levels)
        return "startRadii has fewer entries than levels";
    // The negated comparison also refuses NaN, which compares false with everything; r <= 0.0
    // would let it through. The final radius and sampling factor are tested the same way.
    for (double r : radii)
        if (!(r > 0.0))
            return "startRadii holds a radius that is not positive";
    if (!(m_finalRadius > 0.0))
        return "finalRadius is not positive";
    // Only a shortfall is refused; a seventh number passes.
    if (initial.size() < 6)
        return "initialParameters holds fewer than six numbers";
    if (m_threadCount < 1)
        return "threadCount is below 1";
    if (m_referenceBins < 1 || m_floatingBins < 1)
        return "bin counts must be at least 1";
    if (!(m_samplingFactor > 0.0))
        return "samplingFactor is not positive";
    return std::string();
}
