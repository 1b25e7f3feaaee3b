// The reformatting dialog in the main window under Xvfb, on a small
// synthetic study: the dialog as the window creates it, its docking beside
// the tool tab, the reformatting buttons the plane tools lock, and the
// distance measured on a volume whose voxels are not cubes.
#include "ModelAcquisitionSet.h"
#include "QDialogCR.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "Ui_QDialogCR.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikPosixFileFaults.h"
#include "tovikHalfMesh.h"
#include "tovikLayeredHead.h"
#include "tovikRampVolume.h"
#include "tovikRender3D.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <memory>

namespace {

// A shown window in a folder of its own; open() adds a study.
struct DialogWindow {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;
    QDialogCR* dialog = nullptr;
    Ui_QDialogCR* cr = nullptr;

    DialogWindow()
    {
        QDir::setCurrent(dir.path());
        QFile state(dir.filePath("state_splash.txt"));
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
        state.close();
        ModelAcquisitionSet::instance()->entries.clear();
        tovikControl::markPointsMode = tovikControl::markPoint1Set = tovikControl::markPoint2Set = false;
        tovikControl::measuringMode = false;
        testing::internal::CaptureStdout();
        window.reset(new QMainWindowTOVIK);
        testing::internal::GetCapturedStdout();
        ui = window->form();
        dialog = window->dialogCR();
        cr = dialog ? dialog->form() : nullptr;
        window->resize(1300, 950);
        window->move(200, 60);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            ADD_FAILURE() << "window not exposed";
    }
    ~DialogWindow()
    {
        window.reset();
        QDir::setCurrent(previous);
    }
    void open(const std::uint16_t dims[3], const double spacing[3])
    {
        testing::internal::CaptureStdout();
        ModelAcquisitionSet::instance()->openStudy(tovikRampVolume(dims, spacing, 100));
        testing::internal::GetCapturedStdout();
    }
    // The 1 mm cube study, once its 3D view has drawn a frame (null if not).
    QWidgetOpenGL3D* openDrawnCube();
    void clickToolTab()
    {
        QTabBar* bar = ui->m_tabWidgetExtraTools->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        QTest::qWait(300); // the docking animation and the window system settle
    }
};

const std::uint16_t kCubeDims[3] = {24, 20, 16};
const double kMillimetre[3] = {1.0, 1.0, 1.0};

// 40 x 56 x 30 voxels of 1 x 1 x 3 mm: 40 x 56 x 90 mm.
const std::uint16_t kFixtureDims[3] = {40, 56, 30};
const double kFixtureSpacing[3] = {1.0, 1.0, 3.0};

// The shared cursor on voxel k's centre of the fixture: each axis spans its
// own extent e_i, one unit being half the largest extent E, so the centre
// (k + 0.5) s mm from the corner lies at 2 (k + 0.5) s / E - e / E.
void cursorOnFixtureVoxel(int x, int y, int z)
{
    const int k[3] = {x, y, z};
    const double largest = 90.0;
    for (int i = 0; i < 3; ++i)
        tovikControl::cursorPosition[i]
            = float((2.0 * (k[i] + 0.5) * kFixtureSpacing[i] - kFixtureDims[i] * kFixtureSpacing[i]) / largest);
}

QWidgetOpenGL3D* DialogWindow::openDrawnCube()
{
    open(kCubeDims, kMillimetre);
    QWidgetOpenGL3D* view = window->views3D().value(0);
    if (view == nullptr || !QTest::qWaitFor([view]() { return view->paintedFrames() > 0; }, 30000))
        return nullptr;
    return view;
}

// Left-button events sent straight to a view, with no frame drawn between.
void sendLeft(QWidget* view, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

// A closed stroke: a circle of radius r around centre.
void paintCircle(QWidget* view, QPoint centre, int r)
{
    sendLeft(view, QEvent::MouseButtonPress, centre + QPoint(r, 0));
    for (int a = 10; a <= 360; a += 10) {
        const double t = a * 3.14159265358979 / 180.0;
        sendLeft(view, QEvent::MouseMove, centre + QPoint(int(r * std::cos(t)), int(r * std::sin(t))));
    }
    sendLeft(view, QEvent::MouseButtonRelease, centre + QPoint(r, 0));
}

} // namespace

TEST(ReformattingDialog, CreatedHiddenAndDisabledUntilAStudyOpens)
{
    DialogWindow w;
    ASSERT_NE(w.cr, nullptr);
    EXPECT_FALSE(w.dialog->isVisible());
    EXPECT_FALSE(w.dialog->isEnabled());
    EXPECT_EQ(w.dialog->windowTitle(), "Curvilinear Reformatting");
    // Part of the window's layout, not a window of its own.
    EXPECT_FALSE(w.dialog->isWindow());
    EXPECT_EQ(w.dialog->parentWidget(), w.ui->m_frame8);
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 2);
    EXPECT_EQ(w.cr->m_stackedWidget_rc->count(), 7);
    EXPECT_FALSE(w.cr->m_buttonComputeCR->isEnabled());
    EXPECT_FALSE(w.cr->m_sliderCR->isEnabled());
    EXPECT_FALSE(w.cr->m_groupBoxMeasure->isEnabled());
    EXPECT_FALSE(w.cr->m_checkBox_lineCR->isEnabled());
    EXPECT_TRUE(w.cr->m_checkBox_lineCR->isChecked());
    EXPECT_TRUE(tovikControl::showCropLine);
    EXPECT_EQ(w.cr->m_comboBoxMeasureUnits->count(), 3);

