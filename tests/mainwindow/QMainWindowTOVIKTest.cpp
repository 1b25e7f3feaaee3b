// The main window under Xvfb: the form after construction, the start-up
// state file and the start-up window, and the open actions on the real MNI
// head (NIfTI file and DICOM series) with the file dialogs replaced by
// choosers. Every test runs in a folder of its own (the state file lives in
// the current directory) and starts from an empty study model.
#include "GradientEditor.h"
#include "ModelAcquisitionSet.h"
#include "QCheckedTabWidget.h"
#include "QMainWindowTOVIK.h"
#include "QSplashScreenCopyright.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "QFrameContentWindow.h"
#include "tovikControl.h"
#include "niftiTestFile.h"
#include "tovikDicomFixture.h"
#include "tovikEventWatch.h"
#include "tovikGLStartup.h"
#include "tovikHeadMask.h"
#include "tovikMniHeadSeries.h"
#include "tovikOpenGLCheck.h"
#include "tovikRampVolume.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikStartupWindow.h"
#include "tovikTransferFunction.h"
#include "ui_QMainWindowTOVIK.h"
#include "ui_QSplashScreenCopyright.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QProcess>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include <sys/stat.h>

namespace {

// A fresh working folder, the state file as given (none for a null text),
// and no studies left from an earlier test.
struct Workplace {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    explicit Workplace(const char* state)
    {
        QDir::setCurrent(dir.path());
        if (state) {
            QFile f(dir.filePath("state_splash.txt"));
            f.open(QIODevice::WriteOnly);
            f.write(state);
        }
        ModelAcquisitionSet::instance()->entries.clear();
    }
    ~Workplace() { QDir::setCurrent(previous); }
    QString state() const
    {
        QFile f(dir.filePath("state_splash.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<none>");
    }
};

// Quiet construction: the window reports its GL format on standard output.
std::unique_ptr<QMainWindowTOVIK> makeWindow()
{
    testing::internal::CaptureStdout();
    std::unique_ptr<QMainWindowTOVIK> w(new QMainWindowTOVIK);
    testing::internal::GetCapturedStdout();
    return w;
}

template <class T> T* findTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (T* t = qobject_cast<T*>(w))
            if (t->isVisible())
                return t;
    return nullptr;
}

// Runs check on the first visible message box once it is up, then closes it.
void whenMessageBoxShows(std::function<void(QMessageBox*)> check)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [check, poll]() {
        if (QMessageBox* box = findTopLevel<QMessageBox>()) {
            check(box);
            box->accept();
            return;
        }
        QTimer::singleShot(50, *poll);
    };
    QTimer::singleShot(50, *poll);
}

// Share of pixels brighter than a dark background, and the mean grey of a
// centred box of the given fraction of the image.
struct ImageFigures {
    double litShare = 0;
    double centreMean = 0;
    double cornerMean = 0;
};
ImageFigures figures(const QImage& image, double centreFraction = 0.2)
{
    ImageFigures f;
    const int w = image.width(), h = image.height();
    long lit = 0;
    double centre = 0, corner = 0;
    long centreCount = 0, cornerCount = 0;
    const int cw = static_cast<int>(w * centreFraction / 2), ch = static_cast<int>(h * centreFraction / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = qGray(image.pixel(x, y));
            if (g > 40)
                ++lit;
            if (std::abs(x - w / 2) < cw && std::abs(y - h / 2) < ch) {
                centre += g;
                ++centreCount;
            }
            if (x < w / 10 && y > h / 10 && y < h / 5) {
                corner += g;
                ++cornerCount;
            }
        }
    f.litShare = static_cast<double>(lit) / (w * h);
    f.centreMean = centreCount ? centre / centreCount : 0;
    f.cornerMean = cornerCount ? corner / cornerCount : 0;
    return f;
}

QImage grabView(QGLWidget* view)
{
    view->makeCurrent();
    view->updateGL();
    return view->grabFrameBuffer();
}

QString unzipHead(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("ch2.nii");
    QProcess gunzip;
    gunzip.setStandardOutputFile(path);
    gunzip.start("gzip", {"-dc", "/usr/share/mricron/templates/ch2.nii.gz"});
    gunzip.waitForFinished(30000);
    return path;
}

} // namespace

TEST(MainWindowForm, ConstructionLeavesTheFormAsTheWindowNeedsIt)
{
    Workplace place("1\n1");
    auto window = makeWindow();
    Ui::QMainWindowTOVIK* ui = window->form();

    // The "Layout" page is gone and "Viewer Tools" is in front.
    QStringList tabs;
    for (int i = 0; i < ui->m_tabWidgetTools->count(); ++i)
        tabs << ui->m_tabWidgetTools->tabText(i);
    EXPECT_EQ(tabs, QStringList({"3D Tools", "2D Tools", "Viewer Tools", "Register"}));
    EXPECT_EQ(ui->m_tabWidgetTools->tabText(ui->m_tabWidgetTools->currentIndex()), "Viewer Tools");
    EXPECT_EQ(ui->m_comboBoxFBOSize->currentText(), "Rendertarget");
    EXPECT_EQ(ui->m_tabWidget_reg->currentIndex(), -1);
    EXPECT_EQ(window->windowTitle(), "TOVIK-Harlo - V3.2");
    EXPECT_FALSE(ui->m_pushButtonSaveImage->isEnabled());
    EXPECT_FALSE(ui->m_sliderAxialSlice->isEnabled());
    EXPECT_FALSE(ui->m_pushButtonRegister->isEnabled());

    // Status bar at rest.
    EXPECT_TRUE(window->statusLabel()->text().isEmpty());
    EXPECT_TRUE(window->progressBar()->isHidden());

    // Clip sliders at their extremes while their spin boxes show 0.
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), -100);
    EXPECT_EQ(ui->m_sliderClipZFront->value(), 100);
    EXPECT_EQ(ui->m_spinBoxXLeftClipping->value(), 0);
    EXPECT_EQ(ui->m_sliderClipZFront->toolTip(), "<html><head/><body><p>of move the slider.</p></body></html>");

    // Media buttons: which repeat while held.
    EXPECT_FALSE(ui->m_pushButtonLast->autoRepeat());
    EXPECT_FALSE(ui->m_pushButtonFirst->autoRepeat());
    EXPECT_TRUE(ui->m_pushButtonBack->autoRepeat());
    EXPECT_TRUE(ui->m_pushButtonPlay->autoRepeat());
    EXPECT_TRUE(ui->m_pushButtonNext->autoRepeat());

    // The blending box shows the slider's factor, which the registration
    // views start with.
    EXPECT_EQ(ui->m_horizontalSliderBlender->value(), 50);
    EXPECT_EQ(ui->m_spinBoxBlender->value(), 50);

    // A slice spin box drives its slider through the form, and the slider's
    // slot writes its value back into the spin box; the blender pair follows
    // each other.
    ui->m_spinBoxAxialSlice->setValue(42);
    EXPECT_EQ(ui->m_sliderAxialSlice->value(), 42);
    ui->m_sliderAxialSlice->setValue(7);
    EXPECT_EQ(ui->m_spinBoxAxialSlice->value(), 7);
    ui->m_horizontalSliderBlender->setValue(30);
    EXPECT_EQ(ui->m_spinBoxBlender->value(), 30);
    ui->m_spinBoxBlender->setValue(80);
    EXPECT_EQ(ui->m_horizontalSliderBlender->value(), 80);

    // Without a tab, or for a tab whose records were never made, the
    // restoring slot leaves every control as it is, and a new table from an
    // editor reaches no study.
    ui->m_spinBoxXLeftClipping->setValue(3);
    ui->m_sliderClipYTop->setValue(60);
    ui->m_checkBoxSynchronizeWithClipping->setChecked(true);
    auto values = [ui] {
        return QList<int>({ui->m_sliderAxialSlice->value(), ui->m_spinBoxAxialSlice->value(),
                           ui->m_sliderClipXLeft->value(), ui->m_spinBoxXLeftClipping->value(),
                           ui->m_sliderClipYTop->value(), ui->m_horizontalSliderThreshold->value()});
    };
    const QList<int> before = values();
    ASSERT_EQ(before[0], 7);
    for (int index : {-1, 0, 5}) {
        EXPECT_TRUE(QMetaObject::invokeMethod(window.get(), "updateValuesComponents", Q_ARG(int, index)));
        EXPECT_EQ(values(), before) << index;
        EXPECT_TRUE(ui->m_checkBoxSynchronizeWithClipping->isChecked()) << index;
    }
    EXPECT_TRUE(QMetaObject::invokeMethod(window.get(), "updateTransferTexture",
                                          Q_ARG(unsigned char*, new unsigned char[4 * 4096]())));
    EXPECT_EQ(ui->m_tabWidget_reg->count(), 0);
    EXPECT_TRUE(ModelAcquisitionSet::instance()->entries.empty());
}

// The window opens inside the screen's available area whatever its size
// (run under Xvfb at 1280 x 800 and 1920 x 1080 to see both); with
// TOVIK_SCREENSHOT_DIR set it saves the screen with the real head open, once
// per tool tab.
TEST(MainWindowForm, OpensInsideTheScreensAvailableAreaWithTheToolStripWhole)
{
    Workplace place("1\n1");
    const QString head = unzipHead(place.dir);
    auto window = makeWindow();
    window->readSplashState(); // no loading hint
    window->setFileChooser([&](const QString&, const QString&) { return head; });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << available.width()
        << "x" << available.height();
    // The form's own size where it fits.
    if (available.width() >= 1900 + 16 && available.height() >= 1500 + 40) {
        EXPECT_EQ(window->size(), QSize(1900, 1500));
    }

    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    // The volume is read on a thread of its own: wait for its end.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
    Ui::QMainWindowTOVIK* ui = window->form();
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_GE(ui->m_frame4_2->height(), ui->m_frame4_2->sizeHint().height());
    const QByteArray dir = qgetenv("TOVIK_SCREENSHOT_DIR");
    for (int tab = 0; tab < ui->m_tabWidgetTools->count(); ++tab) {
        ui->m_tabWidgetTools->setCurrentIndex(tab);
        QTest::qWait(300);
        if (!dir.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(QString::fromLocal8Bit(dir))
                    .filePath(QString("window-%1-%2x%3.png").arg(tab).arg(available.width()).arg(available.height())));
    }
}

