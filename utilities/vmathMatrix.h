#ifndef VMATHMATRIX_H
#define VMATHMATRIX_H

// 3 x 3 and 4 x 4 matrices of the vmath geometry library, with the builders
// of common transforms.
//
// Storage is column-major, OpenGL's order: the element of row r and column c
// (both from 0), written Mrc below, is data[c * N + r]. A Matrix4f's element
// pointer goes to a mat4 uniform with transposition off, and M * p treats p
// as a column, as the shaders do. In a Matrix4, data[12], [13], [14] hold the
// translation and data[3], [7], [11], [15] the fourth row.
//
// at(x, y) takes the column first, counted from 0; the call operator (i, j)
// takes the row first, counted from 1. Angle arguments are in degrees;
// toEulerAngles returns radians. == and != compare every element within
// EPSILON (exactly for int).
//
// Nothing tests a determinant or a divisor: a singular float or double
// matrix inverts to infinite or not-a-number elements. The int
// instantiation truncates every intermediate it holds; where it would divide
// an integer by zero or hold an infinite reciprocal (the inverse of a
// singular int matrix, equal planes in an int projection, a zero-length
// look-at direction) the quotient is 0 instead. A product forms its result
// completely before returning it, so A = A * B is safe, and products of
// different matrices may run on different threads.

#include "vmathVector.h"

#include <string>

