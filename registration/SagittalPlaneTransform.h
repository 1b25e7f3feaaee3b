#ifndef SAGITTALPLANETRANSFORM_H
#define SAGITTALPLANETRANSFORM_H

#include "RigidTransform.h"

// Translation along x and the three rotations: the optimizer changes dx, thetaz, thetax, thetay (in that order;
// millimetres and degrees). The other rigid values keep what configure,
// initializeFrom or setTranslation gave them and still enter the matrices.
class SagittalPlaneTransform : public RigidTransform {
public:
    SagittalPlaneTransform();

    void setParameters(const std::vector<double>& parameters) override;
    void getParameters(std::vector<double>& parameters) const override;
    // The centre line and the kind's own parameters; the stream's format is
    // left as it is.
    void print(std::ostream& out) const override;
};

#endif
