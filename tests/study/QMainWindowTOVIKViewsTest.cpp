// The view controls of the main window under Xvfb, on a small synthetic
// study opened through the study model: slice sliders and their views, the
// coupling with the clipping sliders, the slice animation, the plane tools,
// the focused-view mark, the cortex band and view images.
#include "GradientEditor.h"
#include "HeadSurfaceBuilder.h"
#include "ModelAcquisition.h"
#include "ModelAcquisitionSet.h"
#include "tovikTransferFunction.h"
#include "QDialogCR.h"
#include "QMainWindowTOVIK.h"
#include "Ui_QDialogCR.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikRender3D.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikLayeredHead.h"
#include "tovikRampVolume.h"
#include "tovikRender2D.h"
#include "tovikTissueStatistics.h"
#include "tovikTextRenderer.h"
#include "tovikTextItem.h"
#include "tovikPosixFileFaults.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

namespace {

// A 24 x 20 x 16 MR volume of 1 mm voxels whose samples rise along x.
tovikAcquisition* makeStudyVolume()
{
    const std::uint16_t dims[3] = {24, 20, 16};
    const double spacing[3] = {1, 1, 1};
    return tovikRampVolume(dims, spacing, 100);
}

// A window in a folder of its own with one study open and shown.
struct StudyWindow {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;

    // One study: volume (taken), the small x ramp by default.
    explicit StudyWindow(tovikAcquisition* volume = makeStudyVolume())
    {
        QDir::setCurrent(dir.path());
        QFile state(dir.filePath("state_splash.txt"));
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
        state.close();
        ModelAcquisitionSet::instance()->entries.clear();
        tovikControl::voxelOrder = 0;
        tovikControl::markPointsMode = tovikControl::markPoint1Set = tovikControl::markPoint2Set = false;
        testing::internal::CaptureStdout();
        window.reset(new QMainWindowTOVIK);
        ui = window->form();
        window->resize(1400, 1000);
        window->show();
        ModelAcquisitionSet::instance()->openStudy(volume);
        testing::internal::GetCapturedStdout();
        if (!QTest::qWaitForWindowExposed(window.get()))
            ADD_FAILURE() << "window not exposed";
    }
    ~StudyWindow()
    {
        window.reset();
        QDir::setCurrent(previous);
    }
    QWidgetOpenGL2D* axial() const { return window->viewsAxial().value(0); }
    void focus(int view) { QMetaObject::invokeMethod(window.get(), "lastFocusWidget", Q_ARG(int, view)); }
    void saveImage(const QString& name)
    {
        QMetaObject::invokeMethod(window.get(), "setSaveImageToFileIntoWidget", Q_ARG(QString, name));
    }
};

} // namespace

TEST(MainWindowViews, SliceSlidersDriveTheirViewsAndFollowTheClippingBoxWhileSynchronised)
{
    StudyWindow w;
    ASSERT_NE(w.axial(), nullptr);
    ASSERT_EQ(w.ui->m_sliderAxialSlice->maximum(), 16);
    ASSERT_EQ(w.ui->m_sliderCoronalSlice->maximum(), 20);

    w.ui->m_sliderAxialSlice->setValue(5);
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 5);
    EXPECT_EQ(w.ui->m_spinBoxAxialSlice->value(), 5);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 1); // not synchronised yet

    // Switching sync on keeps the slice shown and brings the coupled face
    // of the box onto it.
    QTest::mouseClick(w.ui->m_checkBoxSynchronizeWithClipping, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::synchronizeWithClipping);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 5);
    EXPECT_EQ(w.ui->m_sliderClipZFront->value(), 16);
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 5);

    // Radiological order: axial -> z back, coronal -> mirrored y bottom, and
    // the clipping sliders lead the slices back.
    w.ui->m_sliderAxialSlice->setValue(4);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 4);
    w.ui->m_sliderCoronalSlice->setValue(6);
    EXPECT_EQ(w.ui->m_sliderClipYBottom->value(), 20 + 1 - 6);
    w.ui->m_sliderClipZBack->setValue(11);
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 11);
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 11);

    // The moved bound carries its partner: z back past z front.
    w.ui->m_sliderClipZFront->setValue(9);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 9);
    EXPECT_EQ(w.ui->m_spinBoxZBackClipping->value(), 9);

    // Sync off again: the slices stay, the box is full, nothing is coupled
    // any more.
    QTest::mouseClick(w.ui->m_checkBoxSynchronizeWithClipping, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::synchronizeWithClipping);
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 9);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 1);
    EXPECT_EQ(w.ui->m_sliderClipZFront->value(), 16);
    w.ui->m_sliderAxialSlice->setValue(3);
    EXPECT_EQ(w.ui->m_sliderClipZBack->value(), 1);
}

// The voxel index (from 0, centres on whole numbers) of a shared cursor
// coordinate on an axis of d voxels of s mm, in a volume whose largest
// extent is E mm: the cursor's unit is E / 2 mm, its origin the volume's
// centre.
double cursorVoxel(float c, int d, double s, double E)
{
    return (double(c) * E / 2.0 + d * s / 2.0) / s - 0.5;
}

