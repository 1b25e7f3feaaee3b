// The registration slice renderer drawn: two small volumes whose voxels
// encode their positions, the reference through a red table and the
// floating one through a green table, so that each pixel shows which voxel
// of each volume it fused, weighted by the blending factor; under a
// translation and a change of resolution the floating voxels move by whole
// voxels in the matrix's direction in every plane and voxel order; panned
// and turned views move the slice and the cursor together; the cursor
// cross, the cutting-plane trace and the texts; nothing drawn before the GL
// initialisation; a view matrix without an inverse never places the cursor.
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikFixtureStudyId.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikRenderRegistration2D.h"
#include "tovikTextItem.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Odd dimensions and a view of 7 x 21 pixels: every reference voxel covers
// 21 x 21 pixels and its centre is a pixel centre.
const int kW = 3, kH = 5, kD = 7, kView = 147, kPixels = kView / kD;

int referenceCode(int x, int y, int z)
{
    return x + kW * y + kW * kH * z + 1;
}

// A volume of the given size whose voxel (x, y, z) shows code(x, y, z)
// (1 .. 255) through a 256-entry table that puts the entry's index into
// the given channel (0 red, 1 green).
struct Volume {
    tovikAcquisition volume;
    std::vector<unsigned char> table = std::vector<unsigned char>(256 * 4, 0);
    Volume(int w, int h, int d, double spacing, int channel, const std::function<int(int, int, int)>& code)
    {
        const int dims[3] = {w, h, d};
        for (std::uint16_t i = 0; i < 3; ++i) {
            volume.setDimensions(i, static_cast<std::uint16_t>(dims[i]));
            volume.setPixelSpacing(i, spacing);
        }
        unsigned short* samples = new unsigned short[static_cast<size_t>(w) * h * d];
        for (int z = 0; z < d; ++z)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    // On the centre of the table's texel code.
                    samples[(z * h + y) * w + x]
                        = static_cast<unsigned short>((code(x, y, z) + 0.5) / 256.0 * 65535.0 + 0.5);
        for (int i = 0; i < 256; ++i) {
            table[i * 4 + channel] = static_cast<unsigned char>(i);
            table[i * 4 + 3] = 255;
        }
        volume.id = tovikFixtureStudyId();
        const tovikStudyId id = volume.id;
        tovikTextureManager::instance().setVolumeData(id, GL_R16, w, h, d, GL_RED, GL_UNSIGNED_SHORT, samples, 0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                table.data(), 1);
    }
};

void resetShared()
{
    tovikControl::cursorVisible = false;
    tovikControl::cursorOnSurface = false;
    tovikControl::markPointsMode = false;
    tovikControl::markPoint1Set = tovikControl::markPoint2Set = false;
    tovikControl::windowLevelChanged = false;
    tovikControl::focusedView2DIndex = -1;
    tovikControl::voxelOrder = 0;
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
}

std::unique_ptr<tovikRenderRegistration2D> makeRenderer(Volume& reference, Volume& floating, int plane)
{
    std::unique_ptr<tovikRenderRegistration2D> r(new tovikRenderRegistration2D);
    r->setPlane(plane);
    r->setAcquisitions(&reference.volume, &floating.volume);
    testing::internal::CaptureStdout();
    r->initialize();
    testing::internal::GetCapturedStdout();
    r->updateRegistrationMatrix();
    return r;
}

