// The registration actions of the main window under Xvfb, on two small
// synthetic studies: the refusals of register, save and load, the matrix
// file's loader refusing what is not a whole matrix, landmark picking, and
// Reset with its new process behind a starter; the shared controls per tab,
// the transfer-function menu and the noise-threshold switch. Message boxes
// and file dialogs go through the window's seams, so no test waits on a
// modal box.
#include "GradientEditor.h"
#include "ModelAcquisition.h"
#include "ModelAcquisitionSet.h"
#include "WindowRegistry.h"
#include "QCheckedTabWidget.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikAcquisition.h"
#include "tovikTextureManager.h"
#include "tovikControl.h"
#include "tovikPosixFileFaults.h"
#include "tovikRampVolume.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikTransferFunction.h"
#include "tovikRegistrationMatrixFile.h"
#include "tovikRenderRegistration3D.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "tovikRenderRegistration2D.h"
#include "tovikTextItem.h"
#include "tovikTextRenderer.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An MR volume of the given size and spacing whose samples rise by 10
// along x.
tovikAcquisition* makeVolume(std::uint16_t dx, std::uint16_t dy, std::uint16_t dz, double sx, double sy, double sz)
{
    const std::uint16_t dims[3] = {dx, dy, dz};
    const double spacing[3] = {sx, sy, sz};
    return tovikRampVolume(dims, spacing, 10);
}

void resetRegistrationState()
{
    tovikControl::registrationDone = false;
    tovikControl::registrationMatrixLoaded = false;
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
    tovikControl::noiseThreshold = 0;
    tovikControl::referenceNoiseThreshold = 0;
    tovikControl::landmarkSelection = false;
    tovikControl::measuringMode = false;
    tovikControl::landmarkReference = vmath::Vector3f(0, 0, 0);
    tovikControl::landmarkFloating = vmath::Vector3f(0, 0, 0);
}

struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// A window in a folder of its own with two studies open, the boxes, file
// dialogs and Reset's process start recorded.
struct RegistrationWindow {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;

    QList<Message> messages;
    QList<QString> rendererAlerts; // the registration renderer's own boxes
    QMessageBox::StandardButton answer = QMessageBox::Ok; // for questions
    QString openPath, savePath;
    QString savedCaption, savedFilter;
    bool startResult = true;
    QList<QPair<QString, QStringList>> started;
    int quits = 0;

    explicit RegistrationWindow(tovikAcquisition* first = makeVolume(24, 20, 16, 1, 1, 1),
                                tovikAcquisition* second = makeVolume(20, 20, 12, 1.2, 1.2, 1.5))
    {
        QDir::setCurrent(dir.path());
        QFile state(dir.filePath("state_splash.txt"));
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
        state.close();
        ModelAcquisitionSet::instance()->entries.clear();
        resetRegistrationState();
        tovikRenderRegistration3D::setAlertHandler([this](const QString& text) { rendererAlerts.append(text); });
        testing::internal::CaptureStdout();
        window.reset(new QMainWindowTOVIK);
        ui = window->form();
        window->setMessageShower([this](QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            messages.append({icon, title, text});
            return icon == QMessageBox::Question ? answer : QMessageBox::Ok;
        });
        window->setFileChooser([this](const QString&, const QString&) { return openPath; });
        window->setSaveFileChooser([this](const QString& caption, const QString&, const QString& filter) {
            savedCaption = caption;
            savedFilter = filter;
            return savePath;
        });
        window->setProgramStarter(
            [this](const QString& program, const QStringList& arguments) {
                started.append({program, arguments});
                return startResult;
            },
            [this]() { ++quits; });
        window->resize(1200, 900);
        window->show();
        ModelAcquisitionSet::instance()->openStudy(first);
        ModelAcquisitionSet::instance()->openStudy(second);
        testing::internal::GetCapturedStdout();
        if (!QTest::qWaitForWindowExposed(window.get()))
            ADD_FAILURE() << "window not exposed";
    }
    ~RegistrationWindow()
    {
        window.reset();
        tovikRenderRegistration3D::setAlertHandler(nullptr);
        resetRegistrationState();
        QDir::setCurrent(previous);
    }
    QCheckedTabWidget* tabs() const { return ui->m_tabWidget_reg; }
    void check(int tab, bool on = true) { tabs()->setTabChecked(tabs()->widget(tab), on); }
    // Both study tabs checked and Register pressed, the engine's report
    // kept off the test's output.
    void registerBoth()
    {
        check(0);
        check(1);
        testing::internal::CaptureStdout();
        ui->m_pushButtonRegister->click();
        testing::internal::GetCapturedStdout();
    }
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const std::string& text) const
    {
        tovikFileFaults::writeWhole(path(name).toStdString(), text);
    }
    // A page titled "Reg" standing for a registration's tab, for the
    // actions that only count such tabs.
    void addRegistrationTitledTab() { tabs()->addTab(new QWidget, "Reg"); }
};

// The window (or a widget of it) as the user sees it, to look at, when
// TOVIK_SCREENSHOT_DIR names a folder.
void saveScreenshot(QWidget* widget, const QString& name)
{
    const QByteArray shots = qgetenv("TOVIK_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        widget->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(name + ".png"));
}

const char* const kIdentity = "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n\n0\n\n0\n";

} // namespace

TEST(MainWindowRegistration, RegisterAndLoadNeedExactlyTwoCheckedStudiesAndSaveNeedsARegistration)
{
    RegistrationWindow w;
    ASSERT_EQ(w.tabs()->count(), 2);

    for (int checkedCount : {0, 1}) {
        w.check(0, checkedCount == 1);
        w.messages.clear();
        w.ui->m_pushButtonRegister->click();
        ASSERT_EQ(w.messages.size(), 1);
        EXPECT_EQ(w.messages[0].title, "Alert");
        EXPECT_EQ(w.messages[0].text, "You have to check on 2 tabs to start the Registry.");
        w.ui->m_pushButtonLoadRegister->click();
        EXPECT_EQ(w.lastText(), "You have to check on 2 tabs to load the Registry.");
    }
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_EQ(w.lastText(), "You need to have a registry done.");
    EXPECT_TRUE(w.savedFilter.isEmpty()); // no dialog was opened
    EXPECT_EQ(w.tabs()->count(), 2);
    EXPECT_FALSE(tovikControl::registrationMatrixLoaded);
}

