#include "tovikRenderSlice.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikGlyphAtlasProgram.h"
#include "tovikShaderProgram.h"
#include "tovikSliceGeometry.h"
#include "tovikSliceSteps.h"
#include "tovikTextRenderer.h"

#include <algorithm>

tovikRenderSlice::tovikRenderSlice() : textRenderer(new tovikTextRenderer) { }

tovikRenderSlice::~tovikRenderSlice() = default;

void tovikRenderSlice::release()
{
    for (auto* program : {&sliceProgram, &cursorProgram, &lineProgram})
        program->reset();
    overlay.release();
    textRenderer->release();
}

tovikRenderSlice::GLNames tovikRenderSlice::getGLNames() const
{
    GLNames names;
    for (const auto* program : {&sliceProgram, &cursorProgram, &lineProgram})
        if (*program && (*program)->getProgramId() != 0)
            names.programs.push_back((*program)->getProgramId());
    overlay.appendNames(names.vertexArrays, names.buffers);
    const tovikGlyphAtlasProgram& text = textRenderer->getGlyphProgram();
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
    const bool changed = value != voxelOrder;
    voxelOrder = value;
    tovikControl::voxelOrder = static_cast<std::uint32_t>(value);
    if (changed)
        refreshLabels();
}

void tovikRenderSlice::createPrograms(const char* sliceFragment, std::unique_ptr<tovikShaderProgram>* extra,
                                      const char* extraVertex, const char* extraFragment)
{
    struct Stage {
        std::unique_ptr<tovikShaderProgram>* program;
        const char *vertex, *fragment;
    };
    const Stage stages[] = {{&sliceProgram, ":/simple_vert", sliceFragment},
                            {&cursorProgram, ":/cursor_vert", ":/cursor_frag"},
                            {&lineProgram, ":/line_vert", ":/line_frag"},
                            {extra, extraVertex, extraFragment}};
    for (const Stage& stage : stages) {
        if (stage.program == nullptr)
            continue;
        stage.program->reset(new tovikShaderProgram);
        (*stage.program)->linkResources({{GL_VERTEX_SHADER, stage.vertex}, {GL_FRAGMENT_SHADER, stage.fragment}});
    }
}

void tovikRenderSlice::createOverlay()
{
    planeLineColor = tovikSliceSteps::planeLineColour(plane);
    planeLinePoints = tovikSliceSteps::initialPlaneLine(plane);
    overlay.create(planeLinePoints);
    tovikSliceSteps::resetSharedPlane();
}

void tovikRenderSlice::resizeView(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    projectionMatrix = vmath::Matrix4f();
    projectionMatrix.data[10] = -1.0f;
    textRenderer->resize(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

void tovikRenderSlice::applyViewport()
{
    const std::array<int, 4> v = tovikSliceGeometry::squareViewport(windowWidth, windowHeight);
    std::copy(v.begin(), v.end(), viewport);
    glViewport(v[0], v[1], v[2], v[3]);
}

void tovikRenderSlice::setPointer(int x, int y)
{
    previousMousePosition[0] = mousePosition[0];
    previousMousePosition[1] = mousePosition[1];
    mousePosition[0] = x;
    mousePosition[1] = y;
}

void tovikRenderSlice::publishSlicePosition() const
{
    const float t = tovikSliceGeometry::sliceTexCoord(slice, static_cast<int>(sliceCount));
    const std::uint16_t number = static_cast<std::uint16_t>(slice);
    if (plane == 0) {
        tovikControl::sliceVoxelX = number;
        tovikControl::sliceCoordX = t;
    } else if (plane == 2) {
        tovikControl::sliceVoxelY = number;
        tovikControl::sliceCoordY = t;
    } else {
        tovikControl::sliceVoxelZ = number;
        tovikControl::sliceCoordZ = t;
    }
}

int tovikRenderSlice::dimensionOfPlaneAxis() const
{
    const tovikAcquisition* volume = sliceVolume();
    if (volume == nullptr)
        return 0;
    return volume->getDimensions(static_cast<std::uint16_t>(tovikSliceGeometry::sliceAxis(plane)));
}

vmath::Vector3f tovikRenderSlice::voxelHalfSize() const
{
    const tovikAcquisition* volume = sliceVolume();
    if (volume == nullptr)
        return vmath::Vector3f();
    int dims[3];
    double spacing[3];
    tovikSliceGeometry::readGeometry(*volume, dims, spacing);
    return tovikSliceGeometry::voxelHalfSize(dims, spacing);
}

void tovikRenderSlice::drawCursorMarker(const vmath::Vector3f& point, float inner, float outer)
{
    if (!cursorProgram || !cursorProgram->use())
        return;
    overlay.drawCursor(cursorProgram->getProgramId(), mvpMatrix, point, inner, outer);
    cursorProgram->unuse();
}

void tovikRenderSlice::drawPlaneLine()
{
    if (!lineProgram || !lineProgram->use())
        return;
    overlay.drawPlaneLine(lineProgram->getProgramId(), mvpMatrix, planeLinePoints, planeLineColor);
    lineProgram->unuse();
}

void tovikRenderSlice::drawLabels()
{
    glEnable(GL_BLEND);
    glViewport(0, 0, windowWidth, windowHeight);
    textRenderer->render();
    glDisable(GL_BLEND);
}
