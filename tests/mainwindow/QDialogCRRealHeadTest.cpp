// The reformatting of the real MNI head through the dialog and the main
// window under Xvfb: in the automatic mode the head surface and its layers,
// the peeled layer in the 3D view's pixels, the state file saved and
// replayed to the same layers, and state files the window refuses without
// changing anything; in the manual mode two overlapping strokes painted with
// the mouse over the 3D view, joined, and cropped under the skin.
#define QTEST_QPA_MOUSE_HANDLING
#include "HeadSurfaceBuilder.h"
#include "ModelAcquisitionSet.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "QDialogCR.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL3D.h"
#include "Ui_QDialogCR.h"
#include "tovikControl.h"
#include "tovikAcquisition.h"
#include "tovikHalfMesh.h"
#include "tovikHeadMeasures.h"
#include "tovikMeshCheck.h"
#include "tovikRealHead.h"
#include "tovikRealHeadWindow.h"
#include "tovikRegrid.h"
#include "tovikRender3D.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegExp>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const char* kHead = "/usr/share/mricron/templates/ch2.nii.gz";

// Runs check on the first visible message box once it is up, then closes it.
void whenMessageBoxShows(std::function<void(QMessageBox*)> check)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [check, poll]() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QMessageBox* box = qobject_cast<QMessageBox*>(w))
                if (box->isVisible()) {
                    check(box);
                    box->accept();
                    return;
                }
        QTimer::singleShot(50, *poll);
    };
    QTimer::singleShot(50, *poll);
}

QImage grabView(QGLWidget* view)
{
    testing::internal::CaptureStdout();
    view->makeCurrent();
    view->updateGL();
    QImage image = view->grabFrameBuffer();
    testing::internal::GetCapturedStdout();
    return image;
}

// Share of pixels whose grey differs by more than 24 between two frames.
double changedShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24;
    return double(changed) / (a.width() * a.height());
}

// The shared reformatting state the replay must restore.
struct Layers {
    int count = 0;
    std::vector<std::vector<float>> triangles;
    std::vector<std::vector<float>> loops;
    static Layers current()
    {
        Layers l;
        l.count = tovikControl::crLayerCount;
        for (int k = 0; k < l.count; ++k) {
            l.triangles.push_back(tovikControl::crLayerTriangles[k]);
            l.loops.push_back(tovikControl::crLayerLoops[k]);
        }
        return l;
    }
    bool operator==(const Layers& o) const { return count == o.count && triangles == o.triangles && loops == o.loops; }
};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const char* text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

// The direction from the head to the viewer of the last painting pass, in
// the mesh frame (where one millimetre is the same length along every axis).
std::array<double, 3> towardsPaintViewer()
{
    const vmath::Vector4f t = tovikControl::paintModelViewMatrix.inverse() * vmath::Vector4f(0, 0, 1, 0);
    const double length = std::sqrt(double(t.x) * t.x + double(t.y) * t.y + double(t.z) * t.z);
    return {t.x / length, t.y / length, t.z / length};
}

// How deep (mm) a point of the mesh frame lies under the skin seen along
// `towards`: the first sample at or above `level` met on the way in from
// outside the volume along that line is the skin; negative when the point
// lies outside it. The volume's own samples and spacing only.
double depthUnderSkin(const tovikAcquisition& volume, int level, const float* point,
                      const std::array<double, 3>& towards)
{
    int d[3];
    double s[3], e[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = volume.getDimensions(i);
        s[i] = volume.getPixelSpacing(i);
        e[i] = d[i] * s[i];
    }
    const double largest = std::max({e[0], e[1], e[2]});
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = (point[i] / (e[i] / largest) + 1.0) / 2.0 * e[i];
    const double far = 2.0 * largest, step = 0.25 * std::min({s[0], s[1], s[2]});
    const std::uint16_t* v = volume.getData();
    for (double travelled = 0.0; travelled < 2.0 * far; travelled += step) {
        int q[3];
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            q[i] = int(std::floor((p[i] + (far - travelled) * towards[i]) / s[i]));
            inside = q[i] >= 0 && q[i] < d[i];
        }
        if (inside && v[q[0] + std::size_t(d[0]) * (q[1] + std::size_t(d[1]) * q[2])] >= level)
            return far - travelled;
    }
    return -largest;
}