TEST(MainWindowRegistration, ALoadedFileThatIsNotAWholeMatrixChangesNothing)
{
    RegistrationWindow w;
    w.check(0);
    w.check(1);
    tovikControl::registrationMatrix.data[3] = 42; // an earlier value that must stay
    tovikControl::noiseThreshold = 5;
    tovikControl::referenceNoiseThreshold = 6;
    const vmath::Matrix4f before = tovikControl::registrationMatrix;

    w.write("empty.txt", "");
    w.write("blank.txt", "  \n ");
    w.write("short.txt", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 7");
    w.write("singular.txt", "1 0 0 0 1 0 0 0 0 0 1 0 0 0 0 1 7 8");
    w.write("nan.txt", "1 0 0 nan 0 1 0 0 0 0 1 0 0 0 0 1 7 8");
    // The first study's largest sample is 230, the second's 190.
    w.write("level.txt", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 7 191");
    w.write("large.txt", std::string(100000, ' ') + "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 7 8");
    ASSERT_EQ(::mkfifo(w.path("pipe.txt").toUtf8().constData(), 0666), 0);
    const struct {
        QString file;
        const char* text;
    } cases[] = {
        {QString(), "The file was not loaded."},
        {w.path("missing.txt"), "The file is not open."},
        {w.path("empty.txt"), "The file is empty."},
        {w.path("blank.txt"), "The file is not a registration matrix: it holds 0 of the 16 matrix values."},
        {w.path("short.txt"), "The file is not a registration matrix: the threshold level 2 is missing."},
        {w.path("singular.txt"), "The file is not a registration matrix: the matrix cannot be inverted."},
        {w.path("nan.txt"), "The file is not a registration matrix: matrix value 4"},
        {w.path("level.txt"), "its threshold level 2 (191) is above the largest value of the study"},
        // Refused at once, without reading the device or the whole file.
        {"/dev/zero", "The file is not a registration matrix: /dev/zero is not a regular file but a device."},
        {w.path("pipe.txt"), "is not a regular file but a named pipe (FIFO)."},
        {w.path("large.txt"), "The file is not a registration matrix: the file is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        w.openPath = c.file;
        w.messages.clear();
        w.ui->m_pushButtonLoadRegister->click();
        ASSERT_EQ(w.messages.size(), 1) << c.text;
        EXPECT_EQ(w.messages[0].title, "Alert");
        EXPECT_TRUE(w.messages[0].text.contains(c.text)) << w.messages[0].text.toStdString();
        EXPECT_FALSE(tovikControl::registrationMatrixLoaded);
        EXPECT_TRUE(tovikControl::registrationMatrix == before);
        EXPECT_EQ(tovikControl::registrationMatrix.data[3], 42);
        EXPECT_EQ(tovikControl::noiseThreshold, 5);
        EXPECT_EQ(tovikControl::referenceNoiseThreshold, 6);
        EXPECT_EQ(w.tabs()->count(), 2);
    }
}

// A matrix that puts most of the floating study outside the reference is
// loaded, with a word on the file's frame (most often a matrix written by
// hand between world positions).
TEST(MainWindowRegistration, AMatrixMappingTheFloatingStudyMostlyOutsideIsLoadedWithItsFrameNamed)
{
    RegistrationWindow w; // reference 24 x 20 x 16 voxels, floating 20 x 20 x 12
    w.check(0);
    w.check(1);
    // Floating x 0..19 onto reference x 20..39: of a lattice of 16 points
    // along x (at 0.75 + 1.25 k), those with k <= 2 stay below 23.5.
    w.write("shifted.txt", "1 0 0 20 0 1 0 0 0 0 1 0 0 0 0 1 0 0");
    w.openPath = w.path("shifted.txt");
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonLoadRegister->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.messages[0].title, "Alert");
    const QString text = w.messages[0].text;
    EXPECT_TRUE(text.contains(QString("places most of the floating study \"%1\" outside the reference study \"%2\" "
                                      "(18% of its volume falls inside)")
                                  .arg(w.tabs()->tabText(1), w.tabs()->tabText(0))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("takes a voxel index (x, y, z) of the floating study to a voxel index of the reference "
                              "study, both after their reorientation to the LPS frame"))
        << text.toStdString();
    EXPECT_TRUE(tovikControl::registrationMatrixLoaded);
    EXPECT_EQ(tovikControl::registrationMatrix.data[3], 20.0f);
    EXPECT_EQ(w.tabs()->count(), 3);
}

TEST(MainWindowRegistration, SavedMatrixFilesGetTheirSuffixAndAFailedWriteIsReported)
{
    RegistrationWindow w;
    w.addRegistrationTitledTab();
    const float m[16]
        = {0.999847710f, -0.0174524058f, 0, 12.5f, 0.0174524058f, 0.999847710f, 0, -3.25f, 0, 0, 1, 7, 0, 0, 0, 1};
    std::memcpy(tovikControl::registrationMatrix.data, m, sizeof m);
    tovikControl::noiseThreshold = 180;
    tovikControl::referenceNoiseThreshold = 95;

    w.savePath = w.path("matrix");
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_EQ(w.savedFilter, "(*.txt)");
    EXPECT_TRUE(w.messages.isEmpty()) << w.lastText().toStdString();
    const tovikRegistrationMatrixFile::ReadResult saved
        = tovikRegistrationMatrixFile::read(w.path("matrix.txt").toStdString());
    ASSERT_EQ(saved.status, tovikRegistrationMatrixFile::ReadStatus::Read) << saved.reason;
    EXPECT_EQ(std::memcmp(saved.record.matrix, m, sizeof m), 0);
    EXPECT_EQ(saved.record.firstLevel, 180);
    EXPECT_EQ(saved.record.secondLevel, 95);

    // A name with a suffix keeps it.
    w.savePath = w.path("matrix.mat");
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_TRUE(QFile::exists(w.path("matrix.mat")));
    EXPECT_FALSE(QFile::exists(w.path("matrix.mat.txt")));

    w.savePath = w.path("no-such-folder/matrix.txt");
    w.ui->m_pushButtonSaveRegister->click();
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.lastText().startsWith("The matrix was not saved: ")) << w.lastText().toStdString();

    // A write-protected file is refused with the reason, and kept.
    const QString locked = w.path("locked.txt");
    w.write("locked.txt", "earlier");
    QFile(locked).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    w.savePath = locked;
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_EQ(w.lastText(), QString("The matrix was not saved: cannot save %1: %1 is write-protected").arg(locked));
    EXPECT_EQ(tovikFileFaults::readWhole(locked.toStdString()), "earlier");

    // A named pipe is refused as what it is, and stays a pipe.
    const QString pipe = w.path("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0666), 0);
    w.savePath = pipe;
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_EQ(
        w.lastText(),
        QString("The matrix was not saved: cannot save %1: %1 is a named pipe (FIFO), not a regular file").arg(pipe));
    EXPECT_FALSE(QFileInfo(pipe).isFile());

    // A cancelled save says so, not that something was not loaded.
    w.savePath.clear();
    w.ui->m_pushButtonSaveRegister->click();
    EXPECT_EQ(w.lastText(), "The file was not saved.");
}

TEST(MainWindowRegistration, LandmarksAreMillimetresAlongEachAxisOfTheirStudy)
{
    // 32 x 32 x 16 voxels of 1 x 1 x 1 mm: the z axis spans only [-0.5, 0.5]
    // of the cursor frame.
    RegistrationWindow w(makeVolume(32, 32, 16, 1, 1, 1), makeVolume(20, 10, 10, 2, 1, 1));
    w.tabs()->setCurrentIndex(0);
    w.ui->m_pushButtonRegisterLandmark1->click();
    EXPECT_TRUE(tovikControl::landmarkSelection);
    EXPECT_FALSE(w.tabs()->tabBar()->isEnabled());
    EXPECT_FALSE(w.ui->m_sliderAxialSlice->isEnabled());

    // The right button in a 2D view takes the point at the shared cursor.
    const float cursor[3] = {0.5f, -0.25f, 0.5f};
    std::memcpy(tovikControl::cursorPosition, cursor, sizeof cursor);
    emit w.window->viewsAxial()[0]->updateMarkPoint();
    EXPECT_FALSE(tovikControl::landmarkSelection);
    EXPECT_TRUE(w.window->landmarkReferenceSet());
    EXPECT_FALSE(w.window->landmarkFloatingSet());
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.x, 24);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.y, 12);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.z, 16); // the top face
    EXPECT_EQ(w.window->statusLabel()->text(), "Landmark of the reference volume picked at 24.0, 12.0, 16.0 mm");
    EXPECT_TRUE(w.tabs()->tabBar()->isEnabled());
    EXPECT_TRUE(w.ui->m_sliderAxialSlice->isEnabled());

    // A press with nothing armed takes no point.
    tovikControl::cursorPosition[0] = -1;
    emit w.window->viewsAxial()[0]->updateMarkPoint();
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.x, 24);

    // The second study: 40 x 10 x 10 mm, so y and z span [-0.25, 0.25].
    w.tabs()->setCurrentIndex(1);
    w.ui->m_pushButtonRegisterLandmark2->click();
    const float centre[3] = {0, 0.25f, -0.25f};
    std::memcpy(tovikControl::cursorPosition, centre, sizeof centre);
    emit w.window->viewsAxial()[1]->updateMarkPoint();
    EXPECT_TRUE(w.window->landmarkFloatingSet());
    EXPECT_FLOAT_EQ(tovikControl::landmarkFloating.x, 20);
    EXPECT_FLOAT_EQ(tovikControl::landmarkFloating.y, 10);
    EXPECT_FLOAT_EQ(tovikControl::landmarkFloating.z, 0);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.x, 24); // untouched

    // Arming again clears that landmark until the next pick.
    w.ui->m_pushButtonRegisterLandmark2->click();
    EXPECT_FALSE(w.window->landmarkFloatingSet());
    EXPECT_TRUE(w.window->landmarkReferenceSet());
}

// The cortical enhancement works on a study tab: on a "Reg" tab its box is
// unticked again and the window says why.
TEST(MainWindowRegistration, CorticalEnhancementRefusedOnARegistrationTab)
{
    RegistrationWindow w(makeVolume(32, 32, 16, 1, 1, 1), makeVolume(20, 10, 10, 2, 1, 1));
    w.addRegistrationTitledTab();
    w.tabs()->setCurrentIndex(2);
    w.ui->m_checkBox_cortex->setChecked(true);
    EXPECT_FALSE(w.ui->m_checkBox_cortex->isChecked());
    EXPECT_FALSE(tovikControl::cortexMode);
    EXPECT_EQ(w.window->statusLabel()->text(), "The cortical enhancement works on a study tab, not on a registration");
}

