// The 3D view widget on its renderer under Xvfb: which renderers it takes,
// picking on the visible face of a bright cube, the cursor arrows drawn at
// the cursor and hidden behind the volume, mouse drags through QTest
// (rotation, zoom, painting), the wheel and the slots.
//
// Mouse events go through the window system's queue so that a move carries
// the buttons held, as a real drag does.
#define QTEST_QPA_MOUSE_HANDLING

#include "QWidgetOpenGL3D.h"
#include "tovikControl.h"
#include "tovikGlTestView.h"
#include "tovikRender3D.h"
#include "tovikRender3DTestStudy.h"
#include "tovikTextRenderer.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include "tovikWideFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
using Pixels = std::vector<unsigned char>;

// The cube of CubeStudy in cube coordinates (voxel i of 32 spans
// -1 + i / 16 .. -1 + (i + 1) / 16): x 0.25 .. 0.75, y -0.75 .. -0.25,
// z -0.25 .. 0.25.
const float kVoxel = 2.0f / kSide;

// Half of the 0 .. 65535 sample range: the threshold sits halfway between
// the dark box and the cube, on the cube's faces.
const int kHalfLevel = 32768;

struct View {
    // The widget goes first and releases the renderer's GL objects with its
    // context current.
    tovikRender3D renderer;
    std::unique_ptr<QWidgetOpenGL3D> widget;
    bool exposed = false;

    View(Study& study, int width, int height)
    {
        renderer.setAcquisition(&study.volume);
        widget.reset(new QWidgetOpenGL3D(&renderer, tovikTestFormat(), nullptr, nullptr, Qt::Window));
        widget->resize(width, height);
        widget->show();
        exposed = QTest::qWaitForWindowExposed(widget.get());
        widget->makeCurrent();
        widget->updateGL();
        renderer.getTextRenderer()->setText("", 0);
        widget->setThreshold(kHalfLevel);
    }

    // A frame of the widget, rows from the top.
    Pixels frame()
    {
        widget->updateGL();
        widget->makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return readPixelsTopDown(widget->width(), widget->height());
    }
};

void resetViewState()
{
    resetSharedState();
    tovikControl::pickFromDepthPending = false;
    tovikControl::rotationOwnerView = -1;
    tovikControl::strokePointCount = 0;
    tovikControl::crMeshes.clear();
}

// Widget pixel (origin top-left) of a point of the view plane (eye x, y)
// in a width x height widget: the square viewport of the smaller side,
// centred.
QPoint widgetPixel(float x, float y, int width, int height)
{
    const int side = std::min(width, height);
    const int left = (width - side) / 2, bottom = (height - side) / 2;
    const float gx = static_cast<float>(left) + (x + 1.0f) * 0.5f * static_cast<float>(side);
    const float gy = static_cast<float>(bottom) + (y + 1.0f) * 0.5f * static_cast<float>(side);
    return QPoint(static_cast<int>(std::lround(gx)), height - static_cast<int>(std::lround(gy)));
}

const unsigned char* at(const Pixels& p, int width, QPoint q)
{
    return &p[(static_cast<std::size_t>(q.y()) * width + q.x()) * 4];
}

::testing::AssertionResult near(const Pixels& p, int width, QPoint q, const Rgb& c, int tolerance = 3)
{
    const unsigned char* v = at(p, width, q);
    for (int k = 0; k < 3; ++k)
        if (std::abs(v[k] - c[k]) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << q.x() << ", " << q.y() << ") is (" << int(v[0]) << ", "
                                                 << int(v[1]) << ", " << int(v[2]) << ")";
    return ::testing::AssertionSuccess();
}

void expectPointNear(const vmath::Vector3f& p, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

// A drag with the left button from `from`, steps moves of (dx, dy) each.
void drag(QWidget* w, QPoint from, int dx, int dy, int steps)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(w, from + QPoint(i * dx, i * dy));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from + QPoint(steps * dx, steps * dy));
}

const Rgb kArrowColour = {255, 0, 128};
}

