// The registration slice view widget: which renderers it takes, the focus
// and cursor signals of presses, moves and releases, a drag that moves the
// shared cursor and the other views with it, its rotate, zoom and pan
// tools, its slots and the view image. Events are sent straight to the
// widgets; a small stand-in does what the main window does with the
// signals.
#include "QWidgetOpenGLRegistration2D.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikGlTestContext.h"
#include "tovikRenderRegistration2D.h"
#include "tovikTextureManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <vector>

namespace {
const int kW = 3, kH = 5, kD = 7;

// Two volumes of 3 x 5 x 7 voxels of 1 mm on the GPU.
struct Pair {
    tovikAcquisition reference, floating;
    std::vector<unsigned char> ramp = std::vector<unsigned char>(256);
    Pair()
    {
        for (int i = 0; i < 256; ++i)
            ramp[i] = static_cast<unsigned char>(i);
        for (tovikAcquisition* v : {&reference, &floating}) {
            const std::uint16_t dims[3] = {kW, kH, kD};
            for (std::uint16_t i = 0; i < 3; ++i) {
                v->setDimensions(i, dims[i]);
                v->setPixelSpacing(i, 1.0);
            }
            unsigned short* samples = new unsigned short[kW * kH * kD];
            for (int k = 0; k < kW * kH * kD; ++k)
                samples[k] = static_cast<unsigned short>(500 * (k + 1));
            v->id = tovikFixtureStudyId();
            const tovikStudyId id = v->id;
            tovikTextureManager::instance().setVolumeData(id, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, samples,
                                                          0);
            tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE,
                                                                    ramp.data(), 1);
        }
    }
};

// One registration slice view of the given type (8 axial, 7 sagittal,
// 6 coronal), shown at the size, sharing the suite's context.
struct View {
    tovikRenderRegistration2D renderer;
    std::unique_ptr<QWidgetOpenGLRegistration2D> widget;
    bool exposed = false;
    View(Pair& pair, int type, const QGLWidget* share, int width = 147, int height = 147)
    {
        renderer.setType(type);
        renderer.setPlane(type == 8 ? 0 : type == 7 ? 1 : 2);
        renderer.setAcquisitions(&pair.reference, &pair.floating);
        widget.reset(new QWidgetOpenGLRegistration2D(&renderer, tovikTestFormat(), nullptr, share, Qt::Window));
        widget->resize(width, height);
        widget->show();
        exposed = QTest::qWaitForWindowExposed(widget.get());
        testing::internal::CaptureStdout();
        widget->updateGL();
        testing::internal::GetCapturedStdout();
    }
};

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void drag(QWidget* w, QPointF from, const std::vector<QPointF>& to)
{
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF& p : to)
        send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to.empty() ? from : to.back(), Qt::LeftButton, Qt::NoButton);
}

void resetShared()
{
    tovikControl::cursorVisible = false;
    tovikControl::cursorOnSurface = false;
    tovikControl::measuringMode = false;
    tovikControl::markPointsMode = false;
    tovikControl::markPoint1Set = tovikControl::markPoint2Set = false;
    tovikControl::focusedView2DIndex = -1;
    tovikControl::voxelOrder = 0;
}
}

using RegistrationView2D = tovikGlTest;

