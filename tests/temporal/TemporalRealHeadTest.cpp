// Temporal layers on the single-subject T1 head of Debian's mricron-data
// (181 x 217 x 181, 1 mm), imported by the program's own NIfTI reader into
// the LPS frame: voxel x runs to the patient's left, so the left temporal
// region lies about azimuth 0 and its sector runs through 0. Every head
// surface is built as the reformatting dialog builds it for a user who
// keeps the study's noise threshold: at the floor the study model sets when
// it opens the study (tovikRealHead::studyThreshold), through
// buildHeadSurfaceFor, so that a change of that floor shows here.

#include "HeadSurfaceBuilder.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"
#include "tovikHeadMeasures.h"
#include "tovikRealHead.h"
#include "tovikTemporalFixtures.h"
#include "tovikTemporalRegion.h"
#include "tovikVolumeFrame.h"
#include "tovikVolumeHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

const char* kHead = "/usr/share/mricron/templates/ch2.nii.gz";

std::unique_ptr<tovikAcquisition> loadHead()
{
    // The reader takes uncompressed files only. Each test has its own copy:
    // the tests run side by side, and one must not read a copy another is
    // still writing.
    const std::string nii = std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2-"
        + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nii";
    if (std::system(("gzip -dc " + std::string(kHead) + " > " + nii).c_str()) != 0)
        return nullptr;
    NiftiFileLoader3DAcquisition loader;
    return std::unique_ptr<tovikAcquisition>(loader.loadImage(nii));
}

// The picks of a user: the cursor on the head surface's vertices nearest to
// the given (azimuth, polar) angles.
std::vector<std::array<float, 3>> picksAt(tovikHalfMesh& mesh, const float angles[2][2])
{
    // The meshes share the cursor's frame: a vertex's position is the cursor
    // on it.
    std::vector<std::array<float, 3>> picks;
    for (int k = 0; k < 2; ++k) {
        const VertexGeometry& g = *mesh.getVGeomPtr(temporal::vertexNearAngles(mesh, angles[k][0], angles[k][1]));
        picks.push_back({g[0], g[1], g[2]});
    }
    return picks;
}

} // namespace

TEST(TemporalRealHead, LeftTemporalRegionThroughAzimuthZero)
{
    if (!std::ifstream(kHead))
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    std::unique_ptr<tovikAcquisition> volume = loadHead();
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->getDimensions(1), 217);

    HeadSurfaceBuilder builder;
    const HeadSurfaceBuilder::HeadSurface built
        = builder.buildHeadSurfaceFor(*volume, 60, tovikRealHead::studyThreshold(*volume));
    std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
    ASSERT_NE(mesh, nullptr) << built.refusal;
    std::vector<int> faces;
    mesh->getFaceIds(faces);

    // Picks 15 degrees either side of the patient's left, above the cut edge,
    // given as the shared cursor on those points (the aspect is not 1).
    const tovikVolumeFrame frame(*volume);
    ASSERT_LT(frame.r[0], 0.9f);
    const int a = temporal::vertexNearAngles(*mesh, 345, 92);
    const int b = temporal::vertexNearAngles(*mesh, 15, 96);
    const VertexGeometry& ga = *mesh->getVGeomPtr(a);
    const VertexGeometry& gb = *mesh->getVGeomPtr(b);
    std::vector<std::array<float, 3>> picks(2);
    // The meshes share the cursor's frame: a vertex's position is the cursor
    // on it.
    for (const auto& [pick, g] : {std::make_pair(&picks[0], &ga), std::make_pair(&picks[1], &gb)})
        *pick = {(*g)[0], (*g)[1], (*g)[2]};
    const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(ga[9], ga[10], gb[9], gb[10]);
    const std::set<int> expectedRemoved = temporal::facesTouching(*mesh, faces, region);
    ASSERT_FALSE(expectedRemoved.empty());

    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 4;
    const int count = builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(), picks, thickness,
                                                  true, std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2-head.txt");
    EXPECT_EQ(count, 121);
    EXPECT_GT(thickness, 0);
    EXPECT_LE(thickness, 40);

    std::set<int> removed;
    for (int f : faces)
        if (!mesh->getFace(f)->active)
            removed.insert(f);
    EXPECT_EQ(removed, expectedRemoved);
    // The short arc: every removed face lies within reach of azimuth 0.
    for (int f : removed) {
        std::vector<int> corners;
        mesh->getFaceVertices(f, corners);
        for (int c : corners) {
            double d = (*mesh->getVGeomPtr(c))[9];
            d = std::min(d, 360.0 - d);
            EXPECT_LT(d, 40.0) << "vertex " << c;
        }
    }
    const size_t active = faces.size() - removed.size();
    for (int k = 0; k < count; ++k) {
        ASSERT_EQ(triangles[k].size(), 9 * active) << k;
        ASSERT_EQ(loops[k].size(), loops[0].size()) << k;
    }
    // The loop of the deepest layer is the boundary of the remaining faces.
    std::map<std::array<float, 3>, int> byPosition;
    for (int id : temporal::activeVertices(*mesh)) {
        const float* p = mesh->getVGeomPtr(id)->position();
        byPosition[{p[0], p[1], p[2]}] = id;
    }
    std::vector<int> loop;
    const std::vector<float>& last = loops[count - 1];
    for (size_t j = 0; j < last.size(); j += 3) {
        const auto it = byPosition.find({last[j], last[j + 1], last[j + 2]});
        ASSERT_NE(it, byPosition.end()) << j / 3;
        loop.push_back(it->second);
    }
    temporal::expectActiveBoundaryLoop(*mesh, loop);
    std::string problem;
    EXPECT_TRUE(mesh->checkConsistency(&problem)) << problem;
}