// One frame in a kView square target, texts blanked; the target starts
// white so that a frame that draws nothing shows.
std::vector<unsigned char> drawFrame(tovikRenderRegistration2D& renderer)
{
    tovikFrameBufferObject fbo;
    fbo.create(kView, kView, 0, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    fbo.bind();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.resize(kView, kView);
    for (short i = 0; i < 11; ++i)
        renderer.getTextRenderer()->setText("", i);
    renderer.render();
    std::vector<unsigned char> pixels = readPixelsTopDown(kView, kView);
    fbo.release();
    fbo.destroy();
    return pixels;
}

const unsigned char* at(const std::vector<unsigned char>& p, int column, int rowFromTop)
{
    return &p[(static_cast<size_t>(rowFromTop) * kView + column) * 4];
}

// The reference voxel shown at screen column c and row r (from the left
// and the top) of a plane at slice s, as the study views show it.
void voxelOnScreen(int plane, int order, int s, int c, int r, int& x, int& y, int& z)
{
    if (plane == 0) { // anterior up; order 0: the patient's right on the left
        x = order == 0 ? c : kW - 1 - c;
        y = r;
        z = s - 1;
    } else if (plane == 1) { // anterior left, superior up
        x = order == 0 ? s - 1 : kW - s;
        y = c;
        z = kD - 1 - r;
    } else { // superior up; slices counted from the posterior end
        x = order == 0 ? c : kW - 1 - c;
        y = kH - s;
        z = kD - 1 - r;
    }
}

// Calls check(pixel, x, y, z) at the centre of every reference voxel of the
// frame.
void forEachVoxel(const std::vector<unsigned char>& p, int plane, int order, int s,
                  const std::function<void(const unsigned char*, int, int, int)>& check)
{
    const int across = plane == 1 ? kH : kW, down = plane == 0 ? kH : kD;
    const int left = (kView - across * kPixels) / 2, top = (kView - down * kPixels) / 2;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            int x, y, z;
            voxelOnScreen(plane, order, s, c, r, x, y, z);
            check(at(p, left + c * kPixels + kPixels / 2, top + r * kPixels + kPixels / 2), x, y, z);
        }
}

// A row-major matrix from its rows.
vmath::Matrix4f rowMajor(const float rows[16])
{
    vmath::Matrix4f m;
    std::copy(rows, rows + 16, m.data);
    return m;
}
}

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

using RenderRegistration2D = tovikGlTest;

TEST_F(RenderRegistration2D, BlendsBothVolumesByTheFactor)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, [](int x, int y, int z) { return 106 - referenceCode(x, y, z); });
    auto renderer = makeRenderer(reference, floating, 0);
    renderer->setSlices(2);
    for (const float factor : {1.0f, 0.0f, 0.25f}) {
        renderer->setBlendingFactor(factor);
        const std::vector<unsigned char> p = drawFrame(*renderer);
        forEachVoxel(p, 0, 0, 2, [&](const unsigned char* px, int x, int y, int z) {
            const double red = referenceCode(x, y, z) * factor, green = (106 - referenceCode(x, y, z)) * (1 - factor);
            EXPECT_NEAR(px[0], red, 1.0) << factor << " at " << x << "," << y;
            EXPECT_NEAR(px[1], green, 1.0) << factor << " at " << x << "," << y;
            EXPECT_EQ(px[3], 255);
        });
        // Outside the slice: black.
        EXPECT_EQ(at(p, 1, 1)[0] + at(p, 1, 1)[1] + at(p, 1, 1)[2], 0);
    }
}