TEST(MainWindowForm, OpenButtonTriggersTheOpenActionAndExitWritesTheStateFile)
{
    Workplace place("1\n1");
    auto window = makeWindow();
    window->readSplashState();
    int asked = 0;
    QString caption;
    QString statusWhileAsked;
    bool barWhileAsked = true;
    window->setFileChooser([&](const QString& c, const QString& folder) {
        ++asked;
        caption = c;
        EXPECT_EQ(folder, QDir::currentPath());
        statusWhileAsked = window->statusLabel()->text();
        barWhileAsked = window->progressBar()->isVisible();
        return QString();
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTest::mouseClick(window->form()->m_pushButtonOpenFile, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(caption, "Open File");
    // Nothing loads while the dialog waits for a name.
    EXPECT_EQ(statusWhileAsked, "");
    EXPECT_FALSE(barWhileAsked);
    EXPECT_EQ(window->statusLabel()->text(), "The file was not loaded ");
    EXPECT_NE(window->progressBar()->value(), 100);
    // Cleaned after two ticks of one second (ticks a busy machine may delay).
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->isHidden(); }, 30000));
    EXPECT_TRUE(window->statusLabel()->text().isEmpty());

    window->form()->actionExit->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(place.state(), "0\n1");
}

// The loading hint comes before the file dialog of Open File and Open
// NIfTI while no tab exists, never with Open Directory. Pressing OK with
// "Don't show this message again." ticked switches it off for this run and,
// through the state file, for the next; OK without the tick keeps it.
TEST(MainWindowOpen, TheLoadingHintShowsUntilTheUserTicksItsBoxAndThenNeverAgain)
{
    Workplace place("1\n0");
    auto window = makeWindow();
    window->readSplashState();
    ASSERT_FALSE(window->hideFirstMessage());
    // What happened, in order: "hint" (ticked or not) and "dialog".
    QStringList events;
    bool tick = false;
    auto chooser = [&](const QString&, const QString&) {
        events << "dialog";
        return QString();
    };
    window->setFileChooser(chooser);
    window->setDirectoryChooser(chooser);
    // Every box that comes up is answered (OK), so a hint that should not
    // show fails the test instead of waiting for a user.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        QMessageBox* box = findTopLevel<QMessageBox>();
        if (!box)
            return;
        answer.stop();
        events << "hint";
        EXPECT_EQ(box->windowTitle(), "Information");
        EXPECT_TRUE(box->text().startsWith("If registering of two volumes is required in the study,"));
        QCheckBox* dontShow = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Don't show this message again.")
                dontShow = qobject_cast<QCheckBox*>(b);
        EXPECT_NE(dontShow, nullptr);
        if (dontShow) {
            EXPECT_EQ(box->buttonRole(dontShow), QMessageBox::ResetRole);
            if (tick) {
                // Ticking the box leaves the message up.
                dontShow->click();
                QTest::qWait(50);
                EXPECT_TRUE(box->isVisible());
                EXPECT_TRUE(dontShow->isChecked());
            }
        }
        box->button(QMessageBox::Ok)->click();
        answer.start();
    });
    answer.start(50);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QMetaObject::invokeMethod(window.get(), "on_actionOpen_File_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_EQ(events, QStringList({"hint", "dialog"}));
    EXPECT_FALSE(window->hideFirstMessage());
    // Open Directory has no hint.
    events.clear();
    QMetaObject::invokeMethod(window.get(), "on_actionOpen_Files_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_EQ(events, QStringList({"dialog"}));

    events.clear();
    tick = true;
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_EQ(events, QStringList({"hint", "dialog"}));
    EXPECT_TRUE(window->hideFirstMessage());

    // From now on the dialog comes at once.
    events.clear();
    QMetaObject::invokeMethod(window.get(), "on_actionOpen_File_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_EQ(events, QStringList({"dialog", "dialog"}));

    // The choice outlives the run.
    window->close();
    EXPECT_EQ(place.state(), "0\n1");
    auto next = makeWindow();
    next->readSplashState();
    EXPECT_TRUE(next->hideFirstMessage());
    events.clear();
    next->setFileChooser(chooser);
    QMetaObject::invokeMethod(next.get(), "on_actionOpen_File_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !next->isImporting(); }, 120000));
    EXPECT_EQ(events, QStringList({"dialog"}));
}

TEST(MainWindowStartup, StateFileValuesDecideTheStartUpWindow)
{
    struct Case {
        const char* file; // null: no file
        bool shown;
        bool hideHint;
        const char* after;
    };
    const Case cases[] = {
        {"1\n1", false, true, "1\n1"},
        {"7", false, false, "7"},
        {"", true, false, "1\n0"},
        {"0\n1", true, true, "1\n1"},
        {nullptr, true, false, "1\n0"},
        // not a number: counts as 0
        {"start", true, false, "1\n0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        Workplace place(c.file);
        auto window = makeWindow();
        bool sawSplash = false, sawLogo = false, sawNotice = false;
        if (c.shown)
            QTimer::singleShot(100, [&]() {
                QSplashScreenCopyright* splash = findTopLevel<QSplashScreenCopyright>();
                if (!splash)
                    return;
                sawSplash = true;
                splash->grab().save(QString(TOVIK_TEST_OUTPUT_DIR) + "/startup_window.png");
                sawLogo = !splash->ui->label->pixmap(Qt::ReturnByValue).isNull();
                sawNotice = splash->ui->textEdit->toPlainText().contains(
                    "This software is not certified as a medical device for primary diagnostic. It is for "
                    "scientific research.");
                QTest::mouseClick(splash->ui->m_start_app, Qt::LeftButton);
            });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool shown = tovikRunStartupWindow(*window, 60000);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(sawSplash, c.shown);
        EXPECT_EQ(sawLogo, c.shown);
        EXPECT_EQ(sawNotice, c.shown);
        EXPECT_EQ(window->hideFirstMessage(), c.hideHint);
        EXPECT_EQ(place.state(), c.after);
    }
}

// The countdown counts its clock's ticks: the window stays up until the
// ticks add up to the limit and closes at that tick; the Start button closes
// it at once and no later tick counts. The whole start-up phase, on a clock
// of 10 ms ticks, writes the state file's 1 once the window closed.
TEST(MainWindowStartup, CountdownClosesTheStartUpWindowAtItsLimit)
{
    {
        QSplashScreenCopyright splash;
        splash.m_limitTime = 6000;
        splash.m_timer->stop(); // the test is the clock
        splash.show();
        for (int tick = 1; tick <= 5; ++tick) {
            QMetaObject::invokeMethod(&splash, "counterTimeClose");
            EXPECT_TRUE(splash.isVisible()) << tick;
            EXPECT_EQ(splash.m_counterTime, tick * 1000);
        }
        QMetaObject::invokeMethod(&splash, "counterTimeClose");
        EXPECT_FALSE(splash.isVisible());
        EXPECT_EQ(splash.m_timer, nullptr);
    }
    {
        QSplashScreenCopyright splash;
        splash.m_timer->stop();
        splash.show();
        QMetaObject::invokeMethod(&splash, "counterTimeClose");
        QMetaObject::invokeMethod(&splash, "on_m_start_app_clicked");
        EXPECT_FALSE(splash.isVisible());
        EXPECT_EQ(splash.m_timer, nullptr);
        QMetaObject::invokeMethod(&splash, "counterTimeClose"); // nothing left to count
        EXPECT_EQ(splash.m_counterTime, 1000);
    }
    Workplace place("0\n0");
    auto window = makeWindow();
    testing::internal::CaptureStdout();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(tovikRunStartupWindow(*window, 60, 10));
    testing::internal::GetCapturedStdout();
    EXPECT_GE(clock.elapsed(), 50);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(place.state(), "1\n0");
}

TEST(MainWindowOpen, FileTheImportCannotReadGivesAnAlertWithItsReason)
{
    Workplace place("1\n1");
    const QString junk = place.dir.filePath("junk.nii");
    {
        QFile f(junk);
        f.open(QIODevice::WriteOnly);
        f.write("not a volume at all");
    }
    const QString head = unzipHead(place.dir);
    // A pipe nobody writes to: refused at once, never waited on.
    const QString pipe = place.dir.filePath("pipe.nii");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    struct Case {
        const char* name;
        QString path;
        int maxSide; // the graphics driver's limit as the study model knows it
        QString reason;
    };
    const Case cases[] = {
        {"short file", junk, 0, "The file holds 19 bytes, less than the 348-byte header."},
        {"named pipe", pipe, 0, ""},
        // The head is 181 x 217 x 181: no empty tab for a volume the views
        // cannot show.
        {"texture limit", head, 200,
         "The volume of 181 x 217 x 181 voxels is larger than this graphics driver can show: at most 200 voxels "
         "along each side."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        window->readSplashState();
        ModelAcquisitionSet::instance()->setMaxVolumeSide(c.maxSide);
        window->setFileChooser([&](const QString&, const QString&) { return c.path; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ModelAcquisitionSet::"), std::string::npos) << err;

        QTest::qWait(50);
        QMessageBox* alert = findTopLevel<QMessageBox>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), "Alert");
        EXPECT_TRUE(alert->text().startsWith("The file " + c.path + " could not be opened.\n\n" + c.reason))
            << alert->text().toStdString();
        if (c.path == pipe) {
            EXPECT_TRUE(alert->text().contains("not a regular file but a named pipe (FIFO)"))
                << alert->text().toStdString();
        }
        EXPECT_FALSE(alert->text().contains("::")) << alert->text().toStdString();
        alert->accept();
        EXPECT_EQ(window->statusLabel()->text(), "The file was not loaded ");
        EXPECT_EQ(window->progressBar()->value(), 0);
        EXPECT_EQ(window->form()->m_tabWidget_reg->count(), 0);
        EXPECT_TRUE(window->views3D().isEmpty());
        EXPECT_TRUE(ModelAcquisitionSet::instance()->entries.empty());
    }
    // The window asks the driver itself when nobody told the model.
    ModelAcquisitionSet::instance()->setMaxVolumeSide(0);
    auto window = makeWindow();
    window->readSplashState();
    window->setFileChooser([&](const QString&, const QString&) { return junk; });
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_GE(ModelAcquisitionSet::instance()->getMaxVolumeSide(), 256);
    if (QMessageBox* alert = findTopLevel<QMessageBox>())
        alert->accept();
}

TEST(MainWindowOpen, RealHeadOpensAsTwoStudiesSeenIn2DAnd3D)
{
    Workplace place("1\n1");
    const QString head = unzipHead(place.dir);
    // The same head as a DICOM series, every second voxel.
    const QString series = place.dir.filePath("series");
    QDir().mkpath(series);
    tovikMniSeriesOptions options;
    writeMniSeries(loadMniHead().subsampled(2), series.toStdString(), options);

    auto window = makeWindow();
    window->readSplashState();
    window->setFileChooser([&](const QString&, const QString&) { return head; });
    window->setDirectoryChooser([&](const QString& caption, const QString&) {
        EXPECT_EQ(caption, "Open Directory");
        return series;
    });
    window->resize(1260, 980);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Ui::QMainWindowTOVIK* ui = window->form();

    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
    // NIfTI gives no modality: the tab is titled with the file's name.
    EXPECT_EQ(ui->m_tabWidget_reg->tabText(0), QFileInfo(head).fileName());
    EXPECT_EQ(ui->m_tabWidget_reg->currentIndex(), 0);
    EXPECT_EQ(window->statusLabel()->text(), "Loading file: " + head);
    EXPECT_EQ(window->progressBar()->value(), 100);
    ASSERT_EQ(window->views3D().size(), 1);
    ASSERT_EQ(window->viewsAxial().size(), 1);
    ASSERT_EQ(window->gradientEditors().size(), 1u);
    EXPECT_EQ(window->gradientEditors()[0]->objectName(), "gradiente_0");

    // Controls fitted to the 181 x 217 x 181 head: centred slices, full box.
    EXPECT_EQ(ui->m_sliderAxialSlice->maximum(), 181);
    EXPECT_EQ(ui->m_sliderAxialSlice->value(), 90);
    EXPECT_EQ(ui->m_sliderCoronalSlice->value(), 108);
    EXPECT_EQ(ui->m_sliderSagitalSlice->value(), 90);
    EXPECT_EQ(ui->m_sliderClipXLeft->value(), 1);
    EXPECT_EQ(ui->m_sliderClipYTop->value(), 217);
    EXPECT_EQ(ui->m_spinBoxZFrontClipping->value(), 181);
    EXPECT_TRUE(ui->m_sliderAxialSlice->isEnabled());
    EXPECT_TRUE(ui->m_radioButtonMouseRotation3D->isChecked());
    EXPECT_FLOAT_EQ(tovikControl::depthStep, 0.5f);
    EXPECT_FLOAT_EQ(tovikControl::cropRangeStart, 40.0f);
    EXPECT_EQ(tovikControl::crCutPosition, 90);
    // The head's background is clean (zeros): no noise to cut.
    EXPECT_FALSE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 0);

    // The preset replaced the study's ramp with the editor's table.
    const ModelAcquisition* entry = ModelAcquisitionSet::instance()->entries.at(0);
    ASSERT_NE(entry->transferFunction, nullptr);
    EXPECT_EQ(entry->transferFunction->getSize(), 4096);

    QTest::qWait(300);
    // Every view shows the head: lit in the middle, dark at the edge.
    struct Named {
        const char* name;
        QGLWidget* view;
    };
    // The tab's frame holds the 3D, axial, sagittal and coronal views in that order.
    QFrameContentWindow* frame = ui->m_tabWidget_reg->widget(0)->findChild<QFrameContentWindow*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->getViews().size(), 4u);
    const Named views[] = {{"3D", qobject_cast<QGLWidget*>(frame->getViews()[0])},
                           {"axial", window->viewsAxial()[0]},
                           {"sagittal", window->viewsSagittal()[0]},
                           {"coronal", window->viewsCoronal()[0]}};
    for (const Named& v : views) {
        SCOPED_TRACE(v.name);
        ASSERT_NE(v.view, nullptr);
        testing::internal::CaptureStdout();
        const QImage image = grabView(v.view);
        testing::internal::GetCapturedStdout();
        image.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/mainwindow_" + v.name + ".png");
        const ImageFigures f = figures(image);
        if (std::string(v.name) == "3D") {
            // The ray cast's background is grey, not dark: the head stands
            // out from it, its middle's pixels far from that grey (their
            // mean may lie near it: the surface is both darker and lighter).
            EXPECT_NEAR(f.cornerMean, 128, 3);
            double apart = 0;
            int count = 0;
            for (int y = image.height() * 2 / 5; y < image.height() * 3 / 5; ++y)
                for (int x = image.width() * 2 / 5; x < image.width() * 3 / 5; ++x, ++count)
                    apart += std::abs(qGray(image.pixel(x, y)) - f.cornerMean);
            EXPECT_GT(apart / count, 15) << "centre " << f.centreMean;
            continue;
        }
        EXPECT_GT(f.litShare, 0.08);
        EXPECT_LT(f.litShare, 0.9);
        EXPECT_GT(f.centreMean, f.cornerMean + 30);
    }
    // The views are windows of their own; the bars and the tool strip beside
    // them are painted into the main window's, not given windows as well.
    for (const Named& v : views)
        EXPECT_NE(v.view->internalWinId(), 0u) << v.name;
    for (const QWidget* beside : {static_cast<QWidget*>(ui->m_menuBar), static_cast<QWidget*>(ui->m_statusBar),
                                  static_cast<QWidget*>(ui->m_frame4_2), static_cast<QWidget*>(ui->frame_2)})
        EXPECT_EQ(beside->internalWinId(), 0u) << beside->objectName().toStdString();

    // The series through Open Directory: a second tab, the progress of the
    // import shown once at its end.
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_actionOpen_Files_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 2);
    EXPECT_EQ(ui->m_tabWidget_reg->currentIndex(), 1);
    EXPECT_TRUE(ui->m_tabWidget_reg->tabText(1).startsWith("MR"));
    EXPECT_EQ(window->gradientEditors()[1]->objectName(), "gradiente_1");
    EXPECT_EQ(ui->m_sliderAxialSlice->maximum(), 91);
    // The first paint of the new views may hold the loop up for a while.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->value() == 100; }, 30000));
    EXPECT_EQ(window->statusLabel()->text().toStdString(), tovikControl::progressText);

    // Back to the first study: its controls come back.
    ui->m_tabWidget_reg->setCurrentIndex(0);
    EXPECT_EQ(ui->m_sliderAxialSlice->maximum(), 181);
    ui->m_tabWidget_reg->setCurrentIndex(1);

    // A third study is refused.
    QString refusal;
    whenMessageBoxShows([&](QMessageBox* box) { refusal = box->text(); });
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_TRUE(refusal.startsWith("This version only supports simultaneous studies of two modalities."));
    EXPECT_EQ(ui->m_tabWidget_reg->count(), 2);

    // The whole window, for the eye.
    ui->m_tabWidget_reg->setCurrentIndex(0);
    QTest::qWait(300);
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    EXPECT_TRUE(shot.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/mainwindow_head.png"));
}

// The noise threshold of a study whose samples stand for other values (a
// float map) reads and is typed in the study's values; what the program
// keeps is still the sample. A study whose samples are its values shows them.
TEST(MainWindowOpen, ThresholdOfAFloatMapReadsAndIsTypedInItsValues)
{
    Workplace place("1\n1");
    auto window = makeWindow();
    window->resize(1260, 980);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Ui::QMainWindowTOVIK* ui = window->form();
    const std::uint16_t dims[3] = {24, 20, 16};
    const double spacing[3] = {1.0, 1.0, 2.0};
    tovikAcquisition* map = tovikRampVolume(dims, spacing, 2000); // samples 0..46000
    map->setValueMap(0.001, -5.0);
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(map);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
    ui->m_checkBoxEnableThreshold->setChecked(true);

    QSpinBox* threshold = ui->m_spinBoxThreshold;
    ui->m_horizontalSliderThreshold->setValue(26214);
    EXPECT_EQ(threshold->value(), 26214);
    EXPECT_EQ(threshold->text(), "21.214"); // 26214 x 0.001 - 5
    QLineEdit* typed = threshold->findChild<QLineEdit*>();
    ASSERT_NE(typed, nullptr);
    typed->selectAll();
    QTest::keyClicks(typed, "10.5");
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(threshold->value(), 15500); // (10.5 + 5) / 0.001
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 15500);
    EXPECT_EQ(tovikControl::noiseThreshold, 15500);
    EXPECT_EQ(threshold->text(), "10.5");
    // Room for a value of six digits, not only for the two ends' "-5" and "41".
    QTest::qWait(100);
    EXPECT_GE(typed->width(), typed->fontMetrics().horizontalAdvance("21.214")) << typed->width();

    // A second study of plain samples: the box shows samples again.
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(tovikRampVolume(dims, spacing, 100));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 2);
    ui->m_checkBoxEnableThreshold->setChecked(true);
    ui->m_horizontalSliderThreshold->setValue(700);
    EXPECT_EQ(threshold->text(), "700");
}

namespace {

// A scanner's head in the noise of a magnitude image: 72 x 88 x 56 voxels of
// 0.9 x 1.1 x 2 mm, an ellipsoid of tissue (1000) with a darker core (400),
// every voxel |s + n1 + i n2| with n1, n2 Gaussian of deviation 40, the
// first slice zero-filled; stored as NIfTI int16 with an intercept of
// -1024, so that the study's values are the samples less 1024. A clean copy
// holds the same head in a background of zeros.
struct NoisyHead {
    static constexpr int kDims[3] = {72, 88, 56};
    static constexpr double kSigma = 40;
    std::vector<std::int16_t> noisy, clean;
    NoisyHead()
    {
        const double spacing[3] = {0.9, 1.1, 2.0};
        std::mt19937 random(2026);
        std::normal_distribution<double> normal(0.0, kSigma);
        for (int z = 0; z < kDims[2]; ++z)
            for (int y = 0; y < kDims[1]; ++y)
                for (int x = 0; x < kDims[0]; ++x) {
                    double r = 0;
                    const int v[3] = {x, y, z};
                    for (int i = 0; i < 3; ++i) {
                        const double c = ((v[i] + 0.5) / kDims[i] - 0.5) * kDims[i] * spacing[i];
                        const double axis = 0.38 * kDims[i] * spacing[i];
                        r += (c / axis) * (c / axis);
                    }
                    const double signal = r < 0.3 ? 400 : r < 1.0 ? 1000 : 0;
                    const double re = signal + normal(random), im = normal(random);
                    const auto sample = std::int16_t(z == 0 ? 0 : std::lround(std::sqrt(re * re + im * im)));
                    noisy.push_back(sample);
                    clean.push_back(r < 1.0 ? sample : 0);
                }
    }
    void write(const QString& path, const std::vector<std::int16_t>& samples) const
    {
        NiftiTestHeader h;
        h.setGrid(kDims[0], kDims[1], kDims[2]);
        h.setSpacing(0.9f, 1.1f, 2.0f);
        h.datatype = 4;
        h.bitpix = 16;
        h.sclSlope = 1;
        h.sclInter = -1024;
        writeNiftiFile(path.toStdString(), h, voxelBytes(samples, false));
    }
};
constexpr int NoisyHead::kDims[3];

// A main window at 1280 x 800, shown, whose file dialogs answer `chosen`.
std::unique_ptr<QMainWindowTOVIK> shownWindow(const QString& chosen)
{
    auto window = makeWindow();
    window->readSplashState();
    window->setFileChooser([&chosen](const QString&, const QString&) { return chosen; });
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

// The noisy head written as noisy.nii into the place (its path in `path`),
// and a shown window whose file dialogs answer `chosen`.
std::unique_ptr<QMainWindowTOVIK> shownWindowBesideNoisyHead(const Workplace& place, QString& path,
                                                             const QString& chosen)
{
    const NoisyHead phantom;
    path = place.dir.filePath("noisy.nii");
    phantom.write(path, phantom.noisy);
    return shownWindow(chosen);
}

// Opens the folder that the directory chooser of `window` answers through
// Open Directory, and waits for the import's end.
void openDirectory(QMainWindowTOVIK& window)
{
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(&window, "on_actionOpen_Files_triggered");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window.isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
}

// Opens `path` through the NIfTI button of `window`.
void openNifti(QMainWindowTOVIK& window, QString& chosen, const QString& path)
{
    chosen = path;
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(&window, "on_m_button_nifti_clicked");
    // The volume is read on a thread of its own: wait for its end.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window.isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
}

// A 3D frame's pixels that show something: away from the grey of an empty
// ray. The view's label (its top right corner) is left out.
struct DrawnPixels {
    int width = 0, height = 0;
    std::vector<char> drawn;
    char at(int x, int y) const { return drawn[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
DrawnPixels drawnPixels(const QImage& frame)
{
    DrawnPixels d{frame.width(), frame.height(), {}};
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            const bool label = x > frame.width() - 90 && y < 30;
            d.drawn.push_back(!label
                              && std::abs(qRed(p) - 128) + std::abs(qGreen(p) - 128) + std::abs(qBlue(p) - 128) > 3);
        }
    return d;
}

// The silhouette of a convex head: per row, the pixels from the first drawn
// one to the last; `inside` those more than `margin` pixels within it,
// `outside` those more than `margin` pixels away from it.
struct Silhouette {
    std::vector<char> inside, outside;
};
Silhouette silhouetteOf(const DrawnPixels& d, int margin)
{
    std::vector<int> first(std::size_t(d.height), -1), last(std::size_t(d.height), -1);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.at(x, y)) {
                if (first[std::size_t(y)] < 0)
                    first[std::size_t(y)] = x;
                last[std::size_t(y)] = x;
            }
    auto within = [&](int x, int y, int grow) {
        if (y < 0 || y >= d.height || first[std::size_t(y)] < 0)
            return false;
        return x >= first[std::size_t(y)] - grow && x <= last[std::size_t(y)] + grow;
    };
    Silhouette s;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            bool in = true, near = false;
            for (int dy = -margin; dy <= margin; ++dy) {
                in = in && within(x, y + dy, -margin);
                near = near || within(x, y + dy, margin);
            }
            s.inside.push_back(in);
            s.outside.push_back(!near);
        }
    return s;
}

} // namespace

// A scanner's head with a noisy background opens with the noise cut: the
// threshold controls are on at the background's noise floor (the box in
// the study's values), the status bar says so after the load's clean-up,
// and the start-up 3D frame shows the head filling the silhouette that
// the clean copy of the same head shows at its start (at 0), with nothing
// drawn outside it. 0 stays the user's to set: the noise then fills the box.
TEST(MainWindowOpen, ANoisyBackgroundStartsCutAtItsNoiseFloor)
{
    Workplace place("1\n1");
    const NoisyHead phantom;
    const QString noisyPath = place.dir.filePath("noisy.nii"), cleanPath = place.dir.filePath("clean.nii");
    phantom.write(noisyPath, phantom.noisy);
    phantom.write(cleanPath, phantom.clean);
    QString chosen;
    auto window = shownWindow(chosen);
    Ui::QMainWindowTOVIK* ui = window->form();
    auto open = [&](const QString& path) { openNifti(*window, chosen, path); };
    auto frame3D = [&](const char* name) {
        testing::internal::CaptureStdout();
        const QImage image = grabView(window->views3D()[ui->m_tabWidget_reg->currentIndex()]);
        testing::internal::GetCapturedStdout();
        if (const char* dir = std::getenv("TOVIK_SCREENSHOT_DIR"))
            image.save(QString("%1/noisy-head-%2.png").arg(dir, name));
        return drawnPixels(image);
    };
    // Drawn pixels among the silhouette's inside and outside ones.
    struct Count {
        std::size_t inside = 0, insideDrawn = 0, outside = 0, outsideDrawn = 0;
    };
    auto count = [](const Silhouette& head, const DrawnPixels& frame) {
        Count c;
        for (std::size_t i = 0; i < frame.drawn.size(); ++i) {
            c.inside += head.inside[i];
            c.insideDrawn += head.inside[i] && frame.drawn[i];
            c.outside += head.outside[i];
            c.outsideDrawn += head.outside[i] && frame.drawn[i];
        }
        return c;
    };

    open(noisyPath);
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
    // Above the noise of a Rayleigh background of deviation sigma (its mode
    // sigma plus four times its half-height width above the mode, (1 + 4 x
    // 0.9196) sigma, leaves about 2 in 100000 above), below the dark tissue
    // (400, less four sigma).
    const int level = ui->m_horizontalSliderThreshold->value();
    EXPECT_GE(level, 0.95 * 4.678 * NoisyHead::kSigma);
    EXPECT_LT(level, 400 - 4 * NoisyHead::kSigma);
    EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_TRUE(ui->m_horizontalSliderThreshold->isEnabled());
    EXPECT_EQ(ui->m_spinBoxThreshold->value(), level);
    EXPECT_EQ(ui->m_spinBoxThreshold->text(), QString::number(level - 1024));
    EXPECT_EQ(tovikControl::noiseThreshold, level);
    const QString said = window->statusLabel()->text();
    EXPECT_TRUE(said.startsWith("ThresholdNoise set to " + QString::number(level - 1024) + ",")) << said.toStdString();
    EXPECT_TRUE(said.contains("Untick it to draw every voxel")) << said.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->isHidden(); }, 30000)); // the load's clean-up ran
    EXPECT_EQ(window->statusLabel()->text(), said);
    QTest::qWait(300);
    const DrawnPixels cut = frame3D("cut");

    open(cleanPath);
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 2);
    EXPECT_FALSE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 0);
    EXPECT_EQ(window->statusLabel()->text(), "Loading file: " + cleanPath);
    QTest::qWait(300);
    const Silhouette head = silhouetteOf(frame3D("clean"), 4);

    const Count c = count(head, cut);
    ASSERT_GT(c.inside, cut.drawn.size() / 20);
    ASSERT_GT(c.outside, cut.drawn.size() / 5);
    EXPECT_GT(double(c.insideDrawn) / double(c.inside), 0.995) << c.insideDrawn << " of " << c.inside;
    EXPECT_LT(double(c.outsideDrawn) / double(c.outside), 0.001) << c.outsideDrawn << " of " << c.outside;

    // Back on the noisy study, which kept its threshold: at 0 the noise
    // fills the box.
    ui->m_tabWidget_reg->setCurrentIndex(0);
    EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), level);
    ui->m_horizontalSliderThreshold->setValue(0);
    EXPECT_EQ(ui->m_spinBoxThreshold->text(), "-1024");
    const DrawnPixels zero = frame3D("zero");
    int left = zero.width, right = -1, top = zero.height, bottom = -1;
    for (int y = 0; y < zero.height; ++y)
        for (int x = 0; x < zero.width; ++x)
            if (zero.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The box's projection (the drawn pixels' bounding rectangle) is drawn
    // all over, the head's surroundings as well.
    std::size_t around = 0, aroundDrawn = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(zero.width) + std::size_t(x);
            around += head.outside[i];
            aroundDrawn += head.outside[i] && zero.drawn[i];
        }
    ASSERT_GT(around, c.inside / 4);
    EXPECT_GT(double(aroundDrawn) / double(around), 0.9) << aroundDrawn << " of " << around;
}

