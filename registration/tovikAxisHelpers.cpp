/*
 * Reorders a triple by an axis string and finds which of three components dominates, both without
 * any stored state.
 */
#include "tovikAxisHelpers.h"

#include <cmath>
#include <stdexcept>

void permuteByAxes(double values[3], const std::string& axes)
{
    const size_t px = axes.find('x');
    const size_t py = axes.find('y');
    const size_t pz = axes.find('z');
    // Three characters with all three letters found rule out repeats and strangers, and nothing
    // has been written yet when this throws.
    if (axes.size() != 3 || px == std::string::npos || py == std::string::npos || pz == std::string::npos)
        throw std::invalid_argument("permuteByAxes -> not a permutation of xyz: \"" + axes + "\"");
    const double v[3] = {values[0], values[1], values[2]};
    values[px] = v[0];
    values[py] = v[1];
    values[pz] = v[2];
}

int dominantAxis(double a, double b, double c)
{
    if (std::fabs(a) > std::fabs(b) && std::fabs(a) > std::fabs(c))
        return 1;
    if (std::fabs(b) > std::fabs(c))
        return 2;
    return 3;
}
