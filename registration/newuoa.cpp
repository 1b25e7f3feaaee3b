// NEWUOA: M.J.D. Powell, "The NEWUOA software for unconstrained optimization
// without derivatives", DAMTP 2004/NA05, University of Cambridge (2004).
//
// The iteration, its constants and its tests follow the published method. The
// matrices are column-major with 0-based indices:
//   xpt(k, j)  = xpt[k + j*npt]    interpolation point k, coordinate j,
//                                   displacement from xbase
//   bmat(i, j) = bmat[i + j*ndim]  last n columns of the matrix H (ndim = npt + n)
//   zmat(k, j) = zmat[k + j*npt]   factor of the leading npt x npt block of H:
//                                   Omega = sum_j s_j z_j z_j^T with s_j = -1 for
//                                   the first idz columns and +1 for the others
//   hq         packed upper triangle, (i, j) with i <= j at j(j+1)/2 + i
// Only npt = 2n + 1 is supported, so the initial model needs no off-diagonal
// second derivatives.

#include "newuoa.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kHalf = 0.5;
const double kTenth = 0.1;
// The arctangent of 1 is pi/4, so eight times it gives a full turn.
const double kTwoPi = 8.0 * std::atan(1.0);
// Angles of the searches on a circle: 50 points over [0, 2 pi).
const double kSweepStep = kTwoPi / 50.0;

// Special values of the index of the point to move.
const int kNoPoint = -1; // next evaluation is a trust-region step
// Both special values are negative, so a test knew >= 0 tells a real point index from either of
// them.
const int kShortStep = -2; // trust-region step too short: improve the model

// A view of the arrays that newuoa carves from its working block; it owns none of them. The
// accessors are const yet return writable references, because the constness covers the pointers
// and not what they point to. Thus update can change bmat and zmat through a const Problem, and a
// copy would share the same data.
struct Problem {
    int n;
    int npt;
    int ndim;
    // Number of columns of zmat, npt - n - 1, which equals n when npt = 2n + 1.
    int nptm;
    double* xpt;
    double* pq;
    double* hq;
    double* gq;
    double* bmat;
    double* zmat;

    double& XPT(int k, int j) const { return xpt[k + j * npt]; }
    double& BMAT(int i, int j) const { return bmat[i + j * ndim]; }
    double& ZMAT(int k, int j) const { return zmat[k + j * npt]; }

    // hd = (second-derivative matrix of the model) * d.
    void hessianTimes(const double* d, double* hd) const
    {
        // The output is cleared before d is read, so hd and d must be different arrays.
        for (int i = 0; i < n; ++i)
            hd[i] = 0.0;
        // The model keeps its second derivatives in two parts. This is the implicit one, the sum
        // of pq[k] x_k x_k^T over the points, applied as a dot product followed by a scaled add so
        // that no n x n matrix is formed.
        for (int k = 0; k < npt; ++k) {
            double temp = 0.0;
            for (int j = 0; j < n; ++j)
                temp += XPT(k, j) * d[j];
            temp *= pq[k];
            for (int i = 0; i < n; ++i)
                hd[i] += temp * XPT(k, i);
        }
        // The explicit part walks the packed triangle in storage order. An off-diagonal element is
        // stored once but acts on two rows, so it is added to hd[j] as well as hd[i]; a diagonal
        // element must count once.
        int ih = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i <= j; ++i) {
                if (i < j)
                    hd[j] += hq[ih] * d[i];
                hd[i] += hq[ih] * d[j];
                ++ih;
            }
        }
    }
};

// Picks the angle of a 50-point sweep over [0, 2 pi) with the best value and
// refines it by a parabola through its neighbours. values[i] is the value at
// angle i * 2 pi / 50; `better(a, b)` says a is better than b.
template <typename Better> double sweepAngle(const double* values, Better better)
{
    const int iu = 49;
    int isave = 0;
    double best = values[0];
    double tempa = 0.0;
    double tempb = 0.0;
    for (int i = 1; i <= iu; ++i) {
        // tempa and tempb are to end up as the values left and right of the best one. A new best
        // fixes the left value at once, while the right one is picked up on the next pass, unless
        // that value is better and becomes the best itself. Of equal values the first is kept.
        if (better(values[i], best)) {
            best = values[i];
            isave = i;
            tempa = values[i - 1];
        } else if (i == isave + 1) {
            tempb = values[i];
        }
    }
    // The sweep is a closed circle, so index 0 has index 49 on its left, and index 49 has index 0
    // on its right.
    if (isave == 0)
        tempa = values[iu];
    if (isave == iu)
        tempb = values[0];
    double frac = 0.0;
    // Vertex of the parabola through three equally spaced values, as a fraction of a sweep step.
    // With best 1, left 3 and right 2 in a minimisation, the differences are 2 and 1, and frac =
    // 0.5 * (2 - 1) / 3 = 1/6, a shift towards the better neighbour. Equal neighbours put the
    // vertex at the centre, and skipping them also avoids 0/0 on flat data.
    if (tempa != tempb) {
        tempa -= best;
        tempb -= best;
        frac = kHalf * (tempa - tempb) / (tempa + tempb);
    }
    // The sum can be slightly negative when isave is 0; the callers pass the angle to sine and
    // cosine, which are periodic.
    return kSweepStep * (double(isave) + frac);
}

