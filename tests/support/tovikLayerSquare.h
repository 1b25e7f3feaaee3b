#ifndef TOVIKLAYERSQUARE_H
#define TOVIKLAYERSQUARE_H

// A reformatting layer for the crop tests: the square -0.5 .. 0.5 in x and
// y at depth z (scaled cube coordinates) as two triangles of x, y, z
// corners, counter-clockwise seen from +z, as the layer slots of
// tovikControl hold them.

#include <vector>

inline std::vector<float> tovikLayerSquare(float z)
{
    return {-0.5f, -0.5f, z, 0.5f, -0.5f, z, 0.5f, 0.5f, z, 0.5f, 0.5f, z, -0.5f, 0.5f, z, -0.5f, -0.5f, z};
}

#endif
