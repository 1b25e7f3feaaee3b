// Milliseconds per frame of the 3D ray cast (each frame ended by glFinish)
// for a 256^3 head-like phantom through the default MR preset's ramp, at
// 512 x 512 and 1024 x 768, with the step settings Auto, 500 and 1500,
// without and with a cutting plane, printed next to the target.
//
// Run under Xvfb (Mesa's software renderer):
//   tools/xvfb-test.sh build/bench/render3d/bench_render3d [frames] [--quick]
// --quick measures 512 x 512 at Auto steps only, without and with the plane.
// LP_NUM_THREADS sets the renderer's thread count (all processors when
// unset).

#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikGlTestView.h"
#include "tovikRender3D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"
#include "tovikTime.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {
const int kSide = 256;

// Skin, skull and a brain of uneven grey inside an ellipsoid, in the
// equalised value range the study model hands the textures.
unsigned short* phantom()
{
    unsigned short* samples = new unsigned short[static_cast<size_t>(kSide) * kSide * kSide];
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double u = (x - 128.0) / 100.0, v = (y - 128.0) / 115.0, w = (z - 128.0) / 110.0;
                const double r = std::sqrt(u * u + v * v + w * w);
                double value = 0.0;
                if (r < 0.80)
                    value = 0.55 + 0.15 * std::sin(x * 0.21) * std::cos(y * 0.17) * std::sin(z * 0.13);
                else if (r < 0.88)
                    value = 0.25;
                else if (r < 0.94)
                    value = 0.9;
                else if (r < 1.0)
                    value = 0.6;
                samples[(static_cast<size_t>(z) * kSide + y) * kSide + x]
                    = static_cast<unsigned short>(value * 65535.0);
            }
    return samples;
}

// The default MR preset: grey and alpha rising with intensity.
std::vector<unsigned char> ramp()
{
    std::vector<unsigned char> t(4096 * 4);
    for (int i = 0; i < 4096; ++i) {
        const int v = static_cast<int>(std::lround(255.0 * i / 4095.0));
        t[i * 4 + 0] = t[i * 4 + 1] = t[i * 4 + 2] = static_cast<unsigned char>(v);
        t[i * 4 + 3] = static_cast<unsigned char>(v);
    }
    return t;
}

struct FrameTime {
    double wall, processor; // milliseconds per frame
};

// Median wall time of the frames, and the processor time of the whole
// process (every renderer thread) per frame.
FrameTime millisecondsPerFrame(tovikRender3D& renderer, int frames)
{
    renderer.render(); // uploads and first-use costs
    glFinish();
    std::vector<double> times;
    const std::clock_t c0 = std::clock();
    for (int i = 0; i < frames; ++i) {
        const double t0 = getTimeSeconds();
        renderer.render();
        glFinish();
        times.push_back((getTimeSeconds() - t0) * 1000.0);
    }
    const std::clock_t c1 = std::clock();
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], 1000.0 * double(c1 - c0) / CLOCKS_PER_SEC / frames};
}
}

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    QApplication app(argc, argv);

    tovikAcquisition volume;
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, kSide);
        volume.setPixelSpacing(i, 1.0);
    }
    volume.setBitsAllocated(16);
    const std::vector<unsigned char> table = ramp();
    // The one study of the run, numbered as the study model numbers its first.
    volume.id = 0;
    const tovikStudyId id = volume.id;
    tovikTextureManager::instance().setVolumeData(id, GL_R16, kSide, kSide, kSide, GL_RED, GL_UNSIGNED_SHORT, phantom(),
                                                  0);
    tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA32F, 4096, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            table.data(), 1);

    // One context group for both windows, as the program's views share
    // theirs: the textures uploaded in the first serve the second.
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("3D ray cast of a %d^3 phantom, median of %d frames, glFinish after each; renderer threads: %s\n",
                kSide, frames, threads ? threads : "all processors");
    std::printf("processor ms: all threads of the process per frame; on an idle machine the wall time\n"
                "approaches processor ms / threads\n");
    std::printf("%-34s %10s %12s %10s %8s\n", "", "tovik ms", "processor ms", "target ms", "ratio");
    const struct {
        int width, height;
    } windows[] = {{512, 512}, {1024, 768}};
    const struct {
        int steps;
        const char* name;
    } settings[] = {{0, "Auto"}, {5, "500"}, {15, "1500"}};
    const double target = 100.0; // 512 x 512, Auto steps, 8 threads
    for (const auto& w : windows) {
        tovikGlTestView view(tovikTestFormat(), &shared);
        if (!view.start(w.width, w.height)) {
            std::fprintf(stderr, "no GL view of %d x %d\n", w.width, w.height);
            return 1;
        }
        if (&w == windows)
            std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        tovikRender3D renderer;
        renderer.setAcquisition(&volume);
        renderer.initialize();
        renderer.resize(w.width, w.height);
        renderer.getTextRenderer()->setText("", 0);
        // A three-quarter view, as a study is usually turned.
        renderer.setRotation(vmath::Quaternion<float>::fromAxisRot(vmath::Vector3f(0.4f, 1.0f, 0.1f), 30.0f));
        for (bool clipped : {false, true}) {
            tovikControl::markPointsMode = clipped;
            tovikControl::clippingPlaneNormal = vmath::Vector3f(0.3f, 0.2f, 0.93f);
            tovikControl::clippingPlanePoint = vmath::Vector3f(0.0f, 0.0f, 0.1f);
            for (const auto& s : settings) {
                if (quick && s.steps != 0)
                    continue;
                renderer.setSteps(s.steps);
                const FrameTime t = millisecondsPerFrame(renderer, frames);
                char label[64];
                std::snprintf(label, sizeof label, "%dx%d %s steps%s", w.width, w.height, s.name,
                              clipped ? ", clip plane" : "");
                const bool targeted = w.width == 512 && s.steps == 0 && !clipped;
                if (targeted)
                    std::printf("%-34s %10.1f %12.1f %10.1f %8.2f\n", label, t.wall, t.processor, target,
                                t.wall / target);
                else
                    std::printf("%-34s %10.1f %12.1f %10s %8s\n", label, t.wall, t.processor, "-", "-");
            }
        }
        tovikControl::markPointsMode = false;
        if (quick)
            break;
    }
    return 0;
}
