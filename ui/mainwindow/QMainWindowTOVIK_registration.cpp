// Registration actions, the registration-matrix file, landmarks, the
// registration tab's controls and Reset.
//
// One registration per run: the register action (or a matrix loaded from a
// file) opens the "Reg" tab, whose 3D view's first initialisation runs the
// registration, or takes the loaded matrix, while the action's progress
// dialog and its listener are alive. The only way back is Reset, which
// starts the program again.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "ModelAcquisitionSet.h"
#include "PreAlignmentOptions.h"
#include "QCheckedTabWidget.h"
#include "QDialogCR.h"
#include "QWidgetOpenGL3D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "RegistrationProgressDialogUpdater.h"
#include "Ui_QDialogCR.h"
#include "tovikAbstractRender.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikLandmarkPosition.h"
#include "tovikRegistrationMatrixFile.h"
#include "tovikRegistrationNeeds.h"
#include "tovikRegistrationRecord.h"
#include "RegistrationParameters.h"
#include "RegistrationVolume.h"
#include "ModelAcquisition.h"
#include "tovikRenderRegistration3D.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QButtonGroup>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTabBar>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

// Set once the "Reg" tab and its connections exist with a registration
// result; never cleared (a run has one registration).
bool registrationTabReady = false;

const char* const kRegistrationTabText = "Reg";
const char* const kOnlyOneRegistration = "You can not do more than one register.";
const char* const kCheckTwoToRegister = "You have to check on 2 tabs to start the Registry.";
const char* const kCheckTwoToLoad = "You have to check on 2 tabs to load the Registry.";
const char* const kNoRegistration = "You need to have a registry done.";
const char* const kNoFile = "The file was not loaded.";
const char* const kNotSaved = "The file was not saved.";
const char* const kNotOpen = "The file is not open.";
const char* const kEmpty = "The file is empty.";
const char* const kQuitQuestion = "Do you want to save the co-registering matrix before quitting?";
const char* const kResetQuestion = "Do you want to save the co-registering matrix before resetting the study?";

// The matrix file's name: ".txt" is added to a name without a suffix.
QString matrixFileName(const QString& chosen)
{
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + ".txt" : chosen;
}

} // namespace

