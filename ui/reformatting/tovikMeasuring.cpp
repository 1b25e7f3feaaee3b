/*
 * Compares the label exactly, dot included, and scales by division: 25 millimetres give "2.5" for
 * "cm." and "0.025" for "mts.".
 */
#include "tovikMeasuring.h"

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
