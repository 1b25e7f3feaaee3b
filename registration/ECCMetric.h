#ifndef ECCMETRIC_H
#define ECCMETRIC_H

#include "NMIMetric.h"

// Entropy correlation coefficient 2 MI / (H(R) + H(F)) of the joint
// histogram (no rounding), times the mean gradient weight when gradient
// weighting is on. Zero marginal entropies give 0.
class ECCMetric : public NMIMetric {
public:
    ECCMetric();
    ~ECCMetric() override;

    double evaluate(const RegistrationImage<int>& reference, const RegistrationImage<int>& floating,
                    const Transform& transform) override;
};

#endif
