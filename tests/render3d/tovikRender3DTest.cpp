// The 3D renderer drawn under Xvfb: a bright cube off-centre in a dark box
// shows where the projection puts it, in the transfer function's colour;
// the clipping box, the cutting plane and the noise threshold hide what
// they should; the frame buffers and read-backs follow the window; the
// frame's overlays, the fast reformatting slab and MPR smoothing are drawn
// where and as the fixture says.
#include "tovikRender3DTestStudy.h"

#include "tovikControl.h"
#include "tovikFrameBufferObject.h"
#include "tovikHalfMesh.h"
#include "tovikGlTestContext.h"
#include "tovikRender3D.h"
#include "tovikShaderProgram.h"
#include "tovikSharedDepthBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {
using Pixels = std::vector<unsigned char>;

const unsigned char* at(const Pixels& p, int column, int rowFromTop, int width = kView)
{
    return &p[(static_cast<size_t>(rowFromTop) * width + column) * 4];
}

// The colour of a pixel is c within 2 grey levels.
::testing::AssertionResult hasColour(const Pixels& p, int column, int rowFromTop, const Rgb& c)
{
    const unsigned char* q = at(p, column, rowFromTop);
    for (int k = 0; k < 3; ++k)
        if (std::abs(q[k] - c[k]) > 2)
            return ::testing::AssertionFailure()
                << "pixel (" << column << ", " << rowFromTop << ") is (" << int(q[0]) << ", " << int(q[1]) << ", "
                << int(q[2]) << "), expected (" << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]) << ")";
    return ::testing::AssertionSuccess();
}

// Pixels of the view (columns from the left, rows from the top) whose
// colour is c, as a bounding rectangle: left, top, right, bottom; all -1
// when none.
std::array<int, 4> boundsOf(const Pixels& p, const Rgb& c)
{
    std::array<int, 4> b = {-1, -1, -1, -1};
    for (int r = 0; r < kView; ++r)
        for (int x = 0; x < kView; ++x)
            if (hasColour(p, x, r, c)) {
                if (b[0] < 0) {
                    b = {x, r, x, r};
                } else {
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], r);
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], r);
                }
            }
    return b;
}

int countOf(const Pixels& p, const Rgb& c)
{
    int n = 0;
    for (int r = 0; r < kView; ++r)
        for (int x = 0; x < kView; ++x)
            n += hasColour(p, x, r, c) ? 1 : 0;
    return n;
}

using Render3D = tovikGlTest;
}

// Identity view: voxel i of an axis covers pixels 2i and 2i + 1 of a
// 64-pixel view of a 32-voxel cube (rows: y grows upwards on screen).
TEST_F(Render3D, CubeShowsWhereTheProjectionPutsItInItsColour)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    const Pixels p = drawFrame(renderer);

    const std::array<int, 4> expected
        = {2 * kCubeLo[0], kView - 1 - (2 * kCubeHi[1] + 1), 2 * kCubeHi[0] + 1, kView - 1 - 2 * kCubeLo[1]};
    EXPECT_EQ(boundsOf(p, kCubeColour), expected);
    EXPECT_EQ(countOf(p, kCubeColour), (expected[2] - expected[0] + 1) * (expected[3] - expected[1] + 1));
    // The dark box around it is transparent: its rays show the background.
    EXPECT_TRUE(hasColour(p, 4, 4, kGreyRgb));
    EXPECT_TRUE(hasColour(p, 60, 60, kGreyRgb));

    // Turned by 90 degrees about y, screen x runs along the volume's z.
    renderer.setRotation(vmath::Quaternion<float>(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f));
    const Pixels turned = drawFrame(renderer);
    const std::array<int, 4> b = boundsOf(turned, kCubeColour);
    EXPECT_EQ(b[0], 2 * kCubeLo[2]);
    EXPECT_EQ(b[2], 2 * kCubeHi[2] + 1);
    EXPECT_EQ(b[1], expected[1]);
    EXPECT_EQ(b[3], expected[3]);
}

// A study whose volume is not in the texture manager yet draws its plain
// background: no ray cast through an empty texture, even with a table that
// makes every sample opaque; once the volume is described the same
// renderer casts it.
TEST_F(Render3D, StudyWithoutItsVolumeTextureDrawsThePlainBackground)
{
    resetSharedState();
    const short id = 731;
    tovikTextureManager& textures = tovikTextureManager::instance();
    textures.removeTextures(id);
    tovikAcquisition volume;
    volume.id = id;
    const int d[3] = {24, 16, 12};
    const double s[3] = {1.0, 1.5, 2.5};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume.setDimensions(i, static_cast<std::uint16_t>(d[i]));
        volume.setPixelSpacing(i, s[i]);
    }
    volume.setBitsAllocated(16);
    std::vector<unsigned char> opaque(256 * 4, 255);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            opaque[i * 4 + k] = static_cast<unsigned char>(kCubeColour[k]);
    textures.setTransferFunctionData(id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE, opaque.data(), 1);
    tovikRender3D renderer;
    startRenderer(renderer, volume);
    const Pixels waiting = drawFrame(renderer);
    EXPECT_EQ(countOf(waiting, kGreyRgb), kView * kView);
    EXPECT_EQ(renderer.getRaycastFBO(), nullptr);

    const std::size_t n = std::size_t(d[0]) * d[1] * d[2];
    textures.setVolumeData(id, GL_R16, d[0], d[1], d[2], GL_RED, GL_UNSIGNED_SHORT, new unsigned short[n](), 0);
    const Pixels ready = drawFrame(renderer);
    // The box, 24 x 24 x 30 mm scaled to its longest side, covers four
    // fifths of the view's width and height head-on, in the table's colour.
    EXPECT_TRUE(hasColour(ready, kView / 2, kView / 2, kCubeColour));
    const double side = 0.8 * kView;
    EXPECT_NEAR(countOf(ready, kCubeColour), side * side, 4 * side);
    textures.removeTextures(id);
}