// With the cursor on, every control that moves a slice leaves the slider,
// its spin box, the view and the shared cursor on the same slice. In
// radiological order axial slice s is voxel z = s - 1, sagittal slice s
// voxel x = s - 1, and coronal slices count from the posterior end: slice
// s is voxel y = dy - s.
TEST(MainWindowViews, WithTheCursorOnEverySliceControlMovesSliderSpinBoxViewAndCursorTogether)
{
    const int d[3] = {30, 26, 120};
    const double sp[3] = {1.0, 0.8, 1.5};
    const double E = std::max({d[0] * sp[0], d[1] * sp[1], d[2] * sp[2]});
    const std::uint16_t dims[3] = {30, 26, 120};
    StudyWindow w(tovikRampVolume(dims, sp, 50));
    QWidgetOpenGL2D* views[3] = {w.axial(), w.window->viewsSagittal().value(0), w.window->viewsCoronal().value(0)};
    QSlider* sliders[3] = {w.ui->m_sliderAxialSlice, w.ui->m_sliderSagitalSlice, w.ui->m_sliderCoronalSlice};
    QSpinBox* spins[3] = {w.ui->m_spinBoxAxialSlice, w.ui->m_spinBoxSagitalSlice, w.ui->m_spinBoxCoronalSlice};
    for (QWidgetOpenGL2D* v : views)
        ASSERT_NE(v, nullptr);
    auto settle = []() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    auto expectAgreement = [&](const char* step) {
        settle();
        const float* c = tovikControl::cursorPosition;
        const double voxel[3]
            = {cursorVoxel(c[2], d[2], sp[2], E), cursorVoxel(c[0], d[0], sp[0], E), cursorVoxel(c[1], d[1], sp[1], E)};
        for (int plane = 0; plane < 3; ++plane) {
            const int s = sliders[plane]->value();
            EXPECT_EQ(spins[plane]->value(), s) << step << ", plane " << plane;
            EXPECT_EQ(views[plane]->getRenderer()->getSlice(), s) << step << ", plane " << plane;
            const int expected = plane == 2 ? d[1] - s : s - 1;
            // Inside the slice's voxel (a click lands anywhere in it).
            EXPECT_NEAR(voxel[plane], expected, 0.5 + 1e-4) << step << ", plane " << plane;
        }
    };

    w.ui->m_sliderAxialSlice->setValue(100);
    QTest::mouseClick(w.ui->m_checkBoxCursor, Qt::LeftButton);
    ASSERT_TRUE(w.ui->m_checkBoxCursor->isChecked());
    expectAgreement("cursor switched on");
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 100);
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 100);
    // The switch puts the cursor on the slices' centres.
    EXPECT_NEAR(cursorVoxel(tovikControl::cursorPosition[2], d[2], sp[2], E), 99.0, 1e-4);

    w.ui->m_sliderAxialSlice->setValue(37);
    expectAgreement("axial slider");
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 37);
    w.ui->m_spinBoxCoronalSlice->setValue(5);
    expectAgreement("coronal spin box");
    EXPECT_EQ(views[2]->getRenderer()->getSlice(), 5);
    const int sagittal = w.ui->m_sliderSagitalSlice->value();
    QWheelEvent wheel(QPointF(20, 20), views[1]->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, 3 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(views[1], &wheel);
    expectAgreement("sagittal wheel");
    EXPECT_EQ(views[1]->getRenderer()->getSlice(), sagittal + 3);
    QTest::keyClick(views[0], Qt::Key_PageDown);
    expectAgreement("axial key");
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 27);

    // A click in the axial view places the cursor: the other two planes'
    // sliders follow it, and the axial slice stays.
    const int before[2] = {w.ui->m_sliderSagitalSlice->value(), w.ui->m_sliderCoronalSlice->value()};
    // Half way from the centre to the slice's corner: the axial slice spans
    // x / E and y / E of the view's square's half side.
    const int side = std::min(views[0]->width(), views[0]->height());
    const QPoint inside(views[0]->width() / 2 + int(0.25 * side * d[0] * sp[0] / E),
                        views[0]->height() / 2 + int(0.25 * side * d[1] * sp[1] / E));
    QTest::mouseClick(views[0], Qt::LeftButton, Qt::NoModifier, inside);
    expectAgreement("axial click");
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 27);
    EXPECT_NE(w.ui->m_sliderSagitalSlice->value(), before[0]);
    EXPECT_NE(w.ui->m_sliderCoronalSlice->value(), before[1]);

    // A pick on the 3D surface moves the sliders with the cursor. The
    // preset's table shows none of the ramp's samples: the surface is the
    // first one above the noise threshold.
    w.ui->m_checkBoxEnableThreshold->setChecked(true);
    w.ui->m_horizontalSliderThreshold->setValue(100);
    QTest::mouseClick(w.ui->m_checkBoxCursor, Qt::LeftButton);
    QTest::mouseClick(w.ui->m_checkBox_3DCursorOnSurface, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::cursorOnSurface);
    // The views jump to the shared cursor: the window says so.
    EXPECT_TRUE(w.window->statusLabel()->text().startsWith("3D Cursor on: the 2D views moved to the slices"))
        << w.window->statusLabel()->text().toStdString();
    QWidgetOpenGL3D* view3D = w.window->views3D().value(0);
    ASSERT_NE(view3D, nullptr);
    settle();
    const int axialBefore = w.ui->m_sliderAxialSlice->value();
    const QPoint centre(view3D->width() / 2, view3D->height() / 2);
    QTest::mousePress(view3D, Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseRelease(view3D, Qt::RightButton, Qt::NoModifier, centre);
    expectAgreement("3D pick");
    EXPECT_NE(w.ui->m_sliderAxialSlice->value(), axialBefore);
    // One beside the head (the view's corner) meets nothing: the cursor and
    // the slices stay where they were, and the status bar says why.
    const std::vector<float> cursor(tovikControl::cursorPosition, tovikControl::cursorPosition + 3);
    int slices[3];
    for (int plane = 0; plane < 3; ++plane)
        slices[plane] = sliders[plane]->value();
    QTest::mousePress(view3D, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(view3D, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    expectAgreement("3D background");
    EXPECT_EQ(std::vector<float>(tovikControl::cursorPosition, tovikControl::cursorPosition + 3), cursor);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(sliders[plane]->value(), slices[plane]) << plane;
    EXPECT_EQ(w.window->statusLabel()->text(), "Nothing under the pointer: the cursor stays where it was");
    // A later pick that moves the cursor replaces that text.
    QTest::mousePress(view3D, Qt::RightButton, Qt::NoModifier, centre + QPoint(3, 3));
    QTest::mouseRelease(view3D, Qt::RightButton, Qt::NoModifier, centre + QPoint(3, 3));
    expectAgreement("3D pick after a miss");
    EXPECT_EQ(w.window->statusLabel()->text(), "3D cursor placed on the surface under the pointer");
    QTest::mouseClick(w.ui->m_checkBox_3DCursorOnSurface, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::cursorOnSurface);
    EXPECT_EQ(w.window->statusLabel()->text(), "3D Cursor off: the 2D views keep their slices");
}

TEST(MainWindowViews, KeysStepTheSliceOfTheirViewAndZoomIt)
{
    StudyWindow w;
    w.ui->m_sliderAxialSlice->setValue(8);
    QWidgetOpenGL2D* axial = w.axial();
    ASSERT_NE(axial, nullptr);
    EXPECT_EQ(axial->focusPolicy(), Qt::ClickFocus);
    struct Step {
        Qt::Key key;
        int slice;
    };
    // 16 axial slices: Page Up goes ten forward and stops at the last.
    const Step steps[] = {{Qt::Key_Up, 9},       {Qt::Key_Right, 10},  {Qt::Key_Down, 9},   {Qt::Key_Left, 8},
                          {Qt::Key_PageDown, 1}, {Qt::Key_PageUp, 11}, {Qt::Key_PageUp, 16}};
    for (const Step& s : steps) {
        QTest::keyClick(axial, s.key);
        EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), s.slice) << s.key;
        EXPECT_EQ(w.ui->m_spinBoxAxialSlice->value(), s.slice) << s.key;
        EXPECT_EQ(axial->getRenderer()->getSlice(), s.slice) << s.key;
    }
    // A key reaches the plane of its own view only.
    const int sagittal = w.ui->m_sliderSagitalSlice->value();
    QTest::keyClick(w.window->viewsSagittal().value(0), Qt::Key_Down);
    EXPECT_EQ(w.ui->m_sliderSagitalSlice->value(), sagittal - 1);
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 16);

    // + and - zoom the view in and out again.
    const float before = axial->getRenderer()->m_scaleMatrix.data[0];
    QTest::keyClick(axial, Qt::Key_Plus);
    EXPECT_FLOAT_EQ(axial->getRenderer()->m_scaleMatrix.data[0], before * 1.25f);
    QTest::keyClick(axial, Qt::Key_Minus);
    EXPECT_FLOAT_EQ(axial->getRenderer()->m_scaleMatrix.data[0], before);
}

