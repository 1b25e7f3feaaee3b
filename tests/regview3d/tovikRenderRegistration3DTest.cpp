// The registration 3D renderer under Xvfb: the background masking read
// back against a CPU reference, the fused ray cast of two volumes by the
// blending factor under the registration matrix, picking on the surface,
// failures of the run and what happens before the GL initialisation; a
// non-cubic volume's box, cut plane and crop between real layers.
#include "tovikRegistrationTestStudy.h"

#include "RegistrationListener.h"
#include "RegistrationVolume.h"
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"
#include "tovikLayerSquare.h"
#include "tovikOwnViewFrame.h"
#include "tovikRender3D.h"
#include "tovikRenderRegistration3D.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>
#include <vector>

std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
bool tovikGlTest::s_started = false;

namespace {

const int kView = 64;
using Rgb = std::array<int, 3>;
const Rgb kReferenceColour = {200, 100, 50};
const Rgb kFloatingColour = {20, 220, 120};
const Rgb kGrey = {128, 128, 128};
const std::uint16_t kDark = 3277; // 0.05
const std::uint16_t kBright = 58982; // 0.9
const std::uint16_t kHalf = 32768; // threshold level 0.5

// The renderer's failures land here instead of a message box.
QStringList s_alerts;

class RegistrationRenderer : public tovikGlTest {
protected:
    void SetUp() override
    {
        tovikGlTest::SetUp();
        resetRegistrationState();
        s_alerts.clear();
        tovikRenderRegistration3D::setAlertHandler([](const QString& text) { s_alerts << text; });
    }
    void TearDown() override
    {
        tovikRenderRegistration3D::setAlertHandler({});
        tovikGlTest::TearDown();
    }
};

// The row-major translation by t voxels along x, as the engine writes it.
vmath::Matrix4f translationX(float t)
{
    vmath::Matrix4f m;
    m.data[3] = t;
    return m;
}

void start(tovikRenderRegistration3D& renderer, RegistrationStudy& reference, RegistrationStudy& floating)
{
    renderer.setAcquisitions(&reference.volume, &floating.volume);
    renderer.initialize();
    renderer.resize(kView, kView);
    renderer.getTextRenderer()->setText("", 0);
    // The renderer keeps its own view state.
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(renderer.getId());
}

std::vector<unsigned char> drawFrame(tovikRenderRegistration3D& renderer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer.render();
    glFinish();
    return readPixelsTopDown(kView, kView);
}

::testing::AssertionResult hasColour(const std::vector<unsigned char>& p, int column, int row, const Rgb& c,
                                     int tolerance = 2)
{
    const unsigned char* q = &p[(static_cast<std::size_t>(row) * kView + column) * 4];
    for (int k = 0; k < 3; ++k)
        if (std::abs(q[k] - c[static_cast<std::size_t>(k)]) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << column << ", " << row << ") is (" << int(q[0]) << ", "
                                                 << int(q[1]) << ", " << int(q[2]) << ")";
    return ::testing::AssertionSuccess();
}

// A 32^3 dark box with a bright cube at voxels 20..27, 4..11, 12..19.
bool inCube(int x, int y, int z)
{
    return x >= 20 && x <= 27 && y >= 4 && y <= 11 && z >= 12 && z <= 19;
}
const int kSide[3] = {32, 32, 32};
const double kMillimetre[3] = {1.0, 1.0, 1.0};

RegistrationStudy* cubeStudy(const Rgb& colour)
{
    return new RegistrationStudy(
        kSide, kMillimetre, [](int x, int y, int z) { return inCube(x, y, z) ? kBright : kDark; },
        {static_cast<unsigned char>(colour[0]), static_cast<unsigned char>(colour[1]),
         static_cast<unsigned char>(colour[2])},
        128);
}

// The translated pair: the reference's bright cube (x 20..27) and, as the
// floating study, a volume bright below x 16 in the floating colour, under
// a loaded translation of 12 voxels along x, started on the renderer.
struct TranslatedPair {
    std::unique_ptr<RegistrationStudy> reference{cubeStudy(kReferenceColour)};
    RegistrationStudy floating{kSide,
                               kMillimetre,
                               [](int x, int, int) { return x < 16 ? kBright : kDark; },
                               {static_cast<unsigned char>(kFloatingColour[0]),
                                static_cast<unsigned char>(kFloatingColour[1]),
                                static_cast<unsigned char>(kFloatingColour[2])},
                               128};

    explicit TranslatedPair(tovikRenderRegistration3D& renderer)
    {
        reference->volume.setNoiseThreshold(kHalf);
        tovikControl::registrationMatrixLoaded = true;
        tovikControl::registrationMatrix = translationX(12.0f);
        start(renderer, *reference, floating);
    }
};

} // namespace

namespace {

using Shape = std::function<bool(int, int, int)>;

// The working copy of the study's samples after the renderer's masking
// (threshold 0.2).
std::vector<std::uint16_t> maskedCopy(tovikRenderRegistration3D& renderer, RegistrationStudy& study)
{
    RegistrationVolume record;
    std::size_t n = 1;
    for (std::uint16_t i = 0; i < 3; ++i) {
        record.dimensions[i] = study.volume.getDimensions(i);
        record.spacing[i] = study.volume.getPixelSpacing(i);
        n *= record.dimensions[i];
    }
    std::vector<std::uint16_t> copy(study.volume.getData(), study.volume.getData() + n);
    record.samples = copy.data();
    renderer.setDepthVolumeTexture(tovikTextureManager::instance().getVolumeTexture(study.volume.id, 0));
    float extents[4], half[4];
    renderer.createVolumeBox(record, extents, half);
    renderer.maskBackgroundByDepth(record, extents, half, 0.2f);
    renderer.deleteVolumeBox();
    return copy;
}

// Against a CPU walk of the three views: every voxel more than one voxel in
// front of the first tissue voxel along some view is cleared, every voxel at
// or behind the first hit in all three views keeps its value. Counts the
// voxels of each kind.
void expectMasked(const std::vector<std::uint16_t>& copy, const std::uint16_t* samples, const int d[3],
                  const Shape& tissue, int& cleared, int& kept)
{
    cleared = kept = 0;
    for (int z = 0; z < d[2]; ++z)
        for (int y = 0; y < d[1]; ++y)
            for (int x = 0; x < d[0]; ++x) {
                // The first tissue voxel along each view's ray through the
                // voxel, counted from the view's entry face (dim + 1 when the
                // ray meets none), and the voxel's own place on that ray.
                int hit[3] = {d[2] + 1, d[1] + 1, d[1] + 1};
                for (int k = d[2] - 1; k >= 0; --k)
                    if (tissue(x, y, k))
                        hit[0] = k;
                for (int k = d[1] - 1; k >= 0; --k) {
                    if (tissue(x, d[1] - 1 - k, z))
                        hit[1] = k;
                    if (tissue(x, k, z))
                        hit[2] = k;
                }
                const int place[3] = {z, d[1] - 1 - y, y};
                bool mustClear = false, mustKeep = true;
                for (int v = 0; v < 3; ++v) {
                    mustClear = mustClear || place[v] < hit[v] - 1;
                    mustKeep = mustKeep && place[v] >= hit[v];
                }
                const std::size_t at = std::size_t(x) + std::size_t(d[0]) * (y + std::size_t(d[1]) * z);
                if (mustClear) {
                    ASSERT_EQ(copy[at], 0) << "voxel " << x << " " << y << " " << z;
                    ++cleared;
                } else if (mustKeep) {
                    ASSERT_EQ(copy[at], samples[at]) << "voxel " << x << " " << y << " " << z;
                    ++kept;
                }
            }
}

} // namespace

// The masking of a synthetic head: a bright ball off the centre of a noisy
// box with anisotropic voxels; a staircase of tissue along a z axis of 1000
// voxels, where a depth target of 8 bits could not tell the steps apart and
// would clear tissue; a volume without tissue, cleared whole. The volumes
// themselves are untouched.
TEST_F(RegistrationRenderer, MaskingKeepsTissueAndClearsTheBackground)
{
    const int d[3] = {24, 20, 16};
    const double s[3] = {1.0, 1.0, 1.5};
    const Shape ball = [](int x, int y, int z) {
        const double dx = x - 16, dy = y - 8, dz = (z - 9) * 1.5;
        return dx * dx + dy * dy + dz * dz <= 36.0;
    };
    auto noisy = [](const Shape& tissue) {
        return [tissue](int x, int y, int z) {
            return tissue(x, y, z) ? std::uint16_t(52428) : std::uint16_t(kDark + 97 * ((x + 3 * y + 7 * z) % 5));
        };
    };
    RegistrationStudy head(d, s, noisy(ball), {255, 255, 255});
    const int dl[3] = {4, 6, 1000};
    const Shape stairs = [](int x, int y, int z) { return z >= 600 + 17 * x + 23 * y; };
    RegistrationStudy tall(dl, kMillimetre, noisy(stairs), {255, 255, 255});
    RegistrationStudy empty(d, s, [](int, int, int) { return kDark; }, {255, 255, 255});
    // A loaded identity: the renderer initialises without running the engine.
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    start(renderer, head, empty);

    int cleared = 0, kept = 0;
    expectMasked(maskedCopy(renderer, head), head.volume.getData(), d, ball, cleared, kept);
    EXPECT_GT(kept, 300);
    EXPECT_GT(cleared, 5000);
    expectMasked(maskedCopy(renderer, tall), tall.volume.getData(), dl, stairs, cleared, kept);
    EXPECT_GT(kept, 1000);
    EXPECT_GT(cleared, 4000);
    const std::vector<std::uint16_t> none = maskedCopy(renderer, empty);
    EXPECT_EQ(none, std::vector<std::uint16_t>(none.size(), 0));
    // The volume the views show keeps its samples.
    EXPECT_EQ(head.volume.getData()[0], noisy(ball)(0, 0, 0));
}

// The fused ray cast, under a loaded translation of 12 voxels along x: the
// reference's bright cube (x 20..27) meets the floating volume's bright half
// (x below 16) only through the matrix. At the cube the pixel is the
// floating colour with factor 0 and the reference's with 1. With 0.5 the
// two studies' own pictures mix half and half: the mean of the two
// colours. Beside the floating
// volume's grid rays show the background. With the identity the floating
// side is transparent there, so factor 0 shows the background.
TEST_F(RegistrationRenderer, FusedRayCastDrawsBothVolumesByTheBlendingFactor)
{
    tovikRenderRegistration3D renderer;
    TranslatedPair pair(renderer);
    EXPECT_TRUE(s_alerts.isEmpty());
    EXPECT_NEAR(tovikControl::invRegistrationMatrix.data[3], -12.0f, 1e-5);

    struct Case {
        float factor;
        Rgb expected;
    };
    const Rgb mean = {(kFloatingColour[0] + kReferenceColour[0]) / 2, (kFloatingColour[1] + kReferenceColour[1]) / 2,
                      (kFloatingColour[2] + kReferenceColour[2]) / 2};
    for (const Case& c : {Case{0.0f, kFloatingColour}, Case{1.0f, kReferenceColour}, Case{0.5f, mean}}) {
        renderer.setBlendingFactor(c.factor);
        const std::vector<unsigned char> p = drawFrame(renderer);
        // Cube columns 40..55, rows from the top 40..55.
        EXPECT_TRUE(hasColour(p, 47, 47, c.expected, 3)) << "factor " << c.factor;
        EXPECT_TRUE(hasColour(p, 4, 4, kGrey)) << "factor " << c.factor;
    }
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
    renderer.setBlendingFactor(0.0f);
    EXPECT_TRUE(hasColour(drawFrame(renderer), 47, 47, kGrey));
}

namespace {

// A study of the cube test volume (or any other) drawn by its own 3D
// renderer in the test view, identity view, at the threshold level.
std::vector<unsigned char> ownFrame(RegistrationStudy& study, int level)
{
    return ownViewFrame(study, level, kView, kView);
}

// Pixels whose colour differs from the other frame's by more than the
// tolerance in any channel.
int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int tolerance)
{
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(int(a[i + k]) - int(b[i + k])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

// A translucent table: entries from 128 up in the colour at alpha 90.
void translucent(RegistrationStudy& study, const Rgb& colour)
{
    for (int i = 128; i < 256; ++i) {
        for (int k = 0; k < 3; ++k)
            study.table[static_cast<std::size_t>(i) * 4 + k] = static_cast<unsigned char>(colour[k]);
        study.table[static_cast<std::size_t>(i) * 4 + 3] = 90;
    }
    tovikTextureManager::instance().setTransferFunctionData(study.volume.id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            study.table.data(), 1);
}

} // namespace

// Fused frames against each study's own: the reference's cube (x 20..27)
// and the floating volume's slab (x below 24, so they overlap at x 20..23),
// both translucent, under the identity. At factor 1 the fused frame is the
// reference's own frame, at 0 the floating study's own, pixel for pixel
// (where the other study is transparent too); at 0.5 where both show, the
// colour lies between theirs.
TEST_F(RegistrationRenderer, BlendingEndsShowEachStudyAloneAsItsOwnViewDoes)
{
    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    RegistrationStudy floating(
        kSide, kMillimetre,
        [](int x, int y, int z) { return x < 24 && y >= 8 && y <= 23 && z >= 6 && z <= 25 ? kBright : kDark; },
        {static_cast<unsigned char>(kFloatingColour[0]), static_cast<unsigned char>(kFloatingColour[1]),
         static_cast<unsigned char>(kFloatingColour[2])},
        128);
    translucent(*reference, kReferenceColour);
    translucent(floating, kFloatingColour);
    const int level = kHalf;
    const std::vector<unsigned char> referenceAlone = ownFrame(*reference, level);
    const std::vector<unsigned char> floatingAlone = ownFrame(floating, level);
    ASSERT_NE(referenceAlone, floatingAlone);

    reference->volume.setNoiseThreshold(level);
    floating.volume.setNoiseThreshold(level);
    tovikControl::registrationMatrixLoaded = true;
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, floating);
    renderer.setBlendingFactor(1.0f);
    EXPECT_EQ(differingPixels(drawFrame(renderer), referenceAlone, 2), 0);
    renderer.setBlendingFactor(0.0f);
    EXPECT_EQ(differingPixels(drawFrame(renderer), floatingAlone, 2), 0);

    renderer.setBlendingFactor(0.5f);
    const std::vector<unsigned char> half = drawFrame(renderer);
    // Column 43 (voxel x 21) and row 44 from the top (voxel y 9): in both.
    const std::size_t i = (static_cast<std::size_t>(44) * kView + 43) * 4;
    for (std::size_t k = 0; k < 3; ++k) {
        const int a = referenceAlone[i + k], b = floatingAlone[i + k];
        EXPECT_GT(half[i + k], std::min(a, b)) << k;
        EXPECT_LT(half[i + k], std::max(a, b)) << k;
    }
}

// A clean reference (threshold 0, its background transparent) and a
// floating study whose background is visible noise below its threshold:
// wherever neither study's own view draws anything, neither does the
// blend. The reference joins the blend at its first sample, the floating
// study only at its slab, so the noise in front of and beside the slab is
// never composited.
TEST_F(RegistrationRenderer, AStudyJoinsTheBlendAtItsOwnThreshold)
{
    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    const std::uint16_t noise = 19661; // 0.3, under the floating threshold 0.5
    RegistrationStudy floating(
        kSide, kMillimetre,
        [noise](int x, int y, int z) { return x < 12 && y >= 8 && y <= 23 && z >= 6 && z <= 25 ? kBright : noise; },
        {static_cast<unsigned char>(kFloatingColour[0]), static_cast<unsigned char>(kFloatingColour[1]),
         static_cast<unsigned char>(kFloatingColour[2])},
        64);
    const std::vector<unsigned char> referenceAlone = ownFrame(*reference, 0);
    const std::vector<unsigned char> floatingAlone = ownFrame(floating, kHalf);

    reference->volume.setNoiseThreshold(0);
    floating.volume.setNoiseThreshold(kHalf);
    tovikControl::registrationMatrixLoaded = true;
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, floating);
    renderer.setBlendingFactor(0.5f);
    const std::vector<unsigned char> half = drawFrame(renderer);
    int empty = 0, drawn = 0;
    for (std::size_t i = 0; i + 3 < half.size(); i += 4) {
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k)
            same = same && referenceAlone[i + k] == floatingAlone[i + k];
        if (!same)
            continue;
        ++empty;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(int(half[i + k]) - int(referenceAlone[i + k])) > 2) {
                ++drawn;
                break;
            }
    }
    ASSERT_GT(empty, kView * kView / 4);
    EXPECT_EQ(drawn, 0) << "of " << empty << " pixels empty in both studies' own views";
}

