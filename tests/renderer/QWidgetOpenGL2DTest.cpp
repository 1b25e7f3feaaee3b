// The 2D view widget: which renderers it takes, its signals for presses,
// moves, releases and window/level drags, the wheel, its rotate and zoom
// tools, its slots, and the view image. Events are sent straight to the
// widget; the main window is a small stand-in with its stepSlice slot.
#include "NiftiFileLoader3DAcquisition.h"
#include "QWidgetOpenGL2D.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikGlTestView.h"
#include "tovikRender2D.h"
#include "tovikTextureManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

class MainWindowStandIn : public QWidget {
    Q_OBJECT
public:
    std::vector<std::pair<int, int>> steps;
public slots:
    void stepSlice(int plane, int delta) { steps.emplace_back(plane, delta); }
};

namespace {
const int kDim = 9;

// A 9 x 9 x 9 volume of 1 mm, value rising with x, on the GPU with a ramp.
struct SmallStudy {
    tovikAcquisition volume;
    std::vector<unsigned char> ramp = std::vector<unsigned char>(256);
    SmallStudy()
    {
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, kDim);
            volume.setPixelSpacing(i, 1.0);
        }
        unsigned short* samples = new unsigned short[kDim * kDim * kDim];
        for (int k = 0; k < kDim * kDim * kDim; ++k)
            samples[k] = static_cast<unsigned short>(6000 * (k % kDim + 1));
        for (int i = 0; i < 256; ++i)
            ramp[i] = static_cast<unsigned char>(i);
        const short id = static_cast<short>(volume.id);
        tovikTextureManager::instance().setVolumeData(id, GL_R16, kDim, kDim, kDim, GL_RED, GL_UNSIGNED_SHORT, samples,
                                                      0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE,
                                                                ramp.data(), 1);
    }
};

