// Start-up as a user meets it, beside a light viewer opening the same file
// on the same screen, both as whole processes started by this program.
//
// Ours: bench_interaction --startup --hold S (the main window opening the
// file through the OpenNifti button's own code, the file dialog replaced by
// the path). It prints each stage's time since its process started; this
// program takes the time from its own exec to the lines saying the slices
// are drawn in the three 2D views and the head in the four views (the 3D
// view's first frame at its moving size, as while dragging), with the
// frames each view painted by then, and to the line saying the 3D view was
// refined at full size, and prints the stages. The window then stays for S seconds so that
// the screen can be watched as below.
//
// Memory: each process's peak resident memory from its exec on (the
// kernel's VmHWM): ours as our process reads it at the moment the head is
// drawn and at its end (the refine and the hold included), the peer's from
// /proc/<pid>/status before it is stopped (its start to its screen settled
// and the settle). Not the child's ru_maxrss:
// Linux carries the larger of the old and the new memory's high-water mark
// across exec, so a child's ru_maxrss is never below what the process that
// spawned it held (this bench, with its two screen images).
//
// The peer: mricron (Debian package) started on the same file. It says
// nothing when it has drawn, so the screen is watched: the root window is
// read every few milliseconds (MIT-SHM) and the peer's time is that of the
// last change of the screen that touches at least 1 % of its pixels,
// after which nothing that large changes for --settle seconds. The same
// watch runs over our process, for the same kind of figure from outside.
//
// Timing the program from outside, by screenshots or otherwise: 2 s after a
// load the status bar clears its message and hides its progress bar. That
// is not drawing; a method that takes the last change of the screen must
// ignore it (here: it changes far fewer pixels than 1 % of the screen), or
// it adds 2 s to the figure. The views' frames are the drawing.
//
// Run under Xvfb at 1920 x 1080 on Mesa's software renderer:
//   Xvfb :N -screen 0 1920x1080x24 &
//   DISPLAY=:N LIBGL_ALWAYS_SOFTWARE=1 build/bench/startup/bench_startup
// Arguments: [--runs N] (pairs of runs, ours then the peer's, after one
// warm-up of each; default 5) [--settle S] (default 1.5) [--hold S]
// (default 2.5) [--shots DIR] (the last screen of each process's last run
// as PNG) [file] (default build/samples/ch2.nii beside the build folder; a
// relative path is taken from the folder the bench starts in).
// Figures are medians of the runs; the load average is printed before and
// after.
#include "tovikTime.h"

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string loadAverage()
{
    std::string one, five, fifteen;
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The root window read through shared memory.
class ScreenWatch {
public:
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display || !XShmQueryExtension(m_display))
            return false;
        const int s = DefaultScreen(m_display);
        m_root = RootWindow(m_display, s);
        m_width = DisplayWidth(m_display, s);
        m_height = DisplayHeight(m_display, s);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, s), DefaultDepth(m_display, s), ZPixmap, nullptr,
                                  &m_shm, m_width, m_height);
        if (!m_image || m_image->bits_per_pixel != 32)
            return false;
        m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * m_height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        if (!XShmAttach(m_display, &m_shm))
            return false;
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        m_previous.assign(std::size_t(m_width) * m_height, 0);
        return grab() >= 0;
    }
    ~ScreenWatch()
    {
        if (m_display && m_shm.shmaddr) {
            XShmDetach(m_display, &m_shm);
            shmdt(m_shm.shmaddr);
        }
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Reads the screen; the number of pixels that changed since the last read.
    long grab()
    {
        if (!XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes))
            return -1;
        long changed = 0;
        for (int y = 0; y < m_height; ++y) {
            const auto* row
                = reinterpret_cast<const std::uint32_t*>(m_image->data + std::size_t(y) * m_image->bytes_per_line);
            std::uint32_t* last = &m_previous[std::size_t(y) * m_width];
            for (int x = 0; x < m_width; ++x)
                if ((row[x] & 0xffffff) != last[x]) {
                    last[x] = row[x] & 0xffffff;
                    ++changed;
                }
        }
        return changed;
    }
    long pixels() const { return long(m_width) * m_height; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool save(const std::string& file) const
    {
        QImage image(m_width, m_height, QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(image.scanLine(y), &m_previous[std::size_t(y) * m_width], std::size_t(m_width) * 4);
        return image.save(QString::fromStdString(file));
    }

private:
    Display* m_display = nullptr;
    Window m_root = 0;
    int m_width = 0, m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
    std::vector<std::uint32_t> m_previous;
};

struct Run {
    double slices = -1; // our line: slices drawn in the three 2D views
    double drawn = -1; // our line: head drawn in the four views
    std::string framesAtHead; // our line: each view's frames by then
    double refined = -1; // our line: the 3D view refined
    double lastLargeChange = -1; // the screen's last change of >= 1 % of its pixels
    double resolution = 0; // the time between the two reads around it
    int smallChangesAfter = 0; // smaller changes after it (ignored)
    long residentKilobytes = 0; // the process's resident size when the watch ended
    long peakAtHeadKilobytes = 0; // our line: the peak resident size when the head was drawn
    long peakKilobytes = 0; // the peak resident size from exec to the end of the watch
    std::vector<std::string> stages;
};

struct Options {
    double settle = 1.5;
    double hold = 2.5;
    double timeout = 60;
};

// Runs argv as a whole process and watches the screen. With ours set the
// process's stage lines are read from its standard output and the watch
// ends with its "end" line; otherwise it ends once the screen has held still
// for settle seconds after a large change, and the process is stopped.
Run runOnce(ScreenWatch& screen, const std::vector<std::string>& args, bool ours, const Options& options,
            const std::string& shot)
{
    Run run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ours ? out[1] : open("/dev/null", O_WRONLY), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    screen.grab();
    pid_t pid = 0;
    const double t0 = getTimeSeconds();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[0]);
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    const long large = screen.pixels() / 100;
    double previousRead = t0, lastLarge = -1;
    std::string pending;
    long ownPeak = 0;
    bool ended = false, childGone = false;
    while (!ended) {
        const double now = getTimeSeconds() - t0;
        if (now > options.timeout)
            break;
        // Our process's lines, waiting a few milliseconds between reads of
        // the screen.
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(out[0], buffer, sizeof buffer)) > 0)
                pending.append(buffer, std::size_t(n));
            if (n == 0)
                childGone = true;
            std::size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                // The stages are printed when the head is drawn: each is
                // taken at its own clock, from the process's start (its
                // exec, within a clock tick of ours).
                const double at = getTimeSeconds() - t0;
                const std::size_t since = line.find(" ms since the process started");
                double stageAt = at;
                if (since != std::string::npos) {
                    const std::size_t number = line.find_last_of(' ', since - 1);
                    stageAt = std::atof(line.substr(number + 1, since - number - 1).c_str()) / 1000.0;
                }
                if (line.find("slices drawn in the three 2D views") != std::string::npos)
                    run.slices = stageAt;
                if (line.find("head drawn in the four views") != std::string::npos)
                    run.drawn = stageAt;
                if (line.rfind("frames painted by then", 0) == 0 && run.drawn >= 0 && run.framesAtHead.empty())
                    run.framesAtHead = line.substr(line.rfind(' ') + 1);
                // Our process's peak by the head drawn (its first such
                // line) and by its end (its last, just before "end": the
                // process leaves on its own then, too soon to be read).
                if (line.rfind("peak resident memory by then: ", 0) == 0 && run.drawn >= 0) {
                    const long kib = std::atol(line.c_str() + std::strlen("peak resident memory by then: "));
                    if (run.peakAtHeadKilobytes == 0)
                        run.peakAtHeadKilobytes = kib;
                    ownPeak = kib;
                }
                if (line.find("3D view refined") != std::string::npos)
                    run.refined = at;
                if (line.rfind("  ", 0) == 0 && line.find("since the process started") != std::string::npos)
                    run.stages.push_back(line);
                if (line == "end")
                    ended = true;
            }
        }
        const double before = getTimeSeconds() - t0;
        const long changed = screen.grab();
        if (changed >= large) {
            lastLarge = before;
            run.lastLargeChange = 0.5 * (previousRead + before);
            run.resolution = before - previousRead;
            run.smallChangesAfter = 0;
        } else if (changed > 0 && lastLarge >= 0) {
            ++run.smallChangesAfter;
        }
        previousRead = before;
        if (!ours && lastLarge >= 0 && before - lastLarge > options.settle)
            break;
        if (childGone && !ours)
            break;
        if (childGone)
            ended = true;
    }
    if (!shot.empty())
        screen.save(shot);
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key)
            if (key == "VmRSS:")
                status >> run.residentKilobytes;
            else if (key == "VmHWM:")
                status >> run.peakKilobytes;
    }
    if (ownPeak > 0)
        run.peakKilobytes = ownPeak;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    // The screen empty again before the next run.
    usleep(300 * 1000);
    screen.grab();
    return run;
}

