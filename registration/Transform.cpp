/*
 * Holds the state shared by the transform kinds, the centre and the pre-alignment, and gives the
 * matrix calls defaults that do nothing or return an empty vector.
 */
#include "Transform.h"

// The pre-alignment starts as identity rows 1 0 0 0, 0 1 0 0 and 0 0 1 0, so a transform that
// never receives one has its points pass that step unchanged.
Transform::Transform(int parameterCount, int matrixSize)
    : m_parameterCount(parameterCount), m_matrixSize(matrixSize), m_center{0.0, 0.0, 0.0}, m_preAlignment{1.0, 0.0, 0.0,
                                                                                                          0.0, 0.0, 1.0,
                                                                                                          0.0, 0.0, 0.0,
                                                                                                          0.0, 1.0, 0.0}
{
}

Transform::~Transform() = default;

void Transform::getMatrix(std::vector<double>& matrix) const
{
    matrix.clear();
}

void Transform::getPreAlignParameters(std::vector<double>& matrix) const
{
    matrix.clear();
}

void Transform::setParametersFromMatrix(const std::vector<double>&) { }

void Transform::setPreAlignParameters(const std::vector<double>&) { }

void Transform::setCenter(double cx, double cy, double cz)
{
    m_center[0] = cx;
    m_center[1] = cy;
    m_center[2] = cz;
}

std::vector<double> Transform::getParameterVector() const
{
    std::vector<double> parameters;
    getParameters(parameters);
    return parameters;
}