// The clipping box hides what lies outside it: with the right bound at the
// middle, only the cube's columns left of the middle stay, and the cut-off
// side shows the background.
TEST_F(Render3D, ClippingBoxHidesWhatLiesOutside)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    // Cube x voxels 20 .. 27 (columns 40 .. 55): bound at voxel 24 (x = 0.5).
    renderer.setClippingValues(-1.0f, 0.5f, -1.0f, 1.0f, 1.0f, -1.0f);
    const Pixels p = drawFrame(renderer);
    const std::array<int, 4> b = boundsOf(p, kCubeColour);
    EXPECT_EQ(b[0], 40);
    EXPECT_EQ(b[2], 47);
    EXPECT_TRUE(hasColour(p, 52, 48, kGreyRgb));
    // The bounds are in cube coordinates, whatever the aspect.
    EXPECT_FLOAT_EQ(renderer.getClippingBox().xRight, 0.5f);

    // With the cursor shown (and no synchronisation) the box is the whole
    // cube, whatever the sliders say.
    tovikControl::cursorVisible = true;
    const Pixels whole = drawFrame(renderer);
    EXPECT_EQ(boundsOf(whole, kCubeColour)[2], 55);
    // Synchronised with the coronal view, it keeps y from the cursor up:
    // cursor at y = -0.25 (voxel 12), above the cube.
    tovikControl::synchronizeWithClipping = true;
    tovikControl::focusedViewIndex = 3;
    tovikControl::cursorPosition[0] = tovikControl::cursorPosition[2] = 0.0f;
    tovikControl::cursorPosition[1] = -0.25f;
    EXPECT_EQ(countOf(drawFrame(renderer), kCubeColour), 0);
    tovikControl::cursorPosition[1] = -0.5f; // voxel 8: the upper half of the cube stays
    const std::array<int, 4> upper = boundsOf(drawFrame(renderer), kCubeColour);
    EXPECT_EQ(upper[1], kView - 1 - (2 * kCubeHi[1] + 1));
    EXPECT_EQ(upper[3], kView - 1 - 16);
    resetSharedState();
}

// The cutting plane (mark-points mode, the view along its normal) shows the
// volume's section at the plane: the cube's square where the plane passes
// through it, the dark box's colour around it; nothing of the cube when
// the plane passes beside it, on either side.
TEST_F(Render3D, CuttingPlaneShowsTheSectionAtThePlane)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    tovikControl::markPointsMode = true;
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0, 0, 1);
    // Cube z voxels 12 .. 19: z from -0.25 to 0.25.
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0.1f);
    const Pixels through = drawFrame(renderer);
    const std::array<int, 4> expected
        = {2 * kCubeLo[0], kView - 1 - (2 * kCubeHi[1] + 1), 2 * kCubeHi[0] + 1, kView - 1 - 2 * kCubeLo[1]};
    EXPECT_EQ(boundsOf(through, kCubeColour), expected);
    // The dark box's section: its transfer-function colour, opaque black.
    EXPECT_TRUE(hasColour(through, 4, 4, kBlack));
    const vmath::Vector4f plane = renderer.getClippingPlane();
    EXPECT_FLOAT_EQ(plane.z, 1.0f);
    EXPECT_FLOAT_EQ(plane.w, -0.55f);

    for (float z : {0.5f, -0.5f}) {
        tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, z);
        const Pixels beside = drawFrame(renderer);
        EXPECT_EQ(countOf(beside, kCubeColour), 0) << z;
        EXPECT_TRUE(hasColour(beside, 32, 32, kBlack)) << z;
    }
    // Looking along x at the plane x = 0.5 (voxel 24, inside the cube):
    // screen x runs along the volume's y and screen y along its z.
    tovikControl::clippingPlaneNormal = vmath::Vector3f(1, 0, 0);
    tovikControl::clippingPlanePoint = vmath::Vector3f(0.5f, 0, 0);
    const std::array<int, 4> side = boundsOf(drawFrame(renderer), kCubeColour);
    EXPECT_EQ(side[0], 2 * kCubeLo[1]);
    EXPECT_EQ(side[2], 2 * kCubeHi[1] + 1);
    EXPECT_EQ(side[1], kView - 1 - (2 * kCubeHi[2] + 1));
    EXPECT_EQ(side[3], kView - 1 - 2 * kCubeLo[2]);
    resetSharedState();
}

// On a non-cubic volume the ray cast cuts where the plane is in the view's
// (scaled) coordinates: a volume half as deep shows its section at the
// plane's physical depth.
TEST_F(Render3D, CuttingPlaneFollowsTheAspectOfTheVolume)
{
    resetSharedState();
    const int d[3] = {kSide, kSide, kSide};
    const double s[3] = {1.0, 1.0, 0.5};
    // Bright where z >= 24: texture z from 0.75, scaled cube z from 0.25.
    Study study(
        d, s, [](int, int, int z) { return z >= 24 ? 0.9f : 0.05f; }, stepTable());
    tovikRender3D renderer;
    startRenderer(renderer, study);
    EXPECT_FLOAT_EQ(renderer.getScaleFactors().z, 0.5f);
    tovikControl::markPointsMode = true;
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0, 0, 1);
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0.3f); // inside the bright slab
    EXPECT_EQ(countOf(drawFrame(renderer), kCubeColour), kView * kView);
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0.2f); // below it
    EXPECT_EQ(countOf(drawFrame(renderer), kCubeColour), 0);
    resetSharedState();
}

// The noise threshold hides samples below it until the first sample at or
// above it: a dim slab in front of the bright cube is seen without a
// threshold and skipped with one.
TEST_F(Render3D, NoiseThresholdHidesSamplesBelowIt)
{
    resetSharedState();
    const int d[3] = {kSide, kSide, kSide};
    const double s[3] = {1.0, 1.0, 1.0};
    // Nearer the viewer (higher z) than the cube: the dim slab (0.3).
    Study study(
        d, s, [](int x, int y, int z) { return insideCube(x, y, z) ? 0.9f
                                            : (z >= 24 && z < 28)  ? 0.3f
                                                                   : 0.0f; },
        [] {
            std::vector<unsigned char> t = stepTable();
            for (int i = 51; i < 128; ++i) { // 0.2 .. 0.5: opaque green
                t[i * 4 + 0] = 0;
                t[i * 4 + 1] = 255;
                t[i * 4 + 2] = 0;
                t[i * 4 + 3] = 255;
            }
            return t;
        }());
    std::vector<std::uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<std::uint16_t>(i);
    study.volume.equalizationTable = table.data();
    study.volume.equalizationTableSize = 65536;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    const Rgb green = {0, 255, 0};
    EXPECT_TRUE(hasColour(drawFrame(renderer), 48, 48, green));

    renderer.setThreshold(39321); // 0.6
    EXPECT_EQ(study.volume.getNoiseThreshold(), 39321);
    EXPECT_EQ(renderer.getThresholdLevel(), 39321);
    const Pixels p = drawFrame(renderer);
    EXPECT_EQ(countOf(p, green), 0);
    EXPECT_TRUE(hasColour(p, 48, 48, kCubeColour));
    // Outside the cube nothing reaches the threshold: background.
    EXPECT_TRUE(hasColour(p, 10, 10, kGreyRgb));
    // A level past the end of the table takes its last entry.
    renderer.setThreshold(70000);
    EXPECT_FLOAT_EQ(renderer.getNoiseThreshold(), 1.0f);
}