struct Depths {
    double mean = 0.0, shallowest = 1e30, deepest = -1e30;
};

// Depth under the skin of points given as x, y, z floats.
Depths depthsUnderSkin(const tovikAcquisition& volume, const std::vector<float>& xyz)
{
    const std::array<double, 3> towards = towardsPaintViewer();
    Depths r;
    const std::size_t n = xyz.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const double depth = depthUnderSkin(volume, 30, &xyz[3 * i], towards);
        r.mean += depth / double(n);
        r.shallowest = std::min(r.shallowest, depth);
        r.deepest = std::max(r.deepest, depth);
    }
    return r;
}

std::vector<float> vertexPositions(tovikHalfMesh& mesh)
{
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    std::vector<float> xyz;
    for (int id : ids)
        xyz.insert(xyz.end(), mesh.getVGeomPtr(id)->position(), mesh.getVGeomPtr(id)->position() + 3);
    return xyz;
}

// A closed stroke with the left button: a circle of 24 mouse steps.
void paintCircle(QWidget* w, QPoint centre, int radius)
{
    const QPoint first = centre + QPoint(radius, 0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, first);
    for (int i = 1; i <= 24; ++i) {
        const double a = 2.0 * 3.141592653589793 * i / 24;
        QTest::mouseMove(
            w, centre + QPoint(int(std::lround(radius * std::cos(a))), int(std::lround(radius * std::sin(a)))));
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, first);
}

} // namespace

