/*
 * Turns window, tissue or threshold numbers into a list of curve points and hands that list to a
 * gradient editor. The inputs are public fields to be set before a build. Each build method
 * replaces curvePoints, so an instance holds one curve at a time, and a failed build leaves the
 * list empty, which makes applyToEditor do nothing. The free function at the end writes a point
 * list to a file without an editor.
 */
#include "FTWindow.h"

#include "GradientEditor.h"
#include "tovikShadeSampling.h"
#include "tovikTransferCurves.h"

#include <algorithm>

bool FTWindow::buildWindowLevelCurve(const unsigned short* equalisationTable, std::uint32_t tableSize)
{
    curvePoints = windowLevelRamp(windowLevel, equalisationTable, tableSize, tovikTransferTableEntries);
    return !curvePoints.empty();
}

bool FTWindow::buildCortexCurve(const unsigned short* equalisationTable)
{
    curvePoints.clear();
    if (!equalisationTable || windowLevel.maxValue < 0 || equalisedMax <= 0)
        return false;
    const float cortexShift = windowLevel.cortexShift, cortexScale = windowLevel.cortexScale;
    // A positive shift moves both thresholds inwards: means 100 and 200 with shift 0.2 give e =
    // 10, and with deviations 20 and 10 at scale 1, a = 130 and b = 180.
    const float e = (meanWM - meanGM) * 0.5f * cortexShift;
    const int last = int(windowLevel.maxValue);
    const int a = std::clamp(int(stdGM * cortexScale + (meanGM + e)), 0, last);
    const int b = std::clamp(int(meanWM - e - cortexScale * stdWM), 0, last);
    const float xa = equalisationTable[a] / float(equalisedMax);
    const float xb = equalisationTable[b] / float(equalisedMax);
    curvePoints = {{0.0f, 1.0f}, {xa, 1.0f}, {xa + 0.0001f, 0.0f}, {xb, 0.0f}, {xb + 0.0001f, 1.0f}, {1.0f, 1.0f}};
    return true;
}

bool FTWindow::buildThresholdCurve(int offset, int top)
{
    curvePoints.clear();
    if (equalisedMax <= 0)
        return false;
    const int c = offset + int(thresholdLow / float(equalisedMax) * 4096);
    const int d = int(thresholdHigh / float(equalisedMax) * 4096);
    // With offset 0, low 3000, high 2000 and equalisedMax 4000, c is 3072 and d is 2048; f becomes
    // 3584, halfway to the end, and e 3071.
    int e = std::max(c, d);
    int f;
    if (e > 4096) {
        e = 4095;
        f = 4096;
    } else {
        const int g = e + (4096 - e) / 2;
        f = std::min(std::max(g, e), 4096);
        e = e - 1;
    }
    thresholdTop = top;
    curvePoints = {{0.0f, 1.0f},
                   {(d - 1) / 4096.0f, 1.0f},
                   {d / 4096.0f, 0.0f},
                   {e / 4096.0f, 0.0f},
                   {f / 4096.0f, thresholdTop / 255.0f},
                   {1.0f, 1.0f}};
    return true;
}

void FTWindow::applyToEditor(GradientEditor* editor)
{
    if (curvePoints.empty() || !editor)
        return;
    editor->setChannelPoints(std::vector<std::pair<float, float>>(curvePoints));
    editor->pointsUpdated();
}

bool writeTransferPointsText(const std::vector<std::pair<float, float>>& points, const std::string& path)
{
    tovikTransferCurves curves;
    for (int channel = tovikTransferCurves::Red; channel <= tovikTransferCurves::Blue; ++channel)
        for (const auto& p : points)
            curves.channels[size_t(channel)].append(QPointF(p.first, p.second));
    curves.channels[tovikTransferCurves::Alpha] = {QPointF(1, 0), QPointF(0, 1)};
    return tovikSaveTransferText(QString::fromStdString(path), curves).isEmpty();
}
