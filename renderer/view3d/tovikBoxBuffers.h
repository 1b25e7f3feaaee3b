#ifndef TOVIKBOXBUFFERS_H
#define TOVIKBOXBUFFERS_H

// The clipping box of the 3D views as drawn: its six faces, four vertices
// each, in one vertex array with a fixed index list. The first upload
// creates the buffers' storage, later ones refill the vertices in place.

#include "vmathVector.h"

#include <GL/glew.h>

#include <array>

namespace tovikBoxBuffers {

// `created` is the caller's record of the first upload (set here).
void upload(GLuint array, GLuint vertexBuffer, GLuint indexBuffer, bool& created,
            const std::array<vmath::Vector3f, 24>& vertices);

// One triangle fan per face.
void draw(GLuint array);

} // namespace tovikBoxBuffers

#endif
