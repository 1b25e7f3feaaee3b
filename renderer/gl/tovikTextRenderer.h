#ifndef TOVIKTEXTRENDERER_H
#define TOVIKTEXTRENDERER_H

// The screen-space texts of a view, drawn over the finished frame from the
// glyph atlas ":/text_bmp".
//
// Items are laid out in pixels of the viewport (origin at its top-left
// corner, y downwards) and addressed by a signed index in the order they
// were added: a negative index means the last item, an index at or beyond
// the count addresses nothing. Items can be added and placed before
// initialize (no GL is involved); initialize, render and the destructor
// need the view's context current. The caller sets the viewport to the
// whole view and enables blending around render.

#include "tovikGlyphAtlasProgram.h"
#include "tovikTextItem.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

class tovikTextRenderer {
public:
    tovikTextRenderer();
    ~tovikTextRenderer();

    // Builds the text program from ":/text_vert", ":/text_geom" and
    // ":/text_frag" and loads the atlas; without an atlas render draws
    // nothing for the life of the renderer.
    void initialize();
    // New viewport in pixels; every item is laid out again.
    void resize(std::uint16_t width, std::uint16_t height);
    // Glyph size in pixels for the items added afterwards.
    void setFontSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth);

    // A new white, opaque item at the top-left corner with the font size.
    void addText(const char* text);
    // Replaces the characters; a right-aligned item is re-aligned flush with
    // the right edge (its margin becomes 0).
    void setText(const char* text, short index);
    void setTextColor(float red, float green, float blue, float alpha, short index);
    // Top-left corner of the text, pixels from the top and from the left.
    void setTextPosition(std::uint16_t y, std::uint16_t x, short index);
    // Keeps the item margin pixels from the right edge, now and on resize.
    void alignTextRight(short index, std::uint16_t rightMargin);
    void setTextSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth, short index);
    void updateLayout();
    // The item addressed, or none.
    tovikTextItem* getTextItem(short index);
    // Deletes the item; a negative or too large index does nothing.
    void removeText(short index);
    std::size_t getTextCount() const { return m_items.size(); }

    void render();

    // Loads count characters into the vertex buffer.
    void uploadText(const char* characters, std::uint16_t count);
    // The whole resource, with this class's messages.
    static bool loadResourceFile(const char* name, std::vector<unsigned char>& bytes);
    // The BMP resource as a GL texture (left bound), or 0.
    GLuint loadBMPImage(const char* name);

    GLuint getAtlasTexture() const { return m_gl.getAtlasTexture(); }
    // Deletes the GL objects (initialize() makes them again); the items stay.
    void release() { m_gl.release(); }
    const tovikGlyphAtlasProgram& getGlyphProgram() const { return m_gl; }
    std::uint16_t getViewportWidth() const { return m_viewportWidth; }
    std::uint16_t getViewportHeight() const { return m_viewportHeight; }

private:
    tovikGlyphAtlasProgram m_gl;
    std::uint16_t m_viewportHeight = 4;
    std::uint16_t m_viewportWidth = 4;
    std::uint16_t m_fontGlyphWidth = 1;
    std::uint16_t m_fontGlyphHeight = 1;
    float m_inverseWidth = 0.25f;
    float m_inverseHeight = 0.25f;
    std::vector<std::unique_ptr<tovikTextItem>> m_items;
};

#endif