// Each study starts at its own floor, whatever the study before it left in
// the threshold controls, and says so.
// From the open to the head drawn each view of the new tab paints one
// frame, the three slices before the ray cast, and none again until the
// 3D view refines: no frame of a tab still being laid out, none lost
// before its window is on the screen. The open says the noise cut in the
// status bar, whose height changes with it.
TEST(MainWindowOpen, EachViewOfANewTabDrawsOnceToTheHeadTheSlicesFirst)
{
    Workplace place("1\n1");
    QString path, chosen;
    auto window = shownWindowBesideNoisyHead(place, path, chosen);
    // Frames of the 3D, axial, sagittal and coronal views at the first
    // moment (between two events) the three slices, then all four views,
    // have drawn.
    std::vector<unsigned> atSlices, atHead;
    tovikEventWatch watch([&]() {
        if (window->views3D().isEmpty() || window->viewsAxial().isEmpty() || window->viewsSagittal().isEmpty()
            || window->viewsCoronal().isEmpty())
            return;
        const std::vector<unsigned> f
            = {window->views3D()[0]->paintedFrames(), window->viewsAxial()[0]->paintedFrames(),
               window->viewsSagittal()[0]->paintedFrames(), window->viewsCoronal()[0]->paintedFrames()};
        if (atSlices.empty() && f[1] > 0 && f[2] > 0 && f[3] > 0)
            atSlices = f;
        if (atHead.empty() && f[0] > 0 && f[1] > 0 && f[2] > 0 && f[3] > 0)
            atHead = f;
    });
    QCoreApplication::instance()->installEventFilter(&watch);
    openNifti(*window, chosen, path);
    const bool drawn = QTest::qWaitFor([&]() { return !atHead.empty(); }, 60000);
    QCoreApplication::instance()->removeEventFilter(&watch);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(window->statusLabel()->text().startsWith("ThresholdNoise set to"));
    EXPECT_EQ(atSlices, (std::vector<unsigned>{0, 1, 1, 1}));
    EXPECT_EQ(atHead, (std::vector<unsigned>{1, 1, 1, 1}));
    // Once the window rests, the 3D view has drawn once more, refined at
    // full size, and no view has drawn for the layout or the exposes that
    // came after its first frame.
    QWidgetOpenGL3D* view3D = window->views3D()[0];
    EXPECT_TRUE(
        QTest::qWaitFor([&]() { return !view3D->isRefinePending() && !view3D->getRenderer()->isMoving(); }, 60000));
    QTest::qWait(500);
    const std::vector<unsigned> rested
        = {view3D->paintedFrames(), window->viewsAxial()[0]->paintedFrames(),
           window->viewsSagittal()[0]->paintedFrames(), window->viewsCoronal()[0]->paintedFrames()};
    EXPECT_EQ(rested, (std::vector<unsigned>{2, 1, 1, 1}));
}

