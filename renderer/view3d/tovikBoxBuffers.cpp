/*
 * Keeps a box of 24 vertices, four to a face, in GL buffers and draws it as six triangle fans. The
 * first upload allocates the buffers and records the attribute layout and index buffer in the
 * vertex array; later ones overwrite only the positions. Drawing binds nothing but that vertex
 * array, so an upload must come first.
 */
#include "tovikBoxBuffers.h"

#include <cstdint>

namespace tovikBoxBuffers {

void upload(GLuint array, GLuint vertexBuffer, GLuint indexBuffer, bool& created,
            const std::array<vmath::Vector3f, 24>& vertices)
{
    static_assert(sizeof(vmath::Vector3f) == 12, "box vertices are uploaded as packed float triples");
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(vmath::Vector3f));
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    if (!created) {
        created = true;
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_DYNAMIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        GLushort indices[24];
        for (GLushort i = 0; i < 24; ++i)
            indices[i] = i;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
    }
    glBindVertexArray(0);
}

void draw(GLuint array)
{
    glBindVertexArray(array);
    // The last argument is a byte offset into the index buffer: face 2 starts at index 8, which is
    // byte 16.
    for (int face = 0; face < 6; ++face)
        glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(face * 4 * sizeof(GLushort))));
    glBindVertexArray(0);
}

} // namespace tovikBoxBuffers
