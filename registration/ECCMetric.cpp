/*
 * Turns a joint histogram into one similarity score; accumulate comes first because
 * mutualInformationSum reads its probabilities.
 */
#include "ECCMetric.h"

ECCMetric::ECCMetric() = default;

ECCMetric::~ECCMetric() = default;

double ECCMetric::evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                           const Transform& transform)
{
    accumulate(reference, floating, transform);
    computeMarginalEntropies();
    const double mi = mutualInformationSum();
    const double entropies = m_floatingEntropy + m_referenceEntropy;
    // MI 1 with entropies 2 and 2 gives 0.5.
    double value = entropies > 0.0 ? 2.0 * mi / entropies : 0.0;
    if (m_gradientWeightingOn)
        value *= m_meanGradientWeight;
    return value;
}