TEST(View3D, TakesOnlyTheRayCastRenderer)
{
    resetViewState();
    for (int type : {0, 2, 4, 5}) {
        tovikRender3D renderer;
        renderer.setType(type);
        testing::internal::CaptureStderr();
        QWidgetOpenGL3D widget(&renderer, tovikTestFormat(), nullptr, nullptr, Qt::Window);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(widget.getRenderer(), nullptr) << type;
        EXPECT_NE(message.find("Renderer is not a TOVIK_RENDERER_3D_GL_330_CORE_FLINDO!"), std::string::npos);
    }
    tovikRender3D renderer;
    QWidgetOpenGL3D widget(&renderer, tovikTestFormat(), nullptr, nullptr, Qt::Window);
    EXPECT_EQ(widget.getRenderer(), &renderer);
}

// A wide window puts the square viewport off the left edge: the pick must
// undo that offset as well as the projection, at the centre of the pixel
// clicked and at the first sample the user sees.
TEST(View3D, PickLandsOnTheVisibleFaceWithinAVoxel)
{
    resetViewState();
    CubeStudy study;
    View view(study, 96, 64);
    ASSERT_TRUE(view.exposed);
    view.frame();

    // Head-on the nearest face is the cube's z = 0.25.
    const QPoint centre = widgetPixel(0.5f, -0.5f, 96, 64);
    expectPointNear(view.renderer.pickSurfacePoint(centre.x(), centre.y()).value(), 0.5f, -0.5f, 0.25f, kVoxel);
    const QPoint corner = widgetPixel(0.3f, -0.7f, 96, 64);
    expectPointNear(view.renderer.pickSurfacePoint(corner.x(), corner.y()).value(), 0.3f, -0.7f, 0.25f, kVoxel);
    // Exactly: the centre of the pixel clicked (the 64-pixel viewport starts
    // 16 pixels in; rows from the top).
    for (const QPoint q : {centre, corner}) {
        const vmath::Vector3f p = view.renderer.pickSurfacePoint(q.x(), q.y()).value();
        EXPECT_NEAR(p.x, (q.x() + 0.5f - 16) / 32 - 1, 1e-3f);
        EXPECT_NEAR(p.y, 1 - (q.y() + 0.5f) / 32, 1e-3f);
    }

    // 30 drag steps to the right turn the view by 90 degrees about +y: the
    // cube's x = 0.25 face now faces the viewer, and the screen's x is the
    // volume's z.
    drag(view.widget.get(), QPoint(10, 30), 1, 0, 30);
    view.frame();
    const QPoint side = widgetPixel(0.1f, -0.5f, 96, 64);
    expectPointNear(view.renderer.pickSurfacePoint(side.x(), side.y()).value(), 0.25f, -0.5f, 0.1f, kVoxel);

    // With the noise threshold at 0, as at start-up, the pick lands on the
    // face the table makes visible, not on the box wall in front of it.
    view.widget->resetTransformationMouseTools();
    view.widget->setThreshold(0);
    view.frame();
    expectPointNear(view.renderer.pickSurfacePoint(centre.x(), centre.y()).value(), 0.5f, -0.5f, 0.25f, kVoxel);
    view.widget->setThreshold(kHalfLevel);

    // Picks on the window's edges stay inside the frame buffer, where the
    // background beside the cube gives no point.
    for (QPoint edge : {QPoint(0, 0), QPoint(95, 64), QPoint(-4, 80)})
        EXPECT_FALSE(view.renderer.pickSurfacePoint(edge.x(), edge.y()).has_value()) << edge.x() << ", " << edge.y();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under the pan tool the point picked under the pointer is under it again
// after the drag, however wide the view and however far it is zoomed: the
// cube's face moves by the mouse's pixels.
TEST(View3D, PanDragMovesThePickedPointByTheMousesPixels)
{
    resetViewState();
    CubeStudy study;
    View view(study, 160, 80);
    ASSERT_TRUE(view.exposed);
    view.widget->setIdButtomMenuMouseTools(-4);
    for (int notches : {0, 3}) {
        if (notches > 0) {
            QWheelEvent wheel(QPointF(80, 40), view.widget->mapToGlobal(QPoint(80, 40)), QPoint(),
                              QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view.widget.get(), &wheel);
        }
        view.frame();
        const QPoint from = widgetPixel(0.5f, -0.5f, 160, 80);
        const std::optional<vmath::Vector3f> before = view.renderer.pickSurfacePoint(from.x(), from.y());
        ASSERT_TRUE(before.has_value()) << notches;
        // 12 pixels left and 9 up, in three moves.
        drag(view.widget.get(), from, -4, -3, 3);
        view.frame();
        const QPoint to = from + QPoint(-12, -9);
        const std::optional<vmath::Vector3f> after = view.renderer.pickSurfacePoint(to.x(), to.y());
        ASSERT_TRUE(after.has_value()) << notches;
        // Within the pixel's size on the face (a voxel of the cube is wider).
        const float pixel = 2.0f / 80 / (1.0f + 0.1f * notches);
        EXPECT_NEAR(after->x, before->x, pixel) << notches;
        EXPECT_NEAR(after->y, before->y, pixel) << notches;
        view.widget->resetTransformationMouseTools();
    }
}

TEST(View3D, QTestDragRotatesThreeDegreesPerMove)
{
    resetViewState();
    CubeStudy study;
    View view(study, 64, 64);
    ASSERT_TRUE(view.exposed);
    struct Case {
        int dx, dy, steps;
        float ax, ay;
    } cases[] = {{1, 0, 10, 0, 1}, {0, 2, 5, 1, 0}, {-3, 0, 4, 0, -1}};
    for (const Case& c : cases) {
        view.widget->resetTransformationMouseTools();
        drag(view.widget.get(), QPoint(20, 20), c.dx, c.dy, c.steps);
        vmath::Matrix4f expected;
        tovikViewController3D::writeRotation(
            vmath::Quaternion<float>::fromAxisRot(vmath::Vector3f(c.ax, c.ay, 0), 3.0f * static_cast<float>(c.steps)),
            expected);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(view.renderer.m_rotationMatrix.data[k], expected.data[k], 1e-4f) << k;
    }

    // The zoom tool: 50 pixels down zoom in by 0.1.
    view.widget->resetTransformationMouseTools();
    view.widget->setIdButtomMenuMouseTools(tovikViewController3D::ZoomTool);
    drag(view.widget.get(), QPoint(20, 5), 0, 10, 5);
    EXPECT_FLOAT_EQ(view.renderer.m_zoomMatrix.data[0], 1.1f);
    EXPECT_TRUE(view.renderer.m_rotationMatrix == vmath::Matrix4f());
}

namespace {
// The centre (widget pixels) of what differs from the frame's top-left
// pixel (the background), and how many pixels that is.
struct Blob {
    double x = 0, y = 0;
    long count = 0;
};
Blob blobOf(const Pixels& p, int width, int height)
{
    Blob b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* v = &p[(static_cast<std::size_t>(y) * width + x) * 4];
            if (std::abs(v[0] - p[0]) + std::abs(v[1] - p[1]) + std::abs(v[2] - p[2]) > 24) {
                b.x += x;
                b.y += y;
                ++b.count;
            }
        }
    if (b.count > 0) {
        b.x /= double(b.count);
        b.y /= double(b.count);
    }
    return b;
}
} // namespace