// Each sample of a uniform medium weighs the colour so far by the opacity
// left and adds its own, its opacity that of its step's length (the
// table's is per half millimetre): the pixel's grey follows the samples
// the ray took, the steps setting (index x 100, Auto twice the ray length
// in voxels) and the 50 samples of a held clipping slider with low steps
// enabled, while the opacity per millimetre stays.
TEST_F(Render3D, TheStepsSettingAndTheLowStepsRuleSetTheSamplesNotTheOpacity)
{
    resetSharedState();
    const int d[3] = {kSide, kSide, kSide};
    const double s[3] = {1.0, 1.0, 1.0};
    std::vector<unsigned char> table(256 * 4);
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k)
            table[i * 4 + k] = 16;
        table[i * 4 + 3] = 1;
    }
    Study study(
        d, s, [](int, int, int) { return 0.5f; }, table);
    tovikRender3D renderer;
    startRenderer(renderer, study);
    // colour = (1 - alpha) colour + c, alpha = a (1 - alpha) + alpha per
    // sample, from nothing, where a is the table's opacity (of half a
    // millimetre) over the step: 1 - (1 - c.a)^(step / 0.5 mm), the 32 mm
    // ray in n steps.
    auto greyAfter = [](int n) {
        const double a = 1.0 - std::pow(1.0 - 1.0 / 255.0, (double(kSide) / n) / 0.5);
        double colour = 0.0, alpha = 0.0;
        for (int k = 0; k < n && alpha < 0.99; ++k) {
            colour = (1.0 - alpha) * colour + 16.0 / 255.0;
            alpha = a * (1.0 - alpha) + alpha;
        }
        return 255.0 * std::min(colour, 1.0);
    };
    // The opacity is per millimetre: the count changes the frame by a few
    // levels only, where the colours add up.
    EXPECT_LT(std::abs(greyAfter(64) - greyAfter(500)), 8.0);
    // The head-on ray through the middle crosses the kSide slices.
    struct Case {
        int steps;
        bool lowStepsEnabled, sliderHeld;
        int samples;
    } cases[] = {
        {0, false, false, 2 * kSide}, {1, false, false, 100}, {2, false, false, 200}, {5, false, false, 500},
        {5, true, false, 500},        {5, false, true, 500},  {5, true, true, 50},    {0, true, true, 50},
    };
    for (const Case& c : cases) {
        renderer.setSteps(c.steps);
        renderer.fixedLowStepsEnabled = c.lowStepsEnabled;
        if (c.sliderHeld)
            renderer.setFixedLowSteps();
        else
            renderer.unsetFixedLowSteps();
        const double grey = at(drawFrame(renderer), 32, 32)[0];
        EXPECT_NEAR(grey, greyAfter(c.samples), 3.0)
            << "steps " << c.steps << ", low steps " << c.lowStepsEnabled << ", slider held " << c.sliderHeld;
    }
    renderer.unsetFixedLowSteps();
    renderer.fixedLowStepsEnabled = false;
}

// A ray whose first composited sample is its only one ends grey.
TEST_F(Render3D, TheLoneSampleEndsGrey)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    // Box cut to one voxel's depth inside the cube and 1 sample a ray: the
    // only sample is composited, but nothing was accumulated before it.
    renderer.setSteps(0);
    EXPECT_EQ(countOf(drawFrame(renderer), kCubeColour), 256);
    renderer.setClippingValues(-1, 1, -1, 1, 0.0f, -0.01f);
    EXPECT_TRUE(hasColour(drawFrame(renderer), 48, 48, kGreyRgb));
}

// initialize makes no frame buffers: a frame before the first resize
// makes them at 400 x 400, a resize at the window's size; no read-back
// array is made before a pass reads into it, and a resize lets go of the
// painting's; a size whose pixel count does not fit 32 bits is refused
// before anything is rebuilt.
TEST_F(Render3D, FrameBuffersAndReadBacksFollowTheWindow)
{
    resetSharedState();
    CubeStudy study;
    const std::size_t shared = tovikSharedDepthBuffers::capacity();
    tovikRender3D first, second;
    first.setAcquisition(&study.volume);
    first.initialize();
    EXPECT_EQ(first.getFrameWidth(), 400);
    EXPECT_TRUE(first.getPaintDepth().empty());
    EXPECT_EQ(first.getRaycastFBO(), nullptr);
    first.render();
    ASSERT_NE(first.getRaycastFBO(), nullptr);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, first.getRaycastFBO()->getColorTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 400);

    // A resize before initialize initialises first; the targets are made
    // at the new size by the first frame after it.
    second.setAcquisition(&study.volume);
    second.resize(700, 500);
    EXPECT_TRUE(second.isInitialized());
    EXPECT_EQ(second.getRaycastFBO(), nullptr);
    second.render();
    ASSERT_NE(second.getRaycastFBO(), nullptr);
    glBindTexture(GL_TEXTURE_2D, second.getRaycastFBO()->getColorTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 700);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Frames without surfaces or painting read nothing back.
    EXPECT_TRUE(second.getPaintDepth().empty());
    EXPECT_EQ(tovikSharedDepthBuffers::capacity(), shared);

    // The painting's pass reads the window's depth into an array of its
    // size, published for the painted region; a resize withdraws it.
    second.renderSurfaceDepth();
    EXPECT_EQ(second.getPaintDepth().size(), 350000u);
    EXPECT_EQ(tovikControl::paintDepthBuffer, second.getPaintDepth().data());
    second.resize(40, 30);
    EXPECT_TRUE(second.getPaintDepth().empty());
    EXPECT_EQ(tovikControl::paintDepthBuffer, nullptr);

    first.resize(40, 30);
    EXPECT_THROW(first.resize(70000, 70000), std::bad_array_new_length);
    EXPECT_EQ(first.getFrameWidth(), 40);
}