// The real head opened through the window's open action, left at the
// noise threshold the study opens at (the floor the study model set, which
// the dialog builds and measures at), with the reformatting dialog and the
// study's 3D view at hand.
class ReformattingRealHead : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kHead))
            GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
        head = tovikRealHeadWindow::enterFolder(dir.path(), &previous);
        ASSERT_FALSE(head.isEmpty());
        ModelAcquisitionSet::instance()->entries.clear();

        chosen = head;
        window = tovikRealHeadWindow::show(&chosen, 1000, 760);
        ui = window->form();
        dialog = window->dialogCR();
        cr = dialog->form();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        // The volume is read on a thread of its own: wait for its end.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(window->views3D().size(), 1);
        view = window->views3D()[0];
        const tovikAcquisition* volume = view->getRenderer()->getAcquisition();
        ASSERT_NE(volume, nullptr);
        // The window starts at the study's floor, which the tests of the
        // head surface and its layers take from the same function.
        studyFloor = int(volume->getNoiseThreshold());
        ASSERT_EQ(tovikControl::noiseThreshold, studyFloor);
        ASSERT_EQ(studyFloor, tovikRealHead::studyThreshold(*volume));
    }

    void TearDown() override
    {
        if (window)
            window->resetCurvilinearReformatting(); // the layers and meshes are program-wide
        window.reset();
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
    }

    // The head's brain alone (zero outside it), read as the head was, into
    // the same frame.
    std::unique_ptr<tovikAcquisition> loadBrain()
    {
        const QString nii = dir.filePath("ch2bet.nii");
        QProcess gunzip;
        gunzip.setStandardOutputFile(nii);
        gunzip.start("gzip", {"-dc", "/usr/share/mricron/templates/ch2bet.nii.gz"});
        if (!gunzip.waitForFinished(30000) || gunzip.exitCode() != 0)
            return nullptr;
        testing::internal::CaptureStdout();
        NiftiFileLoader3DAcquisition loader;
        std::unique_ptr<tovikAcquisition> brain(loader.loadImage(nii.toStdString()));
        testing::internal::GetCapturedStdout();
        return brain;
    }

    // The thickness the dialog estimated (Skip Measuring) against the depth
    // of the dark band of bone under the skin at the top of the head,
    // measured from the head's samples and its brain mask
    // (tovikHeadMeasures::boneBandDepth) from the skin at the level the
    // head surface of `surfaceVolume` was built at.
    void expectTheBoneBandsDepth(const tovikAcquisition& head, const tovikAcquisition& surfaceVolume)
    {
        const std::unique_ptr<tovikAcquisition> brain = loadBrain();
        ASSERT_NE(brain, nullptr);
        const int level = HeadSurfaceBuilder::surfaceThreshold(surfaceVolume, tovikControl::noiseThreshold);
        const double band = tovikHeadMeasures::boneBandDepth(head, *brain, level);
        EXPECT_GT(band, 5.0);
        EXPECT_NEAR(tovikControl::duraThickness, band, 2.0) << "head surface at " << level;
    }

    // The dialog floats over the views: the view's pixels are read with it
    // out of the way.
    QImage grab3D()
    {
        const bool shown = dialog->isVisible();
        dialog->hide();
        QTest::qWait(100);
        const QImage image = grabView(view);
        if (shown) {
            dialog->show();
            QTest::qWait(50);
        }
        return image;
    }

    // The dialog opens from the first tool tab.
    void showDialog()
    {
        QTabBar* tools = ui->m_tabWidgetExtraTools->findChild<QTabBar*>();
        QTest::mouseClick(tools, Qt::LeftButton, Qt::NoModifier, tools->tabRect(0).center());
        ASSERT_TRUE(dialog->isVisible());
    }

    // On the cutting-plane page: the plane dragged to slice 60, then Select
    // computes the head surface below it.
    void selectSurfaceBelowSlice60()
    {
        ASSERT_EQ(cr->m_stackedWidget_rc->currentIndex(), 1);
        ASSERT_TRUE(cr->m_sliderCR->isEnabled());
        EXPECT_TRUE(tovikControl::crPlaneVisible);
        cr->m_sliderCR->setSliderDown(true); // a drag, as the user moves it
        cr->m_sliderCR->setSliderPosition(60);
        cr->m_sliderCR->setSliderDown(false);
        EXPECT_EQ(tovikControl::crCutPosition, 60);
        EXPECT_EQ(cr->m_lineEditCR_SlidePosition->text(), "60");
        QTest::mouseClick(cr->m_buttonComputeCR, Qt::LeftButton);
        ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
        EXPECT_EQ(view->getMesh(), tovikControl::crMeshes[0]);
        EXPECT_FALSE(cr->m_sliderCR->isEnabled());
        EXPECT_TRUE(cr->m_crop_button_new->isEnabled());
    }

    QTemporaryDir dir;
    QString previous;
    QString head;
    QString chosen; // what the window's file chooser answers
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;
    QDialogCR* dialog = nullptr;
    Ui_QDialogCR* cr = nullptr;
    QWidgetOpenGL3D* view = nullptr;
    int studyFloor = 0; // the study's noise threshold at open
};

