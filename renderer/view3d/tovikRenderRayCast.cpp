/*
 * Supplies the shared steps of a 3D ray cast: the cube is drawn with its positions as colours into
 * a back-face and a front-face target, layer surfaces go into near and far depth maps, and the
 * image cast into m_raycastFBO is stretched over a screen quad. Programs, quads and ray targets
 * have to be set up before a frame is drawn, and the crop depth maps must be filled before the
 * crop ray cast samples them. The passes share global GL state such as culling, depth function and
 * viewport, so what one pass leaves set matters to the next.
 */
#include "tovikRenderRayCast.h"

#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLPass.h"
#include "tovikPrimitive.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"
#include "tovikTextRenderer.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using tovikGLPass::bindUnit;
using tovikGLPass::location;

tovikRenderRayCast::tovikRenderRayCast() = default;

// Here, where the targets' type is complete.
tovikRenderRayCast::~tovikRenderRayCast() = default;

void tovikRenderRayCast::linkProgramTable(std::initializer_list<ProgramStages> table)
{
    for (const ProgramStages& p : table) {
        if (!QFile::exists(p.stages.vertex) || !QFile::exists(p.stages.fragment)) {
            // A null pointer marks the program as unavailable. The drawing functions test for it
            // and draw nothing, so a missing shader resource costs one pass and not the whole
            // view.
            p.program->reset();
            continue;
        }
        // The programs are the context group's, shared with every other 3D
        // view of the same stages: each pass sets all of its uniforms before
        // it draws. Each is linked when a pass first draws with it: most of
        // them serve the reformatting and the cursor, which a view may
        // never show.
        p.program->reset(new tovikShaderProgram);
        (*p.program)
            ->linkResourcesAtFirstUse({{GL_VERTEX_SHADER, p.stages.vertex}, {GL_FRAGMENT_SHADER, p.stages.fragment}});
    }
}

// The table writes through the addresses of the members. A program added here also belongs in the
// list of releaseSharedPrograms(), or it stays held after the release.
void tovikRenderRayCast::linkSharedPrograms()
{
    linkProgramTable({
        {&m_positionIsColorProgram, tovikShaderStages::kPositionIsColor},
        {&m_drawResultProgram, tovikShaderStages::kDrawResult},
        {&m_meshDepthProgram, tovikShaderStages::kMeshDepth},
        {&m_meshDepthBackProgram, tovikShaderStages::kMeshDepthBack},
        {&m_cropDepthProgram, tovikShaderStages::kCropDepth},
        {&m_cropDepthBackProgram, tovikShaderStages::kCropDepthBack},
        {&m_clippingMeshDepthProgram, tovikShaderStages::kClippingMeshDepth},
    });
}

void tovikRenderRayCast::releaseSharedPrograms()
{
    for (auto* program : {&m_positionIsColorProgram, &m_drawResultProgram, &m_meshDepthProgram, &m_meshDepthBackProgram,
                          &m_cropDepthProgram, &m_cropDepthBackProgram, &m_clippingMeshDepthProgram})
        program->reset();
}

void tovikRenderRayCast::makeFrameBuffer(std::unique_ptr<tovikFrameBufferObject>& fbo, int width, int height,
                                         int depthMode)
{
    fbo.reset(new tovikFrameBufferObject);
    // A side of 0, as in a collapsed window, becomes 1, so a 0 x 300 request makes a 1 x 300
    // target.
    fbo->createRGBA16(std::max(width, 1), std::max(height, 1), GL_TEXTURE_2D, depthMode);
}

// Empty pointers are skipped, so a view that was never cropped can pass its crop targets too, and
// a second call does nothing.
void tovikRenderRayCast::destroyFrameBuffers(std::initializer_list<std::unique_ptr<tovikFrameBufferObject>*> targets)
{
    for (std::unique_ptr<tovikFrameBufferObject>* fbo : targets)
        if (*fbo) {
            (*fbo)->destroy();
            fbo->reset();
        }
}