// The inverse matrix takes reference voxel indices to floating ones (voxel
// centres at whole indices, as the registration engine counts them): a
// translation by one voxel on every axis shows, at each reference voxel,
// the floating voxel one further on each axis (none past the volume's
// end); a floating volume stored mirrored in x, under the matrix that
// mirrors it back, shows the reference's voxels; one of twice the
// resolution under a doubling matrix shows the block of eight fine voxels
// over each coarse one. Every plane, both voxel orders: a mirrored,
// transposed or half-voxel-shifted floating slice fails.
TEST_F(RenderRegistration2D, FloatingVolumeFollowsTheInverseMatrix)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    using Code = std::function<int(int, int, int)>;
    using Map = std::function<bool(int&, int&, int&)>;
    // Fine voxels in blocks of two per axis share a code.
    const Code blockCode = [](int x, int y, int z) { return 100 + referenceCode(x / 2, y / 2, z / 2); };
    const Code mirroredCode = [](int x, int y, int z) { return referenceCode(kW - 1 - x, y, z); };
    const Map shifted = [](int& x, int& y, int& z) {
        ++x, ++y, ++z;
        return x < kW && y < kH && z < kD;
    };
    const Map mirrored = [](int& x, int&, int&) {
        x = kW - 1 - x;
        return true;
    };
    // Coarse voxel x is centred 0.5 + x mm from the corner: fine index
    // 2x + 0.5, between fine voxels 2x and 2x + 1 of the same block.
    const Map doubled = [](int& x, int& y, int& z) {
        x *= 2, y *= 2, z *= 2;
        return true;
    };
    struct Case {
        const char* name;
        int scale;
        Code code;
        float matrix[16];
        // The floating voxel fused with reference voxel (x, y, z).
        Map map;
    };
    const Case cases[] = {
        {"translation", 1, referenceCode, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1}, shifted},
        {"mirror", 1, mirroredCode, {-1, 0, 0, kW - 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, mirrored},
        {"resolution", 2, blockCode, {2, 0, 0, 0.5f, 0, 2, 0, 0.5f, 0, 0, 2, 0.5f, 0, 0, 0, 1}, doubled},
    };
    for (const Case& c : cases) {
        Volume floating(c.scale * kW, c.scale * kH, c.scale * kD, 1.0 / c.scale, 1, c.code);
        tovikControl::invRegistrationMatrix = rowMajor(c.matrix);
        for (int plane = 0; plane < 3; ++plane)
            for (int order = 0; order < 2; ++order) {
                auto renderer = makeRenderer(reference, floating, plane);
                renderer->setVoxelOrder(order);
                renderer->setBlendingFactor(0.0f);
                const int s = 2;
                renderer->setSlices(s);
                const std::vector<unsigned char> p = drawFrame(*renderer);
                forEachVoxel(p, plane, order, s, [&](const unsigned char* px, int x, int y, int z) {
                    int fx = x, fy = y, fz = z;
                    const int expected = c.map(fx, fy, fz) ? c.code(fx, fy, fz) : 0;
                    ASSERT_EQ(px[1], expected) << c.name << " plane " << plane << " order " << order
                                               << " reference voxel " << x << "," << y << "," << z;
                    ASSERT_EQ(px[0], 0);
                });
            }
    }
    tovikControl::voxelOrder = 0;
}

// The pan and rotate tools move the fused slice as one picture: panned by
// one voxel right and one down, each voxel shows 21 pixels further right
// and down; turned a quarter turn anticlockwise about the view's centre,
// the voxel shown at column c and row r (from the top) shows at column r
// and row 146 - c. A click on a voxel's picture puts the shared cursor on
// that voxel's centre.
TEST_F(RenderRegistration2D, PanAndRotationMoveTheSliceWithTheCursor)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, [](int, int, int) { return 0; });
    const float voxel = 2.0f / kD;
    vmath::Matrix4f pan, turn;
    pan.data[12] = voxel;
    pan.data[13] = -voxel;
    turn.data[0] = turn.data[5] = 0.0f;
    turn.data[1] = 1.0f;
    turn.data[4] = -1.0f;
    struct Case {
        const char* name;
        vmath::Matrix4f translation, rotation;
        std::function<void(int&, int&)> move;
    };
    const Case cases[] = {
        {"pan", pan, vmath::Matrix4f(), [](int& c, int& r) { c += kPixels, r += kPixels; }},
        {"rotation", vmath::Matrix4f(), turn,
         [](int& c, int& r) {
             const int column = c;
             c = r;
             r = kView - 1 - column;
         }},
    };
    const int left = (kView - kW * kPixels) / 2, top = (kView - kH * kPixels) / 2;
    for (const Case& k : cases) {
        auto renderer = makeRenderer(reference, floating, 0);
        renderer->setBlendingFactor(1.0f);
        renderer->setSlices(3);
        renderer->m_translationMatrix = k.translation;
        renderer->m_rotationMatrix = k.rotation;
        const std::vector<unsigned char> p = drawFrame(*renderer);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                int c = left + x * kPixels + kPixels / 2, r = top + y * kPixels + kPixels / 2;
                k.move(c, r);
                if (c < 0 || r < 0 || c >= kView || r >= kView)
                    continue;
                EXPECT_EQ(at(p, c, r)[0], referenceCode(x, y, 2)) << k.name << " voxel " << x << "," << y;
            }
        // A click on voxel (2, 1)'s picture.
        int c = left + 2 * kPixels + kPixels / 2, r = top + 1 * kPixels + kPixels / 2;
        k.move(c, r);
        tovikControl::cursorVisible = true;
        tovikControl::focusedView2DIndex = 1;
        renderer->setClipLinePoint(c, r);
        renderer->setClipLinePoint(c, r);
        drawFrame(*renderer);
        const vmath::Vector4f sc = renderer->getReferenceExtents();
        EXPECT_NEAR(tovikControl::cursorPosition[0], -sc.x + 2.5f * voxel, 1e-4) << k.name;
        EXPECT_NEAR(tovikControl::cursorPosition[1], -sc.y + 1.5f * voxel, 1e-4) << k.name;
        resetShared();
    }
}

