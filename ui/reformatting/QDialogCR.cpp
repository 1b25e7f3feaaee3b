/*
 * Turns clicks and edits on the reformatting panel into page changes, updates of the shared
 * tovikControl state and calls on the owning main window. The constructor builds the form, which
 * connects the slots by their names, and then adds the page watcher and the typed-number rule by
 * hand. A crop has to succeed before the peeling page comes up. Several slots put the cutting
 * slider back to 0 and rely on its valueChanged slot to move the plane along.
 */
#include "QDialogCR.h"

#include "QMainWindowTOVIK.h"
#include "Ui_QDialogCR.h"
#include "tovikControl.h"
#include "tovikReformattingState.h"
#include "tovikTypedNumber.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <QMessageBox>
#include <QStackedWidget>

namespace {
// The values follow the order in which Ui_QDialogCR::setupUi adds the pages to the stack, so a
// page moved there needs its number changed here.
enum Page {
    kManualPage = 0,
    kRegionPage = 1,
    kStartPage = 2,
    kModePage = 3,
    kPointsPage = 4,
    kMeasurePage = 5,
    kPeelPage = 6
};
}

QDialogCR::QDialogCR(QMainWindowTOVIK* owner) : QDialog(owner), m_owner(owner), ui(new Ui_QDialogCR)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    m_chooseSave = [this]() { return QFileDialog::getSaveFileName(this, QString(), QString(), tr("(*.txt)")); };
    // The views' right button picks the temporal points while their page is
    // up (hidden or not: the dialog may be put aside to see the head).
    connect(ui->m_stackedWidget_rc, &QStackedWidget::currentChanged, [this](int page) {
        tovikControl::temporalPointPicking = page == kPointsPage;
        // Where the cursor was when the page came up: a Pick before any
        // right press would take that stale place.
        if (page == kPointsPage)
            std::copy(tovikControl::cursorPosition, tovikControl::cursorPosition + 3, m_cursorAtPointsPage);
    });
    // The form chose its page before the connection above existed, so the flag is brought in line
    // once by hand.
    tovikControl::temporalPointPicking = ui->m_stackedWidget_rc->currentIndex() == kPointsPage;
    // A slice typed into the box moves the cutting plane as the slider does;
    // a depth typed, or stepped by the arrows, peels to the nearest layer.
    tovikTypedNumber::attach(ui->m_lineEditCR_SlidePosition, ui->m_sliderCR, m_owner->typedNumberReport())
        ->setName(tr("Slice"));
    tovikTypedNumber* depth = tovikTypedNumber::attach(ui->m_spinBoxDepthCR, m_owner->typedNumberReport());
    depth->setName(tr("Depth"));
    depth->setUnit(tr("mm"));
    depth->setApply([this](double mm) { m_owner->peelToDepth(mm); });
    // Changes of the box's value, by the arrows or by setValue, arrive here; a typed depth goes
    // through the apply function above instead.
    connect(ui->m_spinBoxDepthCR, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double mm) { m_owner->peelToDepth(mm); });
    tovikTypedNumber::attach(ui->m_spinBoxThickness, m_owner->typedNumberReport())->setUnit(tr("mm"));
}

bool QDialogCR::cursorPlacedForPoints() const
{
    // The comparison is exact: a change in one coordinate is enough to count as a placement.
    return !std::equal(m_cursorAtPointsPage, m_cursorAtPointsPage + 3, tovikControl::cursorPosition);
}

QDialogCR::~QDialogCR()
{
    // The constructor allocated the form object; its widgets are children of the dialog, so Qt
    // deletes them with it.
    delete ui;
}

void QDialogCR::setModeButtonsEnabled(bool enabled)
{
    ui->m_pushButton_maual->setEnabled(enabled);
    ui->m_pushButton_automatic->setEnabled(enabled);
    ui->m_pushButton_temporal->setEnabled(enabled);
    ui->m_load_rc->setEnabled(enabled);
}