TEST_F(ReformattingRealHead, AutomaticModePeelsTheHeadAndItsStateReplaysToTheSameLayers)
{
    const QImage opened = grab3D();

    ASSERT_NO_FATAL_FAILURE(showDialog());

    // Automatic mode, skipping the measuring: straight to the cutting plane.
    QTest::mouseClick(cr->m_pushButton_automatic, Qt::LeftButton);
    EXPECT_EQ(tovikControl::crMode, 1);
    QTest::mouseClick(cr->m_new_cr, Qt::LeftButton);

    // Select: the head surface below the plane, also in "cabeca.obj".
    ASSERT_NO_FATAL_FAILURE(selectSurfaceBelowSlice60());
    const QStringList obj = readText(dir.filePath("cabeca.obj")).split('\n', Qt::SkipEmptyParts);
    std::vector<int> vertices;
    view->getMesh()->getVertexIds(vertices);
    ASSERT_EQ(obj.filter(QRegExp("^v ")).size(), int(vertices.size()));
    EXPECT_GT(obj.filter(QRegExp("^f \\d+ \\d+ \\d+$")).size(), int(vertices.size()));
    const QImage surface = grab3D();

    // Crop: the layers below the surface, shown from a few millimetres deep.
    QTest::mouseClick(cr->m_crop_button_new, Qt::LeftButton);
    ASSERT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    ASSERT_GT(tovikControl::crLayerCount, 20);
    EXPECT_TRUE(tovikControl::cropActive);
    EXPECT_TRUE(cr->m_save_rc->isEnabled());
    const tovikAcquisition* volume = view->getRenderer()->getAcquisition();
    ASSERT_NE(volume, nullptr);
    expectTheBoneBandsDepth(*volume, *volume);
    const QImage shallow = grab3D();
    // The slider counts half millimetres under the fitted surface (layer 10
    // of the 1 mm head lies on it); the box shows the depth of the layer drawn.
    EXPECT_EQ(tovikControl::crZeroDepthLayer, 10);
    EXPECT_EQ(tovikControl::crDepth, 10);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 0.0);
    EXPECT_EQ(cr->m_sliderDepthCR->maximum(), tovikControl::crLayerCount - 11);
    cr->m_sliderDepthCR->setValue(20);
    EXPECT_EQ(tovikControl::crDepth, 30);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 10.0);
    const QImage peeled = grab3D();
    peeled.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_peeled.png");
    surface.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_surface.png");
    shallow.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_shallow.png");
    opened.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_opened.png");
    EXPECT_GT(changedShare(surface, peeled), 0.05);
    EXPECT_GT(changedShare(shallow, peeled), 0.02);

    // Export: the surface with its normals in "mesh.obj".
    QTest::mouseClick(cr->m_exportbutton, Qt::LeftButton);
    EXPECT_TRUE(readText(dir.filePath("mesh.obj")).contains("\nvn "));

    // Save the state, reset, and replay it through the window's loader.
    const QString statePath = dir.filePath("state.txt");
    dialog->setSaveChooser([&]() { return statePath; });
    QTest::mouseClick(cr->m_save_rc, Qt::LeftButton);
    const QString saved = readText(statePath);
    EXPECT_TRUE(saved.startsWith(QString("%1\n60\n").arg(studyFloor))) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith("\n1\n1\n20\n")) << saved.toStdString();
    EXPECT_EQ(window->statusLabel()->text(), "Reformatting state saved: " + statePath);
    const Layers built = Layers::current();

    QTest::mouseClick(cr->m_reset_rc, Qt::LeftButton);
    EXPECT_EQ(tovikControl::crLayerCount, 0);
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    EXPECT_EQ(cr->m_stackedWidget_rc->currentIndex(), 2);
    EXPECT_TRUE(cr->m_load_rc->isEnabled());
    ui->m_checkBoxEnableThreshold->setChecked(false);
    ui->m_horizontalSliderThreshold->setValue(0);

    chosen = statePath;
    QTest::mouseClick(cr->m_load_rc, Qt::LeftButton);
    EXPECT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    EXPECT_EQ(tovikControl::noiseThreshold, studyFloor);
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), studyFloor);
    // A threshold in use shows as switched on.
    EXPECT_EQ(ui->m_checkBoxEnableThreshold->isChecked(), studyFloor != 0);
    EXPECT_EQ(tovikControl::crCutPosition, 60);
    EXPECT_TRUE(tovikControl::cropActive);
    EXPECT_EQ(cr->m_sliderDepthCR->value(), 20);
    EXPECT_EQ(tovikControl::crDepth, 30);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 10.0);
    EXPECT_FALSE(cr->m_pushButton_automatic->isEnabled());
    EXPECT_TRUE(Layers::current() == built);
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
    EXPECT_EQ(view->getMesh(), tovikControl::crMeshes[0]);

    // Refused files leave everything as the replay left it: a mode the file
    // cannot rebuild, a threshold below the slider's range, a missing file
    // and a cancelled choice.
    struct Refusal {
        const char* name;
        const char* content; // null: no file
        const char* message; // part of the box's text
    };
    const Refusal refusals[]
        = {{"mode.txt", "40\n60\n5\n7\n1\n3\n", "mode"},
           {"threshold.txt", "-180\n60\n5\n1\n1\n3\n", "The noise threshold -180 lies outside 0 to"},
           {"missing.txt", nullptr, "The file is not open."},
           {"pipe.txt", nullptr, "is not a regular file but a named pipe (FIFO)."},
           {"", nullptr, "The file was not loaded."}};
    // A pipe nobody writes to is refused at once instead of holding the window.
    ASSERT_EQ(::mkfifo(dir.filePath("pipe.txt").toUtf8().constData(), 0666), 0);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        chosen = *r.name ? dir.filePath(r.name) : QString();
        if (r.content)
            writeText(chosen, r.content);
        QString title, text;
        whenMessageBoxShows([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
        });
        window->loadCRFile(); // Load itself is locked while a reformatting is shown
        EXPECT_EQ(title, "Alert");
        EXPECT_TRUE(text.contains(r.message)) << text.toStdString();
        EXPECT_EQ(tovikControl::crMode, 1);
        EXPECT_EQ(tovikControl::crCutPosition, 60);
        EXPECT_EQ(tovikControl::crDepth, 30);
        EXPECT_EQ(tovikControl::crMeshes.size(), 1u);
        EXPECT_TRUE(Layers::current() == built);
        EXPECT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    }

    // A state saved at a threshold the user had raised replays at it, the
    // switch ticked to show that it is in use.
    QTest::mouseClick(cr->m_reset_rc, Qt::LeftButton);
    ui->m_checkBoxEnableThreshold->setChecked(false);
    ui->m_horizontalSliderThreshold->setValue(0);
    const int raised = studyFloor + 20;
    chosen = dir.filePath("raised.txt");
    writeText(chosen, (QString::number(raised) + saved.mid(saved.indexOf('\n'))).toUtf8().constData());
    QTest::mouseClick(cr->m_load_rc, Qt::LeftButton);
    EXPECT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    EXPECT_EQ(tovikControl::noiseThreshold, raised);
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), raised);
    EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_GT(tovikControl::crLayerCount, 20);
}