namespace {

// A smooth head-like ball: 0.8 of the full scale at the centre of a 48 mm
// box, falling off as a Gaussian of 14 mm, sampled at the voxel centres of
// a grid of the given spacing (mm) that covers the box.
RegistrationStudy* ballStudy(const double spacing[3], bool floating)
{
    const int d[3]
        = {static_cast<int>(48 / spacing[0]), static_cast<int>(48 / spacing[1]), static_cast<int>(48 / spacing[2])};
    RegistrationStudy* study = new RegistrationStudy(
        d, spacing,
        [spacing](int i, int j, int k) {
            const double x = (i + 0.5) * spacing[0] - 24.0, y = (j + 0.5) * spacing[1] - 24.0,
                         z = (k + 0.5) * spacing[2] - 24.0;
            return static_cast<std::uint16_t>(65535.0 * 0.8 * std::exp(-(x * x + y * y + z * z) / (2.0 * 196.0)));
        },
        {0, 0, 0});
    // A translucent ramp, opacity entry / 4, from blue to orange for the
    // reference, from blue to green for the floating study.
    for (int i = 0; i < 256; ++i) {
        unsigned char* e = &study->table[static_cast<std::size_t>(i) * 4];
        e[floating ? 1 : 0] = static_cast<unsigned char>(i);
        e[floating ? 0 : 1] = static_cast<unsigned char>(64 + i / 2);
        e[2] = static_cast<unsigned char>(255 - i);
        e[3] = static_cast<unsigned char>(i / 4);
    }
    tovikTextureManager::instance().setTransferFunctionData(study->volume.id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            study->table.data(), 1);
    return study;
}

// Mean absolute difference per colour channel between two frames.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            sum += std::abs(int(a[i + k]) - int(b[i + k]));
    return sum / (3.0 * static_cast<double>(a.size() / 4));
}

} // namespace