namespace vmath {

namespace detail {

// Cosine and sine of an angle in degrees for the rotation builders: the
// radians are held in T, the double results rounded to single precision and
// then held in T.
template <typename T> void eulerSinCos(T degrees, T& cosine, T& sine)
{
    const T radians = hold<T>(static_cast<double>(degrees) * PI / 180.0);
    cosine = hold<T>(static_cast<float>(std::cos(static_cast<double>(radians))));
    sine = hold<T>(static_cast<float>(std::sin(static_cast<double>(radians))));
}

// Euler angles of the 3 x 3 block of a column-major array whose columns
// are `stride` elements apart (3 for Matrix3, 4 for Matrix4).
template <typename T> Vector3<T> eulerAnglesOfBlock(const T* block, int stride)
{
    // R is the transpose of the block, counted from 1: Rij = block row j-1,
    // column i-1. R is taken as Rz(phi) * Ry(theta) * Rx(psi).
    auto element = [block, stride](int row, int col) { return static_cast<double>(block[col * stride + row]); };
    const double r11 = element(0, 0), r12 = element(1, 0), r13 = element(2, 0);
    const double r21 = element(0, 1);
    const double r31 = element(0, 2), r32 = element(1, 2), r33 = element(2, 2);

    const float t = static_cast<float>(r31);
    const float eps = static_cast<float>(EPSILON);
    float theta, psi, phi;
    if (std::fabs(t + 1.0f) < eps) {
        // theta = +90 degrees: only psi - phi is determined; phi is taken 0.
        theta = static_cast<float>(PI / 2.0);
        psi = static_cast<float>(std::atan2(r12, r13));
        phi = 0.0f;
    } else if (std::fabs(t - 1.0f) < eps) {
        // theta = -90 degrees: only psi + phi is determined; phi is taken 0.
        theta = static_cast<float>(-PI / 2.0);
        psi = static_cast<float>(std::atan2(-r12, -r13));
        phi = 0.0f;
    } else {
        const float theta1 = static_cast<float>(-std::asin(r31));
        const float theta2 = static_cast<float>(PI - static_cast<double>(theta1));
        const double c1 = std::cos(static_cast<double>(theta1));
        const double c2 = std::cos(static_cast<double>(theta2));
        const float psi1 = static_cast<float>(std::atan2(r32 / c1, r33 / c1));
        const float psi2 = static_cast<float>(std::atan2(r32 / c2, r33 / c2));
        const float phi1 = static_cast<float>(std::atan2(r21 / c1, r11 / c1));
        const float phi2 = static_cast<float>(std::atan2(r21 / c2, r11 / c2));
        const float sum1 = std::fabs(theta1) + std::fabs(psi1) + std::fabs(phi1);
        const float sum2 = std::fabs(theta2) + std::fabs(psi2) + std::fabs(phi2);
        if (sum2 < sum1) {
            theta = theta2;
            psi = psi2;
            phi = phi2;
        } else {
            theta = theta1;
            psi = psi1;
            phi = phi1;
        }
    }
    return Vector3<T>(hold<T>(theta), hold<T>(psi), hold<T>(phi));
}

} // namespace detail

template <typename T> class Matrix3 {
public:
    T data[9];

    // The identity.
    Matrix3() { identity(); }
    // Reads nine elements in storage order, column by column.
    explicit Matrix3(const T* p)
    {
        for (int k = 0; k < 9; ++k)
            data[k] = p[k];
    }
    Matrix3(const Matrix3& r) = default;
    Matrix3& operator=(const Matrix3& r) = default;

    void identity()
    {
        for (int k = 0; k < 9; ++k)
            data[k] = T(0);
        data[0] = data[4] = data[8] = T(1);
    }

    // Column x, row y, both from 0.
    T& at(int x, int y)
    {
        VMATH_ASSERT(x >= 0 && x < 3);
        VMATH_ASSERT(y >= 0 && y < 3);
        return data[x * 3 + y];
    }
    const T& at(int x, int y) const
    {
        VMATH_ASSERT(x >= 0 && x < 3);
        VMATH_ASSERT(y >= 0 && y < 3);
        return data[x * 3 + y];
    }
    // Row i, column j, both from 1.
    T& operator()(int i, int j)
    {
        VMATH_ASSERT(i >= 1 && i <= 3);
        VMATH_ASSERT(j >= 1 && j <= 3);
        return data[(j - 1) * 3 + (i - 1)];
    }
    const T& operator()(int i, int j) const
    {
        VMATH_ASSERT(i >= 1 && i <= 3);
        VMATH_ASSERT(j >= 1 && j <= 3);
        return data[(j - 1) * 3 + (i - 1)];
    }

    operator T*() { return data; }
    operator const T*() const { return data; }

    // Rule of Sarrus.
    T det() const
    {
        return m(0, 0) * m(1, 1) * m(2, 2) + m(1, 0) * m(2, 1) * m(0, 2) + m(2, 0) * m(0, 1) * m(1, 2)
            - m(0, 0) * m(2, 1) * m(1, 2) - m(1, 0) * m(0, 1) * m(2, 2) - m(1, 1) * m(2, 0) * m(0, 2);
    }

    // Adjugate times the reciprocal of the determinant. The reciprocal is
    // taken in double precision for double and in single precision for
    // float and int (for int it truncates to 0 unless det is 1 or -1).
    Matrix3 inverse() const
    {
        const T d = det();
        T reciprocal;
        if constexpr (std::is_same<T, double>::value)
            reciprocal = 1.0 / d;
        else
            reciprocal = detail::hold<T>(1.0f / static_cast<float>(d));
        Matrix3 r;
        // Result Mrc is the cofactor of the object's element Mcr.
        r.m(0, 0) = (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) * reciprocal;
        r.m(0, 1) = (m(2, 1) * m(0, 2) - m(0, 1) * m(2, 2)) * reciprocal;
        r.m(0, 2) = (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2)) * reciprocal;
        r.m(1, 0) = (m(2, 0) * m(1, 2) - m(1, 0) * m(2, 2)) * reciprocal;
        r.m(1, 1) = (m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2)) * reciprocal;
        r.m(1, 2) = (m(1, 0) * m(0, 2) - m(0, 0) * m(1, 2)) * reciprocal;
        r.m(2, 0) = (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1)) * reciprocal;
        r.m(2, 1) = (m(2, 0) * m(0, 1) - m(0, 0) * m(2, 1)) * reciprocal;
        r.m(2, 2) = (m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)) * reciprocal;
        return r;
    }

    Matrix3 transpose() const
    {
        Matrix3 r;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r.m(row, col) = m(col, row);
        return r;
    }

    Matrix3 lerp(T fact, const Matrix3& rhs) const
    {
        Matrix3 r;
        for (int k = 0; k < 9; ++k)
            r.data[k] = data[k] + (rhs.data[k] - data[k]) * fact;
        return r;
    }

    Matrix3 operator+(const Matrix3& rhs) const
    {
        Matrix3 r;
        for (int k = 0; k < 9; ++k)
            r.data[k] = data[k] + rhs.data[k];
        return r;
    }
    Matrix3 operator-(const Matrix3& rhs) const
    {
        Matrix3 r;
        for (int k = 0; k < 9; ++k)
            r.data[k] = data[k] - rhs.data[k];
        return r;
    }
    Matrix3 operator+(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a + b; });
    }
    Matrix3 operator-(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a - b; });
    }
    Matrix3 operator*(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a * b; });
    }
    Matrix3 operator/(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a / b; });
    }

    Matrix3 operator*(const Matrix3& rhs) const
    {
        T product[9];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                T sum = T(0);
                for (int k = 0; k < 3; ++k)
                    sum += m(row, k) * rhs.m(k, col);
                product[col * 3 + row] = sum;
            }
        return Matrix3(product);
    }

    // M * v with v a column.
    Vector3<T> operator*(const Vector3<T>& v) const
    {
        return Vector3<T>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                          m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
    }

    // v as a row times the matrix, which is transpose() * v.
    Vector3<T> rowVectorProduct(const Vector3<T>& v) const
    {
        Vector3<T> r;
        for (int k = 0; k < 3; ++k) {
            T sum = T(0);
            for (int j = 0; j < 3; ++j)
                sum += data[k * 3 + j] * v[j];
            r[k] = sum;
        }
        return r;
    }
    static Vector3<T> rowVectorProduct(const Vector3<T>& v, const Matrix3& matrix)
    {
        return matrix.rowVectorProduct(v);
    }

    bool operator==(const Matrix3& rhs) const
    {
        for (int k = 0; k < 9; ++k)
            if (!detail::nearlyEqual(data[k], rhs.data[k]))
                return false;
        return true;
    }
    bool operator!=(const Matrix3& rhs) const { return !(*this == rhs); }

    // One line per row: "|", tab, each element followed by a tab, "|".
    std::string toString() const { return detail::matrixText(data, 3); }

    // Rotation from three angles in degrees. The result is
    // transpose(Rz(z) * Ry(y) * Rx(x)) of the right-handed rotations: applied
    // to a column it rotates by the negated angles, about z first, then y,
    // then x. (Vector3::rotate and Quaternion::fromEulerAngles use the
    // positive angles.) Sines and cosines are rounded to single precision.
    static Matrix3 createEulerRotation(T xDeg, T yDeg, T zDeg)
    {
        T cx, sx, cy, sy, cz, sz;
        detail::eulerSinCos(xDeg, cx, sx);
        detail::eulerSinCos(yDeg, cy, sy);
        detail::eulerSinCos(zDeg, cz, sz);
        Matrix3 a, b, c;
        a.m(1, 1) = cx;
        a.m(1, 2) = sx;
        a.m(2, 1) = -sx;
        a.m(2, 2) = cx;
        b.m(0, 0) = cy;
        b.m(0, 2) = -sy;
        b.m(2, 0) = sy;
        b.m(2, 2) = cy;
        c.m(0, 0) = cz;
        c.m(0, 1) = sz;
        c.m(1, 0) = -sz;
        c.m(1, 1) = cz;
        return (a * b) * c;
    }

    // Angles in radians (about y, about x, about z) such that the transpose
    // of this matrix is Rz(z) * Ry(y) * Rx(x): for createEulerRotation(x, y, z)
    // with angles in the principal ranges this gives (y, x, z) in radians.
    // Computed in single precision.
    Vector3<T> toEulerAngles() const { return detail::eulerAnglesOfBlock(data, 3); }