// TRSAPP: an approximate minimiser `step` of the model within the trust
// region of radius delta around xopt, by truncated conjugate gradients and
// then two-dimensional searches on the boundary. Work arrays d, g, hd, hs of
// length n. crvmin receives the least curvature met along a conjugate
// direction, or 0 when the boundary was reached.
void trsapp(const Problem& p, const double* xopt, double delta, double* step, double* d, double* g, double* hd,
            double* hs, double& crvmin)
{
    const int n = p.n;
    const double delsq = delta * delta;
    int iterc = 0;
    const int itermax = n;

    // gq is the gradient at xbase, so the product with xopt is added to it below to get the
    // gradient at xopt, where the step starts.
    p.hessianTimes(xopt, hd);
    double qred = 0.0;
    double dd = 0.0;
    for (int i = 0; i < n; ++i) {
        step[i] = 0.0;
        hs[i] = 0.0;
        g[i] = p.gq[i] + hd[i];
        d[i] = -g[i];
        dd += d[i] * d[i];
    }
    crvmin = 0.0;
    // With a zero gradient the step stays zero. The caller then sees a step shorter than half of
    // rho and, as crvmin is 0 too, goes on to check the interpolation points.
    if (dd == 0.0)
        return;
    double ds = 0.0;
    double ss = 0.0;
    double gg = dd;
    const double ggbeg = gg;

    // Truncated conjugate gradients.
    for (;;) {
        ++iterc;
        double temp = delsq - ss;
        // The positive root b of |step + b d| = delta, written with the square root in the
        // denominator so that nothing cancels when ds is positive. For a zero step, delta = 2 and
        // |d| = 4 it gives 4 / sqrt(16 * 4) = 0.5, and half of d has length 2.
        const double bstep = temp / (ds + std::sqrt(ds * ds + dd * temp));
        p.hessianTimes(d, hd);
        double dhd = 0.0;
        for (int j = 0; j < n; ++j)
            dhd += d[j] * hd[j];
        double alpha = bstep;
        // The model has a minimum along d just when the curvature is positive, at gg / dhd.
        // Otherwise it keeps falling and alpha stays at the distance to the boundary.
        if (dhd > 0.0) {
            temp = dhd / dd;
            // crvmin starts at 0, so the first curvature has to be stored before the minimum is
            // taken, or the result would stay 0.
            if (iterc == 1)
                crvmin = temp;
            crvmin = std::min(crvmin, temp);
            alpha = std::min(alpha, gg / dhd);
        }
        const double qadd = alpha * (gg - kHalf * alpha * dhd);
        qred += qadd;
        const double ggsav = gg;
        gg = 0.0;
        for (int i = 0; i < n; ++i) {
            step[i] += alpha * d[i];
            hs[i] += alpha * hd[i];
            gg += (g[i] + hs[i]) * (g[i] + hs[i]);
        }
        // A step that stopped inside the region ends the iteration if it gained at most 1% of the
        // total reduction, if the gradient has shrunk to 1% of its first length (1.0e-4 in
        // squares), or after n iterations.
        if (alpha < bstep) {
            if (qadd <= 0.01 * qred)
                return;
            if (gg <= 1.0e-4 * ggbeg)
                return;
            if (iterc == itermax)
                return;
            // Ratio of the new to the old squared gradient length, which makes the next direction
            // conjugate to the previous ones.
            temp = gg / ggsav;
            dd = 0.0;
            ds = 0.0;
            ss = 0.0;
            for (int i = 0; i < n; ++i) {
                d[i] = temp * d[i] - g[i] - hs[i];
                dd += d[i] * d[i];
                ds += d[i] * step[i];
                ss += step[i] * step[i];
            }
            // In exact arithmetic the step grows with each iteration and ds is positive. A value
            // that is not positive shows that rounding has taken over.
            if (ds <= 0.0)
                return;
            if (ss < delsq)
                continue;
        }
        break;
    }
    // The step has reached the boundary, so the curvatures met on the way no longer describe a
    // minimum inside the region.
    crvmin = 0.0;

    // Alternative iterations on the trust-region boundary.
    double values[50];
    for (;;) {
        if (gg <= 1.0e-4 * ggbeg)
            return;
        double sg = 0.0;
        double shs = 0.0;
        for (int i = 0; i < n; ++i) {
            sg += step[i] * g[i];
            shs += step[i] * hs[i];
        }
        const double sgk = sg + shs;
        // The cosine of the angle between the step and the model gradient at its end, as the step
        // has length delta. Near -1 the gradient points straight inwards, and moving along the
        // boundary can gain hardly anything.
        const double angtest = sgk / std::sqrt(gg * delsq);
        if (angtest <= -0.99)
            return;
        ++iterc;
        // These factors make d orthogonal to step and give it length delta. A combination cos *
        // step + sin * d then has length delta at any angle, so the search stays on the boundary.
        const double temp = std::sqrt(delsq * gg - sgk * sgk);
        const double tempa = delsq / temp;
        const double tempb = sgk / temp;
        for (int i = 0; i < n; ++i)
            d[i] = tempa * (g[i] + hs[i]) - tempb * step[i];
        p.hessianTimes(d, hd);
        double dg = 0.0;
        double dhd = 0.0;
        double dhs = 0.0;
        for (int i = 0; i < n; ++i) {
            dg += d[i] * g[i];
            dhd += hd[i] * d[i];
            dhs += hd[i] * step[i];
        }
        // The angle that minimises Q on the circle through step and d.
        const double cf = kHalf * (shs - dhd);
        // The values along the circle leave out the constant dhd / 2. This changes neither the
        // best angle nor reduc, which is a difference of two such values.
        const double qbeg = sg + cf;
        values[0] = qbeg;
        for (int i = 1; i < 50; ++i) {
            const double angle = double(i) * kSweepStep;
            const double cth = std::cos(angle);
            const double sth = std::sin(angle);
            values[i] = (sg + cf * cth) * cth + (dg + dhs * cth) * sth;
        }
        const double angle = sweepAngle(values, [](double a, double b) { return a < b; });
        const double cth = std::cos(angle);
        const double sth = std::sin(angle);
        const double reduc = qbeg - (sg + cf * cth) * cth - (dg + dhs * cth) * sth;
        gg = 0.0;
        for (int i = 0; i < n; ++i) {
            // step and hs turn by the same angle. As hs is linear in step, it stays the product
            // with the second-derivative matrix without being computed again.
            step[i] = cth * step[i] + sth * d[i];
            hs[i] = cth * hs[i] + sth * hd[i];
            gg += (g[i] + hs[i]) * (g[i] + hs[i]);
        }
        qred += reduc;
        const double ratio = reduc / qred;
        // The loop goes on while a turn gains more than 1% of the total reduction. In this negated
        // form the test also stops the loop if ratio is not a number.
        if (!(iterc < itermax && ratio > 0.01))
            return;
    }
}

// Column knew of the leading npt x npt block of H, into hcol[0..npt-1].
void columnOfOmega(const Problem& p, int idz, int knew, double* hcol)
{
    for (int k = 0; k < p.npt; ++k)
        hcol[k] = 0.0;
    for (int j = 0; j < p.nptm; ++j) {
        // Element (k, knew) of Omega is the sum over j of s_j z(knew, j) z(k, j), so the sign is
        // applied once per column, to the factor from row knew.
        double temp = p.ZMAT(knew, j);
        if (j < idz)
            temp = -temp;
        for (int k = 0; k < p.npt; ++k)
            hcol[k] += temp * p.ZMAT(k, j);
    }
}

// BIGLAG: a step d of length delta from xopt that makes the modulus of the
// knew-th Lagrange function large. alpha receives the knew-th diagonal
// element of H. Work arrays: hcol (npt), gc, gd, s, w (n each).
void biglag(const Problem& p, const double* xopt, int idz, int knew, double delta, double* d, double& alpha,
            double* hcol, double* gc, double* gd, double* s, double* w)
{
    const int n = p.n;
    const int npt = p.npt;
    const double delsq = delta * delta;
    int iterc = 0;

    columnOfOmega(p, idz, knew, hcol);
    alpha = hcol[knew];

    // Initial direction, gradient of the Lagrange function at xopt, and its
    // second derivatives times d.
    double dd = 0.0;
    // The search starts along the line from xopt to the point being replaced. The caller picks a
    // point more than 2 delta away from xopt, so dd is not zero in the division below.
    for (int i = 0; i < n; ++i) {
        d[i] = p.XPT(knew, i) - xopt[i];
        gc[i] = p.BMAT(knew, i);
        gd[i] = 0.0;
        dd += d[i] * d[i];
    }
    // hcol holds the implicit second-derivative weights of the Lagrange function. One pass over
    // the points completes its gradient at xopt in gc and forms the product of its second
    // derivatives with d in gd.
    for (int k = 0; k < npt; ++k) {
        double temp = 0.0;
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            temp += p.XPT(k, j) * xopt[j];
            sum += p.XPT(k, j) * d[j];
        }
        temp *= hcol[k];
        sum *= hcol[k];
        for (int i = 0; i < n; ++i) {
            gc[i] += temp * p.XPT(k, i);
            gd[i] += sum * p.XPT(k, i);
        }
    }

    double gg = 0.0;
    double sp = 0.0;
    double dhd = 0.0;
    for (int i = 0; i < n; ++i) {
        gg += gc[i] * gc[i];
        sp += d[i] * gc[i];
        dhd += d[i] * gd[i];
    }
    double scale = delta / std::sqrt(dd);
    // The sign of the step is free, so it is chosen to make the linear and the quadratic term add
    // up. With sp = 3, dhd = -2 and a scale of 1, the forward step gives 3 - 1 = 2, the backward
    // one -3 - 1 = -4, which is larger in modulus.
    if (sp * dhd < 0.0)
        scale = -scale;
    double temp = 0.0;
    // s and d have to span a plane. If gc is nearly parallel to d, or too small beside the value
    // tau0, the curvature term gd is added to get a more useful second direction.
    if (sp * sp > 0.99 * dd * gg)
        temp = 1.0;
    const double tau0 = scale * (std::fabs(sp) + kHalf * scale * std::fabs(dhd));
    if (gg * delsq < 0.01 * tau0 * tau0)
        temp = 1.0;
    for (int i = 0; i < n; ++i) {
        d[i] *= scale;
        gd[i] *= scale;
        s[i] = gc[i] + temp * gd[i];
    }

    double values[50];
    for (;;) {
        ++iterc;
        dd = 0.0;
        sp = 0.0;
        double ss = 0.0;
        for (int i = 0; i < n; ++i) {
            dd += d[i] * d[i];
            sp += d[i] * s[i];
            ss += s[i] * s[i];
        }
        // The product of the squared lengths times the squared sine of the angle between d and s.
        // When they are almost parallel there is no plane to search, and the present d is kept.
        temp = dd * ss - sp * sp;
        if (temp <= 1.0e-8 * dd * ss)
            return;
        const double denom = std::sqrt(temp);
        for (int i = 0; i < n; ++i) {
            // s becomes orthogonal to d and gets the same length, so turning in their plane keeps
            // the step length at delta.
            s[i] = (dd * s[i] - sp * d[i]) / denom;
            w[i] = 0.0;
        }
        for (int k = 0; k < npt; ++k) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j)
                sum += p.XPT(k, j) * s[j];
            sum *= hcol[k];
            for (int i = 0; i < n; ++i)
                w[i] += sum * p.XPT(k, i);
        }
        // Coefficients of the Lagrange function on the circle, less its value at xopt. cf2 and cf3
        // come from the gradient; cf1, cf4 and cf5 from the second derivatives, with the squared
        // sine replaced by 1 minus the squared cosine. At angle 0 this leaves cf1 + cf2 + cf4.
        double cf1 = 0.0, cf2 = 0.0, cf3 = 0.0, cf4 = 0.0, cf5 = 0.0;
        for (int i = 0; i < n; ++i) {
            cf1 += s[i] * w[i];
            cf2 += d[i] * gc[i];
            cf3 += s[i] * gc[i];
            cf4 += d[i] * gd[i];
            cf5 += s[i] * gd[i];
        }
        cf1 *= kHalf;
        cf4 = kHalf * cf4 - cf1;

        // The angle that maximises the modulus of the Lagrange function.
        const double taubeg = cf1 + cf2 + cf4;
        values[0] = taubeg;
        for (int i = 1; i < 50; ++i) {
            const double angle = double(i) * kSweepStep;
            const double cth = std::cos(angle);
            const double sth = std::sin(angle);
            values[i] = cf1 + (cf2 + cf4 * cth) * cth + (cf3 + cf5 * cth) * sth;
        }
        const double angle = sweepAngle(values, [](double a, double b) { return std::fabs(a) > std::fabs(b); });
        const double cth = std::cos(angle);
        const double sth = std::sin(angle);
        const double tau = cf1 + (cf2 + cf4 * cth) * cth + (cf3 + cf5 * cth) * sth;
        for (int i = 0; i < n; ++i) {
            d[i] = cth * d[i] + sth * s[i];
            // gd follows the turn by linearity, with w holding the product for s. The gradient at
            // the end of the new step is then the second direction of the next pass.
            gd[i] = cth * gd[i] + sth * w[i];
            s[i] = gc[i] + gd[i];
        }
        // Another pass is worth its cost when this one raised the modulus by more than 10%; the
        // number of passes is limited to n.
        if (std::fabs(tau) <= 1.1 * std::fabs(taubeg))
            return;
        if (iterc >= n)
            return;
    }
}