TEST_F(RenderRegistration2D, CrossSitsOnTheSharedCursorAndTraceOnThePlane)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, [](int, int, int) { return 0; });
    auto renderer = makeRenderer(reference, floating, 0);
    renderer->setBlendingFactor(1.0f);
    EXPECT_EQ(renderer->getSlice(), kD / 2);
    // The shared cursor on voxel (0, 4) of slice 4 (one voxel is 2/7 long
    // in normalised units): this view follows it to that slice.
    const vmath::Vector4f sc = renderer->getReferenceExtents();
    tovikControl::cursorPosition[0] = -sc.x + 1.0f / 7.0f;
    tovikControl::cursorPosition[1] = sc.y - 1.0f / 7.0f;
    tovikControl::cursorPosition[2] = 0.0f;
    tovikControl::cursorVisible = true;
    std::vector<unsigned char> p = drawFrame(*renderer);
    EXPECT_EQ(renderer->getSlice(), 4);
    EXPECT_EQ(tovikControl::sliceVoxelX, 4);
    EXPECT_EQ(tovikControl::sliceIndices[0], 4);
    EXPECT_EQ(renderer->getTextRenderer()->getTextItem(0)->characters, "Im: 4/7 AXI");
    const int cx = 42 + 10, cy = 21 + 4 * 21 + 10;
    // Bars 0.05 .. 0.075 (view units) off the centre: 3.7 .. 5.5 pixels.
    for (const int d : {-5, -4, 4, 5}) {
        for (const unsigned char* px : {at(p, cx + d, cy), at(p, cx, cy + d)}) {
            EXPECT_EQ(px[0], 255) << d;
            EXPECT_EQ(px[1] + px[2], 0) << d;
        }
    }
    // The open middle and beyond the bars show the slice.
    EXPECT_EQ(at(p, cx, cy)[0], referenceCode(0, 4, 3));
    EXPECT_EQ(at(p, cx + 8, cy)[0], referenceCode(0, 4, 3));

    // The cutting plane's trace starts across the view's middle (axial:
    // magenta, its tick upwards), over the black outside the slice.
    tovikControl::cursorVisible = false;
    tovikControl::markPointsMode = true;
    p = drawFrame(*renderer);
    const unsigned char* line = at(p, 5, kView / 2);
    EXPECT_EQ(line[0], 255);
    EXPECT_EQ(line[1], 0);
    EXPECT_EQ(line[2], 255);
    EXPECT_EQ(at(p, 5, kView / 2 - 3)[0], 0);
    tovikControl::markPointsMode = false;
}

