/*
 * Scores two images by the sum of their marginal entropies over their joint entropy. The inherited
 * accumulate must run first, as both entropy steps read the probabilities it fills.
 */
#include "NMIMetric.h"

#include <cmath>

NMIMetric::NMIMetric() = default;

NMIMetric::~NMIMetric() = default;

void NMIMetric::computeMarginalEntropies()
{
    computeMarginals(m_probabilities);
    m_floatingEntropy = 0.0;
    // Skips empty cells, whose logarithm is not finite.
    for (double p : m_floatingMarginal)
        if (p > 1e-5)
            m_floatingEntropy -= p * std::log2(p);
    m_referenceEntropy = 0.0;
    for (double p : m_referenceMarginal)
        if (p > 1e-5)
            m_referenceEntropy -= p * std::log2(p);
}

double NMIMetric::evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                           const Transform& transform)
{
    accumulate(reference, floating, transform);
    computeMarginalEntropies();
    m_jointEntropy = 0.0;
    cimg_for(m_probabilities, p, double) if (*p > 1e-5) m_jointEntropy -= *p * std::log2(*p);
    // Two equally filled bins that match perfectly give (1 + 1) / 1 = 2.
    double value = m_jointEntropy > 0.0 ? (m_floatingEntropy + m_referenceEntropy) / m_jointEntropy : 0.0;
    if (m_gradientWeightingOn)
        value *= m_meanGradientWeight;
    return value;
}
