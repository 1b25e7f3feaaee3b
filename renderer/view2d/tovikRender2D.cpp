/*
 * Draws one plane of a study as a textured quad and lays the crop curve, cursor cross,
 * cutting-plane line, labels and measuring line over it. render builds the matrices first, lets
 * the cursor and the plane line move the slice, and only then builds the quad. Views share the
 * cursor, crop curves, window and registration coordinates through tovikControl, and write their
 * slice back there. An acquisition must be set and initialize run before the first frame; release
 * undoes initialize, which may then run again.
 */
#include "tovikRender2D.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikGLNames.h"
#include "tovikPrimitive.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikShaderProgramCache.h"
#include "tovikShaderStages.h"
#include "tovikSliceGeometry.h"
#include "tovikSliceSteps.h"
#include "tovikTextItem.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace geometry = tovikSliceGeometry;

namespace {
// Text beyond 63 characters is cut off. The pattern must take a double: passing it one with %d is
// undefined, which is why whole numbers go through formatInt.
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

// What the samples of `a` stand for, when they are not the values
// themselves (a float map spread over the 16-bit range, a shifted series).
std::string valueMapText(const tovikAcquisition* a)
{
    // An empty text adds no line to the view, but it still takes its place among the labels.
    if (a == nullptr || a->samplesAreValues())
        return std::string();
    char text[96];
    // The sign is printed apart from the number, so a slope of 1 and an offset of -1024 read
    // "Value = sample x 1 - 1024" and not "+ -1024".
    std::snprintf(text, sizeof text, "Value = sample x %.6g %c %.6g", a->getValueSlope(),
                  a->getValueOffset() < 0.0 ? '-' : '+', std::fabs(a->getValueOffset()));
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

tovikRender2D::tovikRender2D() = default;

tovikRender2D::~tovikRender2D()
{
    release();
}

// Lets go of the base class's GL objects and then of this class's own. bufferOwner goes along with
// the names because a vertex array is valid only in the context that made it; createBuffers
// records that context.
void tovikRender2D::release()
{
    tovikRenderSlice::release();
    curveProgram.reset();
    tovikGLNames::release(bufferOwner, {&curveArray}, {&curveBuffer});
    measureLine.reset();
}

// Adds this class's objects to the base class's list. Names that are still 0 are left out, so the
// list can be asked for before initialize or after release.
tovikRender2D::GLNames tovikRender2D::getGLNames() const
{
    GLNames names = tovikRenderSlice::getGLNames();
    if (curveProgram && curveProgram->getProgramId() != 0)
        names.programs.push_back(curveProgram->getProgramId());
    if (curveArray != 0)
        names.vertexArrays.push_back(curveArray);
    if (curveBuffer != 0)
        names.buffers.push_back(curveBuffer);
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

// Clearing the acquisition keeps the old scale factors. Setting one replaces them, including any
// that a registration put there (useSharedSliceScale).
void tovikRender2D::setAcquisition(tovikAcquisition* volume)
{
    acquisition = volume;
    if (volume == nullptr)
        return;
    scaleFactors = volume->cursorFrame().scaleFactors();
}

void tovikRender2D::linkStudyPrograms()
{
    // The programs of a slice view's first frame: the slice's (createPrograms)
    // and the text's; the tools' programs wait for their first use.
    for (const tovikProgramStages* stages : {&tovikShaderStages::kSlice, &tovikShaderStages::kText})
        tovikShaderProgramCache::program(*stages, true);
}

void tovikRender2D::initialize()
{
    // A second initialisation (a context made again, a view rebuilt) first
    // lets go of what the first one made.
    release();
    createPrograms(tovikShaderStages::kSlice, &curveProgram, &tovikShaderStages::kCurve);
    createBuffers();
    m_textRenderer->initialize();
    setupLabels();

    // The count is stored as a float but always holds a whole number; updateSliceQuad casts it
    // back.
    m_sliceCount = static_cast<float>(dimensionOfPlaneAxis());
    // The slice holding the volume's centre, where the shared cursor's
    // origin lies.
    m_slice = geometry::centreSlice(dimensionOfPlaneAxis());
    // Needs both the labels made by setupLabels and the slice set just above: with fewer than 13
    // texts it would return without printing anything.
    updateLabels();
    createOverlay();

    // The member is set directly and not through setMouseState, which would also hide the cursor
    // shared with the other views.
    mouseState = false;
    measurePoints.clear();
    measureText.clear();
    m_mousePosition[0] = m_mousePosition[1] = 0;
    m_previousMousePosition[0] = m_previousMousePosition[1] = 0;

    const float colour[4] = {0.8f, 2.0f, 0.0f, 1.0f};
    // The end points are only a start: drawMeasureLine gives the line its real points and colour
    // before each draw.
    measureLine.reset(new tovikPrimitive);
    measureLine->createLine(vmath::Vector3f(1, 0, 0), vmath::Vector3f(0, 0, 0), colour);
    measureLine->initialize();
}

// The context the buffers belong to must be current, as it is recorded here for their release.
void tovikRender2D::createBuffers()
{
    bufferOwner.recordCurrent();
    glGenVertexArrays(1, &curveArray);
    glGenBuffers(1, &curveBuffer);
    // Bound once, both names are objects from here on, drawn yet or not.
    glBindVertexArray(curveArray);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, curveBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void tovikRender2D::resize(int width, int height)
{
    resizeView(width, height);
    applyViewport();
    updateLabels();
}

// Slices are numbered from 1. The label is rewritten at once, while the quad follows with the next
// frame.
void tovikRender2D::setSlice(int value)
{
    m_slice = value;
    updateLabels();
}

void tovikRender2D::setCursorPosition(int x, int y)
{
    setPointer(x, y);
}

// The second flag is shared: render of any slice view reads it to decide whether to move and draw
// the cross.
void tovikRender2D::setMouseState(bool state)
{
    mouseState = state;
    tovikControl::cursorVisible = state;
}

// updateLabels rewrites texts 11 and 12 by their index, so WL and WW must stay the first two texts
// added after those of tovikSliceSteps::setupLabels. A new label belongs at the end.
void tovikRender2D::setupLabels()
{
    tovikTextRenderer& t = *m_textRenderer;
    tovikSliceSteps::setupLabels(t, acquisition, m_plane);
    t.addText("WL:");
    t.setTextColor(1, 1, 0, 1.0f, -1);
    t.setTextPosition(50, 5, -1);
    t.addText("WW:");
    t.setTextColor(1, 1, 0, 1.0f, -1);
    t.setTextPosition(65, 5, -1);
    t.addText(valueMapText(acquisition).c_str());
    t.setTextColor(1, 1, 0, 1.0f, -1);
    t.setTextPosition(80, 5, -1);
}

// A snapshot of the shared values the window/level lines depend on, flags and study id included as
// floats so that one vector comparison finds a change. render compares it with the one
// updateLabels stored; a value newly printed there has to be added here, or the lines would lag a
// frame behind.
std::vector<float> tovikRender2D::shownDisplayState() const
{
    const float* s = tovikControl::tissueDisplay;
    return {tovikControl::displayStd,
            tovikControl::displayMean,
            tovikControl::cortexMode ? 1.0f : 0.0f,
            tovikControl::windowRampDrawn ? 1.0f : 0.0f,
            static_cast<float>(tovikControl::tissueDisplayStudy),
            s[0],
            s[1],
            s[2],
            s[3]};
}

void tovikRender2D::updateLabels()
{
    tovikTextRenderer& t = *m_textRenderer;
    // Fewer than 13 texts means setupLabels has not run yet, and setting texts 11 and 12 would
    // reach past the end.
    if (t.getTextCount() < 13 || acquisition == nullptr)
        return;
    m_printedDisplayState = shownDisplayState();
    tovikSliceSteps::updateLabels(t, m_plane, m_slice, dimensionOfPlaneAxis(), m_voxelOrder, m_windowWidth,
                                  m_windowHeight);
    // Both numbers are the study's own values; whole numbers where the
    // samples are the values, four digits where they stand for others.
    const bool whole = acquisition->samplesAreValues();
    // The pattern and the argument must change together: whole takes a %d pattern and an int,
    // otherwise a %g pattern and a double. The cast drops the fraction, so 40.7 prints as 40.
    auto value = [whole](const char* label, double v) {
        return whole ? formatInt(label, static_cast<int>(v)) : format(label, v);
    };
    // The tissue values belong to one study. A view of another study goes on to the branches below
    // even in cortex mode.
    if (tovikControl::cortexMode && tovikControl::tissueDisplayStudy == acquisition->id) {
        const float* s = tovikControl::tissueDisplay;
        char text[96];
        const char* pattern = whole ? "%s mean: %.2f Std: %.2f" : "%s mean: %.4g Std: %.4g";
        std::snprintf(text, sizeof text, pattern, "GM", double(s[0]), double(s[1]));
        t.setText(text, 11);
        std::snprintf(text, sizeof text, pattern, "WM", double(s[2]), double(s[3]));
        t.setText(text, 12);
    } else if (tovikControl::windowRampDrawn) {
        t.setText(value(whole ? "WL: %d" : "WL: %.4g", tovikControl::displayStd).c_str(), 11);
        t.setText(value(whole ? "WW: %d" : "WW: %.4g", tovikControl::displayMean).c_str(), 12);
    } else {
        // A preset or an edited curve is drawn: no window and level to print.
        t.setText("Transfer function", 11);
        t.setText("WL/WW: right drag", 12);
    }
}

// Draws one frame. The order matters: matrices, cursor and plane steps, slice, then the overlays,
// which lie on top because they come later.
void tovikRender2D::render()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyViewport();
    // Read from the right: a point is scaled, then turned, then moved, so a pan keeps its length
    // and direction whatever the zoom and rotation.
    m_modelViewMatrix = m_translationMatrix * m_rotationMatrix * m_scaleMatrix;
    m_mvpMatrix = m_projectionMatrix * m_modelViewMatrix;
    // The cursor and the cutting plane may move the slice: both are settled
    // before the slice is drawn, so that one frame shows the slice, the
    // cross and the label of the same cursor.
    const bool cursorShown = tovikControl::cursorVisible;
    const vmath::Vector3f cursorPoint = cursorShown ? updateCursor() : vmath::Vector3f();
    const bool planeShown = tovikControl::markPointsMode;
    if (planeShown) {
        updatePlaneLine();
        // Tells drawDragLine, further down in this frame, that the step is done; a second one
        // would apply the same mouse movement twice.
        planeStepTaken = true;
    }
    glDisable(GL_CULL_FACE);
    const bool used = m_sliceProgram && m_sliceProgram->use();
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId id = acquisition->id;
    const GLuint program = m_sliceProgram ? m_sliceProgram->getProgramId() : 0;
    glActiveTexture(GL_TEXTURE0);
    // Unit 0 carries the transfer function and unit 1 the volume; the two sampler uniforms below
    // must name the same units.
    glBindTexture(GL_TEXTURE_1D, textures.getTransferFunctionTexture(id, 1));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, textures.getVolumeTexture(id, 0));
    if (used) {
        glUniform1i(glGetUniformLocation(program, "transferfunction"), 0);
        glUniform1i(glGetUniformLocation(program, "volumetexture"), 1);
    }
    // Comes before the scaleFactors upload because a registered reference view replaces the scale
    // factors while it builds its quad.
    updateSliceQuad();
    if (used) {
        m_sliceProgram->use();
        glUniformMatrix4fv(glGetUniformLocation(program, "mvp_matrix"), 1, GL_FALSE, m_mvpMatrix.data);
        glUniform4f(glGetUniformLocation(program, "scaleFactors"), scaleFactors.x, scaleFactors.y, scaleFactors.z,
                    scaleFactors.w);
        drawSliceQuad();
        m_sliceProgram->unuse();
    }

    // The names of the curves do not follow the plane numbers: plane 2 draws cropCurvePlane1 and
    // plane 1 draws cropCurvePlane2. This is a copy, so mirroring or clearing it below leaves the
    // shared curve as it is.
    std::vector<vmath::Vector2<float>> curve = m_plane == 0 ? tovikControl::cropCurvePlane0
        : m_plane == 2                                      ? tovikControl::cropCurvePlane1
                                                            : tovikControl::cropCurvePlane2;
    // In voxel order 1 the slice is shown mirrored left to right, so (0.3, 0.1) is drawn at (-0.3,
    // 0.1). The sagittal plane has no left-right axis in it and is left alone.
    if (m_plane != 1 && m_voxelOrder == 1)
        for (auto& point : curve)
            point.x = -point.x;
    if (tovikControl::registrationTabIndex != 0)
        curve.clear();
    if (tovikControl::showCropLine)
        drawCurve(curve);
    if (cursorShown)
        drawCursorMarker(cursorPoint, 0.08f, 0.12f);
    if (planeShown)
        drawDragLine();
    // The window/level lines of this frame, not of the one before.
    if (shownDisplayState() != m_printedDisplayState)
        updateLabels();
    drawLabels();
    updateLabels();
    if (tovikControl::measureLineVisible)
        drawMeasureLine();
}

// Builds and uploads the quad for the current slice, then publishes the slice number. A
// registration's reference study takes its position from the shared sliceCoord values instead of
// m_slice, and m_slice is worked out from them afterwards.
void tovikRender2D::updateSliceQuad()
{
    const bool registered = tovikControl::registrationDone;
    const bool reference = registered && acquisition->id == tovikControl::referenceAcquisitionId;
    const bool floating = registered && acquisition->id == tovikControl::floatingAcquisitionId;
    const int n = static_cast<int>(m_sliceCount);
    // The coordinates go in as Z, Y, X: sliceCoordZ is the texture's x and sliceCoordX its z, the
    // same pairing the registered quads use.
    if (reference)
        tovikControl::cursor2DPoint
            = mapped(tovikControl::sliceMatrix2D,
                     vmath::Vector3f(tovikControl::sliceCoordZ, tovikControl::sliceCoordY, tovikControl::sliceCoordX));

    if (reference) {
        if (m_plane == 0)
            updateRegisteredAxialQuad();
        else if (m_plane == 1)
            updateRegisteredSagittalQuad();
        else
            updateRegisteredCoronalQuad();
    } else if (m_plane == 0) {
        updateAxialQuad();
    } else if (m_plane == 1) {
        updateSagittalQuad();
    } else {
        updateCoronalQuad();
    }
    m_overlay.uploadSliceQuad(m_sliceQuad);
    tovikControl::lastSlicePlane = m_plane;

    if (reference) {
        const vmath::Vector3f& p = tovikControl::cursor2DPoint;
        // The texture axis across the plane gives the slice. With 160 slices, a component of 0.5
        // gives floor(80) + 1 = slice 81.
        const float component = m_plane == 1 ? p.x : m_plane == 2 ? p.y : p.z;
        // The slice (from 1) holding that texture coordinate.
        m_slice = std::max(1, geometry::checkedSlice(std::floor(static_cast<double>(component) * n) + 1.0, n));
        updateLabels();
    }
    if (floating)
        updateSlicePosition();
    // The sagittal position is published in one common order, so views of different voxel order
    // agree on it: with 256 columns, slice 1 in order 1 is published as 256.
    if (m_plane == 0)
        tovikControl::slicePlane0Position = m_slice;
    else if (m_plane == 2)
        tovikControl::slicePlane2Position = m_slice;
    else
        // Numbered as radiological order numbers the same voxel.
        tovikControl::slicePlane1Position = m_voxelOrder == 1 ? acquisition->getDimensions(0) + 1 - m_slice : m_slice;
    // Unlike the positions above, this holds the view's own number, not mirrored; the test keeps
    // an unexpected plane from writing outside the array.
    if (m_plane >= 0 && m_plane < 3)
        tovikControl::sliceIndices[m_plane] = m_slice;
}

// The three plain quads differ only in the plane number. They are separate methods because each
// registered variant starts from its plain one and then changes the texture coordinates.
void tovikRender2D::updateAxialQuad()
{
    m_sliceQuad = geometry::sliceQuad(0, m_voxelOrder, m_slice, static_cast<int>(m_sliceCount), scaleFactors);
}

void tovikRender2D::updateSagittalQuad()
{
    m_sliceQuad = geometry::sliceQuad(1, m_voxelOrder, m_slice, static_cast<int>(m_sliceCount), scaleFactors);
}

void tovikRender2D::updateCoronalQuad()
{
    m_sliceQuad = geometry::sliceQuad(2, m_voxelOrder, m_slice, static_cast<int>(m_sliceCount), scaleFactors);
}

// Overwrites this view's own scale factors, and they stay that way until setAcquisition is called
// again; w is not touched.
void tovikRender2D::useSharedSliceScale()
{
    scaleFactors.x = tovikControl::sliceTexScale[0];
    scaleFactors.y = tovikControl::sliceTexScale[1];
    scaleFactors.z = tovikControl::sliceTexScale[2];
}

// Moves the texture coordinates in place, so it must run once per quad and last: the coordinate
// fixed by the callers is meant in the space before the mapping.
void tovikRender2D::mapSliceQuadIntoReference()
{
    for (vmath::Vector3f& t : m_sliceQuad.texCoords)
        t = mapped(tovikControl::sliceMatrix2D, t);
}

// Keeps the corners of the plain axial quad but puts all of them at the shared depth, so the slice
// is not bound to whole slice numbers. After the mapping the quad may cut the volume obliquely.
void tovikRender2D::updateRegisteredAxialQuad()
{
    useSharedSliceScale();
    updateAxialQuad();
    for (vmath::Vector3f& t : m_sliceQuad.texCoords)
        t.z = tovikControl::sliceCoordX;
    mapSliceQuadIntoReference();
}

void tovikRender2D::updateRegisteredSagittalQuad()
{
    useSharedSliceScale();
    updateSagittalQuad();
    // Voxel order 1 counts from the other side: a shared coordinate of 0.25 is looked up at 0.75.
    const float c = m_voxelOrder == 1 ? 1.0f - tovikControl::sliceCoordZ : tovikControl::sliceCoordZ;
    for (vmath::Vector3f& t : m_sliceQuad.texCoords)
        t.x = c;
    mapSliceQuadIntoReference();
}

void tovikRender2D::updateRegisteredCoronalQuad()
{
    useSharedSliceScale();
    updateCoronalQuad();
    // Coronal slices are counted from the posterior end.
    for (vmath::Vector3f& t : m_sliceQuad.texCoords)
        t.y = 1.0f - tovikControl::sliceCoordY;
    mapSliceQuadIntoReference();
}

void tovikRender2D::drawSliceQuad()
{
    m_overlay.drawQuad();
}

// The axial curve is closed, its last point joined to the first; in the other planes it stays an
// open line.
void tovikRender2D::drawCurve(const std::vector<vmath::Vector2<float>>& points)
{
    if (points.empty())
        return;
    drawCurvePrimitive(geometry::orderCurve(points), m_plane == 0 ? GL_LINE_LOOP : GL_LINE_STRIP);
}

void tovikRender2D::drawCurvePoints(const std::vector<vmath::Vector2<float>>& points)
{
    if (points.empty())
        return;
    // While GL_PROGRAM_POINT_SIZE is on, GL takes the size from the vertex shader and ignores
    // glPointSize. It is therefore off for this draw, and switched on again afterwards for the
    // programs that set their own size.
    glDisable(GL_PROGRAM_POINT_SIZE);
    glPointSize(5.0f);
    drawCurvePrimitive(points, GL_POINTS);
    glPointSize(1.0f);
    glEnable(GL_PROGRAM_POINT_SIZE);
}

// Uploads the points afresh on each call, two floats a point, and draws them with the given mode.
// Without a usable program nothing is drawn.
void tovikRender2D::drawCurvePrimitive(const std::vector<vmath::Vector2<float>>& points, GLenum mode)
{
    if (!curveProgram || !curveProgram->use())
        return;
    std::vector<float> flat;
    for (const auto& p : points) {
        flat.push_back(p.x);
        flat.push_back(p.y);
    }
    // The curve lies on the slice's anatomy: it moves with the slice quad.
    glUniformMatrix4fv(glGetUniformLocation(curveProgram->getProgramId(), "mvp_matrix"), 1, GL_FALSE, m_mvpMatrix.data);
    glBindVertexArray(curveArray);
    // glVertexAttribPointer records the buffer bound at that moment, so curveBuffer has to be
    // bound before it.
    glBindBuffer(GL_ARRAY_BUFFER, curveBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(float)), flat.data(), GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(mode, 0, static_cast<GLsizei>(points.size()));
    glBindVertexArray(0);
    curveProgram->unuse();
}

// Uses a fixed depth instead of reading the depth buffer, so it works before the frame's slice is
// drawn. It does need the matrix and viewport to be set, which is why render computes m_mvpMatrix
// before any step.
vmath::Vector3f tovikRender2D::pointerInPlane(const int position[2]) const
{
    const vmath::Vector2<float> w = geometry::pixelCentre(position[0], position[1], m_windowHeight);
    return unprojectPoint(w.x, w.y, 1.0f, m_mvpMatrix, m_viewport);
}

// Collects what the cursor and plane steps need to know of this view, with the pointer both in
// pixels and as points in the plane.
tovikSliceSteps::View tovikRender2D::stepView() const
{
    tovikSliceSteps::View view;
    view.plane = m_plane;
    view.sliceCount = dimensionOfPlaneAxis();
    view.scale = scaleFactors;
    view.voxelHalfSize = voxelHalfSize();
    view.pointer = pointerInPlane(m_mousePosition);
    view.previousPointer = pointerInPlane(m_previousMousePosition);
    std::copy(m_mousePosition, m_mousePosition + 2, view.pointerPixel);
    std::copy(m_previousMousePosition, m_previousMousePosition + 2, view.previousPointerPixel);
    // The floating study's view of a registration follows, never leads.
    const bool reference = tovikControl::registrationDone && acquisition->id == tovikControl::referenceAcquisitionId;
    // The focus index counts from 1, so plane 0 has the focus at index 1.
    view.focused = tovikControl::focusedView2DIndex == m_plane + 1 && !reference;
    return view;
}

// Takes one cursor step and keeps the result in currentPoint, which the measuring line and
// getMeasureDistance use as their open end. The step may change the slice, hence the new labels.
vmath::Vector3f tovikRender2D::updateCursor()
{
    currentPoint = cursorStep(stepView());
    updateLabels();
    return currentPoint;
}

// Takes the cursor step without drawing a frame; it works with the matrices of the last one.
void tovikRender2D::stepCursor()
{
    if (tovikControl::cursorVisible && acquisition != nullptr)
        updateCursor();
}

void tovikRender2D::drawDragLine()
{
    applyViewport();
    // A frame takes the step before it draws the slice, which may follow
    // the plane; a call outside a frame takes it here.
    if (!planeStepTaken)
        updatePlaneLine();
    // Lowered again after use, so that a later call outside a frame takes its own step.
    planeStepTaken = false;
    drawPlaneLine();
}

void tovikRender2D::updatePlaneLine()
{
    // The slice is compared because planeLineStep may move it; the labels are rewritten only then.
    const int before = m_slice;
    planeLineStep(stepView());
    if (m_slice != before)
        updateLabels();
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

// Stores two positions for the next cursor step: the pixel where the shared cursor is drawn now as
// the previous one, and the mouse as the current one. The step then carries the cursor from where
// it is to the mouse, not from where the mouse last was.
void tovikRender2D::pickVoxel(int x, int y)
{
    const float* c = tovikControl::cursorPosition;
    vmath::Vector3f p(c[0], -c[1], c[2]);
    if (tovikControl::voxelOrder == 1)
        p.x = -p.x;
    vmath::Matrix4f projection = m_projectionMatrix;
    // Only this copy has the sign of its z scale turned; m_projectionMatrix goes on serving the
    // drawing. Planes 1 and 2 use o.z as their upright coordinate.
    projection.data[10] = -projection.data[10];
    const vmath::Vector3f o = projectPoint(p, m_modelViewMatrix, projection);
    double h = o.x, v = o.y;
    if (m_plane == 1) {
        // The sagittal view draws the cursor at (c.y, c.z): undo the y
        // negation made for the axial view, or the pick lands mirrored.
        h = -o.y;
        v = o.z;
    } else if (m_plane == 2) {
        v = o.z;
    }
    // The widget pixel (y down) that holds that window position.
    const double X = (h * 0.5 + 0.5) * m_viewport[2] + m_viewport[0];
    // Maps -1..1 to the viewport and turns y over: with window and viewport both 400 high and the
    // viewport at 0, v = 0.5 lies 300 above the bottom, which is widget row 100.
    const double Y = m_windowHeight - (m_viewport[1] + (v * 0.5 + 0.5) * m_viewport[3]);
    // floor, not a plain cast: -0.5 becomes pixel -1, outside the window, where a cast would round
    // it to 0.
    m_previousMousePosition[0] = static_cast<int>(std::floor(X));
    m_previousMousePosition[1] = static_cast<int>(std::floor(Y));
    m_mousePosition[0] = x;
    m_mousePosition[1] = y;
}

bool tovikRender2D::pickVoxelUnderPointer(int x, int y)
{
    if (acquisition == nullptr)
        return false;
    // Has to come first, as stepView reads the two pointer positions it stores. They stay changed
    // even when no voxel is found and the result is false.
    pickVoxel(x, y);
    return tovikSliceSteps::cursorOnPointerVoxel(stepView(), m_slice);
}

// Follows a list of points kept by the caller: an empty list ends the measurement, one point
// starts a new one, and a longer list adds its last point. The text is taken over in each case.
void tovikRender2D::addMeasurePoint(const QList<vmath::Vector3f>& points, const QString& text)
{
    measureText = text;
    // An empty list ends the measurement.
    if (points.isEmpty()) {
        measurePoints.clear();
        return;
    }
    // A single point begins a new measurement, so the points of the finished one are dropped
    // before it is added.
    if (points.size() == 1)
        measurePoints.clear();
    // The point taken, as this view draws it: the cross of the last frame
    // may lie elsewhere (a right press takes the voxel under the mouse
    // before any frame shows it).
    const vmath::Vector3f& taken = points.last();
    measurePoints.append(geometry::followSharedCursor(m_plane, static_cast<int>(tovikControl::voxelOrder), taken,
                                                      scaleFactors, voxelHalfSize(), dimensionOfPlaneAxis())
                             .marker);
}

double tovikRender2D::getMeasureDistance() const
{
    // Without a first point or a study there is no length to give, and 0 is returned.
    if (measurePoints.isEmpty() || acquisition == nullptr)
        return 0.0;
    // Slice-plane points share the cursor frame's scale.
    const vmath::Vector3f& to = measurePoints.size() == 1 ? currentPoint : measurePoints.last();
    return acquisition->cursorFrame().distance(measurePoints.first(), to);
}

void tovikRender2D::drawMeasureLine()
{
    applyViewport();
    vmath::Vector3f from, to;
    float colour[4];
    // One point draws a line that follows the cursor, two draw the finished line in a slightly
    // different colour. With any other count nothing is drawn.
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
    // The new end points reach the GPU only here; without it the draw would show the line of an
    // earlier frame.
    measureLine->updateBuffers();
    measureLine->useProgram();
    measureLine->setMatrices(m_projectionMatrix, m_modelViewMatrix);
    measureLine->draw(tovikPrimitive::Lines);
    measureLine->unuseProgram();
}