    // A 24 x 20 x 16 study of 1 mm voxels: the cutting plane over its
    // slices from the middle, the depth over 16 / 3 mm in half millimetres.
    w.open(kCubeDims, kMillimetre);
    EXPECT_TRUE(w.dialog->isEnabled());
    EXPECT_TRUE(w.cr->m_groupBoxMeasure->isEnabled());
    EXPECT_EQ(w.cr->m_sliderCR->maximum(), 16);
    EXPECT_EQ(w.cr->m_sliderCR->value(), 8);
    EXPECT_EQ(w.cr->m_lineEditCR_SlidePosition->text(), "8");
    EXPECT_EQ(tovikControl::crCutPosition, 8);
    EXPECT_EQ(w.cr->m_sliderDepthCR->maximum(), 10);
    EXPECT_EQ(w.cr->m_sliderDepthCR->value(), 0);
}

TEST(ReformattingDialog, DocksBesideTheToolTabAndLocksThePlaneTools)
{
    DialogWindow w;
    w.open(kCubeDims, kMillimetre);

    // A plane tool locks the reformatting buttons, an ordinary tool frees them.
    QTest::mouseClick(w.ui->m_radioButtonMouseRotationPlane2D, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::markPointsMode);
    for (QWidget* b : {static_cast<QWidget*>(w.cr->m_buttomCrop), static_cast<QWidget*>(w.cr->m_buttomPaint),
                       static_cast<QWidget*>(w.cr->m_buttomReset), static_cast<QWidget*>(w.cr->m_spinBoxDepthCR),
                       static_cast<QWidget*>(w.cr->m_sliderDepthCR)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(w.ui->m_radioButtonMouseRotationPlane2D, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::markPointsMode);
    EXPECT_TRUE(w.cr->m_buttomPaint->isEnabled());
    EXPECT_TRUE(w.cr->m_sliderDepthCR->isEnabled());

    // Opening the dialog ends a running plane tool and locks both.
    QTest::mouseClick(w.ui->m_radioButtonMouseMovePlane2D, Qt::LeftButton);
    ASSERT_TRUE(tovikControl::markPoint2Set);
    w.clickToolTab();
    ASSERT_TRUE(w.dialog->isVisible());
    EXPECT_FALSE(w.ui->m_radioButtonMouseMovePlane2D->isChecked());
    EXPECT_FALSE(w.ui->m_radioButtonMouseMovePlane2D->isEnabled());
    EXPECT_FALSE(w.ui->m_radioButtonMouseRotationPlane2D->isEnabled());
    EXPECT_FALSE(tovikControl::markPointsMode);
    EXPECT_FALSE(tovikControl::markPoint2Set);

    // Docked beside the tool tab inside the window at both screen sizes,
    // and over no view: the views make room for it.
    const QSize screens[] = {{1280, 800}, {1920, 1080}, {1300, 950}};
    for (const QSize& screen : screens) {
        w.window->resize(screen);
        QTest::qWait(200);
        const QRect dialog(w.dialog->mapToGlobal(QPoint(0, 0)), w.dialog->size());
        const QRect window(w.window->mapToGlobal(QPoint(0, 0)), w.window->size());
        const QRect tools(w.ui->m_tabWidgetExtraTools->mapToGlobal(QPoint(0, 0)), w.ui->m_tabWidgetExtraTools->size());
        EXPECT_TRUE(window.contains(dialog)) << screen.width();
        EXPECT_LE(dialog.right(), tools.left()) << screen.width();
        EXPECT_GE(dialog.right(), tools.left() - 20) << screen.width();
        EXPECT_NEAR(dialog.top(), tools.top(), 4) << screen.width();
        // Its right edge on the tool tab's left edge, their tops level.
        EXPECT_EQ(dialog.topLeft(), QPoint(tools.left() - dialog.width(), tools.top())) << screen.width();
        QWidget* const views[] = {w.window->views3D()[0], w.window->viewsAxial()[0], w.window->viewsSagittal()[0],
                                  w.window->viewsCoronal()[0]};
        for (QWidget* view : views) {
            const QRect r(view->mapToGlobal(QPoint(0, 0)), view->size());
            EXPECT_FALSE(r.intersects(dialog)) << screen.width() << " " << view->metaObject()->className();
            EXPECT_GT(r.width(), 100) << screen.width();
        }
        // The window as the user sees it, to look at.
        const QByteArray shots = qgetenv("TOVIK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            w.window->grab().save(
                QDir(QString::fromLocal8Bit(shots))
                    .filePath(QString("dialog-docked-%1x%2.png").arg(screen.width()).arg(screen.height())));
    }

    // A second click hides it, a click on another tab does nothing, and
    // hiding through the tab leaves the plane tools locked.
    w.clickToolTab();
    EXPECT_FALSE(w.dialog->isVisible());
    EXPECT_FALSE(w.ui->m_radioButtonMouseRotationPlane2D->isEnabled());
    QMetaObject::invokeMethod(w.window.get(), "on_m_tabWidgetExtraTools_tabBarClicked", Q_ARG(int, 1));
    EXPECT_FALSE(w.dialog->isVisible());
    QTest::qWait(100);
    const int axialWidthWithoutDialog = w.window->viewsAxial()[0]->width();

    // Exit resets, frees the plane tools and starts again at the mode choice.
    w.clickToolTab();
    ASSERT_TRUE(w.dialog->isVisible());
    QTest::mouseClick(w.cr->m_pushButton_automatic, Qt::LeftButton);
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 3);
    EXPECT_FALSE(w.cr->m_pushButton_maual->isEnabled());
    QTest::mouseClick(w.cr->m_exit, Qt::LeftButton);
    EXPECT_FALSE(w.dialog->isVisible());
    // The views take back the dialog's room when it hides itself.
    QTest::qWait(100);
    EXPECT_EQ(w.window->viewsAxial()[0]->width(), axialWidthWithoutDialog);
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 2);
    EXPECT_TRUE(w.cr->m_pushButton_maual->isEnabled());
    EXPECT_TRUE(w.ui->m_radioButtonMouseRotationPlane2D->isEnabled());
}

