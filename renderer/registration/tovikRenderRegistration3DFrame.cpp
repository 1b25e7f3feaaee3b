// A frame of the registration 3D view: the entry and exit faces of the
// clipping box into two targets, the fused ray cast of the reference and
// the floating volume into the ray-cast target, drawn over the whole
// window in its proportions, then the cursor and the label. Also the targets'
// sizes and the settings of the view's controls.
#include "tovikRenderRegistration3D.h"

#include "tovikAcquisition.h"
#include "tovikBoxBuffers.h"
#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLPass.h"
#include "tovikShaderProgram.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"
#include "tovikView3DGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace geometry = tovikRayCastGeometry;

namespace {

using tovikGLPass::bindUnit;
using tovikGLPass::location;

// Texture units of the fused ray cast.
const GLint kRefTableUnit = 0, kRefVolumeUnit = 1, kFloatTableUnit = 2, kFloatVolumeUnit = 3, kBackFaceUnit = 4,
            kFrontFaceUnit = 5;

// Whether the clipping box follows the slice cursor; shared by all
// registration 3D renderers, as the cursor is.
bool s_boxFollowsCursor = false;

// The parameters go to whichever texture is bound to the target on the active unit, so a call must
// directly follow the bindUnit of the volume it is meant for.
void linearFiltering(GLenum target)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

} // namespace

// --- Sizes and settings.

int tovikRenderRegistration3D::scaledWidth() const
{
    // The product is cut down to whole pixels and held at 1 or more, because a target needs at
    // least one texel. A width of 401 at scale 0.25 gives 100; a width of 3 gives 0.75, cut to 0
    // and raised to 1.
    return std::max(1, static_cast<int>(static_cast<float>(frameWidth) * fboScale));
}

int tovikRenderRegistration3D::scaledHeight() const
{
    return std::max(1, static_cast<int>(static_cast<float>(frameHeight) * fboScale));
}

// Works in the order clamp, store the window size, initialise, rebuild the targets. The targets
// that a first initialize() makes at its own default size are thus replaced at once by ones of the
// requested size.
void tovikRenderRegistration3D::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    windowWidth = width;
    windowHeight = height;
    if (!initialized)
        initialize();
    // The first-hit back image matches the window pixel for pixel, so a new window size makes the
    // old target useless. resizeFrameBuffers(), which leaves the window size alone, carries it
    // over instead.
    firstHitBackFBO.reset();
    frameWidth = width;
    frameHeight = height;
    destroyFrameBuffers();
    createFrameBuffers(width, height);
    // The label takes 16-bit sizes. Without the cap a width of 65536 would wrap round to 0 in the
    // cast.
    textRenderer->resize(static_cast<std::uint16_t>(std::min(width, 65535)),
                         static_cast<std::uint16_t>(std::min(height, 65535)));
}

// Changes the frame size but not windowWidth and windowHeight, so the viewports and the
// depth-fitted matrix stay as they were and just the resolution of the scaled targets follows.
void tovikRenderRegistration3D::resizeFrameBuffers(int width, int height)
{
    frameWidth = std::max(width, 1);
    frameHeight = std::max(height, 1);
    if (!initialized)
        return;
    // The first-hit back target keeps its size: it does not depend on the
    // scale.
    std::unique_ptr<tovikFrameBufferObject> keep = std::move(firstHitBackFBO);
    destroyFrameBuffers();
    // The target sits in a local while destroyFrameBuffers() runs, which therefore finds the
    // member empty and cannot delete it. It must be back in place before createFrameBuffers()
    // runs.
    firstHitBackFBO = std::move(keep);
    createFrameBuffers(frameWidth, frameHeight);
}

void tovikRenderRegistration3D::setFBOSize(int level)
{
    // Level 3 is full size: 2^0 = 1. Level 1 gives 2^-2 = 0.25 and level 5 gives 4, per axis. The
    // previous scale is replaced, not multiplied.
    fboScale = static_cast<float>(std::pow(2.0, static_cast<double>(static_cast<float>(level) - 3.0f)));
    resizeFrameBuffers(frameWidth, frameHeight);
}

