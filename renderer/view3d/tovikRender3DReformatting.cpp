// The reformatting passes of the 3D frame: the crop ray cast of the peeled
// head between the outer and the inner reformatting surface, the depth
// maps of those surfaces, the surface depth that painting turns into 3D
// points, the depth of the last two painted meshes for joining them, the
// painted meshes drawn over the volume, and the crop curves of the 2D
// views.
//
// The layer surfaces and the painted meshes are in scaled cube coordinates
// and are drawn under boxDepthProjection() x the model-view, the matrix
// the depth stages take their sample depths under, so a surface depth and
// a sample depth compare in one frame.
#include "tovikRender3D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCropContours.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLPass.h"
#include "tovikHalfMesh.h"
#include "tovikHalfMeshRecords.h"
#include "tovikShaderProgram.h"
#include "tovikSharedDepthBuffers.h"

#include <algorithm>

namespace {

using tovikGLPass::bindUnit;
using tovikGLPass::location;

// Texture units of the crop passes.
const GLint kTableUnit = 0, kVolumeUnit = 1, kInnerDepthUnit = 2, kOuterDepthUnit = 3, kBackFaceUnit = 4,
            kFrontFaceUnit = 5;

void unbindCropUnits()
{
    const GLenum targets[6]
        = {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    for (GLint unit = kFrontFaceUnit; unit >= 0; --unit)
        bindUnit(unit, targets[unit], 0);
}

// A layer index kept inside the layer slots.
int boundedLayer(int layer)
{
    return std::clamp(layer, 0, tovikControl::layerSlotCount - 1);
}

// The three corners of every face of the mesh whose vertices all have
// geometry, as (x, y, z, 1).
std::vector<vmath::Vector4f> faceCorners(tovikHalfMesh& mesh, const std::vector<int>& faces)
{
    std::vector<vmath::Vector4f> corners;
    corners.reserve(faces.size() * 3);
    std::vector<int> vertices;
    for (int face : faces) {
        vertices.clear();
        mesh.getFaceVertices(face, vertices);
        if (vertices.size() != 3)
            continue;
        const VertexGeometry* g[3]
            = {mesh.getVGeomPtr(vertices[0]), mesh.getVGeomPtr(vertices[1]), mesh.getVGeomPtr(vertices[2])};
        // A face with a vertex lacking geometry is left out whole, so the
        // triangles that follow keep their corners together.
        if (g[0] == nullptr || g[1] == nullptr || g[2] == nullptr)
            continue;
        for (const VertexGeometry* v : g)
            corners.emplace_back((*v)[0], (*v)[1], (*v)[2], 1.0f);
    }
    return corners;
}

tovikCropContours::Frame contourFrame(tovikAcquisition* volume, const vmath::Vector4f& scale)
{
    tovikCropContours::Frame frame;
    for (std::uint16_t i = 0; i < 3; ++i)
        frame.dims[i] = volume->getDimensions(i);
    frame.scale = scale;
    return frame;
}

std::vector<vmath::Vector2<float>>& curveOfPlane(int plane)
{
    // The coronal view reads list 1, the sagittal view list 2.
    return plane == 0 ? tovikControl::cropCurvePlane0
        : plane == 1  ? tovikControl::cropCurvePlane2
                      : tovikControl::cropCurvePlane1;
}

int slicePosition(int plane)
{
    return plane == 0 ? tovikControl::slicePlane0Position
        : plane == 1  ? tovikControl::slicePlane1Position
                      : tovikControl::slicePlane2Position;
}

} // namespace

// --- Frame hooks.

void tovikRender3D::renderCropPath()
{
    const int layer = boundedLayer(tovikControl::crDepth);
    renderCropDepths(layer);
    renderCropRaycast();
    if (tovikControl::registrationTabIndex == 0)
        computeCRContours(layer);
}

void tovikRender3D::renderMeshPassesBeforeRaycast()
{
    const std::vector<tovikHalfMesh*>& meshes = tovikControl::crMeshes;
    if (meshes.size() < 2)
        return;
    // Reserved for this window before the read-backs: the arrays are
    // shared with the other views and only grow.
    tovikSharedDepthBuffers::reserve(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight));
    readMeshDepth(meshes[meshes.size() - 2], tovikControl::meshDepthBack);
    readMeshDepth(meshes.back(), tovikControl::meshDepthFront);
}

