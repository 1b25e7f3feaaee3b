#ifndef TOVIKMATRIX4FUNCTIONS_H
#define TOVIKMATRIX4FUNCTIONS_H

// 4x4 float matrices in row-major order (entry (i, j) at index 4 i + j),
// as the quadric decimation keeps its quadrics.

// The signed minor of entry (row, column): the determinant of the 3x3
// matrix left when that row and column are removed (in double precision),
// times (-1)^(row + column).
float matrixCofactor3(const float m[16], int row, int column);

// Cofactor expansion along row 0, accumulated in single precision.
float matrixDeterminant4(const float m[16]);

// The same two with the row and column fixed at compile time, for inner
// loops: the same double-precision products and sums in the same order, so
// the same floats. A caller that widens an inlined cofactor back to double
// must check that its rounding to float survives: GCC 12's vectoriser can
// drop it.
namespace tovikMatrix4Detail {
// Index in m of entry k (row by row) of the 3x3 matrix left without row and
// column.
constexpr int minorIndex(int row, int column, int k)
{
    return 4 * (k / 3 < row ? k / 3 : k / 3 + 1) + (k % 3 < column ? k % 3 : k % 3 + 1);
}
} // namespace tovikMatrix4Detail

template <int Row, int Column> inline float matrixCofactor3(const float m[16])
{
    using tovikMatrix4Detail::minorIndex;
    const double s0 = m[minorIndex(Row, Column, 0)], s1 = m[minorIndex(Row, Column, 1)],
                 s2 = m[minorIndex(Row, Column, 2)], s3 = m[minorIndex(Row, Column, 3)],
                 s4 = m[minorIndex(Row, Column, 4)], s5 = m[minorIndex(Row, Column, 5)],
                 s6 = m[minorIndex(Row, Column, 6)], s7 = m[minorIndex(Row, Column, 7)],
                 s8 = m[minorIndex(Row, Column, 8)];
    const double minor = s0 * s4 * s8 + s1 * s5 * s6 + s2 * s3 * s7 - s2 * s4 * s6 - s1 * s3 * s8 - s0 * s5 * s7;
    const double sign = (Row + Column) % 2 == 0 ? 1.0 : -1.0;
    return static_cast<float>(minor * sign);
}

inline float matrixDeterminant4Inline(const float m[16])
{
    float determinant = 0.0f;
    determinant += m[0] * matrixCofactor3<0, 0>(m);
    determinant += m[1] * matrixCofactor3<0, 1>(m);
    determinant += m[2] * matrixCofactor3<0, 2>(m);
    determinant += m[3] * matrixCofactor3<0, 3>(m);
    return determinant;
}

// out := inverse of m (adjugate over determinant). False, out untouched,
// when |determinant| < 1e-9.
bool matrixInverse4(const float m[16], float out[16]);

#endif
