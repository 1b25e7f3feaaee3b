/*
 * Multiplies, inverts and chains 4 x 4 matrices in row order. Products and inverses are built in
 * local arrays and copied out at the end, so an input may also be the output; composeForwardMatrix
 * relies on this when it multiplies m in place. Inversion tests for finite values both in what it
 * takes and in what it would return.
 */
#include "tovikRegistrationMatrices.h"

#include <algorithm>
#include <cmath>

void multiplyMatrix4(const double a[16], const double b[16], double out[16])
{
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    std::copy(r, r + 16, out);
}

bool isFiniteMatrix4(const double m[16])
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

void identityMatrix4(double out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool invertMatrix4(const double m[16], double out[16])
{
    if (!isFiniteMatrix4(m))
        return false;
    // Gauss-Jordan elimination on [m | I] with partial pivoting on scaled rows.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        double scale = 0.0;
        for (int j = 0; j < 4; ++j)
            scale = std::max(scale, std::fabs(m[4 * i + j]));
        if (scale == 0.0)
            return false;
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[4 * i + j];
            a[i][4 + j] = (i == j) ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        double best = 0.0;
        // Candidates are compared by size relative to their row's largest remaining entry: of the
        // rows (1, 1000) and (1, 1) the second wins, with 1 against 0.001.
        for (int r = col; r < 4; ++r) {
            double scale = 0.0;
            for (int j = col; j < 4; ++j)
                scale = std::max(scale, std::fabs(a[r][j]));
            const double v = scale > 0.0 ? std::fabs(a[r][col]) / scale : 0.0;
            if (v > best) {
                best = v;
                pivot = r;
            }
        }
        if (best < 1e-300 || a[pivot][col] == 0.0)
            return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[pivot][j], a[col][j]);
        const double p = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // Kept aside because the loop below turns a[r][col] into 0 at j = col while later
            // columns still need the factor.
            const double f = a[r][col];
            if (f == 0.0)
                continue;
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[col][j];
        }
    }
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a[i][4 + j];
    // Dividing by a tiny pivot can overflow, so the result is tested before out is written.
    if (!isFiniteMatrix4(r))
        return false;
    std::copy(r, r + 16, out);
    return true;
}

void composeForwardMatrix(const double transform[16], const double referenceSpacing[3],
                          const double matchedFloatingSpacing[3], const double indexMatrix[16], double out[16])
{
    double sr[16], sf[16];
    identityMatrix4(sr);
    identityMatrix4(sf);
    for (int k = 0; k < 3; ++k) {
        sr[5 * k] = 1.0 / referenceSpacing[k];
        sf[5 * k] = matchedFloatingSpacing[k];
    }
    // The rightmost factor acts first on a voxel index: with identity transform and index matrix,
    // a floating spacing of 3 and a reference spacing of 2 take voxel 4 to 12 mm and then to voxel
    // 6.
    double m[16];
    multiplyMatrix4(sr, transform, m);
    multiplyMatrix4(m, sf, m);
    multiplyMatrix4(m, indexMatrix, out);
}