// The move tool in the focused axial view puts the cutting plane's point
// (x reversed) and the cursor under the pointer at the slice's depth and
// centres the trace there; a step whose pointer did not move changes
// nothing; a view that is not focused follows the plane into its slice.
TEST_F(RenderRegistration2D, MoveToolCarriesThePlaneAndTheOtherViewsFollow)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, referenceCode);
    auto axial = makeRenderer(reference, floating, 0), sagittal = makeRenderer(reference, floating, 1);
    tovikControl::markPointsMode = true;
    tovikControl::markPoint2Set = true;
    tovikControl::windowLevelChanged = true;
    tovikControl::focusedView2DIndex = 1;
    // Pointer on voxel (2, 1) of slice 3: (2/7, 2/7) in the view.
    axial->setClipLinePoint(60, 60);
    axial->setClipLinePoint(42 + 2 * 21 + 10, 21 + 1 * 21 + 10);
    drawFrame(*axial);
    const float v = 2.0f / 7.0f;
    const vmath::Vector3f& q = tovikControl::clippingPlanePoint;
    EXPECT_NEAR(q.x, -v, 1e-5);
    EXPECT_NEAR(q.y, -v, 1e-5);
    EXPECT_NEAR(q.z, -v, 1e-5);
    EXPECT_NEAR(tovikControl::cursorPosition[0], -v, 1e-5);
    EXPECT_NEAR(axial->getClipLinePoints()[2].x, v, 1e-5);
    EXPECT_NEAR(axial->getClipLinePoints()[2].y, v, 1e-5);

    axial->setClipLinePoint(42 + 2 * 21 + 10, 21 + 1 * 21 + 10);
    tovikControl::clippingPlanePoint = vmath::Vector3f(-0.25f, 0.1f, 0.1f);
    drawFrame(*axial);
    EXPECT_EQ(tovikControl::clippingPlanePoint.x, -0.25f);
    EXPECT_NEAR(axial->getClipLinePoints()[2].x, v, 1e-5);

    // The sagittal view follows the plane point: x reversed, 0.25 from the
    // centre towards the patient's left, is slice 3 of 3.
    drawFrame(*sagittal);
    EXPECT_EQ(sagittal->getSlice(), 3);
    resetShared();
}

TEST_F(RenderRegistration2D, TextsNameSliceOrientationAndStudy)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 2.0, 1, referenceCode);
    reference.volume.setPatientID("P-17");
    auto sagittal = makeRenderer(reference, floating, 1);
    sagittal->resize(400, 600);
    tovikTextRenderer& t = *sagittal->getTextRenderer();
    ASSERT_EQ(t.getTextCount(), 11u);
    EXPECT_EQ(t.getTextItem(0)->characters, "Im: 1/3 SAG");
    // Both studies drawn (the starting blend): the texts of both where they
    // differ; the reference's alone at full blending, the floating study's
    // alone at none.
    EXPECT_EQ(t.getTextItem(3)->characters, "Slab: 1.000mm / 2.000mm");
    EXPECT_EQ(t.getTextItem(3)->y, 580);
    EXPECT_EQ(t.getTextItem(7)->characters, "ID: P-17");
    EXPECT_EQ(t.getTextItem(10)->characters, "Sagittal view");
    sagittal->setBlendingFactor(0.0f);
    EXPECT_EQ(t.getTextItem(3)->characters, "Slab: 2.000mm");
    EXPECT_EQ(t.getTextItem(3)->y, 580);
    EXPECT_EQ(t.getTextItem(7)->characters, "ID: ");
    sagittal->setBlendingFactor(1.0f);
    EXPECT_EQ(t.getTextItem(3)->characters, "Slab: 1.000mm");
    EXPECT_EQ(t.getTextItem(7)->characters, "ID: P-17");
    EXPECT_EQ(t.getTextItem(0)->characters, "Im: 1/3 SAG");
    // The voxel order mirrors left and right only: the sagittal view keeps
    // anterior on the left.
    sagittal->setVoxelOrder(1);
    EXPECT_EQ(t.getTextItem(1)->characters, "A");
    EXPECT_EQ(t.getTextItem(2)->characters, "P");
    sagittal->setVoxelOrder(0);

    auto coronal = makeRenderer(reference, floating, 2);
    tovikTextRenderer& c = *coronal->getTextRenderer();
    EXPECT_EQ(c.getTextItem(0)->characters, "Im: 2/5 COR");
    EXPECT_EQ(c.getTextItem(1)->characters, "R");
    // The same order again rewrites nothing; a new one swaps the letters.
    c.setText("x", 1);
    coronal->setVoxelOrder(0);
    EXPECT_EQ(c.getTextItem(1)->characters, "x");
    coronal->setVoxelOrder(1);
    EXPECT_EQ(c.getTextItem(1)->characters, "L");
    EXPECT_EQ(c.getTextItem(2)->characters, "R");
    EXPECT_EQ(tovikControl::voxelOrder, 1u);
    coronal->setVoxelOrder(0);
}