TEST(MainWindowViews, AnimationStepsTheFocusedPlaneOnItsTimer)
{
    StudyWindow w;
    w.ui->m_sliderAxialSlice->setValue(16);
    // The 3D view focused: the buttons move nothing.
    w.focus(0);
    w.ui->m_pushButtonNext->click();
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 16);

    w.focus(1);
    w.ui->m_pushButtonNext->click(); // past the last slice: the first
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 1);
    w.ui->m_pushButtonBack->click();
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 16);
    w.ui->m_pushButtonFirst->click();
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 1);

    // Every step repaints the views, the 3D ray cast among them: on a loaded
    // machine a step can take longer than the 100 ms period, so the steps
    // are counted against the time that passed rather than a fixed wait.
    QElapsedTimer clock;
    clock.start();
    w.ui->m_pushButtonPlay->click();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return w.ui->m_sliderAxialSlice->value() >= 3; }, 60000));
    w.ui->m_pushButtonPause->click();
    const qint64 elapsed = clock.elapsed();
    const int reached = w.ui->m_sliderAxialSlice->value();
    EXPECT_GE(reached, 3);
    // No faster than one step per 100 ms.
    EXPECT_LE(reached - 1, elapsed / 100 + 1);
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), reached);
    QTest::qWait(250);
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), reached);
}

// A window/level drag step changes the transfer function of every view of
// the tab; each of them draws it once, the 3D view at its moving size
// until the drag rests.
TEST(MainWindowViews, WindowLevelStepDrawsEachViewOfTheTabOnce)
{
    StudyWindow w;
    QWidgetOpenGL3D* view3D = w.window->views3D().value(0);
    ASSERT_NE(view3D, nullptr);
    const std::vector<QWidgetOpenGL*> views
        = {view3D, w.axial(), w.window->viewsSagittal().value(0), w.window->viewsCoronal().value(0)};
    QTest::qWait(3 * QWidgetOpenGL3D::kRefineDelay);
    auto frames = [&views]() {
        std::vector<unsigned> f;
        for (QWidgetOpenGL* v : views)
            f.push_back(v->paintedFrames());
        return f;
    };
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, button, held, Qt::NoModifier);
        QApplication::sendEvent(w.axial(), &event);
    };
    send(QEvent::MouseButtonPress, QPointF(40, 40), Qt::RightButton, Qt::RightButton);
    QCoreApplication::processEvents();
    const std::vector<unsigned> before = frames();
    const std::pair<float, float> shown(tovikControl::displayMean, tovikControl::displayStd);
    send(QEvent::MouseMove, QPointF(20, 42), Qt::NoButton, Qt::RightButton);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_NE(std::make_pair(tovikControl::displayMean, tovikControl::displayStd), shown);
    const std::vector<unsigned> after = frames();
    for (std::size_t k = 0; k < views.size(); ++k)
        EXPECT_EQ(after[k] - before[k], 1u) << "view " << k;
    EXPECT_TRUE(view3D->getRenderer()->isMoving());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !view3D->getRenderer()->isMoving(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return view3D->paintedFrames() == after[0] + 1; }, 30000));
    send(QEvent::MouseButtonRelease, QPointF(20, 42), Qt::RightButton, Qt::NoButton);
}

