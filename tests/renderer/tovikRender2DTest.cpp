// The 2D slice renderer drawn: a small volume whose voxels encode their
// position shows each voxel at its pixel for every plane and voxel order;
// the cursor cross sits on the shared cursor; the overlay texts.
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikRender2D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {
// Odd dimensions and a view of 7 x 21 pixels: every voxel covers 21 x 21
// pixels and its centre is a pixel centre.
const int kW = 3, kH = 5, kD = 7, kView = 147;

// Voxel code 1 .. 105, sample value on texel centre code of the 256-entry
// ramp, so the ramp gives red = code / 255 exactly.
int code(int x, int y, int z)
{
    return x + kW * y + kW * kH * z + 1;
}

struct Study {
    tovikAcquisition volume;
    std::vector<unsigned char> ramp = std::vector<unsigned char>(256);
    Study()
    {
        const std::uint16_t dims[3] = {kW, kH, kD};
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, dims[i]);
            volume.setPixelSpacing(i, 1.0);
        }
        unsigned short* samples = new unsigned short[kW * kH * kD];
        for (int z = 0; z < kD; ++z)
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    samples[(z * kH + y) * kW + x]
                        = static_cast<unsigned short>((code(x, y, z) + 0.5) / 256.0 * 65535.0 + 0.5);
        for (int i = 0; i < 256; ++i)
            ramp[i] = static_cast<unsigned char>(i);
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
        tovikTextureManager::instance().setVolumeData(id, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, samples, 0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE,
                                                                ramp.data(), 1);
    }
};

