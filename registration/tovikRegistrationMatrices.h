#ifndef TOVIKREGISTRATIONMATRICES_H
#define TOVIKREGISTRATIONMATRICES_H

// 4 x 4 matrices of the registration engine: 16 doubles in row order
// (element 4r + c is row r, column c; translation in elements 3, 7, 11).

// out = a b (out may alias a or b).
void multiplyMatrix4(const double a[16], const double b[16], double out[16]);

// out = m^-1 by LU decomposition with partial pivoting. Returns false, and
// leaves out unchanged, when m holds a value that is not finite or is
// singular (a pivot below 1e-300 after scaling by the row's largest entry).
bool invertMatrix4(const double m[16], double out[16]);

// True when all 16 values are finite.
bool isFiniteMatrix4(const double m[16]);

void identityMatrix4(double out[16]);

// The forward registration matrix from a floating voxel index in the
// caller's axis order to a reference voxel index:
//   M = SR^-1 T SF I
// with T the transform (floating millimetres of the matched image to
// reference millimetres), SR = diag(referenceSpacing, 1), SF =
// diag(matchedFloatingSpacing, 1) and I the caller-to-matched index matrix
// (tovikFloatingAxisMatching::indexMatrix). Spacings are in millimetres and must
// be non-zero.
void composeForwardMatrix(const double transform[16], const double referenceSpacing[3],
                          const double matchedFloatingSpacing[3], const double indexMatrix[16], double out[16]);

#endif
