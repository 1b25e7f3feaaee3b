/*
 * Turns a text's pixel position and glyph size into the device coordinates of its first glyph
 * quad. Size and position feed the origin, so each change computes it again.
 */
#include "tovikTextItem.h"

#include <algorithm>
#include <cstring>

void tovikTextItem::setCharacters(const char* text)
{
    characters = text != nullptr ? text : "";
    length = static_cast<std::uint16_t>(characters.size());
}

void tovikTextItem::applySize(std::uint16_t height, std::uint16_t width, float inverseWidth, float inverseHeight)
{
    glyphHeight = height;
    glyphWidth = width;
    // NDC spans 2 units, so this is half the quad: 8 pixels of 400 give 0.02.
    size[0] = width * inverseWidth;
    size[1] = height * inverseHeight;
    applyPosition(y, x, inverseWidth, inverseHeight);
}

void tovikTextItem::applyPosition(std::uint16_t newY, std::uint16_t newX, float inverseWidth, float inverseHeight)
{
    y = newY;
    x = newX;
    // Glyph width 8 at x 4 in 400 pixels: centre 8, origin -0.96.
    origin[0] = (glyphWidth / 2.0f + x) * 2.0f * inverseWidth - 1.0f;
    origin[1] = 1.0f - (glyphHeight / 2.0f + y) * 2.0f * inverseHeight;
}

void tovikTextItem::alignRight(std::uint16_t margin, std::uint16_t viewportWidth, float inverseWidth,
                               float inverseHeight)
{
    rightAligned = true;
    rightMargin = margin;
    // Signed, so an overlong text goes negative and is clamped to 0 instead of wrapping.
    const long room = long(viewportWidth) - long(margin) - long(length) * long(glyphWidth);
    const std::uint16_t newX = static_cast<std::uint16_t>(std::clamp(room, 0L, long(viewportWidth)));
    applyPosition(y, newX, inverseWidth, inverseHeight);
}
