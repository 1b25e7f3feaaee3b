#ifndef TRANSLATIONANDAXIALROTATIONTRANSFORM_H
#define TRANSLATIONANDAXIALROTATIONTRANSFORM_H

#include "RigidTransform.h"

// Translation and the rotation about z: the optimizer changes dx, dy, thetaz, dz (in that order;
// millimetres and degrees). The other rigid values keep what configure,
// initializeFrom or setTranslation gave them and still enter the matrices.
class TranslationAndAxialRotationTransform : public RigidTransform {
public:
    TranslationAndAxialRotationTransform();

    void setParameters(const std::vector<double>& parameters) override;
    void getParameters(std::vector<double>& parameters) const override;
    // The centre line and the kind's own parameters; the stream's format is
    // left as it is.
    void print(std::ostream& out) const override;
};

#endif