TEST(View3D, PanMovesTheImageWithTheMouseInAnyRotation)
{
    resetViewState();
    CubeStudy study;
    // The view's square viewport of 200 pixels spans 2 units: one unit per
    // 100 pixels, the pan's step, so the image moves by the mouse's own
    // pixels; the wider view centres that square.
    View view(study, 320, 200);
    ASSERT_TRUE(view.exposed);
    for (int turns : {0, 15}) {
        view.widget->resetTransformationMouseTools();
        view.widget->setIdButtomMenuMouseTools(tovikViewController3D::RotateTool);
        if (turns > 0)
            drag(view.widget.get(), QPoint(50, 50), 2, 1, turns);
        const Blob before = blobOf(view.frame(), 320, 200);
        ASSERT_GT(before.count, 100) << turns;
        view.widget->setIdButtomMenuMouseTools(tovikViewController3D::PanTool);
        struct Step {
            int dx, dy;
        };
        double x = before.x, y = before.y;
        for (const Step step : {Step{10, 0}, Step{10, 0}, Step{0, -20}, Step{-30, 25}}) {
            drag(view.widget.get(), QPoint(160, 100), step.dx, step.dy, 1);
            x += step.dx;
            y += step.dy;
            const Blob after = blobOf(view.frame(), 320, 200);
            EXPECT_NEAR(after.x, x, 1.5) << turns << ": " << step.dx << ", " << step.dy;
            EXPECT_NEAR(after.y, y, 1.5) << turns << ": " << step.dx << ", " << step.dy;
            EXPECT_NEAR(double(after.count), double(before.count), 0.05 * double(before.count)) << turns;
        }
    }
}

