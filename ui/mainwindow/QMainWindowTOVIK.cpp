// Construction, the start-up state file and closing of the main window.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "ModelAcquisitionSet.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "WindowRegistry.h"
#include "tovikAtomicFile.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikGLStartup.h"
#include "tovikImportProgress.h"
#include "tovikInterfaceFont.h"
#include "tovikOutOfMemory.h"
#include "tovikStudyImport.h"
#include "tovikRegularFile.h"
#include "tovikWindowPlacement.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <stdexcept>
#include <sstream>

tovikTypedNumberReport QMainWindowTOVIK::typedNumberReport()
{
    tovikTypedNumberReport report;
    report.refused = [this](const QString& text) {
        setStatus(text);
        m_typedRefusal = text;
    };
    report.taken = [this](const QString& stale) {
        const QString shown = stale.isEmpty() ? m_typedRefusal : stale;
        if (!shown.isEmpty() && m_statusLabel->text() == shown)
            setStatus(QString());
        if (stale.isEmpty() || stale == m_typedRefusal)
            m_typedRefusal.clear();
    };
    report.said = [this](const QString& text) { setStatus(text); };
    return report;
}

QMainWindowTOVIK::QMainWindowTOVIK(QWidget* parent) : QMainWindow(parent), ui(new Ui::QMainWindowTOVIK)
{
    // Each GL view is a native window, and so are the widgets that hold it.
    // Their siblings (the tool frames, the bars, the splitters' handles) are
    // not made native as well: each native window is one more for the X
    // server to create, map, expose and be asked about, and none of them
    // lies over a view.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    tovikAddInterfaceFont();

    m_focusedView = -1;
    m_statusElapsed = 0;
    m_statusSeconds = 2;

    checkCurrentSystemProfile();
    setGLFormat(m_glFormat);
    checkNewFormatProfile(m_glFormat);

    ui->setupUi(this);
    placeOnScreen();
    // A number typed into a box takes effect when the box is left or Return
    // is pressed, whole, not digit by digit: "150" would pass through 1 and
    // 15 first, and the coupling of slices and clipping would act on those.
    for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{
             ui->m_spinBoxAxialSlice, ui->m_spinBoxSagitalSlice, ui->m_spinBoxCoronalSlice, ui->m_spinBoxXLeftClipping,
             ui->m_spinBoxXRightClipping, ui->m_spinBoxYBottomClipping, ui->m_spinBoxYTopClipping,
             ui->m_spinBoxZBackClipping, ui->m_spinBoxZFrontClipping, ui->m_spinBoxThreshold, ui->m_spinBoxBlender})
        tovikTypedNumber::attach(box, typedNumberReport());
    m_restartArguments = QCoreApplication::arguments().mid(1);

    m_measurePointCount = 0;
    m_measureDistance = 0;
    m_measureUnit = "mm.";
    m_measureText.clear();
    m_measurePoints.clear();
    m_measureTabIndex = -1;

    // Never shown: it only holds the context every view shares, so it lives
    // as long as any view.
    m_context = new tovikContext(m_glFormat, nullptr, nullptr, Qt::WindowFlags());
    m_context->setEnabled(false);

    WindowRegistry* registry = WindowRegistry::instance();
    registry->setMainWindow(this);
    m_studyModel = ModelAcquisitionSet::instance();
    // Every entry the study model stores gets its tab here, the model
    // holding no pointer to this window. The window made last is the one
    // the studies belong to (as the registry says): a window made before it
    // builds no tabs on the new studies' renderers, which the new window
    // releases when it goes.
    disconnect(registry, &WindowRegistry::windowRequested, nullptr, nullptr);
    connect(registry, &WindowRegistry::windowRequested, this, &QMainWindowTOVIK::addStudyTab);
    // Where this window's imports report how far they have come, from the
    // thread they run on (startImport hands it to each); the shared state is
    // written on this one, where the forced progress display
    // (progressStatusForced) reads it. A window that goes stops an import
    // still running at its next file or block. Made once, never changed: the
    // import thread reads it while it runs, and the window's end waits for
    // that thread before anything of the window goes.
    m_importProgress = [this](const std::string& text, float value) {
        if (m_closing)
            throw std::runtime_error("QMainWindowTOVIK -> The window was closed while the volume was read.");
        if (QThread::currentThread() == thread()) {
            tovikControl::progressText = text;
            tovikControl::progressValue = value;
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, text, value]() {
                tovikControl::progressText = text;
                tovikControl::progressValue = value;
                // The bar follows each file; the progress timer keeps the
                // text and the bar up between the files.
                if (m_timerProgress->isActive())
                    progressStatusForced();
            },
            Qt::QueuedConnection);
    };

    // Memory that runs out below the window's actions (a view's set-up, a
    // texture upload, an event handler) is said in an Alert.
    setOutOfMemoryReceiver([this](const std::string& text) { showOutOfMemory(QString::fromStdString(text)); });

    m_groupMouseTools3D = new QButtonGroup();
    m_groupMouseTools3D->addButton(ui->m_radioButtonMouseRotation3D);
    m_groupMouseTools3D->addButton(ui->m_radioButtonMouseScale3D);
    m_groupMouseTools3D->addButton(ui->m_radioButtonMouseMove3D);

    m_groupMouseTools2D = new QButtonGroup();
    m_groupMouseTools2D->addButton(ui->m_radioButtonMouseRotation2D);
    m_groupMouseTools2D->addButton(ui->m_radioButtonMouseScale2D);
    m_groupMouseTools2D->addButton(ui->m_radioButtonMouseMove2D);
    m_groupMouseTools2D->addButton(ui->m_radioButtonMouseRotationPlane2D);
    m_groupMouseTools2D->addButton(ui->m_radioButtonMouseMovePlane2D);
    connect(m_groupMouseTools2D, SIGNAL(buttonClicked(int)), this, SLOT(idGroupMouseTools2D(int)));

    m_groupVoxelOrder = new QButtonGroup();
    m_groupVoxelOrder->addButton(ui->m_radioButtonRadiological);
    m_groupVoxelOrder->addButton(ui->m_radioButtonNeurological);

    // "Viewer Tools" stays selected once the "Layout" page is gone.
    ui->m_tabWidgetTools->setCurrentIndex(3);
    ui->m_tabWidgetTools->removeTab(0);

    ui->m_pushButtonSavePreferences->hide();
    ui->m_pushButtonPrint->hide();
    ui->m_frame->hide();
    ui->m_frame_create_widgets_not_visibles->hide();

    connect(ui->m_spinBoxAxialSlice, SIGNAL(valueChanged(int)), ui->m_sliderAxialSlice, SLOT(setValue(int)));
    // Before any view's own connection to the box.
    connect(ui->m_checkBoxCursor, SIGNAL(toggled(bool)), this, SLOT(placeCursorOnSliders(bool)));
    connect(ui->m_spinBoxSagitalSlice, SIGNAL(valueChanged(int)), ui->m_sliderSagitalSlice, SLOT(setValue(int)));
    connect(ui->m_spinBoxCoronalSlice, SIGNAL(valueChanged(int)), ui->m_sliderCoronalSlice, SLOT(setValue(int)));
    connect(ui->m_horizontalSliderBlender, SIGNAL(valueChanged(int)), ui->m_spinBoxBlender, SLOT(setValue(int)));
    connect(ui->m_spinBoxBlender, SIGNAL(valueChanged(int)), ui->m_horizontalSliderBlender, SLOT(setValue(int)));
    connect(m_groupVoxelOrder, SIGNAL(buttonClicked(int)), this, SLOT(updateVoxelOrder(int)));
    // The form starts the blending box at 0 and its slider at 50, the
    // factor the registration views start with: the box shows the slider's.
    ui->m_spinBoxBlender->setValue(ui->m_horizontalSliderBlender->value());

    m_timerAnimation = new QTimer(this);
    m_timerStatus = new QTimer(this);
    m_timerProgress = new QTimer(this);
    connect(m_timerAnimation, SIGNAL(timeout()), this, SLOT(on_m_pushButtonNext_clicked()));
    connect(m_timerStatus, SIGNAL(timeout()), this, SLOT(cleanStatusBar()));
    connect(m_timerProgress, SIGNAL(timeout()), this, SLOT(progressStatusForced()));

    ui->m_statusBar->adjustSize();
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->hide();
    m_statusLabel = new QLabel(this);
    ui->m_statusBar->addPermanentWidget(m_statusLabel, 0);
    ui->m_statusBar->addPermanentWidget(m_progressBar, 0);

    createReformattingDialog();

    m_stateHideFirstMessage = false;

    m_chooseFile = [this](const QString& caption, const QString& folder) {
        return QFileDialog::getOpenFileName(this, caption, folder);
    };
    m_chooseDirectory = [this](const QString& caption, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, caption, folder,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
}

