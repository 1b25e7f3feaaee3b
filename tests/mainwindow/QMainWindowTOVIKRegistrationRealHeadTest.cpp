// The "Reg" tab on the real MNI head (181 x 217 x 181 voxels of 1 mm: two
// odd axes and one even), the head opened twice through the window's NIfTI
// action and the identity matrix loaded, driven as a user drives it: slider
// clicks, spin-box arrows and keys, clicks in each of the three 2D views,
// then the 2D cursor ticked. Expected slices are worked out from the voxel
// indices.
#define QTEST_QPA_MOUSE_HANDLING
#include "ModelAcquisitionSet.h"
#include "QCheckedTabWidget.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "tovikRender2D.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikRealHeadWindow.h"
#include "tovikRenderRegistration2D.h"
#include "ui_QMainWindowTOVIK.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QMouseEvent>
#include "QWidgetOpenGLRegistration3D.h"
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

const char* const kHead = tovikRealHeadWindow::kPackedHead;
const int kDims[3] = {181, 217, 181};
const char* const kIdentity = "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n\n0\n\n0\n";

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class RegistrationRealHead : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kHead))
            GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
        const QString head = tovikRealHeadWindow::enterFolder(dir.path(), &previous);
        ASSERT_FALSE(head.isEmpty());
        writeText(dir.filePath("identity.txt"), kIdentity);
        ModelAcquisitionSet::instance()->entries.clear();
        tovikControl::registrationDone = false;
        tovikControl::registrationMatrixLoaded = false;
        tovikControl::cursorVisible = false;
        tovikControl::cursorOnSurface = false;
        tovikControl::voxelOrder = 0;
        for (float& c : tovikControl::cursorPosition)
            c = 0.0f;

        chosen = head;
        window = tovikRealHeadWindow::show(&chosen, 1280, 800);
        ui = window->form();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        // The volume is read on a thread of its own: wait for its end.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        testing::internal::GetCapturedStdout();
        QCheckedTabWidget* tabs = ui->m_tabWidget_reg;
        ASSERT_EQ(tabs->count(), 2);
        tabs->setTabChecked(tabs->widget(0), true);
        tabs->setTabChecked(tabs->widget(1), true);
        chosen = dir.filePath("identity.txt");
        testing::internal::CaptureStdout();
        ui->m_pushButtonLoadRegister->click();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(tovikControl::registrationDone);
        ASSERT_EQ(tabs->count(), 3);
        ASSERT_EQ(tabs->currentIndex(), 2);
        views = {window->viewsRegistrationAxial().value(0), window->viewsRegistrationSagittal().value(0),
                 window->viewsRegistrationCoronal().value(0)};
        for (QWidgetOpenGLRegistration2D* view : views)
            ASSERT_NE(view, nullptr);
        // The slice boxes and the cursor box are on the "2D Tools" page.
        ui->m_tabWidgetTools->setCurrentIndex(1);
        QTest::qWait(200);
    }

    void TearDown() override
    {
        window.reset();
        tovikControl::registrationDone = false;
        tovikControl::registrationMatrixLoaded = false;
        tovikControl::cursorVisible = false;
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
    }

    QSlider* slider(int plane) const
    {
        QSlider* s[] = {ui->m_sliderAxialSlice, ui->m_sliderSagitalSlice, ui->m_sliderCoronalSlice};
        return s[plane];
    }
    QSpinBox* box(int plane) const
    {
        QSpinBox* s[] = {ui->m_spinBoxAxialSlice, ui->m_spinBoxSagitalSlice, ui->m_spinBoxCoronalSlice};
        return s[plane];
    }
    std::array<int, 3> shown() const
    {
        return {views[0]->getRenderer()->getSlice(), views[1]->getRenderer()->getSlice(),
                views[2]->getRenderer()->getSlice()};
    }
    std::array<int, 3> boxed() const
    {
        std::array<int, 3> s{};
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(slider(plane)->value(), box(plane)->value()) << plane;
            s[std::size_t(plane)] = box(plane)->value();
        }
        return s;
    }
    // What the user sees: every view drawn (the events it waits for
    // delivered first).
    void draw()
    {
        QTest::qWait(30);
        for (QWidgetOpenGLRegistration2D* view : views) {
            view->makeCurrent();
            view->updateGL();
        }
    }
    // A click on a spin box's up or down arrow.
    void clickArrow(QSpinBox* spin, bool up)
    {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.frame = spin->hasFrame();
        option.buttonSymbols = spin->buttonSymbols();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                      up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
        QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // The reference study's tab and what its own views show.
    int referenceTab() const
    {
        for (int t = 0; t < 2; ++t)
            if (window->viewsAxial()[t]->getRenderer()->getAcquisition()->id == tovikControl::referenceAcquisitionId)
                return t;
        return -1;
    }
    std::array<int, 3> shownOnStudyTab(int tab) const
    {
        return {window->viewsAxial()[tab]->getRenderer()->getSlice(),
                window->viewsSagittal()[tab]->getRenderer()->getSlice(),
                window->viewsCoronal()[tab]->getRenderer()->getSlice()};
    }

    QTemporaryDir dir;
    QString previous;
    QString chosen;
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;
    std::array<QWidgetOpenGLRegistration2D*, 3> views{};
};

} // namespace

