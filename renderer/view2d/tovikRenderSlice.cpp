/*
 * Holds the state and steps shared by slice views: GL programs, overlay, text, pointer history,
 * slice number, cursor and cutting plane. Views talk to each other through tovikControl: in each
 * step a focused view turns its pointer into a shared cursor or plane, and the others read that
 * back and move m_slice to the slice it falls on. The steps change only numbers and
 * m_planeLinePoints; the draw methods then put them on screen through m_mvpMatrix. createPrograms
 * and createOverlay must have run before anything is drawn.
 */
#include "tovikRenderSlice.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikGlyphAtlasProgram.h"
#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"
#include "tovikSliceGeometry.h"
#include "tovikSliceSteps.h"
#include "tovikTextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The text renderer exists from construction on, so resizeView, release and getGLNames use it
// without a null check.
tovikRenderSlice::tovikRenderSlice() : m_textRenderer(new tovikTextRenderer) { }

tovikRenderSlice::~tovikRenderSlice() = default;

// Dropping the program objects makes the draw methods return early until createPrograms runs
// again. The text renderer only gives up its GL objects and stays allocated.
void tovikRenderSlice::release()
{
    for (auto* program : {&m_sliceProgram, &m_cursorProgram, &m_lineProgram})
        program->reset();
    m_overlay.release();
    m_textRenderer->release();
}

// Zero names no GL object, so zero ids are left out and the lists hold only names that exist at
// the time of the call.
tovikRenderSlice::GLNames tovikRenderSlice::getGLNames() const
{
    GLNames names;
    for (const auto* program : {&m_sliceProgram, &m_cursorProgram, &m_lineProgram})
        if (*program && (*program)->getProgramId() != 0)
            names.programs.push_back((*program)->getProgramId());
    m_overlay.appendNames(names.vertexArrays, names.buffers);
    const tovikGlyphAtlasProgram& text = m_textRenderer->getGlyphProgram();
    if (text.getProgramId() != 0)
        names.programs.push_back(text.getProgramId());
    if (text.getVertexArray() != 0)
        names.vertexArrays.push_back(text.getVertexArray());
    if (text.getVertexBuffer() != 0)
        names.buffers.push_back(text.getVertexBuffer());
    return names;
}

void tovikRenderSlice::setVoxelOrder(int value)
{
    const bool changed = value != m_voxelOrder;
    m_voxelOrder = value;
    // Written even when this view's own value is unchanged, because the shared order may have been
    // set by another view in between.
    tovikControl::voxelOrder = static_cast<std::uint32_t>(value);
    // Comes after both stores, so the refreshed labels see the new order.
    if (changed)
        refreshLabels();
}

void tovikRenderSlice::createPrograms(const tovikProgramStages& slice, std::unique_ptr<tovikShaderProgram>* extra,
                                      const tovikProgramStages* extraStages)
{
    struct Stage {
        std::unique_ptr<tovikShaderProgram>* program;
        const tovikProgramStages* stages;
    };
    const Stage stages[] = {{&m_sliceProgram, &slice},
                            {&m_cursorProgram, &tovikShaderStages::kSliceCursor},
                            {&m_lineProgram, &tovikShaderStages::kPlaneLine},
                            {extra, extraStages}};
    for (const Stage& stage : stages) {
        // The last table row is empty when the caller passes no extra program, and is skipped.
        if (stage.program == nullptr || stage.stages == nullptr)
            continue;
        // Replaces the program of an earlier call, which is deleted here.
        stage.program->reset(new tovikShaderProgram);
        const std::initializer_list<tovikShaderProgram::ResourceStage> resources
            = {{GL_VERTEX_SHADER, stage.stages->vertex}, {GL_FRAGMENT_SHADER, stage.stages->fragment}};
        // The slice is in every frame; the cursor, the plane line and the
        // curve only once a tool shows them: those are linked at their first
        // draw, and a view whose tools stay off holds none of them.
        if (stage.program == &m_sliceProgram)
            (*stage.program)->linkResources(resources);
        else
            (*stage.program)->linkResourcesAtFirstUse(resources);
    }
}

void tovikRenderSlice::createOverlay()
{
    // Colour and starting line depend on m_plane, so the plane must be set before this call. The
    // points must also be filled before they are uploaded below.
    m_planeLineColor = tovikSliceSteps::planeLineColour(m_plane);
    m_planeLinePoints = tovikSliceSteps::initialPlaneLine(m_plane);
    m_overlay.create();
    m_overlay.uploadPlaneLine(m_planeLinePoints);
    m_overlay.uploadCursorMarker();
    // The plane is shared, so creating the overlay of one view resets the cutting plane for all of
    // them.
    tovikSliceSteps::resetSharedPlane();
}

