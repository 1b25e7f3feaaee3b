// Open actions, the status bar and the load progress.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "ModelAcquisitionSet.h"
#include "ModelAcquisition.h"
#include "QCheckedTabWidget.h"
#include "QWidgetOpenGL.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikDriverLimits.h"
#include "tovikOutOfMemory.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikStudyImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <iostream>
#include <memory>

namespace {
const int kStatusTick = 1000; // ms
const int kProgressTick = 100; // ms

const char* const kRefusalText = "This version only supports simultaneous studies of two modalities.\n Before loading "
                                 "other modalities, you should save your current data \n  and remove the loaded "
                                 "volumes by clicking on \n  the button <Reset>.";
const char* const kHintText
    = "If registering of two volumes is required in the study,\n  please load the reference volume first; then the "
      "floating volume.\n After the registration the space of the reference volume is adopted. \nIf you intend to "
      "perform curvilinear reformatting in your study, \n we recommend to load anatomic volume as the reference "
      "volume.";
} // namespace

void QMainWindowTOVIK::setStatus(const QString& text)
{
    m_statusLabel->setText(text);
    if (m_timerStatus->isActive())
        m_statusKept = true;
}

void QMainWindowTOVIK::startStatusCleanUp()
{
    m_statusKept = false;
    m_statusElapsed = 0;
    m_timerStatus->start(kStatusTick);
}

void QMainWindowTOVIK::sayStudySetupStatus()
{
    if (m_studySetupStatus.isEmpty())
        return;
    setStatus(m_studySetupStatus);
    m_studySetupStatus.clear();
}

void QMainWindowTOVIK::showBusy(const QString& text)
{
    m_progressBar->setValue(0);
    m_progressBar->setMaximum(0);
    m_progressBar->show();
    setStatus(text);
}

void QMainWindowTOVIK::showNotLoaded(const QString& text)
{
    setStatus(text);
    m_progressBar->show();
    m_progressBar->setMaximum(100);
    m_progressBar->setValue(0);
}

bool QMainWindowTOVIK::refuseThirdStudy()
{
    if (m_views3D.size() <= 1)
        return false;
    QMessageBox::information(this, "Information", kRefusalText, QMessageBox::Ok);
    return true;
}

void QMainWindowTOVIK::showLoadingHint()
{
    if (ui->m_tabWidget_reg->count() != 0 || m_stateHideFirstMessage)
        return;
    QMessageBox hint(this);
    hint.setText(kHintText);
    hint.setWindowTitle("Information");
    hint.setIcon(QMessageBox::Information);
    hint.setStandardButtons(QMessageBox::Ok);
    hint.setDefaultButton(QMessageBox::Ok);
    QCheckBox* dontShow = new QCheckBox("Don't show this message again.");
    hint.addButton(dontShow, QMessageBox::ResetRole);
    // Ticking the box must not close the message.
    dontShow->blockSignals(true);
    if (hint.exec() == QMessageBox::Ok)
        m_stateHideFirstMessage = dontShow->isChecked();
}