// A renderer of a volume whose textures were never queued draws the plain
// background (no ray cast through unbound textures, which read as opaque
// black), and one with no volume draws nothing at all.
TEST_F(Render3D, MissingTexturesAndVolume)
{
    resetSharedState();
    tovikAcquisition bare;
    for (std::uint16_t i = 0; i < 3; ++i) {
        bare.setDimensions(i, 8);
        bare.setPixelSpacing(i, 1.0);
    }
    tovikRender3D renderer;
    renderer.setAcquisition(&bare);
    renderer.initialize();
    renderer.resize(kView, kView);
    renderer.getTextRenderer()->setText("", 0);
    renderer.setZoom(0.5f);
    const Pixels p = drawFrame(renderer);
    EXPECT_EQ(countOf(p, kBlack), 0);
    EXPECT_EQ(countOf(p, kGreyRgb), kView * kView);

    tovikRender3D empty;
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const Pixels untouched = drawFrame(empty);
    EXPECT_TRUE(hasColour(untouched, 32, 32, Rgb{255, 0, 0}));
    EXPECT_FALSE(empty.isInitialized());
}

// Under a registration: the reference study draws with unit scale factors,
// its box mapped through the registration and clamped to the cube; the
// shared view state replaces its own when another view wrote it; the
// floating study publishes its box, which the reference study takes.
TEST_F(Render3D, RegistrationReferenceTakesTheSharedStateAndTheMappedBox)
{
    resetSharedState();
    const int d[3] = {kSide, kSide, kSide};
    const double s[3] = {1.0, 1.0, 0.5};
    Study study(
        d, s, [](int x, int y, int z) { return insideCube(x, y, z) ? 0.9f : 0.05f; }, stepTable());
    tovikRender3D renderer;
    startRenderer(renderer, study);
    tovikControl::registrationDone = true;
    tovikControl::referenceAcquisitionId = study.volume.id;
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(renderer.getId() + 1);
    tovikControl::viewRotationCurrent = vmath::Matrix4f();
    tovikControl::viewRotationAccumulated = vmath::Matrix4f();
    tovikControl::viewRotationMatrix = vmath::Matrix4f();
    tovikControl::projectionMatrix3D = vmath::Matrix4f();
    // The registration's inverse map halves the box: it spans -0.5 .. 0.5,
    // and so do its texture coordinates (0.25 .. 0.75).
    tovikControl::modelViewMatrix3D = vmath::Matrix4f();
    tovikControl::modelViewMatrix3D.setScale(0.5f);
    renderer.setRotation(vmath::Quaternion<float>(0.0f, 1.0f, 0.0f, 0.0f)); // replaced by the shared rotation
    // The floating study's box: the whole cube.
    tovikControl::cursorPoint3 = vmath::Vector3f(0, 0, 0);
    tovikControl::cursorPoint2 = vmath::Vector3f(1, 1, 1);
    tovikControl::sliceTexScale[0] = tovikControl::sliceTexScale[1] = tovikControl::sliceTexScale[2] = 1.0f;
    renderer.setClippingValues(0, 0, 0, 0, 0, 0);
    const Pixels p = drawFrame(renderer);
    EXPECT_EQ(renderer.getScaleFactors(), vmath::Vector4f(1, 1, 1, 1));
    EXPECT_EQ(tovikControl::aspectScale, vmath::Vector3f(1, 1, 1));
    // Cube x texture 0.625 .. 0.875 and y 0.125 .. 0.375 inside the box's
    // 0.25 .. 0.75: x 0.625 .. 0.75, y 0.25 .. 0.375, drawn where those
    // positions are (no aspect under the reference's unit scale).
    EXPECT_EQ(boundsOf(p, kCubeColour), (std::array<int, 4>{40, 40, 47, 47}));
    EXPECT_TRUE(hasColour(p, 8, 32, kGreyRgb));

    // The other study publishes its box in texture coordinates; the
    // reference study takes it back, times the slice scale.
    tovikControl::referenceAcquisitionId = tovikStudyId(study.volume.id + 1);
    renderer.setClippingValues(-0.5f, 0.5f, -1.0f, 0.0f, 1.0f, -1.0f);
    EXPECT_EQ(tovikControl::cursorPoint3, vmath::Vector3f(0.25f, 0.0f, 1.0f));
    EXPECT_EQ(tovikControl::cursorPoint2, vmath::Vector3f(0.75f, 0.5f, 0.0f));
    tovikControl::referenceAcquisitionId = study.volume.id;
    renderer.setClippingValues(-1, 1, -1, 1, 1, -1);
    EXPECT_FLOAT_EQ(renderer.getClippingBox().xLeft, -0.5f);
    EXPECT_FLOAT_EQ(renderer.getClippingBox().yTop, 0.0f);
    EXPECT_EQ(tovikControl::cursorPoint1, vmath::Vector3f(0.25f, 0.0f, 1.0f));
    resetSharedState();
}

// ---------------------------------------------------------------- steps and queries beside the frame

namespace {
// A plain frame with `draw` drawn over it, read back.
Pixels frameAndThen(tovikRender3D& renderer, const std::function<void()>& draw)
{
    drawFrame(renderer);
    draw();
    glFinish();
    return readPixelsTopDown(kView, kView);
}
} // namespace

