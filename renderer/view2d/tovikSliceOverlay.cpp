/*
 * Keeps the GL buffers for a slice view's textured quad, cursor cross and cutting-plane trace, and
 * draws them. create() makes the names; storage and vertex layouts follow in uploadPlaneLine,
 * uploadCursorMarker and the first uploadSliceQuad. Those must run before the matching draw,
 * because drawCursor and drawPlaneLine only overwrite storage that exists. Each vertex array
 * object remembers its attribute pointers and index buffer, so a draw only has to bind that
 * object. The context holding the names must be current for the GL calls, and the caller puts the
 * program in use before drawing.
 */
#include "tovikSliceOverlay.h"

#include "tovikGLNames.h"

#include <algorithm>

void tovikSliceOverlay::create()
{
    // Names from an earlier call are released before the members are overwritten; otherwise they
    // would be lost and their GL objects would leak.
    release();
    m_owner.recordCurrent();
    glGenVertexArrays(1, &m_quadArray);
    glGenBuffers(1, &m_quadBuffer);
    glGenBuffers(1, &m_quadIndexBuffer);
    glGenVertexArrays(1, &m_cursorArray);
    glGenBuffers(1, &m_cursorBuffer);
    glGenBuffers(1, &m_cursorIndexBuffer);
    glGenVertexArrays(1, &m_planeLineArray);
    glGenBuffers(1, &m_planeLineBuffer);
    glGenBuffers(1, &m_planeLineIndexBuffer);
    // Bound once, every name is an object from here on, drawn yet or not.
    glBindVertexArray(m_quadArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadIndexBuffer);
}

void tovikSliceOverlay::uploadPlaneLine(const std::array<vmath::Vector3f, 4>& planeLine)
{
    glBindVertexArray(m_planeLineArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_planeLineBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vmath::Vector3f) * 4, planeLine.data(), GL_DYNAMIC_DRAW);
    // The pointer call ties the buffer bound at this moment to the vertex array object, so the
    // buffer has to be bound first.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    const GLushort lineIndices[4] = {0, 1, 2, 3};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_planeLineIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof lineIndices, lineIndices, GL_STATIC_DRAW);
    // The index buffer binding belongs to the vertex array object, so the object is unbound while
    // that buffer is still bound.
    glBindVertexArray(0);
}

