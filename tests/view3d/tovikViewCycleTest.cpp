// GPU memory over the life of views: a 3D and a 2D view made and destroyed
// again and again over one study leave nothing behind once the first round
// has uploaded the study's textures and linked the context group's
// programs; the textures go when the study does.
//
// Live objects are counted in the hidden shared context with glIs* over
// every name below a bound far above what the rounds make.

#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikGlTestView.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikRender3DTestStudy.h"
#include "tovikShaderProgramCache.h"
#include "tovikTextureManager.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

struct LiveNames {
    int textures = 0, buffers = 0, programs = 0, shaders = 0;
    bool operator==(const LiveNames& o) const
    {
        return textures == o.textures && buffers == o.buffers && programs == o.programs && shaders == o.shaders;
    }
};

std::ostream& operator<<(std::ostream& out, const LiveNames& n)
{
    return out << n.textures << " textures, " << n.buffers << " buffers, " << n.programs << " programs, " << n.shaders
               << " shaders";
}

LiveNames countLiveNames()
{
    const GLuint kBound = 8192;
    LiveNames n;
    for (GLuint name = 1; name < kBound; ++name) {
        n.textures += glIsTexture(name) == GL_TRUE;
        n.buffers += glIsBuffer(name) == GL_TRUE;
        n.programs += glIsProgram(name) == GL_TRUE;
        n.shaders += glIsShader(name) == GL_TRUE;
    }
    return n;
}

// A frame of the view, rows from the top.
std::vector<unsigned char> frameOf(QGLWidget& view)
{
    view.updateGL();
    view.makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return readPixelsTopDown(view.width(), view.height());
}

// Every RGBA pixel the same.
bool isUniform(const std::vector<unsigned char>& rgba)
{
    for (std::size_t i = 4; i < rgba.size(); ++i)
        if (rgba[i] != rgba[i % 4])
            return false;
    return true;
}

bool showView(QGLWidget& view)
{
    view.resize(kView, kView);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

} // namespace

TEST(ViewCycle, ViewsMadeAndDestroyedOverOneStudyLeaveNothingBehind)
{
    resetSharedState();
    CubeStudy study;
    const tovikStudyId id = study.volume.id;
    tovikContext shared(tovikTestFormat(), nullptr, nullptr, Qt::WindowFlags());
    std::vector<LiveNames> rounds;
    std::vector<unsigned char> first3D, first2D;
    GLuint volumeTexture = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 5; ++round) {
        {
            // As the study model makes them: fresh renderers of the study,
            // the views on them sharing the hidden context. The views go
            // first, as the window's do; the renderers after them, with no
            // context current.
            tovikRender3D renderer3D;
            tovikRender2D renderer2D;
            renderer3D.setAcquisition(&study.volume);
            renderer2D.setType(4);
            renderer2D.setPlane(0);
            renderer2D.setAcquisition(&study.volume);
            auto view3D
                = std::make_unique<QWidgetOpenGL3D>(&renderer3D, tovikTestFormat(), nullptr, &shared, Qt::Window);
            auto view2D
                = std::make_unique<QWidgetOpenGL2D>(&renderer2D, tovikTestFormat(), nullptr, &shared, Qt::Window);
            ASSERT_TRUE(showView(*view3D));
            ASSERT_TRUE(showView(*view2D));
            const std::vector<unsigned char> frame3D = frameOf(*view3D), frame2D = frameOf(*view2D);
            if (round == 0) {
                first3D = frame3D;
                first2D = frame2D;
                volumeTexture = tovikTextureManager::instance().getVolumeTexture(id, 0);
            }
            EXPECT_EQ(frame3D, first3D) << "round " << round;
            EXPECT_EQ(frame2D, first2D) << "round " << round;
            view3D.reset();
            view2D.reset();
        }
        shared.makeCurrent();
        rounds.push_back(countLiveNames());
    }
    testing::internal::GetCapturedStdout();
    ASSERT_NE(volumeTexture, 0u);
    // The frames compared show the study, not only the background.
    EXPECT_FALSE(isUniform(first3D));
    EXPECT_FALSE(isUniform(first2D));
    for (std::size_t k = 1; k < rounds.size(); ++k)
        EXPECT_EQ(rounds[k], rounds[0]) << "round " << k;
    // What is left is the study's volume and transfer-function textures,
    // which go with it, and the programs the views linked once for the
    // context group (with their stages) and the glyph atlas, which stay
    // with the group.
    EXPECT_TRUE(glIsTexture(volumeTexture));
    EXPECT_EQ(rounds[0].textures, 3);
    EXPECT_EQ(rounds[0].buffers, 0) << rounds[0];
    EXPECT_EQ(rounds[0].programs, tovikShaderProgramCache::programCount()) << rounds[0];
    tovikTextureManager::instance().removeTextures(id);
    EXPECT_FALSE(glIsTexture(volumeTexture));
    LiveNames groupOnly = rounds[0];
    groupOnly.textures = 1;
    EXPECT_EQ(countLiveNames(), groupOnly);
    EXPECT_EQ(tovikTextureManager::instance().getVolumeTexture(id, 0), 0u);
    EXPECT_EQ(tovikTextureManager::instance().getTransferFunctionTexture(id, 1), 0u);
}