// One frame of the renderer in a width x height target (kView square by
// default), texts blanked.
std::vector<unsigned char> drawFrame(tovikRender2D& renderer, int width = kView, int height = kView,
                                     const std::function<void()>& over = {})
{
    tovikFrameBufferObject fbo;
    fbo.create(width, height, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    renderer.resize(width, height);
    for (short i = 0; i < 13; ++i)
        renderer.getTextRenderer()->setText("", i);
    renderer.render();
    if (over)
        over();
    glActiveTexture(GL_TEXTURE0);
    std::vector<unsigned char> pixels = readPixelsTopDown(width, height);
    fbo.release();
    fbo.destroy();
    return pixels;
}

// Zoom, then an in-plane turn (degrees), then a pan, as the view's tools
// set them.
void setViewTransform(tovikRender2D& renderer, float zoom, float degrees, float panX, float panY)
{
    renderer.m_scaleMatrix = vmath::Matrix4f();
    renderer.m_scaleMatrix.data[0] = renderer.m_scaleMatrix.data[5] = renderer.m_scaleMatrix.data[10] = zoom;
    const double a = degrees * M_PI / 180.0;
    renderer.m_rotationMatrix = vmath::Matrix4f();
    renderer.m_rotationMatrix.data[0] = renderer.m_rotationMatrix.data[5] = static_cast<float>(std::cos(a));
    renderer.m_rotationMatrix.data[1] = static_cast<float>(std::sin(a));
    renderer.m_rotationMatrix.data[4] = static_cast<float>(-std::sin(a));
    renderer.m_translationMatrix = vmath::Matrix4f();
    renderer.m_translationMatrix.data[12] = panX;
    renderer.m_translationMatrix.data[13] = panY;
}

const unsigned char* at(const std::vector<unsigned char>& p, int column, int rowFromTop)
{
    return &p[(static_cast<size_t>(rowFromTop) * kView + column) * 4];
}

// Centre (continuous pixel coordinates, y down) of the cursor cross's pure
// red pixels in a kView x kView frame; (-1, -1) without any.
std::pair<double, double> crossCentre(const std::vector<unsigned char>& p)
{
    int left = kView, right = -1, top = kView, bottom = -1;
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x) {
            const unsigned char* px = at(p, x, y);
            if (px[0] == 255 && px[1] == 0 && px[2] == 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return {-1.0, -1.0};
    return {(left + right + 1) / 2.0, (top + bottom + 1) / 2.0};
}

void resetShared()
{
    tovikControl::cursorVisible = false;
    tovikControl::markPointsMode = false;
    tovikControl::measureLineVisible = false;
    tovikControl::registrationDone = false;
    tovikControl::showCropLine = true;
    tovikControl::registrationTabIndex = 0;
    tovikControl::cropCurvePlane0.clear();
    tovikControl::cropCurvePlane1.clear();
    tovikControl::cropCurvePlane2.clear();
    tovikControl::focusedView2DIndex = -1;
    tovikControl::voxelOrder = 0;
    tovikControl::markPoint1Set = false;
    tovikControl::markPoint2Set = false;
    tovikControl::windowLevelChanged = false;
    tovikControl::cursorOnSurface = false;
}
}

using Render2D = tovikGlTest;
// The tests that run in a process of their own (CTest's test_renderer_pick):
// after the other tests of this program they meet a GL_INVALID_OPERATION
// that is still to be traced.
using Render2DOwnProcess = tovikGlTest;

// Each frame puts its slice's corners in the overlay's buffer
// (tovikSliceOverlay::uploadSliceQuad); the voxels land where the corners
// say.
TEST_F(Render2D, EveryPlaneShowsItsVoxelsInBothOrders)
{
    resetShared();
    Study study;
    // Voxel size on screen: the largest extent (7 mm) spans the view.
    const int px = kView / kD;
    for (int plane = 0; plane < 3; ++plane)
        for (int order = 0; order < 2; ++order) {
            tovikRender2D renderer;
            renderer.setPlane(plane);
            renderer.setAcquisition(&study.volume);
            testing::internal::CaptureStdout();
            renderer.initialize();
            testing::internal::GetCapturedStdout();
            renderer.setVoxelOrder(order);
            // Sagittal slice 1 of 3 is a different voxel column in each
            // order, so a mirror shows.
            const int s = plane == 1 ? 1 : 2;
            renderer.setSlice(s);
            const std::vector<unsigned char> p = drawFrame(renderer);
            if (plane == 1) { // the published slice names the voxel shown, numbered from the right
                EXPECT_EQ(tovikControl::slicePlane1Position, order == 0 ? s : kW + 1 - s) << order;
            }
            // Screen columns and rows of voxels, from the left and the top.
            const int across = plane == 1 ? kH : kW, down = plane == 0 ? kH : kD;
            const int left = (kView - across * px) / 2, top = (kView - down * px) / 2;
            for (int r = 0; r < down; ++r)
                for (int c = 0; c < across; ++c) {
                    int x, y, z;
                    if (plane == 0) { // anterior up; order 0: patient's right on the left
                        x = order == 0 ? c : kW - 1 - c;
                        y = r;
                        z = s - 1;
                    } else if (plane == 1) { // anterior left, superior up
                        x = order == 0 ? s - 1 : kW - s;
                        y = c;
                        z = kD - 1 - r;
                    } else { // superior up; slices counted from the posterior end
                        x = order == 0 ? c : kW - 1 - c;
                        y = kH - s;
                        z = kD - 1 - r;
                    }
                    const unsigned char* pixel = at(p, left + c * px + px / 2, top + r * px + px / 2);
                    ASSERT_EQ(pixel[0], code(x, y, z))
                        << "plane " << plane << " order " << order << " row " << r << " column " << c;
                    ASSERT_EQ(pixel[1], 0);
                }
            // Outside the slice: black.
            EXPECT_EQ(at(p, 1, 1)[0] + at(p, 1, 1)[1], 0);
        }
}

// The cross's buffers and indices are set up at initialize
// (tovikSliceOverlay::uploadCursorMarker) and its bars drawn from them.
TEST_F(Render2D, CursorCrossSitsOnTheSharedCursor)
{
    resetShared();
    Study study;
    tovikRender2D renderer;
    renderer.setPlane(0);
    renderer.setAcquisition(&study.volume);
    testing::internal::CaptureStdout();
    renderer.initialize();
    testing::internal::GetCapturedStdout();
    // The shared cursor on voxel (0, 4) of slice 4: the cross's centre at
    // that voxel's pixel centre. One voxel is 2/7 long in normalised units.
    const vmath::Vector4f sc = renderer.getScaleFactors();
    tovikControl::cursorPosition[0] = -sc.x + 1.0f / 7.0f;
    tovikControl::cursorPosition[1] = sc.y - 1.0f / 7.0f;
    tovikControl::cursorPosition[2] = 0.0f; // centre of slice 4
    renderer.setMouseState(true);
    // One frame shows the cursor's slice with its cross.
    const std::vector<unsigned char> p = drawFrame(renderer);
    EXPECT_EQ(renderer.getSlice(), 4);
    const int cx = 42 + 10, cy = 21 + 4 * 21 + 10;
    // The bars are 0.08 .. 0.12 (NDC) from the centre: 5.9 .. 8.8 pixels.
    for (const int d : {-7, 7}) {
        const unsigned char *h = at(p, cx + d, cy), *v = at(p, cx, cy + d);
        EXPECT_EQ(h[0], 255);
        EXPECT_EQ(h[1], 0);
        EXPECT_EQ(v[0], 255);
    }
    // The open middle shows the voxel.
    EXPECT_EQ(at(p, cx, cy)[0], code(0, 4, 3));
    EXPECT_FLOAT_EQ(renderer.getCurrentPoint().x, tovikControl::cursorPosition[0]);
}

TEST_F(Render2D, OverlayTextsFollowPlaneOrderAndWindow)
{
    resetShared();
    Study study;
    tovikRender2D renderer;
    renderer.setPlane(1);
    renderer.setAcquisition(&study.volume);
    testing::internal::CaptureStdout();
    renderer.initialize();
    testing::internal::GetCapturedStdout();
    renderer.resize(400, 600);
    tovikTextRenderer& t = *renderer.getTextRenderer();
    EXPECT_EQ(t.getTextItem(0)->characters, "Im: 2/3 SAG");
    EXPECT_EQ(t.getTextItem(1)->characters, "A");
    EXPECT_EQ(t.getTextItem(2)->characters, "P");
    EXPECT_EQ(t.getTextItem(1)->y, 300);
    EXPECT_EQ(t.getTextItem(3)->y, 580);
    EXPECT_EQ(t.getTextItem(3)->characters, "Slab: 1.000mm");
    EXPECT_EQ(t.getTextItem(10)->characters, "Sagittal view");
    tovikControl::displayStd = 39.9f;
    tovikControl::displayMean = 400.6f;
    tovikControl::cortexMode = false;
    // A preset or an edited curve drawn: no window and level to print.
    tovikControl::windowRampDrawn = false;
    renderer.setSlice(3);
    EXPECT_EQ(t.getTextItem(11)->characters, "Transfer function");
    EXPECT_EQ(t.getTextItem(12)->characters, "WL/WW: right drag");
    tovikControl::windowRampDrawn = true;
    renderer.setSlice(3);
    EXPECT_EQ(t.getTextItem(11)->characters, "WL: 39");
    EXPECT_EQ(t.getTextItem(12)->characters, "WW: 400");
    EXPECT_EQ(t.getTextItem(13)->characters, ""); // the samples are the values
    // In cortex mode the study the statistics were taken of shows them; any
    // other keeps its window.
    tovikControl::cortexMode = true;
    const float statistics[4] = {84.2f, 9.05f, 108.8f, 6.4f};
    std::copy(statistics, statistics + 4, tovikControl::tissueDisplay);
    tovikControl::tissueDisplayStudy = tovikStudyId(study.volume.id + 1);
    renderer.setSlice(3);
    EXPECT_EQ(t.getTextItem(11)->characters, "WL: 39");
    tovikControl::tissueDisplayStudy = study.volume.id;
    renderer.setSlice(3);
    EXPECT_EQ(t.getTextItem(11)->characters, "GM mean: 84.20 Std: 9.05");
    EXPECT_EQ(t.getTextItem(12)->characters, "WM mean: 108.80 Std: 6.40");
    tovikControl::cortexMode = false;
    tovikControl::tissueDisplayStudy = kNoStudy;

    // A float map spread over the samples: what a sample stands for, and
    // the window's width in the map's units.
    study.volume.setValueMap(0.5 / 65535, -0.25);
    tovikRender2D map;
    map.setPlane(1);
    map.setAcquisition(&study.volume);
    testing::internal::CaptureStdout();
    map.initialize();
    testing::internal::GetCapturedStdout();
    map.resize(400, 600);
    map.setSlice(3);
    EXPECT_EQ(map.getTextRenderer()->getTextItem(13)->characters, "Value = sample x 7.62951e-06 - 0.25");
    // Window and level come in the study's values: shown as they are.
    EXPECT_EQ(map.getTextRenderer()->getTextItem(11)->characters, "WL: 39.9");
    EXPECT_EQ(map.getTextRenderer()->getTextItem(12)->characters, "WW: 400.6");
    study.volume.setValueMap(1.0, 0.0);
    tovikControl::windowRampDrawn = false;

    tovikRender2D axial;
    axial.setPlane(0);
    axial.setAcquisition(&study.volume);
    testing::internal::CaptureStdout();
    axial.initialize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(axial.getSlice(), kD / 2 + 1);
    axial.setVoxelOrder(1);
    EXPECT_EQ(tovikControl::voxelOrder, 1u);
    EXPECT_EQ(axial.getTextRenderer()->getTextItem(1)->characters, "L");
    EXPECT_EQ(axial.getTextRenderer()->getTextItem(2)->characters, "R");
    axial.setVoxelOrder(0);
}

TEST_F(Render2D, MeasurePointsStartAddAndClear)
{
    tovikRender2D renderer;
    const QList<vmath::Vector3f> one = {vmath::Vector3f()};
    const QList<vmath::Vector3f> two = {vmath::Vector3f(), vmath::Vector3f()};
    renderer.addMeasurePoint(one, "a");
    renderer.addMeasurePoint(two, "b");
    EXPECT_EQ(renderer.getMeasurePoints().size(), 2);
    renderer.addMeasurePoint(one, "c");
    EXPECT_EQ(renderer.getMeasurePoints().size(), 1);
    renderer.addMeasurePoint(QList<vmath::Vector3f>(), "");
    EXPECT_TRUE(renderer.getMeasurePoints().isEmpty());
}

namespace {
tovikRender2D* makeRenderer(tovikAcquisition& volume, int plane)
{
    tovikRender2D* renderer = new tovikRender2D;
    renderer->setPlane(plane);
    renderer->setAcquisition(&volume);
    testing::internal::CaptureStdout();
    renderer->initialize();
    testing::internal::GetCapturedStdout();
    return renderer;
}

tovikRender2D* makeRenderer(Study& study, int plane)
{
    return makeRenderer(study.volume, plane);
}
}

// Window and level act only through the transfer-function table: a new
// table changes the grey of every voxel as the table says.
TEST_F(Render2D, NewTableRecoloursTheSlice)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> renderer(makeRenderer(study, 0));
    renderer->setSlice(1);
    EXPECT_EQ(at(drawFrame(*renderer), 42 + 10, 21 + 10)[0], code(0, 0, 0));
    // A window of width 64 centred on 40: (value - 8) x 4, clamped.
    std::vector<unsigned char> window(256);
    for (int i = 0; i < 256; ++i)
        window[i] = static_cast<unsigned char>(std::max(0, std::min(255, (i - 8) * 4)));
    tovikTextureManager::instance().setTransferFunctionData(study.volume.id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE,
                                                            window.data(), 1);
    const std::vector<unsigned char> p = drawFrame(*renderer);
    for (int c = 0; c < kW; ++c) {
        const int expected = std::max(0, std::min(255, (code(c, 2, 0) - 8) * 4));
        EXPECT_EQ(at(p, 42 + 21 * c + 10, 21 + 42 + 10)[0], expected) << c;
    }
}

