/*
 * Draws text as one GL point per character, with a three-stage program and a glyph texture common
 * to the share group. initialize() builds the program and finds or loads the atlas; after that
 * each frame runs begin(), then setItem() and draw() for every item, then end(). setItem() and
 * draw() rely on the vertex array and program that begin() leaves bound. The character buffer is
 * made by the first upload and refilled by later ones.
 */
#include "tovikGlyphAtlasProgram.h"

#include "tovikGLNames.h"
#include "tovikShaderProgram.h"
#include "tovikTextItem.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace {
// The glyph atlas's texture of the current context's share group: loaded
// by the group's first text, with its owner's loader, then the same texture
// for every view of the group (textures are the group's), as long as the
// group lives. 0 when the atlas cannot be read; `loaded` says whether this
// call loaded it.
GLuint groupAtlasTexture(const char* name, const tovikGlyphAtlasProgram::AtlasLoader& load, bool& loaded)
{
    // One record per live share group; the owner part tells whether the group is current or gone.
    struct Entry {
        tovikGLOwner group;
        GLuint texture;
    };
    // Shared by all objects of the class and not locked, so calls have to stay on one thread.
    static std::vector<Entry> entries;
    loaded = false;
    // Records of vanished groups are dropped without a GL call, since their textures went with
    // them.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.group.isGroupGone(); }),
                  entries.end());
    for (const Entry& e : entries)
        if (e.group.isGroupCurrent())
            return e.texture;
    Entry entry;
    entry.group.recordCurrent();
    // With no context current nothing was recorded, and the loader is not called.
    if (entry.group.isGroupGone())
        return 0;
    // Set before the result is known: it tells that the loader ran, even when it gives 0.
    loaded = true;
    entry.texture = load(name);
    // A failure is not stored, so the next initialize() in this group tries the loader again.
    if (entry.texture == 0)
        return 0;
    entries.push_back(std::move(entry));
    return entries.back().texture;
}
} // namespace

tovikGlyphAtlasProgram::tovikGlyphAtlasProgram() = default;

tovikGlyphAtlasProgram::~tovikGlyphAtlasProgram()
{
    release();
}

void tovikGlyphAtlasProgram::release()
{
    // Only names that were made: a renderer that never initialised has no
    // GL work to undo (and may have no context to do it with).
    tovikGLNames::release(m_owner, {&m_vertexArray}, {&m_vertexBuffer});
    // The atlas texture is the group's (groupAtlasTexture).
    m_atlasTexture = 0;
    m_program.reset();
    // GL ignores a glUniform call to location -1, so these are harmless values until the next
    // look-up.
    m_renderSizeLocation = m_renderOriginLocation = m_characterLocation = m_textColorLocation = -1;
}

GLuint tovikGlyphAtlasProgram::getProgramId() const
{
    return m_program ? m_program->getProgramId() : 0;
}

void tovikGlyphAtlasProgram::initialize(const char* vertex, const char* geometry, const char* fragment, bool verbose,
                                        const AtlasLoader& loadAtlas, bool announceAtlas)
{
    release();
    m_owner.recordCurrent();
    m_program.reset(new tovikShaderProgram);
    m_program->linkResources(
        {{GL_VERTEX_SHADER, vertex}, {GL_GEOMETRY_SHADER, geometry}, {GL_FRAGMENT_SHADER, fragment}}, verbose);
    // glUniform writes to the program in use, so the cell constants are set only when use()
    // succeeded.
    const bool used = m_program->use();
    const GLuint program = m_program->getProgramId();
    if (used) {
        // 1/16 = 0.0625, (200/256)/6 = 0.78125/6 = 0.13020833, and half a texel is 0.5/256 =
        // 0.001953125.
        glUniform2f(glGetUniformLocation(program, "CellSize"), 0.0625f, 0.13020833f);
        glUniform2f(glGetUniformLocation(program, "CellOffset"), 0.001953125f, 0.001953125f);
    }

    const char* const atlasName = ":/text_bmp";
    bool loaded = false;
    m_atlasTexture = groupAtlasTexture(atlasName, loadAtlas, loaded);
    if (announceAtlas && !loaded)
        std::cout << "Reading image " << atlasName << std::endl;
    if (m_atlasTexture != 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        m_textColorLocation = glGetUniformLocation(program, "TextColor");
        m_renderSizeLocation = glGetUniformLocation(program, "RenderSize");
        m_renderOriginLocation = glGetUniformLocation(program, "RenderOrigin");
        // Kept for uploadText(), which sets the attribute up when it makes the buffer.
        m_characterLocation = glGetAttribLocation(program, "Character");
        glBindVertexArray(0);
    }
    m_program->unuse();
}

bool tovikGlyphAtlasProgram::begin()
{
    // A zero atlas also means that initialize() made no vertex array.
    if (m_atlasTexture == 0 || !m_program || !m_program->isLinked())
        return false;
    glBindVertexArray(m_vertexArray);
    m_program->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_atlasTexture);
    return true;
}

void tovikGlyphAtlasProgram::setItem(const tovikTextItem& item)
{
    // Has to run between begin() and end(): the first upload records its attribute in the bound
    // vertex array, and the uniforms go to the program in use.
    uploadText(item.characters.data(), item.length);
    glUniform2f(m_renderOriginLocation, item.origin[0], item.origin[1]);
    glUniform4f(m_textColorLocation, item.color[0], item.color[1], item.color[2], item.color[3]);
    glUniform2f(m_renderSizeLocation, item.size[0], item.size[1]);
}

void tovikGlyphAtlasProgram::draw(const tovikTextItem& item)
{
    if (item.length > 0)
        glDrawArrays(GL_POINTS, 0, item.length);
}

void tovikGlyphAtlasProgram::end()
{
    // Dereferences m_program unchecked, so call it only after begin() returned true.
    m_program->unuse();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
}

void tovikGlyphAtlasProgram::uploadText(const char* characters, std::uint16_t count)
{
    // The vertex array refers to the buffer by name, so new contents of any length need no new
    // attribute set-up.
    if (m_vertexBuffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, count, characters, GL_DYNAMIC_DRAW);
        return;
    }
    glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, count, characters, GL_DYNAMIC_DRAW);
    // The location is -1 when the program has no active "Character" input; cast to unsigned it
    // would be an invalid index.
    if (m_characterLocation >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(m_characterLocation));
        glVertexAttribIPointer(static_cast<GLuint>(m_characterLocation), 1, GL_UNSIGNED_BYTE, 0, nullptr);
    }
}
