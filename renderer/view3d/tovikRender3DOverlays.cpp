// The overlays of the 3D view drawn over the ray-cast image (markers, mesh
// vertex sets, the paint stroke, the 3D cursor, the measuring line and the
// label), the surface depth maps and picking on the visible surface.
//
// Surface depth maps: per pixel of the whole window viewport, the window
// depth (z + 1) / 2 under boxDepthProjection() x modelViewMatrix of the
// first sample at or above the noise threshold, 1.0 (white) where the ray
// meets nothing; red channel of an RGBA16 colour texture, rows from the
// bottom, one texel per window pixel.
#include "tovikRender3D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLPass.h"
#include "tovikHalfMesh.h"
#include "tovikPrimitive.h"
#include "tovikRayCastGeometry.h"
#include "tovikShaderProgram.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"
#include "tovikView3DGeometry.h"

#include <algorithm>

namespace view3d = tovikView3DGeometry;

namespace {

using tovikGLPass::bindUnit;
using tovikGLPass::location;

// Texture units of the surface depth passes.
const GLint kDepthTableUnit = 0, kDepthVolumeUnit = 1, kDepthBackFaceUnit = 3, kDepthFrontFaceUnit = 4;

}

// --- Geometry.

void tovikRender3D::computeDepthRange(const vmath::Matrix4f& m, float& zmax, float& zmin)
{
    view3d::computeDepthRange(m, zmax, zmin);
}

vmath::Vector3f tovikRender3D::unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                                              const int viewport[4])
{
    return view3d::unprojectPoint(x, y, depth, m, {viewport[0], viewport[1], viewport[2], viewport[3]});
}

int tovikRender3D::intersectSegmentPlane(const vmath::Vector3f& n, const vmath::Vector3f& p0, const vmath::Vector3f& a,
                                         const vmath::Vector3f& b, vmath::Vector3f& out)
{
    return view3d::intersectSegmentPlane(n, p0, a, b, out);
}

vmath::Matrix4f tovikRender3D::boxDepthProjection() const
{
    return view3d::boxDepthProjection(modelViewMatrix, windowWidth, windowHeight);
}

vmath::Matrix4f tovikRender3D::overlayModelView() const
{
    if (isRegistrationReference())
        return modelViewMatrix * tovikControl::modelViewMatrix3D;
    return modelViewMatrix;
}

// --- Surface depth maps and picking.

void tovikRender3D::drawBoxDepthPass(const tovikShaderProgram& p, const DepthPassUnits& units, int stepsModeValue,
                                     GLuint innerDepth, GLuint outerDepth)
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId id = volumeId();
    glUniform1i(location(p, "width"), acquisition->getDimensions(0));
    glUniform1i(location(p, "height"), acquisition->getDimensions(1));
    glUniform1i(location(p, "depth"), acquisition->getDimensions(2));
    glUniform1i(location(p, "steps_mode"), stepsModeValue);
    // Without a noise threshold the surface is the first sample the table
    // makes visible.
    bindUnit(units.table, GL_TEXTURE_1D, textures.getTransferFunctionTexture(id, 1));
    glUniform1i(location(p, "transferfunction"), units.table);
    bindUnit(units.volume, GL_TEXTURE_3D, textures.getVolumeTexture(id, 0));
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUniform1i(location(p, "volumetexture"), units.volume);
    if (units.innerDepth >= 0) {
        bindUnit(units.innerDepth, GL_TEXTURE_2D, innerDepth);
        glUniform1i(location(p, "depth_mesh_back"), units.innerDepth);
    }
    if (units.outerDepth >= 0) {
        bindUnit(units.outerDepth, GL_TEXTURE_2D, outerDepth);
        glUniform1i(location(p, "depth_mesh_front"), units.outerDepth);
    }
    setRayBoxUniforms(p, units.backFace, units.frontFace);
    // The surfaces were drawn under the box depth projection: the samples'
    // depths are taken under the same matrix.
    const vmath::Matrix4f mvp = boxDepthProjection() * modelViewMatrix;
    glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    // The same cut as the ray cast, so that the surface picked is the
    // surface shown.
    updateClippingPlane();
    glUniform4fv(location(p, "clipping_plane"), 1, &clippingPlane.x);
    drawRaycastQuad();
}

void tovikRender3D::renderSurfaceDepthMap(tovikShaderProgram* program, tovikFrameBufferObject* target)
{
    bindClearedRaycastTarget(1.0f);
    if (program != nullptr && program->use()) {
        const tovikShaderProgram& p = *program;
        // The depth pass has no low-steps rule and no mesh depth.
        const DepthPassUnits units{kDepthTableUnit, kDepthVolumeUnit, kDepthBackFaceUnit, kDepthFrontFaceUnit, -1, -1};
        drawBoxDepthPass(p, units, tovikRayCastGeometry::stepsMode(m_steps, false, false), 0, 0);
        program->unuse();
        bindUnit(kDepthFrontFaceUnit, GL_TEXTURE_2D, 0);
        bindUnit(kDepthBackFaceUnit, GL_TEXTURE_2D, 0);
        bindUnit(kDepthVolumeUnit, GL_TEXTURE_3D, 0);
        bindUnit(kDepthTableUnit, GL_TEXTURE_1D, 0);
    }
    m_raycastFBO->release();

    target->bind();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setWindowViewport();
    drawRaycastImage();
    target->release();
}

