// The 2D view widget: which renderers it takes, its signals for presses,
// moves, releases and window/level drags, the wheel, its rotate and zoom
// tools, its slots, and the view image. Events are sent straight to the
// widget; the main window is a small stand-in with its stepSlice slot.
#include "GradientEditor.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "QWidgetOpenGL2D.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikGlTestView.h"
#include "tovikRender2D.h"
#include "tovikTextureManager.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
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
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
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

    // Window/level steps: one per move, from the last step's position, along
    // its main direction, in pixels (the main window turns them into the
    // study's values, as in cortex mode); a move that went nowhere changes
    // nothing.
    struct Step {
        QPointF to;
        float ww, wl;
    };
    const Step steps[] = {{{60, 52}, 10.0f, 0.0f},
                          {{62, 62}, 0.0f, -10.0f},
                          {{62, 62}, 0.0f, 0.0f},
                          {{52, 62}, -10.0f, 0.0f},
                          {{52, 47}, 0.0f, 15.0f}};
    for (const Step& s : steps) {
        send(w, QEvent::MouseMove, s.to, Qt::NoButton, Qt::RightButton);
        if (s.ww == 0.0f && s.wl == 0.0f) {
            EXPECT_EQ(level.count(), 0);
            continue;
        }
        ASSERT_EQ(level.count(), 1);
        const QList<QVariant> args = level.takeFirst();
        EXPECT_FLOAT_EQ(args.at(0).toFloat(), s.ww);
        EXPECT_FLOAT_EQ(args.at(1).toFloat(), s.wl);
    }
    // One 60-pixel move changes as much as six 10-pixel moves.
    auto widthChange = [&](int moves) {
        level.clear();
        send(w, QEvent::MouseMove, QPointF(0, 47), Qt::NoButton, Qt::RightButton);
        level.clear();
        for (int i = 1; i <= moves; ++i)
            send(w, QEvent::MouseMove, QPointF(60.0 * i / moves, 47), Qt::NoButton, Qt::RightButton);
        float sum = 0.0f;
        for (const QList<QVariant>& args : level)
            sum += args.at(0).toFloat();
        return sum;
    };
    EXPECT_FLOAT_EQ(widthChange(1), 60.0f);
    EXPECT_FLOAT_EQ(widthChange(6), 60.0f);
    send(w, QEvent::MouseMove, QPointF(52, 62), Qt::NoButton, Qt::RightButton);
    level.clear();
    EXPECT_TRUE(tovikControl::windowLevelChanged);
    tovikControl::cortexMode = true;
    send(w, QEvent::MouseMove, QPointF(62, 52), Qt::NoButton, Qt::RightButton);
    EXPECT_FLOAT_EQ(level.takeFirst().at(1).toFloat(), 10.0f);

    tovikControl::focusedView2DIndex = 2;
    send(w, QEvent::MouseButtonRelease, QPointF(62, 52), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(tovikControl::windowLevelChanged);
    EXPECT_EQ(tovikControl::focusedView2DIndex, -1);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);

    // A new drag is measured from its own press: from the end of the last
    // drag, (62, 52), this move would be a step to the left. A move with no
    // button held (the views track the mouse in the window, and the window
    // system sends one to the press's place first) changes nothing.
    w->setMouseTracking(true);
    send(w, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(tovikControl::windowLevelChanged);
    EXPECT_EQ(level.count(), 0);
    send(w, QEvent::MouseButtonPress, QPointF(20, 20), Qt::RightButton, Qt::RightButton);
    send(w, QEvent::MouseMove, QPointF(30, 22), Qt::NoButton, Qt::RightButton);
    ASSERT_EQ(level.count(), 1);
    EXPECT_FLOAT_EQ(level.takeFirst().at(0).toFloat(), 10.0f);
    send(w, QEvent::MouseButtonRelease, QPointF(30, 22), Qt::RightButton, Qt::NoButton);
    tovikControl::cortexMode = false;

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
    // Each drag below is one step of rotateView (-2), zoomView (-3) or
    // panView (-4).
    w->setIdButtomMenuMouseTools(-2);
    EXPECT_EQ(tovikControl::mouseTool2D, -2);
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(140, 100), Qt::NoButton, Qt::LeftButton);
    // 3 degrees about z: the renderer's rotation matrix.
    EXPECT_NEAR(view.renderer.m_rotationMatrix.data[1], std::sin(3.0 * M_PI / 180.0), 1e-5);
    send(w, QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.m_rotationMatrix.data[1], 0.0f, 1e-5);
    // A purely vertical move: absorbed, w 0.001 larger, the view unchanged.
    send(w, QEvent::MouseMove, QPointF(100, 130), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(w->getRotation().w, 1.001f, 1e-5);
    EXPECT_NEAR(view.renderer.m_rotationMatrix.data[0], 1.0f, 1e-5);

    // Zoom: drags shorter than 5 % of the diagonal add up; up zooms in.
    w->setIdButtomMenuMouseTools(-3);
    const double diagonal = std::sqrt(2.0) * 200;
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(100, 95), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(view.renderer.m_scaleMatrix.data[0], 1.0f);
    const int up = static_cast<int>(std::lround(0.1 * diagonal));
    send(w, QEvent::MouseMove, QPointF(100, 100 - up), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.m_scaleMatrix.data[0], 1.0 + up / diagonal, 1e-5);
    EXPECT_NEAR(w->getZoomStep().data[5], 1.0 + up / diagonal, 1e-5);
    // A downward step longer than the diagonal would flatten the view: skipped.
    const float before = view.renderer.m_scaleMatrix.data[0];
    send(w, QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(200, 1000), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(view.renderer.m_scaleMatrix.data[0], before);

    w->resetTransformationMouseTools();
    EXPECT_FLOAT_EQ(view.renderer.m_scaleMatrix.data[0], 1.0f);

    // Pan: the image follows the pointer; 20 pixels of 200 are 0.2.
    w->setIdButtomMenuMouseTools(-4);
    send(w, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, QPointF(120, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(view.renderer.m_translationMatrix.data[12], 0.2f, 1e-4);
    EXPECT_NEAR(view.renderer.m_translationMatrix.data[13], 0.1f, 1e-4);
    EXPECT_EQ(w->getPanStep(), view.renderer.m_translationMatrix); // the first step is the whole pan
    w->resetTransformationMouseTools();
    EXPECT_EQ(w->getPanStep(), vmath::Matrix4f());
    EXPECT_EQ(w->getZoomStep(), vmath::Matrix4f());
    EXPECT_FLOAT_EQ(view.renderer.m_translationMatrix.data[12], 0.0f);
    EXPECT_FLOAT_EQ(view.renderer.m_rotationMatrix.data[1], 0.0f);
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

namespace {
// Rows of a slice, top row first, as the independent reader gives them.
struct ExpectedSlice {
    int rows = 0, columns = 0;
    std::vector<float> values;
    float at(int row, int column) const { return values[static_cast<size_t>(row) * columns + column]; }
};

// The three slices of the head the views are set to, read with nibabel in
// the patient's canonical frame and laid out as the views are documented
// to show them: axial radiological with anterior up, sagittal with anterior
// on the left and superior up, coronal radiological with superior up.
// Slices count from 1; the sagittal from the patient's right, the coronal
// from the posterior end.
bool readExpectedSlices(const QString& nifti, int axial, int sagittal, int coronal, ExpectedSlice slices[3])
{
    const QString folder = QString(TOVIK_TEST_OUTPUT_DIR);
    const char* script = R"(
import sys, nibabel, numpy
image = nibabel.as_closest_canonical(nibabel.load(sys.argv[1]))
v = numpy.asarray(image.dataobj, dtype=numpy.float32)  # x to the right, y anterior, z superior
nx, ny, nz = v.shape
axial, sagittal, coronal = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
views = [
    v[::-1, ::-1, axial - 1].T,           # rows anterior to posterior, columns right to left
    v[nx - sagittal, ::-1, ::-1].T,       # rows superior down, columns anterior to posterior
    v[::-1, coronal - 1, ::-1].T,         # rows superior down, columns right to left
]
for i, s in enumerate(views):
    s = numpy.ascontiguousarray(s, dtype='<f4')
    s.tofile(sys.argv[2] + '/expected_%d.raw' % i)
    print(s.shape[0], s.shape[1])
)";
    QProcess python;
    python.start(
        "/usr/bin/python3",
        {"-c", script, nifti, folder, QString::number(axial), QString::number(sagittal), QString::number(coronal)});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return false;
    }
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> shape = lines[i].split(' ');
        slices[i].rows = shape[0].toInt();
        slices[i].columns = shape[1].toInt();
        QFile raw(folder + "/expected_" + QString::number(i) + ".raw");
        if (!raw.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = raw.readAll();
        slices[i].values.resize(static_cast<size_t>(slices[i].rows) * slices[i].columns);
        if (bytes.size() != static_cast<int>(slices[i].values.size() * sizeof(float)))
            return false;
        std::memcpy(slices[i].values.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return true;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// The table the program shows a study with: the default preset through the
// transfer-function editor, 4096 RGBA entries.
std::unique_ptr<unsigned char[]> defaultPresetTable()
{
    GradientEditor editor(nullptr);
    editor.setReportErrorsInDialog(false);
    std::unique_ptr<unsigned char[]> table;
    QObject::connect(&editor, &GradientEditor::transferFunctionChanged, [&table](unsigned char* t) { table.reset(t); });
    editor.resize(382, 200);
    editor.show();
    if (!editor.loadFromFile(":/dicom_rmi"))
        table.reset();
    return table;
}
}

// The real head template in the three views, shown as the program shows a
// study (the default preset's table): grey images that match, pixel for
// pixel, the slices an independent reader takes from the file, and match
// them better than their mirror images do. The images go to the test
// output folder to be looked at.
TEST(View2D, HeadTemplateViewImagesMatchTheFile)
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
    const int dims[3] = {head->getDimensions(0), head->getDimensions(1), head->getDimensions(2)};
    const size_t voxels = static_cast<size_t>(dims[0]) * dims[1] * dims[2];
    // A linear window over the value range in place of the equalisation.
    unsigned short* copy = new unsigned short[voxels];
    const double scale = 65535.0 / std::max(1, head->getUMax());
    for (size_t k = 0; k < voxels; ++k)
        copy[k] = static_cast<unsigned short>(std::min(65535.0, head->getData()[k] * scale));
    const std::unique_ptr<unsigned char[]> table = defaultPresetTable();
    ASSERT_NE(table, nullptr);
    head->id = tovikFixtureStudyId();
    const tovikStudyId id = head->id;
    tovikTextureManager::instance().setVolumeData(id, GL_R16, dims[0], dims[1], dims[2], GL_RED, GL_UNSIGNED_SHORT,
                                                  copy, 0);
    tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA32F, 4096, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            table.get(), 1);
    // Off-centre slices: axial above the ventricles, sagittal through the
    // right hemisphere, coronal behind the centre.
    const int slices[3] = {110, 60, 90};
    ExpectedSlice expected[3];
    ASSERT_TRUE(readExpectedSlices(nifti, slices[0], slices[1], slices[2], expected));
    const struct {
        int type, plane;
        const char* name;
    } views[] = {{4, 0, "axial"}, {3, 1, "sagittal"}, {2, 2, "coronal"}};
    // The views share one context group, as the program's do, so the
    // textures uploaded by the first serve the others.
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    const int size = 256;
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, dims[i] * head->getPixelSpacing(static_cast<std::uint16_t>(i)));
    for (int v = 0; v < 3; ++v) {
        View view(*head, views[v].type, views[v].plane, size, &shared);
        ASSERT_TRUE(view.exposed);
        view.widget->setSlices(slices[v]);
        const QString path = QString(TOVIK_TEST_OUTPUT_DIR) + "/head_" + views[v].name + ".png";
        view.widget->saveImageToFile(path);
        const QImage image(path);
        ASSERT_EQ(image.width(), 2 * size) << views[v].name;
        const ExpectedSlice& e = expected[v];
        // The slice quad, centred, at one pixel scale for both axes.
        const std::uint16_t across = views[v].plane == 1 ? 1 : 0, down = views[v].plane == 0 ? 1 : 2;
        const double width = e.columns * head->getPixelSpacing(across) / largest * size;
        const double height = e.rows * head->getPixelSpacing(down) / largest * size;
        const double left = (size - width) / 2, top = (size - height) / 2;
        std::vector<double> shown, direct, mirrored, flipped;
        int coloured = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int c = static_cast<int>(std::floor((x + 0.5 - left) / width * e.columns));
                const int r = static_cast<int>(std::floor((y + 0.5 - top) / height * e.rows));
                if (c < 0 || c >= e.columns || r < 0 || r >= e.rows)
                    continue;
                const QRgb pixel = image.pixel(2 * x, 2 * y);
                coloured += std::abs(qRed(pixel) - qGreen(pixel)) > 2 || std::abs(qRed(pixel) - qBlue(pixel)) > 2;
                shown.push_back(qRed(pixel));
                direct.push_back(e.at(r, c));
                mirrored.push_back(e.at(r, e.columns - 1 - c));
                flipped.push_back(e.at(e.rows - 1 - r, c));
            }
        // Grey but for the overlay texts.
        EXPECT_LT(coloured, static_cast<int>(shown.size() / 50)) << views[v].name << ": the default preset is grey";
        const double match = correlation(shown, direct);
        const double mirror = correlation(shown, mirrored), upsideDown = correlation(shown, flipped);
        // The table is not linear and the texts cover a little: the match
        // is high, a mirror or a flip clearly lower.
        EXPECT_GT(match, 0.8) << views[v].name;
        EXPECT_LT(mirror, match - 0.05) << views[v].name;
        EXPECT_LT(upsideDown, match - 0.05) << views[v].name;
        std::cout << views[v].name << ": correlation " << match << ", mirrored " << mirror << ", flipped " << upsideDown
                  << std::endl;
    }
}

// Measuring on anisotropic voxels through the mouse, as the main window
// drives it: a left press moves the cursor, a right press in measuring
// mode takes a point. The distance is the one the file's spacing gives
// between the voxels pressed.
TEST(View2D, MeasuringAnisotropicVoxelsThroughTheMouse)
{
    resetShared();
    // 10 x 6 x 5 voxels of 0.8 x 2.5 x 1 mm: 8, 15 and 5 mm; the largest
    // extent spans the 300-pixel view, 20 pixels per millimetre.
    tovikAcquisition volume;
    const std::uint16_t n[3] = {10, 6, 5};
    const double spacing[3] = {0.8, 2.5, 1.0};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, n[i]);
        volume.setPixelSpacing(i, spacing[i]);
    }
    const int size = 300;
    const double perMm = size / 15.0;
    // Widget pixel of the centre of voxel index i (of count voxels of d mm)
    // along an axis that runs from the low end (forward) or the high end.
    auto pixel = [&](int i, int count, double d, bool forward) {
        const double mm = (i + 0.5 - count / 2.0) * d * (forward ? 1 : -1);
        return static_cast<int>(std::floor(size / 2.0 + mm * perMm));
    };
    const struct {
        int type, plane;
        int a[2], b[2]; // voxel indices along the view's horizontal and vertical axes
        double expected;
    } cases[] = {
        // Axial: x across from the patient's right, y down from anterior.
        {4, 0, {1, 0}, {8, 5}, std::hypot(7 * 0.8, 5 * 2.5)},
        // Coronal: x across, z up.
        {2, 2, {2, 4}, {9, 0}, std::hypot(7 * 0.8, 4 * 1.0)},
    };
    for (const auto& c : cases) {
        View view(volume, c.type, c.plane, size);
        ASSERT_TRUE(view.exposed);
        QWidgetOpenGL2D* w = view.widget.get();
        QList<vmath::Vector3f> picked;
        QObject::connect(w, &QWidgetOpenGL2D::lastFocus, [](int v) { tovikControl::focusedView2DIndex = v; });
        QObject::connect(w, &QWidgetOpenGL2D::updateCursor, [w]() { w->updateGL(); });
        QObject::connect(w, &QWidgetOpenGL2D::updateMarkPoint, [&]() {
            const float* c = tovikControl::cursorPosition;
            picked.append(vmath::Vector3f(c[0], c[1], c[2]));
            view.renderer.addMeasurePoint(picked, QString());
        });
        w->setMouseState(true);
        tovikControl::measuringMode = true;
        const std::uint16_t vertical = c.plane == 0 ? 1 : 2;
        testing::internal::CaptureStdout();
        for (const int* voxel : {c.a, c.b}) {
            const QPointF at(pixel(voxel[0], n[0], spacing[0], true),
                             pixel(voxel[1], n[vertical], spacing[vertical], c.plane == 0));
            send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            send(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
            send(w, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        }
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(view.renderer.getMeasurePoints().size(), 2) << c.plane;
        // Half a pixel from each voxel centre at most: 0.025 mm.
        EXPECT_NEAR(view.renderer.getMeasureDistance(), c.expected, 0.05) << c.plane;
        w->setMouseState(false);
        resetShared();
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
    if (vertexArrays) {
        for (GLuint n : names.vertexArrays)
            EXPECT_EQ(glIsVertexArray(n) == GL_TRUE, live) << what << ": vertex array " << n;
    }
}
}

// Views made, initialised again in the same context and in a context made
// anew, and destroyed, in a loop: what a renderer let go of is gone, what
// it holds (and what another view holds) is live. Programs are linked once
// for the context group and live as long as it does.
TEST(View2D, GlObjectsLiveAsLongAsTheirOwners)
{
    resetShared();
    SmallStudy study;
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    View keeper(study.volume, 2, 2, 64, &shared);
    ASSERT_TRUE(keeper.exposed);
    keeper.widget->makeCurrent();
    const Names kept = keeper.renderer.getGLNames();
    // The slice's and the texts': the cursor's, the plane line's, the curve's
    // and the measuring line's are linked at their first draw.
    ASSERT_EQ(kept.programs.size(), 2u);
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
        // The programs are the group's, the same for both views; the rest
        // went with the view.
        EXPECT_EQ(third.programs, kept.programs);
        view.reset();
        keeper.widget->makeCurrent();
        expectLive(namesOnlyIn(third, kept), false, false, "destroyed view");
        expectLive(kept, true, true, "the other view");
    }
    // The cursor's first frame links its program, the group's from then on.
    keeper.widget->setMouseState(true);
    testing::internal::CaptureStdout();
    keeper.widget->updateGL();
    testing::internal::GetCapturedStdout();
    keeper.widget->makeCurrent();
    const Names withCursor = keeper.renderer.getGLNames();
    keeper.widget->setMouseState(false);
    EXPECT_EQ(withCursor.programs.size(), kept.programs.size() + 1);
    expectLive(withCursor, true, true, "the cursor drawn");
}

#include "QWidgetOpenGL2DTest.moc"
