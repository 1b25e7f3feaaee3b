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

// out := inverse of m (adjugate over determinant). False, out untouched,
// when |determinant| < 1e-9.
bool matrixInverse4(const float m[16], float out[16]);

#endif
