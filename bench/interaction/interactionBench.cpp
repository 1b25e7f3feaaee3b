// The main window on a NIfTI head as a user meets it: the stages from the
// start of the process to the slices drawn in the three 2D views and to the
// head drawn in all four views, with the frames each view painted by then
// since it was made and the process's peak resident memory by then (its
// VmHWM) (opened through the OpenNifti button's own code, the file dialog
// replaced by the path; a relative path is taken from the folder the bench
// starts in),
// then the wall time of one step of a window/level drag in the axial view,
// of a rotation drag in the 3D view, of a curve-point drag in the transfer-
// function editor, and the rate of the slice animation, each beside its
// goal; last, the Register button on the head and a moved copy of it (the
// copy written by the bench, opened as a second study), from the click to
// the "Reg" tab drawn, beside the engine's own time on the same two files. A step is timed from the mouse event to the end of every frame it
// caused (the event loop idle, then glFinish in every view), and the frames
// each view painted for it are counted.
//
// Run under Xvfb at the screen size to measure, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/interaction/bench_interaction
// with QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1 (Mesa's
// software renderer). Arguments: [--size WxH] (window size; default the
// screen's available area) [--steps N] [--startup] (stop once the head is
// drawn and the 3D view refined, after --hold S seconds more; bench_startup
// runs it so, beside its peer) [--only
// windowlevel|rotation|curve|animation|register] (that measurement alone) [file]
// (default build/samples/ch2.nii beside the program's build folder).
//
// Mouse events go through the window system's queue, as a user's do, so
// that the application knows the buttons held.
#define QTEST_QPA_MOUSE_HANDLING

#include "GradientEditor.h"
#include "tovikBenchRealHead.h"
#include "tovikEventWatch.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "Registration.h"
#include "HoverPoints.h"
#include "QCheckedTabWidget.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikRender3D.h"
#include "ShadeWidget.h"
#include "tovikAcquisition.h"
#include "tovikOpenGLCheck.h"
#include "tovikTime.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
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

// The window's first exposure, taken when its event is handled: QTest's
// own wait sleeps 10 ms between looks, which the start-up figures would
// count as the program's.
bool waitUntilExposed(QWidget* widget)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then, so that the time limit is looked at.
    QTimer wake;
    wake.start(50);
    while (!(widget->windowHandle() && widget->windowHandle()->isExposed())) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The process's peak resident memory so far (VmHWM, from its exec on), in
