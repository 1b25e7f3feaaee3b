/*
 * Pairs each reference voxel axis with a floating one by comparing normalised direction rows, and
 * keeps an axis number and a mirror flag per matched axis. compute does the search; the const
 * methods then only read those two arrays to carry spacings, directions, indices and millimetres
 * into the matched frame. Voxel counts go to matchedIndex and matchedMillimetres in caller order,
 * but to indexMatrix in matched order.
 */
#include "tovikFloatingAxisMatching.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

const char kLetters[] = "xyz";

// The six assignments, identity first.
const int kPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

void normalisedRows(const double in[3][3], double out[3][3], const char* which)
{
    for (int r = 0; r < 3; ++r) {
        const double length = std::sqrt(in[r][0] * in[r][0] + in[r][1] * in[r][1] + in[r][2] * in[r][2]);
        // A NaN length would pass the second test alone; its NaN scores would then lose every
        // comparison in compute and silently give the identity.
        if (!std::isfinite(length) || length <= 0.0)
            throw std::invalid_argument(std::string("tovikFloatingAxisMatching::compute -> the ") + which
                                        + " direction of voxel axis " + kLetters[r]
                                        + " is not a finite non-zero vector");
        for (int c = 0; c < 3; ++c)
            out[r][c] = in[r][c] / length;
    }
}

} // namespace

tovikFloatingAxisMatching::tovikFloatingAxisMatching() : m_axis{0, 1, 2}, m_flip{false, false, false} { }

tovikFloatingAxisMatching tovikFloatingAxisMatching::compute(const double reference[3][3], const double floating[3][3])
{
    double ref[3][3], flt[3][3];
    normalisedRows(reference, ref, "reference");
    normalisedRows(floating, flt, "floating");

    // cosine[k][b]: reference axis k against floating axis b.
    double cosine[3][3];
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 3; ++b)
            cosine[k][b] = ref[k][0] * flt[b][0] + ref[k][1] * flt[b][1] + ref[k][2] * flt[b][2];

    int best = 0;
    // Below any possible sum of magnitudes, so the identity is taken first and later assignments
    // must beat it.
    double bestScore = -1.0;
    for (int p = 0; p < 6; ++p) {
        double score = 0.0;
        for (int k = 0; k < 3; ++k)
            score += std::fabs(cosine[k][kPermutations[p][k]]);
        // A margin keeps rounding noise from preferring a later assignment.
        if (score > bestScore + 1e-12) {
            bestScore = score;
            best = p;
        }
    }

    tovikFloatingAxisMatching matching;
    for (int k = 0; k < 3; ++k) {
        matching.m_axis[k] = kPermutations[best][k];
        // The score ignored the sign, which is settled here: a cosine of -0.98 counts as 0.98 and
        // sets the mirror.
        matching.m_flip[k] = cosine[k][matching.m_axis[k]] < 0.0;
    }
    return matching;
}

void tovikFloatingAxisMatching::permute(const double caller[3], double matched[3]) const
{
    // Copied first so that caller and matched may be the same array.
    const double copy[3] = {caller[0], caller[1], caller[2]};
    for (int k = 0; k < 3; ++k)
        matched[k] = copy[m_axis[k]];
}

void tovikFloatingAxisMatching::matchedDirections(const double floating[3][3], double matched[3][3]) const
{
    double copy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            copy[r][c] = floating[r][c];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            matched[k][c] = m_flip[k] ? -copy[m_axis[k]][c] : copy[m_axis[k]][c];
}

void tovikFloatingAxisMatching::matchedIndex(const double callerIndex[3], const double callerDimensions[3],
                                             double matchedIndex[3]) const
{
    const double index[3] = {callerIndex[0], callerIndex[1], callerIndex[2]};
    for (int k = 0; k < 3; ++k) {
        const int a = m_axis[k];
        // With 10 voxels on a mirrored axis, index 2 becomes 9 - 2 = 7, and fractional indices
        // mirror equally well.
        matchedIndex[k] = m_flip[k] ? (callerDimensions[a] - 1.0) - index[a] : index[a];
    }
}

void tovikFloatingAxisMatching::matchedMillimetres(const double callerMm[3], const double callerDimensions[3],
                                                   const double callerSpacing[3], double matchedMm[3]) const
{
    const double mm[3] = {callerMm[0], callerMm[1], callerMm[2]};
    for (int k = 0; k < 3; ++k) {
        const int a = m_axis[k];
        // The same mirror in millimetres: 10 voxels of 2 mm turn 4 into 18 - 4 = 14, which is
        // index 7.
        matchedMm[k] = m_flip[k] ? (callerDimensions[a] - 1.0) * callerSpacing[a] - mm[a] : mm[a];
    }
}

void tovikFloatingAxisMatching::indexMatrix(const double matchedDimensions[3], double out[16]) const
{
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0;
    out[15] = 1.0;
    for (int k = 0; k < 3; ++k) {
        // Row k has its one non-zero factor in the column of its caller axis; the last column adds
        // the mirror offset, giving the result of matchedIndex.
        out[4 * k + m_axis[k]] = m_flip[k] ? -1.0 : 1.0;
        out[4 * k + 3] = m_flip[k] ? matchedDimensions[k] - 1.0 : 0.0;
    }
}