void QDialogCR::chooseLayeredMode(int mode)
{
    tovikControl::crMode = mode;
    ui->m_skip_measuring->setChecked(true);
    // setChecked emits no clicked signal, and the slot that writes this flag listens to clicked,
    // so the flag is set here as well.
    tovikControl::skipMeasuring = true;
    // The mode buttons stay off while a mode is being worked through; on_m_cancel_rc_clicked turns
    // them on again.
    setModeButtonsEnabled(false);
    ui->m_stackedWidget_rc->setCurrentIndex(kModePage);
}

void QDialogCR::resetCutSlider()
{
    ui->m_sliderCR->setValue(0);
    // A slider already at 0 emits nothing on setValue(0), so the field is written directly and a
    // leftover text cannot stay in it.
    ui->m_lineEditCR_SlidePosition->setText(QStringLiteral("0"));
}

// The common way into the region page, from New, from Next on the points page and from Next after
// measuring. The Crop button is left as it is, since Select is what turns it on.
void QDialogCR::showRegionPage()
{
    ui->m_sliderCR->setEnabled(true);
    ui->m_buttonComputeCR->setEnabled(true);
    ui->m_lineEditCR_SlidePosition->setEnabled(true);
    tovikControl::crPlaneVisible = true;
    ui->m_stackedWidget_rc->setCurrentIndex(kRegionPage);
}

// Next needs two points: it stays off until two are picked again.
void QDialogCR::clearPickedPoints()
{
    ui->m_nextcr->setEnabled(false);
    ui->m_point1->clear();
    ui->m_point2->clear();
    // The list goes together with the fields because saving a temporal state counts the entries of
    // this list, not the texts.
    tovikControl::pickedPoints.clear();
}

// The peeling page shows the layers of this crop: a crop that failed
// leaves the manual page in front, with the reason in the status bar.
void QDialogCR::on_m_buttomCrop_clicked()
{
    // Cleared before the crop runs, so this slot leaves it off even when the crop fails.
    tovikControl::showCropLine = false;
    if (!m_owner->m_buttomCrop_clicked())
        return;
    // A manual crop reaches the peeling page with Save off; on_m_crop_button_new_clicked turns it
    // on for the other modes.
    ui->m_save_rc->setEnabled(false);
    ui->m_singleLayer->setEnabled(true);
    ui->m_checkBox_lineCR->setEnabled(true);
    ui->m_stackedWidget_rc->setCurrentIndex(kPeelPage);
}

void QDialogCR::on_m_checkBox_lineCR_clicked(bool checked)
{
    m_owner->m_checkBox_lineCR_clicked(checked);
}

void QDialogCR::on_m_buttonComputeCR_clicked()
{
    // Select turns the region page's Crop button on. New and the Reset buttons of the region and
    // peeling pages turn it off again.
    ui->m_crop_button_new->setEnabled(true);
    m_owner->m_buttonComputeCR_clicked();
}

void QDialogCR::on_m_buttomPaint_clicked()
{
    m_owner->m_buttomPaint_clicked();
}

void QDialogCR::on_m_singleLayer_clicked(bool checked)
{
    m_owner->m_singleLayer_clicked(checked);
}

void QDialogCR::on_m_buttomReset_clicked()
{
    ui->m_cancelManual->setEnabled(true);
    m_owner->m_buttomReset_clicked();
}

void QDialogCR::on_m_sliderDepthCR_valueChanged(int value)
{
    // Stored first, so the shared depth is already current when the main window reacts.
    tovikControl::crDepth = value;
    m_owner->m_sliderDepthCR_valueChanged(value);
}

void QDialogCR::on_m_spinBoxThickness_valueChanged(int value)
{
    tovikControl::duraThickness = 0;
    m_owner->m_spinBoxThickness_valueChanged(value);
}

// A drag moves the plane as it goes even when the slider does not track
// (its value then changes only at the release).
void QDialogCR::on_m_sliderCR_sliderMoved(int position)
{
    // With tracking on, valueChanged fires during the drag and on_m_sliderCR_valueChanged moves
    // the plane; forwarding here too would do the work twice.
    if (!ui->m_sliderCR->hasTracking())
        m_owner->m_sliderCR_sliderMoved(position);
}

void QDialogCR::on_m_pushButtonStartMeasuring_clicked()
{
    m_owner->m_pushButtonStartMeasuring_clicked();
}

void QDialogCR::on_m_comboBoxMeasureUnits_currentIndexChanged(const QString& unit)
{
    m_owner->m_comboBoxMeasureUnits_currentIndexChanged(unit);
}