// The cursor follows the pointer in the focused axial view; the sagittal
// and coronal views move to its voxel and draw their crosses on it.
TEST_F(Render2D, CursorPickedInOneViewSitsOnTheVoxelInAll)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0)), sagittal(makeRenderer(study, 1)),
        coronal(makeRenderer(study, 2));
    tovikControl::cursorVisible = true;
    tovikControl::focusedView2DIndex = 1;
    axial->setSlice(3);
    // Pointer on voxel (2, 1) of the axial view: widget pixels, y down.
    axial->setCursorPosition(42 + 2 * 21 + 10, 21 + 1 * 21 + 10);
    drawFrame(*axial);
    // Published slices: sagittal 3 (x index 2), coronal 4 (y index 1 from
    // the anterior end is slice 4 from the posterior one), axial 3.
    EXPECT_EQ(tovikControl::sliceVoxelZ, 3);
    EXPECT_EQ(tovikControl::sliceVoxelY, 4);
    EXPECT_EQ(tovikControl::sliceVoxelX, 3);

    drawFrame(*sagittal);
    EXPECT_EQ(sagittal->getSlice(), 3);
    const std::vector<unsigned char> s = drawFrame(*sagittal);
    // Sagittal screen: y across (21 px from column 21), z up from the bottom.
    const int sx = 21 + 1 * 21 + 10, sy = (kD - 1 - 2) * 21 + 10;
    EXPECT_EQ(at(s, sx + 7, sy)[0], 255);
    EXPECT_EQ(at(s, sx + 7, sy)[1], 0);
    EXPECT_EQ(at(s, sx, sy - 7)[0], 255);

    drawFrame(*coronal);
    const std::vector<unsigned char> c = drawFrame(*coronal);
    EXPECT_EQ(coronal->getSlice(), 4);
    const int cx = 42 + 2 * 21 + 10, cy = (kD - 1 - 2) * 21 + 10;
    EXPECT_EQ(at(c, cx - 7, cy)[0], 255);
    EXPECT_EQ(at(c, cx, cy + 7)[0], 255);
    // The open middles of the crosses show the picked voxel (2, 1, 2).
    EXPECT_EQ(at(s, sx, sy)[0], code(2, 1, 2));
    EXPECT_EQ(at(c, cx, cy)[0], code(2, 1, 2));
    resetShared();
}

