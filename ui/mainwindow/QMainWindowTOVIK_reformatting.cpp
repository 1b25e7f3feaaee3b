// Curvilinear reformatting and measuring: the methods the reformatting dialog
// calls, and the dialog's own controls that the main window sets. The dialog
// itself is not part of this build yet: m_dialogCR stays null, and the
// methods below do nothing beyond the shared state the tabs need.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "tovikControl.h"
#include "tovikTabControls.h"

void QMainWindowTOVIK::createReformattingDialog()
{
    setCRSliceControlsEnabled(false);
}

void QMainWindowTOVIK::enableReformattingDialog() { }

void QMainWindowTOVIK::setupReformattingControls(int dimZ, bool firstTab, double sx, double sy, double sz)
{
    tovikControl::crCutPosition = dimZ / 2;
    if (!firstTab)
        return;
    const tovikPeelDepthRange range = computePeelDepthRange(sx, sy, sz, dimZ);
    tovikControl::depthStep = range.depthStep;
    tovikControl::cropRangeStart = range.cropRangeStart;
}

void QMainWindowTOVIK::setCRSliceControlsEnabled(bool) { }

void QMainWindowTOVIK::m_buttomReset_clicked() { }
void QMainWindowTOVIK::m_buttomPaint_clicked() { }
void QMainWindowTOVIK::m_buttomCrop_clicked() { }
void QMainWindowTOVIK::m_spinBoxThickness_valueChanged(int) { }
void QMainWindowTOVIK::m_buttonComputeCR_clicked() { }
void QMainWindowTOVIK::m_checkBox_lineCR_clicked(bool) { }
void QMainWindowTOVIK::m_singleLayer_clicked(bool) { }
void QMainWindowTOVIK::m_sliderDepthCR_valueChanged(int) { }
void QMainWindowTOVIK::m_sliderCR_sliderMoved(int) { }
void QMainWindowTOVIK::animation1Finished() { }
void QMainWindowTOVIK::animation2Finished() { }
void QMainWindowTOVIK::m_pushButtonStartMeasuring_clicked() { }
void QMainWindowTOVIK::m_comboBoxMeasureUnits_currentIndexChanged(QString) { }
void QMainWindowTOVIK::m_pushButtonClean_CancelMeasuring_clicked() { }
void QMainWindowTOVIK::m_spinBoxDepthCR_valueChanged(double) { }
void QMainWindowTOVIK::releaseMousefromWidget() { }