// The same ball on a 1 mm grid (48^3) and on a 1 x 1 x 3 mm one (48 x 48 x
// 16) as the reference, the floating study or both, under the matrix that
// lays the two grids' voxel centres on the same millimetres: the fused
// frames, seen along the coarse axis and across it, agree with the frames
// of the two 1 mm balls at the same blending (each study's opacity per
// millimetre of its own grid, not per sample), within a few levels where
// the coarse grid's interpolation differs.
TEST_F(RegistrationRenderer, AnAnisotropicStudyRendersFusedLikeTheFineOne)
{
    const double fine[3] = {1.0, 1.0, 1.0}, coarse[3] = {1.0, 1.0, 3.0};
    // Floating voxel -> reference voxel, row-major, for the z voxel centres:
    // fine z = 3 coarse z + 1.
    vmath::Matrix4f coarseToFine, fineToCoarse;
    coarseToFine.data[10] = 3.0f;
    coarseToFine.data[11] = 1.0f;
    fineToCoarse.data[10] = 1.0f / 3.0f;
    fineToCoarse.data[11] = -1.0f / 3.0f;
    vmath::Matrix4f acrossZ; // turned by 90 degrees about y: rays along x
    acrossZ.data[0] = acrossZ.data[10] = 0.0f;
    acrossZ.data[2] = -1.0f;
    acrossZ.data[8] = 1.0f;
    auto frames
        = [&](const double* referenceGrid, const double* floatingGrid, const vmath::Matrix4f& matrix, float blending) {
              std::unique_ptr<RegistrationStudy> reference(ballStudy(referenceGrid, false));
              std::unique_ptr<RegistrationStudy> floating(ballStudy(floatingGrid, true));
              resetRegistrationState();
              tovikControl::registrationMatrixLoaded = true;
              tovikControl::registrationMatrix = matrix;
              tovikRenderRegistration3D renderer;
              start(renderer, *reference, *floating);
              renderer.setBlendingFactor(blending);
              // The view follows the shared rotation.
              tovikControl::rotationOwnerView = -1;
              std::vector<std::vector<unsigned char>> out;
              for (const vmath::Matrix4f& rotation : {vmath::Matrix4f(), acrossZ}) {
                  tovikControl::viewRotationCurrent = rotation;
                  out.push_back(drawFrame(renderer));
              }
              renderer.release();
              return out;
          };
    struct Case {
        const char* name;
        const double* reference;
        const double* floating;
        vmath::Matrix4f matrix;
        float blending;
    };
    const Case cases[] = {
        {"coarse reference alone", coarse, fine, fineToCoarse, 1.0f},
        {"coarse floating alone", fine, coarse, coarseToFine, 0.0f},
        {"coarse reference blended", coarse, fine, fineToCoarse, 0.5f},
        {"coarse floating blended", fine, coarse, coarseToFine, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = frames(fine, fine, vmath::Matrix4f(), c.blending);
        const auto actual = frames(c.reference, c.floating, c.matrix, c.blending);
        for (std::size_t view = 0; view < expected.size(); ++view) {
            SCOPED_TRACE(view == 0 ? "along z" : "along x");
            EXPECT_FALSE(hasColour(expected[view], kView / 2, kView / 2, kGrey));
            EXPECT_LT(meanDifference(expected[view], actual[view]), 2.0);
            const std::size_t centre = (static_cast<std::size_t>(kView / 2) * kView + kView / 2) * 4;
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(actual[view][centre + k], expected[view][centre + k], 6) << k;
        }
    }
    resetRegistrationState();
}

// A floating study whose voxels are 2 mm (the same samples as the 1 mm
// ball) laid voxel on voxel on a 1 mm reference: each half-millimetre step
// of the reference is a millimetre of the floating study, so at factor 0
// the frame is that of the 1 mm floating ball drawn with the table's
// opacity of a millimetre, 1 - (1 - a)^2, within the table's rounding.
TEST_F(RegistrationRenderer, TheFloatingStudysOpacityIsPerItsOwnMillimetres)
{
    const double fine[3] = {1.0, 1.0, 1.0};
    auto frame = [&](bool twoMillimetres) {
        std::unique_ptr<RegistrationStudy> reference(ballStudy(fine, false));
        std::unique_ptr<RegistrationStudy> floating(ballStudy(fine, true));
        if (twoMillimetres) {
            for (std::uint16_t i = 0; i < 3; ++i)
                floating->volume.setPixelSpacing(i, 2.0);
        } else {
            for (std::size_t i = 0; i < 256; ++i) {
                const double a = floating->table[i * 4 + 3] / 255.0;
                floating->table[i * 4 + 3]
                    = static_cast<unsigned char>(std::lround(255.0 * (1.0 - (1.0 - a) * (1.0 - a))));
            }
            tovikTextureManager::instance().setTransferFunctionData(floating->volume.id, GL_RGBA8, 256, GL_RGBA,
                                                                    GL_UNSIGNED_BYTE, floating->table.data(), 1);
        }
        resetRegistrationState();
        tovikControl::registrationMatrixLoaded = true;
        tovikRenderRegistration3D renderer;
        start(renderer, *reference, *floating);
        renderer.setBlendingFactor(0.0f);
        std::vector<unsigned char> p = drawFrame(renderer);
        renderer.release();
        return p;
    };
    const std::vector<unsigned char> expected = frame(false), actual = frame(true);
    EXPECT_FALSE(hasColour(expected, kView / 2, kView / 2, kGrey));
    EXPECT_LT(meanDifference(expected, actual), 1.0);
    const std::size_t centre = (static_cast<std::size_t>(kView / 2) * kView + kView / 2) * 4;
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[centre + k], expected[centre + k], 4) << k;
    resetRegistrationState();
}

