// Screen texts drawn from the glyph atlas: where the pixels land, their
// colour, right alignment across a resize, and each glyph taken from its
// own atlas cell the right way up.
#include "tovikBmpImage.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikTextRenderer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
struct Rect {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right, bottom exclusive
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

// Draws the renderer into an off-screen target of w x h as a view does
// (whole viewport, blending on) and returns its pixels, rows top down.
std::vector<unsigned char> drawText(tovikTextRenderer& text, int w, int h)
{
    tovikFrameBufferObject fbo;
    fbo.create(w, h, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    text.resize(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    text.render();
    glDisable(GL_BLEND);
    std::vector<unsigned char> pixels = readPixelsTopDown(w, h);
    fbo.release();
    fbo.destroy();
    return pixels;
}

struct Ink {
    Rect red, green;
    int stray = 0; // lit pixels neither red nor green text
};

Ink findInk(const std::vector<unsigned char>& p, int w, int h)
{
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = &p[(static_cast<size_t>(y) * w + x) * 4];
            if (px[0] > 8 && px[1] < 8 && px[2] < 8)
                ink.red.add(x, y);
            else if (px[1] > 8 && px[0] < 8 && px[2] < 8)
                ink.green.add(x, y);
            else if (px[0] > 8 || px[1] > 8 || px[2] > 8)
                ++ink.stray;
        }
    return ink;
}

void expectWithin(const Rect& ink, const Rect& box, const char* what)
{
    EXPECT_GE(ink.left, box.left) << what;
    EXPECT_GE(ink.top, box.top) << what;
    EXPECT_LE(ink.right, box.right) << what;
    EXPECT_LE(ink.bottom, box.bottom) << what;
    // The glyphs fill a good part of their quads.
    EXPECT_GT(ink.right - ink.left, (box.right - box.left) * 2 / 3) << what;
    EXPECT_GT(ink.bottom - ink.top, (box.bottom - box.top) / 2) << what;
}
}

using TextRenderer = tovikGlTest;

TEST_F(TextRenderer, LeftAndRightTextsLandAtTheirPixels)
{
    tovikTextRenderer text;
    text.setFontSize(33, 16);
    text.addText("HHH");
    text.setTextPosition(10, 20, -1);
    text.setTextColor(1.0f, 0.0f, 0.0f, 1.0f, -1);
    text.addText("###");
    text.setTextPosition(50, 0, -1);
    text.setTextColor(0.0f, 1.0f, 0.0f, 1.0f, -1);
    text.alignTextRight(-1, 7);
    // Nothing visible: an empty text and control codes (the space cell).
    text.addText("");
    text.setTextPosition(60, 60, -1);
    text.addText("\x01\x1f");
    text.setTextPosition(60, 60, -1);
    testing::internal::CaptureStdout();
    text.initialize();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Reading image :/text_bmp\n"), std::string::npos) << out;
    ASSERT_NE(text.getAtlasTexture(), 0u);

    for (const int w : {200, 300}) {
        const int h = w / 2;
        const Ink ink = findInk(drawText(text, w, h), w, h);
        Rect left, right;
        left.left = 20, left.top = 10, left.right = 20 + 48, left.bottom = 10 + 33;
        right.left = w - 7 - 48, right.top = 50, right.right = w - 7, right.bottom = 50 + 33;
        expectWithin(ink.red, left, "left text");
        expectWithin(ink.green, right, "right text");
        EXPECT_GE(ink.green.right, w - 7 - 4);
        EXPECT_EQ(ink.stray, 0);
    }
}

// Each atlas row drawn at one texel per pixel over the picture's own place
// must reproduce the atlas, cell by cell.
TEST_F(TextRenderer, GlyphsComeFromTheirAtlasCellsUpright)
{
    tovikBmpImage atlas;
    ASSERT_TRUE(atlas.load(":/text_bmp", ""));
    tovikTextRenderer text;
    text.setFontSize(33, 16);
    const double cellHeight = 200.0 / 6.0;
    std::vector<int> rowTop(6);
    for (int row = 0; row < 6; ++row) {
        std::string codes;
        for (int code = 32 + 16 * row; code < 48 + 16 * row; ++code)
            codes += static_cast<char>(code);
        text.addText(codes.c_str());
        rowTop[row] = static_cast<int>(std::lround(256 - (row + 1) * cellHeight));
        text.setTextPosition(static_cast<std::uint16_t>(rowTop[row]), 0, -1);
    }
    testing::internal::CaptureStdout();
    text.initialize();
    testing::internal::GetCapturedStdout();
    const std::vector<unsigned char> drawn = drawText(text, 256, 256);

    // Cells are 200/6 texels high and the quads 33 pixels: allow the
    // drawn glyph a pixel of slack against the atlas in each direction.
    auto correlationAt = [&](int code, int dx, int dy) {
        const int row = (code - 32) / 16, column = code % 16;
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        int n = 0;
        for (int y = rowTop[row] + 1; y < rowTop[row] + 32; ++y)
            for (int x = column * 16 + 1; x < column * 16 + 15; ++x) {
                const double a = drawn[(static_cast<size_t>(y + dy) * 256 + x + dx) * 4];
                const double b = atlas.pixels()[(static_cast<size_t>(y) * 256 + x) * 3];
                sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, ++n;
            }
        const double cov = sab - sa * sb / n;
        return cov / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n) + 1e-9);
    };
    double sum = 0.0;
    int counted = 0;
    for (int code = 33; code < 128; ++code) {
        double best = -1.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::max(best, correlationAt(code, dx, dy));
        EXPECT_GT(best, 0.8) << "code " << code;
        sum += best;
        ++counted;
    }
    EXPECT_GT(sum / counted, 0.9);
}