// The current reformatting mesh in blue over a plain frame; none draws
// nothing. The cursor at the shared position is the cursor the frame
// draws there.
TEST_F(Render3D, CurrentMeshAndTheCursorAtTheSharedPosition)
{
    resetSharedState();
    ClearCubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    auto over = [&renderer](const std::function<void()>& draw) { return frameAndThen(renderer, draw); };
    const Rgb blue = {0, 0, 255};
    tovikHalfMesh mesh;
    VertexID ids[3];
    const float corners[3][2] = {{0.0f, 0.0f}, {0.75f, 0.0f}, {0.0f, 0.75f}};
    for (int i = 0; i < 3; ++i) {
        VertexGeometry* v = new VertexGeometry;
        v->position()[0] = corners[i][0];
        v->position()[1] = corners[i][1];
        ids[i] = mesh.addVertex(-1, v);
    }
    // Stored as (b, a, c): counter-clockwise seen from +z.
    mesh.addFace(-1, ids[1], ids[0], ids[2], nullptr);
    tovikControl::currentCRMesh = &mesh;
    // Cube x 0 .. 0.75 is columns 32 .. 56, y 0 .. 0.75 rows 31 .. 8.
    Pixels p = over([&renderer] { renderer.drawCurrentCRMesh(); });
    EXPECT_TRUE(hasColour(p, 36, 28, blue));
    EXPECT_TRUE(hasColour(p, 28, 36, kGreyRgb));
    EXPECT_TRUE(hasColour(p, 52, 12, kGreyRgb)); // beyond the hypotenuse
    tovikControl::currentCRMesh = nullptr;
    EXPECT_EQ(countOf(over([&renderer] { renderer.drawCurrentCRMesh(); }), blue), 0);

    // The cursor at the centre, the view zoomed 8 times so that its arms
    // (0.01 thick, 0.02 .. 0.08 off the cursor) cover whole pixels.
    renderer.setZoom(8.0f);
    for (float& c : tovikControl::cursorPosition)
        c = 0.0f;
    const Pixels plain = drawFrame(renderer);
    p = over([&renderer] { renderer.drawCursor3DAtSharedPosition(); });
    tovikControl::cursorVisible = true;
    const Pixels framed = drawFrame(renderer);
    EXPECT_NE(p, plain);
    EXPECT_EQ(p, framed);
    // Within 0.08 x 8 of the centre (20 pixels); the centre itself between
    // the arms stays clear.
    int changed = 0, far = 0;
    for (int r = 0; r < kView; ++r)
        for (int c = 0; c < kView; ++c)
            if (!hasColour(p, c, r, kGreyRgb))
                (std::abs(c - 32) <= 22 && std::abs(r - 32) <= 22 ? changed : far) += 1;
    EXPECT_GT(changed, 0);
    EXPECT_EQ(far, 0);
    resetSharedState();
}

// The box of the shared bounds outlined in red, seen straight on as its
// rectangle; the shared point list as points of its type's colour. Nothing
// shared draws nothing.
TEST_F(Render3D, SharedBoxAndPointListAreDrawnWhereTheyLie)
{
    resetSharedState();
    ClearCubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    auto over = [&renderer](const std::function<void()>& draw) { return frameAndThen(renderer, draw); };
    const Rgb red = {255, 0, 0}, green = {0, 255, 0};
    // Cube x -0.5 .. 0.5 is columns 16 .. 48, y -0.25 .. 0.5 rows 40 .. 16
    // (column 32 + 32 x, row 32 - 32 y).
    const float box[6] = {-0.5f, 0.5f, -0.25f, 0.5f, -0.75f, 0.25f};
    std::copy(box, box + 6, tovikControl::percentileLevel);
    Pixels p = over([&renderer] { renderer.drawPercentileBox(); });
    const std::array<int, 4> b = boundsOf(p, red);
    const int expected[4] = {16, 16, 48, 40};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b[i], expected[i], 1) << i;
    // Its four sides, not its inside.
    EXPECT_TRUE(hasColour(p, 32, b[1], red));
    EXPECT_TRUE(hasColour(p, 32, b[3], red));
    EXPECT_TRUE(hasColour(p, b[0], 28, red));
    EXPECT_TRUE(hasColour(p, b[2], 28, red));
    EXPECT_FALSE(hasColour(p, 32, 28, red));
    for (float& v : tovikControl::percentileLevel)
        v = 0.0f;

    tovikControl::meshDrawList = {vmath::Vector3f(0.5f, 0.5f, 0.0f), vmath::Vector3f(-0.5f, -0.25f, 0.0f)};
    p = over([&renderer] { renderer.drawMeshDrawList(0); });
    EXPECT_TRUE(hasColour(p, 48, 16, green));
    EXPECT_TRUE(hasColour(p, 16, 40, green));
    // Two points of 5 x 5 pixels.
    EXPECT_EQ(countOf(p, green), 50);
    const std::array<int, 4> g = boundsOf(p, green);
    const int spots[4] = {14, 14, 50, 42};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(g[i], spots[i], 1) << i;
    tovikControl::meshDrawList.clear();
    EXPECT_EQ(p = over([&renderer] { renderer.drawMeshDrawList(0); }), drawFrame(renderer));
    resetSharedState();
}

// Window points count rows from the bottom; the centre of the non-zero
// voxels is the centre of a box of them, in voxel indices whatever the
// spacing.
TEST_F(Render3D, WindowPointsAndTheCentreOfTheVoxels)
{
    resetSharedState();
    const int d[3] = {32, 24, 20};
    const double s[3] = {1.0, 1.5, 2.25};
    const int lo[3] = {3, 5, 2}, hi[3] = {10, 16, 7};
    auto inside = [&](int x, int y, int z) {
        return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2];
    };
    Study study(
        d, s, [&](int x, int y, int z) { return inside(x, y, z) ? 0.9f : 0.0f; }, stepTable());
    tovikRender3D renderer;
    double x = 0, y = 0, z = 0;
    renderer.carvedVolumeCentroid(x, y, z);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z)); // no volume
    startRenderer(renderer, study, 80, 50);
    renderer.carvedVolumeCentroid(x, y, z);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z)); // no samples
    // The study's samples as the volume holds them (the texture has its own).
    std::uint16_t* samples = tovikAcquisition::newSamples(std::size_t(d[0]) * d[1] * d[2]);
    for (int k = 0; k < d[2]; ++k)
        for (int j = 0; j < d[1]; ++j)
            for (int i = 0; i < d[0]; ++i)
                samples[(std::size_t(k) * d[1] + j) * d[0] + i] = inside(i, j, k) ? 900 : 0;
    study.volume.setData(samples);
    renderer.carvedVolumeCentroid(x, y, z);
    EXPECT_DOUBLE_EQ(x, (lo[0] + hi[0]) / 2.0);
    EXPECT_DOUBLE_EQ(y, (lo[1] + hi[1]) / 2.0);
    EXPECT_DOUBLE_EQ(z, (lo[2] + hi[2]) / 2.0);
    const int point[2] = {7, 12};
    int gx = 0, gy = 0;
    renderer.toGLWindowPoint(point, gx, gy);
    EXPECT_EQ(gx, 7);
    EXPECT_EQ(gy, 50 - 12);
}