TEST(MainWindowRegistration, RegisteringEndsAnArmedLandmarkPick)
{
    RegistrationWindow w;
    w.check(0);
    w.check(1);
    w.ui->m_pushButtonRegisterLandmark1->click();
    ASSERT_FALSE(w.tabs()->tabBar()->isEnabled());
    w.ui->m_pushButtonRegister->click();
    EXPECT_FALSE(tovikControl::landmarkSelection);
    EXPECT_FALSE(w.window->landmarkReferenceSet());
    EXPECT_TRUE(w.tabs()->tabBar()->isEnabled());
    EXPECT_TRUE(w.ui->m_sliderAxialSlice->isEnabled());
}

TEST(MainWindowRegistration, ResetStartsTheProgramAgainWithItsArguments)
{
    RegistrationWindow w;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    // Only study tabs: no question.
    w.ui->m_pushButtonCloseAll->click();
    EXPECT_TRUE(w.messages.isEmpty());
    ASSERT_EQ(w.started.size(), 1);
    EXPECT_EQ(w.started[0].first, QCoreApplication::applicationFilePath());
    EXPECT_EQ(w.started[0].second, arguments);
    EXPECT_EQ(w.quits, 1);

    // The arguments the program was started with, Qt's own options among
    // them (which Qt's list of arguments leaves out), all go again.
    const QStringList given = {"-stylesheet", "dark.qss", "-style", "fusion", "head.nii"};
    w.window->setRestartArguments(given);
    w.ui->m_pushButtonCloseAll->click();
    ASSERT_EQ(w.started.size(), 2);
    EXPECT_EQ(w.started[1].second, given);
    EXPECT_EQ(w.quits, 2);

    // A process that does not start: this one goes on, and says so.
    w.startResult = false;
    w.ui->m_pushButtonCloseAll->click();
    EXPECT_EQ(w.started.size(), 3);
    EXPECT_EQ(w.quits, 2);
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.lastText().startsWith("A new session could not be started")) << w.lastText().toStdString();
}

TEST(MainWindowRegistration, ResetOffersToSaveTheMatrixOfARegistration)
{
    RegistrationWindow w;
    w.addRegistrationTitledTab();
    const struct {
        QMessageBox::StandardButton answer;
        QString savePath;
        bool restarts;
        bool saved;
    } cases[] = {
        {QMessageBox::Cancel, QString(), false, false},
        {QMessageBox::NoButton, QString(), false, false}, // the box closed
        {QMessageBox::No, QString(), true, false},
        {QMessageBox::Yes, QString(), true, false}, // the save dialog cancelled
        {QMessageBox::Yes, "no-such-folder/m.txt", false, false}, // the matrix could not be written
        {QMessageBox::Yes, "kept", true, true},
    };
    for (const auto& c : cases) {
        w.messages.clear();
        w.started.clear();
        w.answer = c.answer;
        w.savePath = c.savePath.isEmpty() ? QString() : w.path(c.savePath);
        w.ui->m_pushButtonCloseAll->click();
        ASSERT_FALSE(w.messages.isEmpty());
        EXPECT_EQ(w.messages[0].icon, QMessageBox::Question);
        EXPECT_EQ(w.messages[0].title, "Warning");
        EXPECT_EQ(w.messages[0].text, "Do you want to save the co-registering matrix before resetting the study?");
        EXPECT_EQ(w.started.size(), c.restarts ? 1 : 0) << int(c.answer) << " " << c.savePath.toStdString();
        EXPECT_EQ(QFile::exists(w.path("kept.txt")), c.saved);
    }
    const tovikRegistrationMatrixFile::ReadResult kept
        = tovikRegistrationMatrixFile::read(w.path("kept.txt").toStdString());
    EXPECT_EQ(kept.status, tovikRegistrationMatrixFile::ReadStatus::Read);
    EXPECT_EQ(tovikFileFaults::readWhole(w.path("kept.txt").toStdString()), kIdentity);
}

// Quitting (the close button, File > Exit, Ctrl+Q all close the window)
// with a registration whose matrix is in no file offers to save it as Reset
// does; Cancel, or a save that did not happen, keeps the program open. A
// saved matrix lets it go without a question.
TEST(MainWindowRegistration, QuittingWithAnUnsavedRegistrationOffersToSaveTheMatrix)
{
    RegistrationWindow w;
    w.addRegistrationTitledTab();
    const struct {
        QMessageBox::StandardButton answer;
        QString savePath;
        bool closes;
    } cases[] = {
        {QMessageBox::Cancel, QString(), false},
        {QMessageBox::Yes, QString(), false}, // the save dialog cancelled
        {QMessageBox::Yes, "no-such-folder/m.txt", false}, // not written
        {QMessageBox::Yes, "quit", true},
    };
    for (const auto& c : cases) {
        w.messages.clear();
        w.answer = c.answer;
        w.savePath = c.savePath.isEmpty() ? QString() : w.path(c.savePath);
        w.window->show();
        w.ui->actionExit->trigger(); // File > Exit, Ctrl+Q
        ASSERT_FALSE(w.messages.isEmpty());
        EXPECT_EQ(w.messages[0].icon, QMessageBox::Question);
        EXPECT_EQ(w.messages[0].title, "Warning");
        EXPECT_EQ(w.messages[0].text, "Do you want to save the co-registering matrix before quitting?");
        EXPECT_EQ(w.window->isVisible(), !c.closes) << int(c.answer) << " " << c.savePath.toStdString();
    }
    EXPECT_TRUE(QFile::exists(w.path("quit.txt")));
    // Saved: no question any more.
    w.window->show();
    w.messages.clear();
    w.window->close();
    EXPECT_TRUE(w.messages.isEmpty());
    EXPECT_FALSE(w.window->isVisible());

    // No: the matrix is given up on the user's word.
    RegistrationWindow other;
    other.addRegistrationTitledTab();
    other.answer = QMessageBox::No;
    other.window->close();
    EXPECT_EQ(other.messages.size(), 1);
    EXPECT_FALSE(other.window->isVisible());
}

namespace {

// Two studies of a bright block on a dark ground, the second one shifted, so
// that the engine has something to align; small enough to run in a moment.
tovikAcquisition* makeBlockVolume(int shift)
{
    const std::uint16_t dims[3] = {24, 24, 16};
    const double spacing[3] = {1, 1, 1};
    tovikAcquisition* v = tovikRampVolume(dims, spacing, 0);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool inside = x >= 6 + shift && x < 16 + shift && y >= 5 && y < 17 && z >= 4 && z < 12;
                v->data[x + 24 * (y + 24 * z)] = std::uint16_t(inside ? 800 + 10 * (x + y) : 20);
            }
    v->finishImport();
    return v;
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Cancels the window's progress dialog as soon as it is up.
struct CancelWhenShown {
    QTimer timer;
    bool cancelled = false;
    QString status; // the status bar's text while the dialog was up
    explicit CancelWhenShown(QMainWindowTOVIK* window)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, window]() {
            for (QProgressDialog* dialog : window->findChildren<QProgressDialog*>())
                if (dialog->isVisible() && !cancelled) {
                    cancelled = true;
                    status = window->statusLabel()->text();
                    dialog->cancel();
                }
        });
        timer.start(0);
    }
};

} // namespace

