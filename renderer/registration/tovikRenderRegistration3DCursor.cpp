// The passes of the registration 3D view that rest on images of the first
// surface the view rays meet in the reference volume: the depth of the
// reformatting layers and the fused crop ray cast between them, the 3D
// cursor hidden where the volume covers it, and picking a point on the
// visible surface.
//
// Depth images: per pixel of the window's centred square, the window depth
// under depthFittedMatrix() (the nearest corner of the cube at 0, the
// farthest at 1) of the first reference sample at or above the noise
// threshold, 1 (white) where there is none; red channel, rows from the
// bottom, one texel per window pixel.
#include "tovikRenderRegistration3D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLPass.h"
#include "tovikPrimitive.h"
#include "tovikShaderProgram.h"
#include "tovikTextureManager.h"
#include "tovikView3DGeometry.h"

#include <algorithm>
#include <cstddef>

namespace view3d = tovikView3DGeometry;

namespace {

using tovikGLPass::bindUnit;
using tovikGLPass::location;

void unbindUnits(const GLenum* targets, int count)
{
    for (GLint unit = count - 1; unit >= 0; --unit)
        bindUnit(unit, targets[unit], 0);
}

bool isLayerSlot(int layer)
{
    return layer >= 0 && layer < tovikControl::layerSlotCount;
}

GLint currentDrawFramebuffer()
{
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    return framebuffer;
}

} // namespace

vmath::Matrix4f tovikRenderRegistration3D::depthFittedMatrix() const
{
    return view3d::boxDepthProjection(viewMatrix, windowWidth, windowHeight) * viewMatrix;
}

// --- Reformatting layers.

void tovikRenderRegistration3D::uploadMeshVertices(const float* points, std::size_t floatCount)
{
    const std::size_t bytes = floatCount * sizeof(float);
    glBindVertexArray(meshArray);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    // The buffer grows to what a layer needs, so no triangle is cut off.
    if (bytes > meshBufferBytes) {
        meshBufferBytes = std::max<std::size_t>(bytes, 120000);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(meshBufferBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), points);
}

void tovikRenderRegistration3D::drawLayerDepthGeometry(int layer, bool near, bool outer)
{
    if (!isLayerSlot(layer) || !m_clippingMeshDepthProgram || !m_clippingMeshDepthProgram->use())
        return;
    const tovikShaderProgram& p = *m_clippingMeshDepthProgram;
    const vmath::Matrix4f mvp = depthFittedMatrix();
    glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glUniform4fv(location(p, "scaleFactors"), 1, &referenceExtents.x);
    auto drawTriangles = [this](const std::vector<float>& corners) {
        const std::size_t vertices = (corners.size() / 9) * 3;
        if (vertices == 0)
            return;
        uploadMeshVertices(corners.data(), vertices * 3);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices));
        glBindVertexArray(0);
    };
    // The surface: layer 0 for the layer-0 targets, the selected layer for
    // the others.
    glCullFace(near ? GL_BACK : GL_FRONT);
    drawTriangles(tovikControl::crLayerTriangles[outer ? 0 : layer]);
    // The side walls between the boundary loops of layer 0 and the layer.
    const std::vector<float>& a = tovikControl::crLayerLoops[0];
    const std::vector<float>& b = tovikControl::crLayerLoops[layer];
    const std::size_t na = a.size() / 3, nb = b.size() / 3;
    if (na > 0 && nb > 0) {
        std::vector<float> walls;
        auto put = [&walls](const std::vector<float>& loop, std::size_t i) {
            walls.insert(walls.end(), loop.begin() + static_cast<std::ptrdiff_t>(3 * i),
                         loop.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
        };
        const std::size_t n = std::min(na, nb);
        walls.reserve(18 * n);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            put(a, i), put(b, i), put(b, i + 1);
            put(b, i + 1), put(a, i + 1), put(a, i);
        }
        put(a, na - 1), put(b, nb - 1), put(b, 0);
        put(b, 0), put(a, 0), put(a, na - 1);
        if (outer)
            glCullFace(near ? GL_FRONT : GL_BACK);
        drawTriangles(walls);
    }
    m_clippingMeshDepthProgram->unuse();
}