// The screen quads: a 2 x 2 texture drawn through the result program over
// the viewport shows each texel in its own quarter, the first row at the
// bottom (neither quad mirrors the image); the box's faces carry their
// texture coordinates as colour, across the part of the viewport the
// scale gives them.
TEST_F(Render3D, ScreenQuadsAndCubePositionsFillTheViewportUnmirrored)
{
    resetSharedState();
    ClearCubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    drawFrame(renderer);
    tovikShaderProgram program;
    ASSERT_TRUE(
        program.linkResources({{GL_VERTEX_SHADER, ":/drawresult_vert"}, {GL_FRAGMENT_SHADER, ":/drawresult_frag"}}));
    // Texels bottom-left red, bottom-right green, top-left blue, top-right
    // white.
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glViewport(0, 0, kView, kView);
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, white = {255, 255, 255};
    renderer.setScreenQuad();
    renderer.setupRaycastQuad();
    renderer.setupResultQuad();
    for (bool raycast : {true, false}) {
        SCOPED_TRACE(raycast ? "ray-cast quad" : "result quad");
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(program.use());
        glUniform1i(glGetUniformLocation(program.getProgramId(), "raycast_fbo"), 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        raycast ? renderer.drawRaycastQuad() : renderer.drawResultQuad();
        program.unuse();
        glFinish();
        const Pixels p = readPixelsTopDown(kView, kView);
        // Rows from the top: the bottom half is rows 32 .. 63.
        for (const int corner : {0, 31})
            for (const int edge : {32, 63}) {
                EXPECT_TRUE(hasColour(p, corner, edge, red));
                EXPECT_TRUE(hasColour(p, edge, edge, green));
                EXPECT_TRUE(hasColour(p, corner, 63 - edge, blue));
                EXPECT_TRUE(hasColour(p, edge, 63 - edge, white));
            }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);

    // Front faces of the box under the identity: colour x and y are the
    // texture coordinates of the pixel's centre; with half the extent on x
    // the box covers the middle half of the columns.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const float sx : {1.0f, 0.5f}) {
        SCOPED_TRACE(sx);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.renderCubePositions(vmath::Matrix4f::createScale(1.0f, 1.0f, 0.5f),
                                     vmath::Vector4f(sx, 1.0f, 1.0f, 1.0f));
        glFinish();
        const Pixels p = readPixelsTopDown(kView, kView);
        const int first = sx == 1.0f ? 0 : 16, last = sx == 1.0f ? 63 : 47;
        for (const int c : {first, (first + last) / 2, last})
            for (const int r : {0, 40, 63}) {
                const unsigned char* q = at(p, c, r);
                const double s = (c - first + 0.5) / (last - first + 1), t = (63 - r + 0.5) / kView;
                EXPECT_NEAR(q[0], s * 255, 2.5) << c << ", " << r;
                EXPECT_NEAR(q[1], t * 255, 2.5) << c << ", " << r;
            }
        if (sx != 1.0f) {
            EXPECT_TRUE(hasColour(p, first - 1, 32, kBlack));
            EXPECT_TRUE(hasColour(p, last + 1, 32, kBlack));
        }
    }
    glDisable(GL_CULL_FACE);
}

// ---------------------------------------------------------------- overlays and passes of the frame

namespace {

// A mesh of points only (no faces, so no painted-mesh pass draws it), one
// vertex per position (scaled cube coordinates); ids in order.
tovikHalfMesh* pointMesh(const std::vector<vmath::Vector3f>& points, std::vector<VertexID>& ids)
{
    tovikHalfMesh* mesh = new tovikHalfMesh;
    for (const vmath::Vector3f& p : points) {
        VertexGeometry* g = new VertexGeometry;
        g->position()[0] = p.x;
        g->position()[1] = p.y;
        g->position()[2] = p.z;
        ids.push_back(mesh->addVertex(-1, g));
    }
    return mesh;
}

// A square of two triangles over x0 .. x1, y0 .. y1 at z 0, counter-
// clockwise seen from +z; face ids appended to faces, the lower right
// triangle first.
tovikHalfMesh* squareMesh(float x0, float x1, float y0, float y1, std::vector<int>& faces)
{
    tovikHalfMesh* mesh = new tovikHalfMesh;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    VertexID ids[4];
    for (int i = 0; i < 4; ++i) {
        VertexGeometry* g = new VertexGeometry;
        g->position()[0] = corners[i][0];
        g->position()[1] = corners[i][1];
        g->position()[2] = 0.0f;
        ids[i] = mesh->addVertex(-1, g);
    }
    // Stored as (b, a, c): counter-clockwise seen from +z. The first is the
    // lower right triangle (0, 1, 2), the second the upper left (2, 3, 0).
    mesh->addFace(-1, ids[1], ids[0], ids[2], nullptr);
    mesh->addFace(-1, ids[3], ids[2], ids[0], nullptr);
    mesh->getFaceIds(faces);
    return mesh;
}

void clearOverlayState()
{
    tovikControl::meningesSamples.clear();
    tovikControl::overlayLines1.clear();
    tovikControl::overlayLines2.clear();
    tovikControl::overlayLines3.clear();
    tovikControl::meshAttributeMap.clear();
    for (tovikHalfMesh* mesh : tovikControl::crMeshes)
        delete mesh;
    tovikControl::crMeshes.clear();
    tovikControl::measureLineVisible = false;
}

} // namespace