void tovikRenderRayCast::createRayTargets(int width, int height, int frontDepthMode)
{
    makeFrameBuffer(m_backFaceFBO, width, height, tovikFrameBufferObject::DepthTexture);
    makeFrameBuffer(m_frontFaceFBO, width, height, frontDepthMode);
    makeFrameBuffer(m_raycastFBO, width, height, tovikFrameBufferObject::DepthTexture);
    // Crop targets that exist are remade at the new size, to stay in step with the ray targets.
    // Otherwise they wait for ensureCropTargets().
    if (hasCropTargets())
        createCropTargets(width, height);
}

void tovikRenderRayCast::createCropTargets(int width, int height)
{
    for (auto* fbo : {&m_outerNearFBO, &m_innerNearFBO, &m_outerFarFBO, &m_innerFarFBO})
        makeFrameBuffer(*fbo, width, height, tovikFrameBufferObject::DepthTexture);
}

void tovikRenderRayCast::destroyRayTargets()
{
    destroyFrameBuffers({&m_backFaceFBO, &m_frontFaceFBO, &m_raycastFBO, &m_outerNearFBO, &m_innerNearFBO,
                         &m_outerFarFBO, &m_innerFarFBO});
}

// Culling is the only difference between the two passes: with front faces culled the cube's back
// faces land in m_backFaceFBO, then the front faces in m_frontFaceFBO. Back-face culling is still
// enabled on return, and the viewport is still the scaled one.
void tovikRenderRayCast::renderEntryExitFaces(const vmath::Matrix4f& mvp, const vmath::Vector4f& scale)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    for (tovikFrameBufferObject* target : {m_backFaceFBO.get(), m_frontFaceFBO.get()}) {
        target->bind();
        // A pixel the cube does not cover holds the same position (0, 0, 0) in both targets, so
        // the difference between exit and entry is zero there.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(0, 0, scaledWidth(), scaledHeight());
        renderCubePositions(mvp, scale);
        target->release();
        // Switches to the front faces for the second target. The order of the targets in the loop
        // depends on this.
        glCullFace(GL_BACK);
    }
}

void tovikRenderRayCast::renderCubePositions(const vmath::Matrix4f& mvp, const vmath::Vector4f& scale)
{
    updateCubeGeometry();
    if (m_positionIsColorProgram && m_positionIsColorProgram->use()) {
        const tovikShaderProgram& p = *m_positionIsColorProgram;
        glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
        glUniform4fv(location(p, "scaleFactors"), 1, &scale.x);
        drawCube();
        m_positionIsColorProgram->unuse();
    }
}

