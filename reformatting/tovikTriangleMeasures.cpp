/*
 * Gives the area of one triangle; two equal corners give 0.
 */
#include "tovikTriangleMeasures.h"

#include <cmath>

float triangleAreaOfPositions(const float q1[3], const float q2[3], const float q3[3])
{
    const double u[3] = {double(q2[0]) - q1[0], double(q2[1]) - q1[1], double(q2[2]) - q1[2]};
    const double w[3] = {double(q3[0]) - q1[0], double(q3[1]) - q1[1], double(q3[2]) - q1[2]};
    const double x = u[1] * w[2] - u[2] * w[1];
    const double y = u[2] * w[0] - u[0] * w[2];
    const double z = u[0] * w[1] - u[1] * w[0];
    // Edges (3,0,0) and (0,4,0) give z = 12 and an area of 6.
    return static_cast<float>(0.5 * std::sqrt(x * x + y * y + z * z));
}
