// Fixed frames of both ray-cast renderers, for comparing a change of their
// set-up byte for byte: the study 3D view at several rotations, clips,
// thresholds, a cut plane, a zoom, a reduced target size, a crop between
// two layers and the cursor; the registration 3D view at blending 0, 50
// and 100 % under a loaded matrix, clipped, cropped and with the cursor.
// Both volumes have unequal dimensions and non-cubic voxels, and the
// tables are partly translucent, so every step of the ray loop shows.
//
// With TOVIK_FRAME_DIR set, every frame is written there as raw RGBA rows
// from the top (<case>.rgba, width x height x 4 bytes); running the test
// before and after a change and comparing the two folders with cmp shows
// any pixel the change moved. Without it the test checks that each frame
// draws the volume and that the cases differ from one another, so that
// the comparison covers what it names.
#include "tovikControl.h"
#include "tovikGlTestContext.h"
#include "tovikLayerSquare.h"
#include "tovikRayCastGeometry.h"
#include "tovikRegistrationTestStudy.h"
#include "tovikRender3D.h"
#include "tovikRender3DTestStudy.h"
#include "tovikRenderRegistration3D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {

using RayCastFrames = tovikGlTest;

const int kDims[3] = {40, 28, 20};
const double kSpacing[3] = {1.0, 1.5, 2.0};

// An ellipsoid whose value rises towards its centre, off the box's
// centre, in a faint background; 0 .. 1.
float blob(int x, int y, int z)
{
    const double dx = (x + 0.5 - 23.0) * kSpacing[0] / 15.0;
    const double dy = (y + 0.5 - 13.0) * kSpacing[1] / 16.0;
    const double dz = (z + 0.5 - 9.0) * kSpacing[2] / 14.0;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    return r < 1.0 ? static_cast<float>(0.35 + 0.6 * (1.0 - r)) : 0.04f;
}

// Colours that change along the table, transparent below entry 60 and
// translucent above it.
std::vector<unsigned char> rampTable(int shift)
{
    std::vector<unsigned char> t(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        t[i * 4 + 0] = static_cast<unsigned char>((i + shift) % 256);
        t[i * 4 + 1] = static_cast<unsigned char>(255 - i);
        t[i * 4 + 2] = static_cast<unsigned char>((3 * i + shift) % 256);
        t[i * 4 + 3] = static_cast<unsigned char>(i < 60 ? 0 : i / 2);
    }
    return t;
}

vmath::Quaternion<float> turn(float degrees, float x, float y, float z)
{
    const float h = static_cast<float>(degrees * M_PI / 360.0);
    const float n = std::sqrt(x * x + y * y + z * z);
    return vmath::Quaternion<float>(std::cos(h), std::sin(h) * x / n, std::sin(h) * y / n, std::sin(h) * z / n);
}

void setLayers(bool on)
{
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    if (on) {
        tovikControl::crLayerTriangles[0] = tovikLayerSquare(0.45f);
        tovikControl::crLayerTriangles[3] = tovikLayerSquare(-0.125f);
    }
    tovikControl::crDepth = on ? 3 : 0;
    tovikControl::cropActive = on;
}

void setCursor(bool on)
{
    tovikControl::cursorVisible = on;
    tovikControl::cursorPosition[0] = 0.1f;
    tovikControl::cursorPosition[1] = -0.2f;
    tovikControl::cursorPosition[2] = 0.05f;
}