std::optional<vmath::Vector3f> tovikRender3D::pickSurfacePoint(int x, int y)
{
    if (!initialized || acquisition == nullptr)
        return std::nullopt;
    ensureFrameBuffers();
    // The rays' entry and exit faces at the frame buffers' size as it is
    // now: the view may have left its reduced size while moving since the
    // last frame, which leaves them empty.
    tovikControl::mvpMatrix3D = m_projectionMatrix * modelViewMatrix;
    renderEntryExitFaces(tovikControl::mvpMatrix3D, scaleFactors);
    glDisable(GL_CULL_FACE);
    tovikFrameBufferObject* depthMap = windowTarget(paintFBO);
    if (tovikControl::cropActive)
        renderCropSurfaceDepthMap(true, m_cropDepthProgram.get(), depthMap);
    else
        renderSurfaceDepthMap(m_meshDepthProgram.get(), depthMap);
    // The pixel under the mouse, kept inside the frame buffer: the top row
    // of the window (y = 0) maps one row past the frame.
    const std::array<int, 2> pixel = view3d::pickPixel(x, y, frameWidth, frameHeight);
    float depth = 1.0f;
    paintFBO->bind();
    setWindowViewport();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(pixel[0], pixel[1], 1, 1, GL_RED, GL_FLOAT, &depth);
    paintFBO->release();
    // The far depth (1, the map's clear value) is a ray that met nothing.
    if (!(depth < 1.0f))
        return std::nullopt;
    // The clicked pixel's centre at the depth read there.
    const vmath::Vector3f p = view3d::unprojectPoint(
        static_cast<float>(pixel[0]) + 0.5f, static_cast<float>(pixel[1]) + 0.5f, depth,
        boxDepthProjection() * modelViewMatrix, {viewport[0], viewport[1], viewport[2], viewport[3]});
    // A silhouette pixel mixes the surface's depth with the background's:
    // a point beyond the box lies in the air behind the head.
    if (!view3d::isInsideBox(p, scaleFactors))
        return std::nullopt;
    return p;
}

bool tovikRender3D::moveCursorFromMouse(int x, int y)
{
    return updateCursorFromMouse(x, y);
}

// --- Overlays.

void tovikRender3D::drawOverlays()
{
    if (!tovikControl::meningesSamples.empty())
        drawMarkers(tovikControl::meningesSamples, 2);
    // The vertex sets name vertices of the first reformatting mesh; without
    // a mesh there is nothing they can name.
    tovikHalfMesh* firstMesh = tovikControl::crMeshes.empty() ? nullptr : tovikControl::crMeshes.front();
    if (!tovikControl::overlayLines3.empty())
        drawVertexSet(firstMesh, tovikControl::overlayLines3, -3);
    if (!tovikControl::overlayLines1.empty())
        drawVertexSet(firstMesh, tovikControl::overlayLines1, -2);
    if (!tovikControl::overlayLines2.empty())
        drawVertexSet(firstMesh, tovikControl::overlayLines2, -3);
    tovikControl::overlayLines0.clear();
    if (tovikControl::crPlaneVisible)
        tovikControl::paintModelViewMatrix = modelViewMatrix;
    if (tovikControl::paintMode) {
        renderSurfaceDepth();
        drawPaintStroke();
    }
    if (tovikControl::cursorVisible || tovikControl::cursorOnSurface)
        drawCursor3DAtSharedPosition();
    if (tovikControl::measureLineVisible) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        drawMeasuring();
        glDisable(GL_BLEND);
    }
    drawTextOverlay();
}