TEST(ReformattingDialog, MeasuredDistanceIsPhysicalOnNonCubicVoxels)
{
    DialogWindow w;
    w.open(kFixtureDims, kFixtureSpacing);
    // The 2D cursor ticked before: the 3D cursor is locked until it goes.
    QTest::mouseClick(w.ui->m_checkBoxCursor, Qt::LeftButton);
    ASSERT_FALSE(w.ui->m_checkBox_3DCursorOnSurface->isEnabled());
    struct Case {
        int a[3], b[3];
        const char* text;
    };
    // Along x (1 mm voxels), y and z (3 mm voxels), and across all three:
    // 34, 45 and 75 mm, and the root of 34^2 + 45^2 + 75^2.
    const Case cases[] = {{{3, 20, 10}, {37, 20, 10}, "34"},
                          {{3, 5, 10}, {3, 50, 10}, "45"},
                          {{3, 20, 2}, {3, 20, 27}, "75"},
                          {{3, 50, 2}, {37, 5, 27}, "93.8403"}};
    for (const Case& c : cases) {
        w.cr->m_pushButtonStartMeasuring->click();
        EXPECT_TRUE(tovikControl::measuringMode);
        EXPECT_FALSE(w.ui->m_tabWidget_reg->tabBar()->isEnabled());
        EXPECT_TRUE(w.ui->m_checkBoxCursor->isChecked());
        for (const int* k : {c.a, c.b}) {
            cursorOnFixtureVoxel(k[0], k[1], k[2]);
            QMetaObject::invokeMethod(w.window.get(), "updateValuesMarkPoints");
        }
        EXPECT_FALSE(tovikControl::measuringMode);
        EXPECT_TRUE(tovikControl::measureLineVisible);
        EXPECT_TRUE(w.ui->m_tabWidget_reg->tabBar()->isEnabled());
        EXPECT_EQ(w.cr->m_lineEditMeasureResult->text(), c.text);
        EXPECT_EQ(w.window->getMeasureText(), c.text);
        // The 2D cursor stays as the user left it, ticked, and with it the
        // lock of the 3D cursor and of the 2D mouse tools.
        EXPECT_TRUE(w.ui->m_checkBoxCursor->isChecked());
        EXPECT_FALSE(w.ui->m_checkBox_3DCursorOnSurface->isEnabled());
        EXPECT_FALSE(w.ui->m_radioButtonMouseMove2D->isEnabled());
    }
    // The field shows a result whole, from its first character to its last,
    // for the longest texts six significant digits give in each unit.
    QLineEdit* field = w.cr->m_lineEditMeasureResult;
    for (const char* text : {"93.8403", "126.051", "0.300123", "0.00123457"}) {
        field->setText(QString::fromLatin1(text));
        const int middle = field->height() / 2;
        EXPECT_EQ(field->cursorPositionAt(QPoint(3, middle)), 0) << text;
        EXPECT_EQ(field->cursorPositionAt(QPoint(field->width() - 3, middle)), int(std::strlen(text))) << text;
    }
    // 10 mm for the unit conversions: 6 along x and 8 along y.
    w.cr->m_pushButtonStartMeasuring->click();
    cursorOnFixtureVoxel(10, 10, 4);
    QMetaObject::invokeMethod(w.window.get(), "updateValuesMarkPoints");
    cursorOnFixtureVoxel(16, 18, 4);
    QMetaObject::invokeMethod(w.window.get(), "updateValuesMarkPoints");
    EXPECT_EQ(w.cr->m_lineEditMeasureResult->text(), "10");

    // The unit converts the same distance; a third point is not taken.
    w.cr->m_comboBoxMeasureUnits->setCurrentIndex(1);
    EXPECT_EQ(w.cr->m_lineEditMeasureResult->text(), "1");
    w.cr->m_comboBoxMeasureUnits->setCurrentIndex(2);
    EXPECT_EQ(w.cr->m_lineEditMeasureResult->text(), "0.01");
    QMetaObject::invokeMethod(w.window.get(), "updateValuesMarkPoints");
    EXPECT_EQ(w.cr->m_lineEditMeasureResult->text(), "0.01");

    // Clean/Cancel ends a measurement half way.
    w.cr->m_pushButtonStartMeasuring->click();
    QMetaObject::invokeMethod(w.window.get(), "updateValuesMarkPoints");
    w.cr->m_pushButtonClean_CancelMeasuring->click();
    EXPECT_FALSE(tovikControl::measuringMode);
    EXPECT_FALSE(tovikControl::measureLineVisible);
    EXPECT_TRUE(w.cr->m_lineEditMeasureResult->text().isEmpty());
    EXPECT_TRUE(w.ui->m_tabWidget_reg->tabBar()->isEnabled());
}

TEST(ReformattingDialog, PaintAsksBeforeResettingAClippedBox)
{
    DialogWindow w;
    w.open(kCubeDims, kMillimetre);
    tovikControl::paintMode = false;
    w.cr->m_pushButton_maual->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 0);
    EXPECT_EQ(tovikControl::crMode, 0);
    EXPECT_EQ(tovikControl::manualModeChosen, 1);
    w.ui->m_sliderClipXLeft->setValue(5);

    // Each answer in turn: No keeps the box and does not paint, Yes opens
    // the box and starts painting.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString title;
        QTimer::singleShot(100, [&]() {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (QMessageBox* box = qobject_cast<QMessageBox*>(top))
                    if (box->isVisible()) {
                        title = box->windowTitle();
                        box->button(answer)->click();
                    }
        });
        w.cr->m_buttomPaint->click();
        EXPECT_EQ(title, "Warning");
        const bool yes = answer == QMessageBox::Yes;
        EXPECT_EQ(tovikControl::paintMode, yes);
        EXPECT_EQ(w.ui->m_sliderClipXLeft->value(), yes ? 1 : 5);
        EXPECT_EQ(w.cr->m_cancelManual->isEnabled(), !yes);
        if (yes)
            EXPECT_EQ(w.window->statusLabel()->text(),
                      "Paint the region on the 3D view with the left button; each further stroke must overlap the "
                      "region painted so far");
    }
    tovikControl::paintMode = false;
}