// The cutting plane's trace: horizontal through the centre of a view that
// follows the plane, and moved by the move tool in the focused view.
// The trace's buffer is set up at initialize with its start points
// (tovikSliceOverlay::uploadPlaneLine).
TEST_F(Render2D, CuttingPlaneTraceFollowsTheMoveTool)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::markPointsMode = true;
    auto magentaRows = [](const std::vector<unsigned char>& p, int column) {
        std::vector<int> rows;
        for (int y = 0; y < kView; ++y) {
            const unsigned char* px = at(p, column, y);
            if (px[0] == 255 && px[1] == 0 && px[2] == 255)
                rows.push_back(y);
        }
        return rows;
    };
    std::vector<int> rows = magentaRows(drawFrame(*axial), 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), kView / 2, 1);

    // Move drag in the focused view to the pointer row 21 + 10.
    tovikControl::focusedView2DIndex = 1;
    tovikControl::markPoint2Set = true;
    tovikControl::windowLevelChanged = true;
    axial->setCursorPosition(73, 100);
    axial->setCursorPosition(73, 31);
    rows = magentaRows(drawFrame(*axial), 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), 31, 1);
    // The shared plane point is the pointer's position, x reversed.
    const float y = 1.0f - 2.0f * 31.5f / kView;
    EXPECT_NEAR(tovikControl::clippingPlanePoint.y, -y, 0.02);
    // The shared cursor goes with it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tovikControl::cursorPosition[i], tovikControl::clippingPlanePoint[i]) << i;
    tovikControl::markPoint2Set = false;
    tovikControl::windowLevelChanged = false;

    // drawDragLine: the step and the trace of a frame in one call, over a
    // frame drawn without them; a further move drag takes the trace along.
    tovikControl::markPointsMode = false;
    EXPECT_TRUE(magentaRows(drawFrame(*axial), 20).empty());
    tovikControl::markPointsMode = true;
    tovikControl::markPoint2Set = true;
    tovikControl::windowLevelChanged = true;
    axial->setCursorPosition(73, 41);
    tovikControl::markPointsMode = false;
    const std::vector<unsigned char> dragged = drawFrame(*axial, kView, kView, [&axial] {
        tovikControl::markPointsMode = true;
        axial->drawDragLine();
    });
    rows = magentaRows(dragged, 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), 41, 1);
    tovikControl::markPoint2Set = false;
    tovikControl::windowLevelChanged = false;
    resetShared();
}

// The rotate tool turns the plane's normal in the view by the angle the
// drag makes round the plane point, once a frame.
TEST_F(Render2D, RotateToolTurnsTheNormalByTheDragsAngleOnceAFrame)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    drawFrame(*axial); // initialises the shared plane: point at the origin
    tovikControl::markPointsMode = true;
    tovikControl::focusedView2DIndex = 1;
    tovikControl::markPoint1Set = true;
    tovikControl::windowLevelChanged = true;
    const int from[2] = {100, 40}, to[2] = {60, 30};
    axial->setCursorPosition(from[0], from[1]);
    axial->setCursorPosition(to[0], to[1]);
    const vmath::Vector3f before = tovikControl::clippingPlaneNormal;
    drawFrame(*axial);
    const vmath::Vector3f after = tovikControl::clippingPlaneNormal;
    // The pointers at their pixel centres, at depth 1 (z -1), seen from the
    // plane point at the origin.
    auto pointer = [](const int pixel[2]) {
        const double x = (pixel[0] + 0.5) / kView * 2 - 1, y = 1 - (pixel[1] + 0.5) / kView * 2;
        const double length = std::sqrt(x * x + y * y + 1);
        return std::array<double, 3>{x / length, y / length, -1 / length};
    };
    const std::array<double, 3> u = pointer(from), v = pointer(to);
    const double drag = std::acos(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
    const double turned = std::acos((double(before.x) * after.x + double(before.y) * after.y)
                                    / (std::hypot(before.x, before.y) * std::hypot(after.x, after.y)));
    EXPECT_GT(drag, 0.1);
    EXPECT_NEAR(turned, drag, 1e-3);
    EXPECT_EQ(after.z, before.z);
    resetShared();
}