TEST(View3D, CursorArrowsAreDrawnAtTheCursorAndFadeBehindTheVolume)
{
    resetViewState();
    CubeStudy study;
    const int size = 256;
    View view(study, size, size);
    ASSERT_TRUE(view.exposed);
    tovikControl::cursorVisible = true;

    // Over the dark box nothing reaches the threshold: the arrows show in
    // their own colour, 0.02 .. 0.08 from the cursor along x and y.
    tovikControl::cursorPosition[0] = -0.5f;
    tovikControl::cursorPosition[1] = 0.5f;
    tovikControl::cursorPosition[2] = 0.0f;
    Pixels p = view.frame();
    for (const auto& arm : {std::make_pair(0.05f, 0.0f), std::make_pair(-0.05f, 0.0f), std::make_pair(0.0f, 0.05f),
                            std::make_pair(0.0f, -0.05f)})
        EXPECT_TRUE(near(p, size, widgetPixel(-0.5f + arm.first, 0.5f + arm.second, size, size), kArrowColour));
    // Between the arms, and away from the cursor: no arrow.
    EXPECT_FALSE(near(p, size, widgetPixel(-0.45f, 0.45f, size, size), kArrowColour, 40));
    EXPECT_FALSE(near(p, size, widgetPixel(-0.2f, 0.5f, size, size), kArrowColour, 40));

    // Behind the cube (its back face is z = -0.25) the arrows are a faint
    // blue (both sides of each arrow, alpha 0.1 each): the cube's colour
    // shows through.
    tovikControl::cursorPosition[0] = 0.5f;
    tovikControl::cursorPosition[1] = -0.5f;
    tovikControl::cursorPosition[2] = -0.6f;
    p = view.frame();
    for (const auto& arm : {std::make_pair(0.05f, 0.0f), std::make_pair(0.0f, -0.05f)}) {
        const QPoint q = widgetPixel(0.5f + arm.first, -0.5f + arm.second, size, size);
        EXPECT_FALSE(near(p, size, q, kArrowColour, 60));
        EXPECT_TRUE(near(p, size, q, kCubeColour, 50));
    }
    tovikControl::cursorVisible = false;
}

