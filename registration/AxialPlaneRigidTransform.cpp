/*
 * Exposes three of the rigid values to an optimizer as a flat vector; setParameters and
 * getParameters must agree on its order.
 */
#include "AxialPlaneRigidTransform.h"

#include <ostream>

AxialPlaneRigidTransform::AxialPlaneRigidTransform() : RigidTransform(3) { }

void AxialPlaneRigidTransform::setParameters(const std::vector<double>& p)
{
    requireCount(p);
    m_dx = p[0];
    m_dy = p[1];
    m_thetaz = p[2];
    // The matrices depend on these values, so they are rebuilt after all three are set.
    updateMatrices();
}

void AxialPlaneRigidTransform::getParameters(std::vector<double>& p) const
{
    p.resize(size_t(m_parameterCount), 0.0);
    p[0] = m_dx;
    p[1] = m_dy;
    p[2] = m_thetaz;
}

void AxialPlaneRigidTransform::print(std::ostream& out) const
{
    printCenter(out);
    out << "dx = " << m_dx << "; dy = " << m_dy << "; thetaz = " << m_thetaz << ";" << std::endl;
}
