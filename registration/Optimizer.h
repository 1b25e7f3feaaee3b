#ifndef OPTIMIZER_H
#define OPTIMIZER_H

#include "tovikRegistrationCImg.h"
#include "newuoa.h"

#include <vector>

class RegistrationParameters;

// The search over one level's transform parameters (in the transform's
// order and units: millimetres, degrees). It minimises: the registration
// driver hands it the negated metric value. Budgets and radii are per level;
// the histories describe the running level only.
class Optimizer {
public:
    // Called with the parameter count and array; returns the value to minimise.
    using Objective = NewuoaObjective;

    explicit Optimizer(int parameterCount);
    virtual ~Optimizer();

    // Searches from `start` (empty: parameterCount zeros).
    virtual void optimize(const Objective& objective, const std::vector<double>& start) = 0;
    // One evaluation: the parameter vector and the metric value (not negated).
    virtual void recordEvaluation(const std::vector<double>& parameters, double value) = 0;
    // Percentage of the registration's whole budget used so far.
    virtual int getProgress() const = 0;
    // maxCalls = budget of the level (the last entry serves the levels beyond
    // the list).
    virtual void setLevel(unsigned level);
    // Budgets per level from maxCallsList, verbose, finalRadius.
    virtual void configure(const RegistrationParameters& parameters);

    void setMaxCalls(int maxCalls) { m_maxCalls = maxCalls; }

    int getParameterCount() const { return m_parameterCount; }
    int getMaxCalls() const { return m_maxCalls; }
    double getFinalRadius() const { return m_finalRadius; }
    // Least objective value of the last search (minus the best metric value).
    double getBestValue() const { return m_bestValue; }
    int getCallCount() const { return m_callCount; }
    double getElapsedSeconds() const { return m_elapsedSeconds; }
    // One column per evaluation of the running level, one row per parameter.
    const cimg_library::CImg<double>& getParameterHistory() const { return m_parameterHistory; }
    // One column per evaluation of the running level, one row.
    const cimg_library::CImg<double>& getMetricHistory() const { return m_metricHistory; }
    const std::vector<int>& getMaxCallsPerLevel() const { return m_maxCallsPerLevel; }
    bool isVerbose() const { return m_verbose != 0; }

protected:
    int m_parameterCount;
    int m_maxCalls = 200;
    double m_finalRadius = 1e-6;
    double m_bestValue = 0.0;
    int m_callCount = 0;
    double m_elapsedSeconds = 0.0;
    cimg_library::CImg<double> m_parameterHistory;
    cimg_library::CImg<double> m_metricHistory;
    std::vector<int> m_maxCallsPerLevel;
    int m_verbose = 0;
};

#endif