private:
    T& m(int row, int col) { return data[col * 3 + row]; }
    const T& m(int row, int col) const { return data[col * 3 + row]; }

    template <typename Op> Matrix3 applyScalar(T s, Op op) const
    {
        Matrix3 r;
        for (int k = 0; k < 9; ++k)
            r.data[k] = op(data[k], s);
        return r;
    }
};

template <typename T> class Matrix4 {
public:
    T data[16];

    // The identity.
    Matrix4() { identity(); }
    // Reads sixteen elements in storage order, column by column.
    explicit Matrix4(const T* p)
    {
        for (int k = 0; k < 16; ++k)
            data[k] = p[k];
    }
    Matrix4(const Matrix4& r) = default;
    Matrix4& operator=(const Matrix4& r) = default;

    void identity()
    {
        for (int k = 0; k < 16; ++k)
            data[k] = T(0);
        data[0] = data[5] = data[10] = data[15] = T(1);
    }

    // Column x, row y, both from 0.
    T& at(int x, int y)
    {
        VMATH_ASSERT(x >= 0 && x < 4);
        VMATH_ASSERT(y >= 0 && y < 4);
        return data[x * 4 + y];
    }
    const T& at(int x, int y) const
    {
        VMATH_ASSERT(x >= 0 && x < 4);
        VMATH_ASSERT(y >= 0 && y < 4);
        return data[x * 4 + y];
    }
    // Row i, column j, both from 1.
    T& operator()(int i, int j)
    {
        VMATH_ASSERT(i >= 1 && i <= 4);
        VMATH_ASSERT(j >= 1 && j <= 4);
        return data[(j - 1) * 4 + (i - 1)];
    }
    const T& operator()(int i, int j) const
    {
        VMATH_ASSERT(i >= 1 && i <= 4);
        VMATH_ASSERT(j >= 1 && j <= 4);
        return data[(j - 1) * 4 + (i - 1)];
    }

    operator T*() { return data; }
    operator const T*() const { return data; }

    // Expansion along the first row into 3 x 3 minors: the 24 signed
    // products of one element from each row and each column.
    T det() const
    {
        T sum = T(0);
        for (int col = 0; col < 4; ++col) {
            const T term = m(0, col) * minor(0, col);
            sum += (col % 2 == 0) ? term : -term;
        }
        return sum;
    }

    // Adjugate over the determinant, element by element.
    Matrix4 inverse() const
    {
        const T d = det();
        Matrix4 r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                // Result Mrc is the cofactor of the object's element Mcr.
                const T minorValue = minor(col, row);
                const T cofactor = ((row + col) % 2 == 0) ? minorValue : -minorValue;
                r.m(row, col) = detail::divideOrZero(cofactor, d);
            }
        return r;
    }

    Matrix4 transpose() const
    {
        Matrix4 r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                r.m(row, col) = m(col, row);
        return r;
    }

    Matrix4 lerp(T fact, const Matrix4& rhs) const
    {
        Matrix4 r;
        for (int k = 0; k < 16; ++k)
            r.data[k] = data[k] + (rhs.data[k] - data[k]) * fact;
        return r;
    }

    Matrix4 operator+(const Matrix4& rhs) const
    {
        Matrix4 r;
        for (int k = 0; k < 16; ++k)
            r.data[k] = data[k] + rhs.data[k];
        return r;
    }
    Matrix4 operator-(const Matrix4& rhs) const
    {
        Matrix4 r;
        for (int k = 0; k < 16; ++k)
            r.data[k] = data[k] - rhs.data[k];
        return r;
    }
    Matrix4 operator+(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a + b; });
    }
    Matrix4 operator-(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a - b; });
    }
    Matrix4 operator*(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a * b; });
    }
    Matrix4 operator/(T s) const
    {
        return applyScalar(s, [](T a, T b) { return a / b; });
    }

    // The matrix product: the right operand acts first on a column.
    Matrix4 operator*(const Matrix4& rhs) const
    {
        T product[16];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                T sum = T(0);
                for (int k = 0; k < 4; ++k)
                    sum += m(row, k) * rhs.m(k, col);
                product[col * 4 + row] = sum;
            }
        return Matrix4(product);
    }

    // M * v with v a column; nothing is divided by w.
    Vector4<T> operator*(const Vector4<T>& v) const
    {
        return Vector4<T>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3) * v.w,
                          m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3) * v.w,
                          m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3) * v.w,
                          m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3) * v.w);
    }

    // The upper-left 3 x 3 block times v: translation and fourth row ignored.
    Vector3<T> operator*(const Vector3<T>& v) const
    {
        return Vector3<T>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                          m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
    }

    // v as a row times the matrix, which is transpose() * v.
    Vector4<T> rowVectorProduct(const Vector4<T>& v) const
    {
        Vector4<T> r;
        for (int k = 0; k < 4; ++k) {
            T sum = T(0);
            for (int j = 0; j < 4; ++j)
                sum += data[k * 4 + j] * v[j];
            r[k] = sum;
        }
        return r;
    }
    static Vector4<T> rowVectorProduct(const Vector4<T>& v, const Matrix4& matrix)
    {
        return matrix.rowVectorProduct(v);
    }

    bool operator==(const Matrix4& rhs) const
    {
        for (int k = 0; k < 16; ++k)
            if (!detail::nearlyEqual(data[k], rhs.data[k]))
                return false;
        return true;
    }
    bool operator!=(const Matrix4& rhs) const { return !(*this == rhs); }

    // Translation M03, M13, M23; M33 becomes 1.
    void setTranslation(const Vector3<T>& t) { setTranslation(t.x, t.y, t.z); }
    void setTranslation(T tx, T ty, T tz)
    {
        m(0, 3) = tx;
        m(1, 3) = ty;
        m(2, 3) = tz;
        m(3, 3) = T(1);
    }
    Vector3<T> getTranslation() const { return Vector3<T>(m(0, 3), m(1, 3), m(2, 3)); }

    // The diagonal M00, M11, M22 only: a rotation in the block keeps its
    // off-diagonal elements.
    void setScale(const Vector3<T>& s) { setScale(s.x, s.y, s.z); }
    void setScale(T s) { setScale(s, s, s); }
    void setScale(T sx, T sy, T sz)
    {
        m(0, 0) = sx;
        m(1, 1) = sy;
        m(2, 2) = sz;
    }
    Vector3<T> getScale() const { return Vector3<T>(m(0, 0), m(1, 1), m(2, 2)); }

    // The upper-left 3 x 3 block becomes r; the fourth row and column stay.
    void setRotation(const Matrix3<T>& r)
    {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m(row, col) = r.data[col * 3 + row];
    }

    std::string toString() const { return detail::matrixText(data, 4); }

    // --- Transform builders (degrees in, right-handed, column vectors) ---

    // As Matrix3::createEulerRotation, in the upper-left block; no
    // translation, M33 = 1.
    static Matrix4 createEulerRotation(T xDeg, T yDeg, T zDeg)
    {
        // The fourth row and column of the 4 x 4 factors add exact zeros, so
        // the 3 x 3 products give the same block.
        return createRotation(Matrix3<T>::createEulerRotation(xDeg, yDeg, zDeg));
    }

    // As Matrix3::toEulerAngles, read from the upper-left block.
    Vector3<T> toEulerAngles() const { return detail::eulerAnglesOfBlock(data, 4); }

    // Identity with M03, M13, M23 = x, y, z and M33 = w.
    static Matrix4 createTranslation(T tx, T ty, T tz, T tw)
    {
        Matrix4 r;
        r.m(0, 3) = tx;
        r.m(1, 3) = ty;
        r.m(2, 3) = tz;
        r.m(3, 3) = tw;
        return r;
    }

    static Matrix4 createScale(T sx, T sy, T sz)
    {
        Matrix4 r;
        r.m(0, 0) = sx;
        r.m(1, 1) = sy;
        r.m(2, 2) = sz;
        return r;
    }

    // The 3 x 3 rotation in the upper-left block, no translation, fourth row
    // (0, 0, 0, 1).
    static Matrix4 createRotation(const Matrix3<T>& rotation)
    {
        Matrix4 r;
        r.setRotation(rotation);
        return r;
    }

    // View matrix: the eye goes to the origin, the target onto the negative
    // z axis, up (need not be unit, must not be parallel to the viewing
    // direction) towards positive y.
    static Matrix4 createLookAt(const Vector3<T>& eye, const Vector3<T>& target, const Vector3<T>& up)
    {
        const Vector3<T> f = divideByLength(target - eye);
        const Vector3<T> s = divideByLength(f.crossProduct(up));
        const Vector3<T> u = s.crossProduct(f);
        Matrix4 rotation;
        rotation.m(0, 0) = s.x;
        rotation.m(0, 1) = s.y;
        rotation.m(0, 2) = s.z;
        rotation.m(1, 0) = u.x;
        rotation.m(1, 1) = u.y;
        rotation.m(1, 2) = u.z;
        rotation.m(2, 0) = -f.x;
        rotation.m(2, 1) = -f.y;
        rotation.m(2, 2) = -f.z;
        Matrix4 translation;
        translation.m(0, 3) = -eye.x;
        translation.m(1, 3) = -eye.y;
        translation.m(2, 3) = -eye.z;
        return rotation * translation;
    }

    // Orthographic projection of the box left..right, bottom..top,
    // -zNear..-zFar onto the cube -1..1.
    static Matrix4 createOrtho(T left, T right, T bottom, T top, T zNear, T zFar)
    {
        const T a = detail::divideOrZero(T(1), T(right - left));
        const T b = detail::divideOrZero(T(1), T(top - bottom));
        const T c = detail::divideOrZero(T(1), T(zFar - zNear));
        Matrix4 r;
        r.m(0, 0) = a + a;
        r.m(1, 1) = b + b;
        r.m(2, 2) = T(-2) * c;
        r.m(0, 3) = -(right + left) * a;
        r.m(1, 3) = -(top + bottom) * b;
        r.m(2, 3) = -(zFar + zNear) * c;
        return r;
    }

    // Perspective projection of the frustum with the near rectangle
    // left..right, bottom..top at distance zNear and the far plane at zFar.
    static Matrix4 createFrustum(T left, T right, T bottom, T top, T zNear, T zFar)
    {
        const T a = detail::divideOrZero(T(1), T(right - left));
        const T b = detail::divideOrZero(T(1), T(top - bottom));
        const T c = detail::divideOrZero(T(1), T(zFar - zNear));
        const T twoNear = zNear + zNear;
        Matrix4 r;
        r.m(0, 0) = a * twoNear;
        r.m(1, 1) = b * twoNear;
        r.m(0, 2) = (right + left) * a;
        r.m(1, 2) = (top + bottom) * b;
        r.m(2, 2) = -(zNear + zFar) * c;
        r.m(2, 3) = -twoNear * zFar * c;
        r.m(3, 2) = T(-1);
        r.m(3, 3) = T(0);
        return r;
    }

    // Perspective projection from the vertical field of view fovy (degrees)
    // and the aspect width / height. Equal planes, a zero aspect or a zero
    // half angle give the identity.
    static Matrix4 createPerspective(T fovy, T aspect, T zNear, T zFar)
    {
        Matrix4 r;
        if (zNear == zFar || aspect == T(0))
            return r;
        const T half = perspectiveHalfAngle(fovy);
        const T sine = detail::hold<T>(std::sin(static_cast<double>(half)));
        if (sine == T(0))
            return r;
        const T cot = detail::hold<T>(std::cos(static_cast<double>(half)) / static_cast<double>(sine));
        r.m(0, 0) = detail::divideOrZero(cot, aspect);
        r.m(1, 1) = cot;
        r.m(2, 2) = -(zFar + zNear) / (zFar - zNear);
        r.m(2, 3) = -((zNear + zNear) * zFar) / (zFar - zNear);
        r.m(3, 2) = T(-1);
        r.m(3, 3) = T(0);
        return r;
    }

    // The same projection through the tangent, without the guards: equal
    // planes, a zero aspect or a zero angle give infinite or not-a-number
    // elements (0 in the int instantiation).
    static Matrix4 createPerspectiveTan(T fovy, T aspect, T zNear, T zFar)
    {
        const T half = perspectiveHalfAngle(fovy);
        const T f = detail::hold<T>(1.0 / std::tan(static_cast<double>(half)));
        const T d = zNear - zFar;
        Matrix4 r;
        r.m(0, 0) = detail::divideOrZero(f, aspect);
        r.m(1, 1) = f;
        r.m(2, 2) = detail::divideOrZero(T(zNear + zFar), d);
        r.m(2, 3) = detail::divideOrZero(T((zNear + zNear) * zFar), d);
        r.m(3, 2) = T(-1);
        r.m(3, 3) = T(0);
        return r;
    }