// Sizes the program gives to windows of the tab widget that are on the
// screen (native, visible), as "class width x height", while installed as
// the application's event filter. Sizes the window system reports back are
// not counted.
class OnScreenResizes : public QObject {
public:
    explicit OnScreenResizes(const QWidget* tabs) : m_tabs(tabs) { }
    std::vector<std::string> sizes;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Resize || event->spontaneous() || !object->isWidgetType())
            return false;
        const auto* widget = static_cast<QWidget*>(object);
        if (widget->isVisible() && widget->internalWinId() != 0 && m_tabs->isAncestorOf(widget)) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            sizes.push_back(std::string(widget->metaObject()->className()) + " " + std::to_string(size.width()) + " x "
                            + std::to_string(size.height()));
        }
        return false;
    }

private:
    const QWidget* m_tabs;
};

// A new tab's views, and the frames and splitters around them, have their
// sizes before their windows are on the screen, the first tab's as the
// second's: the X server reports each size a window was given, and a
// report of an earlier size handled late resizes the window back to it,
// on a loaded machine after its view has drawn.
TEST(MainWindowOpen, ANewTabsWindowsHaveTheirSizesBeforeTheyAreOnTheScreen)
{
    Workplace place("1\n1");
    QString path, chosen;
    auto window = shownWindowBesideNoisyHead(place, path, chosen);
    for (int tab = 0; tab < 2; ++tab) {
        SCOPED_TRACE(tab == 0 ? "first tab" : "second tab");
        OnScreenResizes watch(window->form()->m_tabWidget_reg);
        QCoreApplication::instance()->installEventFilter(&watch);
        openNifti(*window, chosen, path);
        const bool drawn = QTest::qWaitFor(
            [&]() {
                return window->views3D().size() == tab + 1 && window->views3D()[tab]->paintedFrames() > 0
                    && window->viewsAxial()[tab]->paintedFrames() > 0
                    && window->viewsSagittal()[tab]->paintedFrames() > 0
                    && window->viewsCoronal()[tab]->paintedFrames() > 0;
            },
            60000);
        QCoreApplication::instance()->removeEventFilter(&watch);
        ASSERT_TRUE(drawn);
        std::string sizes;
        for (const std::string& size : watch.sizes)
            sizes += size + "\n";
        EXPECT_TRUE(watch.sizes.empty()) << sizes;
        // The views fill the tab: four of equal size, none empty.
        const QSize size = window->viewsAxial()[tab]->size();
        EXPECT_GT(size.width(), 400);
        EXPECT_GT(size.height(), 200);
        for (QWidget* view : std::initializer_list<QWidget*>{window->views3D()[tab], window->viewsSagittal()[tab],
                                                             window->viewsCoronal()[tab]})
            EXPECT_EQ(view->size(), size);
    }
}