// A cursor picked on the 3D surface: even the focused view takes its slice
// from it, and the pointer writes nothing.
TEST_F(Render2D, SurfaceCursorMovesEveryViewsSlice)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::cursorVisible = true;
    tovikControl::cursorOnSurface = true;
    tovikControl::focusedView2DIndex = 1;
    // z -0.4 lies in voxel (z + 1) / (2 / 7) = 2.1, index 2: slice 3.
    const float cursor[3] = {0.1f, -0.2f, -0.4f};
    std::copy(cursor, cursor + 3, tovikControl::cursorPosition);
    axial->setCursorPosition(42 + 2 * 21 + 10, 21 + 10);
    drawFrame(*axial);
    EXPECT_EQ(axial->getSlice(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tovikControl::cursorPosition[i], cursor[i]) << i;
    resetShared();
}

TEST_F(Render2D, MeasuringSegmentIsDrawnAndMeasured)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::cursorVisible = true;
    tovikControl::focusedView2DIndex = 1;
    axial->setSlice(3);
    axial->setCursorPosition(42 + 10, 21 + 10); // voxel (0, 0)
    // The points taken are the shared cursor, which the focused view's
    // frames place.
    const float* c = tovikControl::cursorPosition;
    drawFrame(*axial);
    const vmath::Vector3f first(c[0], c[1], c[2]);
    axial->addMeasurePoint({first}, "start");
    axial->setCursorPosition(42 + 2 * 21 + 10, 21 + 4 * 21 + 10); // voxel (2, 4)
    drawFrame(*axial);
    axial->addMeasurePoint({first, vmath::Vector3f(c[0], c[1], c[2])}, "end");
    EXPECT_NEAR(axial->getMeasureDistance(), std::sqrt(2.0 * 2 + 4.0 * 4), 1e-4);
    tovikControl::cursorVisible = false;
    tovikControl::measureLineVisible = true;
    const std::vector<unsigned char> p = drawFrame(*axial);
    // The segment's middle: orange (1, 0.3, 0).
    const unsigned char* mid = at(p, 42 + 21 + 10, 21 + 2 * 21 + 10);
    EXPECT_EQ(mid[0], 255);
    EXPECT_NEAR(mid[1], 77, 2);
    EXPECT_EQ(mid[2], 0);
    resetShared();
}

// A registered pair under the identity: the reference volume's view of each
// plane takes the floating view's slice and shows the same section, in
// either voxel order (slices off the middle, where a mirrored slice would
// show).
TEST_F(Render2D, ReferenceViewFollowsTheFloatingSlice)
{
    const struct {
        int plane, slice;
    } cases[] = {{0, 5}, {1, 1}, {2, 4}};
    for (const auto& k : cases)
        for (int order : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "plane " << k.plane << " order " << order);
            resetShared();
            Study floatingStudy, referenceStudy;
            std::unique_ptr<tovikRender2D> floating(makeRenderer(floatingStudy, k.plane));
            std::unique_ptr<tovikRender2D> reference(makeRenderer(referenceStudy, k.plane));
            floating->setVoxelOrder(order);
            reference->setVoxelOrder(order);
            tovikControl::registrationDone = true;
            tovikControl::floatingAcquisitionId = floatingStudy.volume.id;
            tovikControl::referenceAcquisitionId = referenceStudy.volume.id;
            tovikControl::sliceMatrix2D = vmath::Matrix4f();
            const vmath::Vector4f sc = reference->getScaleFactors();
            tovikControl::sliceTexScale[0] = sc.x;
            tovikControl::sliceTexScale[1] = sc.y;
            tovikControl::sliceTexScale[2] = sc.z;
            floating->setSlice(k.slice);
            const std::vector<unsigned char> f = drawFrame(*floating);
            if (k.plane == 0) {
                EXPECT_FLOAT_EQ(tovikControl::sliceCoordX, 9.0f / 14.0f);
                EXPECT_EQ(tovikControl::sliceVoxelX, 5);
            }
            const std::vector<unsigned char> r = drawFrame(*reference);
            EXPECT_EQ(reference->getSlice(), k.slice);
            // Voxel centres of the slice (21 pixels a voxel, the largest
            // extent across the view), where no text lies over either frame.
            const int across[3] = {kW, kH, kW}, down[3] = {kH, kD, kD};
            const int left = (kD - across[k.plane]) * 21 / 2, top = (kD - down[k.plane]) * 21 / 2;
            int compared = 0;
            for (int row = 0; row < down[k.plane]; ++row)
                for (int column = 0; column < across[k.plane]; ++column) {
                    const unsigned char* a = at(r, left + 21 * column + 10, top + 21 * row + 10);
                    const unsigned char* b = at(f, left + 21 * column + 10, top + 21 * row + 10);
                    if (a[1] != 0 || b[1] != 0)
                        continue;
                    ++compared;
                    EXPECT_EQ(a[0], b[0]) << "column " << column << " row " << row;
                }
            EXPECT_GE(2 * compared, across[k.plane] * down[k.plane]);
            if (k.plane == 0 && order == 0)
                EXPECT_EQ(at(r, 42 + 10, 21 + 10)[0], code(0, 0, 4));
        }
    resetShared();
}

