/*
 * Draws one plane of a reference volume blended with a floating one and keeps the slice number,
 * cursor marker, plane line and labels in step with each other. In render() the matrices are
 * composed first, then the cursor and plane-line steps run, as they may change m_slice, and only
 * then is the quad built and drawn, with marker, line and labels over it. Whatever changes the
 * slice has to be followed by updateSlicePosition() and updateSliceLabel(), as in sliceMoved() and
 * setSlices(). Volumes and plane are to be set before initialize(), which reads them for the slice
 * count and the texts.
 */
#include "tovikRenderRegistration2D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikGlyphAtlasProgram.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"
#include "tovikSliceGeometry.h"
#include "tovikSliceSteps.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <iostream>

namespace geometry = tovikSliceGeometry;

namespace {
// The cross's bars reach from 0.05 to 0.075 (view units) off its centre.
const float kCrossInner = 0.05f, kCrossOuter = 0.075f;

vmath::Vector4f dimensionsOf(const tovikAcquisition& volume)
{
    return vmath::Vector4f(volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2), 1.0f);
}
}

tovikRenderRegistration2D::tovikRenderRegistration2D() = default;

tovikRenderRegistration2D::~tovikRenderRegistration2D()
{
    // A virtual call in a destructor runs this class's own version, so the view's context has to
    // be current when the object is destroyed.
    release();
}

void tovikRenderRegistration2D::release()
{
    tovikRenderSlice::release();
    // Turns off render(), stepCursor() and the relabelling in setBlendingFactor() until
    // initialize() has run again.
    initialized = false;
}

void tovikRenderRegistration2D::setAcquisitions(tovikAcquisition* reference, tovikAcquisition* floating)
{
    // A null pointer is stored too, but the extents and dimensions then keep their earlier values;
    // render() returns before drawing with such a pair.
    referenceAcquisition = reference;
    floatingAcquisition = floating;
    if (reference) {
        referenceExtents = reference->cursorFrame().scaleFactors();
        referenceDimensions = dimensionsOf(*reference);
    }
    if (floating) {
        floatingExtents = floating->cursorFrame().scaleFactors();
        floatingDimensions = dimensionsOf(*floating);
    }
}

void tovikRenderRegistration2D::setPlane(int value)
{
    // Only stores the index; the slice count, the middle slice and the texts for it are set up by
    // initialize().
    m_plane = value;
}

void tovikRenderRegistration2D::initialize()
{
    // A second initialisation (a context made again) first lets go of what
    // the first one made.
    release();
    createPrograms(tovikShaderStages::kFusedSlice);
    const int n = dimensionOfPlaneAxis();
    // For 7 slices the middle below is 7 / 2 = 3, counted from 1; one slice gives 1 / 2 = 0, which
    // the max raises to 1.
    m_sliceCount = static_cast<float>(n);
    // The middle slice; a volume of one slice shows that one.
    m_slice = std::max(1, n / 2);
    updateSlicePosition();
    createOverlay();
    m_textRenderer->initialize();
    setupLabels();
    // Set once the text renderer is ready, so that setBlendingFactor() does not touch the labels
    // before that.
    initialized = true;
    updateSliceLabel();
}

tovikRenderRegistration2D::LabelSource tovikRenderRegistration2D::labelSourceOfBlending() const
{
    // The limits are inclusive and take in values outside 0 .. 1: 1.2 gives Reference, -0.1 gives
    // Floating, 0.5 gives Both.
    if (blendingFactor >= 1.0f)
        return LabelSource::Reference;
    if (blendingFactor <= 0.0f)
        return LabelSource::Floating;
    return LabelSource::Both;
}

void tovikRenderRegistration2D::setBlendingFactor(float value)
{
    // Stored without clamping and passed to the shader as it is.
    blendingFactor = value;
    // The labels name the study the slice now draws (the caller's context
    // is current).
    if (initialized && labelSourceOfBlending() != labelSource) {
        // Going from 0.5 to 0.6 stays Both and skips this; going from 0.9 to 1.0 changes to
        // Reference and sets the texts again.
        setupLabels();
        updateSliceLabel();
    }
}

void tovikRenderRegistration2D::setupLabels()
{
    // Remembered so that setBlendingFactor() can tell whether a new weight changes the study
    // named.
    labelSource = labelSourceOfBlending();
    switch (labelSource) {
    case LabelSource::Floating:
        tovikSliceSteps::setupLabels(*m_textRenderer, floatingAcquisition, m_plane);
        break;
    case LabelSource::Both:
        tovikSliceSteps::setupLabels(*m_textRenderer, referenceAcquisition, floatingAcquisition, m_plane);
        break;
    // Only Reference arrives here, as labelSourceOfBlending() does not return None.
    default:
        tovikSliceSteps::setupLabels(*m_textRenderer, referenceAcquisition, m_plane);
        break;
    }
}

