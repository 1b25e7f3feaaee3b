#ifndef TOVIKOWNVIEWFRAME_H
#define TOVIKOWNVIEWFRAME_H

// A study drawn by its own 3D renderer, as its study tab shows it, for
// comparison with the registration view's fused frames: a view of width x
// height pixels, the renderer's starting (identity) view, the noise
// threshold at level, no label. The GL context is current.

#include "tovikGlTestView.h"
#include "tovikRegistrationTestStudy.h"
#include "tovikRender3D.h"
#include "tovikTextRenderer.h"

#include <vector>

inline std::vector<unsigned char> ownViewFrame(RegistrationStudy& study, int level, int width, int height)
{
    tovikRender3D own;
    own.setAcquisition(&study.volume);
    own.initialize();
    own.resize(width, height);
    own.getTextRenderer()->setText("", 0);
    own.setThreshold(level);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    own.render();
    glFinish();
    std::vector<unsigned char> p = readPixelsTopDown(width, height);
    own.release();
    return p;
}

#endif
