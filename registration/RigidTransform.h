#ifndef RIGIDTRANSFORM_H
#define RIGIDTRANSFORM_H

#include "Transform.h"

// The six-parameter rigid transform; the other kinds derive from it and let
// the optimizer change only part of the six values. Optimizer order here:
// dx, dy, thetaz, dz, thetax, thetay (millimetres, degrees).
//
// forward = [R A | R (a - c) + c + d] with R = Rz Rx Ry, (A | a) the
// pre-alignment, c the centre and d the translation: a point is pre-aligned,
// moved so that the centre is the origin, rotated, moved back and translated.
// inverse is the inverse of forward.
class RigidTransform : public Transform {
public:
    RigidTransform();
    ~RigidTransform() override;

    void inverseTransformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const override;
    void transformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const override;
    void setParameters(const std::vector<double>& parameters) override;
    void getMatrix(std::vector<double>& matrix) const override;
    void getPreAlignParameters(std::vector<double>& matrix) const override;
    // Derives the six values from a 4 x 4 rigid matrix in row order (at least
    // 16 values; fewer change nothing), ignoring the pre-alignment.
    void setParametersFromMatrix(const std::vector<double>& matrix) override;
    void setPreAlignParameters(const std::vector<double>& matrix) override;
    void getParameters(std::vector<double>& parameters) const override;
    // Copies the six values of another rigid kind and rebuilds; any other
    // transform is ignored.
    void initializeFrom(const Transform& other) override;
    // Sets the stream to fixed notation with six decimals (the setting stays)
    // and writes the centre, the translation and the angles.
    void print(std::ostream& out) const override;
    void setTranslation(double dx, double dy, double dz) override;
    // Takes dx, dy, thetaz, dz, thetax, thetay from initialParameters and
    // rebuilds. Throws std::invalid_argument when it holds fewer than six.
    void configure(const RegistrationParameters& parameters) override;

    // Rebuilds the forward and inverse matrices from the current values.
    void updateMatrices();

protected:
    RigidTransform(int parameterCount);
    // Throws std::invalid_argument when `parameters` is shorter than the kind's count.
    void requireCount(const std::vector<double>& parameters) const;
    void printCenter(std::ostream& out) const;

    double m_thetax = 0.0;
    double m_thetay = 0.0;
    double m_thetaz = 0.0;
    double m_dx = 0.0;
    double m_dy = 0.0;
    double m_dz = 0.0;
    double m_forwardMatrix[12];
    double m_inverseMatrix[12];
};

#endif