// A stroke is lifted through the depth of a frame drawn in paint mode; the
// first stroke of a session comes before any such frame. A stroke that makes
// no surface keeps the paint tool on and says why in the status bar.
TEST(ReformattingDialog, TheFirstStrokeMakesASurfaceAndAFailedOneKeepsThePaintToolOn)
{
    DialogWindow w;
    QWidgetOpenGL3D* view = w.openDrawnCube();
    ASSERT_NE(view, nullptr);
    w.cr->m_pushButton_maual->click();
    tovikControl::paintDepthBuffer = nullptr; // no paint-mode frame yet
    w.cr->m_buttomPaint->click();
    ASSERT_TRUE(tovikControl::paintMode);
    EXPECT_FALSE(w.cr->m_buttomCrop->isEnabled());

    auto press = [view](QPoint at) { sendLeft(view, QEvent::MouseButtonPress, at); };
    auto drag = [view](QPoint at) { sendLeft(view, QEvent::MouseMove, at); };
    auto release = [view](QPoint at) { sendLeft(view, QEvent::MouseButtonRelease, at); };
    // A press and release at one pixel paints no region.
    const QPoint centre(view->width() / 2, view->height() / 2);
    press(centre);
    release(centre);
    EXPECT_TRUE(tovikControl::paintMode);
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_EQ(w.window->statusLabel()->text(), "The painted region is too small for a surface; paint a larger one.");

    // A loop in the view's corner, wholly off the cube, missed it.
    const int r = std::min(view->width(), view->height()) / 10;
    paintCircle(view, QPoint(r + 4, r + 4), r);
    EXPECT_TRUE(tovikControl::paintMode);
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_EQ(w.window->statusLabel()->text(), "The painted stroke missed the head; paint over the head.");

    // A closed loop over the middle of the cube makes the first surface.
    const vmath::Matrix4f rotationBefore = view->getRenderer()->m_rotationMatrix;
    paintCircle(view, centre, r);
    EXPECT_TRUE(view->getRenderer()->m_rotationMatrix == rotationBefore); // painted, not turned
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u) << w.window->statusLabel()->text().toStdString();
    EXPECT_FALSE(tovikControl::paintMode);
    EXPECT_TRUE(w.cr->m_buttomCrop->isEnabled());

    // A stroke whose view changed size under it cannot be lifted.
    w.cr->m_buttomPaint->click();
    ASSERT_TRUE(tovikControl::paintMode);
    press(centre);
    drag(centre + QPoint(r, r));
    view->resize(view->width() + 8, view->height());
    release(centre + QPoint(r, r));
    EXPECT_TRUE(tovikControl::paintMode);
    EXPECT_EQ(tovikControl::crMeshes.size(), 1u);
    EXPECT_EQ(w.window->statusLabel()->text(), "The painted stroke has no depth of its own size; paint again.");
    view->resize(view->width() - 8, view->height());

    // A further stroke apart from the painted region cannot be joined to it:
    // the warning box and the status bar give the rule.
    w.cr->m_buttomPaint->click();
    ASSERT_TRUE(tovikControl::paintMode);
    QString warning;
    QTimer::singleShot(100, [&warning]() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (QMessageBox* box = qobject_cast<QMessageBox*>(top))
                if (box->isVisible()) {
                    warning = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
    });
    paintCircle(view, centre + QPoint(3 * r, 0), r);
    const QString rule = "This stroke did not overlap the painted region, so the two could not be joined and the "
                         "painted region was cleared. Each further stroke must overlap the region painted so far: "
                         "paint again.";
    EXPECT_EQ(warning, rule);
    EXPECT_EQ(w.window->statusLabel()->text(), rule);
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    w.cr->m_reset_rc->click();
    tovikControl::paintMode = false;
}