QGLWidget* QMainWindowTOVIK::sharedContext() const
{
    return m_context;
}

void QMainWindowTOVIK::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The frame is not known before the window is shown: the style's title
    // bar and borders stand in for it.
    const int borders = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QSize frame(borders, style()->pixelMetric(QStyle::PM_TitleBarHeight) + borders);
    setGeometry(tovikPlaceWindow(size(), screen->availableGeometry(), frame));
}

QMainWindowTOVIK::~QMainWindowTOVIK()
{
    // A volume still being read is given up; its thread ends first.
    m_closing = true;
    delete m_import;
    m_import = nullptr;
    // The study model's entries are this window's tabs.
    const bool ownsStudies = WindowRegistry::instance()->getMainWindow() == this;
    if (ownsStudies) {
        WindowRegistry::instance()->setMainWindow(nullptr);
        setOutOfMemoryReceiver(nullptr);
    }
    // The views go before the hidden widget that holds their shared context.
    deleteStudyViews3D();
    for (const QList<QWidgetOpenGL2D*>* views : {&m_viewsAxial, &m_viewsSagittal, &m_viewsCoronal})
        for (QWidgetOpenGL2D* view : *views)
            delete view;
    for (QWidgetOpenGLRegistration3D* view : m_viewsRegistration3D)
        delete view;
    for (const QList<QWidgetOpenGLRegistration2D*>* views :
         {&m_viewsRegistrationAxial, &m_viewsRegistrationSagittal, &m_viewsRegistrationCoronal})
        for (QWidgetOpenGLRegistration2D* view : *views)
            delete view;
    // The studies go with their views, their textures while the group they
    // were made in is still there.
    if (ownsStudies) {
        const bool current = m_context->isValid();
        if (current)
            m_context->makeCurrent();
        m_studyModel->closeStudies();
        if (current)
            m_context->doneCurrent();
    }
    delete m_context;
    delete m_groupMouseTools3D;
    delete m_groupMouseTools2D;
    delete m_groupVoxelOrder;
    delete ui;
}