void tovikRenderRegistration3D::renderFusedCropRaycast()
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId referenceId = reference->id;
    const tovikStudyId floatingId = floating->id;
    bindClearedRaycastTarget(0.0f);
    if (fusedCropRaycastProgram->use()) {
        tovikShaderProgram& program = *fusedCropRaycastProgram;
        // The fused uniforms, then the crop's own units in place of theirs.
        setFusedUniforms(program);
        const tovikShaderProgram& p = program;
        bindUnit(0, GL_TEXTURE_1D, textures.getTransferFunctionTexture(referenceId, 1));
        glUniform1i(location(p, "ref_transferfunction"), 0);
        bindUnit(1, GL_TEXTURE_3D, textures.getVolumeTexture(referenceId, 0));
        glUniform1i(location(p, "ref_volumetexture"), 1);
        bindUnit(2, GL_TEXTURE_2D, m_innerNearFBO->getDepthTexture());
        glUniform1i(location(p, "depth_mesh_back"), 2);
        bindUnit(3, GL_TEXTURE_2D, m_outerNearFBO->getDepthTexture());
        glUniform1i(location(p, "depth_mesh_front"), 3);
        bindUnit(4, GL_TEXTURE_1D, textures.getTransferFunctionTexture(floatingId, 1));
        glUniform1i(location(p, "float_transferfunction"), 4);
        bindUnit(5, GL_TEXTURE_3D, textures.getVolumeTexture(floatingId, 0));
        glUniform1i(location(p, "float_volumetexture"), 5);
        bindUnit(6, GL_TEXTURE_2D, m_backFaceFBO->getColorTexture());
        glUniform1i(location(p, "backface_fbo"), 6);
        bindUnit(7, GL_TEXTURE_2D, m_frontFaceFBO->getColorTexture());
        glUniform1i(location(p, "frontface_fbo"), 7);
        glUniform1i(location(p, "singleLayer"), tovikControl::singleLayer ? 1 : 0);
        glUniform4fv(location(p, "scaleFactors"), 1, &referenceExtents.x);
        const vmath::Matrix4f mvp = depthFittedMatrix();
        glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
        drawRaycastQuad();
        program.unuse();
        const GLenum targets[8] = {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                   GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D};
        unbindUnits(targets, 8);
    }
    m_raycastFBO->release();
}

// --- First-hit images, cursor and picking.

void tovikRenderRegistration3D::renderFirstHitImage(tovikShaderProgram* program, tovikFrameBufferObject* target,
                                                    bool crop, bool near)
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId referenceId = reference->id;
    bindClearedRaycastTarget(crop ? kBackgroundGrey : 1.0f);
    if (program != nullptr && program->use()) {
        const tovikShaderProgram& p = *program;
        glUniform1i(location(p, "width"), reference->getDimensions(0));
        glUniform1i(location(p, "height"), reference->getDimensions(1));
        glUniform1i(location(p, "depth"), reference->getDimensions(2));
        glUniform4fv(location(p, "scaleFactors"), 1, &referenceExtents.x);
        glUniform1f(location(p, "noise_threshold"), noiseThreshold);
        glUniform1i(location(p, "state_noise_threshold"), noiseThresholdOn ? 1 : 0);
        const vmath::Matrix4f mvp = depthFittedMatrix();
        glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
        updateClippingPlane();
        glUniform4fv(location(p, "clipping_plane"), 1, &clippingPlane.x);
        const GLuint volume = textures.getVolumeTexture(referenceId, 0);
        if (!crop) {
            // Without the crop the depth passes have no low-steps rule.
            glUniform1i(location(p, "steps_mode"), tovikRayCastGeometry::stepsMode(m_steps, false, false));
            bindUnit(0, GL_TEXTURE_3D, volume);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glUniform1i(location(p, "volumetexture"), 0);
            bindUnit(1, GL_TEXTURE_2D, m_backFaceFBO->getColorTexture());
            glUniform1i(location(p, "backface_fbo"), 1);
            bindUnit(2, GL_TEXTURE_2D, m_frontFaceFBO->getColorTexture());
            glUniform1i(location(p, "frontface_fbo"), 2);
            // Without a noise threshold the surface is the first sample the
            // reference's table makes visible.
            bindUnit(3, GL_TEXTURE_1D, textures.getTransferFunctionTexture(referenceId, 1));
            glUniform1i(location(p, "transferfunction"), 3);
            drawRaycastQuad();
            const GLenum targets[4] = {GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_1D};
            unbindUnits(targets, 4);
        } else {
            glUniform1i(location(p, "steps_mode"), tovikRayCastGeometry::stepsMode(m_steps, lowSteps, lowStepsEnabled));
            glUniform1i(location(p, "singleLayer"), tovikControl::singleLayer ? 1 : 0);
            bindUnit(0, GL_TEXTURE_1D, textures.getTransferFunctionTexture(referenceId, 1));
            glUniform1i(location(p, "transferfunction"), 0);
            bindUnit(1, GL_TEXTURE_3D, volume);
            glUniform1i(location(p, "volumetexture"), 1);
            bindUnit(2, GL_TEXTURE_2D, (near ? m_innerNearFBO : m_innerFarFBO)->getDepthTexture());
            glUniform1i(location(p, "depth_mesh_back"), 2);
            bindUnit(3, GL_TEXTURE_2D, (near ? m_outerNearFBO : m_outerFarFBO)->getDepthTexture());
            glUniform1i(location(p, "depth_mesh_front"), 3);
            bindUnit(4, GL_TEXTURE_2D, m_backFaceFBO->getColorTexture());
            glUniform1i(location(p, "backface_fbo"), 4);
            bindUnit(5, GL_TEXTURE_2D, m_frontFaceFBO->getColorTexture());
            glUniform1i(location(p, "frontface_fbo"), 5);
            drawRaycastQuad();
            const GLenum targets[6]
                = {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
            unbindUnits(targets, 6);
        }
        program->unuse();
    }
    m_raycastFBO->release();

    // Copied onto the whole window, pixel for pixel with the screen.
    target->bind();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, windowWidth, windowHeight);
    drawRaycastImage();
    target->release();
}

