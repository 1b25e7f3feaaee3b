// A DICOM study and a NIfTI study open side by side, through the window's
// own open actions: each tab's four views draw their own study, as when
// that study is opened alone, and the "Reg" tab of the pair shows the
// reference alone at 100 % and the floating study alone at 0 %.
#include "ModelAcquisitionSet.h"
#include "QCheckedTabWidget.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "niftiTestFile.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikDicomFixture.h"
#include "tovikRealHeadWindow.h"
#include "tovikRenderRegistration3D.h"
#include "tovikWindowWorkplace.h"
#include "ui_QMainWindowTOVIK.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both studies: 24 x 20 x 16 voxels of 1 x 1 x 1.5 mm, so that they share
// the views' frame and a registration with the identity lays one on the
// other. The NIfTI study's values rise along x (columns), the DICOM study's
// along y (rows): one draws vertical bands, the other horizontal ones.
constexpr int kNx = 24, kNy = 20, kNz = 16;
constexpr double kSliceStep = 1.5;

int niftiValue(int x, int, int)
{
    return 20 + 9 * x;
}
int dicomValue(int, int y, int z)
{
    return 30 + 10 * y + z;
}

std::string writeNifti(const std::string& folder)
{
    NiftiTestHeader h;
    h.setGrid(kNx, kNy, kNz);
    h.setSpacing(1, 1, float(kSliceStep));
    std::vector<unsigned char> voxels;
    for (int z = 0; z < kNz; ++z)
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x)
                voxels.push_back((unsigned char)niftiValue(x, y, z));
    const std::string path = folder + "/columns.nii";
    writeNiftiFile(path, h, voxels);
    return path;
}

std::string writeDicomSeries(const std::string& name)
{
    const std::string folder = makeFixtureFolder(name);
    for (int z = 0; z < kNz; ++z) {
        tovikDicomFixtureFile file;
        file.columns = kNx;
        file.rows = kNy;
        std::vector<int> samples;
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x)
                samples.push_back(dicomValue(x, y, z));
        file.setSamples(samples);
        const double row[3] = {1, 0, 0};
        const double column[3] = {0, 1, 0};
        file.setOrientation(row, column);
        file.setPixelSpacing(1, 1);
        file.setPosition(0, 0, kSliceStep * z);
        file.setInstanceNumber(z + 1);
        writeDicomFixture(folder + "/slice" + std::to_string(z) + ".dcm", file);
    }
    return folder;
}

struct Fixture {
    std::string nifti, dicom;
};

const Fixture& files()
{
    static const Fixture fixture = [] {
        Fixture f;
        f.nifti = writeNifti(testFolder("study_pair"));
        f.dicom = writeDicomSeries("study_pair_dicom");
        return f;
    }();
    return fixture;
}

enum class Kind { Nifti, Dicom };

// A window in a folder of its own whose open actions take the fixture's
// files; the boxes it shows are recorded, none waits.
struct PairWindow {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<QMainWindowTOVIK> window;
    Ui::QMainWindowTOVIK* ui = nullptr;
    QString chosen;
    QStringList messages;

    PairWindow()
    {
        enterWindowWorkplace(dir.path());
        tovikControl::registrationDone = false;
        tovikControl::registrationMatrixLoaded = false;
        tovikRenderRegistration3D::setAlertHandler([this](const QString& text) { messages.append(text); });
        window = tovikRealHeadWindow::show(&chosen, 1200, 900);
        ui = window->form();
        window->setMessageShower([this](QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            messages.append(title + ": " + text);
            return QMessageBox::Ok;
        });
        window->setDirectoryChooser([this](const QString&, const QString&) { return chosen; });
        if (!QTest::qWaitForWindowExposed(window.get()))
            ADD_FAILURE() << "window not exposed";
    }
    ~PairWindow()
    {
        window.reset();
        tovikRenderRegistration3D::setAlertHandler(nullptr);
        tovikControl::registrationDone = false;
        tovikControl::registrationMatrixLoaded = false;
        QDir::setCurrent(previous);
    }