namespace {

// Where a press in a Reg 2D view puts the slices of the two other planes,
// worked out from the head's voxels: the view's square (its smaller side)
// spans the largest extent, 217 mm; the pixel's centre lies u mm right of
// the square's centre and w mm above it; the volume's centre is the middle
// of voxel 90 (x, z) and 108 (y). Slices count from 1, the coronal ones
// from the back (y grows backwards), with the anterior end on the left of
// the sagittal view and the patient's right on the left of the axial and
// coronal views. Planes 0 axial, 1 sagittal, 2 coronal; -1 for the plane
// pressed in.
std::array<int, 3> slicesOfPress(int plane, QPoint pixel, QSize view)
{
    const double side = std::min(view.width(), view.height());
    const double u = (pixel.x() + 0.5 - view.width() / 2.0) * kDims[1] / side;
    const double w = (view.height() / 2.0 - (pixel.y() + 0.5)) * kDims[1] / side;
    auto fromLow = [](double voxel) { return int(std::floor(voxel)) + 1; }; // voxel in edge units
    auto coronal = [](double y) { return kDims[1] - int(std::floor(y)); };
    switch (plane) {
    case 0:
        return {-1, fromLow(90.5 + u), coronal(108.5 - w)};
    case 1:
        return {fromLow(90.5 + w), -1, coronal(108.5 + u)};
    default:
        return {fromLow(90.5 + w), fromLow(90.5 + u), -1};
    }
}

} // namespace

