#ifndef NEWUOAOPTIMIZER_H
#define NEWUOAOPTIMIZER_H

#include "Optimizer.h"

#include <iosfwd>
#include <string>

// Powell's NEWUOA over coarse-to-fine levels: a start radius and a budget per
// level, one final radius for all, progress over the budget of the whole
// registration.
//
// The best point of a search is not written back anywhere: the objective
// sets the level transform's parameters at every evaluation, so after
// optimize the transform holds the last evaluated parameters.
class NEWUOAOptimizer : public Optimizer {
public:
    explicit NEWUOAOptimizer(int parameterCount);
    ~NEWUOAOptimizer() override;

    // An exception from the objective (a cancel) passes through; bestValue
    // and elapsedSeconds then keep their values from the earlier levels.
    void optimize(const Objective& objective, const std::vector<double>& start) override;
    void recordEvaluation(const std::vector<double>& parameters, double value) override;
    // callsSoFar * 100 / totalMaxCalls, truncated; 0 without a budget.
    int getProgress() const override;
    // Budget and start radius of the level; callsSoFar = budgets of the levels before.
    void setLevel(unsigned level) override;
    // The base part, the start radii per level and the total budget.
    void configure(const RegistrationParameters& parameters) override;

    // "% iteracoes: <calls> / tempo(s): <seconds> / max MI: <best metric>".
    void printSummary(std::ostream& out) const;
    // Writes "parameter_history.txt" and "metric_history.txt" into
    // `directory` (empty: the working directory), each cut to the
    // evaluations of the last level: a line "W H 1 1", then one line per row
    // with every value as "%g " (C locale). Throws std::runtime_error when a
    // file cannot be written; the earlier file then stays as it was.
    void saveHistories(const std::string& directory = std::string()) const;

    double getRadius() const { return m_radius; }
    int getTotalMaxCalls() const { return m_totalMaxCalls; }
    int getCallsSoFar() const { return m_callsSoFar; }

private:
    double m_radius = 0.5;
    std::vector<double> m_radiusPerLevel;
    int m_totalMaxCalls = 0;
    int m_callsSoFar = 0;
};

#endif
