/*
 * Gives each renderer its id and measures one frame rate for the whole process, since both
 * counters sit at file scope rather than in the object.
 */
#include "tovikAbstractRender.h"

#include "tovikTime.h"

#include <iostream>

namespace {
std::uint16_t nextRendererId = 0;

struct FrameCounter {
    bool started = false;
    int frames = 0;
    double intervalStart = 0.0;
    int lastRate = 0;
};
FrameCounter frameCounter;
}

tovikAbstractRender::tovikAbstractRender() : m_id(nextRendererId++) { }

void tovikAbstractRender::countFrames()
{
    countFramesAt(getTimeSeconds(), std::cout);
}

int tovikAbstractRender::countFramesAt(double nowSeconds, std::ostream& out)
{
    FrameCounter& c = frameCounter;
    if (!c.started) {
        c.started = true;
        c.intervalStart = nowSeconds;
    }
    const double elapsed = nowSeconds - c.intervalStart;
    if (elapsed > 1.0) {
        // 50 frames counted over 1.25 s give 40. The current frame is outside that total and opens
        // the next interval, hence the restart at 1.
        c.lastRate = static_cast<int>(c.frames / elapsed);
        out << "FPS : " << c.lastRate << std::endl;
        c.frames = 1;
        c.intervalStart = nowSeconds;
        return c.lastRate;
    }
    ++c.frames;
    return -1;
}
