#ifndef TOVIKGLPASS_H
#define TOVIKGLPASS_H

// Small GL steps the render passes share (a current context with GLEW
// started is needed).

#include "tovikShaderProgram.h"

#include <GL/glew.h>

namespace tovikGLPass {

// The location of a uniform of the program; -1 when the program has none of
// that name.
inline GLint location(const tovikShaderProgram& program, const char* name)
{
    return glGetUniformLocation(program.getProgramId(), name);
}

// Binds the texture to the target on the given texture unit, which stays the
// active unit.
inline void bindUnit(GLint unit, GLenum target, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target, texture);
}

} // namespace tovikGLPass

#endif