void tovikRender3D::renderMeshPassesAfterRaycast()
{
    if (!tovikControl::meshAttributeMap.empty())
        drawSelectedVertexFaces();
    const std::vector<tovikHalfMesh*>& meshes = tovikControl::crMeshes;
    if (meshes.empty() || getId() != 0)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (std::size_t i = 0; i < meshes.size(); ++i)
        drawPaintedMesh(meshes[i], static_cast<int>(i % 2));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    computeMeshContours();
}

// --- Surface depth maps of the layers.

vmath::Matrix4f tovikRender3D::layerModelView() const
{
    if (isRegistrationReference())
        return modelViewMatrix * tovikControl::modelViewMatrix3D;
    return modelViewMatrix;
}

void tovikRender3D::drawLayerDepthGeometry(int layer, bool near, bool outer)
{
    if (outer)
        drawOuterSurface(layer, near);
    else
        drawInnerSurface(layer, near);
}

void tovikRender3D::drawOuterSurface(int layer, bool near)
{
    // The head surface seen from outside, closed by the band towards the
    // layer's loop.
    glCullFace(near ? GL_BACK : GL_FRONT);
    drawClippingSurface(0);
    glCullFace(near ? GL_FRONT : GL_BACK);
    drawClippingSurfaceRows(layer);
}

void tovikRender3D::drawInnerSurface(int layer, bool near)
{
    glCullFace(near ? GL_BACK : GL_FRONT);
    drawClippingSurface(layer);
    drawClippingSurfaceRows(layer);
}

void tovikRender3D::drawClippingTriangles(const std::vector<float>& corners)
{
    const std::size_t count = corners.size() / 3;
    if (count == 0 || !m_clippingMeshDepthProgram || !m_clippingMeshDepthProgram->use())
        return;
    glBindVertexArray(meshVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    // The whole list, however long: the buffer takes what it is given.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * 3 * sizeof(float)), corners.data(), GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    const tovikShaderProgram& p = *m_clippingMeshDepthProgram;
    // The crop and the cursor on the surface compare against the ray
    // casts' depths, which are taken under the box depth projection.
    const vmath::Matrix4f modelView = layerModelView();
    const vmath::Matrix4f projection
        = tovikControl::cursorOnSurface || tovikControl::cropActive ? boxDepthProjection() : m_projectionMatrix;
    const vmath::Matrix4f mvp = projection * modelView;
    glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glUniform4fv(location(p, "scaleFactors"), 1, &scaleFactors.x);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count - count % 3));
    // The other passes take four floats per point from this array.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    m_clippingMeshDepthProgram->unuse();
}

void tovikRender3D::drawClippingSurface(int layer)
{
    const std::vector<float>& triangles = tovikControl::crLayerTriangles[boundedLayer(layer)];
    drawClippingTriangles(std::vector<float>(triangles.begin(), triangles.end() - triangles.size() % 9));
}

