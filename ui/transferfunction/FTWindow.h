#ifndef FTWINDOW_H
#define FTWINDOW_H
// Builds transfer-function curves from numbers and pushes them into an
// editor: the window/level ramp and the cortical-enhancement band. Never
// shown; the main window keeps instances and sets the inputs directly.
//
// Curves are in normalised coordinates: x 0..1 over the intensities, y 0 =
// full channel value .. 1 = zero (see GradientEditor).

#include "tovikWindowLevel.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GradientEditor;

class FTWindow : public QWidget {
    Q_OBJECT
public:
    explicit FTWindow(QWidget* parent = nullptr) : QWidget(parent) { }

    // Inputs (sample units unless stated).
    tovikWindowLevel windowLevel; // the window/level ramp's window and the cortex band's shift and scale
    std::vector<std::pair<float, float>> curvePoints; // the curve last built
    int thresholdLow = 0;
    int thresholdHigh = 0;
    float meanGM = 0, meanWM = 0, stdGM = 0, stdWM = 0; // grey/white-matter statistics
    int equalisedMax = 0; // equalisation-table value at Umax: divisor of equalised values
    float thresholdTop = 0; // output of the threshold curve

    // The window/level ramp of windowLevel over the study's equalisation
    // table (windowLevelRamp, for the editor's 4096-entry table): black at
    // and below L - W/2, white at and above L + W/2, linear in the samples
    // between. Returns false, leaving curvePoints empty, without a table or
    // with W not above 0.
    bool buildWindowLevelCurve(const unsigned short* equalisationTable, std::uint32_t tableSize);
    // The band between the grey- and white-matter thresholds at full value,
    // zero outside, edges 0.0001 wide, moved and scaled by windowLevel's
    // cortexShift and cortexScale. equalisationTable has
    // windowLevel.maxValue + 1 entries; threshold indices are kept inside it. Returns false, leaving
    // curvePoints empty, when the table is null, maxValue < 0 or
    // equalisedMax is not > 0.
    bool buildCortexCurve(const unsigned short* equalisationTable);
    // Step curve from thresholdLow and thresholdHigh over 4096 table columns.
    // Returns false, leaving curvePoints empty, when equalisedMax is not > 0.
    bool buildThresholdCurve(int offset, int top);
    // The editor's setChannelPoints with curvePoints, then its pointsUpdated;
    // nothing when curvePoints is empty.
    void applyToEditor(GradientEditor* editor);
};

// Writes a ".tff" file whose red, green and blue blocks are points and whose
// alpha block is the ramp (1, 0) (0, 1), through the editor's writer
// (tovikSaveTransferText). Returns false when it cannot write; any earlier
// file then stays as it was.
bool writeTransferPointsText(const std::vector<std::pair<float, float>>& points, const std::string& path);

#endif