TEST_F(ReformattingRealHead, TemporalModeRemovesThePickedRegionFromItsLayers)
{
    ASSERT_NO_FATAL_FAILURE(showDialog());
    QTest::mouseClick(cr->m_pushButton_temporal, Qt::LeftButton);
    EXPECT_EQ(tovikControl::crMode, 2);
    QTest::mouseClick(cr->m_new_cr, Qt::LeftButton);
    ASSERT_EQ(cr->m_stackedWidget_rc->currentIndex(), 4);

    // The cursor on the surface of the head, where a right click on the 3D
    // view puts it, and Pick: two points on the scalp 15 degrees either side
    // of the patient's left, above the cut (cursor frame, -1 .. 1 per axis).
    QTest::mouseClick(cr->m_enable_mouse_cr, Qt::LeftButton);
    EXPECT_TRUE(tovikControl::cursorOnSurface);
    const float picks[2][3] = {{0.8864f, -0.2402f, 0.0f}, {0.9482f, 0.1978f, -0.1396f}};
    for (const auto& p : picks) {
        std::copy(p, p + 3, tovikControl::cursorPosition);
        QTest::mouseClick(cr->m_pickpoint, Qt::LeftButton);
    }
    ASSERT_EQ(tovikControl::pickedPoints.size(), 2u);
    EXPECT_FALSE(cr->m_point1->text().isEmpty());
    ASSERT_TRUE(cr->m_nextcr->isEnabled());
    QTest::mouseClick(cr->m_nextcr, Qt::LeftButton);
    EXPECT_FALSE(tovikControl::cursorOnSurface);
    ASSERT_NO_FATAL_FAILURE(selectSurfaceBelowSlice60());
    std::vector<int> faces;
    view->getMesh()->getFaceIds(faces);
    const QImage surface = grab3D();

    // Crop builds the temporal layers: every layer is the surface without the
    // faces of the region between the two points, and its loop bounds them.
    QTest::mouseClick(cr->m_crop_button_new, Qt::LeftButton);
    ASSERT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    ASSERT_GT(tovikControl::crLayerCount, 20);
    EXPECT_TRUE(tovikControl::cropActive);
    EXPECT_GT(tovikControl::duraThickness, 0);
    const size_t kept = tovikControl::crLayerTriangles[0].size();
    EXPECT_LT(kept, 9 * faces.size());
    EXPECT_GT(kept, 9 * faces.size() / 2);
    for (int k = 0; k < tovikControl::crLayerCount; ++k) {
        ASSERT_EQ(tovikControl::crLayerTriangles[k].size(), kept) << k;
        ASSERT_FALSE(tovikControl::crLayerLoops[k].empty()) << k;
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("head.txt")));

    // The temporal layers start 7 mm outside the fitted surface: layer 14.
    cr->m_sliderDepthCR->setValue(20);
    EXPECT_EQ(tovikControl::crZeroDepthLayer, 14);
    EXPECT_EQ(tovikControl::crDepth, 34);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 10.0);
    const QImage peeled = grab3D();
    peeled.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_temporal_peeled.png");
    surface.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_temporal_surface.png");
    EXPECT_GT(changedShare(surface, peeled), 0.02);

    QTest::mouseClick(cr->m_reset_rc, Qt::LeftButton);
    EXPECT_EQ(tovikControl::crLayerCount, 0);
    EXPECT_TRUE(tovikControl::pickedPoints.empty());
}

