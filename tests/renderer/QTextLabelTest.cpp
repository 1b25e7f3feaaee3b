// 3D text labels: layout in their own square, placement by the matrices,
// and the depth test against the volume's depth texture.
#include "QTextLabel.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"

#include <vector>

namespace {
// Frame, depth texture and label square are all 100 pixels wide, so under identity matrices one
// label pixel is one frame pixel, 2 / 100 = 0.02 in NDC.
const int kSize = 100;

vmath::Matrix4f translation(float x, float y, float z)
{
    // A default-constructed matrix is the identity. Elements 12 to 14 are the translation in
    // OpenGL's column-major order.
    vmath::Matrix4f m;
    m.data[12] = x;
    m.data[13] = y;
    m.data[14] = z;
    return m;
}

// A window-depth texture of the view: 0.3 (near) over the left half, 1.0
// (far) over the right half.
GLuint makeDepthTexture()
{
    std::vector<float> depth(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            depth[y * kSize + x] = x < kSize / 2 ? 0.3f : 1.0f;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, kSize, kSize, 0, GL_RED, GL_FLOAT, depth.data());
    // With only level 0 uploaded, the default mipmapping filter would leave the texture
    // incomplete. GL_NEAREST also keeps the step at column 50 sharp, with no blended depths
    // between 0.3 and 1.0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Lit pixels in the left and the right half of the frame.
struct Halves {
    int left = 0, right = 0;
};

Halves drawLabels(QTextLabel& a, QTextLabel& b)
{
    tovikFrameBufferObject fbo;
    fbo.create(kSize, kSize, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const vmath::Matrix4f identity;
    a.render(identity, identity);
    b.render(identity, identity);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    // Must run while the framebuffer is still bound, since the pixels are gone after destroy().
    const std::vector<unsigned char> p = readPixelsTopDown(kSize, kSize);
    fbo.release();
    fbo.destroy();
    Halves h;
    // Counts by the red byte of each RGBA pixel. The background is black, and the threshold of 16
    // leaves out faint glyph edges.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (p[(y * kSize + x) * 4] > 16)
                ++(x < kSize / 2 ? h.left : h.right);
    return h;
}

// Under identity matrices anchorX is in NDC: -0.5 puts the quad at -0.9 .. -0.1, pixels 5 to 45,
// and 0.5 puts it at pixels 55 to 95, so each label stays within its own half.
void makeLabel(QTextLabel& label, float anchorX)
{
    label.setShaderVerbose(false);
    label.initialize();
    label.resize(100, 100);
    label.setFontSize(40, 20);
    label.setText("##");
    label.setTextPosition(30, 30); // centred: local -0.4 .. 0.4
    label.modelMatrix = translation(anchorX, 0.0f, 0.0f);
}
}

TEST(TextLabelLayout, DepthSwitchesAndTextChanges)
{
    QTextLabel label;
    label.setDepthTestEnabled(true);
    EXPECT_FALSE(label.getDepthTestEnabled());
    label.setDepthTexture(0);
    EXPECT_FALSE(label.getDepthTestEnabled());
    // Nothing is drawn in this test, so 9 need not name a real texture; any non-zero name will do.
    label.setDepthTexture(9);
    EXPECT_TRUE(label.getDepthTestEnabled());
    label.setDepthTestEnabled(false);
    EXPECT_FALSE(label.getDepthTestEnabled());

    label.resize(100, 100);
    label.setFontSize(20, 10);
    label.setText("abc");
    // The second argument is the x position: three glyphs 10 wide are centred at (100 - 30) / 2 =
    // 35, and a height of 20 at 40. The origin is the first glyph's centre, hence the added 5,
    // giving -0.2.
    label.setTextPosition(40, 35);
    const float originX = label.getTextItem()->origin[0];
    EXPECT_NEAR(originX, (5.0f + 35.0f) * 0.02f - 1.0f, 1e-6);
    // Longer text keeps the old origin and is not centred again.
    label.changeText("abcdef");
    EXPECT_EQ(label.getTextItem()->length, 6);
    EXPECT_EQ(label.getTextItem()->origin[0], originX);
    // setText starts again from the corner.
    label.setText("x");
    EXPECT_EQ(label.getTextItem()->x, 0);
    EXPECT_EQ(label.getTextItem()->glyphWidth, 10);
}

using TextLabel = tovikGlTest;

TEST_F(TextLabel, HiddenWhereTheVolumeLiesInFront)
{
    const GLuint depth = makeDepthTexture();
    QTextLabel behind, inFront;
    testing::internal::CaptureStdout();
    makeLabel(behind, -0.5f); // anchor depth 0.5 over stored depth 0.3
    makeLabel(inFront, 0.5f); // anchor depth 0.5 over stored depth 1.0
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(behind.getAtlasTexture(), 0u);

    // The baseline, drawn before either label has a depth texture; it proves that both are visible
    // without the test.
    const Halves plain = drawLabels(behind, inFront);
    EXPECT_GT(plain.left, 50);
    EXPECT_GT(plain.right, 50);

    for (QTextLabel* label : {&behind, &inFront})
        label->setDepthTexture(depth);
    const Halves tested = drawLabels(behind, inFront);
    EXPECT_EQ(tested.left, 0);
    // Exact equality: the depth test may not cost the front label a single pixel.
    EXPECT_EQ(tested.right, plain.right);

    glDeleteTextures(1, &depth);
}

TEST_F(TextLabel, MatricesPlaceTheAnchor)
{
    QTextLabel left, none;
    makeLabel(left, 0.0f);
    makeLabel(none, 0.0f);
    none.clearText();
    tovikFrameBufferObject fbo;
    fbo.create(kSize, kSize, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Model-view moves the label half a view to the left; the projection
    // halves it about the view's centre.
    const vmath::Matrix4f modelView = translation(-1.0f, 0.0f, 0.0f);
    vmath::Matrix4f projection;
    projection.data[0] = projection.data[5] = 0.5f;
    const vmath::Matrix4f before = modelView;
    // The order of the matrices matters: scaling before the move would centre the quad on -1, at
    // the frame's edge, instead of on -0.5, pixel 25.
    left.render(projection, modelView);
    none.render(projection, modelView);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(modelView == before);
    const std::vector<unsigned char> p = readPixelsTopDown(kSize, kSize);
    fbo.release();
    fbo.destroy();
    // Quad x from (-1 - 0.4) / 2 to (-1 + 0.4) / 2 in NDC: pixels 15 to 35.
    int lit = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (p[(y * kSize + x) * 4] > 16) {
                ++lit;
                // Vertically the quad spans -0.4 / 2 to 0.4 / 2, rows 40 to 60. The upper bounds
                // are exclusive, so 35 and 60 already count as outside.
                if (x < 15 || x >= 35 || y < 40 || y >= 60)
                    ++outside;
            }
    // Without this an empty frame would pass the check on outside pixels.
    EXPECT_GT(lit, 30);
    EXPECT_EQ(outside, 0);
}