// A floating volume stored mirrored along x (floating index x is reference
// index 31 - x), bright only at x 4..11, the mirror of the reference's cube:
// under the mirror matrix every column of the cube shows the floating
// colour, its last one (reference voxel 27, floating voxel 4) included,
// which a lookup half a voxel off would miss.
TEST_F(RegistrationRenderer, MirroredFloatingVolumeLandsVoxelOnVoxel)
{
    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    RegistrationStudy floating(
        kSide, kMillimetre, [](int x, int, int) { return x >= 4 && x <= 11 ? kBright : kDark; },
        {static_cast<unsigned char>(kFloatingColour[0]), static_cast<unsigned char>(kFloatingColour[1]),
         static_cast<unsigned char>(kFloatingColour[2])},
        128);
    reference->volume.setNoiseThreshold(kHalf);
    tovikControl::registrationMatrixLoaded = true;
    vmath::Matrix4f mirror;
    mirror.data[0] = -1.0f;
    mirror.data[3] = 31.0f;
    tovikControl::registrationMatrix = mirror;
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, floating);
    renderer.setBlendingFactor(0.0f);
    const std::vector<unsigned char> p = drawFrame(renderer);
    // Cube columns 40..55 (reference voxels 20..27).
    for (int column : {41, 47, 54})
        EXPECT_TRUE(hasColour(p, column, 47, kFloatingColour, 3)) << "column " << column;
}

