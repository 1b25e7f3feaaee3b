#ifndef QMAINWINDOWTOVIK_H
#define QMAINWINDOWTOVIK_H

// The program's main window: the form, one checkable tab per study (a 3D
// view and the axial, sagittal and coronal views over the study's renderers,
// all sharing one hidden GL context) and one "Reg" tab per registration, the
// shared tool controls with a record of their values per tab, the status bar
// with its progress bar, the timers and the start-up state file.
//
// Tab addressing: a tab titled exactly "Reg" is a registration tab, every
// other one a study tab. The per-kind view lists (m_views3D, ...) are indexed
// by the current tab's position among tabs of its own kind
// (getCurrentTabIndex); the per-tab records, pages and frames by the raw tab
// index, which is also the index of the tab's entry in the study model.
//
// The slots are implemented in several files of this class, one per group of
// tools: this file's .cpp (construction, the start-up state file),
// QMainWindowTOVIK_open.cpp (open actions, status bar, load progress),
// QMainWindowTOVIK_tabs.cpp (study tabs, per-tab control set-up),
// QMainWindowTOVIK_view3d.cpp (each study tab's 3D view),
// QMainWindowTOVIK_views.cpp (slices, clipping, view tools, mouse tools,
// focus), QMainWindowTOVIK_reformatting.cpp (what the reformatting dialog
// calls) and QMainWindowTOVIK_registration.cpp (register, the matrix file,
// landmarks, Reset). The controls as a user meets them: docs/mainwindow.md.
//
// GUI thread only.

// GLEW before any header that pulls in gl.h.
#include <GL/glew.h>

#include "FTWindow.h"
#include "HeadSurfaceBuilder.h"
#include "tovikImportProgress.h"
#include "tovikSliceClipCoupling.h"
#include "tovikStudyId.h"
#include "tovikTabStates.h"
#include "tovikTypedNumber.h"
#include "tovikTransferCurves.h"
#include "vmath.h"

#include <QGLFormat>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <string>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <vector>

class GradientEditor;
class QAbstractButton;
class ModelAcquisition;
class ModelAcquisitionSet;
class QButtonGroup;
class QCloseEvent;
class QDialogCR;
class QFrameContentWindow;
class QGLWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QPropertyAnimation;
class QSlider;
class QSpinBox;
class QTimer;
class QWidgetOpenGL2D;
class QWidgetOpenGL3D;
class QWidgetOpenGLRegistration2D;
class QWidgetOpenGLRegistration3D;
class RegistrationListener;
class tovikAbstractRender;
class tovikAcquisition;
class tovikContext;
class tovikStudyImport;

namespace Ui {
class QMainWindowTOVIK;
}

class QMainWindowTOVIK : public QMainWindow {
    Q_OBJECT

public:
    explicit QMainWindowTOVIK(QWidget* parent = nullptr);
    ~QMainWindowTOVIK() override;

    // The start-up state file "state_splash.txt" in the current directory:
    // line 1 an int (0: show the start-up window at the next start), line 2
    // the loading-hint switch as 0 or 1. readSplashState returns the first
    // value and sets m_stateHideFirstMessage from the second; a missing,
    // empty or unreadable file gives 0 and leaves the switch off.
    // writeSplashState rewrites the file; a file that cannot be written is
    // reported on standard error and otherwise ignored.
    int readSplashState();
    void writeSplashState(int value);
    static QString splashStatePath();
    // Creates or empties the tissue-statistics log ("ft.txt" in the working
    // directory for the program); every switch-on of the cortical enhancement
    // appends its two lines. False, reported, when it cannot be opened.
    static bool openTissueLog(const std::string& path);

    // Builds the tab of a new study entry from its renderer list (3D,
    // sagittal, coronal, axial), called for the window registry's
    // windowRequested (WindowRegistry::createNewWindow). A list that is not a
    // study's (a registration's) only refreshes the tools.
    void addStudyTab(std::vector<tovikAbstractRender*>* renderers);

    // Which path the open actions use: the file dialogs by default. A
    // chooser gets the caption and the start folder and returns the chosen
    // path, or an empty text when the user cancelled.
    using PathChooser = std::function<QString(const QString& caption, const QString& folder)>;
    void setFileChooser(PathChooser chooser) { m_chooseFile = std::move(chooser); }
    void setDirectoryChooser(PathChooser chooser) { m_chooseDirectory = std::move(chooser); }

