/*
 * Turns three angles, a translation, a centre and a pre-alignment into a pair of 3 x 4 row-order
 * matrices and maps points with them. Setting the parameters, from a vector, a matrix, a
 * configuration or another transform, ends in updateMatrices, which derives both matrices; the
 * point mappings and getMatrix only read the result. setCenter, setPreAlignParameters and
 * setTranslation just store their input, so they must come before a call that rebuilds. Kinds with
 * fewer parameters reuse this path through their own setParameters and getParameters.
 */
#include "RigidTransform.h"

#include "tovikRegistrationLists.h"
#include "RegistrationParameters.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

const double kPi = 3.141592653589793;

// Rotation R = Rz Rx Ry from angles in degrees, row order.
void rotationFromAngles(double thetax, double thetay, double thetaz, double r[9])
{
    const double ax = thetax / 180.0 * kPi;
    const double ay = thetay / 180.0 * kPi;
    const double az = thetaz / 180.0 * kPi;
    const double sx = std::sin(ax), cx = std::cos(ax);
    const double sy = std::sin(ay), cy = std::cos(ay);
    const double sz = std::sin(az), cz = std::cos(az);
    // The product is written out entry by entry. With thetaz = 90 and the other angles 0 the rows
    // become 0 -1 0, 1 0 0 and 0 0 1 (up to rounding), which turns +x into +y.
    r[0] = cy * cz - sx * sy * sz;
    r[1] = -cx * sz;
    r[2] = sx * cy * sz + sy * cz;
    r[3] = sx * sy * cz + cy * sz;
    r[4] = cx * cz;
    r[5] = sy * sz - sx * cy * cz;
    r[6] = -cx * sy;
    r[7] = sx;
    r[8] = cx * cy;
}

void printRows(std::ostream& out, const char* label, const double m[12])
{
    out << label << " = [" << '\n';
    for (int r = 0; r < 3; ++r)
        out << m[4 * r] << ' ' << m[4 * r + 1] << ' ' << m[4 * r + 2] << ' ' << m[4 * r + 3] << '\n';
    out << "]" << std::endl;
}

// Completes the three stored rows with 0, 0, 0, 1. A size below 16 gives a truncated copy without
// the final 1.
void writeFourByFour(const double m[12], int size, std::vector<double>& out)
{
    out.assign(size_t(size), 0.0);
    for (int i = 0; i < 12 && i < size; ++i)
        out[i] = m[i];
    if (size >= 16)
        out[15] = 1.0;
}

} // namespace

RigidTransform::RigidTransform() : RigidTransform(6) { }

// Both matrices start as all zeros, not identity, so every point maps to the origin until
// something calls updateMatrices.
RigidTransform::RigidTransform(int parameterCount) : Transform(parameterCount, 16), m_forwardMatrix{}, m_inverseMatrix{}
{
}

RigidTransform::~RigidTransform() = default;