// Picking on the visible surface: under the identity view the ray through
// the middle of the cube's pixels first meets the cube on its near face
// (z voxel 19, cube coordinate 0.25); the cursor becomes that point. With
// either flag clear the cursor stays.
TEST_F(RegistrationRenderer, PickingSetsTheSharedCursorOnTheSurface)
{
    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    reference->volume.setNoiseThreshold(kHalf);
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, *reference);
    drawFrame(renderer);

    tovikControl::cursorPosition[0] = tovikControl::cursorPosition[1] = tovikControl::cursorPosition[2] = 9.0f;
    for (int flags = 0; flags < 3; ++flags) {
        tovikControl::pickFromDepthPending = flags == 1;
        tovikControl::cursorOnSurface = flags == 2;
        renderer.updateCursorFromMouse(47, 47);
        EXPECT_EQ(tovikControl::cursorPosition[0], 9.0f);
    }
    tovikControl::pickFromDepthPending = tovikControl::cursorOnSurface = true;
    renderer.updateCursorFromMouse(47, 47);
    const float* c = tovikControl::cursorPosition;
    EXPECT_GT(c[0], 0.25f);
    EXPECT_LT(c[0], 0.75f);
    EXPECT_GT(c[1], -0.75f);
    EXPECT_LT(c[1], -0.25f);
    EXPECT_NEAR(c[2], 0.25f, 0.05f);
    // Outside the cube nothing is hit: the cursor stays.
    const float before[3] = {c[0], c[1], c[2]};
    EXPECT_FALSE(renderer.updateCursorFromMouse(4, 4));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c[i], before[i]);
    tovikControl::cursorOnSurface = tovikControl::pickFromDepthPending = false;
}

