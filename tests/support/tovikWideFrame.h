#ifndef TOVIKWIDEFRAME_H
#define TOVIKWIDEFRAME_H

// Checks shared by the 3D views' whole-widget tests: the box of the pixels a
// test picks out of an RGBA frame, and how many pixels of a square frame
// differ from the same place of a wider one.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

struct tovikPixelBox {
    int left, right, top, bottom;
};

// The smallest box holding every pixel (x, y) of a width x height frame for
// which inside(x, y) holds; left > right when there is none.
template <class Inside> tovikPixelBox pixelBoxOf(int width, int height, Inside inside)
{
    tovikPixelBox box{width, -1, height, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Pixels of the side x side RGBA frame `square` whose colour differs by more
// than `tolerance` (summed over red, green and blue) from the pixel `shift`
// columns further right in the RGBA frame `wide`, `wideWidth` wide.
inline int pixelsDifferingFromTheMiddle(const std::vector<unsigned char>& square, int side,
                                        const std::vector<unsigned char>& wide, int wideWidth, int shift, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const unsigned char* a = &square[(static_cast<std::size_t>(y) * side + x) * 4];
            const unsigned char* b = &wide[(static_cast<std::size_t>(y) * wideWidth + x + shift) * 4];
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > tolerance ? 1 : 0;
        }
    return differing;
}

#endif