QString QMainWindowTOVIK::splashStatePath()
{
    return QDir::currentPath() + "/state_splash.txt";
}

int QMainWindowTOVIK::readSplashState()
{
    const QString path = splashStatePath();
    // Read only as a regular file: a pipe of that name would hold the start.
    std::string text;
    std::string problem;
    if (!tovikReadWholeFile(path.toStdString(), 4096, text, problem)) {
        // No file before the first start; one that exists but cannot be
        // read is worth a word.
        if (problem != "the file does not exist")
            std::cerr << "QMainWindowTOVIK::readSplashState -> Can't read " << path.toStdString() << ": " << problem
                      << std::endl;
        return 0;
    }
    std::istringstream file(text);
    int value = 0;
    if (!(file >> value)) {
        std::cerr << "QMainWindowTOVIK::readSplashState -> No start-up state in " << path.toStdString() << std::endl;
        return 0;
    }
    bool hide = false;
    if (file >> hide)
        m_stateHideFirstMessage = hide;
    std::cout << "m_stateHideFirstMessage: " << (m_stateHideFirstMessage ? 1 : 0) << std::endl;
    return value;
}

void QMainWindowTOVIK::writeSplashState(int value)
{
    const QString path = splashStatePath();
    // Whole or not at all, and never onto what is not a regular file.
    tovikAtomicFile file(path.toStdString());
    file.stream() << value << "\n" << (m_stateHideFirstMessage ? 1 : 0);
    if (!file.commit())
        std::cerr << "QMainWindowTOVIK::writeSplashState -> Can't write " << path.toStdString() << ": "
                  << file.errorString() << std::endl;
}

void QMainWindowTOVIK::closeEvent(QCloseEvent* event)
{
    // An unsaved registration is offered for saving first, as Reset does;
    // Cancel keeps the program open.
    if (!mayQuit()) {
        event->ignore();
        return;
    }
    writeSplashState(0);
    event->accept();
}