struct View {
    MainWindowStandIn mainWindow;
    tovikRender2D renderer;
    std::unique_ptr<QWidgetOpenGL2D> widget;
    bool exposed = false;
    View(tovikAcquisition& volume, int type, int plane, int size = 200, const QGLWidget* shared = nullptr)
    {
        renderer.setType(type);
        renderer.setPlane(plane);
        renderer.setAcquisition(&volume);
        widget.reset(new QWidgetOpenGL2D(&renderer, tovikTestFormat(), &mainWindow, shared, Qt::Window));
        widget->resize(size, size);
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

void wheel(QWidget* w, int delta)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

void resetShared()
{
    tovikControl::cursorOnSurface = false;
    tovikControl::measuringMode = false;
    tovikControl::landmarkSelection = false;
    tovikControl::markPointsMode = false;
    tovikControl::cortexMode = false;
    tovikControl::mouseTool2D = -1;
    tovikControl::Umax = 3000;
    tovikControl::voxelOrder = 0;
}
}

TEST(View2D, TakesOnlyTwoDimensionalRenderers)
{
    resetShared();
    SmallStudy study;
    for (int type : {0, 1, 5, 6}) {
        tovikRender2D renderer;
        renderer.setType(type);
        QWidgetOpenGL2D widget(&renderer, tovikTestFormat(), nullptr, nullptr, Qt::Window);
        EXPECT_EQ(widget.getRenderer(), nullptr) << type;
    }
    View view(study.volume, 4, 0);
    ASSERT_TRUE(view.exposed);
    EXPECT_EQ(view.widget->getRenderer(), &view.renderer);
    EXPECT_FALSE(view.renderer.getMouseState());
}

TEST(View2D, PressMoveAndReleaseReportThroughSignals)
{
    resetShared();
    SmallStudy study;
    View view(study.volume, 3, 1);
    ASSERT_TRUE(view.exposed);
    QWidgetOpenGL2D* w = view.widget.get();
    QSignalSpy focus(w, &QWidgetOpenGL2D::lastFocus), cursor(w, &QWidgetOpenGL2D::updateCursor),
        mark(w, &QWidgetOpenGL2D::updateMarkPoint), level(w, &QWidgetOpenGL2D::updateWindowWidth);

    tovikControl::measuringMode = true;
    send(w, QEvent::MouseButtonPress, QPointF(50, 50), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(mark.count(), 1);
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.takeFirst().at(0).toInt(), 2); // sagittal: plane 1 + 1
    EXPECT_FALSE(tovikControl::markPointPicked);
    EXPECT_EQ(cursor.count(), 1);

    // Window/level steps: one per move, from the last step's position.
    struct Step {
        QPointF to;
        float ww, wl;
    };
    const Step steps[]
        = {{{60, 52}, 200.0f, 0.0f}, {{62, 62}, 0.0f, -14.0f}, {{62, 62}, 0.0f, 14.0f}, {{52, 62}, -200.0f, 0.0f}};
    for (const Step& s : steps) {
        send(w, QEvent::MouseMove, s.to, Qt::NoButton, Qt::RightButton);
        ASSERT_EQ(level.count(), 1);
        const QList<QVariant> args = level.takeFirst();
        EXPECT_FLOAT_EQ(args.at(0).toFloat(), s.ww);
        EXPECT_FLOAT_EQ(args.at(1).toFloat(), s.wl);
    }
    EXPECT_TRUE(tovikControl::windowLevelChanged);
    tovikControl::cortexMode = true;
    send(w, QEvent::MouseMove, QPointF(62, 52), Qt::NoButton, Qt::RightButton);
    EXPECT_FLOAT_EQ(level.takeFirst().at(1).toFloat(), 0.01f);

    tovikControl::focusedView2DIndex = 2;
    send(w, QEvent::MouseButtonRelease, QPointF(62, 52), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(tovikControl::windowLevelChanged);
    EXPECT_EQ(tovikControl::focusedView2DIndex, -1);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);

    // A cursor on the 3D surface silences updateCursor.
    cursor.clear();
    tovikControl::cursorOnSurface = true;
    send(w, QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(55, 50), Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, QPointF(55, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(cursor.count(), 0);
    resetShared();
}

TEST(View2D, WheelStepsTheSliceThroughTheMainWindow)
{
    resetShared();
    SmallStudy study;
    View view(study.volume, 2, 2);
    ASSERT_TRUE(view.exposed);
    for (int delta : {120, -240, 60})
        wheel(view.widget.get(), delta);
    ASSERT_EQ(view.mainWindow.steps.size(), 3u);
    EXPECT_EQ(view.mainWindow.steps[0], std::make_pair(2, 1));
    EXPECT_EQ(view.mainWindow.steps[1], std::make_pair(2, -2));
    EXPECT_EQ(view.mainWindow.steps[2], std::make_pair(2, 0));
}

TEST(View2D, RotateAndZoomToolsAndTheirReset)
{
    resetShared();
    SmallStudy study;
    View view(study.volume, 4, 0);
    ASSERT_TRUE(view.exposed);
    QWidgetOpenGL2D* w = view.widget.get();
    w->setIdButtomMenuMouseTools(-2);
    EXPECT_EQ(tovikControl::mouseTool2D, -2);
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(140, 100), Qt::NoButton, Qt::LeftButton);
    // 3 degrees about z: the renderer's rotation matrix.
    EXPECT_NEAR(view.renderer.rotationMatrix.data[1], std::sin(3.0 * M_PI / 180.0), 1e-5);
    send(w, QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.rotationMatrix.data[1], 0.0f, 1e-5);
    // A purely vertical move: absorbed, w 0.001 larger, the view unchanged.
    send(w, QEvent::MouseMove, QPointF(100, 130), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(w->getRotation().w, 1.001f, 1e-5);
    EXPECT_NEAR(view.renderer.rotationMatrix.data[0], 1.0f, 1e-5);

    // Zoom: drags shorter than 5 % of the diagonal add up; up zooms in.
    w->setIdButtomMenuMouseTools(-3);
    const double diagonal = std::sqrt(2.0) * 200;
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(100, 95), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(view.renderer.scaleMatrix.data[0], 1.0f);
    const int up = static_cast<int>(std::lround(0.1 * diagonal));
    send(w, QEvent::MouseMove, QPointF(100, 100 - up), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.scaleMatrix.data[0], 1.0 + up / diagonal, 1e-5);
    // A downward step longer than the diagonal would flatten the view: skipped.
    const float before = view.renderer.scaleMatrix.data[0];
    send(w, QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(200, 1000), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(view.renderer.scaleMatrix.data[0], before);

    w->resetTransformationMouseTools();
    EXPECT_FLOAT_EQ(view.renderer.scaleMatrix.data[0], 1.0f);

    // Pan: the image follows the pointer; 20 pixels of 200 are 0.2.
    w->setIdButtomMenuMouseTools(-4);
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(120, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.translationMatrix.data[12], 0.2f, 1e-4);
    EXPECT_NEAR(view.renderer.translationMatrix.data[13], 0.1f, 1e-4);
    w->resetTransformationMouseTools();
    EXPECT_FLOAT_EQ(view.renderer.translationMatrix.data[12], 0.0f);
    EXPECT_FLOAT_EQ(view.renderer.rotationMatrix.data[1], 0.0f);
    EXPECT_FLOAT_EQ(w->getRotation().w, 1.0f);
    resetShared();
}

TEST(View2D, SlotsReachTheRenderer)
{
    resetShared();
    SmallStudy study;
    View view(study.volume, 4, 0);
    ASSERT_TRUE(view.exposed);
    QWidgetOpenGL2D* w = view.widget.get();
    w->setSlices(7);
    EXPECT_EQ(view.renderer.getSlice(), 7);
    w->setVoxelOrder(-3);
    EXPECT_EQ(view.renderer.getVoxelOrder(), 1);
    w->setVoxelOrder(-2);
    EXPECT_EQ(view.renderer.getVoxelOrder(), 0);
    w->setMouseState(true);
    EXPECT_TRUE(view.renderer.getMouseState());
    EXPECT_TRUE(tovikControl::cursorVisible);
    w->setMouseState(false);
    testing::internal::CaptureStdout();
    w->updateSlider();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "updateSlider 2D\n");
}

TEST(View2D, ViewImageHasTwiceTheSizeAndTheSlice)
{
    resetShared();
    SmallStudy study;
    View view(study.volume, 4, 0, 90);
    ASSERT_TRUE(view.exposed);
    const QString path = QString(TOVIK_TEST_OUTPUT_DIR) + "/view2d.png";
    view.widget->saveImageToFile(path);
    const QImage image(path);
    ASSERT_EQ(image.width(), 180);
    ASSERT_EQ(image.height(), 180);
    // Radiological order: x rises from the screen's left to its right.
    const int leftRed = qRed(image.pixel(30, 90)), rightRed = qRed(image.pixel(150, 90));
    EXPECT_GT(leftRed, 0);
    EXPECT_GT(rightRed, leftRed + 100);
}

// The real head template in the three views at their middle slices: the
// images go to the test output folder to be looked at.
TEST(View2D, HeadTemplateViewImages)
{
    resetShared();
    const QString nifti = QString(TOVIK_TEST_OUTPUT_DIR) + "/ch2.nii";
    QProcess gunzip;
    gunzip.setStandardOutputFile(nifti);
    gunzip.start("gunzip", {"-c", "/usr/share/mricron/templates/ch2.nii.gz"});
    ASSERT_TRUE(gunzip.waitForFinished(60000));
    NiftiFileLoader3DAcquisition loader;
    std::unique_ptr<tovikAcquisition> head(loader.loadImage(nifti.toStdString()));
    ASSERT_NE(head, nullptr);
    const size_t voxels = static_cast<size_t>(head->getDimensions(0)) * head->getDimensions(1) * head->getDimensions(2);
    // A linear window over the value range in place of the equalisation.
    unsigned short* copy = new unsigned short[voxels];
    const double scale = 65535.0 / std::max(1, head->getUMax());
    for (size_t k = 0; k < voxels; ++k)
        copy[k] = static_cast<unsigned short>(std::min(65535.0, head->getData()[k] * scale));
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned char>(i);
    const short id = static_cast<short>(head->id);
    tovikTextureManager::instance().setVolumeData(id, GL_R16, head->getDimensions(0), head->getDimensions(1),
                                                  head->getDimensions(2), GL_RED, GL_UNSIGNED_SHORT, copy, 0);
    tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE, ramp.data(),
                                                            1);
    const struct {
        int type, plane;
        const char* name;
    } views[] = {{4, 0, "axial"}, {3, 1, "sagittal"}, {2, 2, "coronal"}};
    // The views share one context group, as the program's do, so the
    // textures uploaded by the first serve the others.
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    for (const auto& v : views) {
        View view(*head, v.type, v.plane, 256, &shared);
        ASSERT_TRUE(view.exposed);
        const QString path = QString(TOVIK_TEST_OUTPUT_DIR) + "/head_" + v.name + ".png";
        view.widget->saveImageToFile(path);
        const QImage image(path);
        ASSERT_EQ(image.width(), 512) << v.name;
        // Head tissue at the centre of every view.
        EXPECT_GT(qRed(image.pixel(256, 256)), 20) << v.name;
    }
}

namespace {
using Names = tovikRender2D::GLNames;

// The names of a that b does not hold.
Names namesOnlyIn(const Names& a, const Names& b)
{
    auto only = [](const std::vector<GLuint>& x, const std::vector<GLuint>& y) {
        std::vector<GLuint> r;
        for (GLuint n : x)
            if (std::find(y.begin(), y.end(), n) == y.end())
                r.push_back(n);
        return r;
    };
    return {only(a.programs, b.programs), only(a.vertexArrays, b.vertexArrays), only(a.buffers, b.buffers)};
}

// Every name is (or none is) a live object in the current context; vertex
// arrays are checked only when asked (they are not shared between contexts).
void expectLive(const Names& names, bool live, bool vertexArrays, const char* what)
{
    for (GLuint n : names.programs)
        EXPECT_EQ(glIsProgram(n) == GL_TRUE, live) << what << ": program " << n;
    for (GLuint n : names.buffers)
        EXPECT_EQ(glIsBuffer(n) == GL_TRUE, live) << what << ": buffer " << n;
    if (vertexArrays)
        for (GLuint n : names.vertexArrays)
            EXPECT_EQ(glIsVertexArray(n) == GL_TRUE, live) << what << ": vertex array " << n;
}
}

// Views made, initialised again in the same context and in a context made
// anew, and destroyed, in a loop: what a renderer let go of is gone, what
// it holds (and what another view holds) is live.
TEST(View2D, GlObjectsLiveAsLongAsTheirOwners)
{
    resetShared();
    SmallStudy study;
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    View keeper(study.volume, 2, 2, 64, &shared);
    ASSERT_TRUE(keeper.exposed);
    keeper.widget->makeCurrent();
    const Names kept = keeper.renderer.getGLNames();
    ASSERT_EQ(kept.programs.size(), 6u); // four of its own, the texts', the measuring line's
    ASSERT_EQ(kept.vertexArrays.size(), 6u);
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<View> view(new View(study.volume, 4, 0, 64, &shared));
        ASSERT_TRUE(view->exposed);
        QWidgetOpenGL2D* w = view->widget.get();
        w->makeCurrent();
        const Names first = view->renderer.getGLNames();
        testing::internal::CaptureStdout();
        w->setRenderer(&view->renderer); // initialised again in its context
        testing::internal::GetCapturedStdout();
        w->makeCurrent();
        const Names second = view->renderer.getGLNames();
        expectLive(second, true, true, "second initialisation");
        expectLive(namesOnlyIn(first, second), false, true, "first initialisation");

        // The context made anew: its first frame initialises the renderer
        // again, and must not delete the vertex arrays it has just made.
        w->setContext(new QGLContext(tovikTestFormat()), shared.context());
        testing::internal::CaptureStdout();
        w->updateGL();
        testing::internal::GetCapturedStdout();
        w->makeCurrent();
        const Names third = view->renderer.getGLNames();
        expectLive(third, true, true, "new context");
        expectLive(namesOnlyIn(second, third), false, false, "old context");
        EXPECT_EQ(third.vertexArrays.size(), kept.vertexArrays.size());

        if (round == 1) {
            // Released with another view's context current: the vertex array
            // numbers there are that view's own and must stay.
            keeper.widget->makeCurrent();
            view->renderer.release();
            expectLive(kept, true, true, "the current view");
        }
        view.reset();
        keeper.widget->makeCurrent();
        expectLive(third, false, false, "destroyed view");
        expectLive(kept, true, true, "the other view");
    }
}

#include "QWidgetOpenGL2DTest.moc"