void RigidTransform::transformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const
{
    const double* m = m_forwardMatrix;
    ox = m[0] * x + m[1] * y + m[2] * z + m[3];
    oy = m[4] * x + m[5] * y + m[6] * z + m[7];
    oz = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void RigidTransform::inverseTransformPoint(double x, double y, double z, double& ox, double& oy, double& oz) const
{
    const double* m = m_inverseMatrix;
    ox = m[0] * x + m[1] * y + m[2] * z + m[3];
    oy = m[4] * x + m[5] * y + m[6] * z + m[7];
    oz = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void RigidTransform::requireCount(const std::vector<double>& parameters) const
{
    // A longer vector passes, and the setters ignore the surplus. They call this before assigning
    // anything, so a throw leaves the old values and matrices intact.
    if (int(parameters.size()) < m_parameterCount)
        throw std::invalid_argument("RigidTransform::setParameters -> expected " + std::to_string(m_parameterCount)
                                    + " values, got " + std::to_string(parameters.size()));
}

void RigidTransform::setParameters(const std::vector<double>& p)
{
    requireCount(p);
    m_dx = p[0];
    m_dy = p[1];
    m_thetaz = p[2];
    m_dz = p[3];
    m_thetax = p[4];
    m_thetay = p[5];
    updateMatrices();
}

void RigidTransform::getParameters(std::vector<double>& p) const
{
    p.resize(size_t(m_parameterCount), 0.0);
    p[0] = m_dx;
    p[1] = m_dy;
    p[2] = m_thetaz;
    p[3] = m_dz;
    p[4] = m_thetax;
    p[5] = m_thetay;
}

void RigidTransform::getMatrix(std::vector<double>& matrix) const
{
    writeFourByFour(m_forwardMatrix, m_matrixSize, matrix);
}

void RigidTransform::getPreAlignParameters(std::vector<double>& matrix) const
{
    writeFourByFour(m_preAlignment, m_matrixSize, matrix);
    printRows(std::cout, "getPreAlignParameters", m_preAlignment);
}

void RigidTransform::setPreAlignParameters(const std::vector<double>& matrix)
{
    // Twelve values suffice because the last row of a 4 x 4 is never read.
    if (matrix.size() < 12)
        throw std::invalid_argument("RigidTransform::setPreAlignParameters -> expected at least 12 values");
    for (int i = 0; i < 12; ++i)
        m_preAlignment[i] = matrix[i];
    printRows(std::cout, "setPreAlignParameters", m_preAlignment);
}

void RigidTransform::setParametersFromMatrix(const std::vector<double>& m)
{
    if (int(m.size()) < m_matrixSize || m.size() < 16)
        return;
    // Reads the angles back out of the product in rotationFromAngles: element 9 is sin(thetax),
    // and in the two quotients the common factor cos(thetax) cancels, leaving tan(thetay) and
    // tan(thetaz). The results lie between -90 and 90 degrees.
    const double thetax = std::asin(m[9]);
    const double thetay = std::atan(-m[8] / m[10]);
    const double thetaz = std::atan(-m[1] / m[5]);
    const double toDegrees = 57.29577951308232;
    double r[9];
    // The translation below uses the rotation rebuilt from these angles, not the input block, so
    // it matches what updateMatrices will compute.
    rotationFromAngles(thetax * toDegrees, thetay * toDegrees, thetaz * toDegrees, r);
    const double* c = m_center;
    // Solves t = c - R c + d for d, the forward translation under an identity pre-alignment.
    // Without rotation R c equals c, and d is simply t.
    m_dx = m[3] - c[0] + (r[0] * c[0] + r[1] * c[1] + r[2] * c[2]);
    m_dy = m[7] - c[1] + (r[3] * c[0] + r[4] * c[1] + r[5] * c[2]);
    m_dz = m[11] - c[2] + (r[6] * c[0] + r[7] * c[1] + r[8] * c[2]);
    m_thetax = thetax * toDegrees;
    m_thetay = thetay * toDegrees;
    m_thetaz = thetaz * toDegrees;
    updateMatrices();
}

void RigidTransform::initializeFrom(const Transform& other)
{
    const auto* rigid = dynamic_cast<const RigidTransform*>(&other);
    if (!rigid)
        return;
    // The centre and the pre-alignment are not copied, so equal parameters can still give
    // different matrices in the two objects.
    m_dx = rigid->m_dx;
    m_dy = rigid->m_dy;
    m_dz = rigid->m_dz;
    m_thetax = rigid->m_thetax;
    m_thetay = rigid->m_thetay;
    m_thetaz = rigid->m_thetaz;
    updateMatrices();
}

void RigidTransform::setTranslation(double dx, double dy, double dz)
{
    m_dx = dx;
    m_dy = dy;
    m_dz = dz;
}

void RigidTransform::configure(const RegistrationParameters& parameters)
{
    std::vector<double> v;
    parseDoubleList(parameters.getInitialParameters(), v);
    // Six numbers are required even of a kind that optimizes fewer; numbers after the sixth are
    // ignored.
    if (v.size() < 6)
        throw std::invalid_argument("RigidTransform::configure -> initialParameters must hold six numbers: \""
                                    + parameters.getInitialParameters() + "\"");
    m_dx = v[0];
    m_dy = v[1];
    m_thetaz = v[2];
    m_dz = v[3];
    m_thetax = v[4];
    m_thetay = v[5];
    updateMatrices();
}

void RigidTransform::updateMatrices()
{
    double r[9];
    rotationFromAngles(m_thetax, m_thetay, m_thetaz, r);
    const double* pa = m_preAlignment;
    const double* c = m_center;
    const double d[3] = {m_dx, m_dy, m_dz};
    double* f = m_forwardMatrix;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Composes R with the pre-alignment's 3 x 3 block; r has three entries per row, pa and
            // f have four.
            f[4 * row + col] = r[3 * row] * pa[col] + r[3 * row + 1] * pa[4 + col] + r[3 * row + 2] * pa[8 + col];
        }
        // Rotating about c means subtracting it before R and adding it back after. With thetaz =
        // 90, c = (10, 0, 0) and no pre-alignment or translation, the column becomes (10, -10, 0),
        // and the centre maps to (0, 10, 0) + (10, -10, 0), which is itself.
        const double shifted
            = r[3 * row] * (pa[3] - c[0]) + r[3 * row + 1] * (pa[7] - c[1]) + r[3 * row + 2] * (pa[11] - c[2]);
        f[4 * row + 3] = shifted + c[row] + d[row];
    }

    // Inverse of [F | t]: [F^-1 | -F^-1 t]. F^-1 is the transpose when the
    // pre-alignment block is a rotation; the general inverse also serves a
    // pre-alignment from slightly non-orthogonal direction cosines.
    const double a = f[0], b = f[1], cc = f[2];
    const double dd = f[4], e = f[5], ff = f[6];
    const double g = f[8], h = f[9], k = f[10];
    const double det = a * (e * k - ff * h) - b * (dd * k - ff * g) + cc * (dd * h - e * g);
    double inv[9];
    // R has determinant 1, so det is that of the pre-alignment block. A near-zero, infinite or NaN
    // value takes the transpose branch instead of being divided by.
    if (std::fabs(det) > 1e-12 && std::isfinite(det)) {
        inv[0] = (e * k - ff * h) / det;
        inv[1] = (cc * h - b * k) / det;
        inv[2] = (b * ff - cc * e) / det;
        inv[3] = (ff * g - dd * k) / det;
        inv[4] = (a * k - cc * g) / det;
        inv[5] = (cc * dd - a * ff) / det;
        inv[6] = (dd * h - e * g) / det;
        inv[7] = (b * g - a * h) / det;
        inv[8] = (a * e - b * dd) / det;
    } else {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                inv[3 * row + col] = f[4 * col + row];
    }
    double* iv = m_inverseMatrix;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            iv[4 * row + col] = inv[3 * row + col];
        // Undoes the translation after the inverse rotation: for a pure shift of 5 along x this
        // entry is -5.
        iv[4 * row + 3] = -(inv[3 * row] * f[3] + inv[3 * row + 1] * f[7] + inv[3 * row + 2] * f[11]);
    }
}

void RigidTransform::printCenter(std::ostream& out) const
{
    out << "cx = " << m_center[0] << "; cy = " << m_center[1] << "; cz = " << m_center[2] << ";" << '\n';
}

void RigidTransform::print(std::ostream& out) const
{
    out << std::fixed << std::setprecision(6);
    printCenter(out);
    out << "dx = " << m_dx << "; dy = " << m_dy << "; dz = " << m_dz << ";" << '\n';
    out << "thetax = " << m_thetax << "; thetay = " << m_thetay << "; thetaz = " << m_thetaz << ";" << std::endl;
}