// The pointer crossing into and out of the views draws no frame: nothing a
// view shows depends on the pointer being over it.
TEST(MainWindowOpen, ThePointerCrossingTheViewsDrawsNoFrame)
{
    Workplace place("1\n1");
    QString path, chosen;
    auto window = shownWindowBesideNoisyHead(place, path, chosen);
    openNifti(*window, chosen, path);
    QWidgetOpenGL3D* view3D = window->views3D()[0];
    const std::vector<QWidgetOpenGL*> views
        = {view3D, window->viewsAxial()[0], window->viewsSagittal()[0], window->viewsCoronal()[0]};
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            for (QWidgetOpenGL* view : views)
                if (view->paintedFrames() == 0)
                    return false;
            // The 3D view has drawn its refined frame.
            return view3D->paintedFrames() >= 2 && !view3D->isRefinePending() && !view3D->getRenderer()->isMoving();
        },
        60000));
    auto frames = [&]() {
        std::vector<unsigned> f;
        for (QWidgetOpenGL* view : views)
            f.push_back(view->paintedFrames());
        return f;
    };
    const std::vector<unsigned> before = frames();
    for (QWidgetOpenGL* view : views) {
        QTest::mouseMove(view, view->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&]() { return view->underMouse(); }, 60000));
        // What the crossing asked for is delivered now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QTest::mouseMove(window->form()->m_pushButtonOpenFile);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !views.back()->underMouse(); }, 60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frames(), before);
}

