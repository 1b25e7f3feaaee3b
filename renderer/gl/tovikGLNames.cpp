/*
 * Walks three lists of name pointers, deletes each non-zero name its record still covers, and
 * zeroes the owner's fields through the pointers.
 */
#include "tovikGLNames.h"

namespace tovikGLNames {

void release(tovikGLOwner& owner, std::initializer_list<GLuint*> vertexArrays, std::initializer_list<GLuint*> buffers,
             std::initializer_list<GLuint*> textures)
{
    // Both answers are taken before owner.clear() drops the record they rest on.
    const bool own = owner.isContextCurrent(), shared = owner.isGroupCurrent();
    for (GLuint* name : vertexArrays) {
        if (*name != 0 && own)
            glDeleteVertexArrays(1, name);
        *name = 0;
    }
    for (GLuint* name : buffers) {
        if (*name != 0 && shared)
            glDeleteBuffers(1, name);
        *name = 0;
    }
    for (GLuint* name : textures) {
        if (*name != 0 && shared)
            glDeleteTextures(1, name);
        *name = 0;
    }
    owner.clear();
}

}
