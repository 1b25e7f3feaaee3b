// Curvilinear reformatting and measuring: the operations the reformatting
// dialog calls, the dialog's creation, showing and docking, and the dialog
// controls the main window sets while the reformatting runs.
//
// Which 3D view: the head surface (Select), its layers (New), the export,
// the picked points, the reset and the state-file replay all work on the
// current study tab's view, so that the layers are always built from the
// surface that same view computed; the manual crop works on the first
// study's view, the one whose mouse releases report painted strokes.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "QDialogCR.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "Ui_QDialogCR.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikHalfMesh.h"
#include "tovikMeasuring.h"
#include "tovikReformattingState.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikSliceSteps.h"
#include "tovikTabControls.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QEvent>
#include <QGroupBox>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSlider>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

const int kPeelPage = 6;

void releaseReformattingMeshes()
{
    for (tovikHalfMesh* mesh : tovikControl::crMeshes)
        delete mesh;
    tovikControl::crMeshes.clear();
    tovikControl::currentCRMesh = nullptr;
}

} // namespace

// ---------------------------------------------------------------- the dialog

void QMainWindowTOVIK::createReformattingDialog()
{
    m_dialogCR = new QDialogCR(this);
    m_dialogCR->setWindowTitle(tr("Curvilinear Reformatting"));
    // A child of the frame around the tabs, docked left of the tool tab by
    // the window's move and resize; the layout keeps a room of its size
    // between the study tabs and the tool tab while it shows, so the views
    // shrink beside it instead of lying under it.
    // Its form places its controls by hand: it keeps the form's size.
    const QSize formSize = m_dialogCR->size();
    m_dialogCR->setParent(ui->m_frame8, Qt::Widget);
    m_dialogCR->setFixedSize(formSize);
    m_dialogRoom = new QWidget(ui->m_frame8);
    m_dialogRoom->setFixedSize(formSize);
    m_dialogRoom->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(ui->m_frame8->layout())) {
        grid->removeWidget(ui->frame_2);
        grid->addWidget(m_dialogRoom, 0, 2, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(ui->frame_2, 0, 3);
        // All the room the window gains goes to the tabs.
        grid->setColumnStretch(1, 1);
    }
    m_dialogCR->installEventFilter(this);
    m_dialogCR->hide();
    m_dialogCR->setEnabled(false);
    setCRSliceControlsEnabled(false);
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_groupBoxMeasure->setEnabled(false);
    m_measureToolTip = f->m_groupBoxMeasure->toolTip();
    explainMeasuring();
    f->m_checkBox_lineCR->setEnabled(false);
    f->m_checkBox_lineCR->setChecked(true);
}

void QMainWindowTOVIK::keepReformattingDialogDocked()
{
    if (!m_dialogCR)
        return;
    const QPoint tools = ui->m_tabWidgetExtraTools->mapToGlobal(QPoint(0, 0));
    m_dialogCR->move(m_dialogCR->parentWidget()->mapFromGlobal(QPoint(tools.x() - m_dialogCR->width(), tools.y())));
}

void QMainWindowTOVIK::moveEvent(QMoveEvent*)
{
    keepReformattingDialogDocked();
}

void QMainWindowTOVIK::resizeEvent(QResizeEvent*)
{
    keepReformattingDialogDocked();
}