// A pick puts the previous pointer position on the shared cursor's pixel,
// in every plane.
TEST_F(Render2D, PickFindsTheSharedCursorsPixel)
{
    resetShared();
    Study study;
    const struct {
        int plane, column, row; // the cursor voxel's pixel centre
    } cases[] = {{0, 42 + 2 * 21 + 10, 21 + 1 * 21 + 10},
                 {1, 21 + 1 * 21 + 10, 4 * 21 + 10},
                 {2, 42 + 2 * 21 + 10, 4 * 21 + 10}};
    // Cursor at the centre of voxel (2, 1, 2): one voxel is 2/7.
    tovikControl::cursorPosition[0] = -3 / 7.0f + 5 / 7.0f;
    tovikControl::cursorPosition[1] = -5 / 7.0f + 3 / 7.0f;
    tovikControl::cursorPosition[2] = -1.0f + 5 / 7.0f;
    for (const auto& c : cases) {
        std::unique_ptr<tovikRender2D> renderer(makeRenderer(study, c.plane));
        drawFrame(*renderer);
        renderer->pickVoxel(5, 6);
        EXPECT_NEAR(renderer->getPreviousCursorPositionX(), c.column, 1) << c.plane;
        EXPECT_NEAR(renderer->getPreviousCursorPositionY(), c.row, 1) << c.plane;
        EXPECT_EQ(renderer->getCursorPositionX(), 5);
        EXPECT_EQ(renderer->getCursorPositionY(), 6);
    }
    resetShared();
}

// The crop curve: a closed green loop in the axial view, mirrored in voxel
// order 1, not drawn outside the first tab.
TEST_F(Render2D, CropCurveIsAGreenLoopInTheFirstTabOnly)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    // A square at x 0.5 .. 0.9, y -0.4 .. 0.4 (NDC), given out of order.
    tovikControl::cropCurvePlane0 = {{0.9f, 0.4f}, {0.5f, -0.4f}, {0.5f, 0.4f}, {0.9f, -0.4f}};
    auto green = [](const std::vector<unsigned char>& p, float x, float y) {
        const int column = static_cast<int>((x + 1) / 2 * kView), row = static_cast<int>((1 - y) / 2 * kView);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const unsigned char* px = at(p, column + dx, row + dy);
                if (px[1] == 255 && px[0] == 0 && px[2] == 0)
                    return true;
            }
        return false;
    };
    std::vector<unsigned char> p = drawFrame(*axial);
    EXPECT_TRUE(green(p, 0.5f, 0.0f)); // left side
    EXPECT_TRUE(green(p, 0.9f, 0.0f)); // right side
    EXPECT_TRUE(green(p, 0.7f, -0.4f)); // bottom
    EXPECT_TRUE(green(p, 0.7f, 0.4f)); // top: the loop closes
    EXPECT_FALSE(green(p, 0.7f, 0.0f)); // no diagonal through the middle
    axial->setVoxelOrder(1);
    p = drawFrame(*axial);
    EXPECT_TRUE(green(p, -0.5f, 0.0f));
    EXPECT_FALSE(green(p, 0.5f, 0.0f));
    tovikControl::registrationTabIndex = 1;
    p = drawFrame(*axial);
    EXPECT_FALSE(green(p, -0.5f, 0.0f));
    resetShared();
}

// The cross stays on its point under zoom, pan and rotation, upright and
// of one size: on the shared cursor in a view that follows it, on the
// pointer in the focused view.
TEST_F(Render2D, CursorCrossFollowsZoomPanAndRotation)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::cursorVisible = true;
    // The shared cursor on the centre of voxel (0, 4) of slice 4; in the
    // axial view's plane that point is (-2/7, -4/7).
    const vmath::Vector4f sc = axial->getScaleFactors();
    tovikControl::cursorPosition[0] = -sc.x + 1.0f / 7.0f;
    tovikControl::cursorPosition[1] = sc.y - 1.0f / 7.0f;
    tovikControl::cursorPosition[2] = 0.0f;
    const double px = -2.0 / 7.0, py = -4.0 / 7.0;
    const struct {
        float zoom, degrees, panX, panY;
    } cases[]
        = {{1.0f, 0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.3f, 0.25f}, {1.2f, 90.0f, 0.1f, 0.4f}};
    for (const auto& c : cases) {
        setViewTransform(*axial, c.zoom, c.degrees, c.panX, c.panY);
        const double a = c.degrees * M_PI / 180.0;
        // Where the point lands: zoom, then turn, then pan.
        const double x = c.zoom * (std::cos(a) * px - std::sin(a) * py) + c.panX;
        const double y = c.zoom * (std::sin(a) * px + std::cos(a) * py) + c.panY;
        const std::vector<unsigned char> p = drawFrame(*axial);
        const auto centre = crossCentre(p);
        EXPECT_NEAR(centre.first, (x + 1) / 2 * kView, 1.0) << c.zoom << " " << c.degrees;
        EXPECT_NEAR(centre.second, (1 - y) / 2 * kView, 1.0) << c.zoom << " " << c.degrees;
        // Upright bars 0.12 long each side: 17.6 pixels across either way.
        EXPECT_EQ(at(p, static_cast<int>(centre.first) + 7, static_cast<int>(centre.second))[0], 255);
        EXPECT_EQ(at(p, static_cast<int>(centre.first), static_cast<int>(centre.second) - 7)[0], 255);
    }
    // Focused, zoomed and panned: the cross sits on the pixel pressed.
    tovikControl::focusedView2DIndex = 1;
    axial->setCursorPosition(60, 40);
    const auto centre = crossCentre(drawFrame(*axial));
    EXPECT_NEAR(centre.first, 60.5, 1.0);
    EXPECT_NEAR(centre.second, 40.5, 1.0);
    resetShared();
}

