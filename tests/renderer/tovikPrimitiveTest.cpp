// Overlay primitives drawn: lines, solid cylinders, the depth test
// against the volume's front depth, and two draws after one setMatrices.
#include "QTextLabel.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikPrimitive.h"

#include <vector>

namespace {
// Draws overlay primitives into a 64x64 off-screen target and judges them by counting red pixels,
// or by the matrices and label layout they are left with. A Target binds itself when built,
// drawOnce draws into whatever is bound, and pixels() reads the result while the target is still
// bound. A primitive needs its create call first, then initialize(), and only then can it be
// drawn. The matrices passed are left at their defaults, so x and y from -1 to 1 span the whole
// target and a coordinate v falls at pixel (v + 1) x 32.
const int kSize = 64;
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// Its lifetime frames one drawing: the constructor binds, clears and turns blending on, the
// destructor unbinds and deletes. The context must be current at both ends. A second Target takes
// over the binding from one still alive, so read the first one's pixels before building the next.
struct Target {
    tovikFrameBufferObject fbo;
    Target()
    {
        fbo.create(kSize, kSize, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
        fbo.bind();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Ends the drawing as well as reading it: blending goes off and unit 0 becomes active again,
    // since a draw may leave another unit selected and later texture binds go to the active one.
    std::vector<unsigned char> pixels()
    {
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        return readPixelsTopDown(kSize, kSize);
    }
    ~Target()
    {
        fbo.release();
        fbo.destroy();
    }
};

// Counts over half-open ranges, x1 and y1 excluded, with y running from the top. Only the red byte
// is tested, so it suits shapes drawn in kRed on black.
int litPixels(const std::vector<unsigned char>& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += p[(static_cast<size_t>(y) * kSize + x) * 4] > 128;
    return n;
}

// Sets the matrices anew each time, because draw() changes the stored model-view matrix and a
// second draw would otherwise start from the moved one.
void drawOnce(tovikPrimitive& p, int mode, const vmath::Matrix4f& modelView = vmath::Matrix4f())
{
    p.setMatrices(vmath::Matrix4f(), modelView);
    p.useProgram();
    p.draw(mode);
    p.unuseProgram();
}
}

using Primitive = tovikGlTest;

TEST_F(Primitive, LineDrawnSolidBecomesALineStrip)
{
    tovikPrimitive line;
    // The offset of 0.01 keeps the line off the border between two pixel rows: 1.01 x 32 = 32.32
    // is row 32 from the bottom, which is row 31 from the top.
    line.createLine(vmath::Vector3f(-1, 0.01f, 0), vmath::Vector3f(1, 0.01f, 0), kRed);
    line.initialize();
    ASSERT_TRUE(line.isEnabled());
    Target target;
    testing::internal::CaptureStderr();
    // Mode 0 asks for a solid, which a line cannot be. The primitive warns on stderr and still
    // draws, as a line strip.
    drawOnce(line, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Não pode usar solid, porque esta desenhando uma linha, o mode mudara para mode==line_strip.");
    const std::vector<unsigned char> p = target.pixels();
    EXPECT_GT(litPixels(p, 0, 31, kSize, 33), 50); // a horizontal line through the middle
    EXPECT_EQ(litPixels(p, 0, 0, kSize, 28), 0);

    // A new geometry after the buffers exist.
    line.createLine(vmath::Vector3f(0.01f, -1, 0), vmath::Vector3f(0.01f, 1, 0), kRed);
    // createLine changes only the data in memory; without this call the buffers would still hold
    // the horizontal line.
    line.updateBuffers();
    Target second;
    drawOnce(line, 1);
    const std::vector<unsigned char> q = second.pixels();
    EXPECT_GT(litPixels(q, 31, 0, 33, kSize), 50);
    EXPECT_EQ(litPixels(q, 0, 0, 28, kSize), 0);
}

TEST_F(Primitive, SolidCylinderAndTheVolumeDepthTest)
{
    // A cylinder along y, seen from the front: a rectangle 0.5 wide.
    tovikPrimitive cylinder;
    // Radius 0.25 covers columns 24 to 40 and height 1 covers rows 16 to 48. The area counted
    // below lies 2 pixels inside, 12 x 28 = 336 pixels, of which 10 may be missing.
    cylinder.createCylinder(0.25f, 1.0f, 32, kRed);
    cylinder.initialize();
    {
        Target target;
        drawOnce(cylinder, 0);
        const std::vector<unsigned char> p = target.pixels();
        EXPECT_GT(litPixels(p, 26, 18, 38, 46), 12 * 28 - 10);
        EXPECT_EQ(litPixels(p, 0, 0, 20, kSize), 0);
    }

    // The volume's front depth: near (0.1) over the left half, far (1.0)
    // over the right half; the cylinder's front is at window depth ~0.375.
    std::vector<float> depth(kSize * kSize);
    // One texel per target pixel, split at column 32, through the middle of the cylinder. Its
    // front at z = -0.25 has window depth (1 - 0.25) / 2 = 0.375, between the two values.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            depth[y * kSize + x] = x < kSize / 2 ? 0.1f : 1.0f;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, kSize, kSize, 0, GL_RED, GL_FLOAT, depth.data());
    // Nearest filtering keeps 0.1 and 1.0 from mixing at the split, and the default minifying
    // filter would need mipmaps this texture does not have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Giving a non-zero texture is enough to switch the comparison on; no call to
    // setDepthTestEnabled is needed.
    cylinder.setDepthTexture(texture);
    {
        Target target;
        glEnable(GL_DEPTH_TEST);
        drawOnce(cylinder, 0);
        glDisable(GL_DEPTH_TEST);
        const std::vector<unsigned char> p = target.pixels();
        // Left half: 0.375 lies behind 0.1, so nothing may be drawn. On the right 0.375 is in
        // front of 1.0 and 6 x 28 = 168 pixels are expected, less 10.
        EXPECT_EQ(litPixels(p, 24, 18, 32, 46), 0); // behind the near surface
        EXPECT_GT(litPixels(p, 32, 18, 38, 46), 6 * 28 - 10); // in front of the far one
    }
    glDeleteTextures(1, &texture);
}

// draw() multiplies the primitive's own position into the stored model-view matrix and keeps the
// product. Two draws after one setMatrices therefore move the line by 0.25 and then by 0.5; call
// setMatrices before each draw to keep it in place.
TEST_F(Primitive, TwoDrawsApplyTheOwnTransformTwice)
{
    tovikPrimitive line;
    line.createLine(vmath::Vector3f(0, 0, 0), vmath::Vector3f(1, 0, 0), kRed);
    line.initialize();
    line.setPosition(vmath::Vector3f(0.25f, 0, 0));
    line.setMatrices(vmath::Matrix4f(), vmath::Matrix4f());
    line.useProgram();
    line.draw(1);
    // Element 12 is the x translation, as the matrix is stored column by column.
    EXPECT_FLOAT_EQ(line.getModelViewMatrix().data[12], 0.25f);
    line.draw(1);
    EXPECT_FLOAT_EQ(line.getModelViewMatrix().data[12], 0.5f);
    line.unuseProgram();
}

TEST_F(Primitive, LabelSitsCentredAtTheSize)
{
    tovikPrimitive cylinder;
    cylinder.createCylinder(0.01f, 0.06f, 24, kRed);
    cylinder.initialize();
    cylinder.setLabel("X");
    ASSERT_NE(cylinder.getLabel(), nullptr);
    EXPECT_TRUE(cylinder.getLabelVisible());
    // Used only until the first text change; the checks after that ask the label for its item
    // again.
    const tovikTextItem* item = cylinder.getLabel()->getTextItem();
    EXPECT_EQ(item->glyphHeight, 2); // 50 x 0.04
    EXPECT_EQ(item->glyphWidth, 4); // 100 x 0.04
    EXPECT_FLOAT_EQ(cylinder.getLabel()->modelMatrix.data[14], 0.04f);
    // The first text change of a new label lays it out at the scale given;
    // later ones keep glyph size and position.
    testing::internal::CaptureStdout();
    // At scale 1.0 the glyph height becomes 50 x 1 = 50, and y = 25 is half of it, which centres
    // the text vertically.
    cylinder.changeLabel("XY", 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cylinder.getLabel()->getTextItem()->glyphHeight, 50);
    EXPECT_EQ(cylinder.getLabel()->getTextItem()->y, 25);
    testing::internal::CaptureStdout();
    // The notice on stdout marks the later path, which takes over the new text and its length of 4
    // without a new layout.
    cylinder.changeLabel("XYZW", 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "changetext\n");
    EXPECT_EQ(cylinder.getLabel()->getTextItem()->length, 4);
    EXPECT_EQ(cylinder.getLabel()->getTextItem()->y, 25);
}