// Before its GL initialisation the renderer only keeps what it is given;
// once initialised it draws with it.
TEST_F(RenderRegistration2D, BeforeInitialisationValuesAreOnlyStored)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, referenceCode);
    tovikRenderRegistration2D renderer;
    renderer.setPlane(0);
    renderer.setAcquisitions(&reference.volume, &floating.volume);
    renderer.setBlendingFactor(1.0f);
    renderer.setSlices(5);
    renderer.setVoxelOrder(1);
    const float shift[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tovikControl::invRegistrationMatrix = rowMajor(shift);
    renderer.updateRegistrationMatrix();
    EXPECT_EQ(renderer.getInvRegistrationMatrix().data[3], 2.0f);
    const std::vector<unsigned char> blank = drawFrame(renderer);
    EXPECT_FALSE(renderer.isInitialized());
    EXPECT_EQ(at(blank, kView / 2, kView / 2)[0], 255);
    EXPECT_EQ(at(blank, kView / 2, kView / 2)[1], 255);
    EXPECT_TRUE(renderer.getGLNames().programs.empty());

    testing::internal::CaptureStdout();
    renderer.initialize();
    testing::internal::GetCapturedStdout();
    renderer.setSlices(5);
    const std::vector<unsigned char> p = drawFrame(renderer);
    forEachVoxel(p, 0, 1, 5,
                 [&](const unsigned char* px, int x, int y, int z) { EXPECT_EQ(px[0], referenceCode(x, y, z)); });
    renderer.release();
    EXPECT_TRUE(renderer.getGLNames().programs.empty());
    EXPECT_TRUE(renderer.getGLNames().vertexArrays.empty());
    tovikControl::voxelOrder = 0;
}

// A view matrix without an inverse (a zoom to nothing) cannot turn the
// pointer into a point: the view reports it and follows the shared cursor
// instead of writing infinities into it.
TEST_F(RenderRegistration2D, SingularViewMatrixNeverPlacesTheCursor)
{
    resetShared();
    Volume reference(kW, kH, kD, 1.0, 0, referenceCode);
    Volume floating(kW, kH, kD, 1.0, 1, referenceCode);
    auto renderer = makeRenderer(reference, floating, 0);
    vmath::Matrix4f flat;
    flat.data[0] = flat.data[5] = flat.data[10] = 0.0f;
    renderer->m_scaleMatrix = flat;
    tovikControl::cursorVisible = true;
    tovikControl::focusedView2DIndex = 1;
    const float before[3] = {0.1f, -0.2f, 0.05f};
    std::copy(before, before + 3, tovikControl::cursorPosition);
    renderer->setClipLinePoint(60, 60);
    testing::internal::CaptureStderr();
    drawFrame(*renderer);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tovikRenderRegistration2D::unprojectPoint -> The view's matrix has no inverse!"),
              std::string::npos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tovikControl::cursorPosition[i], before[i]);

    vmath::Vector3f out(7, 7, 7);
    const int viewport[4] = {0, 0, 10, 10};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tovikRenderRegistration2D::unprojectPoint(5, 5, 1, flat, viewport, out));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_TRUE(tovikRenderRegistration2D::unprojectPoint(5, 5, 1, vmath::Matrix4f(), viewport, out));
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    resetShared();
}