TEST(MainWindowRegistration, RegisteringTwoStudiesRunsTheRegistrationOnceInsideTheActionAndCancelStopsIt)
{
    RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
    w.check(1);
    w.check(0);

    CancelWhenShown cancel(w.window.get());
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonRegister->click();
    const std::string during = testing::internal::GetCapturedStdout();

    // The run happened inside the action, once, on the two volumes, and the
    // dialog's cancel was seen.
    EXPECT_EQ(countOf(during, "Registration::getCentroid Centroid:"), 2) << during;
    EXPECT_EQ(countOf(during, "registro"), 1);
    EXPECT_TRUE(cancel.cancelled);
    EXPECT_EQ(cancel.status, "Registering \"MR\" onto \"MR\"");
    EXPECT_LT(w.window->progressBar()->value(), 100);
    // The window says the alignment shown is not a finished one, and keeps
    // saying it after the status bar's clean-up.
    const QString cancelled = "Registration cancelled: the views show the alignment of its last step";
    EXPECT_TRUE(w.window->statusLabel()->text().startsWith(cancelled)) << w.window->statusLabel()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&w]() { return !w.window->progressBar()->isVisible(); }, 30000));
    EXPECT_TRUE(w.window->statusLabel()->text().startsWith(cancelled));
    saveScreenshot(w.window.get(), "registration-cancelled");
    EXPECT_TRUE(tovikControl::registrationDone);
    EXPECT_TRUE(w.window->findChildren<QProgressDialog*>().isEmpty());
    EXPECT_TRUE(w.rendererAlerts.isEmpty()) << w.rendererAlerts.value(0).toStdString();
    for (float v : tovikControl::registrationMatrix.data)
        EXPECT_TRUE(std::isfinite(v));

    // The "Reg" tab is current, with its four views; the reference is the
    // study loaded first, whatever the order of checking.
    ASSERT_EQ(w.tabs()->count(), 3);
    EXPECT_EQ(w.tabs()->tabText(2), "Reg");
    EXPECT_EQ(w.tabs()->currentIndex(), 2);
    ASSERT_EQ(w.window->viewsRegistration3D().size(), 1);
    tovikRenderRegistration3D* renderer = w.window->viewsRegistration3D()[0]->getRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->getAcquisition(), w.window->viewsAxial()[0]->getRenderer()->getAcquisition());
    EXPECT_EQ(renderer->getRegistrationListener(), nullptr); // the action's listener is gone
    EXPECT_TRUE(w.ui->m_horizontalSliderBlender->isEnabled());
    EXPECT_FALSE(w.ui->m_checkBoxEnableThreshold->isEnabled());

    // Showing, resizing and repainting the tab runs nothing again.
    testing::internal::CaptureStdout();
    w.window->resize(1000, 800);
    QTest::qWait(200);
    QMetaObject::invokeMethod(w.window.get(), "updateCursorScreenReg");
    w.tabs()->setCurrentIndex(0);
    w.tabs()->setCurrentIndex(2);
    QTest::qWait(100);
    EXPECT_EQ(countOf(testing::internal::GetCapturedStdout(), "Registration::getCentroid Centroid:"), 0);

    // One registration per run.
    w.messages.clear();
    w.ui->m_pushButtonRegister->click();
    w.ui->m_pushButtonRegisterLandmark1->click();
    w.ui->m_pushButtonLoadRegister->click();
    ASSERT_EQ(w.messages.size(), 3);
    for (const Message& m : w.messages)
        EXPECT_EQ(m.text, "You can not do more than one register.");
    EXPECT_EQ(w.tabs()->count(), 3);
}

TEST(MainWindowRegistration, ASavedMatrixLoadsBackIdenticalWithItsThresholdsAndWithoutARun)
{
    vmath::Matrix4f saved;
    const QString file = QDir::temp().filePath(QString("tovik-matrix-%1").arg(QCoreApplication::applicationPid()));
    {
        RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
        w.registerBoth();
        ASSERT_TRUE(tovikControl::registrationDone);
        saved = tovikControl::registrationMatrix;
        tovikControl::noiseThreshold = 30;
        tovikControl::referenceNoiseThreshold = 40;
        EXPECT_EQ(w.window->statusLabel()->text(),
                  "Registration of \"MR\" onto \"MR\" finished: the \"Reg\" tab shows it; Save writes its matrix");
        w.savePath = file;
        w.ui->m_pushButtonSaveRegister->click();
        EXPECT_TRUE(w.messages.isEmpty()) << w.lastText().toStdString();
        EXPECT_EQ(w.window->statusLabel()->text(),
                  "Registration matrix saved to " + QDir::toNativeSeparators(file + ".txt"));
    }
    // A new session with the same two studies.
    RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
    w.check(0);
    w.check(1);
    w.openPath = file + ".txt";
    // No study is the reference before a registration.
    EXPECT_FALSE(w.window->isCurrentStudyReference());
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonLoadRegister->click();
    const std::string during = testing::internal::GetCapturedStdout();
    QFile::remove(w.openPath);
    EXPECT_TRUE(w.messages.isEmpty()) << w.lastText().toStdString();
    EXPECT_EQ(countOf(during, "Registration::getCentroid Centroid:"), 0); // the engine did not run
    EXPECT_EQ(w.window->statusLabel()->text(),
              "Registration matrix loaded from " + QDir::toNativeSeparators(w.openPath) + ": the \"Reg\" tab shows it");
    ASSERT_EQ(w.tabs()->count(), 3);
    EXPECT_TRUE(tovikControl::registrationMatrixLoaded);
    EXPECT_TRUE(tovikControl::registrationDone);
    EXPECT_EQ(std::memcmp(tovikControl::registrationMatrix.data, saved.data, sizeof saved.data), 0);
    const vmath::Matrix4f product = tovikControl::registrationMatrix * tovikControl::invRegistrationMatrix;
    EXPECT_TRUE(product == vmath::Matrix4f());

    // The reference study's 3D view takes the first level, the floating
    // study's the second, both switched on.
    for (int tab : {0, 1}) {
        w.tabs()->setCurrentIndex(tab);
        EXPECT_TRUE(w.ui->m_checkBoxEnableThreshold->isChecked()) << tab;
        EXPECT_EQ(w.ui->m_horizontalSliderThreshold->value(), tab == 0 ? 30 : 40);
        // The study loaded first is the reference.
        EXPECT_EQ(w.window->isCurrentStudyReference(), tab == 0) << tab;
    }
}

TEST(MainWindowRegistration, TheRegistrationStartsFromTheLandmarksOnlyWhenBothArePicked)
{
    for (bool both : {true, false}) {
        RegistrationWindow w;
        // The run itself is not needed here.
        w.window->setRegistrationRunner([](QWidgetOpenGLRegistration3D*, RegistrationListener*) {});
        const float picks[2][3] = {{0.5f, 0, 0}, {0, 0, 0}};
        for (int study = 0; study < (both ? 2 : 1); ++study) {
            w.tabs()->setCurrentIndex(study);
            (study == 0 ? w.ui->m_pushButtonRegisterLandmark1 : w.ui->m_pushButtonRegisterLandmark2)->click();
            std::memcpy(tovikControl::cursorPosition, picks[study], sizeof picks[study]);
            emit w.window->viewsAxial()[study]->updateMarkPoint();
        }
        w.registerBoth();
        ASSERT_EQ(w.window->viewsRegistration3D().size(), 1);
        const PreAlignmentOptions& options = w.window->viewsRegistration3D()[0]->getRenderer()->getPreAlignment();
        EXPECT_EQ(options.useLandmarks, both ? 1 : 0);
        // 24 x 20 x 16 mm: x = 0.5 is three quarters of the way along x.
        EXPECT_DOUBLE_EQ(options.landmarkReference[0], 18);
        EXPECT_DOUBLE_EQ(options.landmarkReference[1], 10);
        if (both) {
            // 24 x 24 x 18 mm at its centre.
            EXPECT_DOUBLE_EQ(options.landmarkFloating[0], 12);
            EXPECT_DOUBLE_EQ(options.landmarkFloating[2], 9);
        }
    }
}

// On the "Reg" tab the slice boxes show the slices the views show, at once
// after each click; ticking the cursor keeps the views' zoom, pan and
// slices: they start on the slices that hold the cursor.
TEST(MainWindowRegistration, TheRegTabsSliceBoxesFollowItsViewsAndTheCursorMovesNothing)
{
    RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
    w.registerBoth();
    ASSERT_EQ(w.tabs()->currentIndex(), 2);
    Ui::QMainWindowTOVIK* ui = w.ui;
    QWidgetOpenGLRegistration2D* views[3]
        = {w.window->viewsRegistrationAxial().value(0), w.window->viewsRegistrationSagittal().value(0),
           w.window->viewsRegistrationCoronal().value(0)};
    for (QWidgetOpenGLRegistration2D* view : views)
        ASSERT_NE(view, nullptr);
    QSlider* sliders[3] = {ui->m_sliderAxialSlice, ui->m_sliderSagitalSlice, ui->m_sliderCoronalSlice};
    QSpinBox* boxes[3] = {ui->m_spinBoxAxialSlice, ui->m_spinBoxSagitalSlice, ui->m_spinBoxCoronalSlice};
    auto shown = [&]() {
        std::vector<int> s;
        for (QWidgetOpenGLRegistration2D* view : views)
            s.push_back(view->getRenderer()->getSlice());
        return s;
    };
    auto boxed = [&]() {
        std::vector<int> s;
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(sliders[plane]->value(), boxes[plane]->value()) << plane;
            s.push_back(boxes[plane]->value());
        }
        return s;
    };
    auto draw = [&]() {
        for (QWidgetOpenGLRegistration2D* view : views) {
            view->makeCurrent();
            view->updateGL();
        }
    };
    draw();
    const std::vector<int> before = shown();
    EXPECT_EQ(boxed(), before);

    // A zoomed and moved axial view.
    tovikRenderRegistration2D* axial = views[0]->getRenderer();
    vmath::Matrix4f zoom, pan;
    zoom.data[0] = zoom.data[5] = zoom.data[10] = 1.5f;
    pan.data[12] = 0.2f;
    axial->m_scaleMatrix = zoom;
    axial->m_translationMatrix = pan;

    // The cursor switched on moves no view and keeps the zoom and the pan.
    QTest::mouseClick(ui->m_checkBoxCursor, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::cursorVisible);
    draw();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(boxed(), before);
    EXPECT_TRUE(axial->m_scaleMatrix == zoom);
    EXPECT_TRUE(axial->m_translationMatrix == pan);

    // Each click in a view moves the others, and the boxes show where at
    // once, before any frame.
    const QPoint clicks[] = {{30, 40}, {views[1]->width() - 30, views[1]->height() / 3}, {50, 60}};
    for (int plane = 0; plane < 3; ++plane) {
        QTest::mouseClick(views[plane], Qt::LeftButton, Qt::NoModifier, clicks[plane]);
        EXPECT_EQ(boxed(), shown()) << plane;
        draw();
        EXPECT_EQ(boxed(), shown()) << plane;
    }
    EXPECT_NE(shown(), before);
}