// The start's OpenGL check judges the context the views will share, as it
// was made, and makes none of its own: a shared widget of the
// compatibility profile is reported as such, where a context made for the
// question would be of the core profile. No context is left current.
TEST(OpenGLCheck, JudgesTheSharedContextAsItWasMade)
{
    testing::internal::CaptureStdout();
    QGLFormat core;
    setGLFormat(core);
    testing::internal::GetCapturedStdout();
    QGLFormat compatibility;
    compatibility.setVersion(2, 1);
    compatibility.setProfile(QGLFormat::NoProfile);
    for (const QGLFormat& format : {core, compatibility}) {
        QGLWidget shared(format);
        ASSERT_TRUE(shared.isValid());
        const QSurfaceFormat made = shared.context()->contextHandle()->format();
        SCOPED_TRACE(made.profile() == QSurfaceFormat::CoreProfile ? "core" : "compatibility");
        std::string report;
        const bool enough = tovikHasOpenGL33(&report, &shared);
        const std::string version = std::to_string(made.majorVersion()) + "." + std::to_string(made.minorVersion());
        EXPECT_EQ(report, "OpenGL " + version + (made.profile() == QSurfaceFormat::CoreProfile ? " core profile" : ""));
        EXPECT_EQ(enough, made.version() >= qMakePair(3, 3));
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
}

// The new tab's views find the programs of their first frames linked: the
// shared context links them while the file is read, so that neither the
// tab's set-up nor its first frames compile a shader (each compile is said
// on standard output).
TEST(MainWindowOpen, TheViewsProgramsAreLinkedWhileTheFileIsRead)
{
    Workplace place("1\n1");
    const NoisyHead phantom;
    const QString path = place.dir.filePath("noisy.nii");
    phantom.write(path, phantom.noisy);
    QString chosen = path;
    auto window = shownWindow(chosen);
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    // The read's end reaches the window through the event loop only.
    EXPECT_TRUE(window->isImporting());
    const std::string whileRead = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const bool drawn = QTest::qWaitFor(
        [&]() {
            if (window->isImporting() || window->views3D().isEmpty())
                return false;
            for (QWidgetOpenGL* view :
                 std::initializer_list<QWidgetOpenGL*>{window->views3D()[0], window->viewsAxial()[0],
                                                       window->viewsSagittal()[0], window->viewsCoronal()[0]})
                if (view->paintedFrames() == 0)
                    return false;
            return true;
        },
        60000);
    const std::string afterRead = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(drawn);
    for (const char* stage : {":/slicing_frag", ":/text_geom", ":/position_is_color_frag",
                              ":/raytrace_with_planar_clipping_v2_frag", ":/drawresult_frag"})
        EXPECT_NE(whileRead.find(std::string("File: ") + stage + "\n"), std::string::npos) << stage;
    // The slice views' tools draw nothing in a new tab: their programs wait
    // for their first draw.
    for (const char* stage : {":/cursor_frag", ":/line_frag", ":/cv_frag"})
        EXPECT_EQ(whileRead.find(std::string("File: ") + stage + "\n"), std::string::npos) << stage;
    EXPECT_EQ(afterRead.find("shader successfully compiled"), std::string::npos) << afterRead;
}

TEST(MainWindowOpen, EachStudyStartsAtItsOwnNoiseFloor)
{
    Workplace place("1\n1");
    QString chosen;
    auto window = shownWindow(chosen);
    const Ui::QMainWindowTOVIK* ui = window->form();
    const NoisyHead phantom;
    for (const char* name : {"first.nii", "second.nii"}) {
        SCOPED_TRACE(name);
        const QString path = place.dir.filePath(name);
        phantom.write(path, phantom.noisy);
        openNifti(*window, chosen, path);
        const int level = ui->m_horizontalSliderThreshold->value();
        EXPECT_GE(level, 0.95 * 4.678 * NoisyHead::kSigma);
        EXPECT_LT(level, 400 - 4 * NoisyHead::kSigma);
        EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
        EXPECT_EQ(tovikControl::noiseThreshold, level);
        EXPECT_TRUE(window->statusLabel()->text().startsWith("ThresholdNoise set to "))
            << window->statusLabel()->text().toStdString();
    }
    ASSERT_EQ(ui->m_tabWidget_reg->count(), 2);
}

// Scanners' heads, opened through Open Directory, start with the noise cut
// (the threshold box ticked at the study's floor) and the 3D view showing
// the head's outline, not a box: the drawn pixels of the start-up frame
// against the shadow of the head, worked out from the samples (a generous
// threshold, closed and filled: tovikHeadMask.h) and cast through the
// view's matrices here (orthographic: eye -1 .. 1 spans the window's
// smaller side), overlap by 2 |D n S| / (|D| + |S|) >= 0.9.
TEST(MainWindowOpen, ScannersHeadsStartWithTheHeadDrawnAndTheBackgroundLeftOut)
{
    const QString root = TOVIK_SCANNER_DATA;
    if (!QFileInfo(root).isDir())
        GTEST_SKIP() << "no scanner series in " << root.toStdString();
    struct Case {
        const char* series;
        int width, height;
    } cases[] = {{"mr_t1_supine", 1280, 800}, {"mr_t1_decubitus_right", 1280, 800}, {"ct_exam", 1920, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.series);
        Workplace place("1\n1");
        const QString folder = root + "/" + c.series;
        auto window = makeWindow();
        window->readSplashState();
        window->setDirectoryChooser([&](const QString&, const QString&) { return folder; });
        window->setMessageShower([](QMessageBox::Icon, const QString&, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) { return QMessageBox::Ok; });
        window->resize(c.width, c.height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        openDirectory(*window);
        const Ui::QMainWindowTOVIK* ui = window->form();
        ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
        ASSERT_EQ(ModelAcquisitionSet::instance()->entries.size(), 1u);
        const tovikAcquisition& volume = *ModelAcquisitionSet::instance()->entries[0]->acquisition;
        EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
        EXPECT_GT(volume.getNoiseThreshold(), 0);
        EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), volume.getNoiseThreshold());

        QWidgetOpenGL3D* view = window->views3D()[0];
        testing::internal::CaptureStdout();
        const QImage frame = grabView(view);
        testing::internal::GetCapturedStdout();
        if (const char* dir = std::getenv("TOVIK_SCREENSHOT_DIR"))
            frame.save(QString("%1/scanner-head-%2.png").arg(dir, c.series));
        const DrawnPixels drawn = drawnPixels(frame);

        const int generous = tovikHeadMask::generousLevel(volume);
        const std::vector<char> head = tovikHeadMask::headMask(volume, generous);
        const tovikHeadMask::Grid grid(volume);

        // The head's shadow: each voxel of the head's surface (one of its six
        // neighbours outside) fills the pixels between its corners' images.
        const tovikRender3D* renderer = view->getRenderer();
        const vmath::Matrix4f& modelView = renderer->modelViewMatrix;
        const vmath::Vector4f& scale = renderer->getScaleFactors();
        const int w = drawn.width, h = drawn.height;
        const double half = 0.5 * std::min(w, h);
        std::vector<char> shadow(std::size_t(w) * std::size_t(h), 0);
        for (int z = 0; z < grid.n[2]; ++z)
            for (int y = 0; y < grid.n[1]; ++y)
                for (int x = 0; x < grid.n[0]; ++x) {
                    if (!head[grid.at(x, y, z)])
                        continue;
                    bool surface = false;
                    grid.forNeighbours(x, y, z, false, [&](std::size_t j) { surface = surface || !head[j]; });
                    surface = surface || x == 0 || y == 0 || z == 0 || x == grid.n[0] - 1 || y == grid.n[1] - 1
                        || z == grid.n[2] - 1;
                    if (!surface)
                        continue;
                    double left = w, right = -1, top = h, bottom = -1;
                    for (int corner = 0; corner < 8; ++corner) {
                        const int v[3] = {x + (corner & 1), y + ((corner >> 1) & 1), z + ((corner >> 2) & 1)};
                        vmath::Vector4f cube(0, 0, 0, 1);
                        for (int a = 0; a < 3; ++a)
                            cube[a] = float((2.0 * v[a] / grid.n[a] - 1.0) * scale[a]);
                        const vmath::Vector4f eye = modelView * cube;
                        const double px = 0.5 * w + half * eye[0], py = 0.5 * h - half * eye[1];
                        left = std::min(left, px);
                        right = std::max(right, px);
                        top = std::min(top, py);
                        bottom = std::max(bottom, py);
                    }
                    for (int py = std::max(0, int(std::lround(top))); py < std::min(h, int(std::lround(bottom))); ++py)
                        for (int px = std::max(0, int(std::lround(left))); px < std::min(w, int(std::lround(right)));
                             ++px)
                            shadow[std::size_t(py) * std::size_t(w) + std::size_t(px)] = 1;
                }
        std::size_t both = 0, inDrawn = 0, inShadow = 0;
        for (std::size_t i = 0; i < shadow.size(); ++i) {
            const bool label = int(i % std::size_t(w)) > w - 90 && int(i / std::size_t(w)) < 30;
            if (label)
                continue;
            both += drawn.drawn[i] && shadow[i];
            inDrawn += drawn.drawn[i];
            inShadow += shadow[i];
        }
        ASSERT_GT(inShadow, shadow.size() / 50);
        EXPECT_GE(2.0 * double(both) / double(inDrawn + inShadow), 0.9)
            << inDrawn << " drawn, " << inShadow << " in the shadow, " << both << " both";
    }
}

// A study of one slice: its 3D box is one voxel thick, and the status bar
// says why the 3D view shows next to nothing.
TEST(MainWindowOpen, ASingleSliceStudySaysWhyIts3DViewIsEmpty)
{
    Workplace place("1\n1");
    const QString path = place.dir.filePath("slice.nii");
    NiftiTestHeader h;
    h.setGrid(40, 30, 1);
    h.setSpacing(0.8f, 0.9f, 3.0f);
    h.datatype = 4;
    h.bitpix = 16;
    std::vector<std::int16_t> samples;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            samples.push_back(std::int16_t(300 + 10 * x + y));
    writeNiftiFile(path.toStdString(), h, voxelBytes(samples, false));
    QString chosen;
    auto window = shownWindow(chosen);
    openNifti(*window, chosen, path);
    ASSERT_EQ(window->form()->m_tabWidget_reg->count(), 1);
    const QString said = window->statusLabel()->text();
    EXPECT_TRUE(said.contains("The volume is a single slice, one voxel deep")) << said.toStdString();
    EXPECT_TRUE(said.contains("the 2D views show the slice")) << said.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->isHidden(); }, 30000)); // the load's clean-up ran
    EXPECT_EQ(window->statusLabel()->text(), said);
}

namespace {

// The widgets that received a paint event since the watch was installed on
// the application.
struct PaintWatch : QObject {
    std::set<const QObject*> painted;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.insert(object);
        return false;
    }
};

// Slice z of the noisy head as an MR file of its own: columns along x at
// 0.9 mm, rows along y at 1.1 mm, 2 mm deep.
tovikDicomFixtureFile noisyHeadSlice(const NoisyHead& head, int z)
{
    tovikDicomFixtureFile file;
    file.columns = NoisyHead::kDims[0];
    file.rows = NoisyHead::kDims[1];
    const std::size_t plane = std::size_t(NoisyHead::kDims[0]) * NoisyHead::kDims[1];
    file.setSamples(std::vector<int>(head.noisy.begin() + std::ptrdiff_t(plane * z),
                                     head.noisy.begin() + std::ptrdiff_t(plane * (z + 1))));
    const double row[3] = {1, 0, 0}, column[3] = {0, 1, 0};
    file.setOrientation(row, column);
    file.setPixelSpacing(1.1, 0.9);
    file.text[gdcm::Tag(0x0018, 0x0050)] = "2";
    file.setPosition(0, 0, 2.0 * z);
    file.setInstanceNumber(z + 1);
    return file;
}

} // namespace