QMessageBox::StandardButton QMainWindowTOVIK::showMessage(QMessageBox::Icon icon, const QString& title,
                                                          const QString& text, QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    if (m_showMessage)
        return m_showMessage(icon, title, text, buttons, defaultButton);
    QMessageBox box(icon, title, text, buttons, this);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton QMainWindowTOVIK::alert(const QString& text)
{
    return showMessage(QMessageBox::Information, "Alert", text, QMessageBox::Ok, QMessageBox::Ok);
}

tovikAcquisition* QMainWindowTOVIK::currentRegistrationTabVolume() const
{
    // The registration renderer shows the reference volume.
    const QWidgetOpenGLRegistration3D* view = currentRegistrationView3D();
    return (view && view->getRenderer()) ? view->getRenderer()->getAcquisition() : nullptr;
}

// ---------------------------------------------------------------- register

void QMainWindowTOVIK::on_m_pushButtonRegister_clicked()
{
    // The new study would get its tab in the middle of the registration's.
    if (holdWhileImporting("Register"))
        return;
    if (!m_viewsRegistration3D.isEmpty()) {
        alert(kOnlyOneRegistration);
        return;
    }
    if (ui->m_tabWidget_reg->countCheckedTabs() != 2) {
        alert(kCheckTwoToRegister);
        return;
    }
    registerCheckedStudies();
}

void QMainWindowTOVIK::cancelPicking()
{
    if (tovikControl::landmarkSelection) {
        // The landmark being picked stays unset.
        tovikControl::landmarkSelection = false;
        ui->m_tabWidget_reg->tabBar()->setEnabled(true);
        setMeasuringMode(true);
    }
    if (tovikControl::measuringMode)
        m_pushButtonClean_CancelMeasuring_clicked();
}

void QMainWindowTOVIK::registerCheckedStudies()
{
    cancelPicking();

    const int count = ui->m_tabWidget_reg->count();
    // Tabs are listed in ascending order: the study loaded first is the
    // reference.
    const QList<int> checked = ui->m_tabWidget_reg->getCheckedTabs();
    const int reference = checked.value(0), floating = checked.value(1);
    const QString studies
        = tr("\"%1\" onto \"%2\"").arg(ui->m_tabWidget_reg->tabText(floating), ui->m_tabWidget_reg->tabText(reference));
    const bool loaded = tovikControl::registrationMatrixLoaded;
    // What the engine would turn away is refused before anything starts.
    if (!loaded) {
        const QString missing = registrationNeeds(reference, floating);
        if (!missing.isEmpty()) {
            setStatus(tr("Register refused: %1").arg(missing));
            alert(tr("The registration of %1 cannot start: %2.").arg(studies, missing));
            return;
        }
    }

    m_progressBar->setValue(0);
    m_progressBar->setMaximum(100);
    m_progressBar->show();

    setStatus(loaded ? tr("Opening the registration of %1 from its matrix file").arg(studies)
                     : tr("Registering %1").arg(studies));

    QProgressDialog dialog("Calculating alignment...", "Cancel", 0, 100, this,
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setWindowTitle("TOVIK");
    dialog.setWindowModality(Qt::WindowModal);
    QProgressBar* bar = new QProgressBar; // the dialog takes it
    dialog.setBar(bar);
    // Shown from the first report, so that Cancel can be pressed at once.
    dialog.setMinimumDuration(0);
    connect(bar, SIGNAL(valueChanged(int)), m_progressBar, SLOT(setValue(int)));
    RegistrationProgressDialogUpdater updater(&dialog);

    PreAlignmentOptions options;
    options.useLandmarks = (m_landmarkReferenceSet && m_landmarkFloatingSet) ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        options.landmarkReference[i] = (&tovikControl::landmarkReference.x)[i];
        options.landmarkFloating[i] = (&tovikControl::landmarkFloating.x)[i];
    }

    // The renderer's own boxes would open under the progress dialog (the
    // run may start as soon as the tab's views are made), and say that the
    // views show the studies unregistered: they are held, and a failure is
    // said once the dialog and the tab are gone.
    QStringList rendererAlerts;
    struct HeldAlerts {
        tovikRenderRegistration3D::AlertHandler previous;
        ~HeldAlerts() { tovikRenderRegistration3D::setAlertHandler(previous); }
    } held{tovikRenderRegistration3D::setAlertHandler(
        [&rendererAlerts](const QString& text) { rendererAlerts.append(text); })};

    ModelAcquisition* entry = nullptr;
    try {
        entry = m_studyModel->createRegistration(reference, floating, &updater, &options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        dialog.reset();
        dialog.hide();
        setStatus("The registration could not be started");
        startStatusCleanUp();
        alert(QString("The registration could not be started: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const std::vector<tovikAbstractRender*> r = entry ? entry->renderers : std::vector<tovikAbstractRender*>();
    QString failure;
    if (r.size() == 4 && r[0] && r[0]->getType() == 5)
        failure = buildRegistrationTab(r, count, &updater);
    tovikRenderRegistration3D::setAlertHandler(held.previous);
    // A run that gave a result says what its boxes had to say, as before.
    if (failure.isEmpty())
        for (const QString& text : rendererAlerts) {
            if (held.previous)
                held.previous(text);
            else
                alert(text);
        }
    if (!failure.isEmpty()) {
        // Nothing of the run stays: the dialog goes before the Alert, no
        // "Reg" tab is left, the studies are as they were.
        dialog.reset();
        dialog.hide();
        removeFailedRegistrationTab(count, entry);
        m_progressBar->hide();
        const QString words = registrationFailureInWords(failure, ui->m_tabWidget_reg->tabText(reference),
                                                         ui->m_tabWidget_reg->tabText(floating));
        setStatus(tr("The registration of %1 failed: %2").arg(studies, words));
        alert(tr("The registration of %1 failed: %2.\n\nNo \"Reg\" tab was opened; the studies are as they "
                 "were.\n\nThe registration engine reported: %3")
                  .arg(studies, words, failure));
        return;
    }

    if (tovikControl::registrationDone)
        registrationTabReady = true;
    startStatusCleanUp();
    // Shown after the clean-up started, so that it outlives it: the views
    // show an alignment that was not finished, or the one that was.
    if (dialog.wasCanceled())
        setStatus(tr("Registration cancelled: the views show the alignment of its last step, not a finished one"));
    else if (tovikControl::registrationDone && !loaded)
        setStatus(tr("Registration of %1 finished: the \"Reg\" tab shows it; Save writes its matrix").arg(studies));
    else if (!tovikControl::registrationDone)
        setStatus(tr("The registration of %1 did not open").arg(studies));
    m_matrixSaved = loaded && tovikControl::registrationDone;
}

QString QMainWindowTOVIK::buildRegistrationTab(const std::vector<tovikAbstractRender*>& r, int count,
                                               RegistrationListener* listener)
{
    std::cout << "registro" << std::endl;
    auto* view3D = new QWidgetOpenGLRegistration3D(r[0], m_glFormat, this, m_context, Qt::WindowFlags());
    auto* axial = new QWidgetOpenGLRegistration2D(r[3], m_glFormat, this, m_context, Qt::WindowFlags());
    auto* sagittal = new QWidgetOpenGLRegistration2D(r[1], m_glFormat, this, m_context, Qt::WindowFlags());
    auto* coronal = new QWidgetOpenGLRegistration2D(r[2], m_glFormat, this, m_context, Qt::WindowFlags());
    m_viewsRegistration3D.append(view3D);
    m_viewsRegistrationAxial.append(axial);
    m_viewsRegistrationSagittal.append(sagittal);
    m_viewsRegistrationCoronal.append(coronal);

    // The 3D view follows its 2D views.
    view3D->addLinkedView(axial);
    view3D->addLinkedView(sagittal);
    view3D->addLinkedView(coronal);
    QWidget* page = createTabPage({view3D, axial, sagittal, coronal});

    ui->m_tabWidget_reg->addTab(page, kRegistrationTabText);
    ui->m_tabWidget_reg->setCurrentIndex(count);
    setupControlsForCurrentTab();
    ui->m_tabWidget_reg->adjustSize();

    // The registration runs in the 3D view's first initialisation, which
    // must happen now, while the dialog and the listener on the action's
    // stack are alive; the renderer keeps no pointer to them afterwards.
    const QString failure = runRegistration(view3D, listener);
    if (!failure.isEmpty())
        return failure;

    connect(m_groupMouseTools3D, SIGNAL(buttonClicked(int)), view3D, SLOT(setIdButtomMenuMouseTools(int)));
    connect(ui->m_horizontalSliderBlender, SIGNAL(valueChanged(int)), view3D, SLOT(setBlendingFactor(int)));
    for (QWidget* view : std::initializer_list<QWidget*>{axial, sagittal, coronal})
        connect(ui->m_horizontalSliderBlender, SIGNAL(valueChanged(int)), view, SLOT(setBlendingFactor(int)));
    for (QWidget* view : std::initializer_list<QWidget*>{view3D, axial, sagittal, coronal})
        connect(view, SIGNAL(lastFocus(int)), this, SLOT(lastFocusWidget(int)));
    for (QWidget* view : std::initializer_list<QWidget*>{axial, sagittal, coronal})
        connect(ui->m_checkBoxCursor, SIGNAL(toggled(bool)), view, SLOT(setMouseState(bool)));
    for (QWidget* view : std::initializer_list<QWidget*>{axial, sagittal, coronal})
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateCursorScreenReg()));
    connect(view3D, SIGNAL(updateCursor()), this, SLOT(updateWindows2DInCurrentTab()));
    connect(view3D, SIGNAL(updateCursor()), this, SLOT(updateValueSliderfromCursor2D()));
    connect(view3D, &QWidgetOpenGLRegistration3D::statusMessage, this, &QMainWindowTOVIK::setStatus);
    for (QWidget* view : std::initializer_list<QWidget*>{axial, sagittal, coronal})
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateValueSliderfromCursor2D()));
    return QString();
}

QString QMainWindowTOVIK::runRegistration(QWidgetOpenGLRegistration3D* view, RegistrationListener* listener)
{
    QString failure;
    try {
        if (m_runRegistration)
            m_runRegistration(view, listener);
        else
            view->initializeRegistration(listener);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (tovikRenderRegistration3D* renderer = view->getRenderer()) {
        renderer->setRegistrationListener(nullptr);
        const tovikRegistrationOutcome& outcome = renderer->getRegistrationOutcome();
        if (failure.isEmpty() && tovikControl::registrationDone && outcome.status == tovikRegistrationStatus::Failed)
            failure = outcome.message.empty() ? QString("tovikRenderRegistration3D -> the run gave no result")
                                              : QString::fromStdString(outcome.message);
    }
    if (!failure.isEmpty())
        std::cerr << "QMainWindowTOVIK::runRegistration -> " << failure.toStdString() << std::endl;
    return failure;
}

QString QMainWindowTOVIK::registrationNeeds(int reference, int floating) const
{
    const ModelAcquisition* entries[2] = {m_studyModel->getEntry(reference), m_studyModel->getEntry(floating)};
    if (!entries[0] || !entries[0]->acquisition || !entries[1] || !entries[1]->acquisition)
        return tr("a registration needs two studies, the reference and the floating one");
    RegistrationVolume records[2];
    for (int i = 0; i < 2; ++i)
        tovikRegistrationRecord::fill(*entries[i]->acquisition, records[i]);
    const RegistrationParameters parameters;
    for (int i = 0; i < 2; ++i) {
        std::string lack = tovikRegistrationNeeds::lack(records[i], records[0], i == 0, parameters);
        // The background is masked at the study's noise threshold: above
        // its largest sample nothing would be left.
        const tovikAcquisition& volume = *entries[i]->acquisition;
        if (lack.empty() && volume.getNoiseThreshold() > 0 && volume.getUMax() <= volume.getNoiseThreshold())
            lack = "has no voxel above its noise threshold; lower the threshold on its tab";
        if (!lack.empty())
            return tr("\"%1\", the %2 study, %3")
                .arg(ui->m_tabWidget_reg->tabText(i == 0 ? reference : floating),
                     i == 0 ? tr("reference") : tr("floating"), QString::fromStdString(lack));
    }
    return QString();
}

QString QMainWindowTOVIK::registrationFailureInWords(const QString& engineText, const QString& referenceName,
                                                     const QString& floatingName)
{
    QString study = tr("a study");
    if (engineText.contains("reference volume"))
        study = tr("\"%1\", the reference study,").arg(referenceName);
    else if (engineText.contains("floating volume"))
        study = tr("\"%1\", the floating study,").arg(floatingName);
    struct Words {
        const char* seen;
        QString said;
    };
    const Words words[] = {
        {"voxel(s) along", tr("%1 has too few voxels along an axis (at least 2 along each are needed)").arg(study)},
        {"shrunk by", tr("%1 has too few voxels across its slices for the coarse steps of the search").arg(study)},
        {"no voxel above 0",
         tr("nothing of %1 is left above its threshold once its background is masked: lower its threshold").arg(study)},
        {"no floating voxel lies inside", tr("the floating study ends up wholly outside the reference study")},
        {"has no inverse", tr("the alignment found cannot be undone (its matrix has no inverse)")},
        {"not finite", tr("the alignment could not be computed (its numbers are not finite)")},
        {"do not cover", tr("the samples of %1 do not fill its grid").arg(study)},
        {"spacing", tr("%1 has no voxel size along an axis").arg(study)},
        {"direction", tr("%1 has no orientation along an axis").arg(study)},
        {"memory", tr("the memory ran out")},
    };
    for (const Words& w : words)
        if (engineText.contains(QLatin1String(w.seen)))
            return w.said;
    return tr("the registration engine stopped before it found an alignment");
}

void QMainWindowTOVIK::removeFailedRegistrationTab(int count, ModelAcquisition* entry)
{
    // No registration exists: every study's controls are free again, also
    // for the tab that becomes current.
    tovikControl::registrationDone = false;
    tovikControl::registrationMatrixLoaded = false;
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
    tovikControl::referenceAcquisitionId = -1;
    tovikControl::floatingAcquisitionId = -1;
    if (ui->m_tabWidget_reg->count() > count)
        ui->m_tabWidget_reg->removeTab(count);
    // The views first, while the renderers they release are there.
    for (QWidget* view : std::initializer_list<QWidget*>{
             m_viewsRegistration3D.isEmpty() ? nullptr : m_viewsRegistration3D.takeLast(),
             m_viewsRegistrationAxial.isEmpty() ? nullptr : m_viewsRegistrationAxial.takeLast(),
             m_viewsRegistrationSagittal.isEmpty() ? nullptr : m_viewsRegistrationSagittal.takeLast(),
             m_viewsRegistrationCoronal.isEmpty() ? nullptr : m_viewsRegistrationCoronal.takeLast()})
        delete view;
    dropTabPagesFrom(count);
    m_studyModel->discardEntry(entry);
    on_m_tabWidget_reg_currentChanged(ui->m_tabWidget_reg->currentIndex());
}

void QMainWindowTOVIK::registerWindow(int ref_window_index, int float_window_index)
{
    try {
        m_studyModel->createRegistrationView(ref_window_index, float_window_index);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
}

// ---------------------------------------------------------------- matrix file

QMainWindowTOVIK::MatrixSave QMainWindowTOVIK::saveRegistrationMatrix()
{
    if (countRegistrationTabs() < 1) {
        alert(kNoRegistration);
        return MatrixSave::NoRegistration;
    }
    const QString chosen = m_chooseSaveFile ? m_chooseSaveFile(QString(), QString(), "(*.txt)")
                                            : QFileDialog::getSaveFileName(this, QString(), QString(), "(*.txt)");
    if (chosen.isEmpty()) {
        alert(kNotSaved);
        return MatrixSave::Cancelled;
    }
    const QString path = matrixFileName(chosen);
    tovikRegistrationMatrixRecord record;
    std::memcpy(record.matrix, tovikControl::registrationMatrix.data, sizeof record.matrix);
    record.firstLevel = tovikControl::noiseThreshold;
    record.secondLevel = tovikControl::referenceNoiseThreshold;
    std::string error;
    if (!tovikRegistrationMatrixFile::write(path.toStdString(), record, error)) {
        std::cerr << "QMainWindowTOVIK::on_m_pushButtonSaveRegister_clicked -> " << error << std::endl;
        alert(QString("The matrix was not saved: %1").arg(QString::fromStdString(error)));
        return MatrixSave::Failed;
    }
    startStatusCleanUp();
    setStatus(tr("Registration matrix saved to %1").arg(QDir::toNativeSeparators(path)));
    m_matrixSaved = true;
    return MatrixSave::Saved;
}

void QMainWindowTOVIK::on_m_pushButtonSaveRegister_clicked()
{
    saveRegistrationMatrix();
}

void QMainWindowTOVIK::warnWhenMatrixMapsOutside(const float matrix[16], int referenceTab, int floatingTab)
{
    const ModelAcquisition* reference = m_studyModel->getEntry(referenceTab);
    const ModelAcquisition* floating = m_studyModel->getEntry(floatingTab);
    if (!reference || !reference->acquisition || !floating || !floating->acquisition)
        return;
    int referenceDims[3], floatingDims[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        referenceDims[i] = reference->acquisition->getDimensions(i);
        floatingDims[i] = floating->acquisition->getDimensions(i);
    }
    const double share = tovikRegistrationMatrixFile::insideShare(matrix, floatingDims, referenceDims);
    if (share >= 0.5)
        return;
    // Most often a matrix written by hand between world positions: say what
    // the file's frame is.
    alert(QString("The loaded matrix places most of the floating study \"%1\" outside the reference study \"%2\" "
                  "(%3% of its volume falls inside).\n\nA registration matrix takes a voxel index (x, y, z) of the "
                  "floating study to a voxel index of the reference study, both after their reorientation to the "
                  "LPS frame; it is not a map between millimetres or world positions.")
              .arg(ui->m_tabWidget_reg->tabText(floatingTab), ui->m_tabWidget_reg->tabText(referenceTab))
              .arg(int(std::floor(share * 100))));
}

void QMainWindowTOVIK::on_m_pushButtonLoadRegister_clicked()
{
    if (holdWhileImporting("Load"))
        return;
    if (ui->m_tabWidget_reg->countCheckedTabs() != 2) {
        alert(kCheckTwoToLoad);
        return;
    }
    if (!m_viewsRegistration3D.isEmpty()) {
        alert(kOnlyOneRegistration);
        return;
    }
    const QString path = m_chooseFile ? m_chooseFile(tr("Open File"), QDir::currentPath())
                                      : QFileDialog::getOpenFileName(this, tr("Open File"), QDir::currentPath());
    if (path.isEmpty()) {
        alert(kNoFile);
        return;
    }
    tovikRegistrationMatrixFile::ReadResult file;
    try {
        file = tovikRegistrationMatrixFile::read(path.toStdString());
    } catch (const std::exception& e) {
        // Out of memory or a failing stream: the choice is refused, the
        // program carries on.
        alert(QString("The file is not a registration matrix: it could not be read (%1).").arg(e.what()));
        return;
    }
    switch (file.status) {
    case tovikRegistrationMatrixFile::ReadStatus::NotOpen:
        alert(kNotOpen);
        return;
    case tovikRegistrationMatrixFile::ReadStatus::Empty:
        alert(kEmpty);
        return;
    case tovikRegistrationMatrixFile::ReadStatus::Malformed:
        alert(QString("The file is not a registration matrix: %1.").arg(QString::fromStdString(file.reason)));
        return;
    case tovikRegistrationMatrixFile::ReadStatus::Read:
        break;
    }
    // The first level belongs to the reference (the study checked first),
    // the second to the floating study; each indexes its study's
    // equalisation table.
    const QList<int> checked = ui->m_tabWidget_reg->getCheckedTabs();
    const int levels[2] = {file.record.firstLevel, file.record.secondLevel};
    for (int k = 0; k < 2; ++k) {
        const ModelAcquisition* study = m_studyModel->getEntry(checked.value(k));
        const tovikAcquisition* volume = study ? study->acquisition : nullptr;
        if (volume && levels[k] > volume->getUMax()) {
            alert(QString("The file is not a registration matrix of these studies: its threshold level %1 (%2) is "
                          "above the largest value of the study \"%3\" (%4).")
                      .arg(k + 1)
                      .arg(levels[k])
                      .arg(ui->m_tabWidget_reg->tabText(checked.value(k)))
                      .arg(volume->getUMax()));
            return;
        }
    }

    const vmath::Matrix4f previousMatrix = tovikControl::registrationMatrix;
    const int previousLevels[2] = {tovikControl::noiseThreshold, tovikControl::referenceNoiseThreshold};
    std::memcpy(tovikControl::registrationMatrix.data, file.record.matrix, sizeof file.record.matrix);
    tovikControl::noiseThreshold = file.record.firstLevel;
    tovikControl::referenceNoiseThreshold = file.record.secondLevel;
    tovikControl::registrationMatrixLoaded = true;

    registerCheckedStudies();

    if (!tovikControl::registrationDone) {
        // No tab took the matrix: nothing of it stays.
        tovikControl::registrationMatrixLoaded = false;
        tovikControl::registrationMatrix = previousMatrix;
        tovikControl::noiseThreshold = previousLevels[0];
        tovikControl::referenceNoiseThreshold = previousLevels[1];
        return;
    }
    setStatus(tr("Registration matrix loaded from %1: the \"Reg\" tab shows it").arg(QDir::toNativeSeparators(path)));
    warnWhenMatrixMapsOutside(file.record.matrix, checked.value(0), checked.value(1));
    const std::pair<tovikStudyId, int> thresholds[2]
        = {{tovikControl::floatingAcquisitionId, levels[0]}, {tovikControl::referenceAcquisitionId, levels[1]}};
    for (const auto& t : thresholds) {
        const int k = findTabOfStudy(t.first);
        if (k < 0 || k >= m_tabThresholdStates.size() || k >= m_views3D.size())
            continue;
        m_tabThresholdStates[k].thresholdEnabled = true;
        m_tabThresholdStates[k].threshold = t.second;
        m_views3D[k]->setEnabledThreshold(1);
        m_views3D[k]->setThreshold(t.second);
    }
}

// ---------------------------------------------------------------- landmarks

void QMainWindowTOVIK::setMeasuringMode(bool toolsEnabled)
{
    // While a point is picked the 2D views' right button takes it, not the
    // view tools, and the cursor is shown; afterwards the cursor box is as
    // the user left it (the right button picks whatever it says).
    if (!toolsEnabled && !m_pickingToolsLocked)
        m_cursorBoxBeforePicking = ui->m_checkBoxCursor->isChecked();
    m_pickingToolsLocked = !toolsEnabled;
    ui->m_checkBoxCursor->setChecked(toolsEnabled ? m_cursorBoxBeforePicking : true);
    setViewToolsEnabled(toolsEnabled);
    // A ticked cursor keeps the 2D mouse tools off, as its own click does.
    if (toolsEnabled && m_cursorBoxBeforePicking)
        setMouseTools2DEnabled(false);
    // The 3D cursor and the 2D cursor exclude each other, as their boxes'
    // own clicks keep them.
    ui->m_checkBox_3DCursorOnSurface->setEnabled(!ui->m_checkBoxCursor->isChecked());
}

void QMainWindowTOVIK::armLandmark(int which)
{
    if (!m_viewsRegistration3D.isEmpty()) {
        alert(kOnlyOneRegistration);
        return;
    }
    (which == 1 ? m_landmarkReferenceSet : m_landmarkFloatingSet) = false;
    m_landmarkPicking = which;
    tovikControl::measureLineVisible = false;
    tovikControl::measuringMode = false;
    tovikControl::landmarkSelection = true;
    setMeasuringMode(false);
    updateWindow3DInCurrentTab();
    updateWindows2DInCurrentTab();
    ui->m_tabWidget_reg->tabBar()->setEnabled(false);
}

void QMainWindowTOVIK::on_m_pushButtonRegisterLandmark1_clicked()
{
    armLandmark(1);
}

void QMainWindowTOVIK::on_m_pushButtonRegisterLandmark2_clicked()
{
    armLandmark(2);
}

void QMainWindowTOVIK::updateValuesMarkPoints()
{
    if (tovikControl::measuringMode) {
        takeMeasurePoint();
        return;
    }
    if (!tovikControl::landmarkSelection)
        return;
    tovikControl::landmarkSelection = false;
    if (const tovikAcquisition* volume = isCurrentTabRegistration() ? nullptr : currentTabVolume()) {
        const vmath::Vector3f p = tovikLandmarkPosition::fromCursor(tovikControl::cursorPosition, *volume);
        if (m_landmarkPicking == 1) {
            m_landmarkReferenceSet = true;
            tovikControl::landmarkReference = p;
        } else if (m_landmarkPicking == 2) {
            m_landmarkFloatingSet = true;
            tovikControl::landmarkFloating = p;
        }
        if (m_landmarkPicking == 1 || m_landmarkPicking == 2)
            setStatus(tr("Landmark of the %1 volume picked at %2, %3, %4 mm")
                          .arg(m_landmarkPicking == 1 ? tr("reference") : tr("floating"))
                          .arg(double(p.x), 0, 'f', 1)
                          .arg(double(p.y), 0, 'f', 1)
                          .arg(double(p.z), 0, 'f', 1));
    }
    ui->m_tabWidget_reg->tabBar()->setEnabled(true);
    setMeasuringMode(true);
    updateWindow3DInCurrentTab();
    updateWindows2DInCurrentTab();
}

// ---------------------------------------------------------------- registration tab controls

void QMainWindowTOVIK::updateCursorScreenReg()
{
    QGLWidget* views[4] = {currentRegistrationView3D(), currentRegistrationView2D(0), currentRegistrationView2D(1),
                           currentRegistrationView2D(2)};
    for (QGLWidget* view : views)
        if (view) {
            view->makeCurrent();
            view->updateGL();
        }
}

void QMainWindowTOVIK::on_m_horizontalSliderBlender_valueChanged(int value)
{
    if (QWidgetOpenGLRegistration3D* view = currentRegistrationView3D())
        view->setBlendingFactor(value);
}

void QMainWindowTOVIK::on_m_tabWidget_reg_currentChanged(int index)
{
    if (index < 0)
        return;
    // The new page is up, but its views still read the shared state of the
    // tab left: no view draws until every control and view has the new
    // tab's values, then all of them draw in one turn of the event loop.
    const bool updating = updatesEnabled();
    setUpdatesEnabled(false);
    const bool registrationTab = ui->m_tabWidget_reg->tabText(index) == kRegistrationTabText;
    ui->m_horizontalSliderBlender->setEnabled(registrationTab);
    ui->m_spinBoxBlender->setEnabled(registrationTab);
    ui->m_checkBoxEnableThreshold->setEnabled(!registrationTab);
    const int previous = tovikControl::registrationTabIndex;
    tovikControl::registrationTabIndex = index;
    m_dialogCR->form()->m_groupBoxMeasure->setEnabled(index == 0);
    explainMeasuring();
    // Before the controls are restored: the coupling of slices and clipping
    // follows the tab's own voxel order.
    showVoxelOrderOfCurrentTab();
    switchWindowLevelTab(index);
    updateValuesComponents(index);
    if (tovikControl::registrationTabIndex != previous)
        tovikControl::focusedView2DIndex = -1;
    setUpdatesEnabled(updating);
}

// ---------------------------------------------------------------- reset and quit

bool QMainWindowTOVIK::mayQuit()
{
    if (countRegistrationTabs() == 0 || m_matrixSaved)
        return true;
    const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const QMessageBox::StandardButton answer
        = showMessage(QMessageBox::Question, tr("Warning"), tr(kQuitQuestion), buttons, QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes) {
        setStatus(tr("Quitting cancelled: the registration is still open"));
        return false;
    }
    // Asked to save: the program stays until the matrix is in a file.
    if (saveRegistrationMatrix() != MatrixSave::Saved) {
        setStatus(tr("The matrix was not saved: the program stays open"));
        return false;
    }
    return true;
}

void QMainWindowTOVIK::on_m_pushButtonCloseAll_clicked()
{
    if (holdWhileImporting("Reset"))
        return;
    if (countRegistrationTabs() != 0) {
        const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        const QMessageBox::StandardButton answer
            = showMessage(QMessageBox::Question, tr("Warning"), tr(kResetQuestion), buttons, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
            qDebug() << "cancel";
            return;
        }
        // A matrix that could not be written is not given up: the session
        // goes on, and the save's box said why.
        if (answer == QMessageBox::Yes && saveRegistrationMatrix() == MatrixSave::Failed)
            return;
    }

    const QString program = QCoreApplication::applicationFilePath();
    const QStringList& arguments = m_restartArguments;
    const bool started
        = m_startProgram ? m_startProgram(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started) {
        std::cerr << "QMainWindowTOVIK::on_m_pushButtonCloseAll_clicked -> Can't start " << program.toStdString()
                  << std::endl;
        alert(QString("A new session could not be started (%1); this one goes on.").arg(program));
        return;
    }
    if (m_quitProgram)
        m_quitProgram();
    else
        QCoreApplication::quit();
}
