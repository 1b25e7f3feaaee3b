/*
 * Exercises the derivative-free minimiser newuoa through its observable contract: the points it
 * evaluates, the number of calls, the value it returns and the point it leaves in the caller's
 * array. The Chebyquad case compares it with NLopt's NEWUOA on the same start, radii and call
 * limit, using one shared objective for both. The other cases pass small lambdas that count calls
 * or record points, so the checks after each run can replay what the search saw. Each test builds
 * its own start vector, because newuoa overwrites it with the result.
 */
#include "newuoa.h"

#include <gtest/gtest.h>
#include <nlopt.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Fletcher's Chebyquad function, as in the published test of the method.
double chebyquad(int n, const double* x)
{
    // Row i holds the degree-i Chebyshev polynomial at each coordinate, with [0, 1] mapped to [-1,
    // 1]. Rows 0 and 1 must be filled first, since the recurrence below reads the two previous
    // rows.
    std::vector<std::vector<double>> y(n + 1, std::vector<double>(n));
    for (int j = 0; j < n; ++j) {
        y[0][j] = 1.0;
        y[1][j] = 2.0 * x[j] - 1.0;
    }
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < n; ++j)
            y[i + 1][j] = 2.0 * y[1][j] * y[i][j] - y[i - 1][j];
    double f = 0.0;
    for (int i = 0; i <= n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += y[i][j];
        sum /= n;
        const int k = i + 1; // 1-based row
        // Odd k means even degree, where the polynomial's integral over [0, 1] is not zero; this
        // subtracts it from the mean. For i = 0, k = 1 gives 1 / (1 - 2) = -1, which cancels the
        // mean of 1, so that row adds nothing. For i = 2, k = 3 gives +1/3. The divisor is never
        // zero for odd k.
        if (k % 2 == 1)
            sum += 1.0 / double(k * k - 2 * k);
        f += sum * sum;
    }
    return f;
}

struct NloptRun {
    double f;
    int calls;
};

// Runs the reference solver. x is taken by value, so the minimiser it writes is dropped and only
// the value and call count come back.
NloptRun nloptNewuoa(int n, std::vector<double> x, double rhobeg, double rhoend)
{
    nlopt_opt opt = nlopt_create(NLOPT_LN_NEWUOA, unsigned(n));
    // NLopt passes this back as an untyped pointer, so it has to stay alive until nlopt_optimize
    // returns.
    struct Ctx {
        int n;
        int calls;
    } ctx{n, 0};
    nlopt_set_min_objective(
        opt,
        [](unsigned nn, const double* xx, double*, void* data) {
            auto* c = static_cast<Ctx*>(data);
            ++c->calls;
            return chebyquad(int(nn), xx);
        },
        &ctx);
    // The initial step and absolute x tolerance play the parts of newuoa's starting and final
    // radius, which keeps the call counts comparable.
    nlopt_set_initial_step1(opt, rhobeg);
    nlopt_set_xtol_abs1(opt, rhoend);
    nlopt_set_maxeval(opt, 5000);
    double f = 0.0;
    nlopt_optimize(opt, x.data(), &f);
    nlopt_destroy(opt);
    return {f, ctx.calls};
}