    // Registration and reset (QMainWindowTOVIK_registration.cpp). Their
    // message boxes go through a shower (QMessageBox's static boxes by
    // default) that returns the button chosen; the matrix file's save dialog
    // through a chooser of caption, folder and filter; Reset's new process
    // through a starter that says whether it started, and the end of this
    // one through quit.
    using MessageShower = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton)>;
    void setMessageShower(MessageShower shower) { m_showMessage = std::move(shower); }
    using SavePathChooser
        = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
    void setSaveFileChooser(SavePathChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // The arguments Reset starts the next session with (without the
    // program's path): Qt's arguments by default, which lack Qt's own
    // options; the program's entry gives all it was started with.
    void setRestartArguments(const QStringList& arguments) { m_restartArguments = arguments; }
    using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setProgramStarter(ProgramStarter starter, std::function<void()> quit)
    {
        m_startProgram = std::move(starter);
        m_quitProgram = std::move(quit);
    }
    // Runs the registration 3D view's first initialisation (the registration
    // itself, or the loaded matrix) with the progress listener, before the
    // register action returns.
    using RegistrationRunner = std::function<void(QWidgetOpenGLRegistration3D* view, RegistrationListener* listener)>;
    void setRegistrationRunner(RegistrationRunner runner) { m_runRegistration = std::move(runner); }
    const QList<QWidgetOpenGLRegistration3D*>& viewsRegistration3D() const { return m_viewsRegistration3D; }
    const QList<QWidgetOpenGLRegistration2D*>& viewsRegistrationAxial() const { return m_viewsRegistrationAxial; }
    const QList<QWidgetOpenGLRegistration2D*>& viewsRegistrationSagittal() const { return m_viewsRegistrationSagittal; }
    const QList<QWidgetOpenGLRegistration2D*>& viewsRegistrationCoronal() const { return m_viewsRegistrationCoronal; }
    bool landmarkReferenceSet() const { return m_landmarkReferenceSet; }
    bool landmarkFloatingSet() const { return m_landmarkFloatingSet; }

    // Tab addressing (see the top of this file).
    int getCurrentTabIndex() const;
    int countRegistrationTabs() const;
    int countStudyTabs() const;
    bool isCurrentTabRegistration() const;
    // While a registration exists the id of the current study (the first
    // study on a "Reg" tab); none otherwise, which equals no study's id.
    std::optional<tovikStudyId> getCurrentStudyId() const;
    // Whether the current study is the registration's reference (the
    // volume registered first, tovikControl::floatingAcquisitionId).
    bool isCurrentStudyReference() const;
    // Position in m_views3D of the first study showing volume id; -1 when none.
    int findTabOfStudy(tovikStudyId id) const;

    Ui::QMainWindowTOVIK* form() const { return ui; }
    const QList<QWidgetOpenGL3D*>& views3D() const { return m_views3D; }
    const QList<QWidgetOpenGL2D*>& viewsAxial() const { return m_viewsAxial; }
    const QList<QWidgetOpenGL2D*>& viewsSagittal() const { return m_viewsSagittal; }
    const QList<QWidgetOpenGL2D*>& viewsCoronal() const { return m_viewsCoronal; }
    const std::vector<GradientEditor*>& gradientEditors() const { return m_gradientEditors; }
    QLabel* statusLabel() const { return m_statusLabel; }
    // The hidden widget holding the context every view shares.
    QGLWidget* sharedContext() const;
    QProgressBar* progressBar() const { return m_progressBar; }
    bool hideFirstMessage() const { return m_stateHideFirstMessage; }
    // Whether a volume is being read (an open action's import runs on a
    // thread of its own; open, Reset and Register are held meanwhile).
    bool isImporting() const;

    // A message of the window's own tools in the status bar; it stays until
    // the next one.
    void showStatusMessage(const QString& text) { setStatus(text); }
    // What a box taking typed numbers tells the window: its refusals in the
    // status bar, until the next number taken.
    tovikTypedNumberReport typedNumberReport();

public slots:
    // View tools, clipping and repaint (QMainWindowTOVIK_views.cpp).
    // A right drag's step of ww pixels sideways (width) and wl upright
    // (level) on the current tab's window, or its cortex band.
    void update_window_width(float ww, float wl);
    void loadInitialTransferFunction();
    void processClippingSliderXLeft();
    void processClippingSliderXRight();
    void processClippingSliderYTop();
    void processClippingSliderYBottom();
    void processClippingSliderZFront();
    void processClippingSliderZBack();
    void updateWindow3DInCurrentTab();
    void updateWindows2DInCurrentTab();
    void updateWindowsInCurrentTab();
    // Registration tab (QMainWindowTOVIK_registration.cpp).
    void updateValuesMarkPoints();
    // Reformatting and measuring, called by the reformatting dialog
    // (QMainWindowTOVIK_reformatting.cpp).
    void m_buttomReset_clicked();
    void m_buttomPaint_clicked();
    // Crops under the painted surface; false, with the reason in the status
    // bar and the manual page's buttons as they were, when it could not.
    bool m_buttomCrop_clicked();
    void m_spinBoxThickness_valueChanged(int value);
    void m_buttonComputeCR_clicked();
    void m_checkBox_lineCR_clicked(bool checked);
    void m_singleLayer_clicked(bool checked);
    void m_sliderDepthCR_valueChanged(int value);
    // The depth box typed or stepped: the layer nearest to mm millimetres
    // under the fitted surface, said in the status bar.
    void peelToDepth(double mm);
    void m_sliderCR_sliderMoved(int position);
    void animation1Finished();
    void animation2Finished();
    void m_pushButtonStartMeasuring_clicked();
    void m_comboBoxMeasureUnits_currentIndexChanged(QString value);
    void m_pushButtonClean_CancelMeasuring_clicked();

public:
    // Reformatting operations the dialog calls (QMainWindowTOVIK_reformatting.cpp).
    QDialogCR* dialogCR() const { return m_dialogCR; }
    void resetCurvilinearReformatting();
    // The layers of the automatic and of the temporal mode on the current
    // study's 3D view; false, with the reason in the status bar, when none
    // were built.
    bool cropNewFirstStep();
    bool cropNewSecondStep();
    void exportCR(const std::string& fileName);
    void pickCRPoint();
    // Reads a reformatting state file and rebuilds its layers on the current
    // study's 3D view; a file that is missing, empty or not a whole state is
    // refused with an "Alert" and changes nothing.
    void loadCRFile();
    void updateCRButtons();
    void setPlaneMouseToolsEnabled(bool enabled);
    // The last measured distance in the chosen unit, and its computation
    // once the second point is taken.
    QString getMeasureText();
    void computeMarkPointsDistance();
    // The distance of the two mark points, in the chosen unit, into the
    // dialog's result field.
    void updateMeasureFromMarkPoints();

public slots:
    // Steps the slice slider of plane (0 axial, 1 sagittal, 2 coronal) by
    // delta; the 2D views' wheel calls it.
    void stepSlice(int plane, int delta);

private slots:
    // Slices, animation, repaint, voxel order.
    void on_m_pushButtonPlay_clicked();
    void on_m_pushButtonPause_clicked();
    void on_m_pushButtonNext_clicked();
    void on_m_pushButtonBack_clicked();
    void on_m_pushButtonFirst_clicked();
    void on_m_pushButtonLast_clicked();
    void updateCursorScreen();
    void updateValueSliderfromCursor2D();
    // The cursor switched on: the shared cursor onto the three sliders'
    // slices.
    void placeCursorOnSliders(bool on);
    void on_m_sliderAxialSlice_sliderPressed();
    void on_m_sliderSagitalSlice_sliderPressed();
    void on_m_sliderCoronalSlice_sliderPressed();
    void on_m_pushButtonResetSlices_clicked();
    void on_m_sliderAxialSlice_valueChanged(int value);
    void on_m_sliderSagitalSlice_valueChanged(int value);
    void on_m_sliderCoronalSlice_valueChanged(int value);
    void on_m_radioButtonRadiological_clicked();
    void on_m_radioButtonNeurological_clicked();
    void updateVoxelOrder(int id);

    // Clipping.
    void on_m_sliderClipXRight_valueChanged(int value);
    void on_m_sliderClipXLeft_valueChanged(int value);
    void on_m_sliderClipYBottom_valueChanged(int value);
    void on_m_sliderClipYTop_valueChanged(int value);
    void on_m_sliderClipZBack_valueChanged(int value);
    void on_m_sliderClipZFront_valueChanged(int value);
    void on_m_spinBoxXLeftClipping_valueChanged(int value);
    void on_m_spinBoxXRightClipping_valueChanged(int value);
    void on_m_spinBoxYBottomClipping_valueChanged(int value);
    void on_m_spinBoxYTopClipping_valueChanged(int value);
    void on_m_spinBoxZBackClipping_valueChanged(int value);
    void on_m_spinBoxZFrontClipping_valueChanged(int value);
    void updateClipping3D(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack, float fZFront);
    void on_m_checkBoxSynchronizeWithClipping_clicked();

    // Reformatting and measuring.
    void m_spinBoxDepthCR_valueChanged(double arg1);
    void releaseMousefromWidget();

    // View tools.
    void on_m_pushButton_FT_clicked();
    void setSaveImageToFileIntoWidget(QString fileName);
    void on_m_horizontalSliderThreshold_valueChanged(int value);
    void on_m_checkBoxEnableThreshold_stateChanged(int arg1);
    void on_m_pushButtonSaveImage_clicked();
    void on_m_spinBoxThreshold_valueChanged(int value);
    void on_m_checkBoxCursor_clicked();
    void on_m_checkBox_3DCursorOnSurface_clicked();
    void on_m_checkBox_cortex_toggled(bool checked);
    void on_m_checkbox_MPRSmoothing_clicked();
    void on_m_pushButtonOpenFile_clicked();
    void on_m_pushButtonOpenFile_clicked(bool checked);
    void on_m_pushButtonOpenFile_pressed();
    void on_m_pushButtonOpenFile_released();

    // Reset.
    void on_m_pushButtonCloseAll_clicked();

    // Tool state of the current tab.
    void updateValuesComponents(int index);

    // Mouse tools, focus, extra-tools panel.
    void on_m_pushButtonResetMouseTools3D_clicked();
    void on_m_pushButtonResetMouseTools2D_clicked();
    void on_m_radioButtonMouseRotationPlane2D_clicked();
    void on_m_radioButtonMouseMovePlane2D_clicked();
    void idGroupMouseTools2D(int id);
    void lastFocusWidget(int view);
    void on_m_tabWidgetExtraTools_tabBarClicked(int index);

    // Transfer function of the current study.
    void updateTransferTexture(unsigned char* data);

    // Open actions and status bar.
    void on_actionOpen_File_triggered();
    void on_actionOpen_Files_triggered();
    void on_m_button_nifti_clicked();
    void cleanStatusBar();
    void progressStatusForced();

    // Registration.
    void registerWindow(int ref_window_index, int float_window_index);
    void on_m_pushButtonRegister_clicked();
    void on_m_pushButtonLoadRegister_clicked();
    void on_m_pushButtonSaveRegister_clicked();
    void updateCursorScreenReg();
    void on_m_tabWidget_reg_currentChanged(int index);
    void on_m_horizontalSliderBlender_valueChanged(int value);
    void on_m_pushButtonRegisterLandmark1_clicked();
    void on_m_pushButtonRegisterLandmark2_clicked();

protected:
    // Both keep the reformatting dialog docked beside the tool tab.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The dialog's room in the layout follows the dialog's own show and hide.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The form's size where the primary screen's available area holds it
    // (with the window's frame), otherwise that area; centred on it.
    void placeOnScreen();
    // Open File and Open NIfTI: the same steps, the flag tells the study
    // model which import to use.
    void openSingleFile(bool isNifti);
    // While a volume is read: says in the status bar that `action` is held
    // until it is open, and returns true.
    bool holdWhileImporting(const QString& action);
    // Reads path on a thread of its own (ModelAcquisitionSet::readVolume);
    // finishImport hands the volume to the study model on this thread.
    // source: a ModelAcquisitionSet::Source value.
    void startImport(const QString& path, bool isNifti, int source);
    void finishImport();
    // Refuses a third study with an information box; true when refused.
    bool refuseThirdStudy();
    // The one-time hint about the loading order (until switched off).
    void showLoadingHint();
    // Shows an import failure: the error text on standard error, an
    // "Alert" box that names the path and the reason in plain words
    // (ModelAcquisitionSet::describeLoadFailure; `source` is one of its
    // Source values), and the status text given.
    void reportLoadFailure(const QString& path, const std::exception& error, int source, const QString& statusText);
    // After a successful open: what the import changed or assumed in the
    // volume it made of `path` (its importNotes), in an "Information" box;
    // nothing when it made none.
    void reportImportNotes(const QString& path);
    // Shows that memory ran out (text from tovikOutOfMemoryText) in an
    // "Alert", once the failed work has unwound and let its memory go; one
    // such Alert at a time, later reports only on standard error while it
    // is up. The window's receiver of reportOutOfMemory.
    void showOutOfMemory(const QString& text);
    // An open of `path` that ran out of memory: nothing was added; the
    // status text given, and the Alert.
    void reportLoadOutOfMemory(const QString& path, const std::bad_alloc& failure, const QString& statusText);
    // Tells the study model the driver's largest 3D texture once, so that a
    // volume the views could not show is refused before its tab is made.
    void tellStudyModelTextureLimit();
    // Links in the shared context the programs a new study tab's views take
    // by their first frames, once (the cache keeps them), while this thread
    // would otherwise wait for the import.
    void linkStudyViewPrograms();
    // A message of the window's own actions. One shown while the clean-up
    // of a load or registration message is pending is kept: that clean-up
    // then hides only the progress bar.
    void setStatus(const QString& text);
    // Starts the clean-up of the message just shown (two seconds later).
    void startStatusCleanUp();
    // Says in the status bar which threshold a new head surface was built
    // at (and that it was taken from the volume), or shows a refusal in a
    // warning box; false for a refusal.
    bool reportHeadSurface(const HeadSurfaceBuilder::HeadSurface& built);
    // Runs a long reformatting step: the status bar names it with the bar
    // as a busy indicator and the cursor waits until it ends; the status
    // then gives the number of layers, or `refusal` when the step returns
    // false. Returns what the step returned.
    bool runBusy(const QString& text, const std::function<bool()>& work, const QString& refusal);
    // The bar as a busy indicator while a dialog is open, with its text.
    void showBusy(const QString& text);
    // The text of an open action that loaded nothing, with an empty bar.
    void showNotLoaded(const QString& text);

    // Enables the tools that need a study (and the registration buttons).
    void setViewToolsEnabled(bool enabled);
    // Ranges and start values of the shared controls for the tab just built
    // and made current.
    void setupControlsForCurrentTab();
    // The threshold controls of a new study tab: at the volume's noise
    // threshold (its background's noise floor from the load, 0 for a clean
    // background), switched on when that is above 0 and said in the status
    // bar; 0 and off on a "Reg" tab.
    void setupThresholdControls(const tovikAcquisition& volume, bool studyTab);
    // Says again, once, what the last study tab's set-up said, so that the
    // load's own status texts and their clean-up do not hide it.
    void sayStudySetupStatus();
    // The volume of the current tab: the study's, or the reference volume on
    // a "Reg" tab; null when there is none.
    tovikAcquisition* currentTabVolume() const;
    tovikAcquisition* currentRegistrationTabVolume() const;
    // The hidden reformatting dialog (construction step of the window).
    void createReformattingDialog();
    // The dialog's right edge on the tool tab's left edge, their tops level.
    void keepReformattingDialogDocked();
    void enableReformattingDialog();
    // Reformatting dialog controls of a freshly set-up tab.
    void setupReformattingControls(int dimZ, bool firstTab, double sx, double sy, double sz);
    void setCRSliceControlsEnabled(bool enabled);
    // The measuring group's tool tip (and, with the dialog shown, the status
    // bar) says why it is greyed.
    void explainMeasuring();
    QString m_measureToolTip;
    // The measured points and their label on the current study tab's views.
    void setOverlayTextInCurrentTab(const QList<vmath::Vector3f>& points, const QString& text);
    // A measured point taken at the shared cursor (the 2D views' right
    // button while measuring); the second one ends the measurement.
    void takeMeasurePoint();
    // The 3D view of the first study tab (the manual crop acts on it).
    QWidgetOpenGL3D* firstStudyView3D() const;
    void resetClippingSpinBoxes();
    // Keeps the window and level of the tab that had them and gives the tab
    // at index its own (when it had any); storeWindowLevel only keeps them.
    void switchWindowLevelTab(int index);
    void storeWindowLevel();
    // The radio buttons and the shared voxel order follow the order the
    // current tab's views show.
    void showVoxelOrderOfCurrentTab();

    // Registration (QMainWindowTOVIK_registration.cpp).
    QMessageBox::StandardButton alert(const QString& text);
    // A message box over the window, or the message shower set for tests.
    QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
    // The register action's steps once its refusals are passed: the
    // progress dialog, the registration entry, the "Reg" tab and the run.
    void registerCheckedStudies();
    // The "Reg" tab at raw index count over a registration entry's renderers
    // (3D, sagittal, coronal, axial), made current, its 3D view's first
    // initialisation run with listener, which is then cleared.
    // Returns the failure of the run (the engine's text), empty when it
    // ran; a failed run leaves the tab unconnected for
    // removeFailedRegistrationTab.
    QString buildRegistrationTab(const std::vector<tovikAbstractRender*>& renderers, int count,
                                 RegistrationListener* listener);
    // What the two studies at these tabs lack for the engine, in the
    // user's words naming the study; empty when they can be registered.
    QString registrationNeeds(int reference, int floating) const;
    // A failure the engine reported, in the user's words.
    static QString registrationFailureInWords(const QString& engineText, const QString& referenceName,
                                              const QString& floatingName);
    // Takes out the "Reg" tab at raw index count and its entry after a
    // failed run, and every trace of a registration with them.
    void removeFailedRegistrationTab(int count, ModelAcquisition* entry);
    // The pages, frames and per-tab records from raw tab index count on go.
    void dropTabPagesFrom(int count);
    // An armed landmark pick or measurement ends before a registration.
    void cancelPicking();
    void armLandmark(int which);
    void setMeasuringMode(bool toolsEnabled);
    // The window/level ramp of m_ftWindow in the volume's own values, for
    // the 2D overlay (tovikControl::displayStd and displayMean); nothing
    // without a volume.
    void showWindowInValues(const tovikAcquisition* volume);
    // The cursor box as it was when a measurement or landmark pick locked
    // the tools, given back when they are released.
    bool m_pickingToolsLocked = false;
    bool m_cursorBoxBeforePicking = false;
    enum class MatrixSave { Saved, Cancelled, Failed, NoRegistration };
    MatrixSave saveRegistrationMatrix();
    // Closing the window: true when nothing would be lost or the user said
    // so; an unsaved registration's matrix is offered for saving first.
    bool mayQuit();
    // The last refusal of a typed number shown in the status bar.
    QString m_typedRefusal;
    // A tab's controls are being set up from its records, not moved by the
    // user.
    bool m_settingUpControls = false;
    // The registration's matrix is in a file (saved, or loaded from one).
    bool m_matrixSaved = false;
    // After a matrix was loaded: an "Alert" naming the file's frame when the
    // matrix puts most of the floating study outside the reference study.
    void warnWhenMatrixMapsOutside(const float matrix[16], int referenceTab, int floatingTab);

    // A new tab page (not yet added) whose frame holds views in order, with
    // a zeroed record of each kind for the tab; given no views, its frame
    // stays hidden until placeTabViews puts them in.
    QWidget* createTabPage(std::initializer_list<QWidget*> views);
    // Puts views in order into the frame of the tab page made last, then
    // shows the frame and, into it, the views, the first one last.
    void placeTabViews(std::initializer_list<QWidget*> views);
    // Gives the frame around a view the focus border, or the clear border of
    // the same width that every other view has.
    static void markViewFrame(QWidget* view, bool focused);
    // The 3D view of a new study over its 3D renderer, appended to m_views3D;
    // returns the widget for the tab's frame.
    QWidget* createStudyView3D(tovikAbstractRender* renderer);
    // The connections of study index's 3D view, in the groups a tab makes them.
    enum class StudyViewConnections { Tools, Rendering, Focus, Cursor };
    void connectStudyView3D(int index, StudyViewConnections group);
    void deleteStudyViews3D();
    // A study tab's views, page, records, editor and tab (raw index count,
    // study position index), built on the study's renderers r.
    void buildStudyTab(std::vector<tovikAbstractRender*>& r, int count, int index);
    // Takes out whatever buildStudyTab made of the tab at raw index count
    // (study position index) before it failed: no view is left on the
    // study's renderers.
    void removeUnfinishedStudyTab(int count, int index);
    // The volume shown by the study at position k among study tabs; null
    // outside them.
    tovikAcquisition* studyVolume(int k) const;

    // Slices, clipping, view and mouse tools (QMainWindowTOVIK_views.cpp).
    // The views of the current study tab: null on a "Reg" tab, without a tab,
    // and for the 3D view in a build without its widget.
    QWidgetOpenGL2D* currentStudyView2D(int plane) const;
    QWidgetOpenGL3D* currentStudyView3D() const;
    // The views of the current "Reg" tab: null on a study tab.
    QWidgetOpenGLRegistration2D* currentRegistrationView2D(int plane) const;
    QWidgetOpenGLRegistration3D* currentRegistrationView3D() const;
    // The 3D view's first initialisation through the runner, with the
    // listener, which the renderer no longer holds afterwards. Returns the
    // failure's text (thrown, or the outcome the renderer reports), empty
    // when the run gave a result.
    QString runRegistration(QWidgetOpenGLRegistration3D* view, RegistrationListener* listener);
    QWidget* currentStudyView3DWidget() const;
    void repaintCurrentView3D();
    void setCurrentView3DClipping(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront);
    void setCurrentView3DThresholdEnabled(bool enabled);
    void setCurrentView3DThreshold(int level);
    // The current tab's 3D view's frame to fileName; reason is emptied when
    // it was saved and says what failed otherwise.
    void saveCurrentView3DImage(const QString& fileName, QString& reason);
    void resetCurrentView3DTransformation();
    // The slice slider of plane 0 axial, 1 sagittal, 2 coronal; null for
    // another plane.
    QSlider* sliceSlider(int plane) const;
    QSlider* clipSlider(tovikClipBound bound) const;
    QSpinBox* clipSpinBox(tovikClipBound bound) const;
    // A slice slider's and a clipping slider's change: coupling, views,
    // the tab's record, spin box, repaint.
    void moveSlice(int plane, int slice);
    // The reference study's tab while a registration exists: its slices
    // follow the registration's tab, its slice controls are locked.
    bool sliceControlsLocked() const;
    // With the cursor shown, the shared cursor onto the slice of a plane of
    // the current tab (unless it lies in it already), so that the views,
    // which follow the cursor, show that slice.
    void moveCursorToSlice(int plane, int slice);
    void moveClipBound(tovikClipBound bound, int value);
    // "Sync with Clip 3D" ticked and not held off (while its own click
    // resets the box).
    bool slicesCoupledToClipping() const;
    // Keeps the bound's pair in order and sends the box to the 3D view.
    void processClipBound(tovikClipBound bound);
    // Any clipping slider away from its limit.
    bool isClippingActive() const;
    // The transfer-function editor of the current study tab; null on a "Reg"
    // tab.
    GradientEditor* currentStudyEditor() const;
    void applyWindowTransferFunction();
    void applyCortexTransferFunction();
    // m_ftWindow's curve into an editor, its tables marked as the curve's.
    void applyCurveToEditor(GradientEditor* editor);
    // The editor's colour curves are m_ftWindow's window/level ramp.
    bool editorDrawsWindowRamp(GradientEditor* editor) const;
    // Cortical enhancement off: the study gets back the curves it drew
    // before it was switched on, and the overlay its labels.
    void endCortexMode();
    void setMouseTools2DEnabled(bool enabled);
    void setCRButtonsEnabled(bool enabled);
    // A painted surface is there and not cropped yet.
    static bool cropAvailable();
    // The depth slider over the layers just built, the box at its layer.
    void showPeelDepthRange();
    // The animation buttons on a tab whose slices the registration sets:
    // nothing moves, the status bar says why; false elsewhere.
    bool refuseLockedSliceStep();
    // The depth box's range and steps: the slider's, in millimetres.
    void fitDepthBoxToSlider();
    void resetPlaneMouseTools();
    void resetMouseTools2DInCurrentTab();
    // Unchecks a button of the exclusive 2D tool group.
    void uncheckMouseTool2D(QAbstractButton* button);
    // Unchecks the group's checked tool, if any, and tells the group's slot
    // that no tool is chosen (-1).
    void clearMouseTool2D();

    FTWindow m_ftWindow;
    // True while the window puts a curve of its own into an editor: the
    // tables it emits then are not the user's edits.
    bool m_applyingCurve = false;
    // The curves the cortical enhancement replaced, in the editor they
    // belong to, and whether they were the window/level ramp.
    struct CurvesBeforeCortex {
        GradientEditor* editor = nullptr;
        tovikTransferCurves curves;
        bool rampDrawn = false;
    };
    CurvesBeforeCortex m_beforeCortex;
    QList<vmath::Vector3f> m_measurePoints;
    bool m_landmarkReferenceSet = false;
    bool m_landmarkFloatingSet = false;
    int m_landmarkPicking = 1;
    int m_measureTabIndex = -1;
    QDialogCR* m_dialogCR = nullptr;
    // The dialog's room in the window's layout, shown while the dialog is:
    // the study tabs give it their width, so the dialog lies over no view.
    QWidget* m_dialogRoom = nullptr;
    QList<TabClipState> m_tabClipStates;
    QList<TabThresholdState> m_tabThresholdStates;
    QList<TabSliceState> m_tabSliceStates;
    QList<TabWindowState> m_tabWindowStates;
    // The raw index of the tab whose window and level m_ftWindow holds.
    int m_windowLevelTab = -1;
    int m_focusedView = -1;
    bool m_couplingSuspended = false;
    QList<QWidgetOpenGL3D*> m_views3D;
    QList<QWidgetOpenGL2D*> m_viewsAxial;
    QList<QWidgetOpenGL2D*> m_viewsSagittal;
    QList<QWidgetOpenGL2D*> m_viewsCoronal;
    QList<QWidgetOpenGLRegistration3D*> m_viewsRegistration3D;
    QList<QWidgetOpenGLRegistration2D*> m_viewsRegistrationAxial;
    QList<QWidgetOpenGLRegistration2D*> m_viewsRegistrationSagittal;
    QList<QWidgetOpenGLRegistration2D*> m_viewsRegistrationCoronal;
    Ui::QMainWindowTOVIK* ui = nullptr;
    QGLFormat m_glFormat;
    QButtonGroup* m_groupMouseTools3D = nullptr;
    QButtonGroup* m_groupMouseTools2D = nullptr;
    QButtonGroup* m_groupVoxelOrder = nullptr;
    tovikContext* m_context = nullptr;
    ModelAcquisitionSet* m_studyModel = nullptr;
    std::vector<QMenu*> m_menusTF;
    std::vector<QFrameContentWindow*> m_frameContents;
    std::vector<GradientEditor*> m_gradientEditors;
    QList<QWidget*> m_tabPages;
    QTimer* m_timerAnimation = nullptr;
    QTimer* m_timerProgress = nullptr;
    QTimer* m_timerStatus = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    int m_statusElapsed = 0;
    bool m_statusKept = false; // a later message outlives the pending clean-up
    QString m_studySetupStatus; // what the last study tab's set-up said, until the load says it again
    int m_statusSeconds = 2;
    int m_measurePointCount = 0;
    QString m_measureUnit = "mm.";
    float m_measureDistance = 0;
    QString m_measureText;
    QPropertyAnimation* m_animationShow = nullptr;
    QPropertyAnimation* m_animationHide = nullptr;
    bool m_stateHideFirstMessage = false;
    QPointer<QMessageBox> m_outOfMemoryAlert; // the out-of-memory Alert while it is up
    tovikStudyImport* m_import = nullptr; // the volume being read, until finishImport
    QString m_importPath;
    int m_importSource = 0;
    bool m_studyProgramsLinked = false; // linkStudyViewPrograms has run
    std::atomic<bool> m_closing{false}; // the window goes: an import still running stops
    tovikImportProgressReceiver m_importProgress; // handed to each import, called on its thread

    PathChooser m_chooseFile;
    PathChooser m_chooseDirectory;
    MessageShower m_showMessage;
    SavePathChooser m_chooseSaveFile;
    ProgramStarter m_startProgram;
    QStringList m_restartArguments;
    std::function<void()> m_quitProgram;
    RegistrationRunner m_runRegistration;
};

#endif