// Crop shows the layers of the surface just painted, never those of an
// earlier run (another mode's, or a longer crop's, left in the shared
// slots); a crop that cannot be made keeps the manual page and says why.
TEST(ReformattingDialog, CropShowsOnlyItsOwnLayersAndAFailedCropSaysWhy)
{
    DialogWindow w;
    QWidgetOpenGL3D* view = w.openDrawnCube();
    ASSERT_NE(view, nullptr);
    // An earlier run's layers, at a place no layer of the cube reaches.
    const float stale = 7.0f;
    for (int k = 0; k < 40; ++k) {
        tovikControl::crLayerLoops[std::size_t(k)].assign(9, stale);
        tovikControl::crLayerTriangles[std::size_t(k)].assign(9, stale);
    }
    tovikControl::crLayerCount = 40;
    auto staleSlots = [stale]() {
        int n = 0;
        for (int k = 0; k < tovikControl::layerSlotCount; ++k)
            for (const tovikControl::LayerArray* a : {&tovikControl::crLayerLoops, &tovikControl::crLayerTriangles})
                n += std::count((*a)[std::size_t(k)].begin(), (*a)[std::size_t(k)].end(), stale) > 0;
        return n;
    };
    ASSERT_EQ(staleSlots(), 80);

    w.cr->m_pushButton_maual->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 0);
    EXPECT_FALSE(w.cr->m_buttomCrop->isEnabled());

    // A surface without triangles cannot be cropped: the page stays, the
    // user reads why and may paint again.
    tovikHalfMesh* empty = new tovikHalfMesh;
    tovikControl::crMeshes.push_back(empty);
    tovikControl::currentCRMesh = empty;
    w.cr->m_buttomCrop->setEnabled(true);
    w.cr->m_buttomCrop->click();
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 0);
    EXPECT_EQ(w.window->statusLabel()->text(), "The surface was not cropped: The painted surface has no triangles!");
    EXPECT_TRUE(w.cr->m_buttomPaint->isEnabled());
    EXPECT_FALSE(w.cr->m_checkBox_lineCR->isEnabled());
    EXPECT_FALSE(tovikControl::cropActive);
    view->resetCR();

    // A painted surface: Crop goes to the peeling page with its own layers.
    w.cr->m_buttomPaint->click();
    ASSERT_TRUE(tovikControl::paintMode);
    const QPoint centre(view->width() / 2, view->height() / 2);
    paintCircle(view, centre, std::min(view->width(), view->height()) / 10);
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u) << w.window->statusLabel()->text().toStdString();
    ASSERT_TRUE(w.cr->m_buttomCrop->isEnabled());
    w.cr->m_buttomCrop->click();
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 6);
    EXPECT_TRUE(tovikControl::cropActive);
    ASSERT_GT(tovikControl::crLayerCount, 1);
    EXPECT_LT(tovikControl::crLayerCount, 40);
    EXPECT_EQ(staleSlots(), 0);
    // Every layer lists the same boundary, and no slot past the last holds
    // anything.
    const std::size_t loop = tovikControl::crLayerLoops[0].size();
    EXPECT_GT(loop, 0u);
    for (int k = 0; k < tovikControl::layerSlotCount; ++k) {
        const bool filled = k < tovikControl::crLayerCount;
        EXPECT_EQ(tovikControl::crLayerLoops[std::size_t(k)].size(), filled ? loop : 0u) << k;
        EXPECT_EQ(tovikControl::crLayerTriangles[std::size_t(k)].empty(), !filled) << k;
    }
    w.cr->m_buttomReset->click();
    w.cr->m_reset_rc->click();
    tovikControl::paintMode = false;
}

// The widget pixel of voxel (i, j) of the fixture in an axial view without
// zoom or pan, radiological order: the slice fills the view's centred
// square over x / E and y / E of its half side, x to the right, y (towards
// posterior) downwards.
QPoint axialPixelOfVoxel(const QWidget* view, int i, int j)
{
    const int w = view->width(), h = view->height(), side = std::min(w, h);
    const int left = (w - side) / 2, bottom = (h - side) / 2;
    const double largest = 90.0;
    const double cx = (2.0 * (i + 0.5) * kFixtureSpacing[0] - kFixtureDims[0] * kFixtureSpacing[0]) / largest;
    const double cy = (2.0 * (j + 0.5) * kFixtureSpacing[1] - kFixtureDims[1] * kFixtureSpacing[1]) / largest;
    const double fromBottom = bottom + (1.0 - cy) / 2.0 * side;
    return QPoint(int(left + (cx + 1.0) / 2.0 * side), int(h - fromBottom));
}

void rightPress(QWidget* view, QPoint at)
{
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
}

// A right press that picks takes the voxel under the mouse with the cursor
// box unticked: both points of a measurement (on two axial slices), the
// next measurement as well, a landmark and a temporal point; one beside the
// slice takes nothing and says so.
TEST(ReformattingDialog, RightPressesTakeTheVoxelUnderTheMouseWhateverTheCursorBox)
{
    DialogWindow w;
    tovikControl::voxelOrder = 0;
    w.open(kFixtureDims, kFixtureSpacing);
    QWidget* axial = w.window->viewsAxial().value(0);
    ASSERT_NE(axial, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.window->viewsAxial()[0]->paintedFrames() > 0; }, 30000));
    ASSERT_FALSE(w.ui->m_checkBoxCursor->isChecked());
    struct Voxel {
        int i, j, k;
    };
    auto pressOn = [&](const Voxel& v) {
        w.ui->m_sliderAxialSlice->setValue(v.k + 1);
        QCoreApplication::processEvents();
        rightPress(axial, axialPixelOfVoxel(axial, v.i, v.j));
    };
    auto millimetres = [](const Voxel& a, const Voxel& b) {
        const double d[3]
            = {(b.i - a.i) * kFixtureSpacing[0], (b.j - a.j) * kFixtureSpacing[1], (b.k - a.k) * kFixtureSpacing[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    // 25 x 35 mm in one slice; then 8 slices (24 mm) apart as well.
    const Voxel pairs[2][2] = {{{5, 10, 12}, {30, 45, 12}}, {{5, 10, 12}, {30, 45, 20}}};
    for (const auto& pair : pairs) {
        w.cr->m_pushButtonStartMeasuring->click();
        pressOn(pair[0]);
        // Beside the slice (the view's left edge): no point, a word why.
        rightPress(axial, QPoint(1, axial->height() / 2));
        EXPECT_TRUE(tovikControl::measuringMode);
        EXPECT_EQ(w.window->statusLabel()->text(), "No voxel under the pointer: nothing was picked");
        pressOn(pair[1]);
        EXPECT_FALSE(tovikControl::measuringMode);
        EXPECT_NEAR(w.cr->m_lineEditMeasureResult->text().toDouble(), millimetres(pair[0], pair[1]), 1e-3)
            << w.cr->m_lineEditMeasureResult->text().toStdString();
        // The box is as the user left it.
        EXPECT_FALSE(w.ui->m_checkBoxCursor->isChecked());
    }

    // Landmark 1 at voxel (7, 40, 3): millimetres from the volume's corner
    // to the voxel's centre.
    w.ui->m_pushButtonRegisterLandmark1->click();
    ASSERT_TRUE(tovikControl::landmarkSelection);
    pressOn({7, 40, 3});
    EXPECT_FALSE(tovikControl::landmarkSelection);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.x, 7.5f);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.y, 40.5f);
    EXPECT_FLOAT_EQ(tovikControl::landmarkReference.z, 10.5f);
    EXPECT_FALSE(w.ui->m_checkBoxCursor->isChecked());

    // A temporal point: the right press puts the cursor on the voxel's
    // centre, Pick takes it.
    w.cr->m_pushButton_temporal->click();
    w.cr->m_new_cr->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 4);
    ASSERT_FALSE(w.cr->m_enable_mouse_cr->isChecked());
    pressOn({33, 8, 25});
    w.cr->m_pickpoint->click();
    ASSERT_EQ(tovikControl::pickedPoints.size(), 1u);
    cursorOnFixtureVoxel(33, 8, 25);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[0].x, tovikControl::cursorPosition[0]);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[0].y, tovikControl::cursorPosition[1]);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[0].z, tovikControl::cursorPosition[2]);
    // So does one in the 3D view, on the surface under the mouse: head-on,
    // the fixture's top face (90 mm of 90: z = 1) at the view's centre.
    w.ui->m_checkBoxEnableThreshold->setChecked(true);
    w.ui->m_horizontalSliderThreshold->setValue(200);
    QWidgetOpenGL3D* view3D = w.window->views3D().value(0);
    ASSERT_NE(view3D, nullptr);
    QCoreApplication::processEvents();
    rightPress(view3D, QPoint(view3D->width() / 2, view3D->height() / 2));
    EXPECT_NEAR(tovikControl::cursorPosition[0], 0.0f, 2.0f / 90);
    EXPECT_NEAR(tovikControl::cursorPosition[1], 0.0f, 2.0f / 90);
    EXPECT_NEAR(tovikControl::cursorPosition[2], 1.0f, 6.0f / 90);
    w.cr->m_reset_rc->click();
    EXPECT_FALSE(tovikControl::temporalPointPicking);
}