// What a study's set-up writes to the status bar (the noise cut, the single
// slice) stays there once the load's clean-up has run and the tab's views
// have drawn, until a newer text replaces it: after Open Directory as after
// Open File and the NIfTI button. The noisy head as a DICOM series and as a
// NIfTI file; one of its slices as a file and as a folder of its own.
TEST(MainWindowOpen, SetUpTextsOutliveTheLoadsCleanUpAfterEveryOpenAction)
{
    Workplace place("1\n1");
    const NoisyHead phantom;
    const std::string root = place.dir.path().toStdString();
    const std::string series = root + "/series", slice = root + "/slice";
    QDir().mkpath(QString::fromStdString(series));
    QDir().mkpath(QString::fromStdString(slice));
    for (int z = 0; z < NoisyHead::kDims[2]; ++z)
        writeDicomFixture(series + "/s" + std::to_string(z) + ".dcm", noisyHeadSlice(phantom, z));
    writeDicomFixture(slice + "/s28.dcm", noisyHeadSlice(phantom, 28));
    const QString nifti = place.dir.filePath("noisy.nii");
    phantom.write(nifti, phantom.noisy);

    const char* const noiseCut = "ThresholdNoise set to ";
    const char* const oneSlice = "The volume is a single slice, one voxel deep";
    const struct {
        const char* name;
        const char* slot;
        QString path;
        const char* says;
    } cases[] = {
        {"series through Open Directory", "on_actionOpen_Files_triggered", QString::fromStdString(series), noiseCut},
        {"the same head through the NIfTI button", "on_m_button_nifti_clicked", nifti, noiseCut},
        {"one slice through Open File", "on_actionOpen_File_triggered", QString::fromStdString(slice + "/s28.dcm"),
         oneSlice},
        {"one slice through Open Directory", "on_actionOpen_Files_triggered", QString::fromStdString(slice), oneSlice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelAcquisitionSet::instance()->entries.clear();
        auto window = makeWindow();
        window->readSplashState();
        window->setFileChooser([&](const QString&, const QString&) { return c.path; });
        window->setDirectoryChooser([&](const QString&, const QString&) { return c.path; });
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        PaintWatch watch;
        QApplication::instance()->installEventFilter(&watch);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        QMetaObject::invokeMethod(window.get(), c.slot);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        const Ui::QMainWindowTOVIK* ui = window->form();
        ASSERT_EQ(ui->m_tabWidget_reg->count(), 1);
        const QString said = window->statusLabel()->text();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        if (std::string(c.says) == noiseCut) {
            EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
            EXPECT_GT(ui->m_horizontalSliderThreshold->value(), 0);
        }

        // The tab's four views have drawn, seconds of events have passed
        // since, and the clean-up has run (it hides the progress bar at its
        // end).
        const QObject* views[]
            = {window->views3D()[0], window->viewsAxial()[0], window->viewsSagittal()[0], window->viewsCoronal()[0]};
        EXPECT_TRUE(QTest::qWaitFor(
            [&]() {
                return std::all_of(std::begin(views), std::end(views),
                                   [&](const QObject* view) { return watch.painted.count(view) != 0; });
            },
            60000));
        QTest::qWait(4000);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->isHidden(); }, 60000));
        QApplication::instance()->removeEventFilter(&watch);
        EXPECT_EQ(window->statusLabel()->text().toStdString(), said.toStdString());
        while (QMessageBox* box = findTopLevel<QMessageBox>())
            box->done(QMessageBox::Ok);
    }
}

// The pan tool in the window as the user meets it: the real head, the 3D
// view of a 1280 x 800 window, the view's first press (which gives it the
// focus border) among the drags. Every drag moves the head's image by the
// mouse's pixels, whether the view is turned or not.
TEST(MainWindowOpen, PanDragsMoveTheRealHeadWithTheMouseInATurnedView)
{
    Workplace place("1\n1");
    const QString head = unzipHead(place.dir);
    auto window = makeWindow();
    window->readSplashState();
    window->setFileChooser([&](const QString&, const QString&) { return head; });
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Ui::QMainWindowTOVIK* ui = window->form();
    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(window->views3D().size(), 1);
    QWidgetOpenGL3D* view = window->views3D()[0];
    QTest::qWait(3 * QWidgetOpenGL3D::kRefineDelay);
    const QSize size = view->size();

    // The centre and the area of what differs from the grey background.
    struct Blob {
        double x = 0, y = 0;
        long count = 0;
    };
    auto blob = [view]() {
        const QImage image = grabView(view);
        Blob b;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(qGray(image.pixel(x, y)) - 128) > 30) {
                    b.x += x;
                    b.y += y;
                    ++b.count;
                }
        if (b.count > 0) {
            b.x /= double(b.count);
            b.y /= double(b.count);
        }
        return b;
    };
    auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    // As the window system delivers a drag under X: a move with no button
    // held to the press's place, then the press, the moves and the release.
    auto drag = [&send](QPoint from, int dx, int dy, int steps) {
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QPoint at = from;
        for (int i = 0; i < steps; ++i) {
            at += QPoint(dx, dy);
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    const QPoint centre(view->width() / 2, view->height() / 2);
    // The head follows the mouse pixel for pixel.
    const double scale = 1.0;

    for (bool turned : {false, true}) {
        QTest::mouseClick(ui->m_pushButtonResetMouseTools3D, Qt::LeftButton);
        // Zoomed out to 0.6 the head keeps inside the square viewport
        // through every drag below, so the whole of it is seen moving.
        for (int notch = 0; notch < 4; ++notch) {
            QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        if (turned) {
            QTest::mouseClick(ui->m_radioButtonMouseRotation3D, Qt::LeftButton);
            drag(centre, 3, 2, 12);
        }
        // The wheel's frames are drawn small until the view refines them.
        ASSERT_TRUE(QTest::qWaitFor([view]() { return !view->isRefinePending(); }, 30000));
        const Blob before = blob();
        ASSERT_GT(before.count, 1000) << turned;
        // The area keeps within half a pixel along its outline (the outline
        // of a disc of that area): a shift by a fraction of a pixel moves
        // the rays' samples across the skin.
        const double outline = 0.5 * 2.0 * std::sqrt(3.14159265 * double(before.count));
        QTest::mouseClick(ui->m_radioButtonMouseMove3D, Qt::LeftButton);
        double x = before.x, y = before.y;
        // The first two each move it: a drag starts from its own press.
        const QPoint steps[] = {{10, 0}, {10, 0}, {0, -20}, {-30, 25}, {4, 7}};
        for (const QPoint& step : steps) {
            drag(centre + QPoint(step.y(), -step.x()), step.x(), step.y(), 1);
            x += step.x() * scale;
            y += step.y() * scale;
            const Blob after = blob();
            EXPECT_NEAR(after.x, x, 1.0) << turned << ": " << step.x() << ", " << step.y();
            EXPECT_NEAR(after.y, y, 1.0) << turned << ": " << step.x() << ", " << step.y();
            EXPECT_NEAR(double(after.count), double(before.count), outline) << turned;
        }
        // A long drag in many small moves goes as far as one move.
        drag(centre, 2, -1, 20);
        x += 40 * scale;
        y -= 20 * scale;
        const Blob after = blob();
        EXPECT_NEAR(after.x, x, 1.5) << turned;
        EXPECT_NEAR(after.y, y, 1.5) << turned;
        EXPECT_NEAR(double(after.count), double(before.count), outline) << turned;
        if (const char* dir = std::getenv("TOVIK_SCREENSHOT_DIR"))
            view->grabFrameBuffer().save(QString("%1/pan-%2.png").arg(dir).arg(turned ? "turned" : "plain"));
    }
    // No press changed the view's size.
    EXPECT_EQ(view->size(), size);
}

TEST(MainWindowOpen, FolderImportThatEndsBelowFullProgressStillLeavesTheStatusBarClean)
{
    Workplace place("1\n1");
    const QString folder = place.dir.filePath("series");
    QDir().mkpath(folder);
    tovikMniSeriesOptions options;
    writeMniSeries(loadMniHead().subsampled(4), folder.toStdString(), options);
    auto window = makeWindow();
    window->readSplashState();
    window->setDirectoryChooser([&](const QString&, const QString&) { return folder; });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    openDirectory(*window);
    ASSERT_EQ(window->form()->m_tabWidget_reg->count(), 1);
    // An import may end below one (it counts what it accepted of what it
    // found); once the import has ended that value is final, and the
    // progress display shows it and stops.
    tovikControl::progressValue = 0.5f;
    QMetaObject::invokeMethod(window.get(), "progressStatusForced");
    EXPECT_EQ(window->progressBar()->value(), 50);
    // Then the status bar is cleaned, and the progress does not come back.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->statusLabel()->text().isEmpty(); }, 30000));
    QTest::qWait(400);
    EXPECT_TRUE(window->statusLabel()->text().isEmpty());
    EXPECT_TRUE(window->progressBar()->isHidden());
}

// A folder of 600 slices read through Open Directory: the window goes on
// drawing while it is read, the progress bar moves file by file, and the
// actions that would change the studies wait for its end.
TEST(MainWindowOpen, AFolderIsReadWhileTheWindowDrawsAndItsProgressMovesFileByFile)
{
    Workplace place("1\n1");
    const QString folder = place.dir.filePath("slices");
    QDir().mkpath(folder);
    // 600 axial slices of 24 x 20 voxels of 1 mm.
    tovikMniHead head;
    head.nx = 24;
    head.ny = 20;
    head.nz = 600;
    head.spacing = 1.0;
    head.voxels.resize(std::size_t(head.nx) * head.ny * head.nz);
    for (std::size_t i = 0; i < head.voxels.size(); ++i)
        head.voxels[i] = std::uint8_t(20 + (i * 7) % 200);
    tovikMniSeriesOptions options;
    ASSERT_EQ(writeMniSeries(head, folder.toStdString(), options).size(), 600u);

    auto window = makeWindow();
    window->readSplashState();
    window->setDirectoryChooser([&](const QString&, const QString&) { return folder; });
    int filesAsked = 0;
    window->setFileChooser([&](const QString&, const QString&) {
        ++filesAsked;
        return QString();
    });
    int restarts = 0;
    window->setProgramStarter(
        [&](const QString&, const QStringList&) {
            ++restarts;
            return true;
        },
        [] {});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Every value the bar takes, and the paints of the status bar while the
    // folder is read.
    std::vector<int> values;
    QObject::connect(window->progressBar(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    window->progressBar()->installEventFilter(&counter);

    testing::internal::CaptureStdout();
    QMetaObject::invokeMethod(window.get(), "on_actionOpen_Files_triggered");
    // The action has returned with the folder still being read.
    EXPECT_TRUE(window->isImporting());
    EXPECT_EQ(window->form()->m_tabWidget_reg->count(), 0);
    // Open, Reset and Register wait, and say so.
    QMetaObject::invokeMethod(window.get(), "on_actionOpen_File_triggered");
    QMetaObject::invokeMethod(window.get(), "on_m_pushButtonCloseAll_clicked");
    EXPECT_EQ(filesAsked, 0);
    EXPECT_EQ(restarts, 0);
    QMetaObject::invokeMethod(window.get(), "on_m_pushButtonRegister_clicked");
    EXPECT_EQ(window->form()->m_statusBar->currentMessage(), "Register is held while " + folder + " is being read.");
    int paintsWhileReading = 0;
    const bool ended = QTest::qWaitFor(
        [&]() {
            if (window->isImporting())
                paintsWhileReading = counter.paints;
            return !window->isImporting();
        },
        120000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(window->form()->m_tabWidget_reg->count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->value() == 100; }, 30000));
    ASSERT_EQ(window->viewsAxial().size(), 1);
    EXPECT_EQ(window->viewsAxial()[0]->getRenderer()->getAcquisition()->getDimensions(2), 600);

    // The bar went up in steps between 0 and 100, never back.
    std::vector<int> between;
    for (int v : values)
        if (v > 0 && v < 100 && (between.empty() || between.back() != v))
            between.push_back(v);
    EXPECT_GE(between.size(), 3u) << ::testing::PrintToString(values);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
    EXPECT_GT(paintsWhileReading, 0);
}

// The clean-up a load starts removes the load's own message two seconds
// later, not a message another action showed meanwhile (here the cortical
// enhancement's refusal, which the user has to read).
TEST(MainWindowOpen, AMessageShownAfterALoadOutlivesTheLoadsCleanUp)
{
    Workplace place("1\n1");
    auto window = makeWindow();
    window->readSplashState();
    window->setFileChooser([](const QString&, const QString&) { return QString(); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked"); // cancelled
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_EQ(window->statusLabel()->text(), "The file was not loaded ");
    window->form()->m_checkBox_cortex->setChecked(true);
    const QString refusal = window->statusLabel()->text();
    EXPECT_TRUE(refusal.contains("cortical enhancement")) << refusal.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->progressBar()->isHidden(); }, 30000));
    QTest::qWait(1200);
    EXPECT_EQ(window->statusLabel()->text(), refusal);

    // Nothing shown after it: the load's message goes.
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window->statusLabel()->text().isEmpty(); }, 30000));
}