TEST(View3D, RightButtonMovesTheCursorOntoTheSurfaceOnlyWhenAsked)
{
    resetViewState();
    CubeStudy study;
    View view(study, 64, 64);
    ASSERT_TRUE(view.exposed);
    view.frame();
    QSignalSpy focus(view.widget.get(), SIGNAL(lastFocus(int)));
    QSignalSpy cursor(view.widget.get(), SIGNAL(updateCursor()));
    const QPoint over = widgetPixel(0.5f, -0.5f, 64, 64);

    tovikControl::cursorPosition[0] = tovikControl::cursorPosition[1] = tovikControl::cursorPosition[2] = 0.0f;
    QTest::mousePress(view.widget.get(), Qt::RightButton, Qt::NoModifier, over);
    EXPECT_TRUE(tovikControl::pickFromDepthPending);
    QTest::mouseRelease(view.widget.get(), Qt::RightButton, Qt::NoModifier, over);
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.at(0).at(0).toInt(), 0);
    EXPECT_EQ(cursor.count(), 0);
    EXPECT_EQ(tovikControl::cursorPosition[2], 0.0f);

    tovikControl::cursorOnSurface = true;
    QTest::mousePress(view.widget.get(), Qt::RightButton, Qt::NoModifier, over);
    EXPECT_EQ(cursor.count(), 1);
    const float* c = tovikControl::cursorPosition;
    expectPointNear(vmath::Vector3f(c[0], c[1], c[2]), 0.5f, -0.5f, 0.25f, kVoxel);
    // Dragging with the right button follows the surface.
    const QPoint next = widgetPixel(0.35f, -0.4f, 64, 64);
    QTest::mouseMove(view.widget.get(), next);
    QTest::mouseRelease(view.widget.get(), Qt::RightButton, Qt::NoModifier, next);
    EXPECT_EQ(cursor.count(), 2);
    expectPointNear(vmath::Vector3f(c[0], c[1], c[2]), 0.35f, -0.4f, 0.25f, kVoxel);
    tovikControl::cursorOnSurface = false;
}

TEST(View3D, PaintDragMarksTheMaskAndTheStrokeUntilRelease)
{
    resetViewState();
    CubeStudy study;
    View view(study, 100, 100);
    ASSERT_TRUE(view.exposed);
    QSignalSpy released(view.widget.get(), SIGNAL(releaseMouseOnWidget()));
    // A view drawn but never painted on holds no mask; the first stroke
    // makes it at the view's size.
    const tovikPaintMask& mask = view.widget->getPaintMask();
    EXPECT_TRUE(mask.getData().empty());
    tovikControl::paintMode = true;

    QTest::mousePress(view.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(mask.getWidth(), 100);
    EXPECT_EQ(mask.getHeight(), 100);
    QTest::mouseMove(view.widget.get(), QPoint(14, 12));
    EXPECT_EQ(mask.at(14, 88), 1);
    EXPECT_EQ(mask.at(11, 89), 1);
    EXPECT_EQ(mask.at(10, 90), 0); // the press point itself
    ASSERT_EQ(tovikControl::strokePointCount, 1);
    EXPECT_EQ(tovikControl::strokePoints[0][0], 14.0f);
    EXPECT_EQ(tovikControl::strokePoints[0][1], 88.0f);
    // Painting turns no tool.
    EXPECT_TRUE(view.renderer.m_rotationMatrix == vmath::Matrix4f());

    // A straight stroke across the view is drawn in white.
    for (int x = 20; x <= 80; x += 10)
        QTest::mouseMove(view.widget.get(), QPoint(x, 50));
    const Pixels p = view.frame();
    EXPECT_TRUE(near(p, 100, QPoint(55, 50), {255, 255, 255}, 3) || near(p, 100, QPoint(55, 49), {255, 255, 255}, 3));

    QSignalSpy said(view.widget.get(), SIGNAL(statusMessage(QString)));
    QTest::mouseRelease(view.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 50));
    EXPECT_EQ(released.count(), 1);
    // An open line encloses no region: no surface, and the paint tool stays
    // on for the next stroke, with the reason for the window.
    EXPECT_TRUE(tovikControl::paintMode);
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.at(0).at(0).toString(), "The painted region is too small for a surface; paint a larger one.");
    tovikControl::paintMode = false;
    EXPECT_EQ(tovikControl::strokePointCount, 0);
    EXPECT_EQ(mask.at(14, 88), 0);
}