// The slice boxes show what the views show at once after every step, on
// the "Reg" tab and on the reference study's tab, whose own views follow
// the registration's; ticking the 2D cursor moves no view; a press with the
// cursor on puts the other views on the slices under the pointer, a press
// beside the slice moves nothing.
TEST_F(RegistrationRealHead, SliceBoxesShowTheViewsSlicesAndTheCursorMovesNoView)
{
    ui->m_tabWidgetTools->setCurrentIndex(1); // "2D Tools": the boxes and the cursor box
    const int reference = referenceTab();
    ASSERT_GE(reference, 0);
    auto checkReferenceTab = [&](const char* step) {
        const std::array<int, 3> reg = shown();
        ui->m_tabWidget_reg->setCurrentIndex(reference);
        QTest::qWait(30);
        EXPECT_EQ(shownOnStudyTab(reference), reg) << step;
        EXPECT_EQ(boxed(), reg) << step;
        ui->m_tabWidget_reg->setCurrentIndex(2);
        QTest::qWait(30);
        EXPECT_EQ(shown(), reg) << step;
        EXPECT_EQ(boxed(), reg) << step;
    };
    draw();
    const std::array<int, 3> start = shown();
    EXPECT_EQ(start, (std::array<int, 3>{kDims[2] / 2, kDims[0] / 2, kDims[1] / 2}));
    EXPECT_EQ(boxed(), start);
    checkReferenceTab("start");

    // The first switch of the cursor moves no view.
    QTest::mouseClick(ui->m_checkBoxCursor, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::cursorVisible);
    EXPECT_EQ(shown(), start);
    draw();
    EXPECT_EQ(shown(), start);
    EXPECT_EQ(boxed(), start);

    // Presses at the centre of each view (the volume's centre voxel) and
    // off it.
    for (int plane = 0; plane < 3; ++plane) {
        QWidget* view = views[std::size_t(plane)];
        const QPoint centre(view->width() / 2, view->height() / 2);
        for (const QPoint offset : {QPoint(0, 0), QPoint(-43, 27), QPoint(61, -35)}) {
            const std::array<int, 3> before = shown();
            std::array<int, 3> expected = slicesOfPress(plane, centre + offset, view->size());
            expected[std::size_t(plane)] = before[std::size_t(plane)];
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre + offset);
            EXPECT_EQ(shown(), expected) << plane << " " << offset.x();
            EXPECT_EQ(boxed(), expected) << plane << " " << offset.x();
            draw();
            EXPECT_EQ(shown(), expected) << plane << " " << offset.x();
            EXPECT_EQ(boxed(), expected) << plane << " " << offset.x();
        }
    }
    // A press beside the slice (left of a wide view's square) leaves the
    // cursor inside the volume and every slice where it was.
    for (int plane = 0; plane < 3; ++plane) {
        QWidget* view = views[std::size_t(plane)];
        ASSERT_GT(view->width(), view->height() + 20);
        const std::array<int, 3> before = shown();
        const std::array<float, 3> cursor
            = {tovikControl::cursorPosition[0], tovikControl::cursorPosition[1], tovikControl::cursorPosition[2]};
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, view->height() / 2));
        draw();
        EXPECT_EQ(shown(), before) << plane;
        EXPECT_EQ(boxed(), before) << plane;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tovikControl::cursorPosition[i], cursor[std::size_t(i)]) << plane << " " << i;
    }
    // So does one beside the floating study's own axial slice.
    {
        const int floating = 1 - reference;
        ui->m_tabWidget_reg->setCurrentIndex(floating);
        QTest::qWait(30);
        QWidget* axial = window->viewsAxial()[floating];
        const std::array<int, 3> before = shownOnStudyTab(floating);
        const std::array<float, 3> cursor
            = {tovikControl::cursorPosition[0], tovikControl::cursorPosition[1], tovikControl::cursorPosition[2]};
        QTest::mouseClick(axial, Qt::LeftButton, Qt::NoModifier, QPoint(5, axial->height() / 2));
        EXPECT_EQ(shownOnStudyTab(floating), before);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tovikControl::cursorPosition[i], cursor[std::size_t(i)]) << i;
        ui->m_tabWidget_reg->setCurrentIndex(2);
        QTest::qWait(30);
    }
    checkReferenceTab("presses");

    // Spin-box arrows, the keyboard in a box and a click on a slider's
    // track step the views with the boxes, the cursor on and off.
    for (bool cursor : {true, false}) {
        if (tovikControl::cursorVisible != cursor)
            QTest::mouseClick(ui->m_checkBoxCursor, Qt::LeftButton);
        for (int plane = 0; plane < 3; ++plane) {
            std::array<int, 3> expected = shown();
            int& s = expected[std::size_t(plane)];
            clickArrow(box(plane), true);
            ++s;
            EXPECT_EQ(shown(), expected) << plane << " arrow";
            EXPECT_EQ(boxed(), expected) << plane << " arrow";
            box(plane)->setFocus();
            QTest::keyClick(box(plane), Qt::Key_Down);
            QTest::keyClick(box(plane), Qt::Key_Down);
            s -= 2;
            EXPECT_EQ(shown(), expected) << plane << " keys";
            EXPECT_EQ(boxed(), expected) << plane << " keys";
            QSlider* track = slider(plane);
            QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(track->width() - 3, track->height() / 2));
            s += track->pageStep();
            EXPECT_EQ(shown(), expected) << plane << " track";
            EXPECT_EQ(boxed(), expected) << plane << " track";
            draw();
            EXPECT_EQ(shown(), expected) << plane << " drawn";
        }
    }
    checkReferenceTab("steps");

    // The window to look at, when TOVIK_SCREENSHOT_DIR names a folder: the
    // Reg tab and the reference tab with their boxes, at both screen sizes.
    const QString shots = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        window->resize(size);
        for (int tab : {2, reference}) {
            ui->m_tabWidget_reg->setCurrentIndex(tab);
            QTest::qWait(300);
            // The screen holds the views' GL pictures, which grab() leaves black.
            window->screen()
                ->grabWindow(window->winId())
                .save(QDir(shots).filePath(QString("reg-realhead-%1-%2x%3.png")
                                               .arg(tab == 2 ? "reg" : "reference")
                                               .arg(size.width())
                                               .arg(size.height())));
        }
    }
}