TEST(MainWindowViews, FocusMarksTheViewFrameAndPlaneToolsLockTheCursor)
{
    StudyWindow w;
    w.focus(2);
    EXPECT_EQ(tovikControl::focusedViewIndex, 2);
    EXPECT_EQ(tovikControl::focusedView2DIndex, 2);
    QWidget* sagittalFrame = w.window->viewsSagittal().value(0)->parentWidget();
    QWidget* axialFrame = w.axial()->parentWidget();
    EXPECT_TRUE(sagittalFrame->styleSheet().contains("#ffa02f"));
    EXPECT_FALSE(axialFrame->styleSheet().contains("#ffa02f"));
    // The focus moves no view's edges. Both sizes are read with the posted
    // events (the restyle's layout) delivered and nothing of the window
    // system's between them, which a busy machine delivers late.
    QCoreApplication::sendPostedEvents();
    const QSize axialSize = w.axial()->size(), sagittalSize = w.window->viewsSagittal().value(0)->size();
    w.focus(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(axialFrame->styleSheet().contains("#ffa02f"));
    EXPECT_EQ(w.axial()->size(), axialSize);
    EXPECT_EQ(w.window->viewsSagittal().value(0)->size(), sagittalSize);
    w.focus(2);
    w.focus(-1); // no view: borders stay
    EXPECT_TRUE(sagittalFrame->styleSheet().contains("#ffa02f"));

    // "Rotate Plane" twice: on with the cursor and sync locked, then off.
    QTest::mouseClick(w.ui->m_radioButtonMouseRotationPlane2D, Qt::LeftButton);
    EXPECT_TRUE(tovikControl::markPointsMode);
    EXPECT_TRUE(tovikControl::markPoint1Set);
    EXPECT_FALSE(w.ui->m_checkBoxCursor->isEnabled());
    EXPECT_FALSE(w.ui->m_checkBoxSynchronizeWithClipping->isEnabled());
    EXPECT_TRUE(w.ui->m_checkbox_MPRSmoothing->isEnabled());
    QTest::mouseClick(w.ui->m_radioButtonMouseRotationPlane2D, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::markPointsMode);
    EXPECT_FALSE(w.ui->m_radioButtonMouseRotationPlane2D->isChecked());
    EXPECT_TRUE(w.ui->m_checkBoxCursor->isEnabled());
    EXPECT_FALSE(w.ui->m_checkbox_MPRSmoothing->isEnabled());
    // The reformatting buttons come back, but Crop only with a painted surface.
    ASSERT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_TRUE(w.window->dialogCR()->form()->m_buttomPaint->isEnabled());
    EXPECT_FALSE(w.window->dialogCR()->form()->m_buttomCrop->isEnabled());
}

TEST(MainWindowViews, ViewImagesGetASuffixAndAFailedSaveIsReported)
{
    StudyWindow w;
    w.focus(2);
    QWidgetOpenGL2D* sagittal = w.window->viewsSagittal().value(0);
    const QString base = w.dir.filePath("sagittal");
    w.saveImage(base);
    QImage saved(base + ".png");
    // Where it went is said.
    EXPECT_EQ(w.window->statusLabel()->text(),
              "The sagittal view's image was saved to " + QDir::toNativeSeparators(QFileInfo(base).absoluteFilePath())
                  + ".png");
    // The image is the view's frame at twice its size.
    const QImage frame = sagittal->grabFrameBuffer();
    EXPECT_EQ(saved.pixel(saved.width() / 2, saved.height() / 2), frame.pixel(frame.width() / 2, frame.height() / 2));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 2 * sagittal->width());
    // The slice is drawn: the image holds more than one grey (the samples
    // rise along x).
    bool varied = false;
    const QRgb first = saved.pixel(0, 0);
    for (int y = 0; y < saved.height() && !varied; y += 4)
        for (int x = 0; x < saved.width() && !varied; x += 4)
            varied = saved.pixel(x, y) != first;
    EXPECT_TRUE(varied);

    // A save killed before its rename left its temporary file: the next save
    // of that image removes it and writes the image whole; the one of
    // another image stays.
    const QString ended = QString::number(tovikFileFaults::endedProcessId());
    const QString leftover = base + ".png.tmp-" + ended + "-0";
    const QString othersLeftover = w.dir.filePath("axial.png.tmp-" + ended + "-1");
    tovikFileFaults::writeWhole(leftover.toStdString(), "the first half of an image");
    tovikFileFaults::writeWhole(othersLeftover.toStdString(), "the first half of an image");
    w.saveImage(base);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(QImage(base + ".png"), saved);
    EXPECT_EQ(tovikFileFaults::readWhole(othersLeftover.toStdString()), "the first half of an image");

    testing::internal::CaptureStderr();
    w.saveImage(w.dir.filePath("sagittal.unknownformat"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't save the image"), std::string::npos);
    EXPECT_FALSE(QFile::exists(w.dir.filePath("sagittal.unknownformat")));
    EXPECT_EQ(
        w.window->statusLabel()->text(),
        "The image was not saved: \"unknownformat\" is not an image format this program writes (png, jpg or bmp)");

    // Over an earlier image in a folder whose disk fills up while the new
    // one is written: the earlier image stays whole, and the window says so.
    const std::string earlier = tovikFileFaults::readWhole((base + ".png").toStdString());
    tovikFileFaults::FullFolder full(w.dir.filePath("full").toStdString(), "sagittal.png", earlier);
    std::unique_ptr<tovikFileFaults::FileSizeLimit> limit;
    if (!full.active()) {
        tovikFileFaults::writeWhole(full.file(), earlier);
        limit = std::make_unique<tovikFileFaults::FileSizeLimit>(earlier.size() / 2);
    }
    testing::internal::CaptureStderr();
    w.saveImage(QString::fromStdString(full.file()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tovikFileFaults::readWhole(full.file()), earlier);
    EXPECT_EQ(w.window->statusLabel()->text(),
              QString::fromStdString("The image was not saved: cannot write " + full.file() + ": "
                                     + (full.active() ? "No space left on device" : "File too large")));
}

// A layered head of samples up to about 210, ready to open as a study.
tovikAcquisition* makeHeadStudyVolume()
{
    return makeLayeredHeadStudy(96, tovikHeadLayers(), 12.0, 7).release();
}

TEST(MainWindowViews, CortexBandComesFromTheCurrentStudysOwnTable)
{
    tovikAcquisition* headVolume = makeHeadStudyVolume();
    StudyWindow w(headVolume);
    // The program's entry opens the log in its working directory, emptying it.
    ASSERT_TRUE(QMainWindowTOVIK::openTissueLog((w.previous + "/ft.txt").toStdString()));
    // The x ramp opens second: its table (2301 entries) is the one published
    // last, but the head's band must come from the head's own table.
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(makeStudyVolume());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.ui->m_tabWidget_reg->count(), 2);
    ASSERT_NE(tovikControl::volumeData, headVolume->equalizationTable);

    // The ramp has no head: the band is refused, cortex mode stays off and
    // the box unticked.
    w.ui->m_tabWidget_reg->setCurrentIndex(1);
    testing::internal::CaptureStdout();
    w.ui->m_checkBox_cortex->setChecked(true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(tovikControl::cortexMode);
    EXPECT_FALSE(w.ui->m_checkBox_cortex->isChecked());
    EXPECT_EQ(w.window->statusLabel()->text(), "The tissue statistics are not available for this study");

    w.ui->m_tabWidget_reg->setCurrentIndex(0);
    tovikControl::noiseThreshold = 100;
    testing::internal::CaptureStdout();
    w.ui->m_checkBox_cortex->setChecked(true);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tovikControl::cortexMode);
    EXPECT_NE(out.find("mean_gm:"), std::string::npos);

    HeadSurfaceBuilder builder;
    std::set<VertexID> chosen;
    const tovikTissueStatistics s = estimateBlurring(*headVolume, 100, builder, chosen);
    ASSERT_TRUE(s.available());
    const std::uint16_t* table = headVolume->equalizationTable;
    const int umax = headVolume->getUMax();
    const float peak = float(peakEqualisedIntensity(table, headVolume->equalizationTableSize, umax));
    const int a = std::clamp(int(0.5f * tissueValueToSample(s.stdGM) + tissueValueToSample(s.meanGM)), 0, umax);
    const int b = std::clamp(int(tissueValueToSample(s.meanWM) - 0.5f * tissueValueToSample(s.stdWM)), 0, umax);
    const float xa = table[a] / peak, xb = table[b] / peak;
    ASSERT_LT(xa, xb);
    // Inside the band the editor's colour channels are full, outside it zero.
    GradientEditor* editor = w.window->gradientEditors().at(0);
    EXPECT_GT(editor->sampleColor(int(4096 * (xa + xb) / 2)).red(), 200);
    EXPECT_EQ(editor->sampleColor(int(4096 * xa) - 100).red(), 0);
    EXPECT_EQ(editor->sampleColor(int(4096 * xb) + 100).red(), 0);

    // ft.txt holds the two lines of each switch-on: the refused one, then this.
    QFile log(w.previous + "/ft.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.toStdString(), tissueLogLines(tovikTissueStatistics()) + tissueLogLines(s));
}

// A study whose samples stand for other values (a float map, a rescaled
// series) reports its statistics in those values; the band itself still
// works on the samples. The same layered head (grey 80, white 110, noise 12)
// under three value maps: stored as is, its statistics lie near the layers'
// values; mapped, ft.txt and the overlay give those figures through the map
// (a deviation through the slope's size), before and after a drag.
TEST(MainWindowViews, TissueStatisticsAreReportedInTheStudysValues)
{
    const struct {
        double slope, offset;
    } maps[] = {{1.0, 0.0}, {0.004, -2.5}, {-0.5, 300.0}};
    const tovikHeadLayers layers;
    double logged[3][4]; // map; grey mean and deviation, white mean and deviation
    for (int m = 0; m < 3; ++m) {
        tovikAcquisition* headVolume = makeHeadStudyVolume();
        headVolume->setValueMap(maps[m].slope, maps[m].offset);
        StudyWindow w(headVolume);
        ASSERT_TRUE(QMainWindowTOVIK::openTissueLog((w.previous + "/ft.txt").toStdString()));
        tovikControl::noiseThreshold = 100;
        testing::internal::CaptureStdout();
        w.ui->m_checkBox_cortex->setChecked(true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(tovikControl::cortexMode) << m;

        QFile log(w.previous + "/ft.txt");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const std::string lines = QString::fromUtf8(log.readAll()).toStdString();
        double* v = logged[m];
        char end = 0;
        ASSERT_EQ(
            std::sscanf(lines.c_str(), "mean_gm:%lf std:%lf\nmean_wm:%lf std:%lf%c", &v[0], &v[1], &v[2], &v[3], &end),
            5)
            << lines;
        EXPECT_EQ(end, '\n') << lines;

        // The overlay shows the same statistics (not the window), to two
        // decimals where the samples are the values and to four digits
        // where they stand for others, and keeps them through a drag that
        // moves the band.
        auto close = [m](double v) { return m == 0 ? 0.0051 : 6e-4 * std::fabs(v); };
        tovikTextRenderer& text = *w.axial()->getRenderer()->getTextRenderer();
        for (int drag = 0; drag < 2; ++drag) {
            w.axial()->getRenderer()->updateLabels();
            const char* tissue[2] = {"GM", "WM"};
            for (int t = 0; t < 2; ++t) {
                const std::string shown = text.getTextItem(short(11 + t))->characters;
                char format[32];
                std::snprintf(format, sizeof format, "%s mean: %%lf Std: %%lf", tissue[t]);
                double mean = 0, deviation = 0;
                ASSERT_EQ(std::sscanf(shown.c_str(), format, &mean, &deviation), 2) << shown;
                EXPECT_NEAR(mean, v[2 * t], close(v[2 * t])) << shown << " map " << m;
                EXPECT_NEAR(deviation, v[2 * t + 1], close(v[2 * t + 1])) << shown << " map " << m;
            }
            QMetaObject::invokeMethod(w.window.get(), "update_window_width", Q_ARG(float, 10.0f), Q_ARG(float, 0.0f));
        }
    }
    // Stored as is: the layers' values, and deviations that are spreads of
    // values, not a window or a level (below the grey-white contrast).
    EXPECT_NEAR(logged[0][0], layers.greyValue, 3.0);
    EXPECT_NEAR(logged[0][2], layers.whiteValue, 1.5);
    for (int k : {1, 3}) {
        EXPECT_GT(logged[0][k], 0.0) << k;
        EXPECT_LT(logged[0][k], layers.whiteValue - layers.greyValue) << k;
    }
    // Mapped: the same figures through the map.
    for (int m = 1; m < 3; ++m) {
        const double slope = maps[m].slope, offset = maps[m].offset;
        for (int k : {0, 2})
            EXPECT_NEAR(logged[m][k], logged[0][k] * slope + offset,
                        1e-5 * (std::fabs(logged[m][k]) + std::fabs(logged[0][k] * slope)))
                << m << " " << k;
        for (int k : {1, 3})
            EXPECT_NEAR(logged[m][k], logged[0][k] * std::fabs(slope),
                        1e-5 * (logged[m][k] + logged[0][k] * std::fabs(slope)))
                << m << " " << k;
    }
}

// The overlay's window and level are the study's own values: the same
// head stored with its samples four times larger shows four times the
// level and width, and stored so with a value map back to the first
// values less 10 it shows the first level less 10 and the first width,
// after the same drags. (The equalised images are identical.)
TEST(MainWindowViews, WindowAndLevelReadInTheStudysValues)
{
    struct Case {
        std::uint16_t step;
        double slope, offset;
    };
    const Case cases[] = {{100, 1.0, 0.0}, {400, 1.0, 0.0}, {400, 0.25, -10.0}};
    const std::uint16_t dims[3] = {24, 20, 16};
    const double spacing[3] = {1, 1, 1};
    double shown[3][2][2]; // case, before/after the drag, level/width
    for (int c = 0; c < 3; ++c) {
        tovikAcquisition* volume = tovikRampVolume(dims, spacing, cases[c].step);
        volume->setValueMap(cases[c].slope, cases[c].offset);
        StudyWindow w(volume);
        tovikTextRenderer& text = *w.axial()->getRenderer()->getTextRenderer();
        for (int drag = 0; drag < 2; ++drag) {
            // The same drag moves each study's window by the same share of its
            // range: narrower, and up (the first one draws the ramp in place
            // of the preset).
            QMetaObject::invokeMethod(w.window.get(), "update_window_width", Q_ARG(float, -100.0f),
                                      Q_ARG(float, 50.0f));
            w.axial()->getRenderer()->updateLabels();
            const std::string level = text.getTextItem(11)->characters, width = text.getTextItem(12)->characters;
            ASSERT_EQ(level.rfind("WL: ", 0), 0u) << level;
            ASSERT_EQ(width.rfind("WW: ", 0), 0u) << width;
            shown[c][drag][0] = std::stod(level.substr(4));
            shown[c][drag][1] = std::stod(width.substr(4));
        }
    }
    for (int drag = 0; drag < 2; ++drag) {
        const double* a = shown[0][drag];
        EXPECT_GT(a[0], 0.0);
        EXPECT_GT(a[1], 0.0);
        // Printed as whole numbers (truncated): within one of the value.
        EXPECT_NEAR(shown[1][drag][0], 4 * a[0], 4.0) << drag;
        EXPECT_NEAR(shown[1][drag][1], 4 * a[1], 4.0) << drag;
        EXPECT_NEAR(shown[2][drag][0], a[0] - 10, 1.0) << drag;
        EXPECT_NEAR(shown[2][drag][1], a[1], 1.0) << drag;
    }
    // The drag moved both.
    EXPECT_NE(shown[0][1][0], shown[0][0][0]);
    EXPECT_LT(shown[0][1][1], shown[0][0][1]);
}

namespace {

// A study of calibration blocks along x (blocks of equal width, 128 voxels
// of 0.5 mm in all), on 12 x 11 voxels of 1 x 2.5 mm. The five middle axial
// slices hold the blocks; the others hold block k's value in only the first
// 1 + 7k mod 12 rows and the first block's value elsewhere, so that the
// first block (air) holds most voxels and the others uneven shares: the
// equalisation is far from linear in the values.
struct CalibrationCase {
    const char* name;
    AcquisitionType type;
    int bits;
    std::vector<int> samples; // block k's sample
    double slope, offset; // value = slope x sample + offset
};
const int kCalibrationWidth = 128;

tovikAcquisition* makeCalibrationVolume(const CalibrationCase& c)
{
    const std::uint16_t dims[3] = {kCalibrationWidth, 12, 11};
    const double spacing[3] = {0.5, 1.0, 2.5};
    tovikAcquisition* v = tovikRampVolume(dims, spacing, 0);
    v->type = c.type;
    v->modality = c.type == CT_ACQUISITION ? "CT" : "MR";
    v->bitsStored = std::uint16_t(c.bits); // held in 16-bit samples, as imported
    v->highBit = std::uint16_t(c.bits - 1);
    const int blocks = int(c.samples.size()), width = kCalibrationWidth / blocks;
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x) {
                const int k = x / width;
                const bool shown = z >= 3 && z <= 7;
                v->data[x + dims[0] * (y + dims[1] * z)]
                    = std::uint16_t(shown || y < 1 + (7 * k) % 12 ? c.samples[std::size_t(k)] : c.samples[0]);
            }
    v->setValueMap(c.slope, c.offset);
    v->finishImport();
    return v;
}

// The number after a label's "WL: " or "WW: ".
double labelNumber(const std::string& text)
{
    EXPECT_TRUE(text.rfind("WL: ", 0) == 0 || text.rfind("WW: ", 0) == 0) << text;
    return text.size() > 4 ? std::stod(text.substr(4)) : 0.0;
}

// A right drag by (dx, dy) pixels in a 2D view, as the mouse gives it.
void rightDrag(QWidget* view, int dx, int dy)
{
    const QPointF from(view->width() / 2.0, view->height() / 2.0), to = from + QPointF(dx, dy);
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The grey (red byte) the axial view draws at the centre of each of the
// blocks: the slice's 64 mm span the view's smaller side, centred, x to the
// right.
std::vector<int> blockGreys(QWidgetOpenGL2D* view, int blocks)
{
    view->makeCurrent();
    view->updateGL();
    const QImage frame = view->grabFrameBuffer();
    const int side = std::min(frame.width(), frame.height());
    std::vector<int> greys;
    for (int k = 0; k < blocks; ++k) {
        const int x = int((frame.width() - side) / 2.0 + (k + 0.5) * side / double(blocks));
        greys.push_back(qRed(frame.pixel(x, frame.height() / 2)));
    }
    return greys;
}

// The axial view's two window/level labels.
std::pair<std::string, std::string> windowLabels(QWidgetOpenGL2D* view)
{
    tovikTextRenderer& text = *view->getRenderer()->getTextRenderer();
    view->getRenderer()->updateLabels();
    return std::make_pair(text.getTextItem(11)->characters, text.getTextItem(12)->characters);
}

// Every block drawn at the grey of its value in the window (level, width):
// black at and below level - width / 2, white at and above level + width /
// 2, linear between.
void expectWindowGreys(const CalibrationCase& c, const std::vector<int>& greys, double level, double width,
                       const std::string& step)
{
    for (std::size_t k = 0; k < greys.size(); ++k) {
        const double value = c.slope * c.samples[k] + c.offset;
        const double expected = 255.0 * std::clamp((value - (level - width / 2)) / width, 0.0, 1.0);
        EXPECT_NEAR(greys[k], expected, 3.0) << step << ", block " << k << " of value " << value;
    }
}

} // namespace

// What the overlay prints is what the views draw. A study opens drawing the
// preset, and its labels say a transfer function is drawn; once a drag
// draws the window/level ramp, the blocks at and below WL - WW/2 are black,
// those at and above WL + WW/2 white, the grey between linear in the value,
// mid-grey at WL. One pixel of drag moves WL or WW by a thousandth of the
// study's range from the start (WL at the middle, WW the whole range);
// moved past an end of the range, WL stops there and WW stays. Blocks of
// known values: an 8-bit MR, a 16-bit MR and a CT in HU.
TEST(MainWindowViews, WindowAndLevelLabelsAreTheRampTheViewsDraw)
{
    auto blocksOf = [](int first, int step) {
        std::vector<int> samples;
        for (int k = 0; k < 32; ++k)
            samples.push_back(first + k * step);
        return samples;
    };
    const CalibrationCase cases[] = {
        {"8-bit MR", MRI_T1_T2_ACQUISITION, 8, blocksOf(0, 8), 1.0, 0.0},
        {"16-bit MR", MRI_T1_T2_ACQUISITION, 16, blocksOf(0, 1900), 1.0, 0.0},
        {"CT in HU", CT_ACQUISITION, 12, blocksOf(0, 100), 1.0, -1024.0},
    };
    for (const CalibrationCase& c : cases) {
        StudyWindow w(makeCalibrationVolume(c));
        QWidgetOpenGL2D* axial = w.axial();
        ASSERT_NE(axial, nullptr) << c.name;
        EXPECT_EQ(windowLabels(axial).first, "Transfer function") << c.name;
        EXPECT_EQ(windowLabels(axial).second, "WL/WW: right drag") << c.name;

        // The window the drags give, worked out here in samples.
        const double low = c.samples.front(), high = c.samples.back(), pixel = (high - low) / 1000;
        double level = (low + high) / 2, width = high - low;
        // Narrower, lower, wider, higher; past the top and back down.
        const int drags[6][2] = {{-700, 0}, {0, 150}, {200, 0}, {0, -300}, {0, -900}, {0, 400}};
        for (int d = 0; d < 6; ++d) {
            rightDrag(axial, drags[d][0], drags[d][1]);
            width = std::clamp(width + drags[d][0] * pixel, pixel, high - low);
            level = std::clamp(level - drags[d][1] * pixel, low, high);
            const std::string step = std::string(c.name) + ", drag " + std::to_string(d);
            const double shownLevel = c.slope * level + c.offset, shownWidth = c.slope * width;
            // Printed as whole numbers (truncated toward zero).
            EXPECT_NEAR(labelNumber(windowLabels(axial).first), std::trunc(shownLevel), 1.0) << step;
            EXPECT_NEAR(labelNumber(windowLabels(axial).second), std::trunc(shownWidth), 1.0) << step;
            const std::vector<int> greys = blockGreys(axial, 32);
            expectWindowGreys(c, greys, shownLevel, shownWidth, step);
            // The window lies inside the blocks' values: some are black, some
            // white (but at the top), some between.
            int black = 0, between = 0, white = 0;
            for (int g : greys)
                (g <= 2 ? black : g >= 253 ? white : between) += 1;
            EXPECT_GT(black, 0) << step;
            EXPECT_GT(between, 1) << step;
            EXPECT_TRUE(white > 0 || d == 4) << step;
        }
    }
}

// A head CT's histogram is mostly air, the brain a narrow band of values:
// a brain window (WL 40 / WW 80) is set by dragging and watching the
// labels, to within 5 HU, and then draws 0 HU black, 40 HU mid-grey and 80
// HU white.
TEST(MainWindowViews, ACtBrainWindowIsSetByDragging)
{
    const int hu[16] = {-1024, -500, -100, -20, 0, 10, 20, 30, 40, 50, 60, 70, 80, 100, 300, 3071};
    CalibrationCase ct{"CT", CT_ACQUISITION, 12, {}, 1.0, -1024.0};
    for (int v : hu)
        ct.samples.push_back(v + 1024);
    StudyWindow w(makeCalibrationVolume(ct));
    QWidgetOpenGL2D* axial = w.axial();
    ASSERT_NE(axial, nullptr);
    auto shown = [&]() {
        const auto labels = windowLabels(axial);
        return std::make_pair(labelNumber(labels.first), labelNumber(labels.second));
    };
    // Sideways: far left, then to the right a pixel at a time.
    rightDrag(axial, -1200, 0);
    for (int i = 0; i < 100 && shown().second < 78; ++i)
        rightDrag(axial, 1, 0);
    // Down by tens while far above, then a pixel at a time.
    for (int i = 0; i < 100 && shown().first > 90; ++i)
        rightDrag(axial, 0, 10);
    for (int i = 0; i < 100 && shown().first > 41; ++i)
        rightDrag(axial, 0, 1);
    const std::pair<double, double> window = shown();
    EXPECT_NEAR(window.first, 40, 5);
    EXPECT_NEAR(window.second, 80, 5);
    const std::vector<int> greys = blockGreys(axial, 16);
    EXPECT_LE(greys[4], 20); // 0 HU
    EXPECT_NEAR(greys[8], 128, 20); // 40 HU
    EXPECT_GE(greys[12], 235); // 80 HU
    EXPECT_LE(greys[3], 2); // -20 HU
    EXPECT_GE(greys[13], 253); // 100 HU
}

namespace {

// The rows of the overlay's two window/level lines (50 and 65 pixels down,
// at the left) of a 2D view's frame.
QImage labelRows(const QImage& frame)
{
    return frame.copy(0, 45, 200, 35);
}

QImage drawnFrame(QWidgetOpenGL2D* view)
{
    view->makeCurrent();
    view->updateGL();
    return view->grabFrameBuffer();
}

} // namespace

// Cortical enhancement on: the first frame drawn already prints the
// statistics. Off: the study draws again what it drew before (the preset,
// or the window/level ramp after a drag), pixel for pixel, under the same
// labels.
TEST(MainWindowViews, CorticalEnhancementShowsItsStatisticsAtOnceAndOffGivesBackWhatWasDrawn)
{
    StudyWindow w(makeHeadStudyVolume());
    QWidgetOpenGL2D* axial = w.axial();
    ASSERT_NE(axial, nullptr);
    GradientEditor* editor = w.window->gradientEditors().at(0);
    tovikTextRenderer& text = *axial->getRenderer()->getTextRenderer();
    tovikControl::noiseThreshold = 100;
    for (int drawn = 0; drawn < 2; ++drawn) {
        if (drawn == 1) // the ramp, moved off its start
            QMetaObject::invokeMethod(w.window.get(), "update_window_width", Q_ARG(float, -30.0f), Q_ARG(float, 10.0f));
        QCoreApplication::processEvents();
        const QImage before = drawnFrame(axial);
        const std::string label = text.getTextItem(11)->characters;
        const tovikTransferCurves curves = editor->curves();

        testing::internal::CaptureStdout();
        w.ui->m_checkBox_cortex->setChecked(true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(tovikControl::cortexMode) << drawn;
        // The first frame drawn since the switch (no event loop turn before).
        const QImage first = drawnFrame(axial), second = drawnFrame(axial);
        EXPECT_EQ(text.getTextItem(11)->characters.rfind("GM mean: ", 0), 0u) << drawn;
        EXPECT_EQ(labelRows(first), labelRows(second)) << drawn << ": the first frame showed the old labels";
        EXPECT_NE(labelRows(first), labelRows(before)) << drawn;

        w.ui->m_checkBox_cortex->setChecked(false);
        EXPECT_FALSE(tovikControl::cortexMode);
        QCoreApplication::processEvents();
        const QImage after = drawnFrame(axial);
        EXPECT_EQ(text.getTextItem(11)->characters, label) << drawn;
        EXPECT_TRUE(after == before) << drawn << ": the views did not get back what they drew";
        const tovikTransferCurves back = editor->curves();
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(back.channels[c].size(), curves.channels[c].size()) << drawn << " channel " << c;
            for (int k = 0; k < curves.channels[c].size(); ++k)
                EXPECT_NEAR(back.channels[c][k].x(), curves.channels[c][k].x(), 1e-5) << drawn << " " << c;
        }
    }
}

// Every box that takes a typed number reads the whole text when Return is
// pressed or the box is left, and takes it or refuses it whole: a refused
// text leaves the box at its value, the status bar giving the reason and
// the range, until the next number taken. No key is turned away while
// typing, so nothing is taken from a part of the text.
TEST(MainWindowViews, TypedNumbersAreTakenWholeOrRefusedWholeInEveryBox)
{
    // 24 x 20 x 16 voxels of 0.8 x 0.9 x 1.6 mm.
    const std::uint16_t dims[3] = {24, 20, 16};
    const double spacing[3] = {0.8, 0.9, 1.6};
    StudyWindow w(tovikRampVolume(dims, spacing, 100));
    auto status = [&w]() { return w.window->statusLabel()->text().toStdString(); };
    // The text typed over the box's, then Return, or the box left.
    auto type = [](QAbstractSpinBox* box, const QString& text, bool leave) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        if (leave) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &out);
        } else {
            QTest::keyClick(box, Qt::Key_Return);
        }
    };
    QSpinBox* axial = w.ui->m_spinBoxAxialSlice; // 1 .. 16
    QSpinBox* sagittal = w.ui->m_spinBoxSagitalSlice; // 1 .. 24
    QSpinBox* xRight = w.ui->m_spinBoxXRightClipping; // L, 1 .. 24
    axial->setValue(8);
    sagittal->setValue(7);
    const struct {
        QAbstractSpinBox* box;
        const char* typed;
        bool leave;
        const char* said;
    } refused[] = {
        {axial, "160", false,
         "\"160\" refused, it is above the range: the box takes a whole number from 1 to 16; "
         "it stays at 8"},
        {axial, "12.5", false,
         "\"12.5\" refused, it is not a whole number: the box takes a whole number from 1 to "
         "16; it stays at 8"},
        {axial, "0", true,
         "\"0\" refused, it is below the range: the box takes a whole number from 1 to 16; it "
         "stays at 8"},
        {sagittal, "x7", false,
         "\"x7\" refused, it is not a number: the box takes a whole number from 1 to 24; it "
         "stays at 7"},
        {sagittal, "", false,
         "\"\" refused, nothing was typed: the box takes a whole number from 1 to 24; it stays "
         "at 7"},
        {xRight, "190", true,
         "\"190\" refused, it is above the range: the box takes a whole number from 1 to 24; "
         "it stays at 24"},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.typed);
        const int before = static_cast<QSpinBox*>(k.box)->value();
        type(k.box, k.typed, k.leave);
        EXPECT_EQ(static_cast<QSpinBox*>(k.box)->value(), before);
        EXPECT_EQ(k.box->text().toStdString(), std::to_string(before));
        EXPECT_EQ(status(), k.said);
    }
    EXPECT_EQ(w.ui->m_sliderAxialSlice->value(), 8);
    EXPECT_EQ(w.axial()->getRenderer()->getSlice(), 8);
    EXPECT_EQ(w.ui->m_sliderClipXRight->value(), 24);
    // A threshold past the study's largest sample is refused too, not cut
    // to fit.
    QSpinBox* threshold = w.ui->m_spinBoxThreshold;
    w.ui->m_checkBoxEnableThreshold->setChecked(true);
    const int level = threshold->value();
    type(threshold, "99999", false);
    EXPECT_EQ(threshold->value(), level);
    EXPECT_EQ(status().rfind("\"99999\" refused, it is above the range: the box takes a whole number from 0 to ", 0),
              0u)
        << status();

    // "23" typed over the "2" a box holds: its first key leaves the text as
    // it was; the number is taken, and the refusal shown goes.
    sagittal->setValue(2);
    type(sagittal, "23", false);
    EXPECT_EQ(sagittal->value(), 23);
    EXPECT_EQ(w.ui->m_sliderSagitalSlice->value(), 23);
    EXPECT_EQ(status(), "");

    // A face moved past its partner carries it, and both are named.
    type(xRight, "10", false);
    ASSERT_EQ(w.ui->m_sliderClipXRight->value(), 10);
    type(w.ui->m_spinBoxXLeftClipping, "20", false);
    EXPECT_EQ(w.ui->m_sliderClipXLeft->value(), 20);
    EXPECT_EQ(w.ui->m_sliderClipXRight->value(), 20);
    EXPECT_EQ(status(), "Clipping: the right face (R) moved to 20, past the left face (L), which moved with it to 20");

    // The reformatting dialog's Slice box: the same rule over the cutting
    // plane's slider, 0 .. 16.
    QDialogCR* dialog = w.window->dialogCR();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* slice = dialog->form()->m_lineEditCR_SlidePosition;
    QSlider* plane = dialog->form()->m_sliderCR;
    dialog->show();
    slice->setEnabled(true); // as the region page has it
    ASSERT_EQ(plane->maximum(), 16);
    slice->setFocus();
    slice->selectAll();
    QTest::keyClicks(slice, "11");
    QTest::keyClick(slice, Qt::Key_Return);
    EXPECT_EQ(plane->value(), 11);
    EXPECT_EQ(tovikControl::crCutPosition, 11);
    for (const char* typed : {"60", "x7"}) {
        slice->selectAll();
        QTest::keyClicks(slice, typed);
        QTest::keyClick(slice, Qt::Key_Return);
        EXPECT_EQ(plane->value(), 11) << typed;
        EXPECT_EQ(slice->text(), "11") << typed;
        EXPECT_EQ(status(),
                  std::string("Slice \"") + typed + "\" refused, "
                      + (typed[0] == 'x' ? "it is not a number" : "it is above the range")
                      + ": the box takes a whole number from 0 to 16; it stays at 11");
    }

    // The Depth box takes millimetres, typed or stepped, to the nearest
    // layer: layers lie half the mean voxel size apart, 0.55 mm; the depth
    // slider runs over the eighth of the head's 25.6 mm height it can peel
    // (trunc(25.6 / 3) = 8 mm, 14 steps), the box over 0 .. 14 x 0.55 mm.
    const double step = (0.8 + 0.9 + 1.6) / 3 * 0.5;
    QDoubleSpinBox* depth = dialog->form()->m_spinBoxDepthCR;
    QSlider* depthSlider = dialog->form()->m_sliderDepthCR;
    depth->setEnabled(true); // as the peeling page has it
    ASSERT_EQ(depthSlider->maximum(), 14);
    type(depth, "2.4", false); // 4.36 steps
    EXPECT_EQ(depthSlider->value(), 4);
    EXPECT_NEAR(depth->value(), 4 * step, 0.05);
    EXPECT_EQ(status(),
              "Depth 2.4 mm: the nearest layer, 2.20 mm under the surface, is shown (layers lie 0.55 mm "
              "apart)");
    QTest::keyClick(depth, Qt::Key_Up);
    EXPECT_EQ(depthSlider->value(), 5);
    QTest::keyClick(depth, Qt::Key_Up);
    EXPECT_EQ(depthSlider->value(), 6);
    QTest::keyClick(depth, Qt::Key_Down);
    EXPECT_EQ(depthSlider->value(), 5);
    type(depth, "9", true);
    EXPECT_EQ(depthSlider->value(), 5);
    EXPECT_EQ(status(),
              "Depth \"9\" refused, it is above the range: the box takes a number from 0.0 to 7.7 mm; it "
              "stays at 2.8 mm");
    dialog->hide();
}