// What an import changed or assumed, and why it refused what it refused,
// reaches the window: the open action is driven as the user drives it and
// the box it leaves up is read ("Information" after a load, "Alert" after a
// refusal).
TEST(MainWindowOpen, WhatTheImportDidOrWhyItRefusedIsSaidInTheWindow)
{
    Workplace place("1\n1");
    const std::string root = place.dir.path().toStdString();
    // A small slice at height z of the series `uid`, with its changes.
    auto slice = [](double z, const std::string& uid, const std::function<void(tovikDicomFixtureFile&)>& change) {
        tovikDicomFixtureFile file;
        file.seriesUID = uid;
        file.setSamples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        file.setPixelSpacing(1, 1);
        file.setPosition(0, 0, z);
        file.setInstanceNumber(int(z) + 1);
        if (change)
            change(file);
        return file;
    };
    auto series = [&](const std::string& folder, const std::vector<double>& heights, const std::string& uid,
                      const std::function<void(tovikDicomFixtureFile&)>& change) {
        QDir().mkpath(QString::fromStdString(folder));
        for (std::size_t k = 0; k < heights.size(); ++k)
            writeDicomFixture(folder + "/" + uid + "_" + std::to_string(k) + ".dcm", slice(heights[k], uid, change));
    };
    auto nifti = [&](const std::string& path, const std::function<void(NiftiTestHeader&)>& change) {
        NiftiTestHeader h;
        h.setGrid(3, 2, 2);
        change(h);
        writeNiftiFile(path, h, std::vector<unsigned char>(12, 9));
    };
    enum class Action { File, Folder, Nifti };
    struct Case {
        const char* name;
        Action action;
        std::function<std::string(const std::string& where)> write; // returns the path to open
        const char* title;
        std::vector<std::string> says; // parts of the box's text
    };
    const Case cases[] = {
        {"several series",
         Action::Folder,
         [&](const std::string& w) {
             series(w, {0, 1}, "1.2.3.1",
                    [](tovikDicomFixtureFile& f) { f.text[gdcm::Tag(0x0008, 0x103e)] = "T1 SAG"; });
             series(w, {0, 1, 2}, "1.2.3.2", nullptr);
             series(w, {0}, "1.2.3.3", nullptr);
             return w;
         },
         "Information",
         {"The folder holds 3 series; opened series \"T1 SAG\" (MR, 2 files). Not opened:\n"
          "    a series without a number or description (MR, 3 files)\n"
          "    a series without a number or description (MR, 1 file)"}},
        {"uneven gaps",
         Action::Folder,
         [&](const std::string& w) {
             series(w, {0, 1, 3}, "1.2.3.1", nullptr);
             return w;
         },
         "Information",
         {"The 3 slices were resampled onto 4 planes 1 mm apart (uneven slice gaps 1.00 to 2.00 mm resampled to "
          "1.00 mm)."}},
        {"damaged last slice",
         Action::Folder,
         [&](const std::string& w) {
             series(w, {0, 1, 2, 3}, "1.2.3.1", nullptr);
             // Cut inside the element before the Series Instance UID: the
             // file's series cannot be known.
             const std::string last = w + "/1.2.3.1_3.dcm";
             QFile f(QString::fromStdString(last));
             f.open(QIODevice::ReadOnly);
             QByteArray bytes = f.readAll();
             f.close();
             const int at = bytes.indexOf(QByteArray("\x20\x00\x0e\x00", 4));
             bytes.truncate(at - 3);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(bytes);
             return w;
         },
         "Information",
         {"The damaged file ", "1.2.3.1_3.dcm (",
          ") could not be read and was left out; a slice of "
          "this series may be missing."}},
        {"slope 0",
         Action::File,
         [&](const std::string& w) {
             series(w, {0}, "1.2.3.1", [](tovikDicomFixtureFile& f) { f.setRescale(0, -10); });
             return w + "/1.2.3.1_0.dcm";
         },
         "Information",
         {"is 0; it was read as 1 (value = stored value + Rescale Intercept)."}},
        {"no pixel spacing",
         Action::Folder,
         [&](const std::string& w) {
             series(w, {0, 1}, "1.2.3.1", [](tovikDicomFixtureFile& f) { f.omit.insert(gdcm::Tag(0x0028, 0x0030)); });
             return w;
         },
         "Information",
         {"The series has no Pixel Spacing (",
          "): its pixels are shown 1 x 1 mm, a size the file "
          "does not give."}},
        {"slice depth assumed",
         Action::File,
         [&](const std::string& w) {
             series(w, {0}, "1.2.3.1", nullptr);
             return w + "/1.2.3.1_0.dcm";
         },
         "Information",
         {"Neither Slice Thickness nor Spacing Between Slices is given (",
          "): the slices are shown "
          "1 mm deep"}},
        {"voxel size of NaN",
         Action::Nifti,
         [&](const std::string& w) {
             QDir().mkpath(QString::fromStdString(w));
             nifti(w + "/nan.nii", [](NiftiTestHeader& h) { h.pixdim[2] = std::nanf(""); });
             return w + "/nan.nii";
         },
         "Information",
         {"The header's pixdim[2] = nan is no voxel size; the voxels are shown 1 mm long along axis 2"}},
        {"analyze",
         Action::Nifti,
         [&](const std::string& w) {
             QDir().mkpath(QString::fromStdString(w));
             nifti(w + "/old.hdr", [](NiftiTestHeader& h) { h.magic = ""; });
             return w + "/old.hdr";
         },
         "Information",
         {"An Analyze 7.5 file does not record which side is the patient's left"}},
        {"voxel size of 1e30",
         Action::Nifti,
         [&](const std::string& w) {
             QDir().mkpath(QString::fromStdString(w));
             nifti(w + "/huge.nii", [](NiftiTestHeader& h) { h.pixdim[1] = 1e30f; });
             return w + "/huge.nii";
         },
         "Alert",
         {"The voxel size pixdim[1] = 1e+30 mm is no size of an image's voxels (0.001 to 1000 mm are read)."}},
        {"mosaic",
         Action::File,
         [&](const std::string&) { return std::string(NIBABEL_DICOM_FILES) + "/0.dcm"; },
         "Alert",
         {"0.dcm is a mosaic: its image of 256 x 256 pixels holds a grid of 48 slices"}},
        {"several volumes",
         Action::Folder,
         [&](const std::string& w) {
             // A second volume at the same three positions, numbered on.
             series(w, {0, 1, 2}, "1.2.3.1", nullptr);
             for (int k = 0; k < 3; ++k) {
                 tovikDicomFixtureFile second = slice(k, "1.2.3.1", nullptr);
                 second.setInstanceNumber(10 + k);
                 writeDicomFixture(w + "/second_" + std::to_string(k) + ".dcm", second);
             }
             return w;
         },
         "Alert",
         {"holds 2 volumes of 3 slices each at the same positions (a time series or a diffusion series); one "
          "3-D volume is read at a time"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelAcquisitionSet::instance()->entries.clear();
        const std::string where = root + "/" + std::string(c.name);
        QString path;
        {
            testing::internal::CaptureStdout();
            path = QString::fromStdString(c.write(where));
            testing::internal::GetCapturedStdout();
        }
        auto window = makeWindow();
        window->readSplashState();
        window->setFileChooser([&](const QString&, const QString&) { return path; });
        window->setDirectoryChooser([&](const QString&, const QString&) { return path; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const char* slot = c.action == Action::Folder ? "on_actionOpen_Files_triggered"
            : c.action == Action::File                ? "on_actionOpen_File_triggered"
                                                      : "on_m_button_nifti_clicked";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        QMetaObject::invokeMethod(window.get(), slot);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        QTest::qWait(50);
        QMessageBox* box = findTopLevel<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), c.title);
        const std::string text = box->text().toStdString();
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
        EXPECT_EQ(window->form()->m_tabWidget_reg->count(), std::string(c.title) == "Alert" ? 0 : 1);
        box->accept();
        QTest::qWait(20);
    }
}

TEST(Program, StartsWithoutTheStartUpWindowAndChecksOpenGL)
{
    Workplace place("1\n1");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString(TOVIK_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("This system has OpenGL support"); ++i) {
        program.waitForReadyRead(200);
        out += program.readAll();
    }
    EXPECT_TRUE(out.contains("This system has OpenGL support")) << out.constData();
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    program.waitForFinished(5000);
}

TEST(Program, EndsWithStatusOneWithoutOpenGL33)
{
    Workplace place("1\n1");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Mesa then offers no context above 3.0.
    env.insert("MESA_GL_VERSION_OVERRIDE", "3.0");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString(TOVIK_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForFinished(20000));
    const QByteArray out = program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(out.contains("This system has no OpenGL support")) << out.constData();
}
