#ifndef VMATHCOMMON_H
#define VMATHCOMMON_H

// Shared pieces of the vmath templates: the comparison tolerance, the value
// of pi used by every degree-to-radian conversion, the index assertion and
// the per-element-type helpers (roots, conversions from double, text form).
//
// The templates are instantiated for double, float and int. Where a formula
// holds a double intermediate in the element type, the int instantiation
// truncates toward zero.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace vmath {

// Two elements are equal when |a - b|, taken in the element type and
// compared in double precision, is strictly below EPSILON. For int elements
// this is exact equality.
constexpr double EPSILON = 4.37114e-05;

namespace detail {

// Every angle conversion computes degrees * pi / 180 in double precision,
// multiplying by pi first.
constexpr double PI = 3.141592653589793;

[[noreturn]] inline void assertionFailed(const char* expression, const char* file, int line, const char* function)
{
    // Same layout as the C library's report, so a failure reads the same
    // whichever check caught it.
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

template <typename T> inline bool nearlyEqual(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return a == b;
    else
        return static_cast<double>(std::abs(a - b)) < EPSILON;
}

// Square root as the vector lengths take it: single precision for float,
// double precision for double, the double root truncated for int.
template <typename T> inline T root(T value)
{
    if constexpr (std::is_integral<T>::value)
        return static_cast<T>(std::sqrt(static_cast<double>(value)));
    else
        return std::sqrt(value);
}

// A double result held in the element type. For int the value is truncated
// toward zero; a value with no int representation (infinite, not a number,
// out of range) becomes 0 instead of undefined behaviour.
template <typename T> inline T hold(double value)
{
    if constexpr (std::is_integral<T>::value) {
        if (!(value > static_cast<double>(std::numeric_limits<T>::min()) - 1.0
              && value < static_cast<double>(std::numeric_limits<T>::max()) + 1.0))
            return T(0);
        return static_cast<T>(value);
    } else {
        return static_cast<T>(value);
    }
}

// a / b in the element type. Floating types follow IEEE arithmetic; for int
// a zero divisor gives 0 (used only where a builder would otherwise divide
// an integer by zero).
template <typename T> inline T divideOrZero(T a, T b)
{
    if constexpr (std::is_integral<T>::value) {
        if (b == 0)
            return T(0);
    }
    return a / b;
}

// A string stream with the default settings in the classic locale: int in
// decimal, float and double as double in "%g" form (six significant digits).
inline std::ostringstream textStream()
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    return stream;
}

template <typename T> inline void writeElement(std::ostream& stream, T value)
{
    if constexpr (std::is_integral<T>::value)
        stream << value;
    else
        stream << static_cast<double>(value);
}

// "[", the n components separated by ",", "]", with no spaces.
template <typename T> inline std::string componentsText(const T* components, int n)
{
    std::ostringstream stream = textStream();
    stream << "[";
    for (int k = 0; k < n; ++k) {
        if (k > 0)
            stream << ",";
        writeElement(stream, components[k]);
    }
    stream << "]";
    return stream.str();
}

// One line per row of a column-major n x n array: "|", tab, each element
// followed by a tab, "|", line end.
template <typename T> inline std::string matrixText(const T* data, int n)
{
    std::ostringstream stream = textStream();
    for (int row = 0; row < n; ++row) {
        stream << "|\t";
        for (int col = 0; col < n; ++col) {
            writeElement(stream, data[col * n + row]);
            stream << "\t";
        }
        stream << "|\n";
    }
    return stream.str();
}

} // namespace detail
} // namespace vmath

// Index checks of the subscripts and element accessors. They stay active in
// every build, NDEBUG or not, and report the expression text.
#define VMATH_ASSERT(expression)                                                                                       \
    ((expression) ? static_cast<void>(0) : ::vmath::detail::assertionFailed(#expression, __FILE__, __LINE__, __func__))

#endif