// A greyed Measuring says why, in its tool tip and, with the reformatting
// dialog shown, in the status bar.
TEST(MainWindowViews, GreyedMeasuringSaysWhy)
{
    StudyWindow w;
    QDialogCR* dialog = w.window->dialogCR();
    QGroupBox* measure = dialog->form()->m_groupBoxMeasure;
    EXPECT_TRUE(measure->isEnabled());
    EXPECT_TRUE(measure->toolTip().contains("Measuring the distance between two selected points"));
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(makeStudyVolume());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.ui->m_tabWidget_reg->currentIndex(), 1);
    const QString reason = "Measuring works on the first study's tab only: select that tab to measure";
    EXPECT_FALSE(measure->isEnabled());
    EXPECT_EQ(measure->toolTip(), reason);
    QMetaObject::invokeMethod(w.window.get(), "on_m_tabWidgetExtraTools_tabBarClicked", Q_ARG(int, 0));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(w.window->statusLabel()->text(), reason);
    w.ui->m_tabWidget_reg->setCurrentIndex(0);
    EXPECT_TRUE(measure->isEnabled());
    EXPECT_TRUE(measure->toolTip().contains("Measuring the distance between two selected points"));
    // The reason no longer holds, and the status bar no longer says it.
    EXPECT_EQ(w.window->statusLabel()->text(), "");
}