void QDialogCR::on_m_pushButtonClean_CancelMeasuring_clicked()
{
    m_owner->m_pushButtonClean_CancelMeasuring_clicked();
}

void QDialogCR::on_m_pushButton_maual_clicked()
{
    ui->m_stackedWidget_rc->setCurrentIndex(kManualPage);
    tovikControl::crMode = 0;
    ui->m_buttomReset->setEnabled(false);
    setModeButtonsEnabled(false);
    tovikControl::manualModeChosen = 1;
    ui->m_buttomPaint->setEnabled(true);
}

void QDialogCR::on_m_checkBox_lineCR_toggled(bool checked)
{
    // toggled follows setChecked from code as well as the user, and Qt emits it before clicked, so
    // the flag is current when on_m_checkBox_lineCR_clicked forwards.
    tovikControl::showCropLine = checked;
}

void QDialogCR::on_m_reset_rc_clicked()
{
    m_owner->resetCurvilinearReformatting();
    ui->m_crop_button_new->setEnabled(false);
    ui->m_cancelManual->setEnabled(true);
    clearPickedPoints();
    ui->m_stackedWidget_rc->setCurrentIndex(kStartPage);
    // The redraw comes last, after the state, the picked points and the page have been put back.
    m_owner->updateWindowsInCurrentTab();
}

void QDialogCR::on_m_skip_measuring_clicked(bool checked)
{
    tovikControl::skipMeasuring = checked;
}

void QDialogCR::on_m_pushButton_automatic_clicked()
{
    chooseLayeredMode(1);
}

void QDialogCR::on_m_new_cr_clicked()
{
    ui->m_sliderCR->setValue(0);
    ui->m_crop_button_new->setEnabled(false);
    ui->m_lineEditCR_SlidePosition->setText(QStringLiteral("0"));
    // If the box was on, this runs on_m_enable_mouse_cr_toggled, which takes the cursor off the
    // surface and redraws.
    ui->m_enable_mouse_cr->setChecked(false);
    // Mode 1 is automatic. A temporal run, mode 2, picks its points first and meets the
    // skip-measuring choice later, in on_m_nextcr_clicked.
    if (tovikControl::crMode != 1) {
        ui->m_stackedWidget_rc->setCurrentIndex(kPointsPage);
    } else if (tovikControl::skipMeasuring) {
        ui->m_sliderCR->setValue(0);
        showRegionPage();
        m_owner->updateWindowsInCurrentTab();
    } else {
        ui->m_stackedWidget_rc->setCurrentIndex(kMeasurePage);
    }
}

// The layers are built first: when none could be, the status bar says why
// and the region page stays.
void QDialogCR::on_m_crop_button_new_clicked()
{
    // A failed crop returns before a flag or widget is changed here, so the cutting plane's flag
    // stays as it was and Crop can be pressed again.
    if (!(tovikControl::crMode == 1 ? m_owner->cropNewFirstStep() : m_owner->cropNewSecondStep()))
        return;
    tovikControl::crPlaneVisible = false;
    tovikControl::cropActive = true;
    tovikControl::showCropLine = true;
    ui->m_sliderDepthCR->setEnabled(true);
    // Peeling starts at depth 0. If the slider stood elsewhere, this runs its valueChanged slot,
    // so the depth is stored and passed on before the redraw below.
    ui->m_sliderDepthCR->setValue(0);
    ui->m_spinBoxDepthCR->setEnabled(true);
    m_owner->updateWindowsInCurrentTab();
    ui->m_singleLayer->setEnabled(true);
    ui->m_save_rc->setEnabled(true);
    ui->m_checkBox_lineCR->setEnabled(true);
    ui->m_stackedWidget_rc->setCurrentIndex(kPeelPage);
}

// The cutting plane is where the slider stands, however it got there: a
// drag, a click on its groove, the keyboard, the wheel, or the dialog's own
// resets to 0.
void QDialogCR::on_m_sliderCR_valueChanged(int value)
{
    m_owner->m_sliderCR_sliderMoved(value);
}

