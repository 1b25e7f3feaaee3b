#ifndef QTEXTLABEL_H
#define QTEXTLABEL_H

// One short text drawn as a flat label in a 3D scene, from the glyph atlas
// ":/text_bmp".
//
// The text is laid out in a virtual viewport of its own (width x height
// virtual pixels, 10 x 10 at construction) that spans -1..1 in x and y of
// the label's local frame, z 0; the label's anchor is that frame's origin.
// render takes the corners through projection x (model-view x model
// matrix), all column-major. With the depth test on, the label vanishes
// where the volume's depth texture (window depth, 0 near .. 1 far, in its
// red channel, covering the view) lies in front of the anchor. Needs the
// owning view's context current in initialize, render and the destructor.

#include "tovikGlyphAtlasProgram.h"
#include "tovikTextItem.h"
#include "vmathMatrix.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

class QTextLabel {
public:
    QTextLabel();
    ~QTextLabel();
    QTextLabel(const QTextLabel&) = delete;
    QTextLabel& operator=(const QTextLabel&) = delete;

    // Builds the label program from ":/geometry_text_vert", ":/geometry_text_geom"
    // and ":/geometry_text_frag" and loads the atlas; without an atlas render
    // draws nothing.
    void initialize();
    // Success messages of the label's shaders; set before initialize.
    void setShaderVerbose(bool verbose) { m_shaderVerbose = verbose; }
    bool getShaderVerbose() const { return m_shaderVerbose; }

    // Virtual viewport in virtual pixels; the text is laid out again.
    void resize(std::uint16_t width, std::uint16_t height);
    // Glyph size for the next setText.
    void setFontSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth);
    // A new white, opaque text at the top-left corner with the font size.
    void setText(const char* text);
    // New characters; colour, glyph size and position stay.
    void changeText(const char* text);
    void clearText();
    void setTextColor(float red, float green, float blue, float alpha);
    // Top-left corner of the text, virtual pixels from the top and the left.
    void setTextPosition(std::uint16_t y, std::uint16_t x);
    void setTextSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth);
    void updateLayout();
    const tovikTextItem* getTextItem() const { return m_item.get(); }

    // A texture other than 0 is kept and turns the depth test on; 0 is
    // ignored.
    void setDepthTexture(GLuint texture);
    // Takes effect only while a depth texture is kept.
    void setDepthTestEnabled(bool enabled);
    bool getDepthTestEnabled() const { return m_depthTest; }
    void setDepthScaleFactor(float x, float y, float z);

    // Draws the label; the caller's matrices are copies and stay unchanged.
    void render(vmath::Matrix4f projection, vmath::Matrix4f modelView);

    void uploadText(const char* characters, std::uint16_t count);
    static bool loadResourceFile(const char* name, std::vector<unsigned char>& bytes);
    // The BMP resource as a GL texture (left bound), or 0.
    GLuint loadBMPImage(const char* name);

    GLuint getAtlasTexture() const { return m_gl.getAtlasTexture(); }

    // Written by the owner: the label's position (not read when drawing)
    // and its model matrix, whose translation column places the anchor.
    float position[3] = {0.0f, 0.0f, 0.0f};
    vmath::Matrix4f modelMatrix;

private:
    tovikGlyphAtlasProgram m_gl;
    std::uint16_t m_viewportHeight = 10;
    std::uint16_t m_viewportWidth = 10;
    std::uint16_t m_fontGlyphWidth = 1;
    std::uint16_t m_fontGlyphHeight = 1;
    float m_inverseWidth = 0.1f;
    float m_inverseHeight = 0.1f;
    std::unique_ptr<tovikTextItem> m_item;
    GLuint m_depthTexture = 0;
    bool m_depthTest = false;
    bool m_shaderVerbose = true;
    float m_depthScaleFactor[3] = {1.0f, 1.0f, 1.0f};
};

#endif
