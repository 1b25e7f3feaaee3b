#ifndef TOVIKVOLUMEFRAME_H
#define TOVIKVOLUMEFRAME_H

// The cursor frame (tovikCursorFrame) in the single-precision copies the
// reformatting meshes' vertex loops work on: d_i voxels of s_i mm on axis
// i, extent e_i = d_i s_i (product in double), largest extent E and scale
// factor r_i = e_i / E, all taken from the one frame. A mesh position n_i
// is p_i = (n_i / r_i + 1) * 0.5 * d_i * s_i millimetres from the volume's
// corner, and back n_i = (p_i / (s_i d_i) * 2 - 1) * r_i (the frame's
// millimetresOnAxis and coordinateOfMillimetres).

#include "tovikCursorFrame.h"

class tovikAcquisition;

struct tovikVolumeFrame {
    float d[3];
    float s[3];
    float e[3];
    float E;
    float r[3];

    explicit tovikVolumeFrame(const tovikAcquisition& volume) : tovikVolumeFrame(volume.cursorFrame()) { }
    explicit tovikVolumeFrame(const tovikCursorFrame& frame)
    {
        for (int i = 0; i < 3; ++i) {
            d[i] = static_cast<float>(frame.dimension(i));
            s[i] = static_cast<float>(frame.spacing(i));
            e[i] = static_cast<float>(double(frame.dimension(i)) * frame.spacing(i));
            r[i] = static_cast<float>(frame.scaleFactor(i));
        }
        E = static_cast<float>(frame.largestExtent());
    }

    float toMillimetres(float n, int i) const { return tovikCursorFrame::millimetresOnAxis(n, r[i], d[i], s[i]); }
    float toNormalised(float p, int i) const { return tovikCursorFrame::coordinateOfMillimetres(p, r[i], d[i], s[i]); }
};

#endif
