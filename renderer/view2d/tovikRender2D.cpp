#include "tovikRender2D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikPrimitive.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikSliceGeometry.h"
#include "tovikTextItem.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace geometry = tovikSliceGeometry;

namespace {
const char* const kPlaneNames[3] = {"AXI", "SAG", "COR"};
const char* const kViewNames[3] = {"Axial view", "Sagittal view", "Coronal view"};

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string formatInt(const char* pattern, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// p mapped by M and divided by w unless w is exactly 0 or 1.
vmath::Vector3f mapped(const vmath::Matrix4f& m, const vmath::Vector3f& p)
{
    vmath::Vector4f q = m * vmath::Vector4f(p.x, p.y, p.z, 1.0f);
    if (q.w != 0.0f && q.w != 1.0f)
        return vmath::Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
    return vmath::Vector3f(q.x, q.y, q.z);
}
}

tovikRender2D::tovikRender2D() : textRenderer(new tovikTextRenderer) { }

tovikRender2D::~tovikRender2D()
{
    release();
}

void tovikRender2D::release()
{
    for (auto* program : {&sliceProgram, &cursorProgram, &lineProgram, &curveProgram})
        program->reset();
    GLuint* const arrays[] = {&quadArray, &cursorArray, &planeLineArray, &curveArray};
    GLuint* const buffers[] = {&quadBuffer,      &quadIndexBuffer,      &cursorBuffer, &cursorIndexBuffer,
                               &planeLineBuffer, &planeLineIndexBuffer, &curveBuffer};
    const bool own = bufferOwner.isContextCurrent(), shared = bufferOwner.isGroupCurrent();
    for (GLuint* name : arrays) {
        if (*name != 0 && own)
            glDeleteVertexArrays(1, name);
        *name = 0;
    }
    for (GLuint* name : buffers) {
        if (*name != 0 && shared)
            glDeleteBuffers(1, name);
        *name = 0;
    }
    bufferOwner.clear();
    quadFirstUpload = true;
    textRenderer->release();
    measureLine.reset();
}

tovikRender2D::GLNames tovikRender2D::getGLNames() const
{
    GLNames names;
    for (const auto* program : {&sliceProgram, &cursorProgram, &lineProgram, &curveProgram})
        if (*program && (*program)->getProgramId() != 0)
            names.programs.push_back((*program)->getProgramId());
    for (GLuint name : {quadArray, cursorArray, planeLineArray, curveArray})
        if (name != 0)
            names.vertexArrays.push_back(name);
    for (GLuint name : {quadBuffer, quadIndexBuffer, cursorBuffer, cursorIndexBuffer, planeLineBuffer,
                        planeLineIndexBuffer, curveBuffer})
        if (name != 0)
            names.buffers.push_back(name);
    const tovikGlyphAtlasProgram& text = textRenderer->getGlyphProgram();
    if (text.getProgramId() != 0)
        names.programs.push_back(text.getProgramId());
    if (text.getVertexArray() != 0)
        names.vertexArrays.push_back(text.getVertexArray());
    if (text.getVertexBuffer() != 0)
        names.buffers.push_back(text.getVertexBuffer());
    if (measureLine) {
        if (measureLine->getProgramId() != 0)
            names.programs.push_back(measureLine->getProgramId());
        if (measureLine->getVertexArray() != 0)
            names.vertexArrays.push_back(measureLine->getVertexArray());
        if (measureLine->getVertexBuffer() != 0)
            names.buffers.push_back(measureLine->getVertexBuffer());
    }
    return names;
}

void tovikRender2D::setAcquisition(tovikAcquisition* volume)
{
    acquisition = volume;
    if (volume == nullptr)
        return;
    int dims[3];
    double spacing[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        dims[i] = volume->getDimensions(i);
        spacing[i] = volume->getPixelSpacing(i);
    }
    scaleFactors = geometry::scaleFactors(dims, spacing);
}

vmath::Vector3f tovikRender2D::voxelHalfSize() const
{
    int dims[3];
    double spacing[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        dims[i] = acquisition->getDimensions(i);
        spacing[i] = acquisition->getPixelSpacing(i);
    }
    return geometry::voxelHalfSize(dims, spacing);
}

int tovikRender2D::dimensionOfPlaneAxis() const
{
    const std::uint16_t axis = plane == 0 ? 2 : plane == 1 ? 0 : 1;
    return acquisition->getDimensions(axis);
}

void tovikRender2D::initialize()
{
    // A second initialisation (a context made again, a view rebuilt) first
    // lets go of what the first one made.
    release();
    struct Stage {
        std::unique_ptr<tovikShaderProgram>* program;
        const char *vertex, *fragment;
    };
    const Stage stages[] = {{&sliceProgram, ":/simple_vert", ":/slicing_frag"},
                            {&cursorProgram, ":/cursor_vert", ":/cursor_frag"},
                            {&lineProgram, ":/line_vert", ":/line_frag"},
                            {&curveProgram, ":/cv_vert", ":/cv_frag"}};
    tovikShader vertexShader, fragmentShader;
    for (const Stage& stage : stages) {
        const GLuint v = vertexShader.compileFromResource(GL_VERTEX_SHADER, stage.vertex);
        const GLuint f = fragmentShader.compileFromResource(GL_FRAGMENT_SHADER, stage.fragment);
        stage.program->reset(new tovikShaderProgram);
        (*stage.program)->addShader(v);
        (*stage.program)->addShader(f);
        (*stage.program)->link();
    }
    createBuffers();
    textRenderer->initialize();
    setupLabels();

    sliceCount = static_cast<float>(dimensionOfPlaneAxis());
    // The slice holding the volume's centre, where the shared cursor's
    // origin lies.
    slice = geometry::centreSlice(dimensionOfPlaneAxis());
    updateLabels();
    const float d = 0.70710677f, marker = 0.14142136f;
    if (plane == 0) {
        planeLineColor = vmath::Vector4f(1, 0, 1, 1);
        planeLinePoints[0] = vmath::Vector3f(-1, 0, 0);
        planeLinePoints[1] = vmath::Vector3f(1, 0, 0);
        planeLinePoints[3] = vmath::Vector3f(0, marker, 0);
    } else if (plane == 1) {
        planeLineColor = vmath::Vector4f(0, 1, 1, 1);
        planeLinePoints[0] = vmath::Vector3f(-d, d, 0);
        planeLinePoints[1] = vmath::Vector3f(d, -d, 0);
        planeLinePoints[3] = vmath::Vector3f(marker, marker, 0);
    } else {
        planeLineColor = vmath::Vector4f(0, 0, 1, 1);
        planeLinePoints[0] = vmath::Vector3f(-1, 0, 0);
        planeLinePoints[1] = vmath::Vector3f(1, 0, 0);
        planeLinePoints[3] = vmath::Vector3f(0, marker, 0);
    }
    planeLinePoints[2] = vmath::Vector3f(0, 0, 0);
    uploadPlaneLine();
    uploadCursorMarker();

    // Every 2D view that initialises resets the shared cutting plane.
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0);
    tovikControl::clippingPlaneNormal = vmath::Vector3f(-4.3711399e-05f, -0.70710677f, 0.70710677f);