namespace {

struct CountingListener : RegistrationListener {
    int updates = 0;
    void update() override { ++updates; }
};

} // namespace

// Failures of the first initialisation: each is reported once through the
// alert, leaves identity matrices, a registration that the views can show
// and no listener; a loaded matrix that can be inverted is taken as it is.
TEST_F(RegistrationRenderer, FailedRunsLeaveIdentityMatricesAndAnAlert)
{
    const int d[3] = {8, 8, 8};
    struct Case {
        const char* name;
        bool loaded;
        vmath::Matrix4f matrix;
        bool shortSamples;
        bool fails;
    };
    vmath::Matrix4f singular;
    singular.data[0] = singular.data[5] = singular.data[10] = 0.0f;
    const Case cases[] = {
        {"nothing to align", false, vmath::Matrix4f(), false, true},
        {"samples short of the grid", false, vmath::Matrix4f(), true, true},
        {"singular loaded matrix", true, singular, false, true},
        {"loaded translation", true, translationX(3.0f), false, false},
    };
    for (const Case& c : cases) {
        resetRegistrationState();
        s_alerts.clear();
        RegistrationStudy a(d, kMillimetre, [](int, int, int) { return std::uint16_t(0); }, {255, 255, 255});
        RegistrationStudy b(d, kMillimetre, [](int, int, int) { return std::uint16_t(0); }, {255, 255, 255});
        if (c.shortSamples)
            b.volume.setDataSize(100);
        tovikControl::registrationMatrixLoaded = c.loaded;
        tovikControl::registrationMatrix = c.matrix;
        tovikControl::invRegistrationMatrix = translationX(5.0f);
        CountingListener listener;
        tovikRenderRegistration3D renderer;
        renderer.setRegistrationListener(&listener);
        start(renderer, a, b);
        EXPECT_TRUE(tovikControl::registrationDone) << c.name;
        EXPECT_EQ(renderer.getRegistrationListener(), nullptr) << c.name;
        EXPECT_EQ(s_alerts.size(), c.fails ? 1 : 0) << c.name;
        EXPECT_EQ(renderer.getRegistrationOutcome().succeeded(), !c.fails) << c.name;
        const vmath::Matrix4f expected = c.fails ? vmath::Matrix4f() : translationX(-3.0f);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(tovikControl::invRegistrationMatrix.data[k], expected.data[k], 1e-6) << c.name << " " << k;
            if (c.fails) {
                EXPECT_EQ(tovikControl::registrationMatrix.data[k], vmath::Matrix4f().data[k]) << c.name;
            }
        }
        // The tab stays usable: a frame draws without GL errors.
        drawFrame(renderer);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

// Before its GL initialisation the renderer only stores what it is given;
// a frame draws nothing. Layer indices outside the layer slots draw no
// layer: the crop view then shows the plain fused image.
TEST_F(RegistrationRenderer, StoresValuesBeforeInitialisationAndIgnoresLayersOutsideTheSlots)
{
    tovikRenderRegistration3D idle;
    idle.setFBOSize(2);
    idle.resizeFrameBuffers(100, 50);
    idle.setClippingValues(-0.5f, 0.5f, -1, 1, 1, -1);
    idle.render();
    EXPECT_FALSE(idle.isInitialized());
    EXPECT_EQ(idle.getFirstHitFrontFBO(), nullptr);
    EXPECT_FLOAT_EQ(idle.getFBOScale(), 0.5f);
    EXPECT_EQ(idle.getFrameWidth(), 100);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    reference->volume.setNoiseThreshold(kHalf);
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, *reference);
    renderer.setBlendingFactor(1.0f);
    tovikControl::cropActive = true;
    for (int layer : {-1, 1, 631, 100000}) {
        tovikControl::crDepth = layer;
        EXPECT_TRUE(hasColour(drawFrame(renderer), 47, 47, kReferenceColour, 3)) << "layer " << layer;
    }
    tovikControl::cropActive = false;
    tovikControl::crDepth = 1;
}

