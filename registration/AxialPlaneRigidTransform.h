#ifndef AXIALPLANERIGIDTRANSFORM_H
#define AXIALPLANERIGIDTRANSFORM_H

#include "RigidTransform.h"

// In-plane rigid motion of axial slices: the optimizer changes dx, dy, thetaz (in that order;
// millimetres and degrees). The other rigid values keep what configure,
// initializeFrom or setTranslation gave them and still enter the matrices.
class AxialPlaneRigidTransform : public RigidTransform {
public:
    AxialPlaneRigidTransform();

    void setParameters(const std::vector<double>& parameters) override;
    void getParameters(std::vector<double>& parameters) const override;
    // The centre line and the kind's own parameters; the stream's format is
    // left as it is.
    void print(std::ostream& out) const override;
};

#endif