// BIGDEN: replaces the step d of biglag, when the denominator of the update
// would suffer from cancellation, by a step of the same length that makes the
// denominator large. On return w[0..ndim-1] holds Wcheck and vlag holds
// Theta * Wcheck + e_kopt for the new d, and beta the matching parameter.
// Work: s (n), wvec and prod (ndim x 5 each, column-major).
void bigden(const Problem& p, const double* xopt, int idz, int kopt, int knew, double* d, double* w, double* vlag,
            double& beta, double* s, double* wvec, double* prod)
{
    const int n = p.n;
    const int npt = p.npt;
    const int ndim = p.ndim;
    auto WVEC = [&](int k, int j) -> double& { return wvec[k + j * ndim]; };
    auto PROD = [&](int k, int j) -> double& { return prod[k + j * ndim]; };
    double den[9], denex[9], par[9];

    // Column knew of the leading block of H, into w[n .. n+npt-1].
    columnOfOmega(p, idz, knew, w + n);
    // The column sits at offset n because w[0..n-1] receives xopt + d inside the loop, and both
    // are needed together when the new s is formed.
    const double alpha = w[n + knew];

    // The second direction s: usually towards the point to move, but another
    // interpolation point is taken if s would be nearly parallel to d.
    double dd = 0.0;
    double ds = 0.0;
    double ss = 0.0;
    double xoptsq = 0.0;
    for (int i = 0; i < n; ++i) {
        dd += d[i] * d[i];
        s[i] = p.XPT(knew, i) - xopt[i];
        ds += d[i] * s[i];
        ss += s[i] * s[i];
        xoptsq += xopt[i] * xopt[i];
    }
    // A squared cosine above 0.99 counts as nearly parallel. The replacement is the point whose
    // direction from xopt has the smallest squared cosine with d. kopt is left out because its
    // difference from xopt is zero and the quotient would be 0/0.
    if (ds * ds > 0.99 * dd * ss) {
        int ksav = knew;
        double dtest = ds * ds / ss;
        for (int k = 0; k < npt; ++k) {
            if (k == kopt)
                continue;
            double dstemp = 0.0;
            double sstemp = 0.0;
            for (int i = 0; i < n; ++i) {
                const double diff = p.XPT(k, i) - xopt[i];
                dstemp += d[i] * diff;
                sstemp += diff * diff;
            }
            if (dstemp * dstemp / sstemp < dtest) {
                ksav = k;
                dtest = dstemp * dstemp / sstemp;
                ds = dstemp;
                ss = sstemp;
            }
        }
        for (int i = 0; i < n; ++i)
            s[i] = p.XPT(ksav, i) - xopt[i];
    }
    double ssden = dd * ss - ds * ds;
    int iterc = 0;
    double densav = 0.0;

    for (;;) {
        ++iterc;
        // This scaling makes s orthogonal to d and as long as d, so each combination cos * d + sin
        // * s keeps the step length.
        double temp = 1.0 / std::sqrt(ssden);
        double xoptd = 0.0;
        double xopts = 0.0;
        for (int i = 0; i < n; ++i) {
            s[i] = temp * (dd * s[i] - ds * d[i]);
            xoptd += xopt[i] * d[i];
            xopts += xopt[i] * s[i];
        }

        // The first two terms of beta, as a trigonometric polynomial.
        double tempa = kHalf * xoptd * xoptd;
        double tempb = kHalf * xopts * xopts;
        // den and denex hold coefficients in the order 1, cos, sin, cos 2t, sin 2t, up to cos 4t,
        // sin 4t. The square of xoptd cos + xopts sin gives half the sum of the squares as the
        // constant, half their difference for cos 2t, and xoptd * xopts for sin 2t.
        den[0] = dd * (xoptsq + kHalf * dd) + tempa + tempb;
        den[1] = 2.0 * xoptd * dd;
        den[2] = 2.0 * xopts * dd;
        den[3] = tempa - tempb;
        den[4] = xoptd * xopts;
        for (int i = 5; i < 9; ++i)
            den[i] = 0.0;

        // Coefficients of Wcheck.
        for (int k = 0; k < npt; ++k) {
            tempa = 0.0;
            tempb = 0.0;
            double tempc = 0.0;
            for (int i = 0; i < n; ++i) {
                tempa += p.XPT(k, i) * d[i];
                tempb += p.XPT(k, i) * s[i];
                tempc += p.XPT(k, i) * xopt[i];
            }
            // Element k of Wcheck is half the square of x_k.d plus x_k.d times x_k.xopt. With d
            // turned towards s, the square supplies the constant and the double-angle terms, and
            // the product supplies the cos and sin terms.
            WVEC(k, 0) = 0.25 * (tempa * tempa + tempb * tempb);
            WVEC(k, 1) = tempa * tempc;
            WVEC(k, 2) = tempb * tempc;
            WVEC(k, 3) = 0.25 * (tempa * tempa - tempb * tempb);
            WVEC(k, 4) = kHalf * tempa * tempb;
        }
        for (int i = 0; i < n; ++i) {
            // The last n elements of Wcheck are the step itself, so they have cos and sin terms
            // but no others.
            const int ip = i + npt;
            WVEC(ip, 0) = 0.0;
            WVEC(ip, 1) = d[i];
            WVEC(ip, 2) = s[i];
            WVEC(ip, 3) = 0.0;
            WVEC(ip, 4) = 0.0;
        }

        // Coefficients of Theta * Wcheck.
        for (int jc = 0; jc < 5; ++jc) {
            // For the other three coefficients the last n rows of wvec are zero, and the sums can
            // stop at npt.
            const int nw = (jc == 1 || jc == 2) ? ndim : npt;
            for (int k = 0; k < npt; ++k)
                PROD(k, jc) = 0.0;
            for (int j = 0; j < p.nptm; ++j) {
                double sum = 0.0;
                for (int k = 0; k < npt; ++k)
                    sum += p.ZMAT(k, j) * WVEC(k, jc);
                if (j < idz)
                    sum = -sum;
                for (int k = 0; k < npt; ++k)
                    PROD(k, jc) += sum * p.ZMAT(k, j);
            }
            if (nw == ndim) {
                for (int k = 0; k < npt; ++k) {
                    double sum = 0.0;
                    for (int j = 0; j < n; ++j)
                        sum += p.BMAT(k, j) * WVEC(npt + j, jc);
                    PROD(k, jc) += sum;
                }
            }
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int i = 0; i < nw; ++i)
                    sum += p.BMAT(i, j) * WVEC(i, jc);
                PROD(npt + j, jc) = sum;
            }
        }

        // The part of beta that depends on Theta.
        for (int k = 0; k < ndim; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 5; ++i) {
                // beta loses the product of Wcheck with Theta * Wcheck. Multiplying two
                // trigonometric sums of degree 2 reaches degree 4, and each mixed product splits
                // into two harmonics. For example cos t cos 2t = (cos t + cos 3t) / 2, which is
                // why tempb enters both den[1] and den[5] with the factor one half.
                par[i] = kHalf * PROD(k, i) * WVEC(k, i);
                sum += par[i];
            }
            den[0] = den[0] - par[0] - sum;
            tempa = PROD(k, 0) * WVEC(k, 1) + PROD(k, 1) * WVEC(k, 0);
            tempb = PROD(k, 1) * WVEC(k, 3) + PROD(k, 3) * WVEC(k, 1);
            double tempc = PROD(k, 2) * WVEC(k, 4) + PROD(k, 4) * WVEC(k, 2);
            den[1] = den[1] - tempa - kHalf * (tempb + tempc);
            den[5] = den[5] - kHalf * (tempb - tempc);
            tempa = PROD(k, 0) * WVEC(k, 2) + PROD(k, 2) * WVEC(k, 0);
            tempb = PROD(k, 1) * WVEC(k, 4) + PROD(k, 4) * WVEC(k, 1);
            tempc = PROD(k, 2) * WVEC(k, 3) + PROD(k, 3) * WVEC(k, 2);
            den[2] = den[2] - tempa - kHalf * (tempb - tempc);
            den[6] = den[6] - kHalf * (tempb + tempc);
            tempa = PROD(k, 0) * WVEC(k, 3) + PROD(k, 3) * WVEC(k, 0);
            den[3] = den[3] - tempa - par[1] + par[2];
            tempa = PROD(k, 0) * WVEC(k, 4) + PROD(k, 4) * WVEC(k, 0);
            tempb = PROD(k, 1) * WVEC(k, 2) + PROD(k, 2) * WVEC(k, 1);
            den[4] = den[4] - tempa - kHalf * tempb;
            den[7] = den[7] - par[3] + par[4];
            tempa = PROD(k, 3) * WVEC(k, 4) + PROD(k, 4) * WVEC(k, 3);
            den[8] = den[8] - kHalf * tempa;
        }

        // All the coefficients of the denominator.
        double sum = 0.0;
        // The denominator is alpha * beta + tau^2, where tau is row knew of Theta * Wcheck. The
        // squares and cross products of that row are therefore added to alpha times the
        // coefficients of beta.
        for (int i = 0; i < 5; ++i) {
            par[i] = kHalf * PROD(knew, i) * PROD(knew, i);
            sum += par[i];
        }
        denex[0] = alpha * den[0] + par[0] + sum;
        tempa = 2.0 * PROD(knew, 0) * PROD(knew, 1);
        tempb = PROD(knew, 1) * PROD(knew, 3);
        double tempc = PROD(knew, 2) * PROD(knew, 4);
        denex[1] = alpha * den[1] + tempa + tempb + tempc;
        denex[5] = alpha * den[5] + tempb - tempc;
        tempa = 2.0 * PROD(knew, 0) * PROD(knew, 2);
        tempb = PROD(knew, 1) * PROD(knew, 4);
        tempc = PROD(knew, 2) * PROD(knew, 3);
        denex[2] = alpha * den[2] + tempa + tempb - tempc;
        denex[6] = alpha * den[6] + tempb + tempc;
        tempa = 2.0 * PROD(knew, 0) * PROD(knew, 3);
        denex[3] = alpha * den[3] + tempa + par[1] - par[2];
        tempa = 2.0 * PROD(knew, 0) * PROD(knew, 4);
        denex[4] = alpha * den[4] + tempa + PROD(knew, 1) * PROD(knew, 2);
        denex[7] = alpha * den[7] + par[3] - par[4];
        denex[8] = alpha * den[8] + PROD(knew, 3) * PROD(knew, 4);

        // The angle that maximises the modulus of the denominator.
        auto harmonics = [&par](double angle) {
            // Fills par with 1 and the cosines and sines of 1 to 4 times the angle, by the
            // addition formulas from the pair before. Each call overwrites par, so it has to be
            // called once more for the chosen angle after the sweep.
            par[0] = 1.0;
            par[1] = std::cos(angle);
            par[2] = std::sin(angle);
            for (int j = 3; j <= 7; j += 2) {
                par[j] = par[1] * par[j - 2] - par[2] * par[j - 1];
                par[j + 1] = par[1] * par[j - 1] + par[2] * par[j - 2];
            }
        };
        double values[50];
        // At angle 0 the sines vanish and the cosines are 1, which leaves the constant and the odd
        // indices.
        values[0] = denex[0] + denex[1] + denex[3] + denex[5] + denex[7];
        const double denold = values[0];
        for (int i = 1; i < 50; ++i) {
            harmonics(double(i) * kSweepStep);
            double v = 0.0;
            for (int j = 0; j < 9; ++j)
                v += denex[j] * par[j];
            values[i] = v;
        }
        const double angle = sweepAngle(values, [](double a, double b) { return std::fabs(a) > std::fabs(b); });

        // The new denominator parameters, vlag and d.
        harmonics(angle);
        // From here to the end of the function par holds the harmonics of the chosen angle. beta,
        // vlag and finally w are all evaluated from it, so they belong to the same d.
        beta = 0.0;
        double denmax = 0.0;
        for (int j = 0; j < 9; ++j) {
            beta += den[j] * par[j];
            denmax += denex[j] * par[j];
        }
        for (int k = 0; k < ndim; ++k) {
            vlag[k] = 0.0;
            for (int j = 0; j < 5; ++j)
                vlag[k] += PROD(k, j) * par[j];
        }
        const double tau = vlag[knew];
        dd = 0.0;
        tempa = 0.0;
        tempb = 0.0;
        for (int i = 0; i < n; ++i) {
            d[i] = par[1] * d[i] + par[2] * s[i];
            // w[0..n-1] now holds the new point as a displacement from xbase, and w[n..] still
            // holds the column of H.
            w[i] = xopt[i] + d[i];
            dd += d[i] * d[i];
            tempa += d[i] * w[i];
            tempb += w[i] * w[i];
        }
        if (iterc >= n)
            break;
        if (iterc > 1)
            densav = std::max(densav, denold);
        // Stops unless the modulus of the denominator has grown by more than 10% over the saved
        // value. That value is 0 on the first pass, so with n above 1 a non-zero denominator
        // passes the test then.
        if (std::fabs(denmax) <= 1.1 * std::fabs(densav))
            break;
        densav = denmax;

        // s becomes half the gradient of the denominator with respect to d.
        for (int i = 0; i < n; ++i) {
            temp = tempa * xopt[i] + tempb * d[i] - vlag[npt + i];
            s[i] = tau * p.BMAT(knew, i) + alpha * temp;
        }
        for (int k = 0; k < npt; ++k) {
            double sk = 0.0;
            for (int j = 0; j < n; ++j)
                sk += p.XPT(k, j) * w[j];
            temp = (tau * w[n + k] - alpha * vlag[k]) * sk;
            for (int i = 0; i < n; ++i)
                s[i] += temp * p.XPT(k, i);
        }
        ss = 0.0;
        ds = 0.0;
        for (int i = 0; i < n; ++i) {
            ss += s[i] * s[i];
            ds += d[i] * s[i];
        }
        ssden = dd * ss - ds * ds;
        // The new s is almost parallel to d and spans no plane with it. d, beta and vlag from the
        // pass just completed stand.
        if (ssden < 1.0e-8 * dd * ss)
            break;
    }

    // w served as scratch up to here and can now take Wcheck. The caller reads its first npt
    // elements when it predicts the change in f.
    for (int k = 0; k < ndim; ++k) {
        w[k] = 0.0;
        for (int j = 0; j < 5; ++j)
            w[k] += WVEC(k, j) * par[j];
    }
    // The unit term is left out of prod and added last. It does not affect tau above, since knew
    // is not kopt.
    vlag[kopt] += 1.0;
}

