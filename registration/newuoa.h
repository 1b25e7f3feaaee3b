#ifndef NEWUOA_H
#define NEWUOA_H

#include <functional>

// Derivative-free unconstrained minimisation by quadratic models that
// interpolate the objective inside a trust region.
//
// Method: M.J.D. Powell, "The NEWUOA software for unconstrained optimization
// without derivatives", DAMTP 2004/NA05, University of Cambridge (2004), and
// in: Large-Scale Nonlinear Optimization, Springer (2006), 255-297.
//
// The objective is called with the number of variables and the variable
// array and returns the value to minimise. A value that is not a finite
// number (NaN or an infinity) is replaced by the largest finite value met so
// far in this call (0 before any), so it never enters the quadratic model.
using NewuoaObjective = std::function<double(int, const double*)>;

// Minimises `objective` from the start point in x[0..n-1] with npt = 2n + 1
// interpolation points. The first 2n + 1 evaluations are, in this order, the
// start point, the start point plus rhobeg along each variable in turn, then
// minus rhobeg along each variable in turn. The trust-region radius shrinks
// from rhobeg to rhoend (rhobeg >= rhoend > 0, in the units of x). At most
// max(maxfun, 1) evaluations are made.
//
// On return x holds the point of the least value found and the result is
// that value. With n < 1 nothing is evaluated and the result is 1.
// An exception thrown by the objective leaves this function unchanged
// (x then holds the point that was being evaluated); nothing leaks.
double newuoa(int n, double* x, const NewuoaObjective& objective, double rhobeg, double rhoend, int maxfun);

// Size in doubles of the working block of one call: (npt + 13)(npt + n)
// + 3n(n + 3)/2 + 11 with npt = 2n + 1.
long newuoaWorkspaceSize(int n);

#endif
