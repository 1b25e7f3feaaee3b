#ifndef VMATH_H
#define VMATH_H

// The vmath geometry library: Vector2/3/4 (Vector3f, Vector4f), Matrix3,
// Matrix4 (Matrix4f) with the transform builders, Quaternion, Aabb3 and the
// comparison tolerance EPSILON. Header-only class templates on plain values.

#include "vmathCommon.h"
#include "vmathVector.h"
#include "vmathMatrix.h"
#include "vmathQuaternion.h"
#include "vmathAabb3.h"

#endif