TEST(Newuoa, ChebyquadMatchesPublishedResults)
{
    // n, the published least value (an upper bound for the tiny ones).
    const struct {
        int n;
        double expected;
        double tolerance;
    } cases[] = {{2, 0.0, 1e-9}, {4, 0.0, 1e-9}, {6, 0.0, 1e-9}, {8, 3.5168737e-3, 5e-10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> x(c.n);
        for (int j = 0; j < c.n; ++j)
            x[j] = double(j + 1) / double(c.n + 1);
        // The first radius scales with the start: for n = 4, x[0] is 0.2 and rhobeg is 0.04.
        const double rhobeg = 0.2 * x[0];
        int calls = 0;
        const double f = newuoa(
            c.n, x.data(),
            [&calls](int n, const double* v) {
                ++calls;
                return chebyquad(n, v);
            },
            rhobeg, 1e-6, 5000);
        EXPECT_NEAR(f, c.expected, c.tolerance);
        EXPECT_DOUBLE_EQ(f, chebyquad(c.n, x.data())) << "x must be the point of the result";

        std::vector<double> x0(c.n);
        for (int j = 0; j < c.n; ++j)
            x0[j] = double(j + 1) / double(c.n + 1);
        const NloptRun ref = nloptNewuoa(c.n, x0, rhobeg, 1e-6);
        EXPECT_NEAR(ref.f, c.expected, 1e-8);
        // Allows half as many calls again as the reference: 40 reference calls would permit 60.
        EXPECT_LE(calls, 1.5 * ref.calls) << "calls " << calls << " reference " << ref.calls;
        std::printf("Chebyquad n=%d: F=%.8g in %d calls (reference F=%.8g in %d calls)\n", c.n, f, calls, ref.f,
                    ref.calls);
    }
}

// Pins the order of the first 2n + 1 evaluations. With n = 3, point 0 is the start, points 1 to 3
// add rho to one coordinate each, and points 4 to 6 subtract it.
TEST(Newuoa, FirstPointsAreStartThenPlusThenMinusRadius)
{
    const int n = 3;
    const double x0[n] = {1.0, -2.0, 0.5};
    const double rho = 0.25;
    std::vector<std::vector<double>> seen;
    std::vector<double> x(x0, x0 + n);
    newuoa(
        n, x.data(),
        [&seen](int nn, const double* v) {
            seen.emplace_back(v, v + nn);
            return (v[0] - 3) * (v[0] - 3) + 2 * v[1] * v[1] + (v[2] + 1) * (v[2] + 1);
        },
        rho, 1e-6, 100);
    // Must be fatal, as the loop below indexes seen without further checks.
    ASSERT_GE(seen.size(), size_t(2 * n + 1));
    for (int k = 0; k < 2 * n + 1; ++k) {
        for (int j = 0; j < n; ++j) {
            double expected = x0[j];
            if (k >= 1 && k <= n && j == k - 1)
                expected += rho;
            if (k > n && j == k - n - 1)
                expected -= rho;
            // Exact comparison works because the start values and 0.25 are exactly representable
            // in binary; point 5 has coordinate 1 at exactly -2.25.
            EXPECT_EQ(seen[k][j], expected) << "point " << k << " coordinate " << j;
        }
    }
    // A quadratic is found to the final radius.
    EXPECT_NEAR(x[0], 3.0, 1e-5);
    EXPECT_NEAR(x[1], 0.0, 1e-5);
    EXPECT_NEAR(x[2], -1.0, 1e-5);
}

TEST(Newuoa, Rosenbrock)
{
    std::vector<double> x = {-1.2, 1.0};
    const double f = newuoa(
        2, x.data(),
        [](int, const double* v) { return 100.0 * std::pow(v[1] - v[0] * v[0], 2) + std::pow(1.0 - v[0], 2); }, 0.5,
        1e-8, 5000);
    // The squared (1 - x[0]) term alone is bounded by f, so this already puts x[0] within 1e-6 of
    // 1.
    EXPECT_LT(f, 1e-12);
    EXPECT_NEAR(x[0], 1.0, 1e-5);
    EXPECT_NEAR(x[1], 1.0, 1e-5);
}

TEST(Newuoa, BudgetBoundsTheCallsAndReturnsTheBestPointSoFar)
{
    // n = 6: 13 initial points. Budgets inside and at the end of the start.
    const int n = 6;
    // A budget of 0 still costs one call, as the start itself is evaluated. 20 goes past the 13
    // initial points into the search proper.
    const struct {
        int maxfun;
        int calls;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}, {13, 13}, {20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxfun);
        std::vector<double> x(n, 0.0);
        std::vector<double> values;
        std::vector<std::vector<double>> points;
        const double f = newuoa(
            n, x.data(),
            [&](int nn, const double* v) {
                double s = 0.0;
                for (int j = 0; j < nn; ++j) {
                    const double t = (v[j] - 0.3) * (v[j] - 0.3);
                    s += (j + 1) * (t + t * t);
                }
                values.push_back(s);
                points.emplace_back(v, v + nn);
                return s;
            },
            0.1, 1e-6, c.maxfun);
        EXPECT_EQ(int(values.size()), c.calls);
        size_t best = 0;
        // Strict comparison keeps the earliest of equal values.
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i] < values[best])
                best = i;
        EXPECT_EQ(f, values[best]);
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(x[j], points[best][j]);
    }
}

TEST(Newuoa, NoVariablesMeansNoCalls)
{
    int calls = 0;
    // Gives a valid pointer although there are no variables; a changed 7.0 would reveal a stray
    // write.
    double dummy = 7.0;
    const double f = newuoa(
        0, &dummy,
        [&calls](int, const double*) {
            ++calls;
            return 0.0;
        },
        1.0, 1e-6, 100);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dummy, 7.0);
}

TEST(Newuoa, ObjectiveExceptionPropagates)
{
    std::vector<double> x = {0.0, 0.0};
    int calls = 0;
    EXPECT_THROW(newuoa(
                     2, x.data(),
                     [&calls](int, const double* v) -> double {
                         // With n = 2 the initial set is 5 points, so call 9 throws from the main
                         // iteration. The count check afterwards shows that the objective is not
                         // called again.
                         if (++calls == 9)
                             throw std::runtime_error("cancel");
                         return v[0] * v[0] + v[1] * v[1] + v[0];
                     },
                     0.5, 1e-6, 100),
                 std::runtime_error);
    EXPECT_EQ(calls, 9);
}

TEST(Newuoa, NonFiniteValuesDoNotDerailTheSearch)
{
    // NaN on a half-space away from the minimum: treated as the worst value.
    std::vector<double> x = {0.5, 0.5};
    // Starting at 0.5 with radius 0.6, the minus step on the first coordinate lands at -0.1, so a
    // NaN already turns up among the initial points.
    const double f = newuoa(
        2, x.data(),
        [](int, const double* v) {
            if (v[0] < 0.0)
                return std::nan("");
            return (v[0] - 1) * (v[0] - 1) + (v[1] - 2) * (v[1] - 2);
        },
        0.6, 1e-7, 2000);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_NEAR(x[0], 1.0, 1e-5);
    EXPECT_NEAR(x[1], 2.0, 1e-5);
}

} // namespace