// A user who leaves the noise threshold at 0 gets the head at a threshold
// taken from the volume, and the status bar says which.
TEST_F(ReformattingRealHead, SelectAtThresholdZeroTakesTheBackgroundThresholdAndSaysSo)
{
    ui->m_horizontalSliderThreshold->setValue(0);
    ASSERT_EQ(tovikControl::noiseThreshold, 0);
    ASSERT_NO_FATAL_FAILURE(showDialog());
    QTest::mouseClick(cr->m_pushButton_automatic, Qt::LeftButton);
    QTest::mouseClick(cr->m_new_cr, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(selectSurfaceBelowSlice60());
    QStringList texts;
    for (const QLabel* label : ui->m_statusBar->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.join('|').contains("background threshold 50")) << texts.join('|').toStdString();
    // The surface wraps the head, not the volume's box.
    const tovikAcquisition* volume = view->getRenderer()->getAcquisition();
    ASSERT_NE(volume, nullptr);
    EXPECT_LT(HeadSurfaceBuilder::shareOnVolumeBoundary(*volume, *view->getMesh()), 0.5);

    // The layers: the window waits with a busy cursor and then says how
    // many there are.
    QTest::mouseClick(cr->m_crop_button_new, Qt::LeftButton);
    ASSERT_GT(tovikControl::crLayerCount, 20);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    texts.clear();
    for (const QLabel* label : ui->m_statusBar->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString("%1 layers.").arg(tovikControl::crLayerCount))) << texts.join('|').toStdString();
}