// Frames by case name: written to TOVIK_FRAME_DIR when it is set, then
// checked.
class FrameSet {
public:
    void add(const std::string& name, int width, int height, std::vector<unsigned char> pixels)
    {
        const QString folder = qEnvironmentVariable("TOVIK_FRAME_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QFile file(folder + "/" + QString::fromStdString(name) + ".rgba");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<qint64>(pixels.size())),
                      static_cast<qint64>(pixels.size()));
        }
        EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4) << name;
        m_frames[name] = std::move(pixels);
    }
    // Every frame holds more than the background, and no two are alike.
    void expectDistinctPictures() const
    {
        for (auto a = m_frames.begin(); a != m_frames.end(); ++a) {
            std::map<std::uint32_t, int> colours;
            for (std::size_t i = 0; i + 4 <= a->second.size(); i += 4)
                ++colours[a->second[i] | a->second[i + 1] << 8 | a->second[i + 2] << 16];
            EXPECT_GT(colours.size(), 20u) << a->first;
            for (auto b = std::next(a); b != m_frames.end(); ++b)
                EXPECT_NE(a->second, b->second) << a->first << " and " << b->first;
        }
    }

private:
    std::map<std::string, std::vector<unsigned char>> m_frames;
};

std::vector<unsigned char> draw(tovikRenderRayCast& renderer, int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render();
    glFinish();
    return readPixelsTopDown(width, height);
}

} // namespace