bool QMainWindowTOVIK::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialogCR && m_dialogRoom && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const bool shown = event->type() == QEvent::Show;
        m_dialogRoom->setVisible(shown);
        if (shown) {
            // The tabs make way at once, and the dialog docks where the
            // window stands now.
            ui->m_frame8->layout()->activate();
            keepReformattingDialogDocked();
            m_dialogCR->raise();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void QMainWindowTOVIK::enableReformattingDialog()
{
    m_dialogCR->setEnabled(true);
}

void QMainWindowTOVIK::setupReformattingControls(int dimZ, bool firstTab, double sx, double sy, double sz)
{
    Ui_QDialogCR* f = m_dialogCR->form();
    {
        // The cut is set here, without the repaint the slider's move makes.
        const QSignalBlocker quiet(f->m_sliderCR);
        f->m_sliderCR->setMaximum(dimZ);
        f->m_sliderCR->setValue(dimZ / 2);
    }
    f->m_lineEditCR_SlidePosition->setText(QString::number(dimZ / 2));
    tovikControl::crCutPosition = dimZ / 2;
    if (!firstTab)
        return;
    const tovikPeelDepthRange range = computePeelDepthRange(sx, sy, sz, dimZ);
    tovikControl::depthStep = range.depthStep;
    tovikControl::cropRangeStart = range.cropRangeStart;
    f->m_sliderDepthCR->setValue(0);
    f->m_sliderDepthCR->setMinimum(0);
    f->m_sliderDepthCR->setMaximum(range.sliderMaximum);
    fitDepthBoxToSlider();
}

void QMainWindowTOVIK::setCRSliceControlsEnabled(bool enabled)
{
    Ui_QDialogCR* f = m_dialogCR->form();
    for (QWidget* w :
         std::initializer_list<QWidget*>{f->m_buttonComputeCR, f->m_sliderCR, f->m_lineEditCR_SlidePosition})
        w->setEnabled(enabled);
}

void QMainWindowTOVIK::setCRButtonsEnabled(bool enabled)
{
    Ui_QDialogCR* f = m_dialogCR->form();
    for (QWidget* w :
         std::initializer_list<QWidget*>{f->m_buttomPaint, f->m_buttomReset, f->m_spinBoxDepthCR, f->m_sliderDepthCR})
        w->setEnabled(enabled);
    f->m_buttomCrop->setEnabled(enabled && cropAvailable());
}

bool QMainWindowTOVIK::cropAvailable()
{
    // Crop works on a painted surface not cropped yet.
    return !tovikControl::crMeshes.empty() && !tovikControl::cropActive;
}

void QMainWindowTOVIK::updateCRButtons()
{
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_buttomCrop->setEnabled(cropAvailable());
    f->m_buttomReset->setEnabled(!tovikControl::crMeshes.empty());
}

// ---------------------------------------------------------------- the tool tab and docking

// Plane reslicing and reformatting exclude each other: opening the dialog
// ends a plane tool and locks both until the dialog's Exit.
void QMainWindowTOVIK::on_m_tabWidgetExtraTools_tabBarClicked(int index)
{
    if (index != 0)
        return;
    if (m_dialogCR->isVisible()) {
        m_dialogCR->hide();
        return;
    }
    setPlaneMouseToolsEnabled(false);
    resetPlaneMouseTools();
    m_dialogCR->show();
    explainMeasuring();
}

void QMainWindowTOVIK::explainMeasuring()
{
    QGroupBox* measure = m_dialogCR->form()->m_groupBoxMeasure;
    const QString noStudy = tr("Measuring needs a study: open one first");
    const QString otherTab = tr("Measuring works on the first study's tab only: select that tab to measure");
    if (measure->isEnabled()) {
        measure->setToolTip(m_measureToolTip);
        // What the status bar said no longer holds.
        if (m_statusLabel->text() == noStudy || m_statusLabel->text() == otherTab)
            setStatus(QString());
        return;
    }
    const QString reason = countStudyTabs() == 0 ? noStudy : otherTab;
    measure->setToolTip(reason);
    if (m_dialogCR->isVisible() && countStudyTabs() > 0)
        setStatus(reason);
}

void QMainWindowTOVIK::animation1Finished()
{
    if (!m_animationShow)
        return;
    m_animationShow->stop();
    m_animationShow->deleteLater();
    m_animationShow = nullptr;
}

void QMainWindowTOVIK::animation2Finished()
{
    if (m_animationHide) {
        m_animationHide->stop();
        m_animationHide->deleteLater();
        m_animationHide = nullptr;
    }
    m_dialogCR->hide();
}

// ---------------------------------------------------------------- region, surface and layers

QWidgetOpenGL3D* QMainWindowTOVIK::firstStudyView3D() const
{
    return m_views3D.value(0, nullptr);
}

void QMainWindowTOVIK::m_sliderCR_sliderMoved(int position)
{
    tovikControl::crCutPosition = position;
    m_dialogCR->form()->m_lineEditCR_SlidePosition->setText(QString::number(position));
    updateWindow3DInCurrentTab();
}

void QMainWindowTOVIK::m_buttonComputeCR_clicked()
{
    tovikControl::crComputed = true;
    tovikControl::crPlaneVisible = false;
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        if (!reportHeadSurface(view->computeCR(tovikControl::crCutPosition))) {
            // Nothing was built: the cut and Select stay available.
            tovikControl::crComputed = false;
            tovikControl::crPlaneVisible = true;
            m_dialogCR->form()->m_crop_button_new->setEnabled(false);
            updateWindow3DInCurrentTab();
            return;
        }
    setCRSliceControlsEnabled(false);
    updateWindow3DInCurrentTab();
    if (tovikControl::manualModeChosen == 0)
        updateCRButtons();
}

bool QMainWindowTOVIK::reportHeadSurface(const HeadSurfaceBuilder::HeadSurface& built)
{
    if (built.mesh == nullptr) {
        const QString text = tr("The head surface was not computed.\n%1\nSet the noise threshold above the "
                                "background and select again.")
                                 .arg(QString::fromStdString(built.refusal));
        showMessage(QMessageBox::Warning, tr("Warning"), text, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    QString text = built.automatic ? tr("Head surface at the background threshold %1, taken from the volume's "
                                        "histogram (the noise threshold left no background).")
                                         .arg(built.threshold)
                                   : tr("Head surface at the noise threshold %1.").arg(built.threshold);
    if (!built.unsaved.empty())
        text += " " + tr("Its file was not written: %1.").arg(QString::fromStdString(built.unsaved));
    setStatus(text);
    return true;
}

bool QMainWindowTOVIK::runBusy(const QString& text, const std::function<bool()>& work, const QString& refusal)
{
    showBusy(text);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painted now: the work blocks the event loop until it ends.
    ui->m_statusBar->repaint();
    const bool done = work();
    QApplication::restoreOverrideCursor();
    m_progressBar->hide();
    m_progressBar->setMaximum(100);
    setStatus(done ? tr("%1 layers.").arg(tovikControl::crLayerCount) : refusal);
    return done;
}

bool QMainWindowTOVIK::cropNewFirstStep()
{
    QWidgetOpenGL3D* view = currentStudyView3D();
    const bool built = runBusy(
        tr("Building the layers under the head surface..."), [view]() { return view && view->buildAutomaticCR(); },
        tr("No layers were built: there is no head surface on this study's 3D view."));
    if (built)
        showPeelDepthRange();
    return built;
}

bool QMainWindowTOVIK::cropNewSecondStep()
{
    QWidgetOpenGL3D* view = currentStudyView3D();
    const bool built = runBusy(
        tr("Building the layers around the temporal region..."), [view]() { return view && view->buildTemporalCR(); },
        tr("No layers were built around the temporal region: pick its two points on the head surface again."));
    if (built)
        showPeelDepthRange();
    return built;
}

void QMainWindowTOVIK::exportCR(const std::string& fileName)
{
    QWidgetOpenGL3D* view = currentStudyView3D();
    QString reason = tr("there is no study's 3D view on this tab");
    if (view && view->exportMesh(fileName, &reason)) {
        // The file holds the fitted surface whatever depth is shown: say so,
        // lest the user take it for the layer on the screen.
        const QString path = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath();
        const QDoubleSpinBox* depth = m_dialogCR->form()->m_spinBoxDepthCR;
        if (tovikControl::cropActive && depth->value() != 0.0)
            setStatus(
                tr("The fitted surface was exported to %1, not the layer shown at %2 mm.").arg(path, depth->text()));
        else
            setStatus(tr("The fitted surface was exported to %1.").arg(path));
    } else
        setStatus(tr("The surface was not exported: %1").arg(reason));
}

void QMainWindowTOVIK::pickCRPoint()
{
    std::vector<vmath::Vector4f>& points = tovikControl::pickedPoints;
    const float* c = tovikControl::cursorPosition;
    // Before any right press there is no point of the user's to take; the
    // point held last again would give the region no second corner.
    if (points.empty() && !m_dialogCR->cursorPlacedForPoints()) {
        setStatus(tr("No point was picked: right-click the point on the head in a view first"));
        return;
    }
    if (!points.empty() && points.back().x == c[0] && points.back().y == c[1] && points.back().z == c[2]) {
        setStatus(tr("No point was picked: the cursor is where the last point was; right-click another place "
                     "of the head in a view first"));
        return;
    }
    if (points.size() >= 2)
        points.erase(points.begin());
    points.emplace_back(c[0], c[1], c[2]);
    // The point as the slice views' labels count their slices, so that the
    // user finds it in them.
    QString text;
    if (tovikAcquisition* volume = currentTabVolume()) {
        const std::array<int, 3> s = tovikSliceSteps::labelledSlices(*volume, vmath::Vector3f(c[0], c[1], c[2]));
        text = QStringLiteral("SAG %1, COR %2, AXI %3").arg(s[1]).arg(s[2]).arg(s[0]);
    }
    Ui_QDialogCR* f = m_dialogCR->form();
    if (points.size() == 1) {
        f->m_point1->setText(text);
    } else {
        f->m_point2->setText(text);
        f->m_nextcr->setEnabled(true);
    }
    setStatus(tr("Point %1 picked: %2").arg(points.size()).arg(text));
}

// ---------------------------------------------------------------- manual mode

void QMainWindowTOVIK::m_buttomPaint_clicked()
{
    const bool synchronised = ui->m_checkBoxSynchronizeWithClipping->isChecked();
    if (synchronised || isClippingActive()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Warning"),
            tr("If you want to use tools curvilinear reformatting, you need reset the clip 3D and disable tool: "
               "\"Sync with Clip 3D\".\n\nAre you sure you want to reset clip 3D, disable \"Sync with Clip 3D\" "
               "and start painting?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        if (synchronised) {
            ui->m_checkBoxSynchronizeWithClipping->setChecked(false);
            on_m_checkBoxSynchronizeWithClipping_clicked();
        }
        if (isClippingActive())
            resetClippingSpinBoxes();
    }
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_buttomPaint->setEnabled(true);
    tovikControl::paintMode = true;
    f->m_cancelManual->setEnabled(false);
    setStatus(tr("Paint the region on the 3D view with the left button; each further stroke must overlap the "
                 "region painted so far"));
}

bool QMainWindowTOVIK::m_buttomCrop_clicked()
{
    QWidgetOpenGL3D* view = firstStudyView3D();
    if (view == nullptr)
        return false;
    tovikControl::cropActive = false;
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_buttomCrop->setEnabled(false);
    f->m_buttomPaint->setEnabled(false);
    f->m_buttomReset->setEnabled(true);
    f->m_spinBoxDepthCR->setEnabled(true);
    f->m_singleLayer->setEnabled(true);
    f->m_checkBox_lineCR->setEnabled(true);
    f->m_checkBox_lineCR->setChecked(true);
    tovikControl::showCropLine = true;
    QString reason;
    const bool cropped = runBusy(
        tr("Cropping under the painted surface..."), [view, &reason]() { return view->on_m_Crop(&reason); }, QString());
    if (!cropped) {
        // Back to the manual page as it was: paint again, or crop again.
        tovikControl::showCropLine = false;
        f->m_checkBox_lineCR->setEnabled(false);
        f->m_singleLayer->setEnabled(false);
        f->m_spinBoxDepthCR->setEnabled(false);
        f->m_buttomPaint->setEnabled(true);
        updateCRButtons();
        setStatus(tr("The surface was not cropped: %1").arg(reason));
        updateWindowsInCurrentTab();
        return false;
    }
    f->m_sliderDepthCR->setEnabled(true);
    showPeelDepthRange();
    updateWindowsInCurrentTab();
    return true;
}

void QMainWindowTOVIK::m_buttomReset_clicked()
{
    setPlaneMouseToolsEnabled(true);
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_buttomCrop->setEnabled(false);
    f->m_buttomPaint->setEnabled(ui->m_tabWidget_reg->currentIndex() == 0);
    f->m_checkBox_lineCR->setEnabled(false);
    f->m_sliderDepthCR->setEnabled(false);
    f->m_sliderDepthCR->setValue(0);
    f->m_spinBoxDepthCR->setEnabled(false);
    tovikControl::cropActive = false;
    tovikControl::paintMode = false;
    tovikControl::zipDone = false;
    tovikControl::clearLayers(tovikControl::cropCount);
    releaseReformattingMeshes();
    tovikControl::cropCurvePlane0.clear();
    tovikControl::cropCurvePlane1.clear();
    tovikControl::cropCurvePlane2.clear();
    updateWindowsInCurrentTab();
    f->m_buttomReset->setEnabled(!tovikControl::crMeshes.empty());
    resetCurvilinearReformatting();
}

void QMainWindowTOVIK::releaseMousefromWidget()
{
    if (tovikControl::manualModeChosen == 1)
        updateCRButtons();
}

// ---------------------------------------------------------------- reset and the state file

void QMainWindowTOVIK::resetCurvilinearReformatting()
{
    m_sliderCR_sliderMoved(0);
    Ui_QDialogCR* f = m_dialogCR->form();
    f->m_spinBoxThickness->setValue(0);
    f->m_singleLayer->setEnabled(false);
    f->m_singleLayer->setChecked(false);
    f->m_sliderDepthCR->setValue(0);
    m_dialogCR->setModeButtonsEnabled(true);
    // The reset acts on the program-wide state, whichever view runs it: on a
    // "Reg" tab the first study's view does.
    QWidgetOpenGL3D* view = currentStudyView3D();
    if (!view)
        view = firstStudyView3D();
    if (view)
        view->resetCR();
    else
        releaseReformattingMeshes();
}

void QMainWindowTOVIK::loadCRFile()
{
    const QString path = m_chooseFile(tr("Open File"), QDir::currentPath());
    if (path.isEmpty()) {
        alert(tr("The file was not loaded."));
        return;
    }
    QWidgetOpenGL3D* view = currentStudyView3D();
    tovikAcquisition* volume = view && view->getRenderer() ? view->getRenderer()->getAcquisition() : nullptr;
    if (volume == nullptr) {
        alert(tr("A reformatting state is replayed on a study tab: select the study first."));
        return;
    }
    // Nothing changes unless the file holds a whole state whose values this
    // volume's controls can show.
    Ui_QDialogCR* f = m_dialogCR->form();
    tovikReformattingStateLimits limits;
    limits.maxCutPosition = volume->getDimensions(2);
    // Any depth a build could reach: the slider then keeps within the layers built.
    limits.maxDepth = tovikControl::layerSlotCount - 1;
    limits.maxThickness = f->m_spinBoxThickness->maximum();
    limits.maxNoiseThreshold = volume->getUMax(); // the threshold slider's range
    const tovikCursorFrame& frame = volume->cursorFrame();
    for (int i = 0; i < 3; ++i)
        limits.pointExtent[std::size_t(i)] = float(frame.scaleFactor(i));
    tovikReformattingState state;
    const tovikReformattingStateResult read
        = tovikReadReformattingStateFile(path.toUtf8().toStdString(), limits, state);
    if (!read.ok()) {
        alert(QString::fromStdString(read.message));
        return;
    }

    f->m_sliderDepthCR->setEnabled(true);
    f->m_sliderDepthCR->setValue(0);
    f->m_spinBoxDepthCR->setEnabled(true);
    f->m_checkBox_lineCR->setEnabled(true);
    m_dialogCR->setModeButtonsEnabled(false);
    tovikControl::showCropLine = true;
    tovikApplyReformattingStateToControl(state);
    // The dialog shows what was loaded (its slots store the same values).
    f->m_skip_measuring->setChecked(state.skipMeasuring);
    f->m_spinBoxThickness->setValue(state.duraThickness);
    f->m_lineEditCR_SlidePosition->setText(QString::number(state.crCutPosition));

    if (!reportHeadSurface(view->computeCR(tovikControl::crCutPosition))) {
        m_dialogCR->setModeButtonsEnabled(true);
        return;
    }
    const bool built = tovikControl::crMode == 1 ? view->buildAutomaticCR() : view->buildTemporalCR();
    if (!built) {
        m_dialogCR->setModeButtonsEnabled(true);
        alert(tr("The reformatting state was not replayed: its layers could not be built on this study."));
        return;
    }

    tovikControl::cropActive = true;
    // The layers were built above the state's noise threshold: the switch
    // shows that it is in use.
    if (state.noiseThreshold != 0)
        ui->m_checkBoxEnableThreshold->setChecked(true);
    ui->m_horizontalSliderThreshold->setEnabled(true);
    ui->m_horizontalSliderThreshold->setValue(state.noiseThreshold);
    // The stored depth is the slider's position: the same layer as saved.
    showPeelDepthRange();
    f->m_sliderDepthCR->setValue(state.crDepth);
    m_sliderDepthCR_valueChanged(f->m_sliderDepthCR->value());
    f->m_save_rc->setEnabled(true);
    f->m_singleLayer->setEnabled(true);
    f->m_stackedWidget_rc->setCurrentIndex(kPeelPage);
    updateWindowsInCurrentTab();
}

// ---------------------------------------------------------------- peeling controls

void QMainWindowTOVIK::m_checkBox_lineCR_clicked(bool checked)
{
    tovikControl::showCropLine = checked;
    updateWindowsInCurrentTab();
}

void QMainWindowTOVIK::m_singleLayer_clicked(bool checked)
{
    tovikControl::singleLayer = checked;
    updateWindowsInCurrentTab();
}

// The slider counts steps under the fitted surface; the box shows the depth
// of the layer drawn.
void QMainWindowTOVIK::m_sliderDepthCR_valueChanged(int value)
{
    const tovikPeelLayer shown
        = peelLayerAt(value, tovikControl::crZeroDepthLayer, tovikControl::crLayerCount, tovikControl::depthStep);
    tovikControl::crDepth = shown.layer;
    {
        // The box follows the slider; only the user's entries in the box
        // move the slider.
        QDoubleSpinBox* box = m_dialogCR->form()->m_spinBoxDepthCR;
        const QSignalBlocker quiet(box);
        box->setValue(shown.depth);
    }
    updateWindowsInCurrentTab();
}

void QMainWindowTOVIK::peelToDepth(double mm)
{
    const float step = tovikControl::depthStep;
    QSlider* slider = m_dialogCR->form()->m_sliderDepthCR;
    if (!(step > 0.0f) || !std::isfinite(mm))
        return;
    const long nearest = std::lround(mm / step);
    const int position = int(std::min<long>(std::max<long>(nearest, slider->minimum()), slider->maximum()));
    slider->setValue(position);
    // The slider's slot does not run for the position it already had.
    m_sliderDepthCR_valueChanged(slider->value());
    const tovikPeelLayer shown
        = peelLayerAt(position, tovikControl::crZeroDepthLayer, tovikControl::crLayerCount, step);
    setStatus(tr("Depth %1 mm: the nearest layer, %2 mm under the surface, is shown (layers lie %3 mm apart)")
                  .arg(QLocale().toString(mm, 'g', 6), QLocale().toString(double(shown.depth), 'f', 2),
                       QLocale().toString(double(step), 'g', 4)));
}

void QMainWindowTOVIK::fitDepthBoxToSlider()
{
    QDoubleSpinBox* box = m_dialogCR->form()->m_spinBoxDepthCR;
    const QSlider* slider = m_dialogCR->form()->m_sliderDepthCR;
    const double step = tovikControl::depthStep > 0.0f ? double(tovikControl::depthStep) : 0.5;
    const QSignalBlocker quiet(box);
    box->setSingleStep(step);
    box->setRange(0.0, slider->maximum() * step);
}

void QMainWindowTOVIK::showPeelDepthRange()
{
    QSlider* slider = m_dialogCR->form()->m_sliderDepthCR;
    slider->setMaximum(peelSliderMaximum(tovikControl::crZeroDepthLayer, tovikControl::crLayerCount));
    fitDepthBoxToSlider();
    m_sliderDepthCR_valueChanged(slider->value());
}

void QMainWindowTOVIK::m_spinBoxThickness_valueChanged(int value)
{
    tovikControl::duraThickness = value;
}

void QMainWindowTOVIK::m_spinBoxDepthCR_valueChanged(double) { }

// ---------------------------------------------------------------- measuring

void QMainWindowTOVIK::setOverlayTextInCurrentTab(const QList<vmath::Vector3f>& points, const QString& text)
{
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        if (tovikRender3D* renderer = view->getRenderer())
            renderer->setMeasureData(points, text);
    for (int plane = 0; plane < 3; ++plane)
        if (QWidgetOpenGL2D* view = currentStudyView2D(plane))
            if (tovikRender2D* renderer = view->getRenderer())
                renderer->addMeasurePoint(points, text);
}

void QMainWindowTOVIK::m_pushButtonStartMeasuring_clicked()
{
    m_measureTabIndex = ui->m_tabWidget_reg->currentIndex();
    m_measurePointCount = 0;
    tovikControl::measuringMode = false;
    tovikControl::measureLineVisible = false;
    m_measurePoints.clear();
    setOverlayTextInCurrentTab(m_measurePoints, m_measureUnit);
    m_dialogCR->form()->m_lineEditMeasureResult->clear();
    tovikControl::measuringMode = true;
    setMeasuringMode(false);
    updateWindowsInCurrentTab();
    ui->m_tabWidget_reg->tabBar()->setEnabled(false);
}

void QMainWindowTOVIK::m_pushButtonClean_CancelMeasuring_clicked()
{
    tovikControl::measureLineVisible = false;
    tovikControl::measuringMode = false;
    m_measurePointCount = 0;
    m_measurePoints.clear();
    setOverlayTextInCurrentTab(m_measurePoints, m_measureUnit);
    m_dialogCR->form()->m_lineEditMeasureResult->clear();
    setMeasuringMode(true);
    ui->m_tabWidget_reg->tabBar()->setEnabled(true);
    updateWindowsInCurrentTab();
}

void QMainWindowTOVIK::m_comboBoxMeasureUnits_currentIndexChanged(QString value)
{
    m_measureUnit = value;
    updateMeasureFromMarkPoints();
}

void QMainWindowTOVIK::updateMeasureFromMarkPoints()
{
    m_dialogCR->form()->m_lineEditMeasureResult->setText(getMeasureText());
    m_dialogCR->form()->m_lineEditMeasureResult->setCursorPosition(0);
}

QString QMainWindowTOVIK::getMeasureText()
{
    const QString text = tovikMeasureText(m_measureDistance, m_measureUnit);
    if (!text.isEmpty())
        m_measureText = text;
    return m_measureText;
}

void QMainWindowTOVIK::takeMeasurePoint()
{
    if (m_measurePointCount < 2) {
        const float* c = tovikControl::cursorPosition;
        m_measurePoints.append(vmath::Vector3f(c[0], c[1], c[2]));
        ++m_measurePointCount;
        if (m_measurePointCount == 1) {
            setOverlayTextInCurrentTab(m_measurePoints, m_measureUnit);
            tovikControl::measureLineVisible = true;
        }
    }
    if (m_measurePointCount == 2) {
        tovikControl::measuringMode = false;
        m_measurePointCount = 0;
        computeMarkPointsDistance();
        setOverlayTextInCurrentTab(m_measurePoints, getMeasureText() + " " + m_measureUnit);
        ui->m_tabWidget_reg->tabBar()->setEnabled(true);
        updateWindowsInCurrentTab();
    }
}

// The distance in millimetres of the two cursor points on the current
// tab's volume.
void QMainWindowTOVIK::computeMarkPointsDistance()
{
    tovikAcquisition* volume = currentTabVolume();
    if (volume != nullptr && m_measurePoints.size() >= 2)
        m_measureDistance = float(volume->cursorFrame().distance(m_measurePoints[0], m_measurePoints[1]));
    updateMeasureFromMarkPoints();
    setMeasuringMode(true);
}
