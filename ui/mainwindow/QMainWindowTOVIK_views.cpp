// Slices, animation and repaint; clipping; view tools; mouse tools and view
// focus; reset. The tool slots are connected and called already (by name, by
// the views and by the per-tab set-up); the ones without a body here do
// nothing yet.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include <QMoveEvent>
#include <QResizeEvent>

// ---------------------------------------------------------------- slices

void QMainWindowTOVIK::on_m_pushButtonPlay_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonPause_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonNext_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonBack_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonFirst_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonLast_clicked() { }
void QMainWindowTOVIK::updateWindow3DInCurrentTab() { }
void QMainWindowTOVIK::updateWindows2DInCurrentTab() { }
void QMainWindowTOVIK::updateWindowsInCurrentTab() { }
void QMainWindowTOVIK::updateCursorScreen() { }
void QMainWindowTOVIK::updateValueSliderfromCursor2D() { }
void QMainWindowTOVIK::on_m_sliderAxialSlice_sliderPressed() { }
void QMainWindowTOVIK::on_m_sliderSagitalSlice_sliderPressed() { }
void QMainWindowTOVIK::on_m_sliderCoronalSlice_sliderPressed() { }
void QMainWindowTOVIK::on_m_pushButtonResetSlices_clicked() { }
void QMainWindowTOVIK::on_m_sliderAxialSlice_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderSagitalSlice_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderCoronalSlice_valueChanged(int) { }
void QMainWindowTOVIK::on_m_radioButtonRadiological_clicked() { }
void QMainWindowTOVIK::on_m_radioButtonNeurological_clicked() { }
void QMainWindowTOVIK::updateVoxelOrder(int) { }

void QMainWindowTOVIK::stepSlice(int plane, int delta)
{
    QSlider* sliders[] = {ui->m_sliderAxialSlice, ui->m_sliderSagitalSlice, ui->m_sliderCoronalSlice};
    if (plane < 0 || plane > 2)
        return;
    sliders[plane]->setValue(sliders[plane]->value() + delta);
}

// ---------------------------------------------------------------- clipping

void QMainWindowTOVIK::processClippingSliderXLeft() { }
void QMainWindowTOVIK::processClippingSliderXRight() { }
void QMainWindowTOVIK::processClippingSliderYTop() { }
void QMainWindowTOVIK::processClippingSliderYBottom() { }
void QMainWindowTOVIK::processClippingSliderZFront() { }
void QMainWindowTOVIK::processClippingSliderZBack() { }
void QMainWindowTOVIK::on_m_sliderClipXRight_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderClipXLeft_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderClipYBottom_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderClipYTop_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderClipZBack_valueChanged(int) { }
void QMainWindowTOVIK::on_m_sliderClipZFront_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxXLeftClipping_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxXRightClipping_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxYBottomClipping_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxYTopClipping_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxZBackClipping_valueChanged(int) { }
void QMainWindowTOVIK::on_m_spinBoxZFrontClipping_valueChanged(int) { }
void QMainWindowTOVIK::updateClipping3D(float, float, float, float, float, float) { }
void QMainWindowTOVIK::on_m_checkBoxSynchronizeWithClipping_clicked() { }
void QMainWindowTOVIK::resetClippingSpinBoxes() { }

// ---------------------------------------------------------------- view tools