TEST_F(RayCastFrames, StudyView)
{
    resetSharedState();
    Study study(kDims, kSpacing, blob, rampTable(0));
    std::vector<std::uint16_t> identity(65536);
    for (std::size_t i = 0; i < identity.size(); ++i)
        identity[i] = static_cast<std::uint16_t>(i);
    study.volume.equalizationTable = identity.data();
    study.volume.equalizationTableSize = 65536;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    FrameSet frames;
    struct Case {
        const char* name;
        vmath::Quaternion<float> rotation;
        float clip[6];
        int threshold;
        bool plane, layers, cursor;
        float zoom;
        int level, width, height;
    };
    const vmath::Quaternion<float> none(1, 0, 0, 0);
    const Case cases[] = {
        {"study-front", none, {-1, 1, -1, 1, 1, -1}, -1, false, false, false, 1.0f, 3, kView, kView},
        {"study-turned",
         turn(35, 0.3f, 1, 0.2f),
         {-1, 1, -1, 1, 1, -1},
         -1,
         false,
         false,
         false,
         1.0f,
         3,
         kView,
         kView},
        {"study-side-clipped",
         turn(90, 1, 0, 0),
         {-0.6f, 0.7f, -0.8f, 0.5f, 0.9f, -0.4f},
         -1,
         false,
         false,
         false,
         1.0f,
         3,
         kView,
         kView},
        {"study-threshold",
         turn(-25, 1, 1, 0),
         {-1, 1, -1, 1, 1, -1},
         45000,
         false,
         false,
         false,
         1.0f,
         3,
         kView,
         kView},
        {"study-plane", none, {-1, 1, -1, 1, 1, -1}, -1, true, false, false, 1.0f, 3, kView, kView},
        {"study-crop", turn(20, 0, 1, 0), {-1, 1, -1, 1, 1, -1}, -1, false, true, false, 1.0f, 3, kView, kView},
        {"study-cursor",
         turn(-30, 0, 1, 0.4f),
         {-0.9f, 0.8f, -1, 1, 1, -1},
         30000,
         false,
         false,
         true,
         1.3f,
         3,
         kView,
         kView},
        {"study-half-targets-wide",
         turn(50, 0.2f, 0.5f, 1),
         {-1, 1, -1, 1, 1, -1},
         -1,
         false,
         false,
         false,
         1.0f,
         2,
         kView,
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.resize(c.width, c.height);
        renderer.setFBOSize(c.level);
        renderer.setRotation(c.rotation);
        renderer.setZoom(c.zoom);
        renderer.setPan(c.zoom != 1.0f ? 0.1f : 0.0f, 0.0f, 0.0f);
        renderer.setClippingValues(c.clip[0], c.clip[1], c.clip[2], c.clip[3], c.clip[4], c.clip[5]);
        renderer.thresholdEnabled = c.threshold >= 0;
        renderer.setThreshold(c.threshold >= 0 ? c.threshold : 0);
        tovikControl::markPointsMode = c.plane;
        tovikControl::clippingPlaneNormal = vmath::Vector3f(0.3f, 0.2f, 0.93f);
        tovikControl::clippingPlanePoint = vmath::Vector3f(0.05f, 0.0f, 0.1f);
        setLayers(c.layers);
        setCursor(c.cursor);
        frames.add(c.name, c.width, c.height, draw(renderer, c.width, c.height));
    }
    setLayers(false);
    setCursor(false);
    resetSharedState();
    frames.expectDistinctPictures();
}

TEST_F(RayCastFrames, RegistrationView)
{
    resetSharedState();
    resetRegistrationState();
    auto samples = [](int x, int y, int z) { return static_cast<std::uint16_t>(blob(x, y, z) * 65535.0f + 0.5f); };
    auto shifted = [](int x, int y, int z) {
        return static_cast<std::uint16_t>(blob(x + 4, y, z < 18 ? z + 2 : z) * 65535.0f + 0.5f);
    };
    RegistrationStudy reference(kDims, kSpacing, samples, {0, 0, 0});
    RegistrationStudy floating(kDims, kSpacing, shifted, {0, 0, 0});
    for (RegistrationStudy* s : {&reference, &floating}) {
        s->table = rampTable(s == &reference ? 0 : 90);
        tovikTextureManager::instance().setTransferFunctionData(s->volume.id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                s->table.data(), 1);
    }
    tovikControl::registrationMatrixLoaded = true;
    vmath::Matrix4f matrix; // row-major, reference voxel -> floating voxel
    matrix.data[3] = -4.0f;
    matrix.data[11] = 2.0f;
    tovikControl::registrationMatrix = matrix;
    tovikRenderRegistration3D renderer;
    renderer.setAcquisitions(&reference.volume, &floating.volume);
    renderer.initialize();
    renderer.getTextRenderer()->setText("", 0);
    // The view follows the shared rotation, as a view that is not turned by
    // the user does.
    tovikControl::rotationOwnerView = -1;
    FrameSet frames;
    struct Case {
        const char* name;
        vmath::Quaternion<float> rotation;
        float blending;
        float clip[6];
        bool layers, cursor;
        int width, height;
    };
    const vmath::Quaternion<float> none(1, 0, 0, 0);
    const Case cases[] = {
        {"registration-0", turn(30, 0.2f, 1, 0), 0.0f, {-1, 1, -1, 1, 1, -1}, false, false, kView, kView},
        {"registration-50", turn(30, 0.2f, 1, 0), 0.5f, {-1, 1, -1, 1, 1, -1}, false, false, kView, kView},
        {"registration-100", turn(30, 0.2f, 1, 0), 1.0f, {-1, 1, -1, 1, 1, -1}, false, false, kView, kView},
        {"registration-clipped",
         turn(-60, 1, 0.3f, 0),
         0.5f,
         {-0.7f, 0.6f, -0.5f, 0.9f, 0.8f, -0.6f},
         false,
         false,
         kView,
         kView},
        {"registration-crop", none, 0.5f, {-1, 1, -1, 1, 1, -1}, true, false, kView, kView},
        {"registration-cursor-wide", turn(40, 0, 1, 0.3f), 0.25f, {-1, 1, -1, 1, 1, -1}, false, true, kView, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.resize(c.width, c.height);
        tovikControl::viewRotationCurrent = tovikRayCastGeometry::rotationOfQuaternion(c.rotation);
        renderer.setBlendingFactor(c.blending);
        renderer.setClippingValues(c.clip[0], c.clip[1], c.clip[2], c.clip[3], c.clip[4], c.clip[5]);
        setLayers(c.layers);
        setCursor(c.cursor);
        frames.add(c.name, c.width, c.height, draw(renderer, c.width, c.height));
    }
    setLayers(false);
    setCursor(false);
    resetRegistrationState();
    resetSharedState();
    frames.expectDistinctPictures();
}