// Cortical enhancement switched off on another tab: the curves come back
// to the study they were taken from, and that study's table with them; the
// tab in front keeps its own.
TEST(MainWindowViews, CorticalEnhancementEndedOnAnotherTabGivesBackItsOwnStudy)
{
    StudyWindow w(makeHeadStudyVolume());
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(makeStudyVolume());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.ui->m_tabWidget_reg->count(), 2);
    auto table = [](int study) {
        const tovikTransferFunction* t
            = ModelAcquisitionSet::instance()->entries.at(std::size_t(study))->transferFunction;
        return std::vector<unsigned char>(t->getData(), t->getData() + 4 * t->getSize());
    };
    w.ui->m_tabWidget_reg->setCurrentIndex(0);
    const std::vector<unsigned char> head = table(0), ramp = table(1);
    tovikControl::noiseThreshold = 100;
    testing::internal::CaptureStdout();
    w.ui->m_checkBox_cortex->setChecked(true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tovikControl::cortexMode);
    EXPECT_NE(table(0), head); // the band
    w.ui->m_tabWidget_reg->setCurrentIndex(1);
    w.ui->m_checkBox_cortex->setChecked(false);
    EXPECT_FALSE(tovikControl::cortexMode);
    EXPECT_EQ(table(0), head);
    EXPECT_EQ(table(1), ramp);
}