// ---------------------------------------------------------------- the shared controls per tab

namespace {
int voxelOrderOfStudy(const RegistrationWindow& w, int study)
{
    return w.window->viewsAxial().value(study)->getRenderer()->getVoxelOrder();
}
} // namespace

TEST(MainWindowTabs, ATabGetsBackItsSlicesBoxThresholdVoxelOrderAndWindowWhenSelectedAgain)
{
    // 24 x 20 x 16 and 20 x 20 x 12 voxels; the second study's tab is in front.
    RegistrationWindow w;
    Ui::QMainWindowTOVIK* ui = w.ui;
    ASSERT_EQ(w.tabs()->currentIndex(), 1);
    // The window's width as the overlay shows it, in the study's values.
    const float width1 = tovikControl::displayMean;
    EXPECT_GT(width1, 0.0f);

    // The first tab: its own centred slices and full box, and its own window.
    w.tabs()->setCurrentIndex(0);
    EXPECT_EQ(ui->m_sliderAxialSlice->value(), 8);
    EXPECT_EQ(ui->m_sliderCoronalSlice->value(), 10);
    EXPECT_EQ(ui->m_sliderSagitalSlice->value(), 12);
    EXPECT_EQ(ui->m_sliderClipXRight->value(), 24);
    const float width0 = tovikControl::displayMean;
    EXPECT_GT(width0, 0.0f);

    QTest::mouseClick(ui->m_radioButtonNeurological, Qt::LeftButton);
    ui->m_sliderAxialSlice->setValue(3);
    ui->m_sliderSagitalSlice->setValue(20);
    ui->m_sliderClipXLeft->setValue(5);
    ui->m_sliderClipZFront->setValue(9);
    ui->m_checkBoxEnableThreshold->setChecked(true);
    ui->m_horizontalSliderThreshold->setValue(30);
    QMetaObject::invokeMethod(w.window.get(), "update_window_width", Q_ARG(float, -40.0f), Q_ARG(float, 0.0f));
    const float narrowed = tovikControl::displayMean;
    EXPECT_LT(narrowed, width0);

    // The second tab shows what it had, not what the first one has now.
    w.tabs()->setCurrentIndex(1);
    EXPECT_EQ(ui->m_sliderAxialSlice->value(), 6);
    EXPECT_EQ(ui->m_sliderSagitalSlice->value(), 10);
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 1);
    EXPECT_EQ(ui->m_sliderClipXRight->value(), 20);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 12);
    EXPECT_FALSE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 0);
    EXPECT_TRUE(ui->m_radioButtonRadiological->isChecked());
    EXPECT_EQ(tovikControl::voxelOrder, 0u);
    EXPECT_EQ(voxelOrderOfStudy(w, 1), 0);
    EXPECT_FLOAT_EQ(tovikControl::displayMean, width1);

    // Back on the first tab, all of it again.
    w.tabs()->setCurrentIndex(0);
    EXPECT_EQ(ui->m_sliderAxialSlice->value(), 3);
    EXPECT_EQ(ui->m_spinBoxAxialSlice->value(), 3);
    EXPECT_EQ(w.window->viewsAxial()[0]->getRenderer()->getSlice(), 3);
    EXPECT_EQ(ui->m_sliderSagitalSlice->value(), 20);
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 5);
    EXPECT_EQ(ui->m_spinBoxXLeftClipping->value(), 5);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 9);
    EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 30);
    EXPECT_EQ(tovikControl::noiseThreshold, 30);
    EXPECT_TRUE(ui->m_radioButtonNeurological->isChecked());
    EXPECT_EQ(tovikControl::voxelOrder, 1u);
    EXPECT_FLOAT_EQ(tovikControl::displayMean, narrowed);
}

TEST(MainWindowTabs, VoxelOrderResetsTheBoxFirstReachesTheCurrentTabOnlyAndTurnsTheCouplingRow)
{
    RegistrationWindow w;
    Ui::QMainWindowTOVIK* ui = w.ui;
    w.tabs()->setCurrentIndex(0); // 24 x 20 x 16
    ui->m_sliderClipXLeft->setValue(5);
    ui->m_sliderClipZFront->setValue(9);
    // The sagittal view's middle: the grey of its plane (the samples rise
    // along x).
    QWidgetOpenGL2D* sagittal = w.window->viewsSagittal()[0];
    auto middle = [sagittal]() {
        sagittal->updateGL();
        const QImage frame = sagittal->grabFrameBuffer();
        return frame.pixel(frame.width() / 2, frame.height() / 2);
    };
    ui->m_sliderSagitalSlice->setValue(7);
    const QRgb plane = middle();

    QTest::mouseClick(ui->m_radioButtonNeurological, Qt::LeftButton);
    // The same plane is shown, numbered from the patient's left now.
    EXPECT_EQ(ui->m_sliderSagitalSlice->value(), 24 + 1 - 7);
    EXPECT_EQ(middle(), plane);
    EXPECT_EQ(w.window->statusLabel()->text(),
              "Neurological order: the sagittal slices are counted from the patient's left; the slice shown is now "
              "number 18");
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 1);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 16);
    EXPECT_EQ(tovikControl::voxelOrder, 1u);
    EXPECT_EQ(voxelOrderOfStudy(w, 0), 1);
    for (QWidgetOpenGL2D* view : {w.window->viewsSagittal()[0], w.window->viewsCoronal()[0]})
        EXPECT_EQ(view->getRenderer()->getVoxelOrder(), 1);
    EXPECT_EQ(voxelOrderOfStudy(w, 1), 0); // the other study's sides stay

    // Synchronised, the slices drive the neurological row of the coupling.
    QTest::mouseClick(ui->m_checkBoxSynchronizeWithClipping, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::synchronizeWithClipping);
    ui->m_sliderAxialSlice->setValue(4);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 4);
    EXPECT_EQ(ui->m_sliderClipZBack->value(), 1);
    ui->m_sliderSagitalSlice->setValue(5);
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 24 + 1 - 5);
    EXPECT_EQ(ui->m_sliderClipXRight->value(), 24);

    // Radiological again: the box full, then the radiological row.
    QTest::mouseClick(ui->m_radioButtonRadiological, Qt::LeftButton);
    EXPECT_EQ(tovikControl::voxelOrder, 0u);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 16);
    ui->m_sliderAxialSlice->setValue(6);
    EXPECT_EQ(ui->m_sliderClipZBack->value(), 6);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 16);
}

// A tab switch draws no view before every control and shared value has the
// new tab's state; then the new tab's views draw, each once, with it.
TEST(MainWindowTabs, ASwitchDrawsNoFrameThatMixesTwoStudies)
{
    RegistrationWindow w;
    Ui::QMainWindowTOVIK* ui = w.ui;
    w.tabs()->setCurrentIndex(0);
    ui->m_sliderAxialSlice->setValue(3);
    w.tabs()->setCurrentIndex(1);
    ui->m_sliderAxialSlice->setValue(10);
    auto views = [&](int study) {
        return std::vector<QWidgetOpenGL*>{w.window->views3D()[study], w.window->viewsAxial()[study],
                                           w.window->viewsSagittal()[study], w.window->viewsCoronal()[study]};
    };
    auto frames = [&](int study) {
        std::vector<unsigned> n;
        for (QWidgetOpenGL* view : views(study))
            n.push_back(view->paintedFrames());
        return n;
    };
    auto settled = [&]() {
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window->views3D()[k]->isRefinePending(); }, 10000));
        QTest::qWait(300);
    };
    settled();

    for (int to : {0, 1, 0}) {
        const int from = 1 - to;
        const std::vector<unsigned> before = frames(to), beforeOther = frames(from);
        w.tabs()->setCurrentIndex(to);
        // Within the switch nothing was drawn, yet the controls are the new tab's.
        EXPECT_EQ(frames(to), before) << to;
        EXPECT_EQ(frames(from), beforeOther) << to;
        EXPECT_EQ(ui->m_sliderAxialSlice->value(), to == 0 ? 3 : 10);
        EXPECT_EQ(w.window->viewsAxial()[to]->getRenderer()->getSlice(), to == 0 ? 3 : 10);
        // Then the new tab's views draw; the tab left draws nothing.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<unsigned> now = frames(to);
                for (std::size_t i = 0; i < now.size(); ++i)
                    if (now[i] == before[i])
                        return false;
                return true;
            },
            10000))
            << to;
        settled();
        EXPECT_EQ(frames(from), beforeOther) << to;
    }
}