    mouseState = false;
    measurePoints.clear();
    measureText.clear();
    mousePosition[0] = mousePosition[1] = 0;
    previousMousePosition[0] = previousMousePosition[1] = 0;

    const float colour[4] = {0.8f, 2.0f, 0.0f, 1.0f};
    measureLine.reset(new tovikPrimitive);
    measureLine->createLine(vmath::Vector3f(1, 0, 0), vmath::Vector3f(0, 0, 0), colour);
    measureLine->initialize();
}

void tovikRender2D::createBuffers()
{
    bufferOwner.recordCurrent();
    glGenVertexArrays(1, &quadArray);
    glGenBuffers(1, &quadBuffer);
    glGenBuffers(1, &quadIndexBuffer);
    glGenVertexArrays(1, &cursorArray);
    glGenBuffers(1, &cursorBuffer);
    glGenBuffers(1, &cursorIndexBuffer);
    glGenVertexArrays(1, &planeLineArray);
    glGenBuffers(1, &planeLineBuffer);
    glGenBuffers(1, &planeLineIndexBuffer);
    glGenVertexArrays(1, &curveArray);
    glGenBuffers(1, &curveBuffer);
    // Bound once, every name is an object from here on, drawn yet or not.
    for (GLuint array : {quadArray, cursorArray, planeLineArray, curveArray})
        glBindVertexArray(array);
    glBindVertexArray(0);
    for (GLuint buffer : {quadBuffer, quadIndexBuffer, cursorBuffer, cursorIndexBuffer, planeLineBuffer,
                          planeLineIndexBuffer, curveBuffer})
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void tovikRender2D::uploadPlaneLine()
{
    glBindVertexArray(planeLineArray);
    glBindBuffer(GL_ARRAY_BUFFER, planeLineBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof planeLinePoints, planeLinePoints, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    const GLushort indices[4] = {0, 1, 2, 3};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, planeLineIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void tovikRender2D::uploadCursorMarker()
{
    glBindVertexArray(cursorArray);
    glBindBuffer(GL_ARRAY_BUFFER, cursorBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof cursorVertices, cursorVertices, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    const GLushort indices[24] = {0, 2, 1, 2, 3, 1, 5, 7, 4, 7, 6, 4, 11, 10, 9, 10, 8, 9, 12, 14, 15, 15, 13, 12};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cursorIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void tovikRender2D::applyViewport()
{
    const std::array<int, 4> v = geometry::squareViewport(windowWidth, windowHeight);
    for (int i = 0; i < 4; ++i)
        viewport[i] = v[i];
    glViewport(v[0], v[1], v[2], v[3]);
}

void tovikRender2D::resize(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    applyViewport();
    projectionMatrix = vmath::Matrix4f();
    projectionMatrix.data[10] = -1.0f;
    textRenderer->resize(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    updateLabels();
}

void tovikRender2D::setSlice(int value)
{
    slice = value;
    updateLabels();
}

void tovikRender2D::setVoxelOrder(int value)
{
    const bool changed = value != voxelOrder;
    voxelOrder = value;
    tovikControl::voxelOrder = static_cast<std::uint32_t>(value);
    if (changed)
        updateLabels();
}

void tovikRender2D::setCursorPosition(int x, int y)
{
    previousMousePosition[0] = mousePosition[0];
    previousMousePosition[1] = mousePosition[1];
    mousePosition[0] = x;
    mousePosition[1] = y;
}

void tovikRender2D::setMouseState(bool state)
{
    mouseState = state;
    tovikControl::cursorVisible = state;
}

void tovikRender2D::setupLabels()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    tovikTextRenderer& t = *textRenderer;
    // The items of an earlier set-up go: indices are fixed.
    while (t.getTextCount() > 0)
        t.removeText(0);
    t.setFontSize(15, 6);
    const tovikAcquisition* a = acquisition;
    auto add = [&t](const std::string& text, float r, float g, float b) {
        t.addText(text.c_str());
        t.setTextColor(r, g, b, 1.0f, -1);
    };
    add("Im: 0/0", 0, 1, 0);
    t.setTextPosition(20, 5, -1);
    add("", 1, 1, 0);
    add("", 1, 1, 0);
    const std::uint16_t axis = plane == 0 ? 2 : plane == 1 ? 0 : 1;
    add(format("Slab: %.3fmm", a ? a->getPixelSpacing(axis) : 0.0), 1, 1, 1);
    add(a ? a->getInstitutionName() : "", 1, 1, 1);
    t.setTextPosition(20, 0, -1);
    t.alignTextRight(-1, 0);
    add(a ? a->getManufacturerModelName() : "", 1, 1, 1);
    t.setTextPosition(35, 0, -1);
    t.alignTextRight(-1, 5);
    add(a ? a->getSeriesDescription() : "", 1, 1, 1);
    t.setTextPosition(35, 5, -1);
    add("ID: " + (a ? a->getPatientID() : std::string()), 1, 1, 1);
    add("Birth: " + (a ? a->getPatientBirthDate() : std::string()), 1, 1, 1);
    add("Study: " + (a ? a->getStudyDescription() : std::string()), 1, 1, 1);
    t.setTextPosition(5, 5, -1);
    add(kViewNames[plane >= 0 && plane < 3 ? plane : 0], 1, 1, 1);
    t.setTextPosition(5, 0, -1);
    t.alignTextRight(-1, 5);
    add("WL:", 1, 1, 0);
    t.setTextPosition(50, 5, -1);
    add("WW:", 1, 1, 0);
    t.setTextPosition(65, 5, -1);
}

void tovikRender2D::updateLabels()
{
    tovikTextRenderer& t = *textRenderer;
    if (t.getTextCount() < 13 || acquisition == nullptr)
        return;
    const int p = plane >= 0 && plane < 3 ? plane : 0;
    char text[64];
    std::snprintf(text, sizeof text, "Im: %i/%i %s", slice, dimensionOfPlaneAxis(), kPlaneNames[p]);
    t.setText(text, 0);
    const bool sagittal = plane == 1;
    t.setText(sagittal ? "A" : voxelOrder == 1 ? "L" : "R", 1);
    t.setText(sagittal ? "P" : voxelOrder == 1 ? "R" : "L", 2);
    if (tovikControl::cortexMode) {
        t.setText(format("Std: %.2f", tovikControl::displayStd).c_str(), 11);
        t.setText(format("Mean: %.2f", tovikControl::displayMean).c_str(), 12);
    } else {
        t.setText(formatInt("WL: %d", static_cast<int>(tovikControl::displayStd)).c_str(), 11);
        t.setText(formatInt("WW: %d", static_cast<int>(tovikControl::displayMean)).c_str(), 12);
    }
    const std::uint16_t h = static_cast<std::uint16_t>(windowHeight), w = static_cast<std::uint16_t>(windowWidth);
    t.setTextPosition(static_cast<std::uint16_t>(h / 2), 5, 1);
    t.setTextPosition(static_cast<std::uint16_t>(h / 2), static_cast<std::uint16_t>(w - 10), 2);
    t.setTextPosition(static_cast<std::uint16_t>(h - 20), 5, 3);
    t.setTextPosition(static_cast<std::uint16_t>(h - 35), 5, 7);
    t.alignTextRight(7, 5);
    t.setTextPosition(static_cast<std::uint16_t>(h - 20), 5, 8);
    t.alignTextRight(8, 5);
}

void tovikRender2D::render()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyViewport();
    modelViewMatrix = translationMatrix * rotationMatrix * scaleMatrix;
    mvpMatrix = projectionMatrix * modelViewMatrix;
    // The cursor and the cutting plane may move the slice: both are settled
    // before the slice is drawn, so that one frame shows the slice, the
    // cross and the label of the same cursor.
    const bool cursorShown = tovikControl::cursorVisible;
    const vmath::Vector3f cursorPoint = cursorShown ? updateCursor() : vmath::Vector3f();
    const bool planeShown = tovikControl::markPointsMode;
    if (planeShown)
        updatePlaneLine();
    glDisable(GL_CULL_FACE);
    const bool used = sliceProgram && sliceProgram->use();
    tovikTextureManager& textures = tovikTextureManager::instance();
    const short id = static_cast<short>(acquisition->id);
    const GLuint program = sliceProgram ? sliceProgram->getProgramId() : 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_1D, textures.getTransferFunctionTexture(id, 1));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, textures.getVolumeTexture(id, 0));
    if (used) {
        glUniform1i(glGetUniformLocation(program, "transferfunction"), 0);
        glUniform1i(glGetUniformLocation(program, "volumetexture"), 1);
    }
    updateSliceQuad();
    if (used) {
        sliceProgram->use();
        glUniformMatrix4fv(glGetUniformLocation(program, "mvp_matrix"), 1, GL_FALSE, mvpMatrix.data);
        glUniform4f(glGetUniformLocation(program, "scaleFactors"), scaleFactors.x, scaleFactors.y, scaleFactors.z,
                    scaleFactors.w);
        drawSliceQuad();
        sliceProgram->unuse();
    }

    std::vector<vmath::Vector2<float>> curve = plane == 0 ? tovikControl::cropCurvePlane0
        : plane == 2                                      ? tovikControl::cropCurvePlane1
                                                          : tovikControl::cropCurvePlane2;
    if (plane != 1 && voxelOrder == 1)
        for (auto& point : curve)
            point.x = -point.x;
    if (tovikControl::registrationTabIndex != 0)
        curve.clear();
    if (tovikControl::showCropLine)
        drawCurve(curve);
    if (cursorShown)
        drawCursorMarker(cursorPoint);
    if (planeShown)
        drawPlaneLine();
    drawLabels();
    updateLabels();
    if (tovikControl::measureLineVisible)
        drawMeasureLine();
}

void tovikRender2D::updateSliceQuad()
{
    const bool registered = tovikControl::registrationDone;
    const bool reference
        = registered && acquisition->id == static_cast<std::uint16_t>(tovikControl::referenceAcquisitionId);
    const bool floating
        = registered && acquisition->id == static_cast<std::uint16_t>(tovikControl::floatingAcquisitionId);
    const int n = static_cast<int>(sliceCount);
    if (reference)
        tovikControl::cursor2DPoint
            = mapped(tovikControl::sliceMatrix2D,
                     vmath::Vector3f(tovikControl::sliceCoordZ, tovikControl::sliceCoordY, tovikControl::sliceCoordX));

    geometry::SliceQuad quad = geometry::sliceQuad(plane, voxelOrder, slice, n, scaleFactors);
    if (reference) {
        // The oblique section of this (reference) volume that matches the
        // floating volume's slice, under the shared scale.
        scaleFactors.x = tovikControl::sliceTexScale[0];
        scaleFactors.y = tovikControl::sliceTexScale[1];
        scaleFactors.z = tovikControl::sliceTexScale[2];
        const geometry::SliceQuad scaled = geometry::sliceQuad(plane, voxelOrder, slice, n, scaleFactors);
        for (int i = 0; i < 4; ++i) {
            quad.positions[i] = scaled.positions[i];
            vmath::Vector3f t = scaled.texCoords[i];
            if (plane == 0)
                t.z = tovikControl::sliceCoordX;
            else if (plane == 1)
                t.x = voxelOrder == 1 ? 1.0f - tovikControl::sliceCoordZ : tovikControl::sliceCoordZ;
            else
                t.y = 1.0f - tovikControl::sliceCoordY;
            quad.texCoords[i] = mapped(tovikControl::sliceMatrix2D, t);
        }
    }
    for (int i = 0; i < 4; ++i) {
        quadVertices[i] = quad.positions[i];
        quadTexCoords[i] = quad.texCoords[i];
    }
    uploadSliceQuad();
    tovikControl::lastSlicePlane = plane;

    if (reference) {
        const vmath::Vector3f& p = tovikControl::cursor2DPoint;
        const float component = plane == 1 ? p.x : plane == 2 ? p.y : p.z;
        // The slice (from 1) holding that texture coordinate.
        slice = std::max(1, geometry::checkedSlice(std::floor(static_cast<double>(component) * n) + 1.0, n));
        updateLabels();
    }
    if (floating) {
        const float t = geometry::sliceTexCoord(slice, n);
        const std::uint16_t number = static_cast<std::uint16_t>(slice);
        if (plane == 0) {
            tovikControl::sliceCoordX = t;
            tovikControl::sliceVoxelX = number;
        } else if (plane == 2) {
            tovikControl::sliceCoordY = t;
            tovikControl::sliceVoxelY = number;
        } else {
            tovikControl::sliceCoordZ = t;
            tovikControl::sliceVoxelZ = number;
        }
    }
    if (plane == 0)
        tovikControl::slicePlane0Position = slice;
    else if (plane == 2)
        tovikControl::slicePlane2Position = slice;
    else
        // Numbered as radiological order numbers the same voxel.
        tovikControl::slicePlane1Position = voxelOrder == 1 ? acquisition->getDimensions(0) + 1 - slice : slice;
    if (plane >= 0 && plane < 3)
        tovikControl::sliceIndices[plane] = slice;
}

void tovikRender2D::uploadSliceQuad()
{
    float interleaved[24];
    for (int i = 0; i < 4; ++i) {
        interleaved[i * 6 + 0] = quadVertices[i].x;
        interleaved[i * 6 + 1] = quadVertices[i].y;
        interleaved[i * 6 + 2] = quadVertices[i].z;
        interleaved[i * 6 + 3] = quadTexCoords[i].x;
        interleaved[i * 6 + 4] = quadTexCoords[i].y;
        interleaved[i * 6 + 5] = quadTexCoords[i].z;
    }
    glBindVertexArray(quadArray);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    if (quadFirstUpload) {
        quadFirstUpload = false;
        glBufferData(GL_ARRAY_BUFFER, sizeof interleaved, interleaved, GL_DYNAMIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        const GLushort indices[4] = {0, 1, 2, 3};
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof interleaved, interleaved);
    }
    glBindVertexArray(0);
}

void tovikRender2D::drawSliceQuad()
{
    glBindVertexArray(quadArray);
    glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

void tovikRender2D::drawCurve(const std::vector<vmath::Vector2<float>>& points)
{
    if (points.empty())
        return;
    drawCurvePrimitive(geometry::orderCurve(points), plane == 0 ? GL_LINE_LOOP : GL_LINE_STRIP);
}

void tovikRender2D::drawCurvePoints(const std::vector<vmath::Vector2<float>>& points)
{
    if (points.empty())
        return;
    glDisable(GL_PROGRAM_POINT_SIZE);
    glPointSize(5.0f);
    drawCurvePrimitive(points, GL_POINTS);
    glPointSize(1.0f);
    glEnable(GL_PROGRAM_POINT_SIZE);
}

void tovikRender2D::drawCurvePrimitive(const std::vector<vmath::Vector2<float>>& points, GLenum mode)
{
    if (!curveProgram || !curveProgram->use())
        return;
    std::vector<float> flat;
    for (const auto& p : points) {
        flat.push_back(p.x);
        flat.push_back(p.y);
    }
    glBindVertexArray(curveArray);
    glBindBuffer(GL_ARRAY_BUFFER, curveBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(float)), flat.data(), GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(mode, 0, static_cast<GLsizei>(points.size()));
    glBindVertexArray(0);
    curveProgram->unuse();
}

vmath::Vector3f tovikRender2D::pointerInPlane(const int position[2]) const
{
    const vmath::Vector2<float> w = geometry::pixelCentre(position[0], position[1], windowHeight);
    return unprojectPoint(w.x, w.y, 1.0f, mvpMatrix, viewport);
}

vmath::Vector3f tovikRender2D::updateCursor()
{
    const vmath::Vector3f vs = voxelHalfSize();
    tovikControl::cursorVisible = true;
    vmath::Vector3f point;
    const vmath::Vector3f shared(tovikControl::cursorPosition[0], tovikControl::cursorPosition[1],
                                 tovikControl::cursorPosition[2]);
    auto follow = [&]() {
        const geometry::SharedCursor f = geometry::followSharedCursor(plane, tovikControl::voxelOrder, shared,
                                                                      scaleFactors, vs, dimensionOfPlaneAxis());
        slice = f.slice;
        updateLabels();
        return f.marker;
    };
    if (tovikControl::cursorOnSurface) {
        point = follow();
    } else {
        const vmath::Vector3f pointer = pointerInPlane(mousePosition);
        const bool reference = tovikControl::registrationDone
            && acquisition->id == static_cast<std::uint16_t>(tovikControl::referenceAcquisitionId);
        if (tovikControl::focusedView2DIndex == plane + 1 && !reference) {
            const geometry::PointerCursor c
                = geometry::cursorFromPointer(plane, tovikControl::voxelOrder, slice, scaleFactors, vs, pointer);
            tovikControl::cursorPosition[0] = c.cursor.x;
            tovikControl::cursorPosition[1] = c.cursor.y;
            tovikControl::cursorPosition[2] = c.cursor.z;
            tovikControl::sliceVoxelX = static_cast<std::uint16_t>(c.sliceVoxelX);
            tovikControl::sliceVoxelY = static_cast<std::uint16_t>(c.sliceVoxelY);
            tovikControl::sliceVoxelZ = static_cast<std::uint16_t>(c.sliceVoxelZ);
            point = c.marker;
        } else {
            point = follow();
        }
    }
    currentPoint = point;
    return point;
}

void tovikRender2D::drawCursorMarker(const vmath::Vector3f& point)
{
    const float d = 0.009f, a = 0.08f, b = 0.12f, cx = point.x, cy = point.y;
    const float xy[16][2]
        = {{cx - d, cy + a}, {cx - d, cy + b}, {cx + d, cy + a}, {cx + d, cy + b}, {cx - d, cy - a}, {cx - d, cy - b},
           {cx + d, cy - a}, {cx + d, cy - b}, {cx - a, cy - d}, {cx - b, cy - d}, {cx - a, cy + d}, {cx - b, cy + d},
           {cx + a, cy - d}, {cx + b, cy - d}, {cx + a, cy + d}, {cx + b, cy + d}};
    for (int i = 0; i < 16; ++i)
        cursorVertices[i] = vmath::Vector3f(xy[i][0], xy[i][1], -1.0f);
    if (!cursorProgram || !cursorProgram->use())
        return;
    const GLuint program = cursorProgram->getProgramId();
    glUniformMatrix4fv(glGetUniformLocation(program, "mvp_matrix"), 1, GL_FALSE, mvpMatrix.data);
    glUniform2f(glGetUniformLocation(program, "centre"), cx, cy);
    glBindVertexArray(cursorArray);
    glBindBuffer(GL_ARRAY_BUFFER, cursorBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof cursorVertices, cursorVertices);
    glDrawElements(GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
    cursorProgram->unuse();
}

void tovikRender2D::updatePlaneLine()
{
    const vmath::Vector3f vs = voxelHalfSize();
    const vmath::Vector3f b = pointerInPlane(mousePosition);
    const vmath::Vector3f a = pointerInPlane(previousMousePosition);
    const int order = static_cast<int>(tovikControl::voxelOrder);
    vmath::Vector3f& q = tovikControl::clippingPlanePoint;
    vmath::Vector3f& n = tovikControl::clippingPlaneNormal;
    const bool reference = tovikControl::registrationDone
        && acquisition->id == static_cast<std::uint16_t>(tovikControl::referenceAcquisitionId);
    vmath::Vector2<float> p;
    float l = 0, m = 0;
    if (tovikControl::focusedView2DIndex == plane + 1 && !reference) {
        const bool moved = std::abs(mousePosition[0] - previousMousePosition[0]) > 2
            || std::abs(mousePosition[1] - previousMousePosition[1]) > 2;
        if (tovikControl::markPoint1Set && moved) {
            if (tovikControl::windowLevelChanged) {
                vmath::Vector3f cursor(tovikControl::cursorPosition[0], tovikControl::cursorPosition[1],
                                       tovikControl::cursorPosition[2]);
                if (geometry::rotatePlane(plane, order, slice, scaleFactors, vs, a, b, q, n, cursor)) {
                    for (int i = 0; i < 3; ++i)
                        tovikControl::cursorPosition[i] = (&cursor.x)[i];
                    geometry::planeInView(plane, order, q, n, p, l, m);
                    const auto line = geometry::planeLine(p, l, m);
                    for (int i = 0; i < 4; ++i)
                        planeLinePoints[i] = line[i];
                }
            }
        } else if (tovikControl::markPoint2Set && tovikControl::windowLevelChanged) {
            if (!(a.x == b.x && a.y == b.y && a.z == b.z)) {
                q = geometry::movedPlanePoint(plane, order, slice, scaleFactors, vs, b);
                geometry::planeInView(plane, order, q, n, p, l, m);
                const auto line = geometry::planeLine(vmath::Vector2<float>(b.x, b.y), l, m);
                for (int i = 0; i < 4; ++i)
                    planeLinePoints[i] = line[i];
                for (int i = 0; i < 3; ++i)
                    tovikControl::cursorPosition[i] = (&q.x)[i];
            }
        }
    } else {
        slice = geometry::planeFollowSlice(plane, order, q, scaleFactors, vs, dimensionOfPlaneAxis());
        updateLabels();
        geometry::planeInView(plane, order, q, n, p, l, m);
        const auto line = geometry::planeLine(p, l, m);
        for (int i = 0; i < 4; ++i)
            planeLinePoints[i] = line[i];
    }
}

void tovikRender2D::drawPlaneLine()
{
    if (!lineProgram || !lineProgram->use())
        return;
    const GLuint program = lineProgram->getProgramId();
    glUniformMatrix4fv(glGetUniformLocation(program, "mvp_matrix"), 1, GL_FALSE, mvpMatrix.data);
    glBindBuffer(GL_ARRAY_BUFFER, planeLineBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof planeLinePoints, planeLinePoints);
    glBindVertexArray(planeLineArray);
    glUniform4f(glGetUniformLocation(program, "color"), planeLineColor.x, planeLineColor.y, planeLineColor.z,
                planeLineColor.w);
    glDrawElements(GL_LINES, 4, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
    lineProgram->unuse();
}

void tovikRender2D::drawLabels()
{
    glEnable(GL_BLEND);
    glViewport(0, 0, windowWidth, windowHeight);
    textRenderer->render();
    glDisable(GL_BLEND);
}

vmath::Vector3f tovikRender2D::unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                                              const int viewportIn[4])
{
    return geometry::unprojectPoint(x, y, depth, m, viewportIn);
}

vmath::Vector3f tovikRender2D::projectPoint(const vmath::Vector3f& p, const vmath::Matrix4f& modelView,
                                            const vmath::Matrix4f& projection)
{
    return geometry::projectPoint(p, modelView, projection);
}

void tovikRender2D::pickVoxel(int x, int y)
{
    const float* c = tovikControl::cursorPosition;
    vmath::Vector3f p(c[0], -c[1], c[2]);
    if (tovikControl::voxelOrder == 1)
        p.x = -p.x;
    vmath::Matrix4f projection = projectionMatrix;
    projection.data[10] = -projection.data[10];
    const vmath::Vector3f o = projectPoint(p, modelViewMatrix, projection);
    double h = o.x, v = o.y;
    if (plane == 1) {
        // The sagittal view draws the cursor at (c.y, c.z): undo the y
        // negation made for the axial view, or the pick lands mirrored.
        h = -o.y;
        v = o.z;
    } else if (plane == 2) {
        v = o.z;
    }
    // The widget pixel (y down) that holds that window position.
    const double X = (h * 0.5 + 0.5) * viewport[2] + viewport[0];
    const double Y = windowHeight - (viewport[1] + (v * 0.5 + 0.5) * viewport[3]);
    previousMousePosition[0] = static_cast<int>(std::floor(X));
    previousMousePosition[1] = static_cast<int>(std::floor(Y));
    mousePosition[0] = x;
    mousePosition[1] = y;
}

void tovikRender2D::addMeasurePoint(const QList<vmath::Vector3f>& points, const QString& text)
{
    measureText = text;
    // An empty list ends the measurement.
    if (points.isEmpty()) {
        measurePoints.clear();
        return;
    }
    if (points.size() == 1)
        measurePoints.clear();
    measurePoints.append(currentPoint);
}

double tovikRender2D::getMeasureDistance() const
{
    if (measurePoints.isEmpty() || acquisition == nullptr)
        return 0.0;
    int dims[3];
    double spacing[3];
    for (std::uint16_t i = 0; i < 3; ++i) {
        dims[i] = acquisition->getDimensions(i);
        spacing[i] = acquisition->getPixelSpacing(i);
    }
    const vmath::Vector3f& to = measurePoints.size() == 1 ? currentPoint : measurePoints.last();
    return geometry::physicalDistance(measurePoints.first(), to, geometry::largestExtent(dims, spacing));
}

void tovikRender2D::drawMeasureLine()
{
    applyViewport();
    vmath::Vector3f from, to;
    float colour[4];
    if (measurePoints.size() == 1) {
        from = measurePoints[0];
        to = currentPoint;
        const float c[4] = {0.8f, 0.2f, 0.0f, 1.0f};
        std::copy(c, c + 4, colour);
    } else if (measurePoints.size() == 2) {
        from = measurePoints.first();
        to = measurePoints.last();
        const float c[4] = {1.0f, 0.3f, 0.0f, 1.0f};
        std::copy(c, c + 4, colour);
    } else {
        return;
    }
    measureLine->createLine(from, to, colour);
    measureLine->updateBuffers();
    measureLine->useProgram();
    measureLine->setMatrices(projectionMatrix, modelViewMatrix);
    measureLine->draw(tovikPrimitive::Lines);
    measureLine->unuseProgram();
}
