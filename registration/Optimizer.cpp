/*
 * Turns the parsed per-level budgets into the evaluation limit of the running level; configure
 * fills the list that setLevel reads.
 */
#include "Optimizer.h"

#include "tovikRegistrationLists.h"
#include "RegistrationParameters.h"

#include <algorithm>

Optimizer::Optimizer(int parameterCount) : m_parameterCount(parameterCount) { }

Optimizer::~Optimizer() = default;

void Optimizer::setLevel(unsigned level)
{
    if (m_maxCallsPerLevel.empty())
        return;
    // With budgets {300, 100}, level 5 clamps to index 1 and gets 100.
    const size_t i = std::min<size_t>(level, m_maxCallsPerLevel.size() - 1);
    m_maxCalls = m_maxCallsPerLevel[i];
}

void Optimizer::configure(const RegistrationParameters& parameters)
{
    m_maxCallsPerLevel.clear();
    parseIntList(parameters.getMaxCallsListText(), m_maxCallsPerLevel);
    m_verbose = parameters.getVerbose() ? 1 : 0;
    m_finalRadius = parameters.getFinalRadius();
}