// UPDATE: revises bmat, zmat and idz so that point knew can be moved; vlag
// holds Theta * Wcheck + e_kopt and beta the parameter of the updating
// formula. Work: w (ndim).
void update(const Problem& p, int& idz, double* vlag, double beta, int knew, double* w)
{
    const int n = p.n;
    const int npt = p.npt;
    const int nptm = p.nptm;

    // Rotations that put zeros in row knew of zmat, keeping one column of
    // each sign.
    int jl = 0;
    // Columns of the same sign can be rotated among themselves without changing Omega, but columns
    // of different signs can't. So column 0 collects the row elements of the negative columns, and
    // from j = idz on column idz collects those of the positive ones. If idz is 0, column 0
    // collects them all and jl stays 0.
    for (int j = 1; j < nptm; ++j) {
        if (j == idz) {
            jl = idz;
        } else if (p.ZMAT(knew, j) != 0.0) {
            // A plane rotation that moves the whole of row knew into column jl. For elements 3 and
            // 4 the root is 5, the factors are 0.6 and 0.8, and the pair becomes 0.6 * 3 + 0.8 * 4
            // = 5 and 0.6 * 4 - 0.8 * 3 = 0.
            double temp = std::sqrt(p.ZMAT(knew, jl) * p.ZMAT(knew, jl) + p.ZMAT(knew, j) * p.ZMAT(knew, j));
            const double tempa = p.ZMAT(knew, jl) / temp;
            const double tempb = p.ZMAT(knew, j) / temp;
            for (int i = 0; i < npt; ++i) {
                temp = tempa * p.ZMAT(i, jl) + tempb * p.ZMAT(i, j);
                p.ZMAT(i, j) = tempa * p.ZMAT(i, j) - tempb * p.ZMAT(i, jl);
                p.ZMAT(i, jl) = temp;
            }
            // Rounding could leave a small remainder, so the zero is set exactly.
            p.ZMAT(knew, j) = 0.0;
        }
    }

    // Column knew of Omega into w, and the parameters of the update.
    double tempa = p.ZMAT(knew, 0);
    // Column 0 carries the sign -1 as soon as there is a negative column. Column jl, if it is a
    // different one, is the first positive column and needs no change of sign.
    if (idz >= 1)
        tempa = -tempa;
    double tempb = 0.0;
    if (jl > 0)
        tempb = p.ZMAT(knew, jl);
    for (int i = 0; i < npt; ++i) {
        w[i] = tempa * p.ZMAT(i, 0);
        if (jl > 0)
            w[i] += tempb * p.ZMAT(i, jl);
    }
    const double alpha = w[knew];
    const double tau = vlag[knew];
    const double tausq = tau * tau;
    const double denom = alpha * beta + tausq;
    // The formula needs Theta * Wcheck less the unit vector of knew. tau has to be read first,
    // because it is the element before this subtraction.
    vlag[knew] -= 1.0;

    bool swapFirst = false;
    if (jl == 0) {
        // Only one non-zero element left in row knew of zmat.
        const double temp = std::sqrt(std::fabs(denom));
        tempb = tempa / temp;
        tempa = tau / temp;
        for (int i = 0; i < npt; ++i)
            p.ZMAT(i, 0) = tempa * p.ZMAT(i, 0) - tempb * vlag[i];
        // The sign of the new column follows the sign of the denominator.
        if (idz == 0 && denom < 0.0)
            idz = 1;
        if (idz >= 1 && denom >= 0.0)
            swapFirst = true;
    } else {
        // With one column of each sign in play, the sign of beta decides which of the two is ja
        // and which is jb. Under this choice the expression under the root of scala is a sum of
        // non-negative terms.
        const int ja = (beta >= 0.0) ? jl : 0;
        const int jb = jl - ja;
        double temp = p.ZMAT(knew, jb) / denom;
        tempa = temp * beta;
        tempb = temp * tau;
        temp = p.ZMAT(knew, ja);
        const double scala = 1.0 / std::sqrt(std::fabs(beta) * temp * temp + tausq);
        const double scalb = scala * std::sqrt(std::fabs(denom));
        for (int i = 0; i < npt; ++i) {
            p.ZMAT(i, ja) = scala * (tau * p.ZMAT(i, ja) - temp * vlag[i]);
            p.ZMAT(i, jb) = scalb * (p.ZMAT(i, jb) - tempa * w[i] - tempb * vlag[i]);
        }
        // A denominator that is not positive changes the sign of one column. For negative beta the
        // first positive column joins the negative group, which raising idz by one records.
        // Otherwise column 0 turns positive and has to leave the group.
        if (denom <= 0.0) {
            if (beta < 0.0)
                ++idz;
            if (beta >= 0.0)
                swapFirst = true;
        }
    }
    // Negative columns must fill positions 0 to idz - 1. With idz = 3, idz drops to 2 and columns
    // 0 and 2 trade places, which leaves the negative ones at 0 and 1 and the new positive one at
    // 2.
    if (swapFirst) {
        --idz;
        for (int i = 0; i < npt; ++i)
            std::swap(p.ZMAT(i, 0), p.ZMAT(i, idz));
    }

    // Finally bmat.
    for (int j = 0; j < n; ++j) {
        const int jp = npt + j;
        // The old element of row knew is saved before the loop below overwrites it; the later
        // columns read it from w as well.
        w[jp] = p.BMAT(knew, j);
        const double ta = (alpha * vlag[jp] - tau * w[jp]) / denom;
        const double tb = (-beta * w[jp] - tau * vlag[jp]) / denom;
        // The last n rows of bmat form a symmetric block. The loop stops at the diagonal and
        // copies each new element to its mirror position, so that the two halves stay identical.
        for (int i = 0; i <= jp; ++i) {
            p.BMAT(i, j) = p.BMAT(i, j) + ta * vlag[i] + tb * w[i];
            if (i >= npt)
                p.BMAT(jp, i - npt) = p.BMAT(i, j);
        }
    }
}