// The frame's point and line overlays over a volume with nothing visible,
// in the default view (x -1 .. 1 over columns 0 .. 63, y 1 .. -1 over rows
// 0 .. 63 from the top): each in its colour where its points project, and
// nothing of that colour anywhere else.
TEST_F(Render3D, FrameOverlaysAreDrawnInTheirColourWhereTheirPointsAre)
{
    resetSharedState();
    ClearCubeStudy study;
    // The program's first renderer draws the reformatting meshes over the
    // selected faces; this one is not the first.
    tovikRender3D first;
    tovikRender3D renderer;
    ASSERT_NE(renderer.getId(), 0);
    startRenderer(renderer, study);
    const Rgb red = {255, 0, 0}, white = {255, 255, 255}, magenta = {255, 0, 255};
    const Rgb measured = {255, 77, 0}, measuring = {204, 51, 0};

    struct Spot {
        int column, row;
    };
    struct Case {
        const char* name;
        std::function<void()> set;
        Rgb colour;
        std::vector<Spot> drawn; // pixels of the colour
        std::array<int, 4> within; // left, top, right, bottom of every such pixel
    };
    std::vector<VertexID> ids;
    std::vector<int> faces;
    // The vertex sets' mesh: vertices at the centre, lower right and upper
    // left.
    auto threeVertices = [&ids] {
        ids.clear();
        tovikControl::crMeshes = {pointMesh({{0.0f, 0.0f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}}, ids)};
    };
    const Case cases[] = {
        {"markers (4 pixels)",
         [] {
             tovikControl::meningesSamples = {vmath::Vector3f(0.5f, 0.5f, 0.0f), vmath::Vector3f(-0.5f, -0.25f, 0.0f)};
         },
         red,
         {{48, 16}, {16, 40}},
         {14, 14, 50, 42}},
        {"vertex set of list 1, magenta; an id the mesh lacks draws nothing",
         [&] {
             threeVertices();
             tovikControl::overlayLines1 = {ids[1], 9999};
         },
         magenta,
         {{48, 48}},
         {45, 45, 51, 51}},
        {"vertex sets of lists 2 and 3, white",
         [&] {
             threeVertices();
             tovikControl::overlayLines2 = {ids[2]};
             tovikControl::overlayLines3 = {ids[0]};
         },
         white,
         {{16, 16}, {32, 32}},
         {13, 13, 35, 35}},
        {"selected face: the lower right triangle of the square",
         [&faces] {
             faces.clear();
             tovikControl::crMeshes = {squareMesh(-0.5f, 0.5f, -0.5f, 0.5f, faces)};
             tovikControl::meshAttributeMap = {faces[0]};
         },
         red,
         {{44, 44}, {40, 46}},
         {16, 16, 48, 48}},
        {"measured segment between its two points",
         [&renderer] {
             tovikControl::measureLineVisible = true;
             renderer.setMeasureData({vmath::Vector3f(-0.5f, -0.5f, 0.0f), vmath::Vector3f(0.5f, 0.5f, 0.0f)}, "");
         },
         // Pixel column c of the diagonal is row 63 - c from the top.
         measured,
         {{32, 31}, {24, 39}, {44, 19}},
         {15, 15, 49, 49}},
        {"measuring: from the point to the cursor",
         [&renderer] {
             tovikControl::measureLineVisible = true;
             tovikControl::cursorPosition[0] = 0.5f;
             tovikControl::cursorPosition[1] = 0.0f;
             tovikControl::cursorPosition[2] = 0.0f;
             renderer.setMeasureData({vmath::Vector3f(-0.5f, 0.0f, 0.0f)}, "");
         },
         measuring,
         {{20, 32}, {44, 32}},
         {15, 30, 49, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const Pixels p = drawFrame(renderer);
        for (const Spot& spot : c.drawn)
            EXPECT_TRUE(hasColour(p, spot.column, spot.row, c.colour));
        const std::array<int, 4> b = boundsOf(p, c.colour);
        EXPECT_GE(b[0], c.within[0]);
        EXPECT_GE(b[1], c.within[1]);
        EXPECT_LE(b[2], c.within[2]);
        EXPECT_LE(b[3], c.within[3]);
        EXPECT_TRUE(hasColour(p, 4, 60, kGreyRgb));
        clearOverlayState();
        renderer.setMeasureData({}, "");
        // Gone with their data.
        EXPECT_EQ(countOf(drawFrame(renderer), c.colour), 0);
    }
    // The selected face alone: the other triangle of the square stays grey.
    faces.clear();
    tovikControl::crMeshes = {squareMesh(-0.5f, 0.5f, -0.5f, 0.5f, faces)};
    tovikControl::meshAttributeMap = {faces[0]};
    const Pixels p = drawFrame(renderer);
    EXPECT_TRUE(hasColour(p, 20, 20, kGreyRgb));
    EXPECT_TRUE(hasColour(p, 44, 44, red));
    clearOverlayState();
    resetSharedState();
}

// The red slab of the fast reformatting cut: the first composited sample in
// the slab just above the cut's slice ends the ray in red. A cut behind the
// cube shows red everywhere in the box but over the opaque cube; one in
// front of it, red over the cube too; without the plane, no red at all.
TEST_F(Render3D, FastReformattingSlabIsRedWhereTheRaysReachTheCutSlice)
{
    resetSharedState();
    CubeStudy study;
    tovikRender3D renderer;
    startRenderer(renderer, study);
    // 500 samples per ray: the slab is 0.01 of the depth thick.
    renderer.setSteps(5);
    const Rgb slab = {179, 0, 0};
    // Cube pixels: columns 40 .. 55, rows 40 .. 55 from the top; the cube's
    // slices 12 .. 19.
    struct Case {
        bool visible;
        int slice;
        Rgb cube, beside;
    };
    const Case cases[] = {{true, 4, kCubeColour, slab}, {true, 28, slab, slab}, {false, 28, kCubeColour, kGreyRgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slice " << c.slice << (c.visible ? "" : ", hidden"));
        tovikControl::crPlaneVisible = c.visible;
        tovikControl::crCutPosition = c.slice;
        const Pixels p = drawFrame(renderer);
        EXPECT_TRUE(hasColour(p, 47, 47, c.cube));
        EXPECT_TRUE(hasColour(p, 10, 20, c.beside));
        EXPECT_TRUE(hasColour(p, 60, 3, c.beside));
    }
    tovikControl::crCutPosition = 0;
    resetSharedState();
}

// MPR smoothing: the cut face shows the density smoothed in the plane by
// the 3 x 3 Gaussian of half-voxel offsets (1/4 centre, 1/8 edges, 1/16
// corners), which across the cube's x edge is 1/4 f(u - 1/2) + 1/2 f(u) +
// 1/4 f(u + 1/2) of the trilinear density f; without it, f(u). A grey ramp
// table shows the density.
TEST_F(Render3D, MprSmoothingBlursTheCutFaceByTheInPlaneGaussian)
{
    resetSharedState();
    const int d[3] = {kSide, kSide, kSide};
    const double s[3] = {1.0, 1.0, 1.0};
    std::vector<unsigned char> ramp(256 * 4, 255);
    for (int i = 0; i < 256; ++i)
        ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = static_cast<unsigned char>(i);
    Study study(
        d, s, [](int x, int y, int z) { return insideCube(x, y, z) ? 0.9f : 0.05f; }, ramp);
    tovikRender3D renderer;
    startRenderer(renderer, study);
    tovikControl::markPointsMode = true;
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0, 0, 1);
    // Texture z 0.55, a sample 0.003 behind it: inside the cube's slices.
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0.1f);
    // Density along x through voxel centres, linear between them (u in
    // voxels from the first centre).
    auto f = [](double u) {
        const int i = static_cast<int>(std::floor(u));
        const double t = u - i;
        auto v = [](int k) { return k >= kCubeLo[0] && k <= kCubeHi[0] ? 0.9 : 0.05; };
        return v(i) * (1.0 - t) + v(i + 1) * t;
    };
    const int row = 47; // inside the cube's rows
    int differing = 0;
    for (bool smoothing : {false, true}) {
        SCOPED_TRACE(smoothing ? "smoothed" : "plain");
        tovikControl::stateMPRSmoothing = smoothing;
        const Pixels p = drawFrame(renderer);
        // Across the cube's left edge (voxels 19 | 20: columns 38 .. 41).
        for (int column = 35; column <= 44; ++column) {
            const double u = (column + 0.5) / 2.0 - 0.5;
            const double density = smoothing ? 0.25 * f(u - 0.5) + 0.5 * f(u) + 0.25 * f(u + 0.5) : f(u);
            const int grey = at(p, column, row)[0];
            EXPECT_NEAR(grey, density * 255.0, 4.0) << "column " << column;
            const double other = smoothing ? f(u) : 0.25 * f(u - 0.5) + 0.5 * f(u) + 0.25 * f(u + 0.5);
            differing += std::abs(density - other) * 255.0 > 12.0 ? 1 : 0;
        }
    }
    // The two cases can be told apart at several columns.
    EXPECT_GE(differing, 4);
    resetSharedState();
}

namespace {

// A smooth head-like ball: value 0.8 at the centre of a 48 mm box falling
// off as a Gaussian of 14 mm, sampled at the voxel centres of a grid of the
// given spacing (x, y, z mm) covering the same 48 mm box.
float smoothBall(int i, int j, int k, const double spacing[3])
{
    const double x = (i + 0.5) * spacing[0] - 24.0, y = (j + 0.5) * spacing[1] - 24.0,
                 z = (k + 0.5) * spacing[2] - 24.0;
    return static_cast<float>(0.8 * std::exp(-(x * x + y * y + z * z) / (2.0 * 14.0 * 14.0)));
}

// A translucent ramp: colour from blue to orange with the density, opacity
// density / 4.
std::vector<unsigned char> translucentRamp()
{
    std::vector<unsigned char> t(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        t[i * 4 + 0] = static_cast<unsigned char>(i);
        t[i * 4 + 1] = static_cast<unsigned char>(64 + i / 2);
        t[i * 4 + 2] = static_cast<unsigned char>(255 - i);
        t[i * 4 + 3] = static_cast<unsigned char>(i / 4);
    }
    return t;
}

// Mean absolute difference per channel between two frames.
double meanDifference(const Pixels& a, const Pixels& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            sum += std::abs(int(a[i + k]) - int(b[i + k]));
    return sum / (3.0 * static_cast<double>(a.size() / 4));
}

} // namespace

// The same ball on a 1 mm grid (48^3) and on a 1 x 1 x 3 mm one (48 x 48 x
// 16): seen along the coarse axis and across it, the frames agree (opacity
// per millimetre of ray, not per sample), within a few levels where the
// coarse grid's interpolation differs, and both show the ball.
TEST_F(Render3D, AnAnisotropicGridRendersLikeTheFineOne)
{
    resetSharedState();
    const double fine[3] = {1.0, 1.0, 1.0}, coarse[3] = {1.0, 1.0, 3.0};
    const int fineSize[3] = {48, 48, 48}, coarseSize[3] = {48, 48, 16};
    Study fineStudy(
        fineSize, fine, [&](int i, int j, int k) { return smoothBall(i, j, k, fine); }, translucentRamp());
    Study coarseStudy(
        coarseSize, coarse, [&](int i, int j, int k) { return smoothBall(i, j, k, coarse); }, translucentRamp());
    auto frames = [](Study& study) {
        tovikRender3D renderer;
        startRenderer(renderer, study);
        std::vector<Pixels> out;
        out.push_back(drawFrame(renderer));
        // Turned by 90 degrees about y: the rays run along the volume's x.
        renderer.setRotation(vmath::Quaternion<float>(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f));
        out.push_back(drawFrame(renderer));
        renderer.release();
        return out;
    };
    const std::vector<Pixels> a = frames(fineStudy), b = frames(coarseStudy);
    for (std::size_t view = 0; view < a.size(); ++view) {
        SCOPED_TRACE(view == 0 ? "along z" : "along x");
        EXPECT_FALSE(hasColour(a[view], kView / 2, kView / 2, kGreyRgb));
        EXPECT_LT(meanDifference(a[view], b[view]), 2.0);
        const unsigned char* centreFine = at(a[view], kView / 2, kView / 2);
        const unsigned char* centreCoarse = at(b[view], kView / 2, kView / 2);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centreCoarse[k], centreFine[k], 6) << k;
    }
}