// The fields show a picked point as the slice views label their slices:
// from 1, the coronal slices counted from the back, the sagittal ones
// mirrored in the neurological voxel order.
TEST(ReformattingDialog, TemporalModeShowsPickedPointsAsTheSliceLabelsCountThem)
{
    DialogWindow w;
    w.open(kFixtureDims, kFixtureSpacing);
    w.cr->m_pushButton_temporal->click();
    EXPECT_EQ(tovikControl::crMode, 2);
    EXPECT_TRUE(tovikControl::skipMeasuring);
    w.cr->m_new_cr->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 4); // the points, skipping or not
    EXPECT_FALSE(w.cr->m_nextcr->isEnabled());

    auto pickAt = [&](float x, float y, float z) {
        const float p[3] = {x, y, z};
        std::copy(p, p + 3, tovikControl::cursorPosition);
        w.cr->m_pickpoint->click();
    };
    // Before the cursor was placed nothing is picked, and the status bar
    // says what to do.
    w.cr->m_pickpoint->click();
    EXPECT_TRUE(tovikControl::pickedPoints.empty());
    EXPECT_TRUE(w.cr->m_point1->text().isEmpty());
    EXPECT_EQ(w.window->statusLabel()->text(),
              "No point was picked: right-click the point on the head in a view first");
    cursorOnFixtureVoxel(11, 23, 20);

    // The cursor on voxel (11, 23, 20) of 40 x 56 x 30: sagittal slice 12,
    // coronal 56 - 23 = 33, axial 21; then beyond the far corner (kept on
    // the last voxel), then a third point that replaces the first in the
    // list and shows in the second field.
    w.cr->m_pickpoint->click();
    EXPECT_EQ(w.cr->m_point1->text(), "SAG 12, COR 33, AXI 21");
    EXPECT_EQ(w.window->statusLabel()->text(), "Point 1 picked: SAG 12, COR 33, AXI 21");
    EXPECT_FALSE(w.cr->m_nextcr->isEnabled());
    // The cursor not moved since: the same point is not taken twice.
    w.cr->m_pickpoint->click();
    EXPECT_EQ(tovikControl::pickedPoints.size(), 1u);
    EXPECT_TRUE(w.cr->m_point2->text().isEmpty());
    EXPECT_TRUE(w.window->statusLabel()->text().startsWith("No point was picked: the cursor is where the last"))
        << w.window->statusLabel()->text().toStdString();
    pickAt(1, 1, 1);
    EXPECT_EQ(w.cr->m_point2->text(), "SAG 40, COR 1, AXI 30");
    EXPECT_TRUE(w.cr->m_nextcr->isEnabled());
    pickAt(-1, -1, -1);
    EXPECT_EQ(w.cr->m_point1->text(), "SAG 12, COR 33, AXI 21");
    EXPECT_EQ(w.cr->m_point2->text(), "SAG 1, COR 56, AXI 1");
    ASSERT_EQ(tovikControl::pickedPoints.size(), 2u);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[0].x, 1.0f);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[1].x, -1.0f);
    // The sagittal views count from the other side in the neurological order.
    tovikControl::voxelOrder = 1;
    cursorOnFixtureVoxel(11, 23, 20);
    w.cr->m_pickpoint->click();
    tovikControl::voxelOrder = 0;
    EXPECT_EQ(w.cr->m_point2->text(), "SAG 29, COR 33, AXI 21");
    // The widest text shows whole, clear of its label.
    for (QLineEdit* field : {w.cr->m_point1, w.cr->m_point2}) {
        const int needed = field->fontMetrics().horizontalAdvance("SAG 512, COR 512, AXI 512") + 8;
        EXPECT_GE(field->width(), needed) << field->objectName().toStdString();
    }
    EXPECT_LE(w.cr->label_5->geometry().right(), w.cr->m_point1->geometry().left());
    const QByteArray shots = qgetenv("TOVIK_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        w.dialog->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("dialog-points.png"));

    // Reset empties both and locks Next again; two new points lead on to the
    // cutting plane.
    w.cr->m_reset_pick->click();
    EXPECT_TRUE(tovikControl::pickedPoints.empty());
    EXPECT_TRUE(w.cr->m_point1->text().isEmpty());
    EXPECT_FALSE(w.cr->m_nextcr->isEnabled());
    pickAt(0.5f, 0, 0);
    pickAt(-0.5f, 0, 0);
    w.cr->m_nextcr->click();
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 1);
    EXPECT_TRUE(tovikControl::crPlaneVisible);
    EXPECT_TRUE(w.cr->m_buttonComputeCR->isEnabled());
    EXPECT_FALSE(tovikControl::cursorOnSurface);
}