// The 3D cursor: over the dark box (nothing hit) its arms show in their own
// colour around the cursor; behind the cube the first-hit images hide them
// and the cube shows. Drawn at 256 x 256 into a target of the test's own.
TEST_F(RegistrationRenderer, CursorArmsShowInFrontAndHideBehindTheSurface)
{
    std::unique_ptr<RegistrationStudy> reference(cubeStudy(kReferenceColour));
    reference->volume.setNoiseThreshold(kHalf);
    tovikControl::registrationMatrixLoaded = true;
    tovikRenderRegistration3D renderer;
    start(renderer, *reference, *reference);
    renderer.setBlendingFactor(1.0f);
    const int size = 256;
    renderer.resize(size, size);
    tovikFrameBufferObject target;
    target.createRGBA16(size, size, GL_TEXTURE_2D, tovikFrameBufferObject::DepthTexture);
    auto frame = [&]() {
        target.bind();
        renderer.render();
        glFinish();
        target.bind();
        std::vector<unsigned char> p(static_cast<std::size_t>(size) * size * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        target.release();
        return p;
    };
    // The colour at a point of the view (scaled cube coordinates), rows from
    // the bottom.
    auto colourAt = [&](const std::vector<unsigned char>& p, float x, float y) {
        const int column = static_cast<int>((x + 1) / 2 * size), row = static_cast<int>((y + 1) / 2 * size);
        const unsigned char* q = &p[(static_cast<std::size_t>(row) * size + column) * 4];
        return Rgb{q[0], q[1], q[2]};
    };
    auto close = [](const Rgb& a, const Rgb& b, int tolerance) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)]) > tolerance)
                return false;
        return true;
    };
    const Rgb arm = {255, 0, 128};
    tovikControl::cursorVisible = true;
    float* c = tovikControl::cursorPosition;
    c[0] = -0.5f, c[1] = 0.5f, c[2] = 0.0f;
    std::vector<unsigned char> p = frame();
    EXPECT_TRUE(close(colourAt(p, -0.45f, 0.5f), arm, 40));
    EXPECT_TRUE(close(colourAt(p, -0.5f, 0.55f), arm, 40));
    EXPECT_FALSE(close(colourAt(p, -0.2f, 0.5f), arm, 40));

    c[0] = 0.5f, c[1] = -0.5f, c[2] = -0.6f;
    p = frame();
    EXPECT_FALSE(close(colourAt(p, 0.55f, -0.5f), arm, 60));
    EXPECT_TRUE(close(colourAt(p, 0.55f, -0.5f), kReferenceColour, 50));
    tovikControl::cursorVisible = false;
}

// ---------------------------------------------------------------- non-cubic volumes, the cut plane and the crop

namespace {

// 32 x 32 x 16 voxels of 1 mm: extents (1, 1, 0.5), the box's scaled z
// -0.5 .. 0.5 over texture z 0 .. 1.
const int kFlat[3] = {32, 32, 16};

void setTable(RegistrationStudy& study, const std::function<Rgb(int)>& colour, const std::function<int(int)>& alpha)
{
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colour(i);
        for (int k = 0; k < 3; ++k)
            study.table[static_cast<std::size_t>(i) * 4 + k]
                = static_cast<unsigned char>(c[static_cast<std::size_t>(k)]);
        study.table[static_cast<std::size_t>(i) * 4 + 3] = static_cast<unsigned char>(alpha(i));
    }
    tovikTextureManager::instance().setTransferFunctionData(study.volume.id, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            study.table.data(), 1);
}

int rowsWith(const std::vector<unsigned char>& p, const Rgb& c)
{
    int rows = 0;
    for (int row = 0; row < kView; ++row)
        rows += hasColour(p, 32, row, c) ? 1 : 0;
    return rows;
}

} // namespace

// The box of a volume half as deep as it is wide and high, seen from the
// side (rotated a quarter turn about x): its z extent covers half the
// view's rows, y the whole width; a cube's formula would fill the square.
// Head-on, a volume half as high covers half the rows.
TEST_F(RegistrationRenderer, TheBoxOfANonCubicVolumeKeepsItsProportions)
{
    tovikControl::registrationMatrixLoaded = true;
    const int high[3] = {32, 16, 32};
    struct Case {
        const int* dims;
        bool side;
        vmath::Vector4f extents;
    };
    for (const Case& c : {Case{high, false, {1, 0.5f, 1, 1}}, Case{kFlat, true, {1, 1, 0.5f, 1}}}) {
        SCOPED_TRACE(c.side ? "flat, from the side" : "low, head-on");
        RegistrationStudy study(
            c.dims, kMillimetre, [](int, int, int) { return kBright; }, {200, 100, 50}, 128);
        tovikRenderRegistration3D renderer;
        start(renderer, study, study);
        renderer.setBlendingFactor(1.0f);
        EXPECT_FLOAT_EQ(renderer.getReferenceExtents().y, c.extents.y);
        EXPECT_FLOAT_EQ(renderer.getReferenceExtents().z, c.extents.z);
        if (c.side) {
            // A quarter turn about x: screen y = -z (column-major).
            renderer.m_rotationMatrix = vmath::Matrix4f();
            renderer.m_rotationMatrix.data[5] = 0.0f;
            renderer.m_rotationMatrix.data[6] = 1.0f;
            renderer.m_rotationMatrix.data[9] = -1.0f;
            renderer.m_rotationMatrix.data[10] = 0.0f;
        }
        const std::vector<unsigned char> p = drawFrame(renderer);
        EXPECT_EQ(rowsWith(p, kReferenceColour), kView / 2);
        EXPECT_TRUE(hasColour(p, 32, kView / 2, kReferenceColour, 3));
        EXPECT_TRUE(hasColour(p, 32, 8, kGrey));
        EXPECT_TRUE(hasColour(p, 2, kView / 2, kReferenceColour, 3));
    }
}

