// The registration 3D view widget under Xvfb: the register action's entry
// point runs the registration once, with the listener receiving progress,
// hands the result to the linked 2D views in order and clears the listener;
// the widget refuses other renderers; the wheel zooms; a view made again
// on the renderer keeps the registration.
#include "tovikRegistrationTestStudy.h"

#include "QWidgetOpenGLRegistration3D.h"
#include "RegistrationListener.h"
#include "tovikGLStartup.h"
#include "tovikGlTestView.h"
#include "tovikRenderRegistration3D.h"
#include "tovikRender3D.h"
#include "tovikTextRenderer.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "tovikWideFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QGLFormat testFormat()
{
    QGLFormat format;
    setGLFormat(format);
    return format;
}

// A stand-in for a registration 2D view: records when it takes the matrix.
class LinkedView : public QWidgetOpenGL {
    Q_OBJECT

public:
    LinkedView(std::vector<int>* calls, int id, const QGLWidget* share)
        : QWidgetOpenGL(testFormat(), nullptr, share), m_calls(calls), m_id(id)
    {
    }

public slots:
    void updateRegistrationMatrix()
    {
        m_calls->push_back(m_id);
        inverseX = tovikControl::invRegistrationMatrix.data[3];
    }

public:
    float inverseX = 0.0f;

protected:
    void initializeScene() override { }
    void resizeScene(int, int) override { }
    void paintScene() override { }

private:
    std::vector<int>* m_calls;
    int m_id;
};

struct CountingListener : RegistrationListener {
    int updates = 0;
    void update() override { ++updates; }
};

// A head-like blob: an ellipsoid with a smaller ball on one side, so that
// every axis and direction tells.
std::uint16_t blob(double x, double y, double z)
{
    const double ex = (x - 12) / 7, ey = (y - 13) / 8, ez = (z - 11) / 6;
    const double bx = x - 17, by = y - 7, bz = z - 14;
    if (bx * bx + by * by + bz * bz <= 9.0)
        return 60000;
    if (ex * ex + ey * ey + ez * ez <= 1.0)
        return static_cast<std::uint16_t>(30000 + 800 * y);
    return 0;
}

const int kBlobSize[3] = {26, 26, 24};
const double kBlobSpacing[3] = {1.0, 1.0, 1.0};

// The blob as reference and shifted by 2 voxels along x as floating study,
// noise levels 1000, on fresh shared state; a failure the run reports fails
// the test.
struct BlobPair {
    RegistrationStudy reference{
        kBlobSize, kBlobSpacing, [](int x, int y, int z) { return blob(x, y, z); }, {255, 255, 255}};
    RegistrationStudy floating{
        kBlobSize, kBlobSpacing, [](int x, int y, int z) { return blob(x + 2, y, z); }, {255, 255, 255}};
    BlobPair()
    {
        resetRegistrationState();
        reference.volume.setNoiseThreshold(1000);
        floating.volume.setNoiseThreshold(1000);
        tovikRenderRegistration3D::setAlertHandler([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    }
};

} // namespace

// The entry point runs the first initialisation now: Registration::run
// reports to the listener, the matrix found moves the floating blob (the
// reference blob shifted by 2 voxels along x) back within a voxel, the
// linked views take it in the order added, and the listener is cleared. A
// second call and the widget's first show run nothing again.
TEST(RegistrationView3D, EntryPointRunsTheRegistrationOnceAndUpdatesTheLinkedViews)
{
    BlobPair pair;
    RegistrationStudy &reference = pair.reference, &floating = pair.floating;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&reference.volume, &floating.volume);
    QGLWidget share(testFormat());
    QWidgetOpenGLRegistration3D view(&renderer, testFormat(), nullptr, &share);
    std::vector<int> calls;
    LinkedView axial(&calls, 1, &share), sagittal(&calls, 2, &share), coronal(&calls, 3, &share);
    view.addLinkedView(&axial);
    view.addLinkedView(&sagittal);
    view.addLinkedView(&coronal);

    CountingListener listener;
    const tovikRegistrationOutcome outcome = view.initializeRegistration(&listener);
    EXPECT_EQ(outcome.status, tovikRegistrationStatus::Success) << outcome.message;
    EXPECT_GT(listener.updates, 0);
    EXPECT_EQ(renderer.getRegistrationListener(), nullptr);
    EXPECT_TRUE(tovikControl::registrationDone);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    // Floating voxel x lies at reference x + 2 (row-major, translation in 3);
    // the accuracy on a real head is the head test's.
    EXPECT_NEAR(tovikControl::registrationMatrix.data[3], 2.0f, 1.0f);
    EXPECT_NEAR(axial.inverseX, -tovikControl::registrationMatrix.data[3], 0.05f);
    // The ids keep the names the matrix files rely on.
    EXPECT_EQ(tovikControl::floatingAcquisitionId, reference.volume.id);
    EXPECT_EQ(tovikControl::referenceAcquisitionId, floating.volume.id);