// The temporal surface follows the head under the skin as the automatic one
// does: the head surface cut low (slice 30, so that the temporal lobes are
// above the cut), the user's own dura thickness of 4 mm, picks bounding the
// right temporal region (about azimuth 180) and the left one (about 0).
// Every face of the fitted surface and of the layers down to 13 mm is
// measured against the skin found from the samples along its normal: the
// last sample at or above the head/background split outward, within 60 mm;
// a face with no such sample but one inward lies outside the skin.
TEST(TemporalRealHead, TheSurfaceAndItsLayersLieUnderTheSkinOnEitherSide)
{
    if (!std::ifstream(kHead))
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    std::unique_ptr<tovikAcquisition> volume = loadHead();
    ASSERT_NE(volume, nullptr);
    const int skin = tovikVolumeHistogram::otsuLevel(*volume);
    const int dims[3] = {volume->getDimensions(0), volume->getDimensions(1), volume->getDimensions(2)};
    const double spacing[3] = {volume->getPixelSpacing(0), volume->getPixelSpacing(1), volume->getPixelSpacing(2)};
    auto head = [&](const double p[3]) {
        std::size_t at = 0, stride = 1;
        for (int i = 0; i < 3; ++i) {
            const double v = std::floor(p[i] / spacing[i]);
            if (!(v >= 0 && v < dims[i]))
                return false;
            at += std::size_t(v) * stride;
            stride *= std::size_t(dims[i]);
        }
        return volume->getData()[at] >= skin;
    };
    auto outsideTheSkin = [&](const double p[3], const double n[3]) {
        for (double t = 0; t <= 60; t += 0.5) {
            const double q[3] = {p[0] + t * n[0], p[1] + t * n[1], p[2] + t * n[2]};
            if (head(q))
                return false;
        }
        for (double t = 0; t <= 40; t += 0.5) {
            const double q[3] = {p[0] - t * n[0], p[1] - t * n[1], p[2] - t * n[2]};
            if (head(q))
                return true;
        }
        return false;
    };
    const tovikVolumeFrame frame(*volume);
    const float sides[][2][2] = {{{150, 80}, {210, 100}}, {{170, 75}, {190, 100}}, {{330, 85}, {30, 100}}};
    for (const auto& angles : sides) {
        SCOPED_TRACE(::testing::Message() << "picks at azimuths " << angles[0][0] << " and " << angles[1][0]);
        HeadSurfaceBuilder builder;
        const HeadSurfaceBuilder::HeadSurface built
            = builder.buildHeadSurfaceFor(*volume, 30, tovikRealHead::studyThreshold(*volume));
        std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
        ASSERT_NE(mesh, nullptr) << built.refusal;
        std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
        std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
        int thickness = 4;
        const int count = builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(),
                                                      picksAt(*mesh, angles), thickness, false,
                                                      std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2-head.txt");
        ASSERT_EQ(count, 121);
        const int deepest = builder.zeroDepthLayer + int(std::lround(13.0f / builder.layerStep));
        for (int k = builder.zeroDepthLayer; k <= deepest; ++k) {
            const std::vector<float>& t = triangles[std::size_t(k)];
            std::size_t outside = 0;
            for (std::size_t j = 0; j + 9 <= t.size(); j += 9) {
                double c[3][3];
                for (int corner = 0; corner < 3; ++corner)
                    for (int i = 0; i < 3; ++i)
                        c[corner][i] = frame.toMillimetres(t[j + 3 * corner + i], i);
                double u[3], w[3], centre[3];
                for (int i = 0; i < 3; ++i) {
                    u[i] = c[1][i] - c[0][i];
                    w[i] = c[2][i] - c[0][i];
                    centre[i] = (c[0][i] + c[1][i] + c[2][i]) / 3;
                }
                double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (length == 0)
                    continue;
                for (double& x : n)
                    x /= length;
                outside += outsideTheSkin(centre, n);
            }
            EXPECT_EQ(outside, 0u) << "of " << t.size() / 9 << " faces of layer " << k << ", "
                                   << (k - builder.zeroDepthLayer) * builder.layerStep << " mm deep";
        }
    }
}

