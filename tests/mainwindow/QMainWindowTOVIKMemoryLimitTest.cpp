// The window's open actions under a memory limit that cannot hold the open:
// limit files make the process seem to lie in a control group of 400 MB of
// which all but a few MB are in use. The NIfTI button and Open Directory
// are driven as the user drives them; each refusal ends in the window's
// out-of-memory "Alert" with what the open needs and what there is room
// for, no tab is added, and a study opened before stays open.
#include "ModelAcquisitionSet.h"
#include "QMainWindowTOVIK.h"
#include "niftiTestFile.h"
#include "tovikDicomFixture.h"
#include "tovikLimitFiles.h"
#include "ui_QMainWindowTOVIK.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMB = std::uint64_t(1) << 20;

QMessageBox* visibleBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (box->isVisible())
                return box;
    return nullptr;
}

// "11.7 MB": bytes in MB to a tenth, as worked out here.
std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(kMB));
    return text;
}

} // namespace

TEST(MainWindowMemoryLimit, AnOpenTheLimitCannotHoldIsRefusedInTheOutOfMemoryAlertWithBothFigures)
{
    QTemporaryDir place;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(place.path());
    {
        QFile state(place.filePath("state_splash.txt"));
        state.open(QIODevice::WriteOnly);
        state.write("1\n1");
    }
    ModelAcquisitionSet::instance()->entries.clear();

    // A NIfTI volume of 160 x 128 x 100 voxels and a DICOM series of 40
    // slices of 96 x 80 pixels.
    const std::string nifti = place.filePath("head.nii").toStdString();
    {
        NiftiTestHeader h;
        h.setGrid(160, 128, 100);
        h.setSpacing(0.9f, 1.1f, 1.6f);
        h.datatype = 4;
        h.bitpix = 16;
        std::vector<unsigned char> voxels(std::size_t(2) * 160 * 128 * 100);
        for (std::size_t i = 0; i < voxels.size(); i += 2)
            voxels[i] = static_cast<unsigned char>(i / 2 % 200);
        writeNiftiFile(nifti, h, voxels);
    }
    const std::string series = place.filePath("series").toStdString();
    QDir().mkpath(QString::fromStdString(series));
    for (int k = 0; k < 40; ++k) {
        tovikDicomFixtureFile file;
        file.columns = 96;
        file.rows = 80;
        file.setSamples(std::vector<int>(96 * 80, 100 + k));
        file.setPixelSpacing(0.8, 0.7);
        file.setPosition(0, 0, 1.5 * k);
        file.setInstanceNumber(k + 1);
        writeDicomFixture(series + "/slice" + std::to_string(k) + ".dcm", file);
    }
    // 6 bytes a voxel (the volume, its equalised copy and its texture), or
    // 4 beside the tab's 64 MB of views once they have drawn.
    auto needs = [](std::uint64_t voxels) { return std::max(6 * voxels, 4 * voxels + 64 * kMB); };
    const std::uint64_t niftiNeeds = needs(160 * 128 * 100);
    const std::uint64_t seriesNeeds = needs(96 * 80 * 40);

    // 400 MB, all but 10 MB in use; then all but 1 MB.
    const tovikLimitFiles tight("window_tight", 400 * kMB, 390 * kMB, 8192 * kMB);
    const tovikLimitFiles tighter("window_tighter", 400 * kMB, 399 * kMB, 8192 * kMB);
    const tovikLimitFiles roomy("window_roomy", 4096 * kMB, 390 * kMB, 8192 * kMB);

    testing::internal::CaptureStdout();
    std::unique_ptr<QMainWindowTOVIK> window(new QMainWindowTOVIK);
    testing::internal::GetCapturedStdout();
    window->readSplashState();
    window->setFileChooser([&](const QString&, const QString&) { return QString::fromStdString(nifti); });
    window->setDirectoryChooser([&](const QString&, const QString&) { return QString::fromStdString(series); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Runs one open action; the box it leaves up, or null.
    auto open = [&](const char* slot) -> QMessageBox* {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        QMetaObject::invokeMethod(window.get(), slot);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !window->isImporting(); }, 120000));
        (void)QTest::qWaitFor([&]() { return visibleBox() != nullptr; }, 2000);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return visibleBox();
    };
    struct Case {
        const char* name;
        const char* slot;
        const tovikLimitFiles& limit;
        std::string path;
        std::uint64_t needed, room;
        int tabsAfter; // the study tabs: none before the NIfTI file opens
        QString status;
    };
    const Case cases[] = {
        {"NIfTI file", "on_m_button_nifti_clicked", tight, nifti, niftiNeeds, 10 * kMB, 0, "The file was not loaded "},
        {"DICOM folder beside an open study", "on_actionOpen_Files_triggered", tighter, series, seriesNeeds, 1 * kMB, 1,
         "The directory was not loaded "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tabsAfter == 1) {
            // A study opened first, with room for it.
            roomy.use();
            QMessageBox* none = open("on_m_button_nifti_clicked");
            EXPECT_EQ(none, nullptr) << (none ? none->text().toStdString() : "");
            ASSERT_EQ(window->form()->m_tabWidget_reg->count(), 1);
        }
        c.limit.use();
        QMessageBox* alert = open(c.slot);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), "Alert");
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        const std::string text = alert->text().toStdString();
        const std::string says = "There is not enough memory for opening " + c.path + ": it needs "
            + megabytes(c.needed) + " (at the peak of its open: the samples of ";
        EXPECT_EQ(text.rfind(says, 0), 0u) << text;
        EXPECT_NE(text.find("), and this process may take only " + megabytes(c.room)
                            + " more (the memory limit of its control group, 400.0 MB, less what the group uses)."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("The study was not opened; what was open before is kept as it was."), std::string::npos)
            << text;
        alert->accept();
        QTest::qWait(20);
        EXPECT_EQ(window->form()->m_tabWidget_reg->count(), c.tabsAfter);
        EXPECT_EQ(ModelAcquisitionSet::instance()->countStudies(), c.tabsAfter);
        EXPECT_EQ(window->statusLabel()->text(), c.status);
    }
    tovikStudyMemory::setSystemRoot("/");
    window->close();
    window.reset();
    QDir::setCurrent(previous);
}
