// The program needs nothing of the folder it was built in: its executable
// names no file there, and a copy of it started elsewhere, with the build
// folder hidden, opens a NIfTI file and a DICOM series with nothing said by
// the loader. The copy runs in a mount namespace of its own over which the
// build folder is an empty folder, and is driven through the X server as a
// user would drive it (xdotool): the OpenNifti button, then Ctrl+Shift+O,
// each path typed into the file dialog; each study's tab is seen to appear
// on the screen.
#include "QMainWindowTOVIK.h"
#include "niftiTestFile.h"
#include "tovikDicomFixture.h"
#include "ui_QMainWindowTOVIK.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The standard output of a short command, or nothing when it fails.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A command that runs the given program (with its arguments) where the
// build folder is an empty folder; empty when this machine gives no mount
// namespace (no unprivileged user namespaces and not root).
QStringList hidingTheBuildFolder(const QStringList& command)
{
    const QStringList prefix = {"--mount",
                                "--map-root-user",
                                "sh",
                                "-c",
                                "mount -t tmpfs tovik-hidden \"$0\" && exec \"$@\"",
                                QString(TOVIK_BUILD_DIR)};
    int code = 0;
    const QString probe = run("unshare", prefix + QStringList{"ls", "-A", QString(TOVIK_BUILD_DIR)}, &code);
    if (code != 0 || !probe.trimmed().isEmpty())
        return {};
    return prefix + command;
}

// Waits until the program's output holds `count` times `text`.
bool waitForOutput(QProcess& program, QByteArray& out, const QByteArray& text, int count, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (out.count(text) < count && clock.elapsed() < ms) {
        program.waitForReadyRead(100);
        out += program.readAll();
        QCoreApplication::processEvents();
    }
    return out.count(text) >= count;
}

// The first visible window of the process pid whose name matches the
// regular expression name (both: xdotool takes either by default), once it
// is up (a busy machine may take a while to show it), or empty when none
// came within ms.
QString waitForWindow(const QString& pid, const QString& name, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QString windows;
    while (windows.isEmpty() && clock.elapsed() < ms) {
        windows = run("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name", name}).trimmed();
        if (windows.isEmpty())
            QTest::qWait(100);
    }
    return windows.split('\n').first();
}

// Where the study tabs end on the screen: in the screen row `y` from `left`
// to `right`, the last pixel that differs from the one at `right` (the tab
// widget's background there). Without a tab that is the widget's left edge;
// each tab added moves it right by the tab's width. -1 when the screen could
// not be read.
int tabsEnd(int left, int right, int y)
{
    QProcess grab;
    grab.start(
        "import",
        {"-window", "root", "-crop", QString("%1x1+%2+%3").arg(right - left + 1).arg(left).arg(y), "+repage", "png:-"});
    if (!grab.waitForFinished(20000))
        return -1;
    const QImage row = QImage::fromData(grab.readAllStandardOutput(), "PNG");
    if (row.width() != right - left + 1)
        return -1;
    const QRgb background = row.pixel(row.width() - 1, 0);
    auto differs = [background](QRgb c) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
            + std::abs(qBlue(c) - qBlue(background))
            > 30;
    };
    for (int x = row.width() - 1; x >= 0; --x)
        if (differs(row.pixel(x, 0)))
            return left + x;
    return left;
}

// Waits, reading the program's output meanwhile, until the study tabs end
// more than `beyond` (a tab's title is far wider than 10 pixels) in two
// readings in a row, a quarter of a second apart (a dialog that closes is
// gone by then); where they end then, or -1.
int waitForTabBeyond(QProcess& program, QByteArray& out, int beyond, int left, int right, int y, int ms)
{
    QElapsedTimer clock;
    clock.start();
    int last = -1;
    while (clock.elapsed() < ms) {
        const int end = tabsEnd(left, right, y);
        if (end > beyond + 10 && end == last)
            return end;
        last = end;
        program.waitForReadyRead(250);
        out += program.readAll();
        QCoreApplication::processEvents();
    }
    return -1;
}

} // namespace

TEST(MovedProgram, TheExecutableNamesNoFileOfTheBuild)
{
    const QString dynamic = run("readelf", {"-d", TOVIK_PROGRAM});
    ASSERT_FALSE(dynamic.isEmpty());
    EXPECT_FALSE(dynamic.contains("AUDIT")) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains("RPATH")) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains("RUNPATH")) << dynamic.toStdString();
    // Nowhere in the file, debug information included.
    const std::string bytes = fileBytes(TOVIK_PROGRAM);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(TOVIK_BUILD_DIR), std::string::npos);
    EXPECT_EQ(bytes.find(std::string(TOVIK_SOURCE_DIR) + "/"), std::string::npos);
}

