// The main window on a NIfTI head as a user meets it: the stages from the
// start of the process to the head drawn in all four views (opened through
// the OpenNifti button's own code, the file dialog replaced by the path),
// then the wall time of one step of a window/level drag in the axial view,
// of a rotation drag in the 3D view, of a curve-point drag in the transfer-
// function editor, and the rate of the slice animation, each beside its
// goal. A step is timed from the mouse event to the end of every frame it
// caused (the event loop idle, then glFinish in every view), and the frames
// each view painted for it are counted.
//
// Run under Xvfb at the screen size to measure, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/interaction/bench_interaction
// with QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1 (Mesa's
// software renderer). Arguments: [--size WxH] (window size; default the
// screen's available area) [--steps N] [--startup] (stop once the head is
// drawn: the whole-process time of that run is the start-up time) [--only
// windowlevel|rotation|curve|animation] (that measurement alone) [file]
// (default build/samples/ch2.nii beside the program's build folder).
//
// Mouse events go through the window system's queue, as a user's do, so
// that the application knows the buttons held.
#define QTEST_QPA_MOUSE_HANDLING

#include "GradientEditor.h"
#include "HoverPoints.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "ShadeWidget.h"
#include "tovikTime.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Seconds since the kernel started this process (clock-tick resolution).
double secondsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name's closing parenthesis; starttime is
    // field 22 of the line, the 20th after it.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 20; ++i)
        rest >> field;
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - std::stod(field) / double(sysconf(_SC_CLK_TCK));
}

std::string loadAverage()
{
    std::string one, five, fifteen;
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Views {
    std::vector<QWidgetOpenGL*> all;
    std::vector<unsigned> framesBefore;
    void mark()
    {
        framesBefore.clear();
        for (QWidgetOpenGL* v : all)
            framesBefore.push_back(v->paintedFrames());
    }
    // Largest number of frames one view painted since mark().
    unsigned mostFrames() const
    {
        unsigned most = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            most = std::max(most, all[i]->paintedFrames() - framesBefore[i]);
        return most;
    }
    // Frames of every view since mark(), in the order 3D, axial, sagittal, coronal.
    std::string frames() const
    {
        std::string s;
        for (std::size_t i = 0; i < all.size(); ++i)
            s += (i ? "/" : "") + std::to_string(all[i]->paintedFrames() - framesBefore[i]);
        return s;
    }
};

// Runs the event loop until nothing is pending, then waits for every view's
// GL work to end.
void settle(const Views& views)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    for (QWidgetOpenGL* v : views.all) {
        v->makeCurrent();
        glFinish();
    }
}

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons)
{
    const QPoint p = at.toPoint();
    if (type == QEvent::MouseButtonPress)
        QTest::mousePress(target, button, Qt::NoModifier, p);
    else if (type == QEvent::MouseButtonRelease)
        QTest::mouseRelease(target, button, Qt::NoModifier, p);
    else
        QTest::mouseMove(target, p);
}