// The cut is where the slider stands, however the user moved it: the
// keyboard (Page Up/Down, arrows, End) as well as a drag; Select then cuts
// the head there, not below it.
TEST(ReformattingDialog, TheCutIsWhereTheSliderStandsHoweverItMoved)
{
    DialogWindow w;
    std::unique_ptr<tovikAcquisition> head = makeLayeredHeadStudy(64, tovikHeadLayers{26, 24, 21, 16}, 6.0, 3);
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(head.release());
    testing::internal::GetCapturedStdout();
    w.ui->m_horizontalSliderThreshold->setValue(100);
    w.clickToolTab();
    w.cr->m_pushButton_automatic->click();
    w.cr->m_new_cr->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 1);
    QSlider* slider = w.cr->m_sliderCR;
    ASSERT_EQ(slider->maximum(), 64);
    ASSERT_EQ(slider->value(), 0);
    EXPECT_EQ(tovikControl::crCutPosition, 0);
    const int page = slider->pageStep();

    struct Move {
        Qt::Key key;
        int expected;
    };
    const Move moves[] = {{Qt::Key_PageUp, page},        {Qt::Key_PageUp, 2 * page}, {Qt::Key_Right, 2 * page + 1},
                          {Qt::Key_Up, 2 * page + 2},    {Qt::Key_End, 64},          {Qt::Key_PageDown, 64 - page},
                          {Qt::Key_Left, 64 - page - 1}, {Qt::Key_Home, 0},          {Qt::Key_PageUp, page}};
    for (const Move& m : moves) {
        QTest::keyClick(slider, m.key);
        ASSERT_EQ(slider->value(), m.expected) << m.key;
        EXPECT_EQ(tovikControl::crCutPosition, m.expected) << m.key;
        EXPECT_EQ(w.cr->m_lineEditCR_SlidePosition->text(), QString::number(m.expected)) << m.key;
    }
    const int cut = 3 * page + 4;
    for (int k = 0; k < 2 * page + 4; ++k)
        QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_EQ(tovikControl::crCutPosition, cut);

    // The head (scalp radius 26 mm round slice 32) starts at slice 6; the
    // surface cut at slice `cut` keeps only what lies above the band of
    // faces across the plane (faces of the level-3 sphere are under 8 mm).
    testing::internal::CaptureStdout();
    w.cr->m_buttonComputeCR->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
    std::vector<int> ids;
    tovikControl::crMeshes[0]->getVertexIds(ids);
    float lowest = 1e9f;
    for (int id : ids) {
        // Normalised z -> slices of 1 mm: the volume spans -1 .. 1 in z.
        const float z = tovikControl::crMeshes[0]->getVGeomPtr(id)->position()[2];
        lowest = std::min(lowest, (z + 1.0f) * 0.5f * 64.0f);
    }
    EXPECT_GT(lowest, float(cut - 8));
    EXPECT_LT(lowest, float(cut + 1));
    w.cr->m_reset_rc->click();
}

