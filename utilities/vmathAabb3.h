#ifndef VMATHAABB3_H
#define VMATHAABB3_H

// Axis-aligned box of the vmath geometry library, given by its smallest and
// largest corner in whatever frame its user works in.
//
// Valid when max >= min on every axis (a single point is valid). New boxes
// are empty: min (1, 1, 1), max (-1, -1, -1), which is not valid. Corner i
// (0..7) takes x from min when bit 0 of i is set and from max when it is
// clear, y by bit 1 and z by bit 2: corner 0 is max, corner 7 is min.
// Arithmetic is in the element type (double or float).

#include "vmathMatrix.h"

#include <algorithm>

namespace vmath {

template <typename T> class Aabb3 {
public:
    Vector3<T> min;
    Vector3<T> max;

    Aabb3() { invalidate(); }

    void invalidate()
    {
        min = Vector3<T>(1, 1, 1);
        max = Vector3<T>(-1, -1, -1);
    }

    bool valid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    Vector3<T> size() const { return max - min; }
    // Half the size.
    Vector3<T> extent() const { return (max - min) * T(0.5); }
    Vector3<T> center() const { return (min + max) * T(0.5); }

    Vector3<T> point(unsigned i) const
    {
        VMATH_ASSERT(i < 8);
        return Vector3<T>((i & 1u) ? min.x : max.x, (i & 2u) ? min.y : max.y, (i & 4u) ? min.z : max.z);
    }

    // The box around the eight corners mapped by m as homogeneous points
    // (x, y, z, 1), each divided by its w unless w is exactly 0 or 1. Points
    // at infinity (w = 0) are not divided; not-a-number values are not
    // filtered. An empty box is mapped through its corners like any other.
    Aabb3 transformed(const Matrix4<T>& m) const
    {
        Aabb3 result;
        for (unsigned i = 0; i < 8; ++i) {
            const Vector4<T> q = m * Vector4<T>(point(i), T(1));
            Vector3<T> p(q.x, q.y, q.z);
            if (q.w != T(1) && q.w != T(0)) {
                const T reciprocal = T(1) / q.w;
                p *= reciprocal;
            }
            if (result.valid()) {
                result.min
                    = Vector3<T>(std::min(result.min.x, p.x), std::min(result.min.y, p.y), std::min(result.min.z, p.z));
                result.max
                    = Vector3<T>(std::max(result.max.x, p.x), std::max(result.max.y, p.y), std::max(result.max.z, p.z));
            } else {
                result.min = p;
                result.max = p;
            }
        }
        return result;
    }

    void transform(const Matrix4<T>& m) { *this = transformed(m); }

    Aabb3 operator*(const Matrix4<T>& m) const { return transformed(m); }
};

} // namespace vmath

#endif