void tovikRender3D::drawCursor3D(const vmath::Vector3f& point)
{
    tovikFrameBufferObject* front = windowTarget(paintFBO);
    tovikFrameBufferObject* back = windowTarget(backSurfaceDepthFBO);
    if (tovikControl::cropActive) {
        renderCropSurfaceDepthMap(true, m_cropDepthProgram.get(), front);
        renderCropSurfaceDepthMap(false, m_cropDepthBackProgram.get(), back);
    } else {
        renderSurfaceDepthMap(m_meshDepthProgram.get(), front);
        renderSurfaceDepthMap(m_meshDepthBackProgram.get(), back);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    setWindowViewport();
    const vmath::Matrix4f modelView = overlayModelView();
    const vmath::Matrix4f projection = view3d::boxDepthProjection(modelView, windowWidth, windowHeight);
    drawCursorArms(cursorArrows, point, projection, modelView, paintFBO->getColorTexture(),
                   backSurfaceDepthFBO->getColorTexture());
}

void tovikRender3D::drawPointSet(const std::vector<vmath::Vector4f>& points, int type, float pointSize)
{
    drawOverlayVertices(points, GL_POINTS, type, pointSize);
}

void tovikRender3D::drawOverlayVertices(const std::vector<vmath::Vector4f>& points, GLenum mode, int type,
                                        float pointSize)
{
    if (points.empty() || !meshProgram || !meshProgram->use())
        return;
    uploadMeshPoints(points.data(), points.size());
    const vmath::Matrix4f projection = tovikControl::cursorOnSurface ? boxDepthProjection() : m_projectionMatrix;
    const vmath::Matrix4f mvp = projection * modelViewMatrix;
    glUniform1i(location(*meshProgram, "type"), type);
    glUniformMatrix4fv(location(*meshProgram, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glUniform4fv(location(*meshProgram, "scaleFactors"), 1, &scaleFactors.x);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glPointSize(pointSize);
    glDrawArrays(mode, 0, static_cast<GLsizei>(points.size()));
    glPointSize(1.0f);
    glEnable(GL_PROGRAM_POINT_SIZE);
    meshProgram->unuse();
    glBindVertexArray(0);
}

void tovikRender3D::drawMarkers(std::vector<vmath::Vector3f> points, int type)
{
    std::vector<vmath::Vector4f> vertices;
    vertices.reserve(points.size());
    for (const vmath::Vector3f& p : points)
        vertices.emplace_back(p.x, p.y, p.z, 1.0f);
    drawPointSet(vertices, type, 4.0f);
}

void tovikRender3D::drawVertexSet(tovikHalfMesh* mesh, std::vector<int> ids, int type)
{
    if (mesh == nullptr)
        return;
    std::vector<vmath::Vector4f> vertices;
    vertices.reserve(ids.size());
    for (int id : ids) {
        const VertexGeometry* g = mesh->getVGeomPtr(id);
        if (g != nullptr)
            vertices.emplace_back(g->values[0], g->values[1], g->values[2], 1.0f);
    }
    drawPointSet(vertices, type, 6.0f);
}

void tovikRender3D::drawPaintStroke()
{
    if (!lineCursorProgram || !lineCursorProgram->use())
        return;
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    const int n = std::clamp(tovikControl::strokePointCount, 0, tovikControl::strokePointCapacity);
    std::vector<float> vertices(static_cast<std::size_t>(n) * 3, 0.0f);
    for (int i = 0; i < n && v[2] > 0 && v[3] > 0; ++i) {
        const tovikControl::StrokePoint& s = tovikControl::strokePoints[i];
        const int sx = static_cast<int>(s[0]), sy = static_cast<int>(s[1]);
        vertices[3 * static_cast<std::size_t>(i)] = static_cast<float>(sx - v[0]) / static_cast<float>(v[2]) * 2 - 1;
        vertices[3 * static_cast<std::size_t>(i) + 1]
            = static_cast<float>(sy - v[1]) / static_cast<float>(v[3]) * 2 - 1;
    }
    glBindVertexArray(strokeVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, strokeBuffer);
    // The whole capacity once, so that no stroke ever reallocates it.
    const GLsizeiptr capacity = static_cast<GLsizeiptr>(tovikControl::strokePointCapacity * 3 * sizeof(float));
    glBufferData(GL_ARRAY_BUFFER, capacity, nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_LINE_STRIP, 0, n);
    glBindVertexArray(0);
    lineCursorProgram->unuse();
}

void tovikRender3D::setMeasureData(const QList<vmath::Vector3f>& points, const QString& label)
{
    measurePoints = points;
    measureLabel = label;
}

void tovikRender3D::drawMeasuring()
{
    if (!measureLine || (measurePoints.size() != 1 && measurePoints.size() != 2))
        return;
    const float* c = tovikControl::cursorPosition;
    const bool open = measurePoints.size() == 1;
    const vmath::Vector3f end = open ? vmath::Vector3f(c[0], c[1], c[2]) : measurePoints.last();
    const float openColour[4] = {0.8f, 0.2f, 0.0f, 1.0f};
    const float closedColour[4] = {1.0f, 0.3f, 0.0f, 1.0f};
    measureLine->createLine(measurePoints.first(), end, open ? openColour : closedColour);
    measureLine->updateBuffers();
    measureLine->useProgram();
    measureLine->setMatrices(m_projectionMatrix, modelViewMatrix);
    measureLine->draw(tovikPrimitive::Lines);
    measureLine->unuseProgram();
}

void tovikRender3D::drawTextOverlay()
{
    if (!textRenderer)
        return;
    glEnable(GL_BLEND);
    glViewport(0, 0, windowWidth, windowHeight);
    textRenderer->render();
    glDisable(GL_BLEND);
}
