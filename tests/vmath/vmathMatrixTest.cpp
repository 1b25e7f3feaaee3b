/*
 * Checks the matrix templates for element order, arithmetic, inverses, comparison, printing, use
 * from several threads and index assertions. Fixtures come in two forms: lists passed to rows3 or
 * rows4 read row by row, while arrays given to a constructor are already in column order, so the
 * same digits mean transposed matrices. EXPECT_EQ on whole matrices goes through their own
 * tolerant operator==, so only the checks on single elements are exact. A default-constructed
 * matrix serves throughout as the expected identity.
 */
#include "vmathTestRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vmath;

namespace {

// The array reference lets a braced list bind directly: a longer list does not compile, a shorter
// one is filled up with zeros. The second number listed is row 0, column 1 and lands in data[4].
Matrix4<double> rows4(const double (&rows)[16])
{
    return matrixFromRows(rows);
}
Matrix3<double> rows3(const double (&rows)[9])
{
    return matrixFromRows(rows);
}

template <typename T> class MatrixElementTest : public ::testing::Test {
};
using ElementTypes = ::testing::Types<double, float, int>;
TYPED_TEST_SUITE(MatrixElementTest, ElementTypes);

TYPED_TEST(MatrixElementTest, StorageIsColumnMajorWithBothAccessors)
{
    using T = TypeParam;
    T values[16];
    // Each element holds its own storage index, so every expected number below names the slot that
    // was read: the translation is slots 12 to 14, the last column.
    for (int k = 0; k < 16; ++k)
        values[k] = T(k);
    Matrix4<T> m(values);
    EXPECT_EQ(m.getTranslation(), Vector3<T>(T(12), T(13), T(14)));
    EXPECT_EQ(m.getScale(), Vector3<T>(T(0), T(5), T(10)));
    EXPECT_EQ(m.transpose().getTranslation(), Vector3<T>(T(3), T(7), T(11)));
    // at(column, row) from 0; (row, column) from 1.
    EXPECT_EQ(m.at(3, 0), T(12));
    EXPECT_EQ(m(1, 4), T(12));
    EXPECT_EQ(m.at(0, 3), T(3));
    EXPECT_EQ(m(4, 1), T(3));
    EXPECT_EQ(static_cast<const T*>(m)[9], T(9));

    Matrix3<T> a;
    EXPECT_EQ(&a.at(2, 0), &a(1, 3)); // both name M02
    EXPECT_EQ(&a.at(2, 0), &a.data[6]);
    // Row 2, column 3 counted from 1 is slot (3 - 1) * 3 + (2 - 1) = 7, which the const at(2, 1)
    // must also reach.
    a(2, 3) = T(7);
    EXPECT_EQ(a.data[7], T(7));
    const Matrix3<T>& ca = a;
    EXPECT_EQ(ca.at(2, 1), T(7));

    // Comparing with a default matrix proves little unless that default is the identity, which the
    // last two checks establish for Matrix3.
    m.identity();
    EXPECT_EQ(m, Matrix4<T>());
    EXPECT_EQ(Matrix3<T>().data[4], T(1));
    EXPECT_EQ(Matrix3<T>().data[1], T(0));
}

TYPED_TEST(MatrixElementTest, ArithmeticAndProducts)
{
    using T = TypeParam;
    // In column order this is the matrix with rows (1, 4, 7), (2, 5, 8), (3, 6, 10). The final 10
    // keeps it invertible: the determinant is 2 + 16 - 21 = -3, where a 9 would give 0.
    const T av[9] = {T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(10)};
    const T bv[9] = {T(2), T(0), T(1), T(1), T(3), T(0), T(0), T(1), T(4)};
    const Matrix3<T> a(av), b(bv);

    // Hand-computed from the columns above: (A * B) column c = A * (B column c).
    const T pv[9] = {T(9), T(12), T(16), T(13), T(17), T(21), T(32), T(37), T(46)};
    // First column by hand: B's is (2, 0, 1), so 2 * (1, 2, 3) + 1 * (7, 8, 10) = (9, 12, 16).
    EXPECT_EQ(a * b, Matrix3<T>(pv));
    EXPECT_NE(a * b, b * a);
    EXPECT_EQ(a * Vector3<T>(T(1), T(0), T(0)), Vector3<T>(T(1), T(2), T(3)));
    EXPECT_EQ(a.rowVectorProduct(Vector3<T>(T(1), T(0), T(0))), Vector3<T>(T(1), T(4), T(7)));
    EXPECT_EQ(Matrix3<T>::rowVectorProduct(Vector3<T>(T(1), T(1), T(1)), a),
              a.transpose() * Vector3<T>(T(1), T(1), T(1)));

    const Matrix3<T> sum = a + b;
    EXPECT_EQ(sum.data[8], T(14));
    EXPECT_EQ((a - b).data[0], T(-1));
    EXPECT_EQ((a * T(2)).data[8], T(20));
    // Slot 3 holds 4, so the quotient is exact for int too; an odd element would truncate there.
    EXPECT_EQ((a / T(2)).data[3], T(2));
    EXPECT_EQ((a + T(1)).data[0], T(2));
    EXPECT_EQ((a - T(1)).data[0], T(0));
    // Only the end points 0 and 1 are tried, because int has no weight between them.
    EXPECT_EQ(a.lerp(T(0), b), a);
    EXPECT_EQ(a.lerp(T(1), b), b);
    EXPECT_EQ(a.det(), T(-3));

    // The result is formed before it is stored: A = A * B and A = A * A.
    Matrix3<T> self = a;
    self = self * b;
    EXPECT_EQ(self, a * b);
    Matrix4<T> t = Matrix4<T>::createTranslation(T(1), T(2), T(3), T(1));
    t = t * t;
    EXPECT_EQ(t.getTranslation(), Vector3<T>(T(2), T(4), T(6)));
}

TEST(Matrix, TranslationAndScaleCompose)
{
    Matrix4f t;
    t.setTranslation(1, 0, 0);
    Matrix4f s;
    s.setScale(2);
    const Vector4f p(1, 0, 0, 1);
    // The right-hand factor acts first: scaling then moving takes x from 1 to 2 to 3, moving then
    // scaling from 1 to 2 to 4.
    EXPECT_EQ((t * s) * p, Vector4f(3, 0, 0, 1));
    EXPECT_EQ((s * t) * p, Vector4f(4, 0, 0, 1));

    Matrix4f moved;
    moved.setTranslation(Vector3f(5, 5, 5));
    EXPECT_EQ(moved * Vector3f(1, 2, 3), Vector3f(1, 2, 3)); // the block only
    EXPECT_EQ(moved * Vector4f(1, 2, 3, 1), Vector4f(6, 7, 8, 1));
    EXPECT_EQ(moved * Vector4f(1, 2, 3, 0), Vector4f(1, 2, 3, 0)); // a direction

    // setTranslation makes M33 1; setScale writes the diagonal only.
    Matrix4f m = Matrix4f::createTranslation(0, 0, 0, 3);
    m.setTranslation(1, 2, 3);
    EXPECT_EQ(m.data[15], 1.0f);
    Matrix4f r = Matrix4f::createEulerRotation(0, 0, 30);
    r.setScale(Vector3f(2, 3, 4));
    EXPECT_EQ(r.getScale(), Vector3f(2, 3, 4));
    EXPECT_NEAR(r(1, 2), 0.5f, 1e-6f); // the sine of 30 degrees stays off the diagonal

    Matrix3<float> block;
    block(1, 2) = 9;
    Matrix4f holder = Matrix4f::createTranslation(1, 2, 3, 1);
    holder(4, 1) = 5;
    // Only the upper-left 3 x 3 block may change, so the translation and the 5 placed in the
    // bottom row must both survive.
    holder.setRotation(block);
    EXPECT_EQ(holder(1, 2), 9.0f);
    EXPECT_EQ(holder.getTranslation(), Vector3f(1, 2, 3));
    EXPECT_EQ(holder(4, 1), 5.0f);
}

TEST(Matrix, RowVectorProductIsTheTransposedProduct)
{
    Matrix3<double> m;
    // The identity plus one off-diagonal element tells the two products apart: the column product
    // with (0, 1, 0) returns column 2, (1, 1, 0), the row product returns row 2, (0, 1, 0).
    m(1, 2) = 1; // M01
    EXPECT_EQ(m * Vector3<double>(0, 1, 0), Vector3<double>(1, 1, 0));
    EXPECT_EQ(m.rowVectorProduct(Vector3<double>(0, 1, 0)), Vector3<double>(0, 1, 0));
    EXPECT_EQ(m.rowVectorProduct(Vector3<double>(1, 0, 0)), Vector3<double>(1, 1, 0));
    const Matrix4<double> g = rows4({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(Matrix4<double>::rowVectorProduct(Vector4<double>(1, 0, 0, 0), g), Vector4<double>(1, 2, 3, 4));
}

TEST(Matrix, DeterminantsAndInverses)
{
    // Powers of two keep every reciprocal exact.
    const Matrix3<double> d = rows3({2, 0, 0, 0, 4, 0, 0, 0, 8});
    EXPECT_EQ(d.det(), 64.0);
    EXPECT_EQ(d.inverse(), rows3({0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}));

    // Along the first row: 2 * 17 - 1 * 9 + 0 - 3 * 11 = -8.
    const Matrix4<double> g = rows4({2, 1, 0, 3, 1, 3, 2, 0, 0, 1, 4, 1, 1, 0, 1, 2});
    EXPECT_EQ(g.det(), -8.0);
    EXPECT_EQ(g * g.inverse(), Matrix4<double>());
    EXPECT_EQ(g.inverse() * g, Matrix4<double>());
    EXPECT_NEAR(g.transpose().det(), g.det(), 1e-12);

    // The inverse of a rigid transform: transposed block, rotated -t.
    Matrix4<double> rigid = Matrix4<double>::createEulerRotation(10, 20, 30);
    rigid.setTranslation(5, -7, 11);
    const Matrix4<double> inv = rigid.inverse();
    EXPECT_EQ(inv * Vector4<double>(5, -7, 11, 1), Vector4<double>(0, 0, 0, 1));
    // Transposing moves the translation into the bottom row, slots 3, 7 and 11, which must be
    // cleared. The product with a Vector3 then reads only the transposed block and yields the
    // rotated translation to negate.
    Matrix4<double> expected = rigid.transpose();
    expected.data[3] = expected.data[7] = expected.data[11] = 0;
    expected.setTranslation(-(expected * Vector3<double>(5, -7, 11)));
    EXPECT_EQ(inv, expected);
}

template <typename T> class FloatingMatrixTest : public ::testing::Test {
};
using FloatingTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(FloatingMatrixTest, FloatingTypes);

// Seeded well-conditioned matrices (diagonally dominant, so the inverse is
// not ill-conditioned in single precision): M * inverse(M) is the identity
// within EPSILON in both precisions, for both sizes.
TYPED_TEST(FloatingMatrixTest, InverseRoundTrip)
{
    using T = TypeParam;
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> element(-1.0, 1.0);
    for (int trial = 0; trial < 50; ++trial) {
        Matrix4<T> m4;
        Matrix3<T> m3;
        // k % 5 == 0 picks the diagonal slots 0, 5, 10 and 15, which end up between 3 and 5 while
        // the other three elements of a row sum to at most 3. For the 3 x 3 case k % 4 does the
        // same with 2 to 4 against 2.
        for (int k = 0; k < 16; ++k)
            m4.data[k] = static_cast<T>(element(random) + (k % 5 == 0 ? 4.0 : 0.0));
        for (int k = 0; k < 9; ++k)
            m3.data[k] = static_cast<T>(element(random) + (k % 4 == 0 ? 3.0 : 0.0));
        EXPECT_EQ(m4 * m4.inverse(), Matrix4<T>()) << m4.toString();
        EXPECT_EQ(m4.inverse() * m4, Matrix4<T>()) << m4.toString();
        EXPECT_EQ(m3 * m3.inverse(), Matrix3<T>()) << m3.toString();
        EXPECT_EQ(m4.inverse().inverse(), m4) << m4.toString();
        const T d = m4.det() * m4.inverse().det();
        EXPECT_NEAR(static_cast<double>(d), 1.0, 1e-4);
    }
}

TYPED_TEST(FloatingMatrixTest, SingularInverseIsNotFiniteAndNotReported)
{
    using T = TypeParam;
    Matrix4<T> m = Matrix4<T>::createTranslation(T(1), T(2), T(3), T(1));
    m(2, 1) = m(2, 2) = m(2, 3) = m(2, 4) = T(0); // a zero row
    const Matrix4<T> inv = m.inverse();
    bool anyNotFinite = false;
    for (T e : inv.data)
        anyNotFinite = anyNotFinite || !std::isfinite(e);
    EXPECT_TRUE(anyNotFinite);
    Matrix3<T> z;
    // The determinant and the first cofactor, 1 * 0, are both zero, so the element read below
    // cannot come out finite.
    z(3, 3) = T(0);
    EXPECT_FALSE(std::isfinite(z.inverse().data[0]));
}

TEST(Matrix, IntInversesTruncate)
{
    // The true diagonal is 1/2, a cofactor of 4 over a determinant of 8, which int division cuts
    // to 0.
    const int two[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const Matrix3<int> inv = Matrix3<int>(two).inverse();
    for (int e : inv.data)
        EXPECT_EQ(e, 0);
    const int flip[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};
    EXPECT_EQ(Matrix3<int>(flip).inverse(), Matrix3<int>(flip));
    // Singular int matrices invert to zeros rather than an undefined value.
    const int singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    for (int e : Matrix3<int>(singular).inverse().data)
        EXPECT_EQ(e, 0);
    Matrix4<int> zero4;
    // The bottom-right element stays 1, but three zeros on the diagonal already make the
    // determinant 0.
    zero4.setScale(0);
    for (int e : zero4.inverse().data)
        EXPECT_EQ(e, 0);
    // An int 4 x 4 inverse divides each cofactor by the determinant.
    Matrix4<int> t = Matrix4<int>::createTranslation(1, 2, 3, 1);
    EXPECT_EQ(t.inverse().getTranslation(), Vector3<int>(-1, -2, -3));
}

TEST(Matrix, EqualityUsesTheToleranceOnEveryElement)
{
    // Disturbing one slot at a time shows that no element is skipped, on the diagonal or off it.
    // Both operators are tested so that they cannot disagree about the limit.
    for (int k = 0; k < 16; ++k) {
        Matrix4<double> near, far;
        near.data[k] += 4e-05;
        far.data[k] += 5e-05;
        EXPECT_TRUE(Matrix4<double>() == near) << k;
        EXPECT_FALSE(Matrix4<double>() != near) << k;
        EXPECT_FALSE(Matrix4<double>() == far) << k;
        EXPECT_TRUE(Matrix4<double>() != far) << k;
    }
    Matrix3<int> i;
    i.data[8] = 2;
    EXPECT_NE(i, Matrix3<int>());
}

TEST(Matrix, TextForm)
{
    EXPECT_EQ(Matrix3<double>().toString(), "|\t1\t0\t0\t|\n|\t0\t1\t0\t|\n|\t0\t0\t1\t|\n");
    Matrix4f m;
    m(1, 1) = 0.5f;
    m(1, 2) = 1e-07f;
    m(4, 1) = -3;
    const std::string text = m.toString();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "|\t0.5\t1e-07\t0\t0\t|\n");
    // The text ends in a newline, so the search starts one character before it and finds the
    // newline closing the third row; what follows is the last row.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "|\t-3\t0\t0\t1\t|\n");
    Matrix3<int> mi;
    mi(2, 3) = -42;
    EXPECT_EQ(mi.toString(), "|\t1\t0\t0\t|\n|\t0\t1\t-42\t|\n|\t0\t0\t1\t|\n");
}

// Products build their result in storage of their own, so products on
// different threads (the registration workers beside the GUI thread) never
// see each other's elements.
TEST(Matrix, ProductsOnSeveralThreadsStayIndependent)
{
    // The seeds are multiples of 0.25 and the sums stay small enough for float to hold each one
    // exactly, so rounding cannot explain a wrong total.
    auto work = [](float seed, bool* ok) {
        Matrix4f a = Matrix4f::createTranslation(seed, 2 * seed, 3 * seed, 1);
        Matrix4f total;
        for (int i = 0; i < 20000; ++i)
            total = total * a;
        *ok = total.getTranslation() == Vector3f(20000 * seed, 40000 * seed, 60000 * seed);
    };
    // Each thread writes its own element, and the results are read only after every join, so no
    // lock is needed.
    bool ok[4] = {false, false, false, false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, float(t + 1) * 0.25f, &ok[t]);
    for (std::thread& t : threads)
        t.join();
    for (bool b : ok)
        EXPECT_TRUE(b);
}

using MatrixDeathTest = ::testing::Test;

TEST(MatrixDeathTest, IndexOutsideTheMatrixFailsTheAssertion)
{
    // This style runs the death test in a freshly started process instead of continuing from a
    // plain fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Matrix3<double> m3;
    // Being const, this matrix exercises the const accessors, while m3 goes through the writable
    // ones.
    const Matrix4f m4;
    struct Case {
        // Wrapping the access delays it until EXPECT_DEATH calls it in the child process; run
        // directly, it would end the whole test program.
        std::function<void()> access;
        const char* expression;
    };
    const Case cases[] = {
        {[&] { m3.at(0, 3); }, "y >= 0 && y < 3"}, {[&] { m3.at(-1, 0); }, "x >= 0 && x < 3"},
        {[&] { m3.at(3, 9); }, "x >= 0 && x < 3"}, // the column is tested first
        {[&] { m3(0, 1); }, "i >= 1 && i <= 3"},   {[&] { m3(1, 4); }, "j >= 1 && j <= 3"},
        {[&] { m4.at(4, 0); }, "x >= 0 && x < 4"}, {[&] { m4.at(0, -1); }, "y >= 0 && y < 4"},
        {[&] { m4(5, 1); }, "i >= 1 && i <= 4"},   {[&] { m4(1, 0); }, "j >= 1 && j <= 4"},
    };
    // The pattern follows glibc's assert message, so the expression must match the asserted source
    // text, spaces included, and assertions must be compiled in.
    for (const Case& c : cases)
        EXPECT_DEATH(c.access(), std::string("Assertion `") + c.expression + "' failed") << c.expression;
}

} // namespace