void tovikRenderRegistration2D::updateSliceLabel()
{
    tovikSliceSteps::updateLabels(*m_textRenderer, m_plane, m_slice, dimensionOfPlaneAxis(), m_voxelOrder,
                                  m_windowWidth, m_windowHeight);
}

void tovikRenderRegistration2D::resize(int newWidth, int newHeight)
{
    resizeView(newWidth, newHeight);
    // The label update is given the window size, so it has to come after resizeView().
    updateSliceLabel();
}

void tovikRenderRegistration2D::setSlices(int value)
{
    m_slice = value;
    updateSlicePosition();
    updateSliceLabel();
}

void tovikRenderRegistration2D::setClipLinePoint(int x, int y)
{
    setPointer(x, y);
}

void tovikRenderRegistration2D::updateRegistrationMatrix()
{
    // Taken by value: a later change of the shared matrix does not reach drawSliceQuad() until
    // this is called again.
    invRegistrationMatrix = tovikControl::invRegistrationMatrix;
}

bool tovikRenderRegistration2D::unprojectPoint(float x, float y, float z, const vmath::Matrix4f& m,
                                               const int viewportIn[4], vmath::Vector3f& out)
{
    if (geometry::unprojectChecked(x, y, z, m, viewportIn, out))
        return true;
    std::cerr << "tovikRenderRegistration2D::unprojectPoint -> The view's matrix has no inverse!" << std::endl;
    return false;
}

void tovikRenderRegistration2D::render()
{
    if (!initialized || referenceAcquisition == nullptr || floatingAcquisition == nullptr)
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyViewport();
    // Read from the right: a vertex is scaled, rotated, translated and then projected. Both
    // products must be ready before updateCursorAndClipLine(), because stepView() takes the
    // pointer back through m_mvpMatrix.
    m_modelViewMatrix = m_translationMatrix * m_rotationMatrix * m_scaleMatrix;
    m_mvpMatrix = m_projectionMatrix * m_modelViewMatrix;
    updateCursorAndClipLine();
    buildSliceQuad();
    drawSliceQuad();
    if (cursorShown)
        drawCursorMarker(cursorMarker, kCrossInner, kCrossOuter);
    if (clipLineShown)
        drawClipLine();
    drawLabels();
}

tovikSliceSteps::View tovikRenderRegistration2D::stepView() const
{
    tovikSliceSteps::View view;
    view.plane = m_plane;
    view.sliceCount = static_cast<int>(m_sliceCount);
    view.scale = referenceExtents;
    view.voxelHalfSize = voxelHalfSize();
    std::copy(m_mousePosition, m_mousePosition + 2, view.pointerPixel);
    std::copy(m_previousMousePosition, m_previousMousePosition + 2, view.previousPointerPixel);
    // The pointer at its pixel's centre, in slice-plane coordinates; a view
    // whose matrix cannot be inverted does not lead this frame.
    const vmath::Vector2<float> b = geometry::pixelCentre(m_mousePosition[0], m_mousePosition[1], m_windowHeight);
    const vmath::Vector2<float> a
        = geometry::pixelCentre(m_previousMousePosition[0], m_previousMousePosition[1], m_windowHeight);
    // Both points go through the same matrix and viewport; when the first fails, the second is not
    // tried and both pointers stay as View made them.
    const bool pointerKnown = unprojectPoint(b.x, b.y, 1.0f, m_mvpMatrix, m_viewport, view.pointer)
        && unprojectPoint(a.x, a.y, 1.0f, m_mvpMatrix, m_viewport, view.previousPointer);
    // The focus index counts the planes from 1, so plane 0 has the focus at index 1 and an index
    // of 0 matches none of the three.
    view.focused = pointerKnown && tovikControl::focusedView2DIndex == m_plane + 1;
    return view;
}

void tovikRenderRegistration2D::sliceMoved(int before)
{
    // A step that stays within the same slice needs neither a new position nor a new label.
    if (m_slice != before) {
        updateSlicePosition();
        updateSliceLabel();
    }
}

void tovikRenderRegistration2D::stepCursor()
{
    if (!initialized || !tovikControl::cursorVisible)
        return;
    const int before = m_slice;
    // No matrix is composed here, so the step uses m_mvpMatrix as it was left, normally by the
    // last render().
    cursorMarker = cursorStep(stepView());
    sliceMoved(before);
}