    const int updates = listener.updates;
    view.initializeRegistration(&listener);
    view.resize(64, 64);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateGL();
    EXPECT_EQ(listener.updates, updates);
    EXPECT_EQ(calls.size(), 3u);

    // Ten wheel notches forward from zoom 1 give zoom 2.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(QPointF(32, 32), QPointF(32, 32), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
    }
    EXPECT_NEAR(view.getViewController().getZoom(), 2.0f, 1e-5);
    tovikRenderRegistration3D::setAlertHandler({});
    view.makeCurrent();
}

// The right button picks the shared cursor on the surface only while the
// cursor snaps to it: otherwise the press only marks the pick as pending.
// Left drags do nothing in mark-point mode.
TEST(RegistrationView3D, RightButtonPicksOnlyOnTheSurface)
{
    resetRegistrationState();
    const int d[3] = {32, 32, 32};
    const double s[3] = {1.0, 1.0, 1.0};
    // A slab filling z 12..19 of the whole field.
    RegistrationStudy slab(
        d, s, [](int, int, int z) { return std::uint16_t(z >= 12 && z <= 19 ? 58982 : 3277); }, {200, 100, 50}, 128);
    slab.volume.setNoiseThreshold(32768);
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&slab.volume, &slab.volume);
    QGLWidget share(testFormat());
    QWidgetOpenGLRegistration3D view(&renderer, testFormat(), nullptr, &share);
    view.resize(64, 64);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateGL();
    int cursorUpdates = 0;
    QObject::connect(&view, &QWidgetOpenGLRegistration3D::updateCursor, [&cursorUpdates] { ++cursorUpdates; });

    float* c = tovikControl::cursorPosition;
    c[0] = c[1] = c[2] = 9.0f;
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(32, 32));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(32, 32));
    EXPECT_TRUE(tovikControl::pickFromDepthPending);
    EXPECT_EQ(c[2], 9.0f);
    EXPECT_EQ(cursorUpdates, 0);

    tovikControl::cursorOnSurface = true;
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(32, 32));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(32, 32));
    // The slab's near face: z voxel 19, cube coordinate 0.25.
    EXPECT_NEAR(c[2], 0.25f, 0.05f);
    EXPECT_NEAR(c[0], 0.0f, 0.05f);
    EXPECT_EQ(cursorUpdates, 1);
    tovikControl::cursorOnSurface = false;

    // Sent straight to the widget: a left-button drag of 25 pixels.
    auto drag = [&view] {
        auto send = [&view](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, 10), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
        };
        send(QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 5; ++i)
            send(QEvent::MouseMove, 10 + 5 * i, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, 35, Qt::LeftButton, Qt::NoButton);
    };
    const vmath::Matrix4f before = renderer.m_rotationMatrix;
    tovikControl::markPointsMode = true;
    drag();
    EXPECT_EQ(renderer.m_rotationMatrix, before);
    tovikControl::markPointsMode = false;
    drag();
    EXPECT_NE(renderer.m_rotationMatrix, before);
    view.makeCurrent();
}