struct Figures {
    std::vector<double> ms;
    unsigned mostFrames = 0;
    std::string lastFrames;
    double median() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// One drag: press at start, then steps moves of (dx, dy) alternating in
// sign when swing is set, each timed to the end of its frames.
Figures drag(Views& views, QWidget* target, QPointF start, QPointF step, int steps, Qt::MouseButton button, bool swing)
{
    send(target, QEvent::MouseButtonPress, start, button, button);
    settle(views);
    Figures f;
    QPointF at = start;
    for (int i = 0; i < steps; ++i) {
        at += (swing && i % 2) ? -step : step;
        views.mark();
        const double t0 = getTimeSeconds();
        send(target, QEvent::MouseMove, at, Qt::NoButton, button);
        settle(views);
        f.ms.push_back(1000 * (getTimeSeconds() - t0));
        f.mostFrames = std::max(f.mostFrames, views.mostFrames());
        f.lastFrames = views.frames();
    }
    return f;
}

double release(Views& views, QWidget* target, QPointF at, Qt::MouseButton button)
{
    views.mark();
    const double t0 = getTimeSeconds();
    send(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    settle(views);
    return 1000 * (getTimeSeconds() - t0);
}

void report(const char* what, const Figures& f, double goal, const char* unit = "ms")
{
    std::printf("%-34s median %7.1f %s, max %7.1f %s   goal <= %.0f %s   ratio %.2f   frames per view per step <= %u "
                "(3D/axial/sagittal/coronal last step %s)\n",
                what, f.median(), unit, f.max(), unit, goal, unit, f.median() / goal, f.mostFrames,
                f.lastFrames.c_str());
}

std::string defaultSample(const char* program)
{
    // build/bench/interaction/bench_interaction -> build/samples/ch2.nii
    const QString dir = QFileInfo(QString::fromLocal8Bit(program)).absoluteDir().absolutePath();
    return QDir(dir + "/../../samples").absoluteFilePath("ch2.nii").toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
    const double atMain = secondsSinceProcessStart();
    const double t0 = getTimeSeconds() - atMain;
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    int width = 0, height = 0, steps = 20;
    bool startupOnly = false;
    std::string only;
    std::string file = defaultSample(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--steps") && i + 1 < argc)
            steps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--startup"))
            startupOnly = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            file = argv[i];
    }
    if (!QFile::exists(QString::fromStdString(file))) {
        std::fprintf(stderr, "bench_interaction: no file %s (tools/prepare-samples.sh makes the sample)\n",
                     file.c_str());
        return 2;
    }
    auto stage = [&](const char* name) {
        std::printf("  %-44s %7.0f ms since the process started\n", name, 1000 * (getTimeSeconds() - t0));
        std::fflush(stdout);
    };
    std::printf("load average at start: %s\n", loadAverage().c_str());
    stage("main entered");

    QApplication app(argc, argv);
    stage("application made");
    // The start-up state file skips the start-up window and the loading hint.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    {
        QFile state(work.filePath("state_splash.txt"));
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
    }
    std::unique_ptr<QMainWindowTOVIK> window(new QMainWindowTOVIK);
    window->readSplashState();
    stage("main window made");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (width <= 0 || height <= 0) {
        width = screen.width();
        height = screen.height();
    }
    window->resize(width, height);
    window->show();
    QTest::qWaitForWindowExposed(window.get());
    stage("main window shown");

    window->setFileChooser([&](const QString&, const QString&) { return QString::fromStdString(file); });
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    stage("file read, study tab built");
    if (window->views3D().isEmpty()) {
        std::fprintf(stderr, "bench_interaction: the file was not loaded\n");
        return 1;
    }
    Views views;
    views.all = {window->views3D()[0], window->viewsAxial()[0], window->viewsSagittal()[0], window->viewsCoronal()[0]};
    views.mark();
    settle(views);
    stage("head drawn in the four views");
    std::printf("frames painted by then (3D/axial/sagittal/coronal): %s\n", views.frames().c_str());
    std::printf("window %d x %d; views: 3D %d x %d, axial %d x %d\n", window->width(), window->height(),
                views.all[0]->width(), views.all[0]->height(), views.all[1]->width(), views.all[1]->height());
    if (startupOnly)
        return 0;
    {
        // What one frame of each view costs on its own (median of 5).
        auto frameCost = [&views](QWidgetOpenGL* v) {
            std::vector<double> ms;
            for (int i = 0; i < 5; ++i) {
                const double f0 = getTimeSeconds();
                v->updateGL();
                v->makeCurrent();
                glFinish();
                ms.push_back(1000 * (getTimeSeconds() - f0));
            }
            std::sort(ms.begin(), ms.end());
            return ms[2];
        };
        auto* view3D = static_cast<QWidgetOpenGL3D*>(views.all[0]);
        std::printf("one frame: 3D %.1f ms, axial %.1f ms, sagittal %.1f ms, coronal %.1f ms", frameCost(view3D),
                    frameCost(views.all[1]), frameCost(views.all[2]), frameCost(views.all[3]));
        view3D->updateWhileMoving();
        std::printf(", 3D while moving %.1f ms\n", frameCost(view3D));
        QTest::qWait(400);
        settle(views);
    }
    auto wanted = [&only](const char* name) { return only.empty() || only == name; };

    QWidget* axial = views.all[1];
    const QPointF axialCentre(axial->width() / 2.0, axial->height() / 2.0);
    if (wanted("windowlevel")) {
        const Figures windowLevel = drag(views, axial, axialCentre, QPointF(10, 0), steps, Qt::RightButton, true);
        release(views, axial, axialCentre, Qt::RightButton);
        report("window/level drag step", windowLevel, 50);
    }

    QWidget* view3D = views.all[0];
    const QPointF centre3D(view3D->width() / 2.0, view3D->height() / 2.0);
    if (wanted("rotation")) {
        const Figures rotation = drag(views, view3D, centre3D, QPointF(6, 0), steps, Qt::LeftButton, false);
        const double refine = release(views, view3D, centre3D + QPointF(6.0 * steps, 0), Qt::LeftButton);
        report("3D rotation drag step", rotation, 100);
        std::printf("%-34s %7.1f ms (frames %s)\n", "3D view redrawn after the release", refine,
                    views.frames().c_str());
    }
    // The views at rest before the next measurement.
    QTest::qWait(400);
    settle(views);

    if (wanted("curve")) {
        QMetaObject::invokeMethod(window.get(), "on_m_pushButton_FT_clicked");
        settle(views);
        GradientEditor* editor = window->gradientEditors().empty() ? nullptr : window->gradientEditors()[0];
        if (editor && editor->isVisible()) {
            ShadeWidget* alpha = editor->alphaShade();
            const QPolygonF points = alpha->hoverPoints()->points();
            const QPointF grip = points.size() > 2 ? points[1] : QPointF(alpha->width() / 2.0, alpha->height() / 2.0);
            const Figures curve = drag(views, alpha, grip, QPointF(0, 2), steps, Qt::LeftButton, true);
            release(views, alpha, grip, Qt::LeftButton);
            report("curve point drag step", curve, 100);
        } else {
            std::printf("curve point drag step: the editor did not show\n");
        }
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window.get(),
                        Qt::Key_Escape);
        QTest::qWait(400);
        settle(views);
    }
    if (!wanted("animation")) {
        std::printf("load average at the end: %s\n", loadAverage().c_str());
        return 0;
    }

    // The slice animation steps the focused view's plane (axial after a
    // press there) on its timer.
    send(axial, QEvent::MouseButtonPress, axialCentre, Qt::LeftButton, Qt::LeftButton);
    send(axial, QEvent::MouseButtonRelease, axialCentre, Qt::LeftButton, Qt::NoButton);
    settle(views);
    QSlider* slider = window->form()->m_sliderAxialSlice;
    int moves = 0;
    QObject::connect(slider, &QSlider::valueChanged, [&moves](int) { ++moves; });
    const double a0 = getTimeSeconds();
    QMetaObject::invokeMethod(window.get(), "on_m_pushButtonPlay_clicked");
    QTest::qWait(3000);
    QMetaObject::invokeMethod(window.get(), "on_m_pushButtonPause_clicked");
    const double seconds = getTimeSeconds() - a0;
    std::printf("%-34s %7.1f slices/s   goal >= 10 slices/s   ratio %.2f\n", "slice animation", moves / seconds,
                moves / seconds / 10.0);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
