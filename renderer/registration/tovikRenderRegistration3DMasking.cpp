// Background masking of the registration input: each volume's box is drawn
// through three orthographic views (from z = 0, from y = top, from y = 0);
// a fragment program walks each ray through the volume texture and writes
// the window depth of the first sample above the noise threshold; the depth
// images are read back and the voxels in front of each hit are cleared in
// the working copy (tovikRegistrationMasking::clearInFront). The volume the
// views show is never touched.
#include "tovikRenderRegistration3D.h"

#include "RegistrationVolume.h"
#include "tovikCursorFrame.h"
#include "tovikGLPass.h"
#include "tovikRegistrationMasking.h"
#include "tovikShaderProgram.h"

#include <algorithm>
#include <cstddef>
#include <iostream>

namespace masking = tovikRegistrationMasking;

namespace {

using tovikGLPass::location;

// glGetError hands back one recorded error per call, so the loop runs until none is left.
// maskBackgroundByDepth calls it at both ends: errors from earlier drawing do not mix with its
// own, and its own do not reach later checks.
void clearErrors()
{
    while (glGetError() != GL_NO_ERROR) { }
}

} // namespace

// Builds the box from the origin to extents, with four vertices of its own per face. Positions go
// to attribute 0 and texture coordinates to attribute 1; the vertex array records both and the
// index buffer, so renderDepthView only has to bind volumeBoxArray.
void tovikRenderRegistration3D::createVolumeBoxBuffers(const float extents[4])
{
    const float x = extents[0], y = extents[1], z = extents[2];
    // Six quads, each counter-clockwise seen from outside: z = 0, z = top,
    // y = top, y = 0, x = 0, x = top.
    const float positions[24][3] = {
        {0, 0, 0}, {0, y, 0}, {x, y, 0}, {x, 0, 0}, // z = 0
        {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}, // z = top
        {0, y, 0}, {0, y, z}, {x, y, z}, {x, y, 0}, // y = top
        {0, 0, 0}, {x, 0, 0}, {x, 0, z}, {0, 0, z}, // y = 0
        {0, 0, 0}, {0, 0, z}, {0, y, z}, {0, y, 0}, // x = 0
        {x, 0, 0}, {x, y, 0}, {x, y, z}, {x, 0, z}, // x = top
    };
    // A texture coordinate is 0 at the origin side and 1 at the far side, whatever the extent: the
    // corner (x, 0, z) gets (1, 0, 1).
    float texCoords[24][3];
    for (int v = 0; v < 24; ++v)
        for (int k = 0; k < 3; ++k)
            texCoords[v][k] = positions[v][k] > 0.0f ? 1.0f : 0.0f;
    // The indices simply count up, so face f starts at index 4 * f; renderDepthView relies on that
    // and on one byte per index for its offsets.
    GLubyte indices[24];
    for (GLubyte i = 0; i < 24; ++i)
        indices[i] = i;
    // The names of an earlier box are freed first, as glGen* would overwrite them and leave the
    // old objects without an owner.
    deleteVolumeBox();
    glGenVertexArrays(1, &volumeBoxArray);
    glGenBuffers(3, volumeBoxBuffers);
    glBindVertexArray(volumeBoxArray);
    glBindBuffer(GL_ARRAY_BUFFER, volumeBoxBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, volumeBoxBuffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof texCoords, texCoords, GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, volumeBoxBuffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    // The index buffer binding belongs to the vertex array, so the array is unbound while that
    // buffer is still bound. Unbinding the buffer first would take the indices out of the array.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Takes the box size from the cursor frame's scale factors, so the box has the proportions of the
// volume with its voxel spacing. The fourth entries are filled because setRegisterDepthUniforms
// uploads extents as a vec4.
void tovikRenderRegistration3D::createVolumeBox(const RegistrationVolume& record, float extents[4],
                                                float halfExtents[4])
{
    const int dimensions[3] = {record.dimensions[0], record.dimensions[1], record.dimensions[2]};
    const vmath::Vector4f scale = tovikCursorFrame(dimensions, record.spacing).scaleFactors();
    for (int i = 0; i < 3; ++i) {
        extents[i] = scale[i];
        halfExtents[i] = extents[i] * 0.5f;
    }
    extents[3] = halfExtents[3] = 1.0f;
    createVolumeBoxBuffers(extents);
}

// A name of 0 means nothing was made. The names are zeroed afterwards, so a second call, or one
// before the first box, deletes nothing.
void tovikRenderRegistration3D::deleteVolumeBox()
{
    if (volumeBoxArray != 0)
        glDeleteVertexArrays(1, &volumeBoxArray);
    if (volumeBoxBuffers[0] != 0)
        glDeleteBuffers(3, volumeBoxBuffers);
    volumeBoxArray = 0;
    volumeBoxBuffers[0] = volumeBoxBuffers[1] = volumeBoxBuffers[2] = 0;
}

// Makes a target of one texel per voxel column and attaches it to depthFramebuffer, which must
// exist already. Each view needs its own size: a volume of 256 x 256 x 160 gives 256 x 256 along
// the third axis and 256 x 160 along the second.
void tovikRenderRegistration3D::createDepthTarget(int width, int height)
{
    if (depthTarget != 0)
        glDeleteTextures(1, &depthTarget);
    glGenTextures(1, &depthTarget);
    glBindTexture(GL_TEXTURE_RECTANGLE, depthTarget);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A float target: an 8-bit one could not tell more than 256 depths
    // apart, and would clear tissue once a dimension passes 255.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB32F, width, height, 0, GL_RGB, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, depthTarget, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// glUniform* writes to the program in use, so registerDepthProgram must be in use before this
// call. The sampler VOLUME reads unit 0, where depthVolumeTexture is bound last.
void tovikRenderRegistration3D::setRegisterDepthUniforms(const float extents[4], float noise)
{
    const tovikShaderProgram& p = *registerDepthProgram;
    glUniformMatrix4fv(location(p, "viewMatrix"), 1, GL_FALSE, viewMatrix.data);
    glUniformMatrix4fv(location(p, "projMatrix"), 1, GL_FALSE, m_projectionMatrix.data);
    depthViewInverse = viewMatrix.inverse();
    glUniformMatrix4fv(location(p, "viewMatrixInv"), 1, GL_FALSE, depthViewInverse.data);
    glUniform2f(location(p, "fparam"), depthStep, noise);
    glUniform4fv(location(p, "scaleFactors"), 1, extents);
    glUniform1i(location(p, "VOLUME"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, depthVolumeTexture);
}

// Renders one view at one pixel per voxel of the axisU, axisV plane and leaves the depths in
// depthImage, row by row from the bottom. depthStep must be set before.
void tovikRenderRegistration3D::renderDepthView(const float extents[4], const float halfExtents[4],
                                                const RegistrationVolume& record, int axisU, int axisV, int depthAxis,
                                                int side, float noise)
{
    const int width = record.dimensions[axisU], height = record.dimensions[axisV];
    createDepthTarget(width, height);
    glViewport(0, 0, width, height);
    m_projectionMatrix = masking::depthProjection(extents, axisU, axisV, depthAxis);
    // viewAngles holds two entries per depth axis, one for each side: axis 1 with side 1 takes
    // entry 3.
    viewMatrix = masking::depthView(viewAngles[depthAxis * 2 + side], halfExtents, axisU, axisV, depthAxis);

    glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // White is depth 1.0, the far plane: a pixel no fragment writes, or the whole image when the
    // program cannot be used, reads back as 1.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    depthReadBack.assign(pixels * 3, 1.0f);
    depthImage.assign(pixels, 1.0f);
    if (registerDepthProgram->use()) {
        setRegisterDepthUniforms(extents, noise);
        glBindVertexArray(volumeBoxArray);
        // The offset of a face is in bytes, and one index is one byte: face 2 starts at byte 8.
        for (int face = 0; face < 6; ++face)
            glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(std::size_t(face) * 4));
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_3D, 0);
        registerDepthProgram->unuse();
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // A row takes width * 12 bytes, which 4 always divides, so rows follow each other without
    // padding, as the index 3 * i below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, depthReadBack.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The depth is taken from the red channel alone: pixel 2 is read from entry 6.
    for (std::size_t i = 0; i < pixels; ++i)
        depthImage[i] = depthReadBack[3 * i];
}

// Runs the three views one after the other and clears record.samples after each. Without samples
// or a linked program it returns before touching the record or the GL state.
void tovikRenderRegistration3D::maskBackgroundByDepth(RegistrationVolume& record, const float extents[4],
                                                      const float halfExtents[4], float noise)
{
    if (record.samples == nullptr || !registerDepthProgram || !registerDepthProgram->linkIfDeferred())
        return;
    clearErrors();
    // With back faces culled, a convex box shows just one layer of faces to a view, so each pixel
    // is written from the face where its ray enters. That is why the depth test can be off;
    // blending would mix the depth with the clear colour.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glGenFramebuffers(1, &depthFramebuffer);
    depthStep = masking::rayStep(extents, record.dimensions);
    // The views sample depthVolumeTexture while the clearing works on record.samples, so what one
    // view clears does not change the depths the next one finds.
    for (int view = 0; view < 3; ++view) {
        const masking::View v = masking::viewOf(view, record.dimensions);
        renderDepthView(extents, halfExtents, record, v.axisU, v.axisV, v.depthAxis, v.side, noise);
        masking::clearInFront(view, depthImage.data(), record.dimensions, record.samples, std::cout, std::cerr);
    }
    // Assigning an empty vector gives the memory back, which clear() would not: a 512 x 512 view
    // holds 3 MB here.
    depthReadBack = std::vector<float>();
    if (depthTarget != 0)
        glDeleteTextures(1, &depthTarget);
    depthTarget = 0;
    glDeleteFramebuffers(1, &depthFramebuffer);
    depthFramebuffer = 0;
    clearErrors();
}