void tovikRenderRegistration3D::setFixedLowSteps()
{
    // The flag is handed to stepsMode() each time the uniforms are set, so it takes effect with
    // the next frame and needs no GL call here.
    lowSteps = true;
    if (progressive) {
        fboScale *= 0.25f;
        if (initialized)
            resize(frameWidth, frameHeight);
    }
}

void tovikRenderRegistration3D::unsetFixedLowSteps()
{
    lowSteps = false;
    if (progressive) {
        fboScale *= 4.0f;
        if (initialized)
            resize(frameWidth, frameHeight);
    }
}

void tovikRenderRegistration3D::setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack,
                                                  float zFront)
{
    // The corners are published as passed in, before checkedBox() adjusts equal bounds. For the
    // full box (-1, 1, -1, 1, 1, -1) cursorPoint3 becomes (0, 0, 1) and cursorPoint2 (1, 1, 0): z
    // runs from back to front, so its larger value is in the first point.
    tovikControl::cursorPoint3 = toTexCoord3f(vmath::Vector3f(xLeft, yBottom, zBack));
    tovikControl::cursorPoint2 = toTexCoord3f(vmath::Vector3f(xRight, yTop, zFront));
    box = geometry::checkedBox(xLeft, xRight, yBottom, yTop, zBack, zFront);
    // Only marks the box as changed; updateCubeGeometry() uploads it later. The setter can
    // therefore run without a current GL context.
    boxChanged = true;
}

void tovikRenderRegistration3D::setBlendingFactor(float weight)
{
    // The finite test has to come first: std::clamp returns a NaN unchanged, and it would reach
    // the shader. A weight of 1.7 becomes 1, while NaN and both infinities become the even mix
    // 0.5.
    blendingFactor = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.5f;
}

// --- The frame.

void tovikRenderRegistration3D::updateViewMatrix()
{
    // Orthographic, eye z in -100 .. 100, in the window's proportions. Set
    // here, not at resize: the masking of the first initialisation draws
    // with projections of its own.
    vmath::Matrix4f orthographic;
    // Element 10 scales z: eye z 100 lands at clip depth -1 and eye z -100 at 1, so points nearer
    // to the eye get the smaller depth.
    orthographic.data[10] = -0.01f;
    m_projectionMatrix = tovikView3DGeometry::windowAspect(windowWidth, windowHeight) * orthographic;
    // While points are marked the view is turned by the plane's normal, and of the three stored
    // matrices m_zoomMatrix alone still counts.
    if (tovikControl::markPointsMode)
        viewMatrix = geometry::planeViewRotation(tovikControl::clippingPlaneNormal) * m_zoomMatrix;
    else
        viewMatrix = m_panMatrix * m_rotationMatrix * m_zoomMatrix;
}

// There are three outcomes. With synchronisation on, a visible cursor cuts the box. A visible
// cursor without it, or in mark-points mode, restores the full box at every frame, overriding
// bounds set by the controls. With the cursor hidden, a box that was following it is reset once
// while synchronisation is on; otherwise the bounds stay as they are.
void tovikRenderRegistration3D::updateCursorFollowingBox()
{
    const bool visible = tovikControl::cursorVisible;
    if (!tovikControl::markPointsMode && tovikControl::synchronizeWithClipping && visible) {
        const float* c = tovikControl::cursorPosition;
        geometry::Box cut;
        const vmath::Vector3f scale(referenceExtents.x, referenceExtents.y, referenceExtents.z);
        // When no cut results for the focused view, the previous box stays in force, but it still
        // counts as following the cursor.
        if (geometry::cursorFollowingBox(tovikControl::focusedViewIndex, vmath::Vector3f(c[0], c[1], c[2]), scale, cut))
            setClippingValues(cut.xLeft, cut.xRight, cut.yBottom, cut.yTop, cut.zBack, cut.zFront);
        s_boxFollowsCursor = true;
    } else if (visible || (tovikControl::synchronizeWithClipping && s_boxFollowsCursor)) {
        setClippingValues(-1, 1, -1, 1, 1, -1);
        s_boxFollowsCursor = false;
    }
}

