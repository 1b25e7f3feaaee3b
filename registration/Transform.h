#ifndef TRANSFORM_H
#define TRANSFORM_H

#include <iosfwd>
#include <vector>

class RegistrationParameters;

// A mapping of the floating image onto the reference image: a floating point
// in millimetres along the floating image's axes (after the axis matching of
// the driver) to a reference point in millimetres along the reference axes.
//
// Every kind of the engine is rigid: first a fixed pre-alignment (3 x 4, row
// order, translation in millimetres of the reference), then a rotation about
// `center` (reference millimetres) and a translation. Angles are in degrees.
// Matrices handed out are 16 doubles in row order (element 4r + c), last row
// 0, 0, 0, 1.
//
// transformPoint and inverseTransformPoint only read the matrices and may be
// called from several threads at once while nothing changes the transform.
class Transform {
public:
    Transform(int parameterCount, int matrixSize);
    virtual ~Transform();

    virtual void inverseTransformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const = 0;
    virtual void transformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const = 0;
    // Takes the kind's parameters in its optimizer order and rebuilds the
    // matrices. Throws std::invalid_argument when fewer than
    // getParameterCount() values are given.
    virtual void setParameters(const std::vector<double>& parameters) = 0;
    // The forward matrix, 4 x 4 in row order; the base hands out nothing.
    virtual void getMatrix(std::vector<double>& matrix) const;
    // The pre-alignment as a 4 x 4 in row order (also printed on standard
    // output); the base hands out nothing.
    virtual void getPreAlignParameters(std::vector<double>& matrix) const;
    virtual void setParametersFromMatrix(const std::vector<double>& matrix);
    // Takes the first three rows of a 4 x 4 in row order (at least 12
    // values); the matrices are rebuilt by the next setParameters.
    virtual void setPreAlignParameters(const std::vector<double>& matrix);
    // Resizes to getParameterCount() and writes the kind's parameters.
    virtual void getParameters(std::vector<double>& parameters) const = 0;
    virtual void initializeFrom(const Transform& other) = 0;
    virtual void print(std::ostream& out) const = 0;
    // Translation in millimetres; the matrices are not rebuilt.
    virtual void setTranslation(double dx, double dy, double dz) = 0;
    virtual void configure(const RegistrationParameters& parameters) = 0;

    // Rotation centre in reference millimetres; the matrices are not rebuilt.
    void setCenter(double cx, double cy, double cz);
    int getParameterCount() const { return m_parameterCount; }
    std::vector<double> getParameterVector() const;

protected:
    int m_parameterCount;
    int m_matrixSize;
    double m_center[3];
    double m_preAlignment[12];
};

#endif