void QDialogCR::on_m_next_measuring_clicked()
{
    resetCutSlider();
    // The same call as the Clean/Cancel button makes, done before the measuring page is left.
    m_owner->m_pushButtonClean_CancelMeasuring_clicked();
    showRegionPage();
}

void QDialogCR::on_m_pushButton_temporal_clicked()
{
    chooseLayeredMode(2);
}

void QDialogCR::on_m_enable_mouse_cr_toggled(bool checked)
{
    tovikControl::cursorOnSurface = checked;
    tovikControl::cursorVisible = checked;
    m_owner->updateWindowsInCurrentTab();
}

void QDialogCR::on_m_pickpoint_clicked()
{
    m_owner->pickCRPoint();
}

void QDialogCR::on_m_reset_pick_clicked()
{
    clearPickedPoints();
}

void QDialogCR::on_m_nextcr_clicked()
{
    tovikControl::cursorOnSurface = false;
    tovikControl::cursorVisible = false;
    resetCutSlider();
    if (tovikControl::skipMeasuring)
        showRegionPage();
    else
        ui->m_stackedWidget_rc->setCurrentIndex(kMeasurePage);
    // One redraw serves both branches, after the cursor flags and perhaps the plane's flag have
    // changed.
    m_owner->updateWindowsInCurrentTab();
}

void QDialogCR::on_m_save_rc_clicked()
{
    const QString path = m_chooseSave();
    if (path.isEmpty()) {
        QMessageBox::information(this, tr("Alert"), tr("The file was not saved."), QMessageBox::Ok);
        return;
    }
    // A temporal state without both points could not be rebuilt.
    if (tovikControl::crMode == 2 && tovikControl::pickedPoints.size() < 2) {
        QMessageBox::information(this, tr("Alert"), tr("Pick two points before saving a temporal state."),
                                 QMessageBox::Ok);
        return;
    }
    // UTF-8 keeps the characters of a path that lie outside ASCII.
    const tovikReformattingStateResult result
        = tovikWriteReformattingStateFile(path.toUtf8().toStdString(), tovikReformattingStateFromControl());
    // The writer reports a failure in its result; its message is shown as it stands, and the saved
    // message below is not reached.
    if (!result.ok()) {
        QMessageBox::information(this, tr("Alert"), QString::fromStdString(result.message), QMessageBox::Ok);
        return;
    }
    m_owner->showStatusMessage(tr("Reformatting state saved: %1").arg(path));
}

void QDialogCR::on_m_load_rc_clicked()
{
    m_owner->loadCRFile();
}

// Serves the manual page's Cancel too. The mode number is left standing, since Manual, Automatic
// and Temporal each write it when pressed.
void QDialogCR::on_m_cancel_rc_clicked()
{
    setModeButtonsEnabled(true);
    ui->m_stackedWidget_rc->setCurrentIndex(kStartPage);
}

// Starts the region selection over without leaving the page: the plane shows again at 0 and Crop
// waits for a new Select. The peeling page's Reset goes back to the mode choice instead.
void QDialogCR::on_pushButton_clicked()
{
    tovikControl::crPlaneVisible = true;
    ui->m_sliderCR->setValue(0);
    ui->m_sliderCR->setEnabled(true);
    ui->m_lineEditCR_SlidePosition->setEnabled(true);
    ui->m_crop_button_new->setEnabled(false);
    ui->m_buttonComputeCR->setEnabled(true);
    m_owner->resetCurvilinearReformatting();
    m_owner->updateWindowsInCurrentTab();
}

void QDialogCR::on_m_cancelManual_clicked()
{
    on_m_cancel_rc_clicked();
}

void QDialogCR::on_m_exit_clicked()
{
    m_owner->resetCurvilinearReformatting();
    m_owner->setPlaneMouseToolsEnabled(true);
    m_owner->updateWindowsInCurrentTab();
    hide();
    // Changed after hide(), so the user does not see the page switch and the next show starts at
    // the mode choice. If the points page was in front, the currentChanged handler also ends point
    // picking.
    ui->m_stackedWidget_rc->setCurrentIndex(kStartPage);
}

void QDialogCR::on_m_exportbutton_clicked()
{
    // The name is fixed; unlike Save, this button asks for no path.
    m_owner->exportCR("mesh.obj");
}