TEST(MovedProgram, ACopyOpensANiftiFileAndADicomSeriesWithTheBuildFolderHidden)
{
    if (run("sh", {"-c", "command -v xdotool"}).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (tools/install-deps.sh installs it)";
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString copy = place.filePath("bin/tovik");
    QDir().mkpath(place.filePath("bin"));
    ASSERT_TRUE(QFile::copy(TOVIK_PROGRAM, copy));
    QFile::setPermissions(copy, QFile::permissions(TOVIK_PROGRAM));
    const QStringList command = hidingTheBuildFolder({copy});
    if (command.isEmpty())
        GTEST_SKIP() << "no mount namespace here to hide the build folder in";

    // The studies, outside the build folder: a 6 x 5 x 4 NIfTI ramp and a
    // DICOM series of three 4 x 3 slices.
    const std::string data = place.filePath("data").toStdString();
    QDir().mkpath(QString::fromStdString(data + "/series"));
    NiftiTestHeader h;
    h.setGrid(6, 5, 4);
    h.setSpacing(1, 1.5f, 2);
    std::vector<unsigned char> voxels;
    for (int i = 0; i < 6 * 5 * 4; ++i)
        voxels.push_back((unsigned char)(2 * i));
    writeNiftiFile(data + "/ramp.nii", h, voxels);
    for (int z = 0; z < 3; ++z) {
        tovikDicomFixtureFile file;
        std::vector<int> samples;
        for (int i = 0; i < 12; ++i)
            samples.push_back(100 * z + i);
        file.setSamples(samples);
        const double row[3] = {1, 0, 0}, column[3] = {0, 1, 0};
        file.setOrientation(row, column);
        file.setPixelSpacing(0.8, 0.9);
        file.setPosition(0, 0, 2.5 * z);
        file.setInstanceNumber(z + 1);
        writeDicomFixture(data + "/series/s" + std::to_string(z) + ".dcm", file);
    }
    QDir work(place.filePath("work"));
    QDir().mkpath(work.path());
    {
        QFile state(work.filePath("state_splash.txt"));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write("1\n1");
    }

    QProcess program;
    program.setWorkingDirectory(work.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start("unshare", command);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitForOutput(program, out, "This system has OpenGL support", 1, 120000)) << out.constData();
    const QString pid = QString::number(program.processId());
    const QString window = waitForWindow(pid, "TOVIK", 120000);
    ASSERT_FALSE(window.isEmpty()) << out.constData();
    QTest::qWait(1000); // the first frames
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", window});
    auto field = [&](const char* name) {
        const QRegularExpressionMatch m = QRegularExpression(QString("%1=(-?\\d+)").arg(name)).match(shell);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    ASSERT_GT(width, 0) << shell.toStdString();

    // Where the OpenNifti button and the study tabs lie in a window of that
    // size: the same form laid out here (the tab bar as a tab gives it its
    // height).
    QPoint button;
    int tabsLeft = 0, tabsRight = 0, tabsRow = 0;
    {
        testing::internal::CaptureStdout();
        QMainWindowTOVIK twin;
        testing::internal::GetCapturedStdout();
        twin.resize(width, height);
        twin.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&twin));
        QPushButton* nifti = twin.form()->m_button_nifti;
        button = nifti->mapTo(&twin, nifti->rect().center());
        QTabWidget* tabs = twin.form()->m_tabWidget_reg;
        tabs->addTab(new QWidget, "sizing");
        QTest::qWait(100);
        const QTabBar* bar = tabs->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        const QPoint barCentre = bar->mapTo(&twin, bar->rect().center());
        const QPoint tabsCorner = tabs->mapTo(&twin, QPoint(0, 0));
        tabsLeft = x + tabsCorner.x();
        tabsRight = x + tabsCorner.x() + tabs->width() - 8;
        tabsRow = y + barCentre.y();
    }
    const int noTab = tabsEnd(tabsLeft, tabsRight, tabsRow);
    ASSERT_GE(noTab, 0) << "the screen could not be read";

    // A path typed into the file dialog that the action opened, once the
    // dialog is up (which a busy machine may take a while to show).
    auto typeIntoDialog = [&](const QString& title, const std::string& path) {
        const QString dialog = waitForWindow(pid, "^" + title + "$", 120000);
        ASSERT_FALSE(dialog.isEmpty()) << "no dialog " << title.toStdString();
        run("xdotool", {"windowfocus", "--sync", dialog});
        run("xdotool", {"type", "--delay", "2", QString::fromStdString(path)});
        run("xdotool", {"key", "Return"});
    };
    run("xdotool", {"mousemove", "--sync", QString::number(x + button.x()), QString::number(y + button.y())});
    run("xdotool", {"click", "1"});
    typeIntoDialog("Open File", data + "/ramp.nii");
    const int firstTab = waitForTabBeyond(program, out, noTab, tabsLeft, tabsRight, tabsRow, 120000);
    ASSERT_GT(firstTab, 0) << "no study tab came\n" << out.constData();

    run("xdotool", {"windowfocus", "--sync", window});
    run("xdotool", {"key", "ctrl+shift+o"});
    typeIntoDialog("Open Directory", data + "/series");
    EXPECT_GT(waitForTabBeyond(program, out, firstTab, tabsLeft, tabsRight, tabsRow, 120000), firstTab)
        << "no second study tab came\n"
        << out.constData();

    QTest::qWait(500);
    out += program.readAll();
    EXPECT_EQ(program.state(), QProcess::Running) << out.constData();
    // Nothing from the loader, nothing refused.
    for (const char* said : {"ld.so", "cannot open shared object", "error while loading", "could not be opened"})
        EXPECT_FALSE(out.contains(said)) << said << " in:\n" << out.constData();
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}