void tovikSliceOverlay::uploadCursorMarker()
{
    glBindVertexArray(m_cursorArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_cursorBuffer);
    // This call is for the size of the storage; drawCursor replaces the contents at each draw.
    glBufferData(GL_ARRAY_BUFFER, sizeof m_cursorVertices, m_cursorVertices, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    // Two triangles for each arm of the cross, on the vertices drawCursor fills in: 0-3 above the
    // centre, 4-7 below, 8-11 left, 12-15 right.
    const GLushort crossIndices[24] = {0, 2, 1, 2, 3, 1, 5, 7, 4, 7, 6, 4, 11, 10, 9, 10, 8, 9, 12, 14, 15, 15, 13, 12};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_cursorIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof crossIndices, crossIndices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void tovikSliceOverlay::release()
{
    tovikGLNames::release(m_owner, {&m_quadArray, &m_cursorArray, &m_planeLineArray},
                          {&m_quadBuffer, &m_quadIndexBuffer, &m_cursorBuffer, &m_cursorIndexBuffer, &m_planeLineBuffer,
                           &m_planeLineIndexBuffer});
    // New buffers have no storage or layout, so the next uploadSliceQuad must take its full path
    // again.
    m_quadFirstUpload = true;
}

// Adds to the lists without clearing them, so the caller can gather names from several owners; a 0
// stands for no object and is skipped.
void tovikSliceOverlay::appendNames(std::vector<GLuint>& vertexArrays, std::vector<GLuint>& buffers) const
{
    for (GLuint name : {m_quadArray, m_cursorArray, m_planeLineArray})
        if (name != 0)
            vertexArrays.push_back(name);
    for (GLuint name : {m_quadBuffer, m_quadIndexBuffer, m_cursorBuffer, m_cursorIndexBuffer, m_planeLineBuffer,
                        m_planeLineIndexBuffer})
        if (name != 0)
            buffers.push_back(name);
}

void tovikSliceOverlay::uploadSliceQuad(const tovikSliceGeometry::SliceQuad& quad)
{
    float interleaved[24];
    for (int i = 0; i < 4; ++i) {
        const vmath::Vector3f &p = quad.positions[i], &t = quad.texCoords[i];
        // Six floats a vertex, position then texture coordinate: this gives the stride of 24 bytes
        // and the offset of 12 used below.
        const float vertex[6] = {p.x, p.y, p.z, t.x, t.y, t.z};
        std::copy(vertex, vertex + 6, interleaved + i * 6);
    }
    glBindVertexArray(m_quadArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    if (m_quadFirstUpload) {
        m_quadFirstUpload = false;
        glBufferData(GL_ARRAY_BUFFER, sizeof interleaved, interleaved, GL_DYNAMIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        const GLushort indices[4] = {0, 1, 2, 3};
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    } else {
        // The size never changes, so later quads reuse the storage, and the layout and indices set
        // at the first upload stay valid.
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof interleaved, interleaved);
    }
    glBindVertexArray(0);
}

void tovikSliceOverlay::drawQuad() const
{
    glBindVertexArray(m_quadArray);
    // The fan makes the triangles 0-1-2 and 0-2-3, which fill the rectangle because sliceQuad
    // lists its corners in order round the edge.
    glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

void tovikSliceOverlay::drawCursor(GLuint cursorProgram, const vmath::Matrix4f& mvp, const vmath::Vector3f& centre,
                                   float inner, float outer)
{
    // d is half the thickness of an arm. Around (0, 0) with inner 0.02 and outer 0.1, the upper
    // arm covers x from -0.009 to 0.009 and y from 0.02 to 0.1, leaving the middle open.
    const float d = 0.009f, a = inner, b = outer, cx = centre.x, cy = centre.y;
    const float xy[16][2]
        = {{cx - d, cy + a}, {cx - d, cy + b}, {cx + d, cy + a}, {cx + d, cy + b}, {cx - d, cy - a}, {cx - d, cy - b},
           {cx + d, cy - a}, {cx + d, cy - b}, {cx - a, cy - d}, {cx - b, cy - d}, {cx - a, cy + d}, {cx - b, cy + d},
           {cx + a, cy - d}, {cx + b, cy - d}, {cx + a, cy + d}, {cx + b, cy + d}};
    for (int i = 0; i < 16; ++i)
        m_cursorVertices[i] = vmath::Vector3f(xy[i][0], xy[i][1], -1.0f);
    // glUniform calls act on the program in use, so cursorProgram must already be the current one.
    // GL_FALSE fits the column-major matrices.
    glUniformMatrix4fv(glGetUniformLocation(cursorProgram, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glUniform2f(glGetUniformLocation(cursorProgram, "centre"), cx, cy);
    glBindVertexArray(m_cursorArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_cursorBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof m_cursorVertices, m_cursorVertices);
    glDrawElements(GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

void tovikSliceOverlay::drawPlaneLine(GLuint lineProgram, const vmath::Matrix4f& mvp,
                                      const std::array<vmath::Vector3f, 4>& line, const vmath::Vector4f& colour)
{
    glUniformMatrix4fv(glGetUniformLocation(lineProgram, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glBindBuffer(GL_ARRAY_BUFFER, m_planeLineBuffer);
    // Updating the buffer before the vertex array object is bound works because the
    // GL_ARRAY_BUFFER binding is not part of that object.
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vmath::Vector3f) * 4, line.data());
    glBindVertexArray(m_planeLineArray);
    glUniform4f(glGetUniformLocation(lineProgram, "color"), colour.x, colour.y, colour.z, colour.w);
    // The indices are read in pairs: 0-1 is the trace and 2-3 the normal's marker, as ordered by
    // tovikSliceGeometry::planeLine.
    glDrawElements(GL_LINES, 4, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}