// The same head averaged into 1.2 x 1.2 x 3 mm voxels, as a scanner's thick
// slices are, opened as a second study and cut at the same height (slice
// 20 of 3 mm): the layers are counted in the status bar, the depth step is
// half the mean voxel size, and the box reads the millimetres of the layer
// drawn under the fitted surface.
TEST_F(ReformattingRealHead, ThickSlicedCopyShowsItsLayersInMillimetres)
{
    const tovikAcquisition* head = view->getRenderer()->getAcquisition();
    ASSERT_NE(head, nullptr);
    const double spacing[3] = {1.2, 1.2, 3.0};
    std::unique_ptr<tovikAcquisition> copy = tovikRegrid::boxAveraged(*head, spacing);
    copy->type = head->type;
    copy->modality = head->modality;
    copy->bitsAllocated = head->bitsAllocated;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            copy->dirCos[i][j] = head->dirCos[i][j];
    copy->finishImport();
    testing::internal::CaptureStdout();
    ModelAcquisitionSet::instance()->openStudy(copy.release());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(window->views3D().size(), 2);
    // The copy is a study of its own, at its own floor.
    const tovikAcquisition* opened = window->views3D()[1]->getRenderer()->getAcquisition();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(tovikControl::noiseThreshold, int(opened->getNoiseThreshold()));

    ASSERT_NO_FATAL_FAILURE(showDialog());
    QTest::mouseClick(cr->m_pushButton_automatic, Qt::LeftButton);
    QTest::mouseClick(cr->m_new_cr, Qt::LeftButton);
    cr->m_sliderCR->setSliderDown(true);
    cr->m_sliderCR->setSliderPosition(20);
    cr->m_sliderCR->setSliderDown(false);
    ASSERT_EQ(tovikControl::crCutPosition, 20);
    QTest::mouseClick(cr->m_buttonComputeCR, Qt::LeftButton);
    ASSERT_EQ(tovikControl::crMeshes.size(), 1u);
    QTest::mouseClick(cr->m_crop_button_new, Qt::LeftButton);
    EXPECT_EQ(tovikControl::crLayerCount, 47);
    // The thickness is the 1 mm head's, on the copy's surface.
    expectTheBoneBandsDepth(*head, *opened);
    QStringList texts;
    for (const QLabel* label : ui->m_statusBar->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("47 layers.")) << texts.join('|').toStdString();

    const double step = (spacing[0] + spacing[1] + spacing[2]) / 3.0 / 2.0;
    EXPECT_NEAR(tovikControl::depthStep, step, 1e-6);
    EXPECT_EQ(tovikControl::crDepth, tovikControl::crZeroDepthLayer);
    EXPECT_EQ(cr->m_spinBoxDepthCR->text(), "0.0");
    EXPECT_EQ(cr->m_sliderDepthCR->maximum(), tovikControl::crLayerCount - tovikControl::crZeroDepthLayer - 1);
    cr->m_sliderDepthCR->setValue(9);
    EXPECT_EQ(tovikControl::crDepth, tovikControl::crZeroDepthLayer + 9);
    EXPECT_EQ(cr->m_spinBoxDepthCR->text(), QString::number(9 * step, 'f', 1)); // 8.1
}

