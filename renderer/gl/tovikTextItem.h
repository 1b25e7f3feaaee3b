#ifndef TOVIKTEXTITEM_H
#define TOVIKTEXTITEM_H

// One screen-space text: a short string placed in pixels of a viewport and
// the two values its shader needs, in normalised device coordinates.
//
// Pixel positions count from the viewport's top-left corner: x to the
// right, y downwards, both to the text's top-left corner. Glyph width is
// also the advance from one character to the next.

#include <cstdint>
#include <string>

struct tovikTextItem {
    std::string characters;
    std::uint16_t length = 0;
    std::uint16_t y = 0;
    std::uint16_t x = 0;
    std::uint16_t glyphHeight = 1;
    std::uint16_t glyphWidth = 1;
    std::uint16_t rightMargin = 0;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Half the width and half the height of one glyph quad (NDC).
    float size[2] = {0.0f, 0.0f};
    // Centre of the first glyph quad (NDC).
    float origin[2] = {0.0f, 0.0f};
    bool rightAligned = false;

    void setCharacters(const char* text);

    // Glyph size in pixels; computes size for a viewport of the inverse
    // extents given (1 / pixels), then re-applies the position.
    void applySize(std::uint16_t height, std::uint16_t width, float inverseWidth, float inverseHeight);
    // Top-left corner in pixels; computes origin.
    void applyPosition(std::uint16_t newY, std::uint16_t newX, float inverseWidth, float inverseHeight);
    // Marks the item right-aligned with the margin and places it so that it
    // ends margin pixels from the right edge of a viewport viewportWidth
    // pixels wide. A text that does not fit with its margin starts at the
    // left edge (x 0) and is cut at the right one, instead of being placed
    // off the screen.
    void alignRight(std::uint16_t margin, std::uint16_t viewportWidth, float inverseWidth, float inverseHeight);
};

#endif