private:
    T& m(int row, int col) { return data[col * 4 + row]; }
    const T& m(int row, int col) const { return data[col * 4 + row]; }

    // Determinant of the 3 x 3 matrix left by deleting one row and column.
    T minor(int skipRow, int skipCol) const
    {
        int rows[3], cols[3];
        for (int k = 0, n = 0; k < 4; ++k)
            if (k != skipRow)
                rows[n++] = k;
        for (int k = 0, n = 0; k < 4; ++k)
            if (k != skipCol)
                cols[n++] = k;
        auto e = [this, &rows, &cols](int r, int c) { return m(rows[r], cols[c]); };
        return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0))
            + e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    }

    template <typename Op> Matrix4 applyScalar(T s, Op op) const
    {
        Matrix4 r;
        for (int k = 0; k < 16; ++k)
            r.data[k] = op(data[k], s);
        return r;
    }

    // Half of fovy in radians, held in T; fovy * 0.5 is taken in single
    // precision except for double matrices.
    static T perspectiveHalfAngle(T fovy)
    {
        double halfDegrees;
        if constexpr (std::is_same<T, double>::value)
            halfDegrees = fovy * 0.5;
        else
            halfDegrees = static_cast<double>(static_cast<float>(fovy) * 0.5f);
        return detail::hold<T>(halfDegrees * detail::PI / 180.0);
    }

    // v divided by its length as Vector3::length takes it; a zero int length
    // leaves 0 components.
    static Vector3<T> divideByLength(const Vector3<T>& v)
    {
        const T length = v.length();
        return Vector3<T>(detail::divideOrZero(v.x, length), detail::divideOrZero(v.y, length),
                          detail::divideOrZero(v.z, length));
    }
};

using Matrix4f = Matrix4<float>;

} // namespace vmath

#endif
