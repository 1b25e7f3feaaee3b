#ifndef REGISTRATIONIMAGE_H
#define REGISTRATIONIMAGE_H

#include "tovikRegistrationCImg.h"

// An image of the registration engine: the library image (x fastest, then
// y, z and channel) plus its voxel size along x, y and z in millimetres.
// The physical position of voxel (x, y, z) is (x sx, y sy, z sz); no origin
// is added. The library copies and resizes only the samples: every
// operation that makes a new image sets the spacing explicitly.
template <typename T> class RegistrationImage : public cimg_library::CImg<T> {
public:
    RegistrationImage() = default;

    // width x height x depth voxels, one channel, all zero.
    RegistrationImage(unsigned width, unsigned height, unsigned depth, double sx, double sy, double sz)
        : cimg_library::CImg<T>(width, height, depth, 1, T(0))
    {
        setSpacing(sx, sy, sz);
    }

    // A copy of width x height x depth samples, x fastest, one channel.
    template <typename S>
    RegistrationImage(const S* samples, unsigned width, unsigned height, unsigned depth, double sx, double sy,
                      double sz)
        : cimg_library::CImg<T>(samples, width, height, depth, 1)
    {
        setSpacing(sx, sy, sz);
    }

    void setSpacing(double sx, double sy, double sz)
    {
        spacing[0] = sx;
        spacing[1] = sy;
        spacing[2] = sz;
    }

    // Voxel size along x, y, z in millimetres.
    double spacing[3] = {1.0, 1.0, 1.0};
};

#endif