namespace {

// The same head's brain alone (zero outside it), through the same reader.
std::unique_ptr<tovikAcquisition> loadBrain()
{
    const std::string nii = std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2bet-"
        + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nii";
    if (std::system(("gzip -dc /usr/share/mricron/templates/ch2bet.nii.gz > " + nii).c_str()) != 0)
        return nullptr;
    NiftiFileLoader3DAcquisition loader;
    return std::unique_ptr<tovikAcquisition>(loader.loadImage(nii));
}

} // namespace

namespace {

// Per vertex of the fitted surface (the snapshot of the last layer build:
// layer zeroDepthLayer, "0.0 mm") of the active faces, keyed by its place in
// the sphere's creation order (ids are handed out in that order, from one
// counter for all meshes): its position and normal in millimetres from the
// volume's corner.
struct FittedVertex {
    double p[3], n[3];
};

std::map<int, FittedVertex> fittedSurface(HeadSurfaceBuilder& builder, tovikHalfMesh& mesh,
                                          const tovikVolumeFrame& frame)
{
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    const int first = *std::min_element(ids.begin(), ids.end());
    std::map<int, FittedVertex> out;
    for (int id : temporal::activeVertices(mesh)) {
        FittedVertex v;
        for (int i = 0; i < 3; ++i) {
            v.p[i] = frame.toMillimetres(builder.positionSnapshot.at(id)[std::size_t(i)], i);
            v.n[i] = builder.normalSnapshot.at(id)[std::size_t(i)];
        }
        out[id - first] = v;
    }
    return out;
}

} // namespace

