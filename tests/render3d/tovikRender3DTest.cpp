// The 3D renderer drawn under Xvfb: a bright cube off-centre in a dark box
// shows where the projection puts it, in the transfer function's colour;
// the clipping box, the cutting plane and the noise threshold hide what
// they should; the frame buffers and read-backs follow the window.
#include "tovikRender3DTestStudy.h"

#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikRender3D.h"
#include "tovikShaderProgram.h"
#include "tovikSharedDepthBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {
using Pixels = std::vector<unsigned char>;

const unsigned char* at(const Pixels& p, int column, int rowFromTop, int width = kView)
{
    return &p[(static_cast<size_t>(rowFromTop) * width + column) * 4];
}

// The colour of a pixel is c within 2 grey levels.
::testing::AssertionResult hasColour(const Pixels& p, int column, int rowFromTop, const Rgb& c)
{
    const unsigned char* q = at(p, column, rowFromTop);
    for (int k = 0; k < 3; ++k)
        if (std::abs(q[k] - c[k]) > 2)
            return ::testing::AssertionFailure()
                << "pixel (" << column << ", " << rowFromTop << ") is (" << int(q[0]) << ", " << int(q[1]) << ", "
                << int(q[2]) << "), expected (" << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]) << ")";
    return ::testing::AssertionSuccess();
}

// Pixels of the view (columns from the left, rows from the top) whose
// colour is c, as a bounding rectangle: left, top, right, bottom; all -1
// when none.
std::array<int, 4> boundsOf(const Pixels& p, const Rgb& c)
{
    std::array<int, 4> b = {-1, -1, -1, -1};
    for (int r = 0; r < kView; ++r)
        for (int x = 0; x < kView; ++x)
            if (hasColour(p, x, r, c)) {
                if (b[0] < 0) {
                    b = {x, r, x, r};
                } else {
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], r);
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], r);
                }
            }
    return b;
}

int countOf(const Pixels& p, const Rgb& c)
{
    int n = 0;
    for (int r = 0; r < kView; ++r)
        for (int x = 0; x < kView; ++x)
            n += hasColour(p, x, r, c) ? 1 : 0;
    return n;
}

using Render3D = tovikGlTest;
}

// Identity view: voxel i of an axis covers pixels 2i and 2i + 1 of a
// 64-pixel view of a 32-voxel cube (rows: y grows upwards on screen).
TEST_F(Render3D, CubeShowsWhereTheProjectionPutsItInItsColour)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    const Pixels p = drawFrame(renderer);

    const std::array<int, 4> expected
        = {2 * kCubeLo[0], kView - 1 - (2 * kCubeHi[1] + 1), 2 * kCubeHi[0] + 1, kView - 1 - 2 * kCubeLo[1]};
    EXPECT_EQ(boundsOf(p, kCubeColour), expected);
    EXPECT_EQ(countOf(p, kCubeColour), (expected[2] - expected[0] + 1) * (expected[3] - expected[1] + 1));
    // The dark box around it is transparent: its rays show the background.
    EXPECT_TRUE(hasColour(p, 4, 4, kGreyRgb));
    EXPECT_TRUE(hasColour(p, 60, 60, kGreyRgb));

    // Turned by 90 degrees about y, screen x runs along the volume's z.
    renderer.setRotation(vmath::Quaternion<float>(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f));
    const Pixels turned = drawFrame(renderer);
    const std::array<int, 4> b = boundsOf(turned, kCubeColour);
    EXPECT_EQ(b[0], 2 * kCubeLo[2]);
    EXPECT_EQ(b[2], 2 * kCubeHi[2] + 1);
    EXPECT_EQ(b[1], expected[1]);
    EXPECT_EQ(b[3], expected[3]);
}