void tovikRenderRegistration2D::updateCursorAndClipLine()
{
    // Both flags are read once per frame, so that render() draws exactly what was stepped here
    // even if the shared flags change in between.
    cursorShown = tovikControl::cursorVisible;
    clipLineShown = tovikControl::markPointsMode;
    if (!cursorShown && !clipLineShown)
        return;
    // One View serves both steps, so the cutting plane sees the same pointer and matrix as the
    // cursor did.
    const tovikSliceSteps::View view = stepView();
    const int before = m_slice;
    if (cursorShown)
        cursorMarker = cursorStep(view);
    if (clipLineShown) {
        planeLineStep(view);
        clipLineStepTaken = true;
    }
    sliceMoved(before);
}

void tovikRenderRegistration2D::clipLineStep()
{
    const int before = m_slice;
    planeLineStep(stepView());
    sliceMoved(before);
}

void tovikRenderRegistration2D::drawClipLine()
{
    // Called outside render(), this makes up for the missing step. Within a frame the flag is
    // already set, which prevents a second step that could move the slice after its quad was
    // drawn.
    if (!clipLineStepTaken)
        clipLineStep();
    // The flag counts for one drawing only; the next frame has to step again.
    clipLineStepTaken = false;
    drawPlaneLine();
}

void tovikRenderRegistration2D::buildSliceQuad()
{
    const int n = static_cast<int>(m_sliceCount);
    m_overlay.uploadSliceQuad(geometry::sliceQuad(m_plane, m_voxelOrder, m_slice, n, referenceExtents));
    // setPlane() accepts any number, so the plane is tested before it indexes the shared array;
    // without slices nothing is published.
    if (n >= 1 && m_plane >= 0 && m_plane < 3)
        tovikControl::sliceIndices[m_plane] = m_slice;
}

void tovikRenderRegistration2D::drawSliceQuad()
{
    // With culling off the quad shows whichever way its corners wind, which can differ with the
    // plane and the voxel order.
    glDisable(GL_CULL_FACE);
    if (!m_sliceProgram || !m_sliceProgram->use())
        return;
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId reference = referenceAcquisition->id;
    const tovikStudyId floating = floatingAcquisition->id;
    const GLuint program = m_sliceProgram->getProgramId();
    // The unit number is used twice: row 3 binds to GL_TEXTURE0 + 3 and writes 3 into its sampler
    // uniform, so the two cannot disagree.
    const struct {
        GLenum unit, target;
        GLuint texture;
        const char* name;
    } bindings[] = {{0, GL_TEXTURE_1D, textures.getTransferFunctionTexture(reference, 1), "ref_transferfunction"},
                    {1, GL_TEXTURE_3D, textures.getVolumeTexture(reference, 0), "ref_volumetexture"},
                    {3, GL_TEXTURE_1D, textures.getTransferFunctionTexture(floating, 1), "float_transferfunction"},
                    {4, GL_TEXTURE_3D, textures.getVolumeTexture(floating, 0), "float_volumetexture"}};
    for (const auto& b : bindings) {
        glActiveTexture(GL_TEXTURE0 + b.unit);
        glBindTexture(b.target, b.texture);
        glUniform1i(glGetUniformLocation(program, b.name), static_cast<GLint>(b.unit));
    }
    // Later code that binds a texture without choosing a unit would otherwise replace the one on
    // unit 4.
    glActiveTexture(GL_TEXTURE0);
    const vmath::Vector4f &r = referenceDimensions, &f = floatingDimensions, &e = referenceExtents;
    glUniform4f(glGetUniformLocation(program, "ref_phyDimensions"), r.x, r.y, r.z, r.w);
    glUniform4f(glGetUniformLocation(program, "float_phyDimensions"), f.x, f.y, f.z, f.w);
    glUniform1f(glGetUniformLocation(program, "blending_factor"), blendingFactor);
    // The registration keeps its matrices row by row.
    glUniformMatrix4fv(glGetUniformLocation(program, "inv_registration_matrix"), 1, GL_TRUE,
                       invRegistrationMatrix.data);
    // The view's matrices are column-major, as the cross and the plane line
    // take them.
    glUniformMatrix4fv(glGetUniformLocation(program, "mvp_matrix"), 1, GL_FALSE, m_mvpMatrix.data);
    glUniform4f(glGetUniformLocation(program, "scaleFactors"), e.x, e.y, e.z, e.w);
    // Draws the corners uploaded by buildSliceQuad(), which therefore has to run earlier in the
    // frame.
    m_overlay.drawQuad();
    m_sliceProgram->unuse();
}