TEST_F(RegistrationView2D, TakesOnlyRegistrationSliceRenderers)
{
    resetShared();
    Pair pair;
    for (int type : {0, 1, 4, 5, 9}) {
        tovikRenderRegistration2D renderer;
        renderer.setType(type);
        QWidgetOpenGLRegistration2D widget(&renderer, tovikTestFormat(), nullptr, s_view.get(), Qt::Window);
        EXPECT_EQ(widget.getRenderer(), nullptr) << type;
        // Without a renderer a press reaches nothing and reports nothing.
        QSignalSpy focus(&widget, &QWidgetOpenGLRegistration2D::lastFocus);
        send(&widget, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(focus.count(), 0);
    }
    for (int type : {8, 7, 6}) {
        View view(pair, type, s_view.get());
        ASSERT_TRUE(view.exposed);
        EXPECT_EQ(view.widget->getRenderer(), &view.renderer);
        EXPECT_TRUE(view.renderer.isInitialized());
    }
}

// With the cursor tool on, a drag in the axial view puts the shared cursor
// on the voxel under the pointer; the sagittal and coronal views, repainted
// as the main window repaints them, move to that voxel's slices.
TEST_F(RegistrationView2D, DragPlacesTheSharedCursorAndTheOtherViewsFollow)
{
    resetShared();
    Pair pair;
    View axial(pair, 8, s_view.get()), sagittal(pair, 7, s_view.get()), coronal(pair, 6, s_view.get());
    ASSERT_TRUE(axial.exposed && sagittal.exposed && coronal.exposed);
    std::vector<View*> views = {&axial, &sagittal, &coronal};
    std::vector<int> focusIds;
    QObject standIn;
    for (View* v : views) {
        QObject::connect(v->widget.get(), &QWidgetOpenGLRegistration2D::lastFocus, &standIn, [&](int id) {
            focusIds.push_back(id);
            tovikControl::focusedView2DIndex = id;
        });
        QObject::connect(v->widget.get(), &QWidgetOpenGLRegistration2D::updateCursor, &standIn, [&]() {
            for (View* w : views)
                w->widget->updateGL();
        });
    }
    // Focus ids: axial 1, sagittal 2, coronal 3; a release clears the focus.
    for (View* v : views) {
        QSignalSpy cursor(v->widget.get(), &QWidgetOpenGLRegistration2D::updateCursor);
        drag(v->widget.get(), QPointF(10, 10), {});
        EXPECT_EQ(tovikControl::focusedView2DIndex, -1);
        EXPECT_EQ(cursor.count(), 2);
    }
    EXPECT_EQ(focusIds, (std::vector<int>{1, 2, 3}));

    tovikControl::cursorVisible = true;
    for (View* v : views)
        v->widget->setMouseState(true);
    EXPECT_TRUE(axial.widget->getMouseState());
    // Following the cursor at the volume's centre, the axial view shows
    // the middle slice of 7.
    EXPECT_EQ(axial.renderer.getSlice(), 4);
    // Voxel (2, 1) of axial slice 4 (z index 3): pixels of 21 from column
    // 42 and row 21.
    const QPointF voxel(42 + 2 * 21 + 10, 21 + 1 * 21 + 10);
    send(axial.widget.get(), QEvent::MouseButtonPress, QPointF(60, 60), Qt::LeftButton, Qt::LeftButton);
    send(axial.widget.get(), QEvent::MouseMove, voxel, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tovikControl::windowLevelChanged);
    EXPECT_NEAR(tovikControl::cursorPosition[0], 2.0f / 7.0f, 1e-5);
    EXPECT_NEAR(tovikControl::cursorPosition[1], -2.0f / 7.0f, 1e-5);
    EXPECT_NEAR(tovikControl::cursorPosition[2], 0.0f, 1e-5);
    EXPECT_EQ(axial.renderer.getSlice(), 4);
    EXPECT_EQ(sagittal.renderer.getSlice(), 3);
    EXPECT_EQ(coronal.renderer.getSlice(), 4);
    send(axial.widget.get(), QEvent::MouseButtonRelease, voxel, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tovikControl::windowLevelChanged);
    EXPECT_FALSE(tovikControl::markPointPicked);
    // A press in cursor mode places the cursor where it happens.
    send(coronal.widget.get(), QEvent::MouseButtonPress, QPointF(42 + 10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(tovikControl::markPointPicked);
    EXPECT_NEAR(tovikControl::cursorPosition[0], -2.0f / 7.0f, 1e-5);
    EXPECT_NEAR(tovikControl::cursorPosition[2], 6.0f / 7.0f, 1e-5);
    // The axial slice it publishes for the cursor: the top one.
    EXPECT_EQ(tovikControl::sliceVoxelX, 7);
    send(coronal.widget.get(), QEvent::MouseButtonRelease, QPointF(52, 10), Qt::LeftButton, Qt::NoButton);
    resetShared();
}

TEST_F(RegistrationView2D, ToolsRotateZoomAndPanTheSlice)
{
    resetShared();
    Pair pair;
    View view(pair, 8, s_view.get(), 400, 300);
    ASSERT_TRUE(view.exposed);
    QWidgetOpenGLRegistration2D* w = view.widget.get();
    tovikRenderRegistration2D& r = view.renderer;

    // Without a tool a move only marks the drag and reports the cursor.
    QSignalSpy cursor(w, &QWidgetOpenGLRegistration2D::updateCursor);
    send(w, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tovikControl::windowLevelChanged);
    EXPECT_EQ(cursor.count(), 1);
    EXPECT_EQ(r.m_scaleMatrix, vmath::Matrix4f());

    // Zoom: the diagonal is 500 pixels; 20 pixels do nothing, 30 upwards
    // scale by 1.06, 30 downwards by 0.94; a drag past the diagonal, whose
    // factor would be negative, is skipped.
    w->setIdButtomMenuMouseTools(-3);
    send(w, QEvent::MouseButtonPress, QPointF(200, 150), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(200, 130), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(r.m_scaleMatrix.data[0], 1.0f);
    send(w, QEvent::MouseMove, QPointF(200, 120), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(r.m_scaleMatrix.data[0], 1.06f);
    send(w, QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(r.m_scaleMatrix.data[0], 1.06f * 0.94f);
    send(w, QEvent::MouseButtonRelease, QPointF(200, 150), Qt::LeftButton, Qt::NoButton);
    drag(w, QPointF(200, 10), {QPointF(200, 620)});
    EXPECT_FLOAT_EQ(r.m_scaleMatrix.data[0], 1.06f * 0.94f);
    EXPECT_EQ(w->getScaleMatrix(), r.m_scaleMatrix);
    // The scaling step kept is the last one taken, not the skipped one.
    EXPECT_FLOAT_EQ(w->scaleStep().data[0], 0.94f);
    EXPECT_FLOAT_EQ(w->scaleStep().data[10], 0.94f);

    // Rotation: one degree per pixel from the press; a new drag starts from
    // the unrotated slice.
    w->setIdButtomMenuMouseTools(-2);
    drag(w, QPointF(100, 100), {QPointF(190, 100)});
    EXPECT_NEAR(r.m_rotationMatrix.data[0], 0.0f, 1e-6);
    EXPECT_NEAR(r.m_rotationMatrix.data[1], 1.0f, 1e-6);
    EXPECT_NEAR(r.m_rotationMatrix.data[4], -1.0f, 1e-6);
    drag(w, QPointF(100, 100), {QPointF(130, 100)});
    EXPECT_NEAR(r.m_rotationMatrix.data[0], std::sqrt(3.0f) / 2, 1e-6);

    // Pan: the slice follows the pointer; 30 pixels of the 300-pixel square
    // are 0.2 in view units, upwards positive.
    w->setIdButtomMenuMouseTools(-4);
    drag(w, QPointF(100, 100), {QPointF(130, 100), QPointF(130, 70)});
    EXPECT_NEAR(r.m_translationMatrix.data[12], 0.2f, 1e-5);
    EXPECT_NEAR(r.m_translationMatrix.data[13], 0.2f, 1e-5);
    EXPECT_EQ(w->getTranslationMatrix(), r.m_translationMatrix);
    // translationStep: the last move alone, 30 pixels up.
    EXPECT_NEAR(w->translationStep().data[12], 0.0f, 1e-5);
    EXPECT_NEAR(w->translationStep().data[13], 0.2f, 1e-5);

    w->resetTransformationMouseTools();
    EXPECT_EQ(w->translationStep(), vmath::Matrix4f());
    EXPECT_EQ(w->scaleStep(), vmath::Matrix4f());
    EXPECT_EQ(r.m_scaleMatrix, vmath::Matrix4f());
    EXPECT_EQ(r.m_rotationMatrix, vmath::Matrix4f());
    EXPECT_EQ(r.m_translationMatrix, vmath::Matrix4f());
    EXPECT_EQ(w->getMouseTool(), -4);
}

TEST_F(RegistrationView2D, SlotsReachTheRendererAndTheImageIsSaved)
{
    resetShared();
    Pair pair;
    View view(pair, 6, s_view.get());
    ASSERT_TRUE(view.exposed);
    QWidgetOpenGLRegistration2D* w = view.widget.get();
    w->setVoxelOrder(-3);
    EXPECT_EQ(view.renderer.getVoxelOrder(), 1);
    EXPECT_EQ(tovikControl::voxelOrder, 1u);
    w->setVoxelOrder(-2);
    EXPECT_EQ(view.renderer.getVoxelOrder(), 0);
    w->setBlendingFactor(25);
    EXPECT_FLOAT_EQ(view.renderer.getBlendingFactor(), 0.25f);
    w->setSlices(2);
    EXPECT_EQ(view.renderer.getSlice(), 2);
    EXPECT_EQ(tovikControl::sliceVoxelY, 2);
    vmath::Matrix4f shift;
    shift.data[3] = 1.5f;
    tovikControl::invRegistrationMatrix = shift;
    // As the registration 3D view reaches its linked views.
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "updateRegistrationMatrix", Qt::DirectConnection));
    EXPECT_EQ(view.renderer.getInvRegistrationMatrix(), shift);
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();

    const QString dir = QString(TOVIK_TEST_OUTPUT_DIR) + "/registration2d";
    QDir().mkpath(dir);
    ASSERT_TRUE(w->saveImageToFile(dir + "/view.png"));
    const QImage saved(dir + "/view.png");
    EXPECT_EQ(saved.size(), QSize(147, 147));
    EXPECT_FALSE(w->saveImageToFile(dir + "/no/such/folder/view.png"));
}
