#ifndef NMIMETRIC_H
#define NMIMETRIC_H

#include "MIMetric.h"

// Normalised mutual information (H(R) + H(F)) / H(R, F) of the joint
// histogram (entropies in bits over the cells and bins above 1e-5), times
// the mean gradient weight when gradient weighting is on. A zero joint
// entropy (an empty histogram or a single filled cell) gives 0.
class NMIMetric : public MIMetric {
public:
    NMIMetric();
    ~NMIMetric() override;

    double evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                    const Transform& transform) override;

    double getFloatingEntropy() const { return m_floatingEntropy; }
    double getReferenceEntropy() const { return m_referenceEntropy; }
    double getJointEntropy() const { return m_jointEntropy; }

protected:
    // Both marginals of the probabilities and their entropies.
    void computeMarginalEntropies();

    double m_floatingEntropy = 0.0;
    double m_referenceEntropy = 0.0;
    double m_jointEntropy = 0.0;
};

#endif