// Ticking "Sync with Clip 3D" keeps the slices shown and brings each
// coupled face of the box onto its slice; from then on the slices and the
// faces follow each other over the whole range; unticking leaves the slices
// where they are and the box full.
TEST(MainWindowTabs, SyncWithClip3DKeepsTheSlicesAndPutsTheBoxFacesOnThem)
{
    RegistrationWindow w;
    Ui::QMainWindowTOVIK* ui = w.ui;
    w.tabs()->setCurrentIndex(0); // 24 x 20 x 16 voxels of 1 mm, radiological
    const tovikRender3D* renderer = w.window->views3D()[0]->getRenderer();
    auto viewSlice = [&](const QList<QWidgetOpenGL2D*>& views) { return views[0]->getRenderer()->getSlice(); };
    auto slices = [&]() {
        return std::vector<int>{ui->m_sliderAxialSlice->value(),      ui->m_sliderSagitalSlice->value(),
                                ui->m_sliderCoronalSlice->value(),    viewSlice(w.window->viewsAxial()),
                                viewSlice(w.window->viewsSagittal()), viewSlice(w.window->viewsCoronal())};
    };
    // The cube coordinate (-1 .. 1) of the centre of slice s of n along an
    // axis counted from its low end.
    auto centre = [](int s, int n) { return 2.0 * (s - 0.5) / n - 1.0; };
    ui->m_sliderAxialSlice->setValue(5);
    ui->m_sliderSagitalSlice->setValue(7);
    ui->m_sliderCoronalSlice->setValue(4);

    QTest::mouseClick(ui->m_checkBoxSynchronizeWithClipping, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::synchronizeWithClipping);
    EXPECT_EQ(slices(), (std::vector<int>{5, 7, 4, 5, 7, 4}));
    ui->m_tabWidgetTools->setCurrentWidget(ui->m_tab2DTools);
    saveScreenshot(w.window.get(), "sync-ticked");
    EXPECT_EQ(ui->m_sliderClipZBack->value(), 5);
    EXPECT_EQ(ui->m_sliderClipXRight->value(), 7);
    // Coronal slices count from the posterior end: slice 4 is row 17.
    EXPECT_EQ(ui->m_sliderClipYBottom->value(), 17);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 16);
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 1);
    EXPECT_EQ(ui->m_sliderClipYTop->value(), 20);
    // The 3D box's faces lie on the slices shown, within half a voxel.
    const tovikRayCastGeometry::Box& box = renderer->getClippingBox();
    EXPECT_NEAR(box.zFront, centre(5, 16), 1.0 / 16);
    EXPECT_NEAR(box.xRight, centre(7, 24), 1.0 / 24);
    EXPECT_NEAR(box.yBottom, centre(20 + 1 - 4, 20), 1.0 / 20);

    // The faces drive the slices back.
    ui->m_sliderClipZBack->setValue(9);
    ui->m_sliderClipXRight->setValue(3);
    ui->m_sliderClipYBottom->setValue(12);
    EXPECT_EQ(slices(), (std::vector<int>{9, 3, 9, 9, 3, 9}));
    // Both ends of the mirrored coronal axis are reached.
    for (int s : {20, 1}) {
        ui->m_sliderCoronalSlice->setValue(s);
        EXPECT_EQ(ui->m_sliderCoronalSlice->value(), s);
        EXPECT_EQ(ui->m_sliderClipYBottom->value(), 20 + 1 - s);
    }

    // Unticked: the slices stay, the box is full.
    QTest::mouseClick(ui->m_checkBoxSynchronizeWithClipping, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::synchronizeWithClipping);
    EXPECT_EQ(slices(), (std::vector<int>{9, 3, 1, 9, 3, 1}));
    EXPECT_EQ(ui->m_sliderClipZBack->value(), 1);
    EXPECT_EQ(ui->m_sliderClipXRight->value(), 24);
    EXPECT_EQ(ui->m_sliderClipYBottom->value(), 1);
}

TEST(MainWindowTabs, TheReferenceStudysControlsAreLockedWhileARegistrationExists)
{
    RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
    w.registerBoth();
    ASSERT_TRUE(tovikControl::registrationDone);
    ASSERT_EQ(w.tabs()->count(), 3);
    const auto studyId = [&](int study) { return w.window->viewsAxial()[study]->getRenderer()->getAcquisition()->id; };
    int locked = 0;
    for (int tab = 0; tab < 3; ++tab) {
        w.tabs()->setCurrentIndex(tab);
        // The "Reg" tab goes by the first study.
        const bool reference = studyId(tab == 2 ? 0 : tab) == tovikControl::referenceAcquisitionId;
        locked += reference ? 1 : 0;
        for (QWidget* control : std::initializer_list<QWidget*>{w.ui->m_sliderAxialSlice, w.ui->m_sliderCoronalSlice,
                                                                w.ui->m_sliderSagitalSlice, w.ui->m_sliderClipXLeft,
                                                                w.ui->m_sliderClipZFront, w.ui->m_spinBoxYTopClipping})
            EXPECT_EQ(control->isEnabled(), !reference) << tab << " " << control->objectName().toStdString();
    }
    // One study is the reference: its tab, and the "Reg" tab when it is the first.
    EXPECT_GE(locked, 1);
    EXPECT_LE(locked, 2);

    // The animation buttons move no slice of a locked tab, and say why.
    for (int tab = 0; tab < 2; ++tab) {
        if (studyId(tab) != tovikControl::referenceAcquisitionId)
            continue;
        w.tabs()->setCurrentIndex(tab);
        QMetaObject::invokeMethod(w.window.get(), "lastFocusWidget", Q_ARG(int, 1)); // the axial view
        const int slice = w.ui->m_sliderAxialSlice->value();
        for (QPushButton* button : {w.ui->m_pushButtonNext, w.ui->m_pushButtonLast, w.ui->m_pushButtonPlay}) {
            w.window->statusLabel()->clear();
            button->click();
            QTest::qWait(150);
            EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), slice) << button->objectName().toStdString();
            EXPECT_TRUE(w.window->statusLabel()->text().startsWith("The slices of this study follow the other "
                                                                   "study's while the registration exists"))
                << w.window->statusLabel()->text().toStdString();
        }
    }
}

// ---------------------------------------------------------------- transfer function and threshold

namespace {

// The editor menu the FT button shows, or null when none is up.
QMenu* shownEditorMenu()
{
    QTest::qWait(50);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QPushButton* menuButton(QMenu* menu, const QString& text)
{
    for (QPushButton* b : menu->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The window's file dialog that is shown; widget dialogs, so that the test
// can choose the file in them.
QFileDialog* shownFileDialog(QMainWindowTOVIK* window)
{
    QTest::qWait(20);
    for (QFileDialog* d : window->findChildren<QFileDialog*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// Types path where the keyboard is, once the dialog's file name field has
// the focus (as a user would, without clicking into the field).
void typeFileName(QFileDialog* dialog, const QString& path)
{
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([name]() { return QApplication::focusWidget() == name; }, 30000));
    if (QWidget* focused = QApplication::focusWidget())
        QTest::keyClicks(focused, path);
    EXPECT_EQ(name->text(), path);
}

// The view's frame at its full size: a tab switch moves the slices, and the
// 3D view draws at its moving size until its refinement is due.
QImage grabView3D(QWidgetOpenGL3D* view)
{
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isRefinePending(); }, 10000));
    view->makeCurrent();
    view->updateGL();
    return view->grabFrameBuffer();
}

int greyDistance(QRgb c)
{
    return std::abs(qRed(c) - 128) + std::abs(qGreen(c) - 128) + std::abs(qBlue(c) - 128);
}

// Normalised numbers of a ".tff" text, in file order.
std::vector<float> tffNumbers(const QString& path)
{
    QFile f(path);
    std::vector<float> numbers;
    if (!f.open(QIODevice::ReadOnly))
        return numbers;
    for (const QByteArray& token : f.readAll().simplified().split(' '))
        numbers.push_back(token.toFloat());
    return numbers;
}

} // namespace

// The FT button shows the current study's editor with its two buttons;
// Load TF opens the open dialog, whose file gives the current study a new
// table (red, fully transparent) and leaves the other study's table and 3D
// image as they were; Save TF writes the current curves.
TEST(MainWindowTransferFunction, TheButtonsMenuLoadsAndSavesTheCurrentStudysCurvesOnly)
{
    RegistrationWindow w;
    ASSERT_EQ(w.tabs()->currentIndex(), 1);
    for (QFileDialog* d : w.window->findChildren<QFileDialog*>())
        d->setOption(QFileDialog::DontUseNativeDialog);
    const QString clear = w.path("clear.tff");
    // Red full over the whole range, green and blue zero, alpha zero.
    w.write("clear.tff", "2\n0 0\n1 0\n2\n0 1\n1 1\n2\n0 1\n1 1\n2\n0 1\n1 1\n");

    // Each tab's button shows its own editor, with Save TF and Load TF.
    for (int tab : {0, 1}) {
        w.tabs()->setCurrentIndex(tab);
        w.ui->m_pushButton_FT->click();
        QMenu* menu = shownEditorMenu();
        ASSERT_NE(menu, nullptr) << tab;
        GradientEditor* editor = menu->findChild<GradientEditor*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->objectName(), QString("gradiente_%1").arg(tab));
        EXPECT_NE(menuButton(menu, "Save TF"), nullptr);
        EXPECT_NE(menuButton(menu, "Load TF"), nullptr);
        menu->close();
    }

