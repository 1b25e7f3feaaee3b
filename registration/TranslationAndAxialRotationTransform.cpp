/*
 * Maps a four-value optimizer vector onto the translation and thetaz, then has the base class
 * rebuild; thetax and thetay are left as they were.
 */
#include "TranslationAndAxialRotationTransform.h"

#include <ostream>

TranslationAndAxialRotationTransform::TranslationAndAxialRotationTransform() : RigidTransform(4) { }

void TranslationAndAxialRotationTransform::setParameters(const std::vector<double>& p)
{
    requireCount(p);
    m_dx = p[0];
    m_dy = p[1];
    m_thetaz = p[2];
    m_dz = p[3];
    updateMatrices();
}

void TranslationAndAxialRotationTransform::getParameters(std::vector<double>& p) const
{
    // Resizing first makes the indexed writes below valid whatever length the caller's vector had.
    p.resize(size_t(m_parameterCount), 0.0);
    p[0] = m_dx;
    p[1] = m_dy;
    p[2] = m_thetaz;
    p[3] = m_dz;
}

void TranslationAndAxialRotationTransform::print(std::ostream& out) const
{
    printCenter(out);
    out << "dx = " << m_dx << "; dy = " << m_dy << "; dz = " << m_dz << "; thetaz = " << m_thetaz << ";" << std::endl;
}
