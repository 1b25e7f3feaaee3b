/*
 * Runs one derivative-free search per resolution level and keeps its record. The calls go in the
 * order configure, setLevel, optimize for each level, since the budgets and radii read in the
 * first are picked out by the second and used by the third. recordEvaluation advances two
 * counters: one restarts with each search and indexes the history columns, the other spans all
 * levels and drives the progress. The histories therefore hold the latest search only, while the
 * elapsed time adds up.
 */
#include "NEWUOAOptimizer.h"

#include "tovikRegistrationLists.h"
#include "RegistrationParameters.h"
#include "tovikAtomicFile.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>

NEWUOAOptimizer::NEWUOAOptimizer(int parameterCount) : Optimizer(parameterCount) { }

NEWUOAOptimizer::~NEWUOAOptimizer() = default;

void NEWUOAOptimizer::configure(const RegistrationParameters& parameters)
{
    Optimizer::configure(parameters);
    m_radiusPerLevel.clear();
    parseDoubleList(parameters.getStartRadii(), m_radiusPerLevel);
    m_totalMaxCalls = 0;
    for (int calls : m_maxCallsPerLevel)
        m_totalMaxCalls += calls;
}

void NEWUOAOptimizer::setLevel(unsigned level)
{
    Optimizer::setLevel(level);
    // Earlier levels count with their full budgets, even if a search stopped sooner. With budgets
    // 100, 50 and 25, level 2 starts at 150 of 175, which getProgress reports as 85.
    m_callsSoFar = 0;
    for (size_t i = 0; i < level && i < m_maxCallsPerLevel.size(); ++i)
        m_callsSoFar += m_maxCallsPerLevel[i];
    // Levels beyond the end of the list reuse its last radius; an empty list leaves the radius as
    // it was.
    if (!m_radiusPerLevel.empty())
        m_radius = m_radiusPerLevel[std::min<size_t>(level, m_radiusPerLevel.size() - 1)];
}

void NEWUOAOptimizer::optimize(const Objective& objective, const std::vector<double>& start)
{
    std::vector<double> x;
    if (start.empty()) {
        x.assign(size_t(std::max(m_parameterCount, 0)), 0.0);
    } else {
        m_parameterCount = int(start.size());
        x = start;
    }
    m_callCount = 0;
    // One column per allowed evaluation, one row per parameter. Without a budget both histories
    // are emptied, so no columns of an earlier search remain.
    if (m_maxCalls > 0 && m_parameterCount > 0) {
        m_parameterHistory.assign(unsigned(m_maxCalls), unsigned(m_parameterCount), 1, 1, 0.0);
        m_metricHistory.assign(unsigned(m_maxCalls), 1, 1, 1, 0.0);
    } else {
        m_parameterHistory.assign();
        m_metricHistory.assign();
    }
    if (m_verbose) {
        std::cout << "ini parms: ";
        for (double v : x)
            std::cout << "[" << v << "]";
        std::cout << '\n' << "radius: " << m_radius << '\n' << "maxcalls: " << m_maxCalls << '\n';
    }

    const auto begin = std::chrono::steady_clock::now();
    const double best = newuoa(m_parameterCount, x.data(), objective, m_radius, m_finalRadius, m_maxCalls);
    const auto end = std::chrono::steady_clock::now();
    m_bestValue = best;
    // Each search adds its time cut to whole milliseconds.
    m_elapsedSeconds += double(std::chrono::duration_cast<std::chrono::milliseconds>(end - begin).count()) / 1000.0;

    if (m_verbose) {
        std::cout << "parms:" << '\n';
        for (double v : x)
            std::cout << "[" << v << "]";
        std::cout << '\n';
    }
}

void NEWUOAOptimizer::recordEvaluation(const std::vector<double>& parameters, double value)
{
    ++m_callsSoFar;
    ++m_callCount;
    if (m_verbose && m_callCount % 10 == 0)
        std::cout << m_callCount << '\n';
    const int column = m_callCount - 1;
    // Evaluations past the allocated columns are still counted but not stored, which also covers
    // emptied histories of width 0.
    if (column < m_metricHistory.width()) {
        const int rows = std::min(m_parameterHistory.height(), int(parameters.size()));
        for (int k = 0; k < rows; ++k)
            m_parameterHistory(column, k) = parameters[k];
        m_metricHistory(column, 0) = value;
    }
}

int NEWUOAOptimizer::getProgress() const
{
    if (m_totalMaxCalls <= 0)
        return 0;
    // Widened before the multiplication, as an int would overflow from 21,474,837 calls on.
    return int((long long)m_callsSoFar * 100 / m_totalMaxCalls);
}

void NEWUOAOptimizer::printSummary(std::ostream& out) const
{
    // The search minimises, so the sign is turned back to show the metric, where larger is better.
    out << "% iteracoes: " << m_callCount << " / tempo(s): " << m_elapsedSeconds << " / max MI: " << -m_bestValue
        << std::endl;
}

namespace {

void writeHistory(const cimg_library::CImg<double>& history, int columns, const std::string& path)
{
    // The call count can exceed the allocated columns, and a search that ended early leaves unused
    // ones; the smaller number fits both cases.
    const int width = std::min(columns, history.width());
    tovikAtomicFile file(path);
    std::ostream& out = file.stream();
    out << width << ' ' << history.height() << " 1 1\n";
    for (int row = 0; row < history.height(); ++row) {
        for (int c = 0; c < width; ++c)
            out << history(c, row) << ' ';
        out << '\n';
    }
    // The result of commit is the only sign of a failed write, so it becomes an exception here.
    if (!file.commit())
        throw std::runtime_error("NEWUOAOptimizer::saveHistories -> Can't write " + path + " (" + file.errorString()
                                 + ")");
}

} // namespace

void NEWUOAOptimizer::saveHistories(const std::string& directory) const
{
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    if (!m_parameterHistory.is_empty())
        writeHistory(m_parameterHistory, m_callCount, prefix + "parameter_history.txt");
    if (!m_metricHistory.is_empty())
        writeHistory(m_metricHistory, m_callCount, prefix + "metric_history.txt");
}