// Calls the objective and keeps non-finite values out of the model.
class GuardedObjective {
public:
    // The objective is held by reference and must outlive this object.
    explicit GuardedObjective(const NewuoaObjective& objective) : m_objective(objective) { }
    double operator()(int n, const double* x)
    {
        // Infinity or NaN is replaced by the largest finite value so far: after 3 and 7 a NaN
        // counts as 7. Such a substitute is not below the best value, so it can't be taken for an
        // improvement. Before the first finite value the substitute is 0.
        double f = m_objective(n, x);
        if (std::isfinite(f)) {
            if (!m_haveFinite || f > m_worst)
                m_worst = f;
            m_haveFinite = true;
            return f;
        }
        return m_haveFinite ? m_worst : 0.0;
    }

private:
    const NewuoaObjective& m_objective;
    double m_worst = 0.0;
    bool m_haveFinite = false;
};

} // namespace

// Length in doubles of the block that newuoa carves up, or 0 if n < 1. For n = 2, npt is 5 and the
// result is 18 * 7 + 15 + 11 = 152, while the pieces add up to 141. The 11 are spare for every n,
// so a new or larger piece in newuoa needs a change here.
long newuoaWorkspaceSize(int n)
{
    if (n < 1)
        return 0;
    const long npt = 2L * n + 1;
    return (npt + 13) * (npt + n) + 3L * n * (n + 3) / 2 + 11;
}