void tovikRender3D::drawClippingSurfaceRows(int layer)
{
    const std::vector<float>& a = tovikControl::crLayerLoops[0];
    const std::vector<float>& b = tovikControl::crLayerLoops[boundedLayer(layer)];
    const std::size_t na = a.size() / 3, nb = b.size() / 3;
    if (na == 0 || nb == 0)
        return;
    std::vector<float> corners;
    auto put = [&corners](const std::vector<float>& loop, std::size_t i) {
        corners.insert(corners.end(), loop.begin() + static_cast<std::ptrdiff_t>(3 * i),
                       loop.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
    };
    const std::size_t n = std::min(na, nb) - 1;
    corners.reserve((6 * n + 6) * 3);
    for (std::size_t i = 0; i < n; ++i) {
        put(a, i), put(b, i), put(b, i + 1);
        put(b, i + 1), put(a, i + 1), put(a, i);
    }
    // The quad that closes the band between the last and the first points.
    put(a, na - 1), put(b, nb - 1), put(b, 0);
    put(b, 0), put(a, 0), put(a, na - 1);
    drawClippingTriangles(corners);
}

// --- The crop ray cast.

void tovikRender3D::renderCropRaycast()
{
    ensureCropTargets();
    bindClearedRaycastTarget(kBackgroundGrey);
    if (cropRaycastProgram && cropRaycastProgram->use()) {
        const tovikShaderProgram& p = *cropRaycastProgram;
        glUniform1i(location(p, "singleLayer"), tovikControl::singleLayer ? 1 : 0);
        drawBoxDepthPass(p, {kTableUnit, kVolumeUnit, kBackFaceUnit, kFrontFaceUnit, kInnerDepthUnit, kOuterDepthUnit},
                         tovikRayCastGeometry::stepsMode(m_steps, fixedLowStepsActive, fixedLowStepsEnabled),
                         m_innerNearFBO->getDepthTexture(), m_outerNearFBO->getDepthTexture());
        cropRaycastProgram->unuse();
        unbindCropUnits();
    }
    m_raycastFBO->release();

    if (!canDrawRaycastImage())
        return;
    glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setWindowViewport();
    drawRaycastImage();
}

void tovikRender3D::renderCropSurfaceDepthMap(bool near, tovikShaderProgram* program, tovikFrameBufferObject* target)
{
    ensureCropTargets();
    if (target == nullptr)
        return;
    bindClearedRaycastTarget(kBackgroundGrey);
    if (program != nullptr && program->use()) {
        const tovikShaderProgram& p = *program;
        drawBoxDepthPass(p, {kTableUnit, kVolumeUnit, kBackFaceUnit, kFrontFaceUnit, kInnerDepthUnit, kOuterDepthUnit},
                         tovikRayCastGeometry::stepsMode(m_steps, fixedLowStepsActive, fixedLowStepsEnabled),
                         (near ? m_innerNearFBO : m_innerFarFBO)->getDepthTexture(),
                         (near ? m_outerNearFBO : m_outerFarFBO)->getDepthTexture());
        program->unuse();
        unbindCropUnits();
    }
    m_raycastFBO->release();

    target->bind();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setWindowViewport();
    drawRaycastImage();
    target->release();
}

// --- Painting support.

void tovikRender3D::renderSurfaceDepth()
{
    if (!initialized || acquisition == nullptr)
        return;
    ensureFrameBuffers();
    // The surface map of the cursor's depth pass, into paintFBO.
    renderSurfaceDepthMap(m_meshDepthProgram.get(), windowTarget(paintFBO));
    paintFBO->bind();
    setWindowViewport();
    glGetIntegerv(GL_VIEWPORT, tovikControl::paintViewport);
    tovikControl::paintInverseMatrix = boxDepthProjection() * modelViewMatrix;
    tovikControl::paintModelViewMatrix = modelViewMatrix;
    paintDepth.resize(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight));
    tovikControl::paintDepthBuffer = paintDepth.data();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // paintDepth holds frameWidth x frameHeight floats, the size of
    // paintFBO.
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RED, GL_FLOAT, paintDepth.data());
    paintFBO->release();
}

void tovikRender3D::bindClearedPaintTarget()
{
    windowTarget(paintFBO)->bind();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void tovikRender3D::readMeshDepth(tovikHalfMesh* mesh, float* out)
{
    if (mesh == nullptr || out == nullptr
        || tovikSharedDepthBuffers::capacity()
            < static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight))
        return;
    bindClearedPaintTarget();
    setWindowViewport();
    // Under the painting's matrix, so the depths match the painted pixels.
    drawMesh(mesh, 0, tovikControl::paintInverseMatrix);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_DEPTH_COMPONENT, GL_FLOAT, out);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    paintFBO->release();
}

// --- Painted meshes.