void tovikRenderRegistration3D::drawOverlays(const vmath::Vector3f& cursor)
{
    if (!initialized || reference == nullptr)
        return;
    const GLint screen = currentDrawFramebuffer();
    const bool crop = tovikControl::cropActive;
    renderFirstHitImage(crop ? m_cropDepthProgram.get() : m_meshDepthProgram.get(), firstHitFrontFBO.get(), crop, true);
    renderFirstHitImage(crop ? m_cropDepthBackProgram.get() : m_meshDepthBackProgram.get(), firstHitBackFBO.get(), crop,
                        false);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, windowWidth, windowHeight);
    const vmath::Matrix4f projection = view3d::boxDepthProjection(viewMatrix, windowWidth, windowHeight);
    drawCursorArms(cursorArms, cursor, projection, viewMatrix, firstHitFrontFBO->getColorTexture(),
                   firstHitBackFBO->getColorTexture());
}

vmath::Vector2<float> tovikRenderRegistration3D::eyeUnitsPerPixel() const
{
    return tovikRenderRayCast::eyeUnitsPerPixel(tovikView3DGeometry::windowViewport(windowWidth, windowHeight),
                                                m_projectionMatrix);
}

std::optional<vmath::Vector3f> tovikRenderRegistration3D::pickSurfacePoint(int x, int y)
{
    if (!initialized || reference == nullptr || floating == nullptr)
        return std::nullopt;
    const GLint screen = currentDrawFramebuffer();
    // The faces of the view as it is now, which may have turned since the
    // last frame.
    updateViewMatrix();
    renderEntryExitFaces(m_projectionMatrix * viewMatrix, referenceExtents);
    const bool crop = tovikControl::cropActive;
    if (crop) {
        for (bool outer : {true, false})
            renderLayerDepth(cropTarget(outer, true), tovikControl::crDepth, true, outer);
    }
    renderFirstHitImage(crop ? m_cropDepthProgram.get() : m_meshDepthProgram.get(), firstHitFrontFBO.get(), crop, true);
    const std::array<int, 2> pixel = view3d::pickPixel(x, y, windowWidth, windowHeight);
    float depth = 1.0f;
    firstHitFrontFBO->bind();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(pixel[0], pixel[1], 1, 1, GL_RED, GL_FLOAT, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
    const std::array<int, 4> v = view3d::windowViewport(windowWidth, windowHeight);
    glViewport(v[0], v[1], v[2], v[3]);
    // The far depth (1, the image's clear value) is a ray that met nothing.
    if (!(depth < 1.0f))
        return std::nullopt;
    // The clicked pixel's centre at the depth read there.
    return view3d::unprojectPoint(static_cast<float>(pixel[0]) + 0.5f, static_cast<float>(pixel[1]) + 0.5f, depth,
                                  depthFittedMatrix(), v);
}