void tovikRenderSlice::resizeView(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
    m_projectionMatrix = vmath::Matrix4f();
    // Element 10 is the z scale of a column-major matrix; the minus sign flips depth and leaves x
    // and y as they are.
    m_projectionMatrix.data[10] = -1.0f;
    // The text renderer takes 16-bit sizes, so width and height must lie within 0 to 65535.
    m_textRenderer->resize(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

void tovikRenderSlice::applyViewport()
{
    const std::array<int, 4> v = tovikSliceGeometry::squareViewport(m_windowWidth, m_windowHeight);
    // The viewport is kept as well as set, so that later pixel conversions use the same rectangle
    // as the drawing.
    std::copy(v.begin(), v.end(), m_viewport);
    glViewport(v[0], v[1], v[2], v[3]);
}

// Each call shifts the history by one: from (10, 20), a call with (15, 20) leaves (10, 20) as
// previous. Calling twice with the same position therefore makes the drag zero.
void tovikRenderSlice::setPointer(int x, int y)
{
    m_previousMousePosition[0] = m_mousePosition[0];
    m_previousMousePosition[1] = m_mousePosition[1];
    m_mousePosition[0] = x;
    m_mousePosition[1] = y;
}

// Publishes this view's slice as number and texture coordinate. The X, Y and Z suffixes follow the
// plane, not a volume axis: axial writes X, coronal Y and sagittal Z.
void tovikRenderSlice::updateSlicePosition() const
{
    const float t = tovikSliceGeometry::sliceTexCoord(m_slice, static_cast<int>(m_sliceCount));
    const std::uint16_t number = static_cast<std::uint16_t>(m_slice);
    if (m_plane == 0) {
        tovikControl::sliceVoxelX = number;
        tovikControl::sliceCoordX = t;
    } else if (m_plane == 2) {
        tovikControl::sliceVoxelY = number;
        tovikControl::sliceCoordY = t;
    } else {
        tovikControl::sliceVoxelZ = number;
        tovikControl::sliceCoordZ = t;
    }
}

namespace {
// The volume spans -scale .. scale along each axis of the cursor frame.
bool insideVolume(const vmath::Vector3f& c, const vmath::Vector4f& scale)
{
    // The border counts as inside: with scale.z 0.5, a z of -0.5 passes and 0.51 fails.
    return std::fabs(c.x) <= scale.x && std::fabs(c.y) <= scale.y && std::fabs(c.z) <= scale.z;
}
}

// Returns the marker position for this view. A focused view with its pointer on the slice leads:
// it writes the shared cursor and all three slice numbers and keeps its own m_slice. Otherwise
// m_slice moves to the slice through the shared cursor.
vmath::Vector3f tovikRenderSlice::cursorStep(const tovikSliceSteps::View& view)
{
    tovikControl::cursorVisible = true;
    if (tovikControl::cursorOnSurface)
        return followSurfaceCursor(view);
    const int order = static_cast<int>(tovikControl::voxelOrder);
    if (view.focused) {
        const tovikSliceGeometry::PointerCursor c = tovikSliceGeometry::cursorFromPointer(
            view.plane, order, m_slice, view.scale, view.voxelHalfSize, view.pointer);
        // A pointer beside the slice leaves the cursor where it was (inside
        // the volume); the view then follows it as the others do.
        if (insideVolume(c.cursor, view.scale)) {
            tovikSliceSteps::setSharedCursor(c.cursor);
            tovikControl::sliceVoxelX = static_cast<std::uint16_t>(c.sliceVoxelX);
            tovikControl::sliceVoxelY = static_cast<std::uint16_t>(c.sliceVoxelY);
            tovikControl::sliceVoxelZ = static_cast<std::uint16_t>(c.sliceVoxelZ);
            return c.marker;
        }
    }
    const tovikSliceGeometry::SharedCursor f = tovikSliceGeometry::followSharedCursor(
        view.plane, order, tovikSliceSteps::sharedCursor(), view.scale, view.voxelHalfSize, view.sliceCount);
    m_slice = f.slice;
    return f.marker;
}

vmath::Vector3f tovikRenderSlice::followSurfaceCursor(const tovikSliceSteps::View& view)
{
    // The surface pick wrote the cursor and no view leads: each one shows
    // the slice through it.
    const tovikSliceGeometry::SharedCursor f = tovikSliceGeometry::followSharedCursor(
        view.plane, static_cast<int>(tovikControl::voxelOrder), tovikSliceSteps::sharedCursor(), view.scale,
        view.voxelHalfSize, view.sliceCount);
    m_slice = f.slice;
    return f.marker;
}

// A focused view turns or moves the plane, any other follows it. Turning needs more than 2 pixels
// of travel on one axis: 100 to 102 does not count, 103 does. With markPoint1Set, such travel
// never falls through to a move, even when windowLevelChanged is off.
void tovikRenderSlice::planeLineStep(const tovikSliceSteps::View& view)
{
    if (!view.focused) {
        followPlaneLine(view);
        return;
    }
    const bool moved = std::abs(view.pointerPixel[0] - view.previousPointerPixel[0]) > 2
        || std::abs(view.pointerPixel[1] - view.previousPointerPixel[1]) > 2;
    if (tovikControl::markPoint1Set && moved) {
        if (tovikControl::windowLevelChanged)
            rotatePlaneLine(view);
    } else if (tovikControl::markPoint2Set && tovikControl::windowLevelChanged) {
        movePlaneLine(view);
    }
}

void tovikRenderSlice::movePlaneLine(const tovikSliceSteps::View& view)
{
    const vmath::Vector3f &a = view.previousPointer, &b = view.pointer;
    // Without pointer travel the shared plane and cursor keep their values.
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return;
    const int order = static_cast<int>(tovikControl::voxelOrder);
    // A reference, so the assignment below moves the plane for every view; the normal is
    // untouched.
    vmath::Vector3f& q = tovikControl::clippingPlanePoint;
    q = tovikSliceGeometry::movedPlanePoint(view.plane, order, m_slice, view.scale, view.voxelHalfSize, b);
    vmath::Vector2<float> p;
    float l = 0, m = 0;
    tovikSliceGeometry::planeInView(view.plane, order, q, tovikControl::clippingPlaneNormal, p, l, m);
    // The line is laid through the pointer itself; only the direction l, m is taken from
    // planeInView.
    m_planeLinePoints = tovikSliceGeometry::planeLine(vmath::Vector2<float>(b.x, b.y), l, m);
    tovikSliceSteps::setSharedCursor(q);
}

void tovikRenderSlice::rotatePlaneLine(const tovikSliceSteps::View& view)
{
    const int order = static_cast<int>(tovikControl::voxelOrder);
    vmath::Vector3f& q = tovikControl::clippingPlanePoint;
    vmath::Vector3f& n = tovikControl::clippingPlaneNormal;
    // A local copy, published only once rotatePlane has succeeded.
    vmath::Vector3f cursor = tovikSliceSteps::sharedCursor();
    if (!tovikSliceGeometry::rotatePlane(view.plane, order, m_slice, view.scale, view.voxelHalfSize,
                                         view.previousPointer, view.pointer, q, n, cursor))
        return;
    tovikSliceSteps::setSharedCursor(cursor);
    vmath::Vector2<float> p;
    float l = 0, m = 0;
    // Point and normal are already the turned ones here, so the line matches the plane the other
    // views will follow.
    tovikSliceGeometry::planeInView(view.plane, order, q, n, p, l, m);
    m_planeLinePoints = tovikSliceGeometry::planeLine(p, l, m);
}

// Moves m_slice to the slice through the plane's point and rebuilds the line from the shared
// plane, writing nothing shared.
void tovikRenderSlice::followPlaneLine(const tovikSliceSteps::View& view)
{
    const int order = static_cast<int>(tovikControl::voxelOrder);
    const vmath::Vector3f& q = tovikControl::clippingPlanePoint;
    m_slice
        = tovikSliceGeometry::planeFollowSlice(view.plane, order, q, view.scale, view.voxelHalfSize, view.sliceCount);
    vmath::Vector2<float> p;
    float l = 0, m = 0;
    tovikSliceGeometry::planeInView(view.plane, order, q, tovikControl::clippingPlaneNormal, p, l, m);
    m_planeLinePoints = tovikSliceGeometry::planeLine(p, l, m);
}

// Gives 0 while no volume is set, so callers must expect a zero count.
int tovikRenderSlice::dimensionOfPlaneAxis() const
{
    const tovikAcquisition* volume = sliceVolume();
    if (volume == nullptr)
        return 0;
    return volume->getDimensions(static_cast<std::uint16_t>(tovikSliceGeometry::sliceAxis(m_plane)));
}

vmath::Vector3f tovikRenderSlice::voxelHalfSize() const
{
    const tovikAcquisition* volume = sliceVolume();
    if (volume == nullptr)
        return vmath::Vector3f();
    return volume->cursorFrame().halfVoxels();
}

void tovikRenderSlice::drawCursorMarker(const vmath::Vector3f& point, float inner, float outer)
{
    // use() can fail, and then nothing is drawn; as this program is linked at its first draw, a
    // link failure also shows up here and not in createPrograms.
    if (!m_cursorProgram || !m_cursorProgram->use())
        return;
    m_overlay.drawCursor(m_cursorProgram->getProgramId(), m_mvpMatrix, point, inner, outer);
    m_cursorProgram->unuse();
}

void tovikRenderSlice::drawPlaneLine()
{
    if (!m_lineProgram || !m_lineProgram->use())
        return;
    m_overlay.drawPlaneLine(m_lineProgram->getProgramId(), m_mvpMatrix, m_planeLinePoints, m_planeLineColor);
    m_lineProgram->unuse();
}

void tovikRenderSlice::drawLabels()
{
    glEnable(GL_BLEND);
    // Text is laid out over the whole window, not the square slice viewport. This viewport stays
    // set afterwards, so applyViewport has to run before the next slice is drawn.
    glViewport(0, 0, m_windowWidth, m_windowHeight);
    m_textRenderer->render();
    glDisable(GL_BLEND);
}
