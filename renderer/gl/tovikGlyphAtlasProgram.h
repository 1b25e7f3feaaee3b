#ifndef TOVIKGLYPHATLASPROGRAM_H
#define TOVIKGLYPHATLASPROGRAM_H

// The GL side shared by the screen texts and the 3D labels: a program whose
// geometry stage turns one point per character into a quad textured from
// the glyph atlas ":/text_bmp", the atlas texture, and the character
// buffer of one item at a time.
//
// The atlas is a 256 x 256 picture of 16 x 6 cells; "CellSize" is one cell
// in texture units (1/16 of the width, (200/256)/6 of the height) and
// "CellOffset" half a texel. Needs the context current in every call but
// the constructor. The object owns its program, vertex array and character
// buffer: initialize() releases those of an earlier initialisation first,
// and the destructor releases them (the vertex array only in the context
// that made it). The atlas texture is one for the share group, made by its
// first text and kept as long as the group lives.

#include "tovikGLOwner.h"

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <memory>

class tovikShaderProgram;
struct tovikTextItem;

class tovikGlyphAtlasProgram {
public:
    tovikGlyphAtlasProgram();
    ~tovikGlyphAtlasProgram();

    // The owner's own loader of the atlas resource as a texture (its
    // loadBMPImage), 0 when the resource is not a usable picture.
    using AtlasLoader = std::function<GLuint(const char* name)>;

    // Builds the program from the three stage resources, sets the cell
    // uniforms and takes the share group's atlas texture, which the group's
    // first text loads with loadAtlas. announceAtlas: the owner's loader
    // prints a "Reading image" line, and a text that finds the group's
    // atlas made prints the same line. Without an atlas the vertex array
    // and the look-ups are skipped and draw() stays off for good.
    void initialize(const char* vertex, const char* geometry, const char* fragment, bool verbose,
                    const AtlasLoader& loadAtlas, bool announceAtlas);

    bool hasAtlas() const { return m_atlasTexture != 0; }
    // Binds the vertex array, uses the program and binds the atlas on unit 0.
    // False (nothing bound) without an atlas or a linked program.
    bool begin();
    // Uploads the item's characters and sets its origin, colour and size.
    void setItem(const tovikTextItem& item);
    // One point per character of the item last set.
    void draw(const tovikTextItem& item);
    // Stops using the program, unbinds the texture of the active unit and
    // the vertex array.
    void end();

    GLuint getProgramId() const;
    GLuint getAtlasTexture() const { return m_atlasTexture; }

    // Loads count bytes into the character buffer (made on first use, with
    // the "Character" attribute recorded in the vertex array).
    void uploadText(const char* characters, std::uint16_t count);

    // Deletes every GL object of the program; initialize() makes them again.
    void release();
    GLuint getVertexArray() const { return m_vertexArray; }
    GLuint getVertexBuffer() const { return m_vertexBuffer; }

private:
    std::unique_ptr<tovikShaderProgram> m_program;
    GLuint m_vertexArray = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_atlasTexture = 0;
    GLint m_renderSizeLocation = -1;
    GLint m_renderOriginLocation = -1;
    GLint m_characterLocation = -1;
    GLint m_textColorLocation = -1;
    tovikGLOwner m_owner;
};

#endif
