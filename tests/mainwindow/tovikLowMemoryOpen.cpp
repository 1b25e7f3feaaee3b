// The program's window opening a DICOM folder under an address-space limit,
// for the low-memory test (QMainWindowTOVIKLowMemoryTest.cpp), which runs it
// as a child process: a failure here must end in an "Alert" that says the
// memory ran out and that draws, never in an abort.
//
// Usage: tovik_low_memory_open <folder> <headroom MB> [screen.png]
// The limit is the address space in use once the window is up, plus the
// headroom; 0 sets none. Prints one line on standard output:
//   opened <MB the open took>      the study's four views drew
//   alert-drawn <text>             an Alert that mentions memory drew
//   alert-blank <text>             an Alert came up but its window is blank
//   alert-other <text>             an Alert that does not say memory ran out
//   timeout                        neither within the time allowed
// after "report: " on a line of its own, and exits with status 0.
#include "ModelAcquisitionSet.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikAddressSpace.h"
#include "tovikApplication.h"
#include "ui_QMainWindowTOVIK.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Only the soft limit: it is lifted again before the Alert's pixels are
// read back, so that the reading needs no room of the open's.
void setSoftLimit(rlim_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &limit);
}

QMessageBox* visibleAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (box->isVisible())
                return box;
    return nullptr;
}

bool studyDrawn(const QMainWindowTOVIK& window)
{
    if (window.views3D().size() != 1 || window.viewsAxial().size() != 1)
        return false;
    return window.views3D()[0]->paintedFrames() > 0 && window.viewsAxial()[0]->paintedFrames() > 0
        && window.viewsSagittal()[0]->paintedFrames() > 0 && window.viewsCoronal()[0]->paintedFrames() > 0;
}

// Whether the box shows more than its background: its text and button
// differ from the colour most of it has.
bool drewSomething(const QImage& image)
{
    if (image.isNull() || image.width() < 10 || image.height() < 10)
        return false;
    std::map<QRgb, long> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xF0F0F0u];
    long most = 0;
    for (const auto& c : counts)
        most = std::max(most, c.second);
    const long all = long(image.width()) * image.height();
    return counts.size() > 4 && all - most > all / 100;
}

std::string oneLine(const QString& text)
{
    QString line = text;
    line.replace('\n', ' ');
    return line.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: tovik_low_memory_open <folder> <headroom MB> [screen.png]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const long headroom = std::atol(argv[2]) << 20;
    tovikApplication app(argc, argv);
    QTemporaryDir place;
    QDir::setCurrent(place.path());
    {
        QFile state("state_splash.txt");
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
    }
    QMainWindowTOVIK window;
    window.readSplashState();
    window.setDirectoryChooser([&](const QString&, const QString&) { return folder; });
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("\nreport: timeout\n");
        return 0;
    }
    QTest::qWait(200);

    const long before = tovikAddressSpace();
    if (headroom > 0)
        setSoftLimit(rlim_t(before + headroom));
    QMetaObject::invokeMethod(&window, "on_actionOpen_Files_triggered", Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    QMessageBox* alert = nullptr;
    bool opened = false;
    while (clock.elapsed() < 60000) {
        QTest::qWait(50);
        alert = visibleAlert();
        if (alert)
            break;
        if (studyDrawn(window)) {
            // An Alert can still come from a frame after the first.
            QTest::qWait(500);
            alert = visibleAlert();
            opened = alert == nullptr;
            break;
        }
    }
    if (alert) {
        // Time to draw, still under the limit.
        QTest::qWait(500);
        setSoftLimit(RLIM_INFINITY);
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(alert->winId()).toImage();
        const QString text = alert->text();
        const char* kind = alert->windowTitle() != "Alert" || !text.contains("memory", Qt::CaseInsensitive)
            ? "alert-other"
            : drewSomething(shown) ? "alert-drawn"
                                   : "alert-blank";
        std::printf("\nreport: %s %s\n", kind, oneLine(text).c_str());
    } else if (opened) {
        std::printf("\nreport: opened %ld\n", (tovikAddressSpace() - before) >> 20);
    } else {
        std::printf("\nreport: timeout\n");
    }
    if (argc == 4) {
        // The whole screen as the user sees it at the end, for a look.
        setSoftLimit(RLIM_INFINITY);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[3]));
    }
    std::fflush(stdout);
    // What the window holds goes with the process.
    _exit(0);
}
