#ifndef VMATHQUATERNION_H
#define VMATHQUATERNION_H

// Quaternion of the vmath geometry library: the rotation type of the views.
//
// w (real part) then v = (x, y, z), stored in that order. A rotation by the
// angle a about the unit axis n is (cos(a/2), n sin(a/2)); its matrix acts on
// column vectors (p' = M * p), and the product a * b is the rotation b
// followed by a. Angles are in degrees. The default quaternion is
// (0, 0, 0, 0), not the identity rotation: a holder that needs a rotation
// starts it at (1, 0, 0, 0) itself. Nothing normalises or tests its input;
// callers that keep a rotation across many products check it for
// not-a-number themselves. Instantiated for double and float.

#include "vmathMatrix.h"

#include <string>

namespace vmath {

template <typename T> class Quaternion {
public:
    T w;
    Vector3<T> v;

    Quaternion() : w(0), v(0, 0, 0) { }
    Quaternion(T nw, T x, T y, T z) : w(nw), v(x, y, z) { }
    Quaternion(T nw, const Vector3<T>& nv) : w(nw), v(nv) { }
    Quaternion(const Quaternion& q) = default;

    Quaternion& operator=(const Quaternion& q)
    {
        w = q.w;
        v = q.v;
        return *this;
    }

    // The rotation of a 3 x 3 rotation matrix (not normalised, not tested:
    // a matrix that is not a rotation gives whatever the formulas give).
    static Quaternion fromMatrix(const Matrix3<T>& m) { return fromBlock(m.data, 3); }
    // The same from the upper-left 3 x 3 block.
    static Quaternion fromMatrix(const Matrix4<T>& m) { return fromBlock(m.data, 4); }

    // Rotation by angle degrees about axis, which is used as given (an axis
    // that is not unit gives a quaternion that is not unit either).
    static Quaternion fromAxisRot(const Vector3<T>& axis, float angle)
    {
        const double half = static_cast<double>(angle) * detail::PI / 180.0 * 0.5;
        const T sine = static_cast<T>(std::sin(half));
        return Quaternion(static_cast<T>(std::cos(half)), axis * sine);
    }

    // Rx(ax) * Ry(ay) * Rz(az): the rotation about z acts first, as in
    // Vector3::rotate. Not the rotation of Matrix3::createEulerRotation,
    // which uses the negated angles.
    static Quaternion fromEulerAngles(T ax, T ay, T az)
    {
        return fromAxisRot(Vector3<T>(1, 0, 0), static_cast<float>(ax))
            * fromAxisRot(Vector3<T>(0, 1, 0), static_cast<float>(ay))
            * fromAxisRot(Vector3<T>(0, 0, 1), static_cast<float>(az));
    }

    Quaternion& operator+=(const Quaternion& q)
    {
        w += q.w;
        v += q.v;
        return *this;
    }
    Quaternion& operator-=(const Quaternion& q)
    {
        w -= q.w;
        v -= q.v;
        return *this;
    }
    Quaternion& operator*=(const Quaternion& q)
    {
        *this = (*this) * q;
        return *this;
    }
    Quaternion& operator*=(T s)
    {
        w *= s;
        v *= s;
        return *this;
    }
    void normalize()
    {
        const T len = length();
        w /= len;
        v /= len;
    }

    Quaternion operator+(const Quaternion& q) const { return Quaternion(w + q.w, v + q.v); }
    Quaternion operator-(const Quaternion& q) const { return Quaternion(w - q.w, v - q.v); }

    // Hamilton product: the rotation q followed by this one.
    Quaternion operator*(const Quaternion& q) const
    {
        return Quaternion(
            w * q.w - v.x * q.v.x - v.y * q.v.y - v.z * q.v.z, w * q.v.x + v.x * q.w + v.y * q.v.z - v.z * q.v.y,
            w * q.v.y - v.x * q.v.z + v.y * q.w + v.z * q.v.x, w * q.v.z + v.x * q.v.y - v.y * q.v.x + v.z * q.w);
    }
    Quaternion operator*(T s) const { return Quaternion(w * s, v * s); }
    Quaternion operator-() const { return Quaternion(-w, -v); }
    Quaternion conjugate() const { return Quaternion(w, -v); }

    bool operator==(const Quaternion& q) const { return detail::nearlyEqual(w, q.w) && v == q.v; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

    T lengthSq() const { return w * w + v.x * v.x + v.y * v.y + v.z * v.z; }
    T length() const { return std::sqrt(lengthSq()); }

    // Straight interpolation of the four values; not normalised.
    Quaternion lerp(T fact, const Quaternion& q) const
    {
        return Quaternion((1 - fact) * w + fact * q.w, v + (q.v - v) * fact);
    }

    // Spherical interpolation from this (r = 0) to q (r = 1), not
    // normalised. A negative cosine is not answered by negating q, so the
    // path may take the longer arc.
    Quaternion slerp(T r, const Quaternion& q) const
    {
        T c = w * q.w + v.x * q.v.x + v.y * q.v.y + v.z * q.v.z;
        // The cosine of two unit quaternions can round just outside -1..1
        // (a rotation and itself in single precision); acos would then give
        // not-a-number for a plainly valid interpolation.
        if (c > T(1))
            c = T(1);
        else if (c < T(-1))
            c = T(-1);
        const T angle = static_cast<T>(std::acos(static_cast<double>(c)));
        if (static_cast<double>(angle) < EPSILON)
            return *this;
        const T d = static_cast<T>(std::sqrt(static_cast<double>(1 - c * c)));
        if (static_cast<double>(std::abs(d)) < EPSILON)
            return lerp(T(0.5), q);
        const T f1 = static_cast<T>(std::sin(static_cast<double>((1 - r) * angle)) / d);
        const T f2 = static_cast<T>(std::sin(static_cast<double>(r * angle)) / d);
        return Quaternion(w * f1 + q.w * f2, v * f1 + q.v * f2);
    }

    // The rotation matrix of a unit quaternion (the four values are used as
    // they are).
    Matrix3<T> toMatrix3() const
    {
        Matrix3<T> m;
        writeBlock(m.data, 3);
        return m;
    }
    // The same rotation in the upper-left block; 0 elsewhere in the fourth
    // row and column, and M33 = 1.
    Matrix4<T> toMatrix4() const
    {
        Matrix4<T> m;
        writeBlock(m.data, 4);
        return m;
    }

    // "Re: " w " Im: " [x,y,z]
    std::string toString() const
    {
        std::ostringstream stream = detail::textStream();
        stream << "Re: ";
        detail::writeElement(stream, w);
        stream << " Im: " << v.toString();
        return stream.str();
    }

private:
    void writeBlock(T* block, int stride) const
    {
        const T x = v.x, y = v.y, z = v.z;
        auto element = [block, stride](int row, int col) -> T& { return block[col * stride + row]; };
        element(0, 0) = 1 - 2 * (y * y + z * z);
        element(0, 1) = 2 * (x * y - z * w);
        element(0, 2) = 2 * (x * z + y * w);
        element(1, 0) = 2 * (x * y + z * w);
        element(1, 1) = 1 - 2 * (x * x + z * z);
        element(1, 2) = 2 * (y * z - x * w);
        element(2, 0) = 2 * (x * z - y * w);
        element(2, 1) = 2 * (y * z + x * w);
        element(2, 2) = 1 - 2 * (x * x + y * y);
    }

    static Quaternion fromBlock(const T* block, int stride)
    {
        auto m = [block, stride](int row, int col) { return block[col * stride + row]; };
        // 1 + a - b - c formed and rooted in double precision, held in T.
        auto rootOf = [](T a, T b, T c) {
            return static_cast<T>(
                std::sqrt(1.0 + static_cast<double>(a) - static_cast<double>(b) - static_cast<double>(c)));
        };
        Quaternion q;
        const T trace = m(0, 0) + m(1, 1) + m(2, 2);
        if (static_cast<double>(trace) >= EPSILON) {
            const T s = T(0.5) / static_cast<T>(std::sqrt(static_cast<double>(trace) + 1.0));
            q.w = T(0.25) / s;
            q.v.x = (m(2, 1) - m(1, 2)) * s;
            q.v.y = (m(0, 2) - m(2, 0)) * s;
            q.v.z = (m(1, 0) - m(0, 1)) * s;
        } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
            const T s = 2 * rootOf(m(0, 0), m(1, 1), m(2, 2));
            q.w = (m(2, 1) - m(1, 2)) / s;
            q.v.x = T(0.25) * s;
            q.v.y = (m(0, 1) + m(1, 0)) / s;
            q.v.z = (m(0, 2) + m(2, 0)) / s;
        } else if (m(1, 1) > m(2, 2)) {
            const T s = 2 * rootOf(m(1, 1), m(0, 0), m(2, 2));
            q.w = (m(0, 2) - m(2, 0)) / s;
            q.v.x = (m(0, 1) + m(1, 0)) / s;
            q.v.y = T(0.25) * s;
            q.v.z = (m(1, 2) + m(2, 1)) / s;
        } else {
            const T s = 2 * rootOf(m(2, 2), m(0, 0), m(1, 1));
            q.w = (m(1, 0) - m(0, 1)) / s;
            q.v.x = (m(0, 2) + m(2, 0)) / s;
            q.v.y = (m(1, 2) + m(2, 1)) / s;
            q.v.z = T(0.25) * s;
        }
        return q;
    }
};

} // namespace vmath

#endif
