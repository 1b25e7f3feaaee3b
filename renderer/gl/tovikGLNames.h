#ifndef TOVIKGLNAMES_H
#define TOVIKGLNAMES_H

// Deletion of the plain GL names an owner keeps in its own fields, by the
// rule of tovikGLOwner: vertex arrays only with the recorded context
// current, buffers and textures with any context of its group current.
// Every name is set to 0 and the record cleared afterwards, deleted or not.

#include "tovikGLOwner.h"

#include <GL/glew.h>

#include <initializer_list>

namespace tovikGLNames {

void release(tovikGLOwner& owner, std::initializer_list<GLuint*> vertexArrays, std::initializer_list<GLuint*> buffers,
             std::initializer_list<GLuint*> textures = {});

}

#endif
