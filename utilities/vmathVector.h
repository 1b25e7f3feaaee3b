#ifndef VMATHVECTOR_H
#define VMATHVECTOR_H

// Two-, three- and four-component vectors of the vmath geometry library.
//
// Plain values of the element type T (double, float or int): public
// components stored one after the other with nothing between them, so the
// element pointer reaches them all (x, y, z, w). No heap use except in
// toString and print. Nothing tests a divisor or a length: float and double
// follow IEEE arithmetic; for int a zero divisor or a unit-vector operation
// on a vector of truncated length 0 is the caller's precondition. Angles are
// in degrees. Any thread may use its own vectors without locking.

#include "vmathCommon.h"

#include <iostream>
#include <string>

namespace vmath {

template <typename T> class Vector2 {
public:
    T x;
    T y;

    Vector2() : x(0), y(0) { }
    Vector2(T nx, T ny) : x(nx), y(ny) { }
    Vector2(const Vector2& r) = default;
    Vector2& operator=(const Vector2& r) = default;

    // 0 is x, 1 is y; any other index fails the assertion.
    T& operator[](int n)
    {
        VMATH_ASSERT(n >= 0 && n <= 1);
        return n == 0 ? x : y;
    }
    const T& operator[](int n) const
    {
        VMATH_ASSERT(n >= 0 && n <= 1);
        return n == 0 ? x : y;
    }

    operator T*() { return &x; }
    operator const T*() const { return &x; }

    Vector2& operator+=(const Vector2& r)
    {
        x += r.x;
        y += r.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& r)
    {
        x -= r.x;
        y -= r.y;
        return *this;
    }
    Vector2& operator*=(const Vector2& r)
    {
        x *= r.x;
        y *= r.y;
        return *this;
    }
    Vector2& operator/=(const Vector2& r)
    {
        x /= r.x;
        y /= r.y;
        return *this;
    }
    Vector2& operator+=(T s)
    {
        x += s;
        y += s;
        return *this;
    }
    Vector2& operator-=(T s)
    {
        x -= s;
        y -= s;
        return *this;
    }
    Vector2& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(T s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    Vector2 operator+(const Vector2& r) const { return Vector2(x + r.x, y + r.y); }
    Vector2 operator-(const Vector2& r) const { return Vector2(x - r.x, y - r.y); }
    Vector2 operator*(const Vector2& r) const { return Vector2(x * r.x, y * r.y); }
    Vector2 operator/(const Vector2& r) const { return Vector2(x / r.x, y / r.y); }
    Vector2 operator+(T s) const { return Vector2(x + s, y + s); }
    Vector2 operator-(T s) const { return Vector2(x - s, y - s); }
    Vector2 operator*(T s) const { return Vector2(x * s, y * s); }
    Vector2 operator/(T s) const { return Vector2(x / s, y / s); }
    Vector2 operator-() const { return Vector2(-x, -y); }

    bool operator==(const Vector2& r) const { return detail::nearlyEqual(x, r.x) && detail::nearlyEqual(y, r.y); }
    bool operator!=(const Vector2& r) const { return !(*this == r); }

    T lengthSq() const { return x * x + y * y; }
    T length() const { return detail::root(lengthSq()); }
    void normalize()
    {
        const T s = length();
        x /= s;
        y /= s;
    }

    // this + (r - this) * fact: fact 0 gives this, fact 1 gives r.
    Vector2 lerp(T fact, const Vector2& r) const { return (*this) + (r - (*this)) * fact; }

    // Unit normal on the left of the direction from a to b.
    static Vector2 unitNormal(const Vector2& a, const Vector2& b)
    {
        const Vector2 d = b - a;
        Vector2 n(-d.y, d.x);
        n.normalize();
        return n;
    }
    static Vector2 unitDirection(const Vector2& a, const Vector2& b)
    {
        Vector2 d = b - a;
        d.normalize();
        return d;
    }

    std::string toString() const { return detail::componentsText(&x, 2); }
    void print() const { std::cout << toString() << std::endl; }
};

template <typename T> class Vector3 {
public:
    T x;
    T y;
    T z;

    Vector3() : x(0), y(0), z(0) { }
    Vector3(T nx, T ny, T nz) : x(nx), y(ny), z(nz) { }
    Vector3(const Vector2<T>& xy, T nz) : x(xy.x), y(xy.y), z(nz) { }
    // Reads three consecutive elements.
    explicit Vector3(const T* p) : x(p[0]), y(p[1]), z(p[2]) { }
    Vector3(const Vector3& r) = default;

    // Returns a copy of the assigned object, not a reference to it.
    Vector3 operator=(const Vector3& r)
    {
        x = r.x;
        y = r.y;
        z = r.z;
        return *this;
    }

    // 0 is x, 1 is y, 2 is z; any other index fails the assertion.
    T& operator[](int n)
    {
        VMATH_ASSERT(n >= 0 && n <= 2);
        return n == 0 ? x : (n == 1 ? y : z);
    }
    const T& operator[](int n) const
    {
        VMATH_ASSERT(n >= 0 && n <= 2);
        return n == 0 ? x : (n == 1 ? y : z);
    }

    operator T*() { return &x; }
    operator const T*() const { return &x; }

    Vector3& operator+=(const Vector3& r)
    {
        x += r.x;
        y += r.y;
        z += r.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& r)
    {
        x -= r.x;
        y -= r.y;
        z -= r.z;
        return *this;
    }
    Vector3& operator*=(const Vector3& r)
    {
        x *= r.x;
        y *= r.y;
        z *= r.z;
        return *this;
    }
    Vector3& operator/=(const Vector3& r)
    {
        x /= r.x;
        y /= r.y;
        z /= r.z;
        return *this;
    }
    Vector3& operator+=(T s)
    {
        x += s;
        y += s;
        z += s;
        return *this;
    }
    Vector3& operator-=(T s)
    {
        x -= s;
        y -= s;
        z -= s;
        return *this;
    }
    Vector3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    Vector3 operator+(const Vector3& r) const { return Vector3(x + r.x, y + r.y, z + r.z); }
    Vector3 operator-(const Vector3& r) const { return Vector3(x - r.x, y - r.y, z - r.z); }
    Vector3 operator*(const Vector3& r) const { return Vector3(x * r.x, y * r.y, z * r.z); }
    Vector3 operator/(const Vector3& r) const { return Vector3(x / r.x, y / r.y, z / r.z); }
    Vector3 operator+(T s) const { return Vector3(x + s, y + s, z + s); }
    Vector3 operator-(T s) const { return Vector3(x - s, y - s, z - s); }
    Vector3 operator*(T s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(T s) const { return Vector3(x / s, y / s, z / s); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }

    bool operator==(const Vector3& r) const
    {
        return detail::nearlyEqual(x, r.x) && detail::nearlyEqual(y, r.y) && detail::nearlyEqual(z, r.z);
    }
    bool operator!=(const Vector3& r) const { return !(*this == r); }

    T lengthSq() const { return x * x + y * y + z * z; }
    T length() const { return detail::root(lengthSq()); }
    void normalize()
    {
        const T s = length();
        x /= s;
        y /= s;
        z /= s;
    }

    T dotProduct(const Vector3& r) const { return x * r.x + y * r.y + z * r.z; }
    Vector3 crossProduct(const Vector3& r) const
    {
        return Vector3(y * r.z - z * r.y, z * r.x - x * r.z, x * r.y - y * r.x);
    }
    static Vector3 crossProduct(const Vector3& a, const Vector3& b) { return a.crossProduct(b); }
    Vector3 unitCrossProduct(const Vector3& r) const
    {
        Vector3 c = crossProduct(r);
        c.normalize();
        return c;
    }
    static Vector3 unitCrossProduct(const Vector3& a, const Vector3& b) { return a.unitCrossProduct(b); }
    // Unit normal of the triangle a, b, c: (b - a) x (c - a), normalised.
    static Vector3 triangleNormal(const Vector3& a, const Vector3& b, const Vector3& c)
    {
        return (b - a).unitCrossProduct(c - a);
    }
    static Vector3 midpoint(const Vector3& a, const Vector3& b) { return (a + b) / T(2); }
    static Vector3 centroid(const Vector3& a, const Vector3& b, const Vector3& c) { return (a + b + c) / T(3); }
    T distance(const Vector3& r) const { return ((*this) - r).length(); }
    static T distance(const Vector3& a, const Vector3& b) { return a.distance(b); }

    Vector3 lerp(T fact, const Vector3& r) const { return (*this) + (r - (*this)) * fact; }

    // Rotates in place by ax, ay, az degrees about the x, y and z axes of a
    // right-handed frame: v' = Rx(ax) * Ry(ay) * Rz(az) * v, so the rotation
    // about z acts first. Sines and cosines are held in T (truncated for int).
    void rotate(T ax, T ay, T az)
    {
        const double rx = static_cast<double>(ax) * detail::PI / 180.0;
        const double ry = static_cast<double>(ay) * detail::PI / 180.0;
        const double rz = static_cast<double>(az) * detail::PI / 180.0;
        const T cx = detail::hold<T>(std::cos(rx)), sx = detail::hold<T>(std::sin(rx));
        const T cy = detail::hold<T>(std::cos(ry)), sy = detail::hold<T>(std::sin(ry));
        const T cz = detail::hold<T>(std::cos(rz)), sz = detail::hold<T>(std::sin(rz));
        const T ox = x, oy = y, oz = z;
        x = cy * cz * ox - cy * sz * oy + sy * oz;
        y = (cx * sz + sx * sy * cz) * ox + (cx * cz - sx * sy * sz) * oy - sx * cy * oz;
        z = (sx * sz - cx * sy * cz) * ox + (cx * sy * sz + sx * cz) * oy + cx * cy * oz;
    }

    std::string toString() const { return detail::componentsText(&x, 3); }
    void print() const { std::cout << toString() << std::endl; }
};

template <typename T> class Vector4 {
public:
    T x;
    T y;
    T z;
    T w;

    // The default w is 0; every constructor given a point (three values or
    // a Vector3) without w makes w 1.
    Vector4() : x(0), y(0), z(0), w(0) { }
    Vector4(T nx, T ny, T nz) : x(nx), y(ny), z(nz), w(1) { }
    Vector4(T nx, T ny, T nz, T nw) : x(nx), y(ny), z(nz), w(nw) { }
    Vector4(const Vector3<T>& v) : x(v.x), y(v.y), z(v.z), w(1) { }
    Vector4(const Vector3<T>& v, T nw) : x(v.x), y(v.y), z(v.z), w(nw) { }
    Vector4(const Vector4& r) = default;

    // Returns a copy of the assigned object, not a reference to it.
    Vector4 operator=(const Vector4& r)
    {
        x = r.x;
        y = r.y;
        z = r.z;
        w = r.w;
        return *this;
    }

    // 0 is x, 1 is y, 2 is z, 3 is w; any other index fails the assertion.
    T& operator[](int n)
    {
        VMATH_ASSERT(n >= 0 && n <= 3);
        return n == 0 ? x : (n == 1 ? y : (n == 2 ? z : w));
    }
    const T& operator[](int n) const
    {
        VMATH_ASSERT(n >= 0 && n <= 3);
        return n == 0 ? x : (n == 1 ? y : (n == 2 ? z : w));
    }

    operator T*() { return &x; }
    operator const T*() const { return &x; }

    Vector4& operator+=(const Vector4& r)
    {
        x += r.x;
        y += r.y;
        z += r.z;
        w += r.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& r)
    {
        x -= r.x;
        y -= r.y;
        z -= r.z;
        w -= r.w;
        return *this;
    }
    Vector4& operator*=(const Vector4& r)
    {
        x *= r.x;
        y *= r.y;
        z *= r.z;
        w *= r.w;
        return *this;
    }
    Vector4& operator/=(const Vector4& r)
    {
        x /= r.x;
        y /= r.y;
        z /= r.z;
        w /= r.w;
        return *this;
    }
    Vector4& operator+=(T s)
    {
        x += s;
        y += s;
        z += s;
        w += s;
        return *this;
    }
    Vector4& operator-=(T s)
    {
        x -= s;
        y -= s;
        z -= s;
        w -= s;
        return *this;
    }
    Vector4& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vector4& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    Vector4 operator+(const Vector4& r) const { return Vector4(x + r.x, y + r.y, z + r.z, w + r.w); }
    Vector4 operator-(const Vector4& r) const { return Vector4(x - r.x, y - r.y, z - r.z, w - r.w); }
    Vector4 operator*(const Vector4& r) const { return Vector4(x * r.x, y * r.y, z * r.z, w * r.w); }
    Vector4 operator/(const Vector4& r) const { return Vector4(x / r.x, y / r.y, z / r.z, w / r.w); }
    Vector4 operator+(T s) const { return Vector4(x + s, y + s, z + s, w + s); }
    Vector4 operator-(T s) const { return Vector4(x - s, y - s, z - s, w - s); }
    Vector4 operator*(T s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 operator/(T s) const { return Vector4(x / s, y / s, z / s, w / s); }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }

    bool operator==(const Vector4& r) const
    {
        return detail::nearlyEqual(x, r.x) && detail::nearlyEqual(y, r.y) && detail::nearlyEqual(z, r.z)
            && detail::nearlyEqual(w, r.w);
    }
    bool operator!=(const Vector4& r) const { return !(*this == r); }

    T lengthSq() const { return x * x + y * y + z * z + w * w; }
    T length() const { return detail::root(lengthSq()); }
    void normalize()
    {
        const T s = length();
        x /= s;
        y /= s;
        z /= s;
        w /= s;
    }

    Vector4 lerp(T fact, const Vector4& r) const { return (*this) + (r - (*this)) * fact; }

    // The point of homogeneous coordinates: (x, y, z) unchanged when w is
    // exactly 0 or 1, otherwise times 1 / w held in T (0 for int unless
    // w is 1 or -1).
    Vector3<T> toVector3() const
    {
        if (w == T(0) || w == T(1))
            return Vector3<T>(x, y, z);
        const T reciprocal = T(1) / w;
        return Vector3<T>(x * reciprocal, y * reciprocal, z * reciprocal);
    }

    std::string toString() const { return detail::componentsText(&x, 4); }
    void print() const { std::cout << toString() << std::endl; }
};

using Vector3f = Vector3<float>;
using Vector4f = Vector4<float>;

} // namespace vmath

#endif