// A view that goes lets its renderer's GL objects go (its programs and the
// glyph atlas are the context group's and stay for the next view); a view
// made again on the
// renderer builds them anew and takes the registration as it is: the
// engine does not run again and the frame is the first view's.
TEST(RegistrationView3D, AViewMadeAgainKeepsTheRegistrationAndItsFrame)
{
    BlobPair pair;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&pair.reference.volume, &pair.floating.volume);
    QGLWidget share(testFormat());
    auto frameOfNewView = [&](CountingListener& listener, GLuint& program, GLuint& atlas) {
        QWidgetOpenGLRegistration3D view(&renderer, testFormat(), nullptr, &share);
        EXPECT_EQ(view.initializeRegistration(&listener).status, tovikRegistrationStatus::Success);
        view.resize(64, 64);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.updateGL();
        view.makeCurrent();
        program = renderer.getTextRenderer()->getGlyphProgram().getProgramId();
        atlas = renderer.getTextRenderer()->getGlyphProgram().getAtlasTexture();
        glReadBuffer(GL_BACK);
        return readPixelsTopDown(64, 64);
    };
    CountingListener first, second;
    GLuint firstProgram = 0, secondProgram = 0, firstAtlas = 0, secondAtlas = 0;
    const std::vector<unsigned char> before = frameOfNewView(first, firstProgram, firstAtlas);
    const vmath::Matrix4f matrix = tovikControl::registrationMatrix;
    share.makeCurrent();
    EXPECT_FALSE(renderer.isInitialized());
    // The atlas texture and the programs are the context group's.
    EXPECT_TRUE(glIsTexture(firstAtlas));
    EXPECT_TRUE(glIsProgram(firstProgram));
    const std::vector<unsigned char> after = frameOfNewView(second, secondProgram, secondAtlas);
    EXPECT_GT(first.updates, 0);
    EXPECT_EQ(second.updates, 0);
    EXPECT_EQ(tovikControl::registrationMatrix, matrix);
    EXPECT_EQ(secondProgram, firstProgram);
    EXPECT_EQ(secondAtlas, firstAtlas);
    EXPECT_EQ(after, before);
    tovikRenderRegistration3D::setAlertHandler({});
}

// A renderer of another type is refused: the widget keeps none, and its
// entry point reports that nothing ran.
TEST(RegistrationView3D, RefusesOtherRenderers)
{
    tovikRender3D study;
    study.setType(tovikRender3D::kType);
    QWidgetOpenGLRegistration3D view(&study, testFormat(), nullptr, nullptr);
    EXPECT_EQ(view.getRenderer(), nullptr);
    EXPECT_EQ(view.initializeRegistration(nullptr).status, tovikRegistrationStatus::Failed);
}

#include "QWidgetOpenGLRegistration3DTest.moc"

// The fused view over a wide widget keeps its proportions and shows what a
// square one cuts: a bright cube at cube x 0.25 .. 0.75, y -0.75 .. -0.25
// panned half a unit to the right is cut at the right edge of a 100 x 100
// view and whole (25 x 25 pixels) in the same view widened to 240 x 100,
// whose middle 100 columns are the square frame.
TEST(RegistrationView3D, AWideViewShowsTheWholeVolumeInItsProportions)
{
    resetRegistrationState();
    const int d[3] = {32, 32, 32};
    const double s[3] = {1.0, 1.0, 1.0};
    RegistrationStudy cube(
        d, s,
        [](int x, int y, int z) {
            return std::uint16_t(x >= 20 && x <= 27 && y >= 4 && y <= 11 && z >= 12 && z <= 19 ? 58982 : 3277);
        },
        {200, 100, 50}, 128);
    cube.volume.setNoiseThreshold(32768);
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&cube.volume, &cube.volume);
    QGLWidget share(testFormat());
    QWidgetOpenGLRegistration3D view(&renderer, testFormat(), nullptr, &share);
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateGL();
    renderer.getTextRenderer()->setText("", 0);
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(renderer.getId());
    renderer.m_panMatrix = vmath::Matrix4f::createTranslation(0.5f, 0.0f, 0.0f, 1.0f);
    auto frame = [&view]() {
        view.updateGL();
        view.makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return readPixelsTopDown(view.width(), view.height());
    };
    auto isCube = [](const std::vector<unsigned char>& p, int width, int x, int y) {
        const unsigned char* v = &p[(static_cast<std::size_t>(y) * width + x) * 4];
        return std::abs(v[0] - 200) + std::abs(v[1] - 100) + std::abs(v[2] - 50) < 12;
    };
    const std::vector<unsigned char> square = frame();
    EXPECT_TRUE(isCube(square, 100, 99, 75));
    view.resize(240, 100);
    ASSERT_TRUE(QTest::qWaitFor([&renderer]() { return renderer.getWindowWidth() == 240; }, 30000));
    QTest::qWait(200);
    frame();
    const std::vector<unsigned char> wide = frame();
    const tovikPixelBox drawn = pixelBoxOf(240, 100, [&](int x, int y) { return isCube(wide, 240, x, y); });
    EXPECT_NEAR(drawn.left, 158, 1);
    EXPECT_NEAR(drawn.right, 182, 1);
    EXPECT_NEAR(drawn.top, 63, 1);
    EXPECT_NEAR(drawn.bottom, 87, 1);
    EXPECT_EQ(pixelsDifferingFromTheMiddle(square, 100, wide, 240, 70, 6), 0);
    view.makeCurrent();
}