// Samples the 2n + 1 starting points, builds a quadratic model from them and then runs a state
// machine that takes model steps, repairs the point set and lowers rho towards rhoend. x is
// overwritten before each call of the objective and holds the returned point at the end. For n < 1
// the result is 1.0, and neither x nor the objective is touched.
double newuoa(int n, double* x, const NewuoaObjective& objective, double rhobeg, double rhoend, int maxfun)
{
    if (n < 1)
        return 1.0;
    const int npt = 2 * n + 1;
    const int np = n + 1;
    const int nh = n * np / 2;
    const int nptm = npt - np;
    const int ndim = npt + n;
    // At least one evaluation is allowed, so there is a value to return even if maxfun is zero or
    // negative.
    const int nftest = std::max(maxfun, 1);

    // One zero-initialised working block, released on every way out.
    std::vector<double> block(size_t(newuoaWorkspaceSize(n)), 0.0);
    // The pieces follow each other without gaps. The initialisation below relies on the zero fill:
    // it sets the non-zero elements of xpt, bmat, zmat and hq, and pq starts with no implicit
    // second derivatives.
    double* next = block.data();
    auto carve = [&next](long count) {
        double* start = next;
        next += count;
        return start;
    };
    double* xbase = carve(n);
    double* xopt = carve(n);
    double* xnew = carve(n);
    double* xpt = carve(long(npt) * n);
    double* fval = carve(npt);
    double* gq = carve(n);
    double* hq = carve(nh);
    double* pq = carve(npt);
    double* bmat = carve(long(ndim) * n);
    double* zmat = carve(long(npt) * nptm);
    double* d = carve(n);
    double* vlag = carve(ndim);
    // Eleven lengths of ndim: the first is general scratch, and bigden uses two groups of five for
    // wvec and prod.
    double* w = carve(11L * ndim);

    Problem p{n, npt, ndim, nptm, xpt, pq, hq, gq, bmat, zmat};
    GuardedObjective calfun(objective);

    // Initial interpolation points: xbase, then +rhobeg and -rhobeg along each
    // axis; the initial model and the initial H follow from them directly.
    for (int j = 0; j < n; ++j)
        xbase[j] = x[j];
    const double rhosq = rhobeg * rhobeg;
    const double reciq = std::sqrt(kHalf) / rhosq;
    double fbeg = 0.0;
    double fopt = 0.0;
    double f = 0.0;
    int kopt = 0;
    int nf = 0;
    // For n = 2 the points are the centre, +x, +y, -x and -y, so the partner of a point k > n is k
    // - n.
    for (int k = 0; k < npt; ++k) {
        if (k >= 1 && k <= n)
            p.XPT(k, k - 1) = rhobeg;
        if (k > n)
            p.XPT(k, k - n - 1) = -rhobeg;
        for (int j = 0; j < n; ++j)
            x[j] = p.XPT(k, j) + xbase[j];
        ++nf;
        // Tested before the call, so the objective has run nftest times when this is taken.
        if (nf > nftest) {
            // Budget spent during the initialisation.
            for (int j = 0; j < n; ++j)
                x[j] = xbase[j] + p.XPT(kopt, j);
            return fopt;
        }
        f = calfun(n, x);
        fval[k] = f;
        if (k == 0) {
            fbeg = f;
            fopt = f;
            kopt = 0;
        } else if (f < fopt) {
            fopt = f;
            kopt = k;
        }
        if (k >= 1 && k <= n) {
            // A forward difference, kept until the opposite point has been evaluated and turns it
            // into a central one.
            gq[k - 1] = (f - fbeg) / rhobeg;
        } else if (k > n) {
            const int i = k - n - 1;
            p.BMAT(k - n, i) = kHalf / rhobeg;
            p.BMAT(k, i) = -kHalf / rhobeg;
            p.ZMAT(0, i) = -reciq - reciq;
            p.ZMAT(k - n, i) = reciq;
            p.ZMAT(k, i) = reciq;
            // Position of the diagonal element (i, i) in the packed triangle; for i = 2 it is 5.
            const int ih = i * (i + 3) / 2;
            // temp is the backward difference; with gq it gives the curvature and then the central
            // gradient. For values 2, 5 and 1 at 0, +1 and -1 with rhobeg = 1, gq is 3 and temp is
            // 1, so hq = 2 and gq = 2, which fits 2 + 2x + x^2. hq has to come first, since the
            // next line overwrites gq.
            const double temp = (fbeg - f) / rhobeg;
            hq[ih] = (gq[i] - temp) / rhobeg;
            gq[i] = kHalf * (gq[i] + temp);
        }
    }

    // The iteration.
    double rho = rhobeg;
    double delta = rho;
    int idz = 0; // number of columns of zmat with the sign -1
    // The moduli of the last three prediction errors, newest in diffa.
    double diffa = 0.0, diffb = 0.0, diffc = 0.0;
    int itest = 0;
    double xoptsq = 0.0;
    for (int i = 0; i < n; ++i) {
        xopt[i] = p.XPT(kopt, i);
        xoptsq += xopt[i] * xopt[i];
    }
    // Evaluation count at the last change of rho or the last evaluation made while dnorm was above
    // rho. It tells whether enough short steps have followed to judge the model.
    int nfsav = nf;
    int knew = kNoPoint;
    double dsq = 0.0, dnorm = 0.0, crvmin = 0.0, ratio = 0.0, dstep = 0.0;
    double alpha = 0.0, beta = 0.0, vquad = 0.0, diff = 0.0;
    bool lastStepBetter = false; // the final short step improved on fopt

    // A trust-region step leads through ShiftAndStep to Evaluate, or, if it is too short, to
    // CheckPoints or ReduceRho. CheckPoints sends a distant point back to ShiftAndStep with knew
    // set. ReduceRho starts a new round through NewRho or ends the run.
    enum class Stage { NewRho, TrustRegionStep, ShiftAndStep, Evaluate, CheckPoints, ReduceRho };
    Stage stage = Stage::TrustRegionStep;

    for (;;) {
        switch (stage) {
        case Stage::NewRho:
            nfsav = nf;
            stage = Stage::TrustRegionStep;
            break;

        case Stage::TrustRegionStep: {
            knew = kNoPoint;
            trsapp(p, xopt, delta, d, w, w + n, w + 2 * n, w + 3 * n, crvmin);
            dsq = 0.0;
            for (int i = 0; i < n; ++i)
                dsq += d[i] * d[i];
            // Rounding may make the step slightly longer than delta, so its length is capped.
            dnorm = std::min(delta, std::sqrt(dsq));
            stage = Stage::ShiftAndStep;
            // A step below half of rho is not evaluated now; the model is checked or rho reduced
            // instead. The ratio of -1 keeps CheckPoints from reading the last success as a reason
            // for another step at this rho.
            if (dnorm < kHalf * rho) {
                knew = kShortStep;
                delta *= kTenth;
                ratio = -1.0;
                if (delta <= 1.5 * rho)
                    delta = rho;
                // With fewer than three evaluations since nfsav, the three stored errors don't all
                // belong to the present phase and can't justify a smaller rho.
                if (nf <= nfsav + 2) {
                    stage = Stage::CheckPoints;
                } else {
                    // The change that the least curvature gives over a length of rho / 2, as half
                    // of crvmin times rho^2 / 4. If all three recent errors lie below it, the
                    // model is accurate enough for this rho and the point check is skipped.
                    const double temp = 0.125 * crvmin * rho * rho;
                    stage = (temp <= std::max(diffa, std::max(diffb, diffc))) ? Stage::CheckPoints : Stage::ReduceRho;
                }
            }
            break;
        }

        case Stage::ShiftAndStep: {
            // When the step is shorter than about 3% of the distance of xopt from xbase, terms
            // with xoptsq would swamp those of the step in beta. Moving the origin to xopt removes
            // them and leaves the function and the points themselves unchanged.
            if (dsq <= 1.0e-3 * xoptsq) {
                // Move xbase to xopt: first the parts of bmat that do not
                // depend on zmat.
                const double tempq = 0.25 * xoptsq;
                for (int k = 0; k < npt; ++k) {
                    double sum = 0.0;
                    for (int i = 0; i < n; ++i)
                        sum += p.XPT(k, i) * xopt[i];
                    const double temp = pq[k] * sum;
                    sum -= kHalf * xoptsq;
                    w[npt + k] = sum;
                    for (int i = 0; i < n; ++i) {
                        // The implicit part of the gradient at the new base needs the unshifted
                        // points, so it is added before the next line changes them.
                        gq[i] += temp * p.XPT(k, i);
                        // The points move in two halves, here and in the last part of the shift.
                        // In between they are measured from the midpoint of the old and the new
                        // base, which is what the corrections of bmat and hq expect.
                        p.XPT(k, i) -= kHalf * xopt[i];
                        vlag[i] = p.BMAT(k, i);
                        w[i] = sum * p.XPT(k, i) + tempq * xopt[i];
                        const int ip = npt + i;
                        for (int j = 0; j <= i; ++j)
                            p.BMAT(ip, j) = p.BMAT(ip, j) + vlag[i] * w[j] + w[i] * vlag[j];
                    }
                }
                // Then the parts that depend on zmat.
                for (int k = 0; k < nptm; ++k) {
                    // zmat is read here but not changed; a shift of the origin alters bmat alone
                    // within H.
                    double sumz = 0.0;
                    for (int i = 0; i < npt; ++i) {
                        sumz += p.ZMAT(i, k);
                        w[i] = w[npt + i] * p.ZMAT(i, k);
                    }
                    for (int j = 0; j < n; ++j) {
                        double sum = tempq * sumz * xopt[j];
                        for (int i = 0; i < npt; ++i)
                            sum += w[i] * p.XPT(i, j);
                        vlag[j] = sum;
                        if (k < idz)
                            sum = -sum;
                        for (int i = 0; i < npt; ++i)
                            p.BMAT(i, j) += sum * p.ZMAT(i, k);
                    }
                    for (int i = 0; i < n; ++i) {
                        const int ip = i + npt;
                        double temp = vlag[i];
                        if (k < idz)
                            temp = -temp;
                        for (int j = 0; j <= i; ++j)
                            p.BMAT(ip, j) += temp * vlag[j];
                    }
                }
                // The model and the points follow the shift.
                int ih = 0;
                for (int j = 0; j < n; ++j) {
                    w[j] = 0.0;
                    for (int k = 0; k < npt; ++k) {
                        // w collects the weighted midpoint coordinates. The products of w and xopt
                        // added to hq below make up for the change in the implicit part, so the
                        // full second-derivative matrix stays as it was.
                        w[j] += pq[k] * p.XPT(k, j);
                        p.XPT(k, j) -= kHalf * xopt[j];
                    }
                    for (int i = 0; i <= j; ++i) {
                        // The gradient must use the old hq element, so both additions come before
                        // hq is corrected.
                        if (i < j)
                            gq[j] += hq[ih] * xopt[i];
                        gq[i] += hq[ih] * xopt[j];
                        hq[ih] = hq[ih] + w[i] * xopt[j] + xopt[i] * w[j];
                        // The steps above updated the lower triangle of the symmetric block; this
                        // fills in the upper one.
                        p.BMAT(npt + i, j) = p.BMAT(npt + j, i);
                        ++ih;
                    }
                }
                for (int j = 0; j < n; ++j) {
                    // xbase + xopt stays the same point, now with a zero displacement.
                    xbase[j] += xopt[j];
                    xopt[j] = 0.0;
                }
                xoptsq = 0.0;
            }

            // A model step when a point is to be moved.
            if (knew >= 0)
                biglag(p, xopt, idz, knew, dstep, d, alpha, vlag, vlag + npt, w, w + n, w + 2 * n);

            // vlag and beta for the chosen d; Wcheck in w[0..npt-1].
            for (int k = 0; k < npt; ++k) {
                double suma = 0.0, sumb = 0.0, sum = 0.0;
                for (int j = 0; j < n; ++j) {
                    suma += p.XPT(k, j) * d[j];
                    sumb += p.XPT(k, j) * xopt[j];
                    sum += p.BMAT(k, j) * d[j];
                }
                // Half the square of x_k.(xopt + d) less half the square of x_k.xopt, factored to
                // avoid cancellation. For suma = 2 and sumb = 3 it is 2 * (1 + 3) = 8, the same as
                // (25 - 9) / 2.
                w[k] = suma * (kHalf * suma + sumb);
                vlag[k] = sum;
            }
            beta = 0.0;
            for (int k = 0; k < nptm; ++k) {
                double sum = 0.0;
                for (int i = 0; i < npt; ++i)
                    sum += p.ZMAT(i, k) * w[i];
                // beta takes minus s_j times the square, so the negative columns of zmat add to it
                // and the others subtract.
                if (k < idz) {
                    beta += sum * sum;
                    sum = -sum;
                } else {
                    beta -= sum * sum;
                }
                for (int i = 0; i < npt; ++i)
                    vlag[i] += sum * p.ZMAT(i, k);
            }
            double bsum = 0.0;
            double dx = 0.0;
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int i = 0; i < npt; ++i)
                    sum += w[i] * p.BMAT(i, j);
                // The cross term between Wcheck and the step counts twice in beta and the
                // quadratic term in d once. sum holds just the cross term here and both terms at
                // the second addition below, which gives these weights.
                bsum += sum * d[j];
                const int jp = npt + j;
                for (int k = 0; k < n; ++k)
                    sum += p.BMAT(jp, k) * d[k];
                vlag[jp] = sum;
                bsum += sum * d[j];
                dx += d[j] * xopt[j];
            }
            beta = dx * dx + dsq * (xoptsq + dx + dx + kHalf * dsq) + beta - bsum;
            vlag[kopt] += 1.0;

            // When the denominator of the update would cancel badly, bigden
            // picks another model step.
            if (knew >= 0) {
                // The denominator alpha * beta + tau^2 divided by tau^2. With alpha * beta = -0.3
                // and tau = 1 it is 0.7, and bigden looks for a better step. xnew can serve as its
                // scratch because Evaluate fills it afresh.
                const double temp = 1.0 + alpha * beta / (vlag[knew] * vlag[knew]);
                if (std::fabs(temp) <= 0.8)
                    bigden(p, xopt, idz, kopt, knew, d, w, vlag, beta, xnew, w + ndim, w + 6 * ndim);
            }
            stage = Stage::Evaluate;
            break;
        }

        case Stage::Evaluate: {
            for (int i = 0; i < n; ++i) {
                xnew[i] = xopt[i] + d[i];
                x[i] = xbase[i] + xnew[i];
            }
            ++nf;
            // The count is taken back so that nf is the number of calls made. x already holds the
            // untried point and is reset at the end.
            if (nf > nftest) {
                --nf;
                goto done;
            }
            f = calfun(n, x);
            // The run ends after this evaluation, so the model needs no update. The flag lets the
            // exit code return x as it stands if the step was an improvement.
            if (knew == kShortStep) {
                lastStepBetter = f < fopt;
                goto done;
            }

            // The error of the model's prediction of the change in f.
            vquad = 0.0;
            int ih = 0;
            for (int j = 0; j < n; ++j) {
                vquad += d[j] * gq[j];
                for (int i = 0; i <= j; ++i) {
                    // This equals xnew[i] * xnew[j] - xopt[i] * xopt[j]. With xopt = (1, 2) and d
                    // = (1, 1) it is 3 + 1 = 4, as is 2 * 3 - 1 * 2. A diagonal term is halved
                    // because the model has the factor 1/2 and the off-diagonal elements count
                    // twice.
                    double temp = d[i] * xnew[j] + d[j] * xopt[i];
                    if (i == j)
                        temp *= kHalf;
                    vquad += temp * hq[ih];
                    ++ih;
                }
            }
            // The implicit part relies on w[0..npt-1] still holding Wcheck for the final d, so
            // nothing may write there between ShiftAndStep and this sum.
            for (int k = 0; k < npt; ++k)
                vquad += pq[k] * w[k];
            diff = f - fopt - vquad;
            diffc = diffb;
            diffb = diffa;
            diffa = std::fabs(diff);
            if (dnorm > rho)
                nfsav = nf;

            const double fsave = fopt;
            // kopt still names the old best point after this. The new one is not in xpt until it
            // replaces point knew, so kopt is changed further down.
            if (f < fopt) {
                fopt = f;
                xoptsq = 0.0;
                for (int i = 0; i < n; ++i) {
                    xopt[i] = xnew[i];
                    xoptsq += xopt[i] * xopt[i];
                }
            }
            const int ksave = knew;
            if (knew < 0) {
                // Next trust-region radius after a trust-region step.
                if (vquad >= 0.0)
                    goto done; // the step failed to reduce the model
                // Both differences are negative for a good step. With an actual change of -3 and a
                // predicted one of -4 the ratio is 0.75, and delta becomes the larger of half its
                // value and twice the step length.
                ratio = (f - fsave) / vquad;
                if (ratio <= kTenth) {
                    delta = kHalf * dnorm;
                } else if (ratio <= 0.7) {
                    delta = std::max(kHalf * delta, dnorm);
                } else {
                    delta = std::max(kHalf * delta, dnorm + dnorm);
                }
                // A radius close to rho is set equal to it, because later tests compare delta with
                // rho exactly.
                if (delta <= 1.5 * rho)
                    delta = rho;

                // The interpolation point to drop.
                const double rhoSel = std::max(kTenth * delta, rho);
                const double rhosqSel = rhoSel * rhoSel;
                int ktemp = kNoPoint;
                double detrat = 0.0;
                // Without an improvement xopt stays the best point, so kopt must not be dropped,
                // and another point has to score above 1 to be replaced. After an improvement the
                // old best point may go too.
                if (f >= fsave) {
                    ktemp = kopt;
                    detrat = 1.0;
                }
                for (int k = 0; k < npt; ++k) {
                    double hdiag = 0.0;
                    for (int j = 0; j < nptm; ++j) {
                        const double sign = (j < idz) ? -1.0 : 1.0;
                        hdiag += sign * p.ZMAT(k, j) * p.ZMAT(k, j);
                    }
                    // The score is the modulus of the update denominator if point k were replaced,
                    // with hdiag as its diagonal element of Omega. Beyond rhoSel it grows with the
                    // sixth power of the distance: at twice rhoSel q is 4 and the factor 64. This
                    // favours dropping distant points while keeping the update well conditioned.
                    double temp = std::fabs(beta * hdiag + vlag[k] * vlag[k]);
                    double distsq = 0.0;
                    for (int j = 0; j < n; ++j)
                        distsq += (p.XPT(k, j) - xopt[j]) * (p.XPT(k, j) - xopt[j]);
                    if (distsq > rhosqSel) {
                        const double q = distsq / rhosqSel;
                        temp *= q * q * q;
                    }
                    if (temp > detrat && k != ktemp) {
                        detrat = temp;
                        knew = k;
                    }
                }
                // No point scored high enough, so the new value is not put into the model and the
                // point set is checked instead.
                if (knew == kNoPoint) {
                    stage = Stage::CheckPoints;
                    break;
                }
            }

            // Move point knew: update H, then the model, starting with the
            // explicit second derivatives.
            update(p, idz, vlag, beta, knew, w);
            fval[knew] = f;
            ih = 0;
            for (int i = 0; i < n; ++i) {
                // The implicit term of the leaving point is moved into hq while its old
                // coordinates are still in xpt. Then its weight can be cleared without changing
                // the model.
                const double temp = pq[knew] * p.XPT(knew, i);
                for (int j = 0; j <= i; ++j) {
                    hq[ih] += temp * p.XPT(knew, j);
                    ++ih;
                }
            }
            pq[knew] = 0.0;
            for (int j = 0; j < nptm; ++j) {
                // diff times the updated Lagrange function of knew is added to the model, through
                // pq here and gq below. That function is 1 at the new point and 0 at the others,
                // so the model now matches f there and keeps its values elsewhere.
                double temp = diff * p.ZMAT(knew, j);
                if (j < idz)
                    temp = -temp;
                for (int k = 0; k < npt; ++k)
                    pq[k] += temp * p.ZMAT(k, j);
            }
            double gqsq = 0.0;
            for (int i = 0; i < n; ++i) {
                gq[i] += diff * p.BMAT(knew, i);
                gqsq += gq[i] * gq[i];
                p.XPT(knew, i) = xnew[i];
            }

            // After small changes of f near the end, the model may be replaced
            // by the least Frobenius norm interpolant.
            if (ksave == kNoPoint && delta == rho) {
                // A step that changed f by more than 1% of the prediction shows that the model is
                // still useful, so the count starts again.
                if (std::fabs(ratio) > 1.0e-2) {
                    itest = 0;
                } else {
                    for (int k = 0; k < npt; ++k)
                        vlag[k] = fval[k] - fval[kopt];
                    double gisq = 0.0;
                    for (int i = 0; i < n; ++i) {
                        double sum = 0.0;
                        for (int k = 0; k < npt; ++k)
                            sum += p.BMAT(k, i) * vlag[k];
                        gisq += sum * sum;
                        w[i] = sum;
                    }
                    ++itest;
                    // The count goes up while the present gradient is at least ten times as long
                    // as that of the alternative model (100 in squares). Three such steps in a row
                    // trigger the replacement.
                    if (gqsq < 1.0e2 * gisq)
                        itest = 0;
                    if (itest >= 3) {
                        for (int i = 0; i < n; ++i)
                            gq[i] = w[i];
                        for (int i = 0; i < nh; ++i)
                            hq[i] = 0.0;
                        for (int j = 0; j < nptm; ++j) {
                            // The new model has all its second derivatives in implicit form: hq is
                            // cleared, and pq becomes Omega times the differences of the function
                            // values, formed in two passes through zmat.
                            w[j] = 0.0;
                            for (int k = 0; k < npt; ++k)
                                w[j] += vlag[k] * p.ZMAT(k, j);
                            if (j < idz)
                                w[j] = -w[j];
                        }
                        for (int k = 0; k < npt; ++k) {
                            pq[k] = 0.0;
                            for (int j = 0; j < nptm; ++j)
                                pq[k] += p.ZMAT(k, j) * w[j];
                        }
                        itest = 0;
                    }
                }
            }
            // Point knew now holds xnew, so the index can follow the best value.
            if (f < fsave)
                kopt = knew;

            // A gain of at least a tenth of the predicted one is reason enough for another
            // trust-region step. A step made to improve the model leads there as well, whatever
            // its value.
            if (f <= fsave + kTenth * vquad || ksave >= 0) {
                stage = Stage::TrustRegionStep;
            } else {
                knew = kNoPoint;
                stage = Stage::CheckPoints;
            }
            break;
        }

        case Stage::CheckPoints: {
            // Is some interpolation point too far from the best one?
            double distsq = 4.0 * delta * delta;
            // Looks for points more than 2 delta from xopt and keeps the farthest, since the limit
            // rises with each hit. If there is none, knew keeps its special value, which ReduceRho
            // tests.
            for (int k = 0; k < npt; ++k) {
                double sum = 0.0;
                for (int j = 0; j < n; ++j)
                    sum += (p.XPT(k, j) - xopt[j]) * (p.XPT(k, j) - xopt[j]);
                if (sum > distsq) {
                    knew = k;
                    distsq = sum;
                }
            }
            if (knew >= 0) {
                // A tenth of the distance, but at most delta / 2 and at least rho. For a distance
                // of 10, delta = 4 and rho = 0.5 the step length is 1.
                dstep = std::max(std::min(kTenth * std::sqrt(distsq), kHalf * delta), rho);
                // ShiftAndStep compares dsq with xoptsq before biglag has built the step, so it
                // must be set here.
                dsq = dstep * dstep;
                stage = Stage::ShiftAndStep;
            } else if (ratio > 0.0 || std::max(delta, dnorm) > rho) {
                // The last step was a success, or the radius or step length is still above rho, so
                // there is more to gain before rho is lowered.
                stage = Stage::TrustRegionStep;
            } else {
                stage = Stage::ReduceRho;
            }
            break;
        }

        case Stage::ReduceRho:
            // If rho is already at its final value, a short step left unevaluated by
            // TrustRegionStep is still in d and gets its one evaluation.
            if (rho > rhoend) {
                // Half of the old rho has to be taken before rho changes; the maximum below lifts
                // it to the new rho if needed.
                delta = kHalf * rho;
                ratio = rho / rhoend;
                // The last reductions are chosen to land on rhoend. From 1000 times rhoend, rho
                // goes to 100 times, then by the square root to 10 times, and then to rhoend
                // itself.
                if (ratio <= 16.0) {
                    rho = rhoend;
                } else if (ratio <= 250.0) {
                    rho = std::sqrt(ratio) * rhoend;
                } else {
                    rho = kTenth * rho;
                }
                delta = std::max(delta, rho);
                stage = Stage::NewRho;
            } else if (knew == kShortStep) {
                // A last try of the short step before returning.
                stage = Stage::Evaluate;
            } else {
                goto done;
            }
            break;
        }
    }

done:
    // x holds the last point tried; hand back the best one.
    if (lastStepBetter)
        return f;
    // xopt is a displacement, and xbase may have moved since the start, so the point is rebuilt
    // from the two.
    for (int i = 0; i < n; ++i)
        x[i] = xbase[i] + xopt[i];
    return fopt;
}