    void open(Kind kind)
    {
        chosen = QString::fromStdString(kind == Kind::Nifti ? files().nifti : files().dicom);
        const int tabsBefore = tabs()->count();
        const int messagesBefore = messages.size();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        QMetaObject::invokeMethod(window.get(),
                                  kind == Kind::Nifti ? "on_m_button_nifti_clicked" : "on_actionOpen_Files_triggered");
        // The volume is read on a thread of its own: wait for its end.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        // The study's tab, or the box saying why there is none.
        (void)QTest::qWaitFor([&] { return tabs()->count() > tabsBefore || messages.size() > messagesBefore; }, 20000);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        QTest::qWait(50);
    }

    QCheckedTabWidget* tabs() const { return ui->m_tabWidget_reg; }

    // The four views of study tab `tab` as drawn once the tab is shown and
    // the 3D view refined.
    std::vector<QImage> studyFrames(int tab)
    {
        tabs()->setCurrentIndex(tab);
        std::vector<QWidgetOpenGL*> views = {window->views3D()[tab], window->viewsAxial()[tab],
                                             window->viewsSagittal()[tab], window->viewsCoronal()[tab]};
        return frames(views, window->views3D()[tab]);
    }

    std::vector<QImage> frames(const std::vector<QWidgetOpenGL*>& views, QWidgetOpenGL3D* refining)
    {
        QTest::qWait(100);
        if (refining != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([refining] { return !refining->isRefinePending(); }, 10000));
        }
        std::vector<QImage> out;
        for (QWidgetOpenGL* view : views) {
            view->makeCurrent();
            view->updateGL();
            out.push_back(view->grabFrameBuffer().convertToFormat(QImage::Format_RGB32));
        }
        return out;
    }
};

// Root mean square of the grey difference of two frames of one size (255
// when their sizes differ).
double rmsDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = qGray(a.pixel(x, y)) - qGray(b.pixel(x, y));
            sum += d * d;
        }
    return std::sqrt(sum / (double(a.width()) * a.height()));
}

// How much a frame changes from column to column against from row to row,
// over the middle half (each way) of the part that is not background, away
// from the volume's edges and the overlay texts: above 1 for vertical bands
// (values rising along the screen's x), below 1 for horizontal ones.
double bandsAcrossOverAlong(const QImage& frame)
{
    int left = frame.width(), right = -1, top = frame.height(), bottom = -1;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qGray(frame.pixel(x, y)) >= 8 && qRed(frame.pixel(x, y)) == qBlue(frame.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right - left < 8 || bottom - top < 8)
        return 1;
    const int x0 = left + (right - left) / 4, x1 = right - (right - left) / 4;
    const int y0 = top + (bottom - top) / 4, y1 = bottom - (bottom - top) / 4;
    double across = 0, along = 0;
    for (int y = y0 + 1; y <= y1; ++y)
        for (int x = x0 + 1; x <= x1; ++x) {
            const int here = qGray(frame.pixel(x, y));
            across += std::abs(here - qGray(frame.pixel(x - 1, y)));
            along += std::abs(here - qGray(frame.pixel(x, y - 1)));
        }
    return (across + 1) / (along + 1);
}

const char* const kViewNames[4] = {"3D", "axial", "sagittal", "coronal"};

} // namespace

