/*
 * Maps a four-value optimizer vector onto the rigid members and leaves dy and dz alone; the base
 * class does the matrix work.
 */
#include "SagittalPlaneTransform.h"

#include <ostream>

SagittalPlaneTransform::SagittalPlaneTransform() : RigidTransform(4) { }

void SagittalPlaneTransform::setParameters(const std::vector<double>& p)
{
    requireCount(p);
    m_dx = p[0];
    m_thetaz = p[1];
    m_thetax = p[2];
    m_thetay = p[3];
    updateMatrices();
}

void SagittalPlaneTransform::getParameters(std::vector<double>& p) const
{
    // The order must mirror setParameters, so that a vector read here can be passed back
    // unchanged.
    p.resize(size_t(m_parameterCount), 0.0);
    p[0] = m_dx;
    p[1] = m_thetaz;
    p[2] = m_thetax;
    p[3] = m_thetay;
}

void SagittalPlaneTransform::print(std::ostream& out) const
{
    printCenter(out);
    out << "dx = " << m_dx << "; thetax = " << m_thetax << "; thetay = " << m_thetay << "; thetaz = " << m_thetaz << ";"
        << std::endl;
}