namespace {

// One screen quad: four corners of position and texture coordinate
// interleaved, drawn through four indices.
void setupQuad(GLuint array, GLuint vertices, GLuint indices, const float positions[4][2], const float texCoords[4][2])
{
    float quad[4][4];
    for (int i = 0; i < 4; ++i) {
        quad[i][0] = positions[i][0];
        quad[i][1] = positions[i][1];
        quad[i][2] = texCoords[i][0];
        quad[i][3] = texCoords[i][1];
    }
    const GLushort order[4] = {0, 1, 2, 3};
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // The stride of 16 bytes is one corner of four floats. The texture coordinate starts at byte
    // 8, behind the two position floats.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(1);
    // The vertex array records this binding, so it has to be made while the array is bound.
    // drawQuad() binds only the array and passes a null index offset, which relies on it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order, GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void drawQuad(GLuint array)
{
    glBindVertexArray(array);
    // The fan gives the triangles 0, 1, 2 and 0, 2, 3.
    glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

} // namespace

void tovikRenderRayCast::createScreenQuads()
{
    // The corners come first because both quad setups upload them. Buffers 0 and 1 serve the ray
    // cast quad, 2 and 3 the result quad.
    setScreenQuad();
    glGenBuffers(4, m_quadBuffers);
    glGenVertexArrays(1, &m_raycastQuadArray);
    glGenVertexArrays(1, &m_resultQuadArray);
    setupRaycastQuad();
    setupResultQuad();
}

void tovikRenderRayCast::setScreenQuad()
{
    // The corners run counter-clockwise from the lower left, the front-facing order, as other
    // passes leave back-face culling on. Each texture coordinate is (position + 1) / 2, so (1, -1)
    // samples (1, 0).
    const float positions[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            m_quadPositions[i][k] = positions[i][k];
            m_quadTexCoords[i][k] = texCoords[i][k];
        }
}

void tovikRenderRayCast::setupRaycastQuad()
{
    setupQuad(m_raycastQuadArray, m_quadBuffers[0], m_quadBuffers[1], m_quadPositions, m_quadTexCoords);
}

void tovikRenderRayCast::setupResultQuad()
{
    setupQuad(m_resultQuadArray, m_quadBuffers[2], m_quadBuffers[3], m_quadPositions, m_quadTexCoords);
}

void tovikRenderRayCast::drawRaycastQuad() const
{
    drawQuad(m_raycastQuadArray);
}

void tovikRenderRayCast::drawResultQuad() const
{
    drawQuad(m_resultQuadArray);
}

// Forces the postponed link, so a caller can learn that the image cannot be drawn before it clears
// the window. renderCropRaycast() returns at that point and leaves the window untouched.
bool tovikRenderRayCast::canDrawRaycastImage() const
{
    return m_drawResultProgram && m_drawResultProgram->linkIfDeferred();
}

// Draws into the framebuffer and viewport the caller has set, be it the window or another target.
// m_raycastFBO must be released first, since sampling a texture while rendering into it is
// undefined.
void tovikRenderRayCast::drawRaycastImage()
{
    if (!m_drawResultProgram || !m_drawResultProgram->use())
        return;
    bindUnit(0, GL_TEXTURE_2D, m_raycastFBO->getColorTexture());
    // The ray cast may have the scaled size and not the window's, so the image is interpolated
    // when stretched.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUniform1i(location(*m_drawResultProgram, "raycast_fbo"), 0);
    drawResultQuad();
    bindUnit(0, GL_TEXTURE_2D, 0);
    m_drawResultProgram->unuse();
}

// Leaves m_raycastFBO bound for the ray cast that follows; the caller releases it.
void tovikRenderRayCast::bindClearedRaycastTarget(float grey)
{
    m_raycastFBO->bind();
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, scaledWidth(), scaledHeight());
}

// Null until the crop targets have been made, which renderLayerDepth() checks for.
tovikFrameBufferObject* tovikRenderRayCast::cropTarget(bool outer, bool near) const
{
    if (outer)
        return near ? m_outerNearFBO.get() : m_outerFarFBO.get();
    return near ? m_innerNearFBO.get() : m_innerFarFBO.get();
}

void tovikRenderRayCast::ensureCropTargets()
{
    // Made for the first crop: a study that is never cropped does not
    // allocate (and clear) four more targets at every resize.
    if (!hasCropTargets())
        createCropTargets(scaledWidth(), scaledHeight());
}

void tovikRenderRayCast::renderCropDepths(int layer)
{
    ensureCropTargets();
    // All four maps come from the same layer, so the inner and outer surfaces a ray is compared
    // with belong together.
    for (bool near : {true, false}) {
        renderOuterSurfaceDepth(layer, near);
        renderInnerSurfaceDepth(layer, near);
    }
}

void tovikRenderRayCast::renderOuterSurfaceDepth(int layer, bool near)
{
    renderLayerDepth(cropTarget(true, near), layer, near, true);
}

void tovikRenderRayCast::renderInnerSurfaceDepth(int layer, bool near)
{
    renderLayerDepth(cropTarget(false, near), layer, near, false);
}

// Near and far maps differ in clear value and depth test. If a surface covers a pixel at depths
// 0.3 and 0.6, the near map keeps 0.3 and the far map 0.6. An uncovered pixel keeps 1.0 in the
// near map and 0.0 in the far one. Which faces are culled is left to drawLayerDepthGeometry().
void tovikRenderRayCast::renderLayerDepth(tovikFrameBufferObject* target, int layer, bool near, bool outer)
{
    if (target == nullptr)
        return;
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    // glClear() also obeys the depth mask, so with writes off the old depths would survive the
    // clear.
    glDepthMask(GL_TRUE);
    glClearDepth(near ? 1.0 : 0.0);
    glDepthFunc(near ? GL_LEQUAL : GL_GEQUAL);
    target->bind();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glViewport(0, 0, scaledWidth(), scaledHeight());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawLayerDepthGeometry(layer, near, outer);
    target->release();
    // bindClearedRaycastTarget() clears depth without setting the clear value, so the 0.0 of a far
    // map would carry over into it.
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // The geometry hook changes the culled side; drawOuterSurface() ends a near map with front
    // faces culled.
    glCullFace(GL_BACK);
    glDisable(GL_DEPTH_TEST);
}

void tovikRenderRayCast::createCursorArms(std::array<std::unique_ptr<tovikPrimitive>, 6>& arms)
{
    const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    // Angles (degrees) that turn the cylinder's y axis onto -z, +z, -y, +y,
    // -x and +x.
    const float angles[6][3] = {{-90, 0, 0}, {90, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -90}, {0, 0, 90}};
    // The index ties an arm to its place in drawCursorArms(): 0 and 1 lie along z, 2 and 3 along
    // y, 4 and 5 along x. Both tables have to keep this order.
    for (std::size_t i = 0; i < arms.size(); ++i) {
        arms[i].reset(new tovikPrimitive);
        arms[i]->createCylinder(0.01f, 0.06f, 24, colour);
        arms[i]->setRotation(angles[i][0], angles[i][1], angles[i][2]);
        arms[i]->initialize();
    }
}

void tovikRenderRayCast::setupViewLabel(tovikTextRenderer& label)
{
    // Set ahead of the early return, so a repeated initialisation sets the blend function as well.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The label of an earlier initialisation is still there.
    if (label.getTextCount() != 0)
        return;
    label.setFontSize(15, 6);
    label.addText("3D view");
    label.setTextPosition(5, 5, -1);
    label.alignTextRight(-1, 5);
}

void tovikRenderRayCast::drawCursorArms(const std::array<std::unique_ptr<tovikPrimitive>, 6>& arms,
                                        const vmath::Vector3f& cursor, const vmath::Matrix4f& projection,
                                        const vmath::Matrix4f& modelView, GLuint frontDepth, GLuint backDepth)
{
    // Distance of each arm's position from the cursor along its axis. With the cursor at (0.2,
    // 0.3, 0.4), arm 0 is placed at (0.2, 0.3, 0.35).
    const float d = 0.05f;
    const vmath::Vector3f offsets[6] = {{0, 0, -d}, {0, 0, d}, {0, -d, 0}, {0, d, 0}, {-d, 0, 0}, {d, 0, 0}};
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    for (std::size_t i = 0; i < arms.size(); ++i) {
        tovikPrimitive* arm = arms[i].get();
        if (arm == nullptr)
            continue;
        arm->useProgram();
        arm->setPosition(cursor + offsets[i]);
        arm->setMatrices(projection, modelView);
        arm->setDepthTexture(frontDepth);
        arm->setDepthTextureBack(backDepth);
        arm->draw(tovikPrimitive::Solid);
        arm->unuseProgram();
    }
    glDisable(GL_BLEND);
}

vmath::Vector2<float> tovikRenderRayCast::eyeUnitsPerPixel(const std::array<int, 4>& viewport,
                                                           const vmath::Matrix4f& projection)
{
    // NDC spans 2 over the viewport's side.
    auto perPixel = [](int side, float scale) {
        const float extent = static_cast<float>(side) * scale;
        // An empty viewport, a zero scale or a non-finite one falls back to 0.01, so the caller
        // never gets a division by zero.
        return extent != 0.0f && std::isfinite(extent) ? 2.0f / extent : 0.01f;
    };
    return vmath::Vector2<float>(perPixel(viewport[2], projection.data[0]), perPixel(viewport[3], projection.data[5]));
}

// Returns true only when a new position was written. A pick that hits no surface leaves the old
// cursor in place. The pending flag is read here but not cleared.
bool tovikRenderRayCast::updateCursorFromMouse(int x, int y)
{
    if (!tovikControl::pickFromDepthPending || !(tovikControl::cursorOnSurface || tovikControl::temporalPointPicking))
        return false;
    const std::optional<vmath::Vector3f> p = pickSurfacePoint(x, y);
    if (!p)
        return false;
    tovikControl::cursorPosition[0] = p->x;
    tovikControl::cursorPosition[1] = p->y;
    tovikControl::cursorPosition[2] = p->z;
    return true;
}
