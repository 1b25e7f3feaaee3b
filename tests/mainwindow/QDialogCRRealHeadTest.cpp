// The automatic reformatting of the real MNI head through the dialog and the
// main window under Xvfb: the head surface and its layers, the peeled layer
// in the 3D view's pixels, the state file saved and replayed to the same
// layers, and state files the window refuses without changing anything.
#include "HeadSurfaceBuilder.h"
#include "ModelAcquisitionSet.h"
#include "QDialogCR.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL3D.h"
#include "Ui_QDialogCR.h"
#include "tovikControl.h"
#include "tovikHalfMesh.h"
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

#include <functional>
#include <memory>
#include <vector>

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

} // namespace

// The real head opened through the window's open action at threshold 40,
// with the reformatting dialog and the study's 3D view at hand.
class ReformattingRealHead : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kHead))
            GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        writeText(dir.filePath("state_splash.txt"), "1\n1");
        head = dir.filePath("ch2.nii");
        QProcess gunzip;
        gunzip.setStandardOutputFile(head);
        gunzip.start("gzip", {"-dc", kHead});
        ASSERT_TRUE(gunzip.waitForFinished(30000));
        ModelAcquisitionSet::instance()->entries.clear();

        testing::internal::CaptureStdout();
        window = std::make_unique<QMainWindowTOVIK>();
        testing::internal::GetCapturedStdout();
        ui = window->form();
        dialog = window->dialogCR();
        cr = dialog->form();
        window->readSplashState(); // the loading hint stays off
        chosen = head;
        window->setFileChooser([this](const QString&, const QString&) { return chosen; });
        window->resize(1000, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(window->views3D().size(), 1);
        view = window->views3D()[0];
        ui->m_horizontalSliderThreshold->setValue(40);
        ASSERT_EQ(tovikControl::noiseThreshold, 40);
    }

    void TearDown() override
    {
        if (window)
            window->resetCurvilinearReformatting(); // the layers and meshes are program-wide
        window.reset();
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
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
    const QImage shallow = grab3D();
    cr->m_sliderDepthCR->setValue(20);
    EXPECT_EQ(tovikControl::crDepth, 20);
    EXPECT_DOUBLE_EQ(cr->m_spinBoxDepthCR->value(), 8.0);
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
    EXPECT_TRUE(saved.startsWith("40\n60\n")) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith("\n1\n1\n20\n")) << saved.toStdString();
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
    EXPECT_EQ(tovikControl::noiseThreshold, 40);
    EXPECT_EQ(ui->m_horizontalSliderThreshold->value(), 40);
    // The threshold in use shows as switched on.
    EXPECT_TRUE(ui->m_checkBoxEnableThreshold->isChecked());
    EXPECT_EQ(tovikControl::crCutPosition, 60);
    EXPECT_TRUE(tovikControl::cropActive);
    EXPECT_EQ(cr->m_sliderDepthCR->value(), 20);
    EXPECT_EQ(tovikControl::crDepth, 21);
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
           {"", nullptr, "The file was not loaded."}};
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
        EXPECT_EQ(tovikControl::crDepth, 21);
        EXPECT_EQ(tovikControl::crMeshes.size(), 1u);
        EXPECT_TRUE(Layers::current() == built);
        EXPECT_EQ(cr->m_stackedWidget_rc->currentIndex(), 6);
    }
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

    cr->m_sliderDepthCR->setValue(20);
    EXPECT_EQ(tovikControl::crDepth, 20);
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
