// A study's GL textures and memory go when the study does: twenty rounds of
// opening a study in the study model, showing its 3D and axial views in one
// lasting context group (as the main window's hidden context is), and
// closing it, end where the first round ended. And a window that goes
// closes its studies.
//
// Live textures are counted with glIsTexture over every name below a bound
// far above what the rounds make; memory is the process's resident size.
#include "ModelAcquisitionSet.h"
#include "QMainWindowTOVIK.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikGLStartup.h"
#include "tovikRampVolume.h"
#include "tovikTextureManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int countLiveTextures()
{
    int n = 0;
    for (GLuint name = 1; name < 8192; ++name)
        n += glIsTexture(name) == GL_TRUE;
    return n;
}

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

QGLFormat viewFormat()
{
    QGLFormat format;
    setGLFormat(format);
    return format;
}

// 128 x 112 x 96 samples of 0.9 x 1.1 x 2 mm: 2.75 MB a copy.
const std::uint16_t kDims[3] = {128, 112, 96};
const double kSpacing[3] = {0.9, 1.1, 2.0};
const long kVolumeBytes = 2L * kDims[0] * kDims[1] * kDims[2];

bool showAndPaint(QGLWidget& view)
{
    view.resize(160, 120);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    view.updateGL();
    return true;
}

} // namespace

TEST(StudyClose, TwentyRoundsOfOpenAndCloseLeaveTexturesAndMemoryFlat)
{
    const QGLFormat format = viewFormat();
    tovikContext shared(format, nullptr, nullptr, Qt::WindowFlags());
    ModelAcquisitionSet model;
    tovikTextureManager& textures = tovikTextureManager::instance();
    std::vector<int> liveTextures;
    std::vector<long> resident;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 20; ++round) {
        model.openStudy(tovikRampVolume(kDims, kSpacing, 300));
        ASSERT_EQ(model.entries.size(), 1u);
        ModelAcquisition* entry = model.entries.front();
        const tovikStudyId id = entry->acquisition->id;
        {
            // The window's views over the entry's renderers: 3D and axial.
            QWidgetOpenGL3D view3D(entry->renderers[0], format, nullptr, &shared, Qt::Window);
            QWidgetOpenGL2D axial(entry->renderers[3], format, nullptr, &shared, Qt::Window);
            ASSERT_TRUE(showAndPaint(view3D));
            ASSERT_TRUE(showAndPaint(axial));
            shared.makeCurrent();
            // Both were uploaded: the study is on the GPU.
            ASSERT_NE(textures.getVolumeTexture(id, 0), 0u) << "round " << round;
            ASSERT_FALSE(textures.isVolumePending(id, 0));
        }
        shared.makeCurrent();
        const GLuint volumeTexture = textures.getVolumeTexture(id, 0);
        const GLuint tableTexture = textures.getTransferFunctionTexture(id, 1);
        model.closeStudies();
        EXPECT_TRUE(model.entries.empty());
        EXPECT_FALSE(glIsTexture(volumeTexture)) << "round " << round;
        EXPECT_FALSE(glIsTexture(tableTexture)) << "round " << round;
        EXPECT_EQ(textures.getVolumeTexture(id, 0), 0u);
        EXPECT_EQ(textures.getVolumeCount(), 0u);
        EXPECT_EQ(textures.getTransferFunctionCount(), 0u);
        EXPECT_EQ(tovikControl::volumeData, nullptr);
        liveTextures.push_back(countLiveTextures());
        resident.push_back(residentBytes());
    }
    testing::internal::GetCapturedStdout();
    for (std::size_t k = 1; k < liveTextures.size(); ++k)
        EXPECT_EQ(liveTextures[k], liveTextures[0]) << "round " << k;
    // The first rounds fill the caches of the driver and the heap: several
    // MB, over more rounds the busier the machine (the renderer's threads
    // reach their share of the work later), and then no more. Over the
    // last ten rounds the size keeps within half a copy of the samples,
    // which rounds that each kept as little as a tenth of one would pass.
    const auto [low, high] = std::minmax_element(resident.begin() + 10, resident.end());
    EXPECT_LT(*high - *low, kVolumeBytes / 2) << ::testing::PrintToString(resident);
}

TEST(StudyClose, AWindowThatGoesClosesItsStudies)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ModelAcquisitionSet::instance()->entries.clear();
    tovikTextureManager& textures = tovikTextureManager::instance();
    const std::size_t volumesBefore = textures.getVolumeCount();
    const std::size_t tablesBefore = textures.getTransferFunctionCount();
    testing::internal::CaptureStdout();
    {
        QMainWindowTOVIK window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ModelAcquisitionSet::instance()->openStudy(tovikRampVolume(kDims, kSpacing, 300));
        ModelAcquisitionSet::instance()->openStudy(tovikRampVolume(kDims, kSpacing, 200));
        ASSERT_EQ(window.views3D().size(), 2);
        EXPECT_EQ(textures.getVolumeCount(), volumesBefore + 2);
        QTest::qWait(200);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ModelAcquisitionSet::instance()->entries.empty());
    EXPECT_EQ(textures.getVolumeCount(), volumesBefore);
    EXPECT_EQ(textures.getTransferFunctionCount(), tablesBefore);
    EXPECT_TRUE(tovikControl::allRenderers.empty());
    QDir::setCurrent(previous);
}