// Manual mode as a user works it: Paint, a stroke over the top of the head,
// Paint, a second stroke overlapping the first, and Crop. Each surface the
// strokes make is a valid surface facing the painter on the scalp, the two
// join into one, and the crop's layers go under the skin step by step.
TEST_F(ReformattingRealHead, ManualModeJoinsTwoStrokesAndCropsUnderTheSkin)
{
    const tovikAcquisition* volume = view->getRenderer()->getAcquisition();
    ASSERT_NE(volume, nullptr);
    ASSERT_NO_FATAL_FAILURE(showDialog());
    QTest::mouseClick(cr->m_pushButton_maual, Qt::LeftButton);
    ASSERT_EQ(cr->m_stackedWidget_rc->currentIndex(), 0);
    cr->m_spinBoxThickness->setValue(10); // the fit may go 10 mm deep
    // A click gives the view the focus (and its frame) before painting, so
    // the strokes are drawn on a view that keeps its size.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::qWait(100);
    const QPoint centre(view->width() / 2, view->height() / 2);
    const int side = std::min(view->width(), view->height());
    const QImage opened = grab3D();

    auto paint = [&](QPoint at) {
        QTest::mouseClick(cr->m_buttomPaint, Qt::LeftButton);
        ASSERT_TRUE(tovikControl::paintMode);
        grab3D(); // a frame in paint mode captures the depth the stroke is lifted with
        testing::internal::CaptureStdout();
        paintCircle(view, at, side / 5);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(tovikControl::paintMode);
        ASSERT_EQ(tovikControl::crMeshes.size(), 1u) << said;
        EXPECT_EQ(tovikControl::currentCRMesh, tovikControl::crMeshes[0]);
    };
    auto checkOnTheScalp = [&](tovikHalfMesh& mesh) {
        const std::array<double, 3> t = towardsPaintViewer();
        const meshcheck::Point towards{t[0], t[1], t[2]};
        EXPECT_TRUE(meshcheck::meshIsValidSurface(mesh, &towards));
        EXPECT_EQ(meshcheck::inspect(mesh).boundaryLoops, 1);
        const Depths d = depthsUnderSkin(*volume, vertexPositions(mesh));
        EXPECT_LT(std::fabs(d.mean), 1.5);
        EXPECT_GT(d.shallowest, -3.0);
        EXPECT_LT(d.deepest, 5.0); // the grid's filled holes average their neighbours
    };

    ASSERT_NO_FATAL_FAILURE(paint(centre - QPoint(side / 8, 0)));
    tovikHalfMesh* first = tovikControl::crMeshes[0];
    checkOnTheScalp(*first);
    const double firstArea = meshcheck::surfaceArea(*first);
    EXPECT_TRUE(cr->m_buttomCrop->isEnabled());

    ASSERT_NO_FATAL_FAILURE(paint(centre + QPoint(side / 8, 0)));
    EXPECT_TRUE(tovikControl::zipState);
    tovikHalfMesh* joined = tovikControl::crMeshes[0];
    checkOnTheScalp(*joined);
    EXPECT_GT(meshcheck::surfaceArea(*joined), 1.3 * firstArea);
    std::vector<int> faces;
    joined->getFaceIds(faces);
    const QImage painted = grab3D();

    ASSERT_TRUE(cr->m_buttomCrop->isEnabled());
    QTest::mouseClick(cr->m_buttomCrop, Qt::LeftButton);
    const int n = tovikControl::crLayerCount;
    const float step = tovikControl::depthStep;
    ASSERT_GT(n, 20);
    EXPECT_TRUE(tovikControl::cropActive);
    EXPECT_EQ(tovikControl::currentCRMesh, joined);
    std::string links;
    EXPECT_TRUE(joined->checkConnectivity(&links)) << links;
    // Layer 0 lies 5 mm outside the joined strokes; every later layer one
    // step deeper than the one before, from 4 mm outside the fitted surface.
    std::vector<Depths> layers;
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(tovikControl::crLayerTriangles[k].size(), 9 * faces.size()) << k;
        layers.push_back(depthsUnderSkin(*volume, tovikControl::crLayerTriangles[k]));
    }
    EXPECT_NEAR(layers[0].mean, -5.0, 1.5);
    for (int k = 1; k + 1 < n; ++k)
        EXPECT_NEAR(layers[k + 1].mean - layers[k].mean, step, 0.35 * step) << k;
    EXPECT_GT(layers[1].mean, layers[0].mean);
    EXPECT_GT(layers[n - 1].shallowest, 10.0);

    // The exported surface is the fitted one: wholly under the skin, no
    // deeper than the fit allows (seen along the view, the normals lean, and
    // the relaxation pulls the patch's rim inward).
    QTest::mouseClick(cr->m_exportbutton, Qt::LeftButton);
    std::vector<float> exported;
    for (const QString& line : readText(dir.filePath("mesh.obj")).split('\n').filter(QRegExp("^v "))) {
        const QStringList xyz = line.split(' ');
        for (int i = 1; i <= 3; ++i)
            exported.push_back(xyz[i].toFloat());
    }
    ASSERT_FALSE(exported.empty());
    const Depths fitted = depthsUnderSkin(*volume, exported);
    EXPECT_GT(fitted.shallowest, 0.0);
    EXPECT_LT(fitted.deepest, 10.0 + 6.0);

    // The depth box reads the depth of the layer drawn under that fitted
    // surface: "0.0" on it, "8.0" eight millimetres deeper (the normals of
    // the peeled surface lean a little from the skin's).
    EXPECT_EQ(tovikControl::crDepth, tovikControl::crZeroDepthLayer);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 0.0);
    EXPECT_NEAR(layers[std::size_t(tovikControl::crDepth)].mean, fitted.mean, 0.2);
    cr->m_sliderDepthCR->setValue(int(std::lround(8.0 / step)));
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 8.0);
    EXPECT_NEAR(layers[std::size_t(tovikControl::crDepth)].mean - fitted.mean, 8.0, 0.8);

    // Deeper layers show what lies under the painted scalp.
    cr->m_sliderDepthCR->setValue(n / 2);
    const QImage peeled = grab3D();
    peeled.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_manual_peeled.png");
    painted.save(QString(TOVIK_TEST_OUTPUT_DIR) + "/reformatting_manual_painted.png");
    EXPECT_GT(changedShare(opened, peeled), 0.01);
}