// A press converts the pixel's centre: the voxel picked is the voxel whose
// cell holds that centre, the one drawn there, for every pixel of a row and
// a column, in square, wide and tall views.
TEST_F(Render2DOwnProcess, PickedVoxelIsTheVoxelUnderThePixelCentre)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::cursorVisible = true;
    tovikControl::focusedView2DIndex = 1;
    axial->setSlice(3);
    const struct {
        int width, height;
    } sizes[] = {{100, 100}, {128, 128}, {61, 61}, {140, 100}, {100, 140}};
    for (const auto& size : sizes) {
        // The slice fills the centred square's middle: 3/7 and 5/7 of its
        // side (the largest extent, 7 mm, spans it).
        const double side = std::min(size.width, size.height);
        const double left = (size.width - side) / 2 + side * (1 - 3.0 / 7) / 2;
        const double top = (size.height - side) / 2 + side * (1 - 5.0 / 7) / 2;
        const double voxel = side / 7;
        int checked = 0;
        for (int x = 0; x < size.width; ++x) {
            const int column = static_cast<int>(std::floor((x + 0.5 - left) / voxel));
            if (column < 0 || column >= kW)
                continue;
            axial->setCursorPosition(x, static_cast<int>(top + 2.5 * voxel));
            drawFrame(*axial, size.width, size.height);
            EXPECT_EQ(tovikControl::sliceVoxelZ, column + 1) << size.width << "x" << size.height << " column " << x;
            ++checked;
        }
        for (int y = 0; y < size.height; ++y) {
            const int row = static_cast<int>(std::floor((y + 0.5 - top) / voxel));
            if (row < 0 || row >= kH)
                continue;
            axial->setCursorPosition(static_cast<int>(left + 1.5 * voxel), y);
            drawFrame(*axial, size.width, size.height);
            // Rows from the top are y from the anterior end; the coronal
            // slice published counts from the posterior one.
            EXPECT_EQ(tovikControl::sliceVoxelY, kH - row) << size.width << "x" << size.height << " row " << y;
            ++checked;
        }
        EXPECT_GT(checked, size.width / 2) << size.width << "x" << size.height;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << size.width << "x" << size.height;
    }
    resetShared();
}

// At start-up every view shows the slice that holds the shared cursor's
// origin, so following the cursor leaves it where it is; a cursor moved to
// the centre of the first voxel along the plane's axis takes the view to
// slice 1, and back at the origin to the middle again.
TEST_F(Render2DOwnProcess, StartSliceHoldsTheCursorOrigin)
{
    resetShared();
    Study study;
    tovikControl::cursorPosition[0] = tovikControl::cursorPosition[1] = tovikControl::cursorPosition[2] = 0.0f;
    // 3 x 5 x 7 voxels of 1 mm: the largest extent, 7 mm, is 2 cursor
    // units, a voxel 2/7. Plane axis and count: axial z, sagittal x,
    // coronal y.
    const int axis[3] = {2, 0, 1}, count[3] = {kD, kW, kH};
    for (int plane = 0; plane < 3; ++plane) {
        const int n = count[plane];
        std::unique_ptr<tovikRender2D> renderer(makeRenderer(study, plane));
        EXPECT_EQ(renderer->getSlice(), n / 2 + 1) << plane;
        tovikControl::cursorVisible = true;
        drawFrame(*renderer);
        EXPECT_EQ(renderer->getSlice(), n / 2 + 1) << plane;
        // The first voxel's centre, half a voxel inside the low face at
        // -n/7; the coronal slices count from the back, the high end of y.
        tovikControl::cursorPosition[axis[plane]] = (-n + 1.0f) / 7.0f;
        drawFrame(*renderer);
        EXPECT_EQ(renderer->getSlice(), plane == 2 ? n : 1) << plane;
        tovikControl::cursorPosition[axis[plane]] = 0.0f;
        drawFrame(*renderer);
        EXPECT_EQ(renderer->getSlice(), n / 2 + 1) << plane;
        tovikControl::cursorVisible = false;
    }
    resetShared();
}

// The crop curve stays on the slice under zoom, pan and rotation: a square
// curve round the quad point (0.7, 0) lands where the view puts that point.
// (After the other tests of this program the GL_INVALID_OPERATION is raised
// before the slice's textures are bound.)
TEST_F(Render2DOwnProcess, CropCurveMovesWithTheSliceUnderZoomPanAndRotation)
{
    resetShared();
    Study study;
    std::unique_ptr<tovikRender2D> axial(makeRenderer(study, 0));
    tovikControl::cropCurvePlane0 = {{0.6f, 0.1f}, {0.8f, 0.1f}, {0.8f, -0.1f}, {0.6f, -0.1f}};
    auto greenNear = [](const std::vector<unsigned char>& p, double column, double row) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = static_cast<int>(column) + dx, y = static_cast<int>(row) + dy;
                if (x < 0 || y < 0 || x >= kView || y >= kView)
                    continue;
                const unsigned char* px = at(p, x, y);
                if (px[1] == 255 && px[0] == 0 && px[2] == 0)
                    return true;
            }
        return false;
    };
    const struct {
        float zoom, degrees, panX, panY;
    } cases[]
        = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.0f, 0.0f}, {0.8f, 0.0f, -0.3f, 0.25f}, {0.7f, 90.0f, 0.1f, 0.3f}};
    for (const auto& c : cases) {
        setViewTransform(*axial, c.zoom, c.degrees, c.panX, c.panY);
        const double a = c.degrees * M_PI / 180.0;
        auto pixel = [&](double px, double py) {
            const double x = c.zoom * (std::cos(a) * px - std::sin(a) * py) + c.panX;
            const double y = c.zoom * (std::sin(a) * px + std::cos(a) * py) + c.panY;
            return std::make_pair((x + 1) / 2 * kView, (1 - y) / 2 * kView);
        };
        const std::vector<unsigned char> p = drawFrame(*axial);
        // The middles of the four sides, and none at the square's centre.
        for (const auto& side : {std::make_pair(0.6, 0.0), std::make_pair(0.8, 0.0), std::make_pair(0.7, 0.1),
                                 std::make_pair(0.7, -0.1)}) {
            const auto at = pixel(side.first, side.second);
            EXPECT_TRUE(greenNear(p, at.first, at.second))
                << c.zoom << " " << c.degrees << " " << side.first << ", " << side.second;
        }
        const auto centre = pixel(0.7, 0.0);
        EXPECT_FALSE(greenNear(p, centre.first, centre.second)) << c.zoom << " " << c.degrees;
    }
    resetShared();
}