    w.tabs()->setCurrentIndex(0);
    QTest::qWait(50);
    const QImage otherBefore = grabView3D(w.window->views3D()[0]);
    const ModelAcquisition* other = ModelAcquisitionSet::instance()->entries.at(0);
    const tovikTransferFunction* otherTable = other->transferFunction;
    ASSERT_NE(otherTable, nullptr);
    const std::vector<unsigned char> otherBytes(otherTable->getData(), otherTable->getData() + 4 * 4096);

    w.tabs()->setCurrentIndex(1);
    QWidgetOpenGL3D* view = w.window->views3D()[1];
    const QImage before = grabView3D(view);
    const QPoint centre(before.width() / 2, before.height() / 2);
    ASSERT_GT(greyDistance(before.pixel(centre)), 30) << "the preset shows the volume";
    // The views' first frames done (under Xvfb their late events would close
    // the popup).
    QTest::qWait(500);

    w.ui->m_pushButton_FT->click();
    QMenu* menu = shownEditorMenu();
    ASSERT_NE(menu, nullptr);
    menuButton(menu, "Load TF")->click();
    QFileDialog* open = shownFileDialog(w.window.get());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList("Transferfunctions *.tff"));
    // The menu is gone and the path the user types lands in the file name.
    EXPECT_FALSE(menu->isVisible());
    typeFileName(open, clear);
    QMetaObject::invokeMethod(open, "accept");

    const tovikTransferFunction* table = ModelAcquisitionSet::instance()->entries.at(1)->transferFunction;
    ASSERT_NE(table, nullptr);
    for (int entry : {100, 2048, 4000}) {
        const unsigned char* e = table->getData() + 4 * entry;
        EXPECT_GT(e[0], 240) << entry;
        EXPECT_EQ(e[1], 0) << entry;
        EXPECT_EQ(e[3], 0) << entry;
    }
    // Nothing is opaque any more: the 3D view shows its background.
    const QImage after = grabView3D(view);
    EXPECT_LE(greyDistance(after.pixel(centre)), 3);
    // The other study keeps its table and its image.
    EXPECT_EQ(other->transferFunction, otherTable);
    EXPECT_EQ(std::vector<unsigned char>(otherTable->getData(), otherTable->getData() + 4 * 4096), otherBytes);
    w.tabs()->setCurrentIndex(0);
    QTest::qWait(50);
    EXPECT_EQ(grabView3D(w.window->views3D()[0]), otherBefore);

    // Save TF on the second tab writes the curves just loaded.
    w.tabs()->setCurrentIndex(1);
    QTest::qWait(500);
    w.ui->m_pushButton_FT->click();
    menu = shownEditorMenu();
    ASSERT_NE(menu, nullptr);
    menuButton(menu, "Save TF")->click();
    QFileDialog* save = shownFileDialog(w.window.get());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(menu->isVisible());
    const QString saved = w.path("saved.tff");
    typeFileName(save, saved);
    saveScreenshot(save, "save-tf-dialog");
    QMetaObject::invokeMethod(save, "accept");
    const std::vector<float> expected = tffNumbers(clear), written = tffNumbers(saved);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(written[i], expected[i], 1e-4) << i;
}

// Switched on, the threshold slider and its box are free and reach the
// current study's 3D view; switched off they are locked at 0, the view's
// threshold and the shared one with them.
TEST(MainWindowTools, TheNoiseThresholdSwitchZeroesAndLocksTheSlider)
{
    RegistrationWindow w;
    Ui::QMainWindowTOVIK* ui = w.ui;
    tovikRender3D* renderer = w.window->views3D()[1]->getRenderer();
    tovikRender3D* otherRenderer = w.window->views3D()[0]->getRenderer();
    EXPECT_FALSE(ui->m_horizontalSliderThreshold->isEnabled());

    ui->m_checkBoxEnableThreshold->setChecked(true);
    EXPECT_TRUE(ui->m_horizontalSliderThreshold->isEnabled());
    EXPECT_TRUE(ui->m_spinBoxThreshold->isEnabled());
    EXPECT_TRUE(renderer->thresholdEnabled);
    ui->m_spinBoxThreshold->setValue(70);
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 70);
    EXPECT_EQ(renderer->getThresholdLevel(), 70);
    EXPECT_GT(renderer->getNoiseThreshold(), 0.0f);
    EXPECT_EQ(renderer->getAcquisition()->getNoiseThreshold(), 70);
    EXPECT_EQ(tovikControl::noiseThreshold, 70);

    ui->m_checkBoxEnableThreshold->setChecked(false);
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 0);
    EXPECT_EQ(ui->m_spinBoxThreshold->value(), 0);
    EXPECT_FALSE(ui->m_horizontalSliderThreshold->isEnabled());
    EXPECT_FALSE(ui->m_spinBoxThreshold->isEnabled());
    EXPECT_FALSE(renderer->thresholdEnabled);
    EXPECT_EQ(renderer->getThresholdLevel(), 0);
    EXPECT_EQ(renderer->getAcquisition()->getNoiseThreshold(), 0);
    EXPECT_EQ(tovikControl::noiseThreshold, 0);
    // The other study was never touched.
    EXPECT_EQ(otherRenderer->getThresholdLevel(), 0);
    EXPECT_FALSE(otherRenderer->thresholdEnabled);
}

// A study whose import gives no modality (NIfTI) is titled with its file's
// name, so that two of them can be told apart.
TEST(MainWindowTabs, StudiesWithoutAModalityAreTitledWithTheirFileName)
{
    tovikAcquisition* first = makeVolume(24, 20, 16, 1, 1, 1);
    tovikAcquisition* second = makeVolume(20, 20, 12, 1.2, 1.2, 1.5);
    first->modality = second->modality = "---";
    first->acquisitionPath = "/data/one/head_t1.nii";
    second->acquisitionPath = "/data/two/head_t2.nii";
    RegistrationWindow w(first, second);
    ASSERT_EQ(w.tabs()->count(), 2);
    EXPECT_EQ(w.tabs()->tabText(0), "head_t1.nii");
    EXPECT_EQ(w.tabs()->tabText(1), "head_t2.nii");
    for (const QSize& screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        w.window->resize(screen);
        QTest::qWait(100);
        saveScreenshot(w.window.get(), QString("tabs-%1x%2").arg(screen.width()).arg(screen.height()));
    }
}

namespace {

// Counts the progress dialogs shown while it lives.
struct ProgressDialogsShown : QObject {
    int shown = 0;
    ProgressDialogsShown() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressDialogsShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
            ++shown;
        return false;
    }
};

const char* const kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

} // namespace