// In either order, each tab of a DICOM and a NIfTI study draws its own
// study: every view as that study's views draw it opened alone, and far
// from the other study's.
TEST(StudyPair, EachTabDrawsItsOwnStudyInEitherOrder)
{
    std::vector<QImage> alone[2];
    for (Kind kind : {Kind::Nifti, Kind::Dicom}) {
        PairWindow w;
        w.open(kind);
        ASSERT_EQ(w.tabs()->count(), 1) << w.messages.join("\n").toStdString();
        alone[int(kind)] = w.studyFrames(0);
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(rmsDifference(alone[0][i], alone[1][i]), 10) << kViewNames[i] << ": the studies look alike";

    for (const Kind first : {Kind::Nifti, Kind::Dicom}) {
        const Kind second = first == Kind::Nifti ? Kind::Dicom : Kind::Nifti;
        SCOPED_TRACE(first == Kind::Nifti ? "NIfTI, then DICOM" : "DICOM, then NIfTI");
        PairWindow w;
        w.open(first);
        w.open(second);
        ASSERT_EQ(w.tabs()->count(), 2) << w.messages.join("\n").toStdString();
        const tovikAcquisition* volumes[2] = {ModelAcquisitionSet::instance()->entries[0]->acquisition,
                                              ModelAcquisitionSet::instance()->entries[1]->acquisition};
        EXPECT_NE(volumes[0]->id, volumes[1]->id);
        const Kind kinds[2] = {first, second};
        for (int tab : {0, 1, 0}) {
            const std::vector<QImage> shown = w.studyFrames(tab);
            const std::vector<QImage>& own = alone[int(kinds[tab])];
            const std::vector<QImage>& other = alone[int(kinds[1 - tab])];
            for (int i = 0; i < 4; ++i) {
                const double toOwn = rmsDifference(shown[i], own[i]);
                const double toOther = rmsDifference(shown[i], other[i]);
                EXPECT_LT(toOwn, 3) << "tab " << tab << ", " << kViewNames[i];
                EXPECT_LT(toOwn * 4, toOther) << "tab " << tab << ", " << kViewNames[i];
            }
        }
    }
}

// A DICOM reference and a NIfTI floating study registered by the identity
// (a loaded matrix): the fused views show the reference's horizontal bands
// alone at 100 % and the floating study's vertical bands alone at 0 %.
TEST(StudyPair, RegTabShowsTheReferenceAloneAtFullAndTheFloatingStudyAloneAtZero)
{
    PairWindow w;
    w.open(Kind::Dicom);
    w.open(Kind::Nifti);
    ASSERT_EQ(w.tabs()->count(), 2) << w.messages.join("\n").toStdString();
    const QString matrix = w.dir.filePath("identity.txt");
    {
        QFile f(matrix);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n\n0\n\n0\n");
    }
    w.tabs()->setTabChecked(w.tabs()->widget(0), true);
    w.tabs()->setTabChecked(w.tabs()->widget(1), true);
    w.chosen = matrix;
    testing::internal::CaptureStdout();
    w.ui->m_pushButtonLoadRegister->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.tabs()->count(), 3) << w.messages.join("\n").toStdString();
    w.tabs()->setCurrentIndex(2);
    ASSERT_FALSE(w.window->viewsRegistrationAxial().isEmpty());
    std::vector<QWidgetOpenGL*> views
        = {w.window->viewsRegistrationAxial().last(), w.window->viewsRegistrationCoronal().last()};

    struct Case {
        int blend;
        bool referenceBands; // horizontal bands in the axial and coronal views
    };
    for (const Case c : {Case{100, true}, Case{0, false}, Case{100, true}}) {
        SCOPED_TRACE("blend " + std::to_string(c.blend));
        w.ui->m_horizontalSliderBlender->setValue(c.blend);
        const std::vector<QImage> shown = w.frames(views, nullptr);
        if (const QByteArray shots = qgetenv("TOVIK_SCREENSHOT_DIR"); !shots.isEmpty())
            for (std::size_t i = 0; i < shown.size(); ++i)
                shown[i].save(QDir(QString::fromLocal8Bit(shots))
                                  .filePath(QString("reg_blend%1_view%2.png").arg(c.blend).arg(i)));
        // Axial: screen x is the patient's x, screen y the patient's y. The
        // reference rises along y, the floating study along x.
        const double axial = bandsAcrossOverAlong(shown[0]);
        if (c.referenceBands)
            EXPECT_LT(axial, 0.25) << "the axial view is not the reference's alone";
        else
            EXPECT_GT(axial, 4.0) << "the axial view is not the floating study's alone";
        // Coronal: screen x is the patient's x; the floating study's bands
        // run down it, the reference is even along x.
        const double coronal = bandsAcrossOverAlong(shown[1]);
        if (c.referenceBands)
            EXPECT_LE(coronal, 1.0);
        else
            EXPECT_GT(coronal, 4.0);
    }
}
