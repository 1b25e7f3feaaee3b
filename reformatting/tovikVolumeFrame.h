#ifndef TOVIKVOLUMEFRAME_H
#define TOVIKVOLUMEFRAME_H

// The geometry of a volume as the reformatting meshes use it (floats): d_i
// voxels of s_i mm on axis i, extent e_i = d_i s_i (product in double),
// largest extent E and aspect r_i = e_i / E. A mesh position n_i (the
// normalised frame) is p_i = (n_i / r_i + 1) * 0.5 * d_i * s_i millimetres
// from the volume's corner, and back n_i = (p_i / (s_i d_i) * 2 - 1) * r_i.

#include "tovikAcquisition.h"

struct tovikVolumeFrame {
    float d[3];
    float s[3];
    float e[3];
    float E;
    float r[3];

    explicit tovikVolumeFrame(const tovikAcquisition& volume)
    {
        for (std::uint16_t i = 0; i < 3; ++i) {
            d[i] = static_cast<float>(volume.getDimensions(i));
            s[i] = static_cast<float>(volume.getPixelSpacing(i));
            e[i] = static_cast<float>(double(volume.getDimensions(i)) * volume.getPixelSpacing(i));
        }
        E = e[0];
        for (int i = 1; i < 3; ++i)
            if (e[i] > E)
                E = e[i];
        for (int i = 0; i < 3; ++i)
            r[i] = e[i] / E;
    }

    float toMillimetres(float n, int i) const { return (n / r[i] + 1.0f) * 0.5f * d[i] * s[i]; }
    float toNormalised(float p, int i) const { return (p / (s[i] * d[i]) * 2.0f - 1.0f) * r[i]; }
};

#endif