// A pair the engine would turn away is refused before anything starts, in
// the user's words naming the study and what it lacks: no progress dialog,
// no run, no "Reg" tab.
TEST(MainWindowRegistration, RegisterRefusesAPairTheEngineCannotTakeBeforeAnythingStarts)
{
    auto slab = []() { return makeVolume(24, 20, 1, 0.9, 0.8, 3.0); };
    auto narrow = []() { return makeVolume(3, 20, 16, 0.9, 0.8, 1.5); };
    auto head = []() { return makeVolume(24, 20, 16, 0.9, 0.8, 1.5); };
    auto blank = []() {
        const std::uint16_t dims[3] = {24, 20, 16};
        const double spacing[3] = {0.9, 0.8, 1.5};
        return tovikRampVolume(dims, spacing, 0);
    };
    const QString oneSlice = "has only 1 voxel along z (across the slices), a single slice; a registration needs at "
                             "least 2 along each axis";
    const struct {
        const char* name;
        std::function<tovikAcquisition*()> reference, floating;
        QString said; // after "The registration of "MR" onto "MR" cannot start: "
    } cases[] = {
        {"one slice floating", head, slab, "\"MR\", the floating study, " + oneSlice},
        {"one slice reference", slab, head, "\"MR\", the reference study, " + oneSlice},
        {"three voxels wide", head, narrow,
         "\"MR\", the floating study, has only 3 voxels along x (right to left); a registration needs at least 4 "
         "across its slices"},
        {"nothing above its threshold", head, head,
         "\"MR\", the floating study, has no voxel above its noise threshold; lower the threshold on its tab"},
        {"a single value", blank, head,
         "\"MR\", the reference study, holds a single value (every voxel at its lowest); a registration needs "
         "something to align"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RegistrationWindow w(k.reference(), k.floating());
        if (std::string(k.name) == "nothing above its threshold") {
            tovikAcquisition* floating = ModelAcquisitionSet::instance()->getEntry(1)->acquisition;
            floating->setNoiseThreshold(floating->getUMax());
        }
        ProgressDialogsShown dialogs;
        w.check(0);
        w.check(1);
        testing::internal::CaptureStdout();
        w.ui->m_pushButtonRegister->click();
        const std::string during = testing::internal::GetCapturedStdout();
        ASSERT_EQ(w.messages.size(), 1);
        EXPECT_EQ(w.messages[0].title, "Alert");
        EXPECT_EQ(w.messages[0].text.toStdString(),
                  ("The registration of \"MR\" onto \"MR\" cannot start: " + k.said + ".").toStdString());
        EXPECT_EQ(w.window->statusLabel()->text(), "Register refused: " + k.said);
        EXPECT_EQ(dialogs.shown, 0);
        EXPECT_EQ(countOf(during, "Registration::getCentroid"), 0) << during;
        EXPECT_EQ(w.tabs()->count(), 2);
        EXPECT_TRUE(w.window->viewsRegistration3D().isEmpty());
        EXPECT_FALSE(tovikControl::registrationDone);
        EXPECT_FALSE(w.window->progressBar()->isVisible());
    }

    // The one-slice CT of a real scanner, either way round.
    const QString ct = QString(kPydicomFiles) + "/CT_small.dcm";
    if (!QFile::exists(ct))
        GTEST_SKIP() << ct.toStdString() << " is not installed (python3-pydicom)";
    for (bool ctFirst : {true, false}) {
        SCOPED_TRACE(ctFirst ? "CT first" : "CT second");
        tovikAcquisition* real = ModelAcquisitionSet::readVolume(ct.toStdString(), false);
        ASSERT_NE(real, nullptr);
        ASSERT_EQ(real->getDimensions(2), 1);
        RegistrationWindow w(ctFirst ? real : head(), ctFirst ? head() : real);
        ProgressDialogsShown dialogs;
        w.registerBoth();
        ASSERT_EQ(w.messages.size(), 1);
        const QString study = ctFirst ? "\"CT\", the reference study, " : "\"CT\", the floating study, ";
        EXPECT_TRUE(w.messages[0].text.contains("cannot start: " + study + oneSlice))
            << w.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.shown, 0);
        EXPECT_EQ(w.tabs()->count(), 2);
    }
}

// A run that fails on the way (here: the floating study's samples are all
// gone when the engine starts) closes its progress dialog
// before the Alert, which says first what is missing and then what the
// engine reported; no "Reg" tab stays, and everything works as before: a
// new registration, and quitting.
TEST(MainWindowRegistration, ARunThatFailsClosesItsDialogOpensNoTabAndLeavesEveryActionWorking)
{
    RegistrationWindow w(makeBlockVolume(0), makeBlockVolume(2));
    tovikAcquisition* floating = ModelAcquisitionSet::instance()->getEntry(1)->acquisition;
    ASSERT_NE(floating, nullptr);
    const std::size_t count = std::size_t(24) * 24 * 16;
    const std::vector<std::uint16_t> samples(floating->data, floating->data + count);
    // Its texture is made from its samples at its tab's first frame: drawn
    // before they go, so that the second run below finds the study whole.
    w.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return !tovikTextureManager::instance().isVolumePending(floating->id, 0); }, 10000));
    // Once Register has checked the studies, as its entry is stored: the
    // samples go.
    const QMetaObject::Connection emptying
        = QObject::connect(WindowRegistry::instance(), &WindowRegistry::windowRequested,
                           [&]() { std::fill(floating->data, floating->data + count, std::uint16_t(0)); });
    int dialogsUpAtAlert = -1;
    w.window->setMessageShower([&](QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        dialogsUpAtAlert = 0;
        for (QProgressDialog* dialog : w.window->findChildren<QProgressDialog*>())
            dialogsUpAtAlert += dialog->isVisible() ? 1 : 0;
        w.messages.append({icon, title, text});
        return icon == QMessageBox::Question ? w.answer : QMessageBox::Ok;
    });
    w.registerBoth();
    ASSERT_EQ(w.messages.size(), 1) << w.window->statusLabel()->text().toStdString();
    EXPECT_EQ(dialogsUpAtAlert, 0);
    const QString words = "nothing of \"MR\", the floating study, is left above its threshold once its background "
                          "is masked: lower its threshold";
    EXPECT_TRUE(w.messages[0].text.startsWith("The registration of \"MR\" onto \"MR\" failed: " + words + "."))
        << w.messages[0].text.toStdString();
    EXPECT_TRUE(w.messages[0].text.contains("the floating volume has no voxel above 0"))
        << w.messages[0].text.toStdString();
    EXPECT_EQ(w.window->statusLabel()->text(), "The registration of \"MR\" onto \"MR\" failed: " + words);
    EXPECT_TRUE(w.rendererAlerts.isEmpty()); // no box of the renderer's own under the dialog
    EXPECT_EQ(w.tabs()->count(), 2);
    EXPECT_TRUE(w.window->viewsRegistration3D().isEmpty());
    EXPECT_EQ(ModelAcquisitionSet::instance()->getEntries().size(), 2u);
    EXPECT_FALSE(tovikControl::registrationDone);
    EXPECT_FALSE(w.window->progressBar()->isVisible());
    EXPECT_TRUE(w.ui->m_checkBoxEnableThreshold->isEnabled()); // no study is locked as a reference

    // The studies as they were: a new Register runs and opens its tab.
    QObject::disconnect(emptying);
    std::copy(samples.begin(), samples.end(), floating->data);
    w.messages.clear();
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonRegister->click();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w.messages.isEmpty()) << w.lastText().toStdString();
    ASSERT_EQ(w.tabs()->count(), 3);
    EXPECT_EQ(w.tabs()->tabText(2), "Reg");
    EXPECT_TRUE(tovikControl::registrationDone);

    // Ctrl+Q asks about the new matrix, and quits on No.
    w.answer = QMessageBox::No;
    w.ui->actionExit->trigger();
    EXPECT_EQ(w.messages.size(), 1);
    EXPECT_FALSE(w.window->isVisible());
}

// The "Reg" tab's labels name the study its slices draw: the reference's
// at full blending, the floating study's at none, both in between.
TEST(MainWindowRegistration, TheRegTabsLabelsNameTheStudyTheViewDraws)
{
    RegistrationWindow w; // 1 mm slices onto 1.5 mm ones
    w.check(0);
    w.check(1);
    w.write("identity.txt", kIdentity);
    w.openPath = w.path("identity.txt");
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonLoadRegister->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.tabs()->count(), 3) << w.lastText().toStdString();
    ASSERT_EQ(w.window->viewsRegistrationAxial().size(), 1);
    w.tabs()->setCurrentIndex(2);
    QTest::qWait(100);
    QWidgetOpenGLRegistration2D* axial = w.window->viewsRegistrationAxial()[0];
    auto slab = [axial]() {
        axial->makeCurrent();
        axial->updateGL();
        return axial->getRenderer()->getTextRenderer()->getTextItem(3)->characters;
    };
    const struct {
        int blend;
        const char* slab;
    } cases[] = {{100, "Slab: 1.000mm"}, {0, "Slab: 1.500mm"}, {50, "Slab: 1.000mm / 1.500mm"}, {100, "Slab: 1.000mm"}};
    for (const auto& k : cases) {
        w.ui->m_horizontalSliderBlender->setValue(k.blend);
        EXPECT_EQ(slab(), k.slab) << k.blend;
    }
}