std::string besideBuild(const char* program, const char* relative)
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, std::size_t(n)) : std::string(program);
    return self.substr(0, self.rfind('/') + 1) + relative;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 5;
    Options options;
    std::string file = besideBuild(argv[0], "../../samples/ch2.nii");
    std::string shots;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc)
            options.settle = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--hold") && i + 1 < argc)
            options.hold = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--shots") && i + 1 < argc)
            shots = argv[++i];
        else
            file = argv[i];
    }
    // The bench works in a folder of its own (below): a relative path is
    // taken from where it was started.
    if (!file.empty() && file[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr)
            file = std::string(here) + "/" + file;
    }
    const std::string ours = besideBuild(argv[0], "../interaction/bench_interaction");
    const std::string peer = "/usr/bin/mricron";
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || stat(ours.c_str(), &st) != 0) {
        std::fprintf(stderr, "bench_startup: no %s or %s (build the benches; tools/prepare-samples.sh)\n", file.c_str(),
                     ours.c_str());
        return 2;
    }
    if (stat(peer.c_str(), &st) != 0) {
        std::fprintf(stderr, "bench_startup: no %s (tools/install-deps.sh installs mricron)\n", peer.c_str());
        return 2;
    }
    ScreenWatch screen;
    if (!screen.open()) {
        std::fprintf(stderr, "bench_startup: cannot read the screen of DISPLAY (an X server with MIT-SHM)\n");
        return 2;
    }
    // The peer keeps its settings in the home folder: a fresh one, the
    // same for every run.
    char home[] = "/tmp/bench_startup_XXXXXX";
    if (!mkdtemp(home))
        return 2;
    setenv("HOME", home, 1);
    // The program starts in a folder whose start-up state skips the
    // start-up window, as after a first session.
    if (chdir(home) != 0)
        return 2;
    std::ofstream(std::string(home) + "/state_splash.txt") << "1\n1";
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    char hold[32];
    std::snprintf(hold, sizeof hold, "%g", options.hold);
    const std::vector<std::string> ourArgs = {ours, "--startup", "--hold", hold, file};
    const std::vector<std::string> peerArgs = {peer, file};
    const std::vector<std::string> idleArgs = {besideBuild(argv[0], "../../ui/tovik")};

    std::printf("load average at start: %s\n", loadAverage().c_str());
    std::printf("screen %d x %d; file %s; %d runs of each after one warm-up\n", screen.width(), screen.height(),
                file.c_str(), runs);
    std::fflush(stdout);
    runOnce(screen, ourArgs, true, options, "");
    runOnce(screen, peerArgs, false, options, "");
    std::vector<double> slices, drawn, refined, ourScreen, peerScreen, ourPeak, ourWholePeak, peerPeak, idle;
    Run last;
    for (int r = 0; r < runs; ++r) {
        const bool final = r + 1 == runs && !shots.empty();
        const Run a = runOnce(screen, ourArgs, true, options, final ? shots + "/ours.png" : "");
        const Run b = runOnce(screen, peerArgs, false, options, final ? shots + "/peer.png" : "");
        std::printf(
            "run %d: ours slices drawn %.3f s, head drawn %.3f s (frames per view 3D/axial/sagittal/coronal "
            "%s), refined %.3f s, screen settled %.3f s (+-%.3f, %d smaller changes after, ignored); peer "
            "screen settled %.3f s (+-%.3f, %d smaller changes after); peak resident ours %.1f MiB at the head, "
            "%.1f MiB in all, peer's %.1f MiB\n",
            r + 1, a.slices, a.drawn, a.framesAtHead.c_str(), a.refined, a.lastLargeChange, a.resolution / 2,
            a.smallChangesAfter, b.lastLargeChange, b.resolution / 2, b.smallChangesAfter,
            a.peakAtHeadKilobytes / 1024.0, a.peakKilobytes / 1024.0, b.peakKilobytes / 1024.0);
        std::fflush(stdout);
        if (a.drawn < 0 || b.lastLargeChange < 0) {
            std::fprintf(stderr, "bench_startup: a run did not finish (ours %.3f, peer %.3f)\n", a.drawn,
                         b.lastLargeChange);
            continue;
        }
        ourPeak.push_back(a.peakAtHeadKilobytes / 1024.0);
        ourWholePeak.push_back(a.peakKilobytes / 1024.0);
        peerPeak.push_back(b.peakKilobytes / 1024.0);
        slices.push_back(a.slices);
        drawn.push_back(a.drawn);
        refined.push_back(a.refined);
        ourScreen.push_back(a.lastLargeChange);
        peerScreen.push_back(b.lastLargeChange);
        last = a;
    }
    // The program itself, no study: its window once the screen has settled.
    for (int r = 0; r < std::min(runs, 3); ++r) {
        const Run c = runOnce(screen, idleArgs, false, options, "");
        if (c.residentKilobytes > 0)
            idle.push_back(c.residentKilobytes / 1024.0);
    }
    std::printf("stages of our last run (its own clock):\n");
    for (const std::string& s : last.stages)
        std::printf("%s\n", s.c_str());
    // The peer draws slices only: its start to the screen settled is its
    // start to its slices drawn.
    const double p = median(peerScreen);
    auto ratio = [p](double ours) { return p > 0 ? ours / p : 0.0; };
    std::printf("%-44s %7.3f s   peer (mricron, screen settled) %.3f s   ratio %.2f   goal <= 1.50\n",
                "start to the slices drawn in the 2D views", median(slices), p, ratio(median(slices)));
    std::printf("%-44s %7.3f s   peer (mricron, screen settled) %.3f s   ratio %.2f   goal <= 2.00\n",
                "start to the head drawn in the four views", median(drawn), p, ratio(median(drawn)));
    std::printf("%-44s %s (3D/axial/sagittal/coronal, last run)\n", "frames per view to the head drawn",
                last.framesAtHead.c_str());
    std::printf("%-44s %7.3f s   ratio %.2f\n", "start to the 3D view refined", median(refined),
                ratio(median(refined)));
    std::printf("%-44s %7.3f s   ratio %.2f\n", "start to our screen settled (same watch)", median(ourScreen),
                ratio(median(ourScreen)));
    const double pp = median(peerPeak);
    std::printf("%-44s %7.1f MiB peer (mricron, to its screen settled) %.1f MiB   ratio %.2f   goal <= 1.70\n",
                "peak resident memory, start to the head drawn", median(ourPeak), pp,
                pp > 0 ? median(ourPeak) / pp : 0.0);
    std::printf("%-44s %7.1f MiB   ratio %.2f\n", "the same, to the refine and the hold", median(ourWholePeak),
                pp > 0 ? median(ourWholePeak) / pp : 0.0);
    std::printf("%-44s %7.1f MiB   goal < 130 MiB\n", "idle window resident (the program, no study)", median(idle));
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