void tovikRender3D::drawMesh(tovikHalfMesh* mesh, int type, const vmath::Matrix4f& mvp)
{
    if (mesh == nullptr || !meshProgram)
        return;
    glEnable(GL_CULL_FACE);
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    const std::vector<vmath::Vector4f> corners = faceCorners(*mesh, faces);
    if (!corners.empty() && meshProgram->use()) {
        uploadMeshPoints(corners.data(), corners.size());
        const tovikShaderProgram& p = *meshProgram;
        glUniform1i(location(p, "type"), type);
        glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
        glUniform4fv(location(p, "scaleFactors"), 1, &scaleFactors.x);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
        glBindVertexArray(0);
        meshProgram->unuse();
    }
    glDisable(GL_CULL_FACE);
}

vmath::Matrix4f tovikRender3D::paintedMeshMatrix() const
{
    const vmath::Matrix4f projection = tovikControl::cursorOnSurface ? boxDepthProjection() : m_projectionMatrix;
    if (!tovikControl::registrationDone)
        return projection * modelViewMatrix;
    const vmath::Matrix4f view = tovikControl::rotationOwnerView == static_cast<std::int16_t>(getId())
        ? m_panMatrix * m_rotationMatrix
        : tovikControl::viewRotationAccumulated * tovikControl::viewRotationCurrent;
    return projection * (view * previousZoomMatrix);
}

void tovikRender3D::drawPaintedMesh(tovikHalfMesh* mesh, int type)
{
    drawMesh(mesh, type, paintedMeshMatrix());
}

void tovikRender3D::drawSelectedVertexFaces()
{
    if (tovikControl::crMeshes.empty() || tovikControl::crMeshes.front() == nullptr || !meshProgram)
        return;
    const std::vector<int> faces(tovikControl::meshAttributeMap.begin(), tovikControl::meshAttributeMap.end());
    const std::vector<vmath::Vector4f> corners = faceCorners(*tovikControl::crMeshes.front(), faces);
    if (corners.empty() || !meshProgram->use())
        return;
    uploadMeshPoints(corners.data(), corners.size());
    const tovikShaderProgram& p = *meshProgram;
    // An explicit colour: the selection is drawn red whatever was drawn
    // before it.
    glUniform1i(location(p, "type"), 1);
    const vmath::Matrix4f mvp = m_projectionMatrix * modelViewMatrix;
    glUniformMatrix4fv(location(p, "mvp_matrix"), 1, GL_FALSE, mvp.data);
    glUniform4fv(location(p, "scaleFactors"), 1, &scaleFactors.x);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
    glBindVertexArray(0);
    meshProgram->unuse();
}

// --- Crop curves of the 2D views.

void tovikRender3D::computeCRContours(int layer)
{
    if (acquisition == nullptr)
        return;
    const tovikCropContours::Frame frame = contourFrame(acquisition, scaleFactors);
    const bool inside = layer >= 0 && layer < tovikControl::layerSlotCount;
    static const std::vector<float> none;
    const std::vector<float>& triangles = inside ? tovikControl::crLayerTriangles[layer] : none;
    for (int plane = 0; plane < 3; ++plane)
        curveOfPlane(plane) = tovikCropContours::triangleListCrossings(
            plane, tovikCropContours::planeVoxel(plane, slicePosition(plane), frame), frame, triangles);
}

void tovikRender3D::computeMeshContours()
{
    const int plane = tovikControl::lastSlicePlane;
    if (plane < 0 || plane > 2 || acquisition == nullptr || tovikControl::crMeshes.empty()
        || tovikControl::crMeshes.front() == nullptr)
        return;
    tovikHalfMesh& mesh = *tovikControl::crMeshes.front();
    const tovikCropContours::Frame frame = contourFrame(acquisition, scaleFactors);
    const float voxel = tovikCropContours::planeVoxel(plane, slicePosition(plane), frame);
    std::vector<int> faces;
    mesh.getFaceIds(faces);
    const std::vector<vmath::Vector4f> corners = faceCorners(mesh, faces);
    std::vector<vmath::Vector2<float>>& curve = curveOfPlane(plane);
    curve.clear();
    for (std::size_t i = 0; i + 3 <= corners.size(); i += 3) {
        auto xyz = [&corners](std::size_t k) { return vmath::Vector3f(corners[k].x, corners[k].y, corners[k].z); };
        tovikCropContours::appendTriangleCrossings(plane, voxel, frame, xyz(i), xyz(i + 1), xyz(i + 2), curve);
    }
}