// KiB; 0 where the system does not tell.
long residentPeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key)
        if (key == "VmHWM:" && (status >> kib))
            break;
    return kib;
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
    // Smallest number of frames one view painted since it was made.
    unsigned leastFrames() const
    {
        unsigned least = ~0u;
        for (QWidgetOpenGL* v : all)
            least = std::min(least, v->paintedFrames());
        return all.empty() ? 0 : least;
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

// Waits for every view's GL work to end.
void settleGL(const Views& views)
{
    for (QWidgetOpenGL* v : views.all) {
        v->makeCurrent();
        glFinish();
    }
}

// Runs the event loop until nothing is pending, then waits for every view's
// GL work to end.
void settle(const Views& views)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    settleGL(views);
}

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button)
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
    send(target, QEvent::MouseButtonPress, start, button);
    settle(views);
    Figures f;
    QPointF at = start;
    for (int i = 0; i < steps; ++i) {
        at += (swing && i % 2) ? -step : step;
        views.mark();
        const double t0 = getTimeSeconds();
        send(target, QEvent::MouseMove, at, Qt::NoButton);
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
    send(target, QEvent::MouseButtonRelease, at, button);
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

// The NIfTI-1 file at `from` (8-bit or 16-bit samples) written to `to` with
// the same header and its samples moved: turned by a few degrees about the
// volume's centre and shifted by a few voxels, resampled trilinearly, 0
// outside. False when the file is of another kind.
bool writeMovedCopy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 352)
        return false;
    std::int16_t dim[8], datatype;
    float voxOffset;
    std::memcpy(dim, &bytes[40], sizeof dim);
    std::memcpy(&datatype, &bytes[70], sizeof datatype);
    std::memcpy(&voxOffset, &bytes[108], sizeof voxOffset);
    const int W = dim[1], H = dim[2], D = dim[3];
    const int size = datatype == 2 ? 1 : (datatype == 4 || datatype == 512) ? 2 : 0;
    const std::size_t offset = std::size_t(voxOffset);
    if (size == 0 || W < 2 || H < 2 || D < 2 || offset + std::size_t(W) * H * D * size > bytes.size())
        return false;
    auto at = [&](long x, long y, long z) {
        const std::size_t i = offset + std::size_t((z * H + y) * W + x) * size;
        if (size == 1)
            return double(std::uint8_t(bytes[i]));
        std::uint16_t v;
        std::memcpy(&v, &bytes[i], 2);
        return datatype == 4 ? double(std::int16_t(v)) : double(v);
    };
    std::vector<char> out(bytes.begin(), bytes.begin() + long(offset));
    out.resize(bytes.size(), 0);
    // Rotations of 4, -3 and 5 degrees about x, y and z, then a shift of
    // (5, -4, 3) voxels; each output voxel samples the input at the inverse.
    const double a = 4 * M_PI / 180, b = -3 * M_PI / 180, c = 5 * M_PI / 180;
    const double rx[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    const double ry[9] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const double rz[9] = {std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
    double m[9], r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                m[3 * i + j] += ry[3 * i + k] * rx[3 * k + j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                r[3 * i + j] += rz[3 * i + k] * m[3 * k + j];
        }
    const double centre[3] = {(W - 1) / 2.0, (H - 1) / 2.0, (D - 1) / 2.0}, shift[3] = {5, -4, 3};
    for (long z = 0; z < D; ++z)
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                const double d[3] = {x - centre[0] - shift[0], y - centre[1] - shift[1], z - centre[2] - shift[2]};
                double p[3];
                for (int i = 0; i < 3; ++i) // the transpose turns back
                    p[i] = centre[i] + r[i] * d[0] + r[3 + i] * d[1] + r[6 + i] * d[2];
                if (p[0] < 0 || p[1] < 0 || p[2] < 0 || p[0] > W - 1 || p[1] > H - 1 || p[2] > D - 1)
                    continue;
                const long x0 = std::min(long(p[0]), long(W - 2)), y0 = std::min(long(p[1]), long(H - 2)),
                           z0 = std::min(long(p[2]), long(D - 2));
                const double fx = p[0] - x0, fy = p[1] - y0, fz = p[2] - z0;
                double v = 0;
                for (int k = 0; k < 8; ++k) {
                    const int dx = k & 1, dy = (k >> 1) & 1, dz = k >> 2;
                    v += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz) * at(x0 + dx, y0 + dy, z0 + dz);
                }
                const long rounded = std::lround(v);
                const std::size_t i = offset + std::size_t((z * H + y) * W + x) * size;
                if (size == 1) {
                    out[i] = char(std::uint8_t(rounded));
                } else {
                    const std::uint16_t u = std::uint16_t(rounded);
                    std::memcpy(&out[i], &u, 2);
                }
            }
    std::ofstream(to, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    return true;
}

// The engine alone on the two files, read by the program's own import, with
// the defaults the Register button uses; seconds, or -1 on a failure.
double engineSeconds(const std::string& reference, const std::string& floating)
{
    const std::unique_ptr<tovikAcquisition> r = loadBenchFileQuietly(reference), f = loadBenchFileQuietly(floating);
    double seconds = -1;
    if (r && f) {
        double forward[16], inverse[16];
        const double t0 = getTimeSeconds();
        const tovikRegistrationOutcome outcome
            = Registration().runOnAcquisitions(*r, *f, forward, inverse, nullptr, PreAlignmentOptions());
        if (outcome.succeeded())
            seconds = getTimeSeconds() - t0;
    }
    return seconds;
}

std::string defaultSample(const char* program)
{
    // build/bench/interaction/bench_interaction -> build/samples/ch2.nii
    const QString dir = QFileInfo(QString::fromLocal8Bit(program)).absoluteDir().absolutePath();
    return QDir(dir + "/../../samples").absoluteFilePath("ch2.nii").toStdString();
}

