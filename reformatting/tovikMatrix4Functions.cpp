/*
 * Inverts 4x4 matrices through cofactors. A table built once lists which nine entries belong to
 * each minor; the cofactor reads it, the determinant sums four cofactors, and the inverse divides
 * all sixteen by that determinant. Each cofactor is rounded to float before it is used further.
 */
#include "tovikMatrix4Functions.h"

#include <cmath>

namespace {

// For every (row, column) the nine entries of the 3x3 matrix left when that
// row and column are removed, row by row.
struct MinorIndices {
    // For row 0, column 1 the list is 4, 6, 7, 8, 10, 11, 12, 14, 15.
    int index[4][4][9];
    MinorIndices()
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                int k = 0;
                for (int i = 0; i < 4; ++i) {
                    if (i == row)
                        continue;
                    for (int j = 0; j < 4; ++j)
                        if (j != column)
                            index[row][column][k++] = 4 * i + j;
                }
            }
    }
};

const MinorIndices kMinors;

} // namespace

float matrixCofactor3(const float m[16], int row, int column)
{
    const int* at = kMinors.index[row][column];
    double s[9];
    for (int k = 0; k < 9; ++k)
        s[k] = m[at[k]];
    // Rule of Sarrus.
    const double minor = s[0] * s[4] * s[8] + s[1] * s[5] * s[6] + s[2] * s[3] * s[7] - s[2] * s[4] * s[6]
        - s[1] * s[3] * s[8] - s[0] * s[5] * s[7];
    // (-1)^(row + column), exactly as the power function gives it.
    const double sign = (row + column) % 2 == 0 ? 1.0 : -1.0;
    return static_cast<float>(minor * sign);
}

float matrixDeterminant4(const float m[16])
{
    float determinant = 0.0f;
    for (int i = 0; i < 4; ++i)
        determinant += m[i] * matrixCofactor3(m, 0, i);
    return determinant;
}

bool matrixInverse4(const float m[16], float out[16])
{
    const float determinant = matrixDeterminant4(m);
    // The limit is absolute, not relative to the entries: 0.005 times the identity has determinant
    // 6.25e-10 and is refused.
    if (std::fabs(static_cast<double>(determinant)) < 1e-9)
        return false;
    const double reciprocal = 1.0 / static_cast<double>(determinant);
    float result[16];
    // Row and column are swapped in the call because the adjugate is the transpose of the cofactor
    // matrix. Results go to a local array first, so out may be m itself.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[4 * i + j] = static_cast<float>(matrixCofactor3(m, j, i) * reciprocal);
    for (int k = 0; k < 16; ++k)
        out[k] = result[k];
    return true;
}