void tovikRenderRegistration3D::updateClippingPlane()
{
    if (!tovikControl::markPointsMode) {
        clippingPlane = vmath::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    clippingPlane
        = geometry::texturePlane(tovikControl::clippingPlanePoint, tovikControl::clippingPlaneNormal, referenceExtents);
}

void tovikRenderRegistration3D::updateCubeGeometry()
{
    // Both conditions are needed: buffers that have not been filled yet must be uploaded even if
    // the box itself has not changed.
    if (!boxChanged && cubeUploaded)
        return;
    boxChanged = false;
    const std::array<vmath::Vector3f, 24> vertices = geometry::boxVertices(box);
    tovikBoxBuffers::upload(cubeArray, cubeBuffer, cubeIndices, cubeUploaded, vertices);
}

void tovikRenderRegistration3D::drawCube()
{
    tovikBoxBuffers::draw(cubeArray);
}

// The program must already be in use, since glUniform calls act on the current one. The texture
// units stay bound on return: the caller draws and then unbinds them, and the crop pass first puts
// its own textures on these units.
void tovikRenderRegistration3D::setFusedUniforms(tovikShaderProgram& program)
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId referenceId = reference->id;
    const tovikStudyId floatingId = floating->id;
    const tovikShaderProgram& p = program;
    glUniform1i(location(p, "width"), reference->getDimensions(0));
    glUniform1i(location(p, "height"), reference->getDimensions(1));
    glUniform1i(location(p, "depth"), reference->getDimensions(2));
    glUniform1i(location(p, "steps_mode"), geometry::stepsMode(m_steps, lowSteps, lowStepsEnabled));
    bindUnit(kRefTableUnit, GL_TEXTURE_1D, textures.getTransferFunctionTexture(referenceId, 1));
    glUniform1i(location(p, "ref_transferfunction"), kRefTableUnit);
    bindUnit(kRefVolumeUnit, GL_TEXTURE_3D, textures.getVolumeTexture(referenceId, 0));
    linearFiltering(GL_TEXTURE_3D);
    glUniform1i(location(p, "ref_volumetexture"), kRefVolumeUnit);
    bindUnit(kFloatTableUnit, GL_TEXTURE_1D, textures.getTransferFunctionTexture(floatingId, 1));
    glUniform1i(location(p, "float_transferfunction"), kFloatTableUnit);
    bindUnit(kFloatVolumeUnit, GL_TEXTURE_3D, textures.getVolumeTexture(floatingId, 0));
    linearFiltering(GL_TEXTURE_3D);
    glUniform1i(location(p, "float_volumetexture"), kFloatVolumeUnit);
    bindUnit(kBackFaceUnit, GL_TEXTURE_2D, m_backFaceFBO->getColorTexture());
    glUniform1i(location(p, "backface_fbo"), kBackFaceUnit);
    bindUnit(kFrontFaceUnit, GL_TEXTURE_2D, m_frontFaceFBO->getColorTexture());
    glUniform1i(location(p, "frontface_fbo"), kFrontFaceUnit);
    // Row-major in the shared state: uploaded transposed.
    glUniformMatrix4fv(location(p, "inv_registration_matrix"), 1, GL_TRUE, tovikControl::invRegistrationMatrix.data);
    // These are voxel counts. They turn texture coordinates into voxel indices, the frame in which
    // the registration matrix maps: 0.5 on an axis of 512 voxels is index 256.
    glUniform4fv(location(p, "ref_phyDimensions"), 1, &referenceDimensions.x);
    glUniform4fv(location(p, "float_phyDimensions"), 1, &floatingDimensions.x);
    // Each study's opacity is per millimetre of its own grid.
    glUniform3f(location(p, "voxel_size"), static_cast<float>(reference->getPixelSpacing(0)),
                static_cast<float>(reference->getPixelSpacing(1)), static_cast<float>(reference->getPixelSpacing(2)));
    glUniform3f(location(p, "float_voxel_size"), static_cast<float>(floating->getPixelSpacing(0)),
                static_cast<float>(floating->getPixelSpacing(1)), static_cast<float>(floating->getPixelSpacing(2)));
    // The threshold follows the reference's current noise level.
    noiseThreshold = tovikRayCastGeometry::normalisedThreshold(
        reference->equalizationTable, reference->equalizationTableSize,
        static_cast<std::uint16_t>(reference->getNoiseThreshold()), reference->getBitsAllocated());
    // The member keeps this value for renderFirstHitImage(), which does not work it out itself.
    // The cursor images use the one from the fused pass of the same frame, and picking the one
    // from the last frame drawn.
    glUniform1f(location(p, "noise_threshold"), noiseThreshold);
    // The floating volume starts its part of the blend at its own level.
    floatingNoiseThreshold = tovikRayCastGeometry::normalisedThreshold(
        floating->equalizationTable, floating->equalizationTableSize,
        static_cast<std::uint16_t>(floating->getNoiseThreshold()), floating->getBitsAllocated());
    glUniform1f(location(p, "float_noise_threshold"), floatingNoiseThreshold);
    glUniform1f(location(p, "blending_factor"), blendingFactor);
    updateClippingPlane();
    glUniform4fv(location(p, "clipping_plane"), 1, &clippingPlane.x);
}