// The Register button on the open head and a moved copy of it opened as the
// second study (both tabs checked, the first the reference), timed from the
// click to the "Reg" tab's four views drawn; the engine alone on the same
// two files after it.
void registerMovedCopy(QMainWindowTOVIK& window, Views& views, const std::string& file, const std::string& moved)
{
    if (!writeMovedCopy(file, moved)) {
        std::printf("register: the moved copy could not be written (8-bit or 16-bit NIfTI-1 only)\n");
        return;
    }
    window.setFileChooser([&](const QString&, const QString&) { return QString::fromStdString(moved); });
    QMetaObject::invokeMethod(&window, "on_m_button_nifti_clicked");
    // The volume is read on a thread of its own: wait for its end.
    (void)QTest::qWaitFor([&]() { return !window.isImporting(); }, 120000);
    settle(views);
    QCheckedTabWidget* tabs = window.form()->m_tabWidget_reg;
    if (tabs->count() < 2) {
        std::printf("register: the moved copy was not loaded\n");
        return;
    }
    tabs->setTabChecked(tabs->widget(0), true);
    tabs->setTabChecked(tabs->widget(1), true);
    QTest::qWait(200);
    settle(views);

    // The progress dialog processes events at each new percentage the
    // engine reports: a timer notes the first and the last report seen.
    double firstReport = 0, lastReport = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        for (QProgressDialog* dialog : window.findChildren<QProgressDialog*>())
            if (dialog->value() > 0) {
                lastReport = getTimeSeconds();
                if (firstReport == 0)
                    firstReport = lastReport;
            }
    });
    watch.start(0);
    window.setMessageShower([](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton button) {
        std::printf("register: message \"%s\"\n", text.toLocal8Bit().constData());
        return button;
    });
    const double c0 = getTimeSeconds();
    window.form()->m_pushButtonRegister->click();
    const double clicked = getTimeSeconds();
    watch.stop();
    Views reg;
    if (QWidget* page = tabs->currentWidget())
        for (QWidgetOpenGL* v : page->findChildren<QWidgetOpenGL*>())
            reg.all.push_back(v);
    if (window.viewsRegistration3D().isEmpty() || reg.all.size() != 4 || tabs->tabText(tabs->currentIndex()) != "Reg") {
        std::printf("register: no \"Reg\" tab came\n");
        return;
    }
    reg.mark();
    settle(reg);
    for (int i = 0; i < 50 && reg.mostFrames() == 0; ++i) {
        QTest::qWait(20);
        settle(reg);
    }
    const double drawn = getTimeSeconds();
    const double engine = engineSeconds(file, moved);
    const double total = drawn - c0;
    std::printf("%-34s %7.2f s   engine alone on the same files %.2f s   ratio %.2f   goal <= 1.50\n",
                "Register click to the Reg tab", total, engine, engine > 0 ? total / engine : 0.0);
    std::printf("  %-44s %7.2f s\n", "click to the engine's first report", firstReport - c0);
    std::printf("  %-44s %7.2f s\n", "the engine, first to last report", lastReport - firstReport);
    std::printf("  %-44s %7.2f s\n", "last report to the click's return", clicked - lastReport);
    std::printf("  %-44s %7.2f s (frames %s)\n", "the Reg tab's first frames", drawn - clicked, reg.frames().c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    const double atMain = secondsSinceProcessStart();
    const double t0 = getTimeSeconds() - atMain;
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    int width = 0, height = 0, steps = 20;
    bool startupOnly = false;
    double hold = 0;
    std::string only;
    std::string file = defaultSample(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--steps") && i + 1 < argc)
            steps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--startup"))
            startupOnly = true;
        else if (!std::strcmp(argv[i], "--hold") && i + 1 < argc)
            hold = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            file = argv[i];
    }
    // The working folder changes below (to a folder of the bench's own):
    // a relative path is taken from where the bench was started.
    file = QFileInfo(QString::fromLocal8Bit(file.c_str())).absoluteFilePath().toLocal8Bit().toStdString();
    if (!QFile::exists(QString::fromStdString(file))) {
        std::fprintf(stderr, "bench_interaction: no file %s (tools/prepare-samples.sh makes the sample)\n",
                     file.c_str());
        return 2;
    }
    auto stageAt = [&](const char* name, double at) {
        std::printf("  %-44s %7.0f ms since the process started\n", name, 1000 * (at - t0));
        std::fflush(stdout);
    };
    auto stage = [&](const char* name) { stageAt(name, getTimeSeconds()); };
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
    // The program's own check before it shows the window, on the shared
    // context as there.
    std::string glReport;
    if (!tovikHasOpenGL33(&glReport, window->sharedContext())) {
        std::fprintf(stderr, "bench_interaction: no OpenGL 3.3 (%s)\n", glReport.c_str());
        return 1;
    }
    stage("main window made");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (width <= 0 || height <= 0) {
        width = screen.width();
        height = screen.height();
    }
    window->resize(width, height);
    window->show();
    if (!waitUntilExposed(window.get()))
        std::cerr << "The main window was not exposed; the figures below may not hold." << std::endl;
    stage("main window shown");

    window->setFileChooser([&](const QString&, const QString&) { return QString::fromStdString(file); });
    QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
    {
        // The event loop as the program runs it, woken by the read's end:
        // no pause of the bench's own between two turns.
        QTimer wake;
        wake.start(50);
        while (window->isImporting() && getTimeSeconds() - t0 < 120)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    stage("file read, study tab built");
    if (window->views3D().isEmpty()) {
        std::fprintf(stderr, "bench_interaction: the file was not loaded\n");
        return 1;
    }
    Views views;
    views.all = {window->views3D()[0], window->viewsAxial()[0], window->viewsSagittal()[0], window->viewsCoronal()[0]};
    auto* first3D = static_cast<QWidgetOpenGL3D*>(views.all[0]);
    // Frames are counted from the views' making: any frame of a tab not yet
    // laid out, or drawn before the window was on the screen, counts.
    views.framesBefore.assign(views.all.size(), 0);
    // The moments the three slices and then all four views have drawn, seen
    // between two events: the ray cast's first frame is an event of its own,
    // after the slices'.
    double slicesAt = -1, headAt = -1;
    long peakAtHead = 0;
    std::string slicesFrames;
    tovikEventWatch watch([&]() {
        const bool slices = views.all[1]->paintedFrames() > 0 && views.all[2]->paintedFrames() > 0
            && views.all[3]->paintedFrames() > 0;
        if (slices && slicesAt < 0) {
            slicesAt = getTimeSeconds();
            slicesFrames = views.frames();
        }
        if (slices && views.all[0]->paintedFrames() > 0 && headAt < 0) {
            headAt = getTimeSeconds();
            peakAtHead = residentPeakKiB();
        }
    });
    app.installEventFilter(&watch);
    // Each view's first frame, the 3D one at its moving size; then the 3D
    // view's full-size frame, drawn once the event loop is idle.
    while (views.leastFrames() == 0 && getTimeSeconds() - t0 < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    watch.check();
    app.removeEventFilter(&watch);
    settleGL(views);
    stageAt("slices drawn in the three 2D views", slicesAt);
    std::printf("frames painted by then (3D/axial/sagittal/coronal): %s\n", slicesFrames.c_str());
    stageAt("head drawn in the four views", headAt);
    std::printf("frames painted by then (3D/axial/sagittal/coronal): %s\n", views.frames().c_str());
    std::printf("peak resident memory by then: %ld KiB\n", peakAtHead);
    while ((first3D->isRefinePending() || first3D->getRenderer()->isMoving()) && getTimeSeconds() - t0 < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    settle(views);
    stage("3D view refined at full size");
    std::printf("frames painted by then (3D/axial/sagittal/coronal): %s\n", views.frames().c_str());
    std::printf("peak resident memory by then: %ld KiB\n", residentPeakKiB());
    std::printf("window %d x %d; views: 3D %d x %d, axial %d x %d\n", window->width(), window->height(),
                views.all[0]->width(), views.all[0]->height(), views.all[1]->width(), views.all[1]->height());
    std::fflush(stdout);
    if (startupOnly) {
        // The window as it is, the status bar's clean-up included, for a
        // watch of the screen from outside.
        if (hold > 0)
            QTest::qWait(int(1000 * hold));
        std::printf("peak resident memory by then: %ld KiB\n", residentPeakKiB());
        std::printf("end\n");
        std::fflush(stdout);
        return 0;
    }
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
    if (wanted("animation")) {
        // The slice animation steps the focused view's plane (axial after a
        // press there) on its timer.
        send(axial, QEvent::MouseButtonPress, axialCentre, Qt::LeftButton);
        send(axial, QEvent::MouseButtonRelease, axialCentre, Qt::LeftButton);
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
        QTest::qWait(400);
        settle(views);
    }
    if (wanted("register"))
        registerMovedCopy(*window, views, file, work.filePath("moved.nii").toStdString());
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