// With the thickness estimated (the dialog's Skip Measuring), the temporal
// surface at depth 0 lies under the bone and outside the brain on the
// picked flank as elsewhere: against the brain mask of the same head no
// vertex lies more than 1 mm inside the brain, and along its normal no
// vertex lies more than 3 mm deeper under the skin than the surface's
// median, unless the automatic surface of the same cut lies as deep there
// (within half a millimetre, what the smoothing over reworked neighbours
// adds): at the lowest cut a few vertices over the neck, far from the
// region, lie 3-4 mm deeper in either mode, where the muscles thicken the
// scalp. A vertex whose normal leaves the volume before it meets the air
// has no skin to measure against. Picks on the right (about azimuth 180)
// and on the left (about 0), cuts from slice 30 to 80.
TEST(TemporalRealHead, TheFittedSurfaceStaysOutsideTheBrainWithTheEstimatedThickness)
{
    if (!std::ifstream(kHead) || !std::ifstream("/usr/share/mricron/templates/ch2bet.nii.gz"))
        GTEST_SKIP() << "mricron-data is not installed";
    std::unique_ptr<tovikAcquisition> volume = loadHead();
    std::unique_ptr<tovikAcquisition> brain = loadBrain();
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(brain, nullptr);
    for (std::uint16_t i = 0; i < 3; ++i)
        ASSERT_EQ(brain->getDimensions(i), volume->getDimensions(i));
    const tovikVolumeFrame frame(*volume);
    auto skinDepth = [&](const FittedVertex& v) { return tovikHeadMeasures::depthUnderSkin(*volume, 30, v.p, v.n); };
    // The fitted surface of an automatic build (no picks) or a temporal one,
    // with the estimated thickness; empty when nothing was built.
    auto build = [&](int cut, const std::vector<std::array<float, 2>>& angles, int& thickness) {
        HeadSurfaceBuilder builder;
        std::unique_ptr<tovikHalfMesh> mesh(
            builder.buildHeadSurfaceFor(*volume, cut, tovikRealHead::studyThreshold(*volume)).mesh);
        if (!mesh)
            return std::map<int, FittedVertex>();
        std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
        std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
        thickness = 4;
        if (angles.empty()) {
            builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, true);
        } else {
            const float picks[2][2] = {{angles[0][0], angles[0][1]}, {angles[1][0], angles[1][1]}};
            if (builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(), picksAt(*mesh, picks),
                                            thickness, true,
                                            std::string(TOVIK_TEST_OUTPUT_DIR) + "/temporal-ch2-estimated-head.txt")
                < 100)
                return std::map<int, FittedVertex>();
        }
        return fittedSurface(builder, *mesh, frame);
    };
    const std::vector<std::array<float, 2>> sides[] = {{{150, 80}, {210, 100}}, {{330, 85}, {30, 100}}};
    for (int cut : {30, 55, 80}) {
        int thickness = 0;
        std::map<int, double> automatic;
        for (const auto& [id, v] : build(cut, {}, thickness))
            automatic[id] = skinDepth(v);
        ASSERT_FALSE(automatic.empty());
        for (const auto& angles : sides) {
            SCOPED_TRACE(::testing::Message() << "cut at slice " << cut << ", picks at azimuths " << angles[0][0]
                                              << " and " << angles[1][0]);
            const std::map<int, FittedVertex> fitted = build(cut, angles, thickness);
            ASSERT_FALSE(fitted.empty());
            std::map<int, double> depths;
            double intoBrain = 0.0;
            for (const auto& [id, v] : fitted) {
                intoBrain = std::max(intoBrain, tovikHeadMeasures::depthInsideBrain(*brain, v.p));
                const double skin = skinDepth(v);
                if (skin >= 0.0)
                    depths[id] = skin;
            }
            std::vector<double> all;
            for (const auto& entry : depths)
                all.push_back(entry.second);
            const double median = tovikHeadMeasures::median(all);
            double excess = -1e9; // the most a vertex lies deeper than allowed
            int tooDeep = 0;
            for (const auto& [id, skin] : depths) {
                const auto plain = automatic.find(id);
                const double allowed = std::max(
                    median + 3.0, plain != automatic.end() && plain->second >= 0.0 ? plain->second + 0.5 : 0.0);
                excess = std::max(excess, skin - allowed);
                tooDeep += skin > allowed;
            }
            std::printf("cut %d, azimuths %.0f and %.0f: thickness %d mm, depth under the skin: median %.2f, "
                        "deepest %.2f mm; deepest into the brain %.2f mm\n",
                        cut, angles[0][0], angles[1][0], thickness, median, all.back(), intoBrain);
            EXPECT_LE(intoBrain, 1.0);
            EXPECT_EQ(tooDeep, 0) << "the deepest by " << excess << " mm";
        }
    }
}