// The cut plane of mark-points mode is placed by the volume's extents: on
// the flat volume, bright from slice 12 (texture z 0.75, scaled z 0.25),
// the plane at scaled z 0.3 cuts through the bright slab and shows it over
// the whole view; at 0.2 it passes below the slab. (A cube's formula would
// put 0.3 at texture z 0.65, below the slab.) Leaving the mode brings back
// the plain view.
TEST_F(RegistrationRenderer, TheCutPlaneShowsTheSectionAtItsPlaceInANonCubicVolume)
{
    tovikControl::registrationMatrixLoaded = true;
    RegistrationStudy study(
        kFlat, kMillimetre, [](int, int, int z) { return z >= 12 ? kBright : kDark; }, {200, 100, 50}, 128);
    tovikRenderRegistration3D renderer;
    start(renderer, study, study);
    renderer.setBlendingFactor(1.0f);
    tovikControl::markPointsMode = true;
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0, 0, 1);
    struct Case {
        float z;
        Rgb centre;
    };
    const Rgb black = {0, 0, 0};
    for (const Case& c : {Case{0.3f, kReferenceColour}, Case{0.2f, black}, Case{0.45f, kReferenceColour}}) {
        SCOPED_TRACE(testing::Message() << "plane at z " << c.z);
        tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, c.z);
        const std::vector<unsigned char> p = drawFrame(renderer);
        EXPECT_TRUE(hasColour(p, 32, 32, c.centre, 3));
        EXPECT_TRUE(hasColour(p, 3, 60, c.centre, 3));
    }
    tovikControl::markPointsMode = false;
    // Off, the cut is gone: the view shows the bright slab from the front.
    EXPECT_TRUE(hasColour(drawFrame(renderer), 32, 32, kReferenceColour, 3));
}

// The fused crop between real layers of a flat volume: slabs along z of
// clear tissue (slice 15), red (8 .. 14), a clear band (2 .. 7) and green
// (0 .. 1); the head surface is a square at scaled z 0.45 over the middle
// of the view and the chosen layer one at -0.125, both placed by the
// extents (texture z 0.95 and 0.375). Over the squares the red between
// them is left out and the green behind the band shows; with single layer
// the ray ends opaque at the band just behind the layer, black; beside the
// squares the plain fused red. Scaled as a cube, the surfaces would fall
// into the red and the crop would show it.
TEST_F(RegistrationRenderer, CropLeavesOutTheTissueBetweenTheLayersAndSingleLayerShowsTheOneBehind)
{
    tovikControl::registrationMatrixLoaded = true;
    // Densities ordered as the slabs, so that no filtered value between two
    // neighbours reads a third tissue's colour.
    auto density = [](int z) {
        return z >= 15 ? 3277 : z >= 8 ? 19661 : z >= 2 ? 39322 : 58982; // 0.05, 0.3, 0.6, 0.9
    };
    RegistrationStudy study(kFlat, kMillimetre, [&](int, int, int z) { return std::uint16_t(density(z)); }, {0, 0, 0});
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, black = {0, 0, 0};
    setTable(
        study, [&](int i) { return i >= 191 ? green
                                : i >= 115  ? black
                                : i >= 51   ? red
                                            : black; },
        [](int i) { return i >= 191 || (i >= 51 && i < 115) ? 255 : 0; });
    tovikRenderRegistration3D renderer;
    start(renderer, study, study);
    renderer.setBlendingFactor(1.0f);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crLayerTriangles[0] = tovikLayerSquare(0.45f);
    tovikControl::crLayerTriangles[3] = tovikLayerSquare(-0.125f);
    tovikControl::crDepth = 3;
    tovikControl::cropActive = true;
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single layer" : "layers");
        tovikControl::singleLayer = single;
        const std::vector<unsigned char> p = drawFrame(renderer);
        EXPECT_TRUE(hasColour(p, 32, 32, single ? black : green, 3));
        EXPECT_TRUE(hasColour(p, 20, 44, single ? black : green, 3));
        EXPECT_TRUE(hasColour(p, 4, 4, red, 3));
        EXPECT_TRUE(hasColour(p, 58, 32, red, 3));
    }
    tovikControl::cropActive = false;
    tovikControl::singleLayer = false;
    EXPECT_TRUE(hasColour(drawFrame(renderer), 32, 32, red, 3));
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crDepth = 1;
}

// With the reformatting crop too, the blender mixes the two studies' casts:
// the reference's cube and the floating volume's bright half under a
// translation of 12 voxels, the layers of the crop test over the middle of
// the view. At every factor between the ends each pixel is the ends' mix
// by the factor, so every step changes the frame alike.
TEST_F(RegistrationRenderer, CroppedFusedFrameMixesItsEndsAlongTheBlender)
{
    tovikRenderRegistration3D renderer;
    TranslatedPair pair(renderer);
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crLayerTriangles[0] = tovikLayerSquare(0.45f);
    tovikControl::crLayerTriangles[3] = tovikLayerSquare(-0.125f);
    tovikControl::crDepth = 3;
    tovikControl::cropActive = true;
    renderer.setBlendingFactor(0.0f);
    const std::vector<unsigned char> atZero = drawFrame(renderer);
    renderer.setBlendingFactor(1.0f);
    const std::vector<unsigned char> atOne = drawFrame(renderer);
    ASSERT_GT(differingPixels(atZero, atOne, 20), kView * kView / 20);
    for (float factor : {0.25f, 0.5f, 0.75f}) {
        renderer.setBlendingFactor(factor);
        const std::vector<unsigned char> p = drawFrame(renderer);
        int off = 0;
        for (std::size_t i = 0; i + 3 < p.size(); i += 4)
            for (std::size_t k = 0; k < 3; ++k)
                if (std::abs(p[i + k] - ((1 - factor) * atZero[i + k] + factor * atOne[i + k])) > 2.0) {
                    ++off;
                    break;
                }
        EXPECT_EQ(off, 0) << "factor " << factor;
    }
    tovikControl::cropActive = false;
    tovikControl::clearLayers(tovikControl::layerSlotCount);
    tovikControl::crDepth = 1;
}
