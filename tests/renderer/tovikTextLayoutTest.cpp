// Layout of screen texts in pixels, without GL: where each item's quads
// land in normalised device coordinates, right alignment, resize, indices.
#include "tovikTextRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Pixel column of an NDC x in a viewport w pixels wide, and pixel row
// (from the top) of an NDC y in one h pixels high.
float pixelX(float ndc, int w)
{
    return (ndc + 1.0f) * 0.5f * w;
}
float pixelRowFromTop(float ndc, int h)
{
    return (1.0f - ndc) * 0.5f * h;
}

// Left and top edges of the item's first quad, and its right edge after
// all its characters, in pixels.
struct Box {
    float left, top, right, bottom;
};
Box boxOf(const tovikTextItem& item, int w, int h)
{
    const float left = pixelX(item.origin[0] - item.size[0], w);
    const float top = pixelRowFromTop(item.origin[1] + item.size[1], h);
    const float right = pixelX(item.origin[0] - item.size[0] + 2.0f * item.size[0] * item.length, w);
    const float bottom = pixelRowFromTop(item.origin[1] - item.size[1], h);
    return {left, top, right, bottom};
}
}

TEST(TextLayout, ItemsCoverTheirPixelRectangles)
{
    struct Case {
        int w, h;
        std::uint16_t glyphH, glyphW, y, x;
        const char* text;
    };
    const Case cases[] = {
        {200, 100, 15, 6, 5, 5, "Slice: 12"},
        {512, 512, 15, 6, 0, 0, "A"},
        {301, 177, 33, 16, 17, 40, "odd sizes"},
    };
    for (const Case& c : cases) {
        tovikTextRenderer text;
        text.resize(static_cast<std::uint16_t>(c.w), static_cast<std::uint16_t>(c.h));
        text.setFontSize(c.glyphH, c.glyphW);
        text.addText(c.text);
        text.setTextPosition(c.y, c.x, -1);
        const Box box = boxOf(*text.getTextItem(-1), c.w, c.h);
        EXPECT_NEAR(box.left, c.x, 1e-3) << c.text;
        EXPECT_NEAR(box.top, c.y, 1e-3) << c.text;
        EXPECT_NEAR(box.right, c.x + c.glyphW * std::strlen(c.text), 1e-3) << c.text;
        EXPECT_NEAR(box.bottom, c.y + c.glyphH, 1e-3) << c.text;
    }
}

TEST(TextLayout, NewItemsAreWhiteAtTheCornerWithTheFontSize)
{
    tovikTextRenderer text;
    text.setFontSize(15, 6);
    text.addText("3D view");
    const tovikTextItem* item = text.getTextItem(-1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->characters, "3D view");
    EXPECT_EQ(item->length, 7);
    EXPECT_EQ(item->glyphHeight, 15);
    EXPECT_EQ(item->glyphWidth, 6);
    EXPECT_EQ(item->x, 0);
    EXPECT_EQ(item->y, 0);
    for (float channel : item->color)
        EXPECT_EQ(channel, 1.0f);
    // Font size set later does not touch items already there.
    text.setFontSize(20, 10);
    EXPECT_EQ(item->glyphWidth, 6);
}

TEST(TextLayout, RightAlignedItemsFollowTheRightEdge)
{
    tovikTextRenderer text;
    text.resize(200, 100);
    text.setFontSize(15, 6);
    text.addText("left");
    text.setTextPosition(5, 5, -1);
    text.addText("3D view");
    text.setTextPosition(5, 5, -1);
    text.alignTextRight(-1, 5);
    tovikTextItem* left = text.getTextItem(0);
    tovikTextItem* right = text.getTextItem(1);
    EXPECT_EQ(right->x, 200 - 5 - 7 * 6);
    EXPECT_NEAR(boxOf(*right, 200, 100).right, 195.0f, 1e-3);

    text.resize(320, 240);
    EXPECT_NEAR(boxOf(*right, 320, 240).right, 315.0f, 1e-3);
    EXPECT_NEAR(boxOf(*right, 320, 240).top, 5.0f, 1e-3);
    EXPECT_NEAR(boxOf(*left, 320, 240).left, 5.0f, 1e-3);
    EXPECT_NEAR(boxOf(*left, 320, 240).top, 5.0f, 1e-3);

    // A new text re-aligns flush with the edge, and the margin stays 0.
    text.setText("3D", 1);
    EXPECT_EQ(right->rightMargin, 0);
    EXPECT_NEAR(boxOf(*right, 320, 240).right, 320.0f, 1e-3);
    text.resize(100, 100);
    EXPECT_EQ(right->x, 100 - 2 * 6);

    // Wider than the viewport: the text starts at the left edge and stays
    // on the screen (cut at the right edge), whatever the margin.
    text.setText("a text far wider than the view", 1);
    EXPECT_EQ(right->x, 0);
    EXPECT_NEAR(boxOf(*right, 100, 100).left, 0.0f, 1e-3);
    text.alignTextRight(1, 5);
    EXPECT_EQ(right->x, 0);
    // Made wider, the view puts it flush right again.
    text.resize(400, 100);
    EXPECT_EQ(right->x, 400 - 5 - 30 * 6);
}

TEST(TextLayout, IndicesAddressItemsInOrder)
{
    tovikTextRenderer text;
    EXPECT_EQ(text.getTextItem(-1), nullptr);
    EXPECT_EQ(text.getTextItem(0), nullptr);
    for (int i = 0; i < 12; ++i)
        text.addText(std::to_string(i).c_str());
    EXPECT_EQ(text.getTextItem(-1)->characters, "11");
    EXPECT_EQ(text.getTextItem(3)->characters, "3");
    EXPECT_EQ(text.getTextItem(12), nullptr);

    // Out-of-range indices change nothing.
    text.setText("x", 99);
    text.setTextColor(0, 0, 0, 0, 99);
    text.setTextPosition(1, 1, 99);
    text.alignTextRight(99, 3);
    text.removeText(99);
    text.removeText(-1);
    EXPECT_EQ(text.getTextCount(), 12u);

    text.removeText(3);
    EXPECT_EQ(text.getTextCount(), 11u);
    EXPECT_EQ(text.getTextItem(3)->characters, "4");

    text.setTextColor(1.0f, 0.5f, 0.25f, 0.75f, -1);
    EXPECT_EQ(text.getTextItem(10)->color[2], 0.25f);
}