// Select, the layers and the export work on the current study's view, so a
// second study gets its layers from its own surface.
TEST(ReformattingDialog, SelectLayersAndExportUseTheCurrentStudysView)
{
    DialogWindow w;
    w.open(kCubeDims, kMillimetre);
    std::unique_ptr<tovikAcquisition> head = makeLayeredHeadStudy(64, tovikHeadLayers{26, 24, 21, 16}, 6.0, 3);
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(head.release());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.window->views3D().size(), 2);
    ASSERT_EQ(w.ui->m_tabWidget_reg->currentIndex(), 1);
    w.ui->m_horizontalSliderThreshold->setValue(100);

    w.cr->m_pushButton_automatic->click();
    w.cr->m_new_cr->click();
    w.cr->m_sliderCR->setSliderDown(true);
    w.cr->m_sliderCR->setSliderPosition(24);
    w.cr->m_sliderCR->setSliderDown(false);
    ASSERT_EQ(tovikControl::crCutPosition, 24);
    testing::internal::CaptureStdout();
    w.cr->m_buttonComputeCR->click();
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
    EXPECT_EQ(w.window->views3D()[1]->getMesh(), tovikControl::crMeshes[0]);
    EXPECT_EQ(w.window->views3D()[0]->getMesh(), nullptr);
    w.cr->m_crop_button_new->click();
    w.cr->m_exportbutton->click();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(tovikControl::crLayerCount, 0);
    EXPECT_TRUE(QFile::exists(w.dir.filePath("mesh.obj")));
    EXPECT_TRUE(QFile::exists(w.dir.filePath("cabeca.obj")));
    const QString exportedTo = QDir(w.dir.path()).absoluteFilePath("mesh.obj");
    EXPECT_EQ(w.window->statusLabel()->text(), "The fitted surface was exported to " + exportedTo + ".");
    // A deeper layer on the screen: the file still holds the fitted surface,
    // and the status bar says so.
    w.cr->m_sliderDepthCR->setValue(w.cr->m_sliderDepthCR->maximum());
    const QString shown = w.cr->m_spinBoxDepthCR->text();
    ASSERT_NE(w.cr->m_spinBoxDepthCR->value(), 0.0);
    w.cr->m_exportbutton->click();
    EXPECT_EQ(w.window->statusLabel()->text(),
              "The fitted surface was exported to " + exportedTo + ", not the layer shown at " + shown + " mm.");
    // A write-protected export is refused, and the status bar says why.
    QFile(w.dir.filePath("mesh.obj")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const std::string exported = tovikFileFaults::readWhole(w.dir.filePath("mesh.obj").toStdString());
    w.cr->m_exportbutton->click();
    EXPECT_EQ(w.window->statusLabel()->text(),
              "The surface was not exported: cannot save mesh.obj: mesh.obj is write-protected");
    EXPECT_EQ(tovikFileFaults::readWhole(w.dir.filePath("mesh.obj").toStdString()), exported);
    QFile(w.dir.filePath("mesh.obj")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The reset on either view clears the shared state.
    w.cr->m_reset_rc->click();
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_EQ(tovikControl::crLayerCount, 0);
    EXPECT_EQ(w.window->views3D()[1]->getMesh(), nullptr);
    w.cr->m_exportbutton->click();
    EXPECT_EQ(w.window->statusLabel()->text(), "The surface was not exported: there is no head surface to export");

    // Points with no surface vertex near them bound no temporal region: no
    // layers, the region page stays and the status bar says what to do.
    w.cr->m_pushButton_temporal->click();
    w.cr->m_new_cr->click();
    for (float far : {1.0e7f, 2.0e7f}) {
        std::fill(tovikControl::cursorPosition, tovikControl::cursorPosition + 3, far);
        w.cr->m_pickpoint->click();
    }
    w.cr->m_nextcr->click();
    ASSERT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 1);
    w.cr->m_sliderCR->setSliderDown(true);
    w.cr->m_sliderCR->setSliderPosition(24);
    w.cr->m_sliderCR->setSliderDown(false);
    // The head surface's own file, write-protected: the surface is built,
    // and the status bar says its file was not written.
    QFile(w.dir.filePath("cabeca.obj")).setPermissions(QFileDevice::ReadOwner);
    testing::internal::CaptureStderr();
    w.cr->m_buttonComputeCR->click();
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
    EXPECT_TRUE(w.window->statusLabel()->text().endsWith(
        "Its file was not written: cannot save cabeca.obj: cabeca.obj is write-protected."))
        << w.window->statusLabel()->text().toStdString();
    QFile(w.dir.filePath("cabeca.obj")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    w.cr->m_crop_button_new->click();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tovikControl::crLayerCount, 0);
    EXPECT_FALSE(tovikControl::cropActive);
    EXPECT_EQ(w.cr->m_stackedWidget_rc->currentIndex(), 1);
    EXPECT_EQ(w.window->statusLabel()->text(),
              "No layers were built around the temporal region: pick its two points on the head surface again.");
    w.cr->m_reset_rc->click();
}

// Every text of the dialog's pages reads whole: labels, buttons and boxes are
// at least as wide as their text needs in the program's font, and a line of
// it high.
TEST(ReformattingDialog, EveryTextOfEveryPageReadsWhole)
{
    DialogWindow w;
    ASSERT_NE(w.cr, nullptr);
    QStringList clipped;
    // The page's separating lines lie under its labels by design.
    auto isRule = [](QWidget* widget) {
        const QFrame* f = qobject_cast<QFrame*>(widget);
        return f && !qobject_cast<QLabel*>(widget) && f->frameShape() == QFrame::HLine;
    };
    for (QWidget* widget : w.dialog->findChildren<QWidget*>()) {
        QString text;
        int needed = 0;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            text = label->text();
            needed = label->sizeHint().width();
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            text = box->text();
            needed = box->sizeHint().width();
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            text = radio->text();
            needed = radio->sizeHint().width();
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            if (push->text().isEmpty())
                continue;
            text = push->text();
            needed = metrics.horizontalAdvance(text) + 8; // the bevel on both sides
        } else if (qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget)) {
            text = widget->objectName();
            needed = widget->sizeHint().width();
        } else {
            continue;
        }
        // Nothing of its own page lies over it.
        for (QWidget* other : widget->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != widget && !isRule(other) && !isRule(widget) && other->geometry().intersects(widget->geometry())
                && !other->objectName().startsWith("qt_")) {
                const QString a = std::min(widget->objectName(), other->objectName());
                const QString b = std::max(widget->objectName(), other->objectName());
                if (!clipped.contains(QString("%1 overlaps %2").arg(a, b)))
                    clipped << QString("%1 overlaps %2").arg(a, b);
            }
        if (widget->width() < needed || widget->height() < metrics.height())
            clipped << QString("%1 \"%2\" %3x%4 needs %5x%6")
                           .arg(widget->objectName(), text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed)
                           .arg(metrics.height());
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    // Each page as the user sees it, to look at.
    const QByteArray shots = qgetenv("TOVIK_SCREENSHOT_DIR");
    for (int page = 0; !shots.isEmpty() && page < w.cr->m_stackedWidget_rc->count(); ++page) {
        w.cr->m_stackedWidget_rc->setCurrentIndex(page);
        w.dialog->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QString("dialog-page-%1.png").arg(page)));
    }
}
