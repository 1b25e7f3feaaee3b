// Registration actions, landmarks and the registration tab's controls. The
// registration views are not part of this build yet: no "Reg" tab is ever
// made, and the actions below do nothing.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "QCheckedTabWidget.h"
#include "tovikControl.h"

tovikAcquisition* QMainWindowTOVIK::currentRegistrationTabVolume() const
{
    return nullptr;
}

void QMainWindowTOVIK::registerWindow(int, int) { }
void QMainWindowTOVIK::on_m_pushButtonRegister_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonLoadRegister_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonSaveRegister_clicked() { }
void QMainWindowTOVIK::updateValuesMarkPoints() { }
void QMainWindowTOVIK::updateCursorScreenReg() { }
void QMainWindowTOVIK::on_m_horizontalSliderBlender_valueChanged(int) { }
void QMainWindowTOVIK::on_m_pushButtonRegisterLandmark1_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonRegisterLandmark2_clicked() { }

void QMainWindowTOVIK::on_m_tabWidget_reg_currentChanged(int index)
{
    if (index < 0)
        return;
    const bool registrationTab = ui->m_tabWidget_reg->tabText(index) == "Reg";
    ui->m_horizontalSliderBlender->setEnabled(registrationTab);
    ui->m_spinBoxBlender->setEnabled(registrationTab);
    ui->m_checkBoxEnableThreshold->setEnabled(!registrationTab);
    const int previous = tovikControl::registrationTabIndex;
    tovikControl::registrationTabIndex = index;
    updateValuesComponents(index);
    if (tovikControl::registrationTabIndex != previous)
        tovikControl::focusedView2DIndex = -1;
}