namespace {
// 9 x 13 x 7 voxels of 1 x 1 x 3 mm: extents 9, 13 and 21 mm, the 21 mm of
// z spanning the 147-pixel view, so one millimetre is 7 pixels and a voxel
// 7 pixels across and 21 high along z. Every sample is one dark red.
struct CoarseStudy {
    static constexpr int d[3] = {9, 13, 7};
    static constexpr double s[3] = {1.0, 1.0, 3.0};
    tovikAcquisition volume;
    std::vector<unsigned char> ramp = std::vector<unsigned char>(256);
    CoarseStudy()
    {
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, static_cast<std::uint16_t>(d[i]));
            volume.setPixelSpacing(i, s[i]);
        }
        const int n = d[0] * d[1] * d[2];
        unsigned short* samples = new unsigned short[n];
        std::fill(samples, samples + n, static_cast<unsigned short>(100.5 / 256.0 * 65535.0));
        for (int i = 0; i < 256; ++i)
            ramp[i] = static_cast<unsigned char>(i);
        // Names an earlier suite's context made under this id are gone
        // with that context.
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
        tovikTextureManager::instance().removeTextures(id);
        tovikTextureManager::instance().setVolumeData(id, GL_R16, d[0], d[1], d[2], GL_RED, GL_UNSIGNED_SHORT, samples,
                                                      0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE,
                                                                ramp.data(), 1);
    }
};
constexpr int CoarseStudy::d[3];
constexpr double CoarseStudy::s[3];
}

// On 1 x 1 x 3 mm voxels the crosses sit on the picked point along the
// 3 mm axis as along the 1 mm ones. Expected pixels from the voxel indices
// and the spacing: 7 pixels per millimetre, the slices centred in the view.
TEST_F(Render2D, CrossesSitOnThePickAlongACoarseAxis)
{
    resetShared();
    CoarseStudy study;
    const int* d = CoarseStudy::d;
    const double px = 7.0; // pixels per millimetre
    // Screen origins (left, top) of each slice: axial x across, y down;
    // sagittal y across, z up; coronal x across, z up.
    const double axialLeft = (kView - d[0] * px) / 2, axialTop = (kView - d[1] * px) / 2;
    const double sagittalLeft = (kView - d[1] * px) / 2;
    // Centre of voxel k along z, counted down from the top of the view.
    auto zRow = [&](double zMm) { return (d[2] * 3.0 - zMm) * px; };

    std::unique_ptr<tovikRender2D> axial(makeRenderer(study.volume, 0)), sagittal(makeRenderer(study.volume, 1)),
        coronal(makeRenderer(study.volume, 2));
    tovikControl::cursorVisible = true;

    // A press on voxel (6, 4) of axial slice 3 (z index 2, its centre
    // 7.5 mm up): the sagittal and coronal crosses at z 7.5 mm.
    tovikControl::focusedView2DIndex = 1;
    axial->setSlice(3);
    axial->setCursorPosition(static_cast<int>(axialLeft + 6 * px + 3), static_cast<int>(axialTop + 4 * px + 3));
    drawFrame(*axial);
    tovikControl::focusedView2DIndex = -1;
    drawFrame(*coronal);
    auto c = crossCentre(drawFrame(*coronal));
    EXPECT_NEAR(c.first, axialLeft + 6.5 * px, 0.6);
    EXPECT_NEAR(c.second, zRow(7.5), 0.6);
    drawFrame(*sagittal);
    auto s = crossCentre(drawFrame(*sagittal));
    EXPECT_NEAR(s.first, sagittalLeft + 4.5 * px, 0.6);
    EXPECT_NEAR(s.second, zRow(7.5), 0.6);

    // A press in the sagittal view 4 mm up voxel row 5 (z 15 + 1 mm..): the
    // axial view moves to that voxel's slice, the coronal cross to the
    // pressed height, both on y index 9.
    tovikControl::focusedView2DIndex = 2;
    const int pressRow = static_cast<int>(zRow(16.0)); // pixel whose centre is 15.93 mm up
    sagittal->setCursorPosition(static_cast<int>(sagittalLeft + 9 * px + 3), pressRow);
    drawFrame(*sagittal);
    tovikControl::focusedView2DIndex = -1;
    drawFrame(*axial);
    EXPECT_EQ(axial->getSlice(), 6);
    drawFrame(*coronal);
    c = crossCentre(drawFrame(*coronal));
    EXPECT_NEAR(c.second, pressRow + 0.5, 0.6);
    auto a = crossCentre(drawFrame(*axial));
    EXPECT_NEAR(a.second, axialTop + 9.5 * px, 0.6);
    resetShared();
}
