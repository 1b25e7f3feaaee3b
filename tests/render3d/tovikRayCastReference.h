#ifndef TOVIKRAYCASTREFERENCE_H
#define TOVIKRAYCASTREFERENCE_H

// The 3D view's ray cast computed on the CPU, step for step as its shaders
// do, to compare the GL image with: entry and exit points of the clipping
// box per pixel (stored with the 16 bits of the face images), trilinear
// samples of the volume (zero outside it), the linearly filtered transfer
// function and the compositing of the ray-cast stage. Without the plane
// smoothing and the reformatting slab.

#include "tovikRayCastGeometry.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <array>
#include <cstdint>
#include <vector>

struct tovikRayCastReference {
    // Normalised samples, x fastest.
    std::vector<float> volume;
    int dimensions[3] = {0, 0, 0};
    // Voxel sides in millimetres: the table's opacity is that of half a
    // millimetre of ray.
    double spacing[3] = {1.0, 1.0, 1.0};
    // RGBA bytes per entry.
    std::vector<unsigned char> table;
    vmath::Matrix4f modelView;
    vmath::Vector4f scaleFactors = vmath::Vector4f(1, 1, 1, 1);
    tovikRayCastGeometry::Box box;
    float noiseThreshold = 0.0f;
    int stepsMode = 0;
    vmath::Vector4f clippingPlane = vmath::Vector4f(0, 0, 0, 0);

    // The ray-cast image of width x height pixels, RGB 0 .. 255 per pixel,
    // rows from the bottom.
    std::vector<std::array<int, 3>> render(int width, int height) const;

    // One pixel's colour, RGB 0 .. 1 (unclamped), for pixel centre (x, y)
    // in normalised device coordinates; false when the ray misses the box.
    bool castRay(float x, float y, std::array<float, 3>& colour) const;

    float sampleVolume(const vmath::Vector3f& t) const;
    std::array<float, 4> sampleTable(float density) const;
};

#endif