void tovikRenderRegistration3D::renderFusedRaycast()
{
    bindClearedRaycastTarget(0.0f);
    if (fusedRaycastProgram->use()) {
        setFusedUniforms(*fusedRaycastProgram);
        drawRaycastQuad();
        fusedRaycastProgram->unuse();
        // Listed by unit number, so the order must match the unit constants at the top; a wrong
        // entry would leave that unit's texture bound.
        const GLenum targets[6]
            = {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D};
        for (GLint unit = kFrontFaceUnit; unit >= 0; --unit)
            bindUnit(unit, targets[unit], 0);
    }
    m_raycastFBO->release();
}

void tovikRenderRegistration3D::drawResult()
{
    // The test comes before the clear, so when there is no image to draw the framebuffer keeps
    // what it held.
    if (!canDrawRaycastImage())
        return;
    glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The ray-cast image has the scaled size, and drawing it with the window's viewport stretches
    // it to fit. At scale 0.25 each texel covers about four by four pixels.
    glViewport(0, 0, windowWidth, windowHeight);
    drawRaycastImage();
}

void tovikRenderRegistration3D::drawLabel()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glViewport(0, 0, windowWidth, windowHeight);
    textRenderer->render();
    // Blending is on for the text alone; the opaque passes must not mix with what their targets
    // already hold.
    glDisable(GL_BLEND);
}

void tovikRenderRegistration3D::render()
{
    if (!initialized || reference == nullptr || floating == nullptr)
        return;
    // Drawing into the default framebuffer of the widget: the passes bind
    // their own targets and come back to it.
    GLint screen = 0;
    // A widget's framebuffer need not be object 0, so the binding is read here and put back after
    // the offscreen passes.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screen);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    const float* s = tovikControl::sliceTexScale;
    tovikControl::aspectScale = vmath::Vector3f(s[0], s[1], s[2]);
    // A view that does not own the rotation takes over the shared matrices at every frame, which
    // overwrites its own. The owner keeps what it has.
    if (tovikControl::rotationOwnerView != static_cast<std::int16_t>(getId())) {
        m_panMatrix = tovikControl::viewRotationAccumulated;
        m_zoomMatrix = tovikControl::viewRotationMatrix;
        m_rotationMatrix = tovikControl::viewRotationCurrent;
    }
    // Must run before the product below, because it sets both the projection and the view matrix.
    updateViewMatrix();
    const vmath::Matrix4f mvp = m_projectionMatrix * viewMatrix;
    // The box has to be settled before the faces are drawn, as they bound the rays; later, the cut
    // would show one frame late.
    updateCursorFollowingBox();
    renderEntryExitFaces(mvp, referenceExtents);
    if (!tovikControl::cropActive) {
        renderFusedRaycast();
    } else {
        // The layer depths come first because the crop ray cast samples them to find where it may
        // march.
        renderCropDepths(tovikControl::crDepth);
        renderFusedCropRaycast();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
    drawResult();
    if (tovikControl::cursorVisible || tovikControl::cursorOnSurface) {
        const float* c = tovikControl::cursorPosition;
        drawOverlays(vmath::Vector3f(c[0], c[1], c[2]));
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
    }
    // Drawn last so that neither the image nor the cursor arms cover the text.
    drawLabel();
}