TEST(View3D, WheelAndSlotsReachTheRenderer)
{
    resetViewState();
    CubeStudy study;
    View view(study, 64, 64);
    ASSERT_TRUE(view.exposed);
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.widget.get(), &notch);
    EXPECT_FLOAT_EQ(view.renderer.m_zoomMatrix.data[0], 1.1f);

    view.widget->setClippingValues(0, 1, 0, 1, 0, 1);
    const tovikRayCastGeometry::Box& box = view.renderer.getClippingBox();
    EXPECT_EQ(box.xLeft, -1.0f);
    EXPECT_EQ(box.xRight, 1.0f);
    EXPECT_EQ(box.yBottom, -1.0f);
    EXPECT_EQ(box.yTop, 1.0f);
    EXPECT_EQ(box.zBack, -1.0f);
    EXPECT_EQ(box.zFront, 1.0f);

    view.widget->setSteps(13);
    EXPECT_EQ(view.renderer.m_steps, 13);
    view.widget->setEnabledThreshold(2);
    EXPECT_TRUE(view.renderer.thresholdEnabled);
    view.widget->setEnableFixedLowSteps(true);
    EXPECT_TRUE(view.renderer.fixedLowStepsEnabled);

    view.widget->resetTransformationMouseTools();
    EXPECT_TRUE(view.renderer.m_zoomMatrix == vmath::Matrix4f());
    EXPECT_TRUE(view.renderer.modelViewMatrix == vmath::Matrix4f());
}

namespace {
// Pixels of row y that are neither the grey background nor the cube's
// colour: the blend of an edge the ray cast drew at a coarser size.
int mixedPixels(const Pixels& p, int width, int y)
{
    int mixed = 0;
    for (int x = 0; x < width; ++x)
        if (!near(p, width, QPoint(x, y), kGreyRgb, 6) && !near(p, width, QPoint(x, y), kCubeColour, 6))
            ++mixed;
    return mixed;
}
}

