/*
 * Maps a three-value optimizer vector onto dx, dy and dz. The angles are not touched here, so a
 * rotation set earlier still shapes the matrices that updateMatrices rebuilds.
 */
#include "TranslationTransform.h"

#include <ostream>

TranslationTransform::TranslationTransform() : RigidTransform(3) { }

void TranslationTransform::setParameters(const std::vector<double>& p)
{
    requireCount(p);
    m_dx = p[0];
    m_dy = p[1];
    m_dz = p[2];
    updateMatrices();
}

void TranslationTransform::getParameters(std::vector<double>& p) const
{
    p.resize(size_t(m_parameterCount), 0.0);
    p[0] = m_dx;
    p[1] = m_dy;
    p[2] = m_dz;
}

void TranslationTransform::print(std::ostream& out) const
{
    printCenter(out);
    out << "dx = " << m_dx << "; dy = " << m_dy << "; dz = " << m_dz << ";" << std::endl;
}