void QMainWindowTOVIK::update_window_width(float, float) { }
void QMainWindowTOVIK::loadInitialTransferFunction() { }
void QMainWindowTOVIK::on_m_pushButton_FT_clicked() { }
void QMainWindowTOVIK::setSaveImageToFileIntoWidget(QString) { }
void QMainWindowTOVIK::on_m_horizontalSliderThreshold_valueChanged(int) { }
void QMainWindowTOVIK::on_m_checkBoxEnableThreshold_stateChanged(int) { }
void QMainWindowTOVIK::on_m_pushButtonSaveImage_clicked() { }
void QMainWindowTOVIK::on_m_spinBoxThreshold_valueChanged(int) { }
void QMainWindowTOVIK::on_m_checkBoxCursor_clicked() { }
void QMainWindowTOVIK::on_m_checkBox_3DCursorOnSurface_clicked() { }
void QMainWindowTOVIK::on_m_checkBox_cortex_toggled(bool) { }
void QMainWindowTOVIK::on_m_checkbox_MPRSmoothing_clicked() { }
// The open button works through the open actions.
void QMainWindowTOVIK::on_m_pushButtonOpenFile_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_clicked(bool) { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_pressed() { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_released() { }

void QMainWindowTOVIK::setViewToolsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->m_pushButtonBack, ui->m_pushButtonFirst, ui->m_pushButtonLast, ui->m_pushButtonNext,
             ui->m_pushButtonPause, ui->m_pushButtonPlay, ui->m_pushButtonPrint, ui->m_pushButtonSavePreferences,
             ui->m_pushButtonSaveImage, ui->m_radioButtonMouseMove2D, ui->m_radioButtonMouseRotation2D,
             ui->m_radioButtonMouseScale2D, ui->m_pushButtonResetMouseTools2D, ui->m_radioButtonMouseMove3D})
        w->setEnabled(enabled);
    ui->m_radioButtonMouseRotation3D->setEnabled(enabled);
    ui->m_radioButtonMouseRotation3D->setChecked(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->m_radioButtonMouseScale3D, ui->m_pushButtonResetMouseTools3D,
                                         ui->m_sliderClipXLeft,         ui->m_sliderClipXRight,
                                         ui->m_sliderClipYBottom,       ui->m_sliderClipYTop,
                                         ui->m_sliderClipZBack,         ui->m_sliderClipZFront,
                                         ui->m_spinBoxXLeftClipping,    ui->m_spinBoxXRightClipping,
                                         ui->m_spinBoxYBottomClipping,  ui->m_spinBoxYTopClipping,
                                         ui->m_spinBoxZBackClipping,    ui->m_spinBoxZFrontClipping,
                                         ui->m_sliderAxialSlice,        ui->m_sliderSagitalSlice,
                                         ui->m_sliderCoronalSlice,      ui->m_pushButtonResetSlices,
                                         ui->m_spinBoxAxialSlice,       ui->m_spinBoxSagitalSlice,
                                         ui->m_spinBoxCoronalSlice,     ui->m_checkBoxSynchronizeWithClipping,
                                         ui->m_radioButtonRadiological, ui->m_radioButtonNeurological,
                                         ui->m_checkBoxEnableThreshold})
        w->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->m_pushButtonRegister, ui->m_pushButtonLoadRegister,
                                                      ui->m_pushButtonSaveRegister, ui->m_pushButtonRegisterLandmark1,
                                                      ui->m_pushButtonRegisterLandmark2})
        w->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->m_checkBoxCursor, ui->m_radioButtonMouseMovePlane2D,
                                                      ui->m_radioButtonMouseRotationPlane2D})
        w->setEnabled(enabled);
}

// ---------------------------------------------------------------- reset

void QMainWindowTOVIK::on_m_pushButtonCloseAll_clicked() { }

// ---------------------------------------------------------------- mouse tools, focus

void QMainWindowTOVIK::on_m_pushButtonResetMouseTools3D_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonResetMouseTools2D_clicked() { }
void QMainWindowTOVIK::on_m_radioButtonMouseRotationPlane2D_clicked() { }
void QMainWindowTOVIK::on_m_radioButtonMouseMovePlane2D_clicked() { }
void QMainWindowTOVIK::idGroupMouseTools2D(int) { }
void QMainWindowTOVIK::lastFocusWidget(int) { }
void QMainWindowTOVIK::on_m_tabWidgetExtraTools_tabBarClicked(int) { }

void QMainWindowTOVIK::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    moveDialogBesideTools();
}

void QMainWindowTOVIK::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    moveDialogBesideTools();
}

void QMainWindowTOVIK::moveDialogBesideTools() { }
