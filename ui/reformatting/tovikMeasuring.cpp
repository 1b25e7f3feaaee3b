#include "tovikMeasuring.h"

#include <cmath>

float tovikPhysicalDistance(const vmath::Vector3f& p0, const vmath::Vector3f& p1, const double extent[3])
{
    const double d[3] = {0.5 * (double(p0.x) - p1.x) * extent[0], 0.5 * (double(p0.y) - p1.y) * extent[1],
                         0.5 * (double(p0.z) - p1.z) * extent[2]};
    return float(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

QString tovikMeasureText(float millimetres, const QString& unit)
{
    if (unit == QLatin1String("mm."))
        return QString::number(millimetres, 'g', 6);
    if (unit == QLatin1String("cm."))
        return QString::number(millimetres / 10.0f, 'g', 6);
    if (unit == QLatin1String("mts."))
        return QString::number(millimetres / 1000.0f, 'g', 6);
    return QString();
}