void QMainWindowTOVIK::reportLoadFailure(const QString& path, const std::exception& error, int source,
                                         const QString& statusText)
{
    std::cerr << error.what() << std::endl;
    // Not a finished load: no full bar, and the user sees why.
    showNotLoaded(statusText);
    const std::string text = ModelAcquisitionSet::describeLoadFailure(path.toStdString(), error.what(),
                                                                      static_cast<ModelAcquisitionSet::Source>(source));
    QMessageBox* alert
        = new QMessageBox(QMessageBox::Information, "Alert", QString::fromStdString(text), QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void QMainWindowTOVIK::showOutOfMemory(const QString& text)
{
    try {
        if (m_outOfMemoryAlert)
            return;
        // Shown from the event loop: by then the work that failed has
        // unwound and given back what it held, so the box has the memory to
        // draw itself.
        QTimer::singleShot(0, this, [this, text]() {
            if (m_outOfMemoryAlert)
                return;
            QMessageBox* alert = new QMessageBox(QMessageBox::Warning, "Alert", text, QMessageBox::Ok, this);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            m_outOfMemoryAlert = alert;
            alert->open();
        });
    } catch (const std::bad_alloc&) {
        // Not even room to queue the box: the report is on standard error.
    }
}

void QMainWindowTOVIK::reportLoadOutOfMemory(const QString& path, const std::bad_alloc& failure,
                                             const QString& statusText)
{
    const std::string text = tovikOutOfMemoryText("opening " + path.toStdString(), failure);
    std::cerr << text << std::endl;
    showNotLoaded(statusText);
    showOutOfMemory(QString::fromStdString(text)
                    + "\n\nThe study was not opened; what was open before is kept as it was.");
}

void QMainWindowTOVIK::reportImportNotes(const QString& path)
{
    const ModelAcquisition* entry = m_studyModel->entries.empty() ? nullptr : m_studyModel->entries.back();
    if (!entry || !entry->acquisition || entry->acquisition->importNotes.empty())
        return;
    // What the import changed or assumed is part of what the volume shows:
    // said where the user looks, not on the terminal only.
    QString text = "Opened " + path + ".\n";
    for (const std::string& note : entry->acquisition->importNotes)
        text += "\n" + QString::fromStdString(note);
    QMessageBox* box = new QMessageBox(QMessageBox::Information, "Information", text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void QMainWindowTOVIK::tellStudyModelTextureLimit()
{
    if (m_studyModel->getMaxVolumeSide() > 0)
        return;
    m_studyModel->setMaxVolumeSide(tovikMax3DTextureSide(m_glFormat, m_context));
}

void QMainWindowTOVIK::linkStudyViewPrograms()
{
    if (m_studyProgramsLinked || !m_context->isValid())
        return;
    {
        // Only while memory is plentiful: a gigabyte of address space to
        // spare, beyond what a large study and its tab take (a CT of 300
        // slices of 512 x 512 needs about 0.5 GB at its open). The driver's
        // compiler ends the process when one of its allocations fails,
        // where those of the open fail into an Alert that says so; when
        // memory is short, the programs are linked by the views as they are
        // made, once the volume is in and the open has taken what it needs.
        std::unique_ptr<char[]> room(new (std::nothrow) char[std::size_t(1) << 30]);
        if (!room)
            return;
    }
    m_studyProgramsLinked = true;
    m_context->makeCurrent();
    QWidgetOpenGL::startGlew(m_glFormat);
    tovikRender2D::linkStudyPrograms();
    tovikRender3D::linkFirstFramePrograms();
    m_context->doneCurrent();
}

bool QMainWindowTOVIK::isImporting() const
{
    return m_import != nullptr;
}

bool QMainWindowTOVIK::holdWhileImporting(const QString& action)
{
    if (!isImporting())
        return false;
    // The left of the status bar: the label on the right shows the import's
    // progress meanwhile.
    ui->m_statusBar->showMessage(action + " is held while " + m_importPath + " is being read.", 4000);
    return true;
}

void QMainWindowTOVIK::startImport(const QString& path, bool isNifti, int source)
{
    // Asked here, on this thread, where the GL context is.
    tellStudyModelTextureLimit();
    m_importPath = path;
    m_importSource = source;
    const std::string file = path.toUtf8().toStdString();
    m_import = new tovikStudyImport(
        [this, file, isNifti]() { return ModelAcquisitionSet::readVolume(file, isNifti, m_importProgress); }, this);
    connect(m_import, &tovikStudyImport::finished, this, &QMainWindowTOVIK::finishImport);
    m_import->start();
    // The volume's tab is built once the read ends (finishImport, from the
    // event loop): its views' programs are linked meanwhile.
    linkStudyViewPrograms();
}

void QMainWindowTOVIK::finishImport()
{
    std::unique_ptr<tovikStudyImport> import(m_import);
    m_import = nullptr;
    const QString path = m_importPath;
    const auto source = static_cast<ModelAcquisitionSet::Source>(m_importSource);
    const bool folder = source == ModelAcquisitionSet::Source::DicomFolder;
    const QString notLoaded = folder ? "The directory was not loaded " : "The file was not loaded ";
    bool opened = false;
    try {
        std::unique_ptr<tovikAcquisition> volume = import->takeVolume();
        import.reset();
        m_studyModel->openStudy(volume.release());
        opened = true;
    } catch (const std::bad_alloc& failure) {
        m_timerProgress->stop();
        reportLoadOutOfMemory(path, failure, notLoaded);
    } catch (const std::exception& e) {
        m_timerProgress->stop();
        reportLoadFailure(path, e, int(source), notLoaded);
    }
    // The load's clean-up starts before the import's last words: the
    // progress it shows goes with the clean-up, what the study's set-up
    // said (the noise cut, a single slice) stays until a newer text
    // replaces it, after a folder as after a file.
    startStatusCleanUp();
    if (opened) {
        if (folder) {
            // The import's last file and value are shown once more, now,
            // and the progress timer stops.
            progressStatusForced();
        } else {
            m_progressBar->setValue(100);
        }
        reportImportNotes(path);
        sayStudySetupStatus();
        // The texts above change the status bar's height, and with it the
        // views' sizes: laid out now, before the new tab's windows are on
        // the screen, each view draws its first frame once, at its size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    } else {
        // A study whose tab was taken back has no set-up to speak of.
        m_studySetupStatus.clear();
    }
}

void QMainWindowTOVIK::openSingleFile(bool isNifti)
{
    if (holdWhileImporting(isNifti ? "Open NIfTI" : "Open File"))
        return;
    if (refuseThirdStudy())
        return;
    showLoadingHint();

    m_studySetupStatus.clear();
    // Nothing is loading while the dialog waits for a name.
    const QString path = m_chooseFile(tr("Open File"), QDir::currentPath());
    if (path.isEmpty()) {
        showNotLoaded("The file was not loaded ");
        startStatusCleanUp();
        return;
    }
    showBusy("Loading file: " + path);
    m_progressBar->setMaximum(100);
    // The file is read on a thread of its own; finishImport opens it.
    startImport(path, isNifti,
                int(isNifti ? ModelAcquisitionSet::Source::Nifti : ModelAcquisitionSet::Source::DicomFile));
}

void QMainWindowTOVIK::on_actionOpen_File_triggered()
{
    openSingleFile(false);
}

void QMainWindowTOVIK::on_m_button_nifti_clicked()
{
    openSingleFile(true);
}

void QMainWindowTOVIK::on_actionOpen_Files_triggered()
{
    if (holdWhileImporting("Open Directory"))
        return;
    if (refuseThirdStudy())
        return;

    m_studySetupStatus.clear();
    const QString folder = m_chooseDirectory(tr("Open Directory"), QDir::currentPath());
    if (folder.isEmpty()) {
        showNotLoaded("The directory was not loaded ");
        startStatusCleanUp();
        return;
    }
    // The folder is read on a thread of its own, file by file; the progress
    // timer shows how far it has come until it ends (finishImport).
    showBusy("loading Directory " + folder);
    tovikControl::progressText = "loading Directory " + folder.toUtf8().toStdString();
    tovikControl::progressValue = 0.0f;
    m_progressBar->setMaximum(100);
    m_timerProgress->start(kProgressTick);
    startImport(folder, false, int(ModelAcquisitionSet::Source::DicomFolder));
}

void QMainWindowTOVIK::cleanStatusBar()
{
    m_statusElapsed += m_timerStatus->interval();
    if (m_statusElapsed >= m_statusSeconds * 1000) {
        m_timerStatus->stop();
        if (!m_statusKept)
            m_statusLabel->clear();
        m_statusKept = false;
        m_progressBar->hide();
        m_progressBar->setValue(0);
        m_progressBar->setMaximum(100);
        m_statusElapsed = 0;
    }
}

void QMainWindowTOVIK::progressStatusForced()
{
    // The import's own progress, not a message of its own: the load's
    // clean-up still removes it.
    m_statusLabel->setText(QString::fromUtf8(tovikControl::progressText.c_str()));
    m_progressBar->setMaximum(100);
    m_progressBar->show();
    const float fraction = tovikControl::progressValue;
    const int percent = std::isfinite(fraction) ? static_cast<int>(std::trunc(fraction * 100.0f)) : 0;
    m_progressBar->setValue(std::min(std::max(percent, 0), 100));
    if (isImporting())
        return;
    // The import has ended: its last value is final even when it never
    // reached 100 (a folder of several series).
    m_timerProgress->stop();
    // What the new study's set-up said matters more than the last file read.
    sayStudySetupStatus();
}