// The resolution box's levels size the ray cast at 2^(level - 3) times the
// window; progressive refinement draws a quarter of that per side while the
// view moves and the full size once it stops.
TEST(View3D, ResolutionLevelsAndProgressiveRefinementSizeTheRayCast)
{
    resetViewState();
    CubeStudy study;
    const int w = 128, h = 96;
    View view(study, w, h);
    ASSERT_TRUE(view.exposed);
    const QPoint cube = widgetPixel(0.5f, -0.5f, w, h);
    const Pixels sharp = view.frame();
    ASSERT_TRUE(near(sharp, w, cube, kCubeColour, 6));
    const int sharpEdges = mixedPixels(sharp, w, cube.y());
    EXPECT_LE(sharpEdges, 4);

    struct Level {
        int level, width, height;
    } levels[] = {{0, 16, 12}, {2, 64, 48}, {4, 256, 192}, {9, 1024, 768}, {-1, 16, 12}, {3, 128, 96}};
    for (const Level& l : levels) {
        view.widget->setFBOSize(l.level);
        EXPECT_EQ(view.renderer.scaledWidth(), l.width) << l.level;
        EXPECT_EQ(view.renderer.scaledHeight(), l.height) << l.level;
    }
    // An eighth of the window per side blurs the cube's edges over several
    // pixels; back at the window's size the frame is the first one.
    view.widget->setFBOSize(0);
    EXPECT_GT(mixedPixels(view.frame(), w, cube.y()), sharpEdges + 4);
    view.widget->setFBOSize(3);
    EXPECT_EQ(view.frame(), sharp);

    // Without progressive refinement a frame in motion has the full size.
    view.widget->updateWhileMoving();
    EXPECT_FALSE(view.renderer.isMoving());
    EXPECT_EQ(view.renderer.scaledWidth(), w);

    view.widget->setEnableProgressiveRefinement(true);
    view.widget->updateWhileMoving();
    EXPECT_TRUE(view.renderer.isMoving());
    EXPECT_EQ(view.renderer.scaledWidth(), w / 4);
    EXPECT_EQ(view.renderer.scaledHeight(), h / 4);
    EXPECT_GT(mixedPixels(view.frame(), w, cube.y()), sharpEdges);
    // The refinement follows once no further move came.
    EXPECT_TRUE(view.widget->isRefinePending());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !view.renderer.isMoving(); }, 30000));
    EXPECT_EQ(view.renderer.scaledWidth(), w);
    EXPECT_EQ(view.frame(), sharp);

    // A rotation drag moves at the reduced size and its release refines at
    // once; a held clipping slider reduces the size too.
    QTest::mousePress(view.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(view.widget.get(), QPoint(24, 20));
    EXPECT_TRUE(view.renderer.isMoving());
    EXPECT_EQ(view.renderer.scaledWidth(), w / 4);
    QTest::mouseRelease(view.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(24, 20));
    EXPECT_FALSE(view.renderer.isMoving());
    EXPECT_EQ(view.renderer.scaledWidth(), w);
    view.widget->setFixedLowSteps();
    EXPECT_EQ(view.renderer.scaledWidth(), w / 4);
    view.widget->unsetFixedLowSteps();
    EXPECT_EQ(view.renderer.scaledWidth(), w);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A wide view shows the whole volume in its proportions: the cube panned
// half a unit to the right runs past the right edge of a square view of
// 100 pixels (50 pixels an eye unit) and is cut there; in a view of 240 x
// 100 it shows whole, 25 x 25 pixels (half a unit each way) at eye x 0.75
// .. 1.25, y -0.75 .. -0.25, and the middle 100 columns are the square
// view's frame. The image the view saves is its whole frame.
TEST(View3D, AWideViewShowsTheWholeVolumeInItsProportions)
{
    resetViewState();
    CubeStudy study;
    // One view (the volume's textures live in its context), resized.
    View view(study, 100, 100);
    ASSERT_TRUE(view.exposed);
    view.renderer.setPan(0.5f, 0.0f, 0.0f);
    const Pixels square = view.frame();
    view.widget->resize(240, 100);
    ASSERT_TRUE(QTest::qWaitFor([&view]() { return view.renderer.getWindowWidth() == 240; }, 30000));
    QTest::qWait(200);
    view.frame();
    const Pixels wide = view.frame();
    const QString saved = QString(TOVIK_TEST_OUTPUT_DIR) + "/wide-3d-view.png";
    EXPECT_TRUE(view.widget->saveImageToFile(saved));
    auto colourAt = [](const Pixels& p, int width, int x, int y) {
        const unsigned char* v = &p[(static_cast<std::size_t>(y) * width + x) * 4];
        return Rgb{v[0], v[1], v[2]};
    };
    auto isCube = [&](const Pixels& p, int width, int x, int y) {
        const Rgb c = colourAt(p, width, x, y);
        return std::abs(c[0] - kCubeColour[0]) + std::abs(c[1] - kCubeColour[1]) + std::abs(c[2] - kCubeColour[2]) < 12;
    };
    // The square view cuts the cube at its right edge.
    EXPECT_TRUE(isCube(square, 100, 99, 75));
    const tovikPixelBox cube = pixelBoxOf(240, 100, [&](int x, int y) { return isCube(wide, 240, x, y); });
    EXPECT_NEAR(cube.left, 158, 1);
    EXPECT_NEAR(cube.right, 182, 1);
    EXPECT_NEAR(cube.top, 63, 1);
    EXPECT_NEAR(cube.bottom, 87, 1);
    EXPECT_NEAR(cube.right - cube.left, cube.bottom - cube.top, 1);
    EXPECT_EQ(pixelsDifferingFromTheMiddle(square, 100, wide, 240, 70, 6), 0);

    QImage image(saved);
    ASSERT_EQ(image.size(), QSize(240, 100));
    for (const QPoint q : {QPoint(170, 75), QPoint(120, 50), QPoint(5, 5)}) {
        const Rgb c = colourAt(wide, 240, q.x(), q.y());
        const QRgb s = image.pixel(q);
        EXPECT_NEAR(qRed(s), c[0], 2) << q.x() << ", " << q.y();
        EXPECT_NEAR(qGreen(s), c[1], 2) << q.x() << ", " << q.y();
        EXPECT_NEAR(qBlue(s), c[2], 2) << q.x() << ", " << q.y();
    }
}
