// The single-subject T1 head of Debian's mricron-data (181 x 217 x 181,
// 1 mm, uint8), read by nibabel into raw 16-bit samples, x fastest. Every
// head surface is built as the reformatting dialog builds it for a user who
// keeps the study's noise threshold: at the floor the study model sets when
// it opens the study (tovikRealHead::studyThreshold), through
// buildHeadSurfaceFor, so that a change of that floor shows here.

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikHeadMeasures.h"
#include "tovikRealHead.h"
#include "tovikRegrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* kHead = tovikRealHead::kRealHeadPath;

std::unique_ptr<tovikAcquisition> loadHead()
{
    return tovikRealHead::load("ch2-head.raw");
}

} // namespace

TEST(HeadSurfaceRealHead, SurfaceLayersAndObjExport)
{
    std::ifstream probe(kHead);
    if (!probe)
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto volume = loadHead();
    ASSERT_NE(volume, nullptr);

    HeadSurfaceBuilder builder;
    const HeadSurfaceBuilder::HeadSurface built
        = builder.buildHeadSurfaceFor(*volume, 60, tovikRealHead::studyThreshold(*volume));
    std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
    ASSERT_NE(mesh, nullptr) << built.refusal;
    std::string problem;
    ASSERT_TRUE(mesh->checkConsistency(&problem)) << problem;
    ASSERT_NE(mesh->getOuterLoopHalfedge(), nullptr);

    // The scalp lies well inside the sphere: every vertex moved inward.
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    int onHead = 0;
    for (int id : ids) {
        const float* p = mesh->getVGeomPtr(id)->position();
        const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        onHead += r2 < 1.0f && r2 > 0.05f;
    }
    EXPECT_GT(onHead, 0.95 * ids.size());

    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 0;
    const int count = builder.buildAutomaticLayers(*volume, *mesh, triangles.data(), loops.data(), thickness, true);
    EXPECT_EQ(count, 83);
    EXPECT_GT(thickness, 0);
    EXPECT_LE(thickness, 40);
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(loops[k].size(), loops[0].size()) << k;

    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/ch2-mesh.obj";
    ASSERT_TRUE(builder.writeOBJ(*mesh, path));
    std::ifstream obj(path);
    std::string line;
    int vertices = 0, normals = 0, faces = 0;
    bool indicesValid = true;
    while (std::getline(obj, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v" || kind == "vn") {
            float x, y, z;
            ASSERT_TRUE(bool(s >> x >> y >> z)) << line;
            (kind == "v" ? vertices : normals)++;
        } else if (kind == "f") {
            ++faces;
            for (int k = 0; k < 3; ++k) {
                int i = 0;
                ASSERT_TRUE(bool(s >> i)) << line;
                indicesValid = indicesValid && i >= 1 && i <= vertices;
            }
        }
    }
    std::vector<int> faceIds;
    mesh->getFaceIds(faceIds);
    EXPECT_EQ(faces, int(faceIds.size()));
    EXPECT_EQ(vertices, mesh->getVertexCount());
    EXPECT_EQ(normals, vertices);
    EXPECT_TRUE(indicesValid);
}

namespace {

// Mean distance (mm) from the surface's vertices to the skin: the voxels of
// the head that touch the background, the background being the voxels
// below `level` reached from outside the volume through others below it
// (a flood fill, so dark regions inside the head do not count); the volume's
// outside counts as background too. Voxel (i, j, k) stands at its centre.
double meanDistanceToSkin(const tovikAcquisition& volume, tovikHalfMesh& mesh, int level)
{
    const int d[3] = {volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2)};
    const double s[3] = {volume.getPixelSpacing(0), volume.getPixelSpacing(1), volume.getPixelSpacing(2)};
    const std::uint16_t* v = volume.getData();
    auto index = [&](int i, int j, int k) { return std::size_t(i) + std::size_t(d[0]) * (j + std::size_t(d[1]) * k); };
    std::vector<char> outside(std::size_t(d[0]) * d[1] * d[2], 0);
    std::vector<std::array<int, 3>> pending;
    auto enter = [&](int i, int j, int k) {
        const std::size_t at = index(i, j, k);
        if (!outside[at] && v[at] < level) {
            outside[at] = 1;
            pending.push_back({i, j, k});
        }
    };
    for (int k = 0; k < d[2]; ++k)
        for (int j = 0; j < d[1]; ++j)
            for (int i = 0; i < d[0]; ++i)
                if (i == 0 || j == 0 || k == 0 || i == d[0] - 1 || j == d[1] - 1 || k == d[2] - 1)
                    enter(i, j, k);
    const int steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!pending.empty()) {
        const auto p = pending.back();
        pending.pop_back();
        for (const auto& st : steps) {
            const int q[3] = {p[0] + st[0], p[1] + st[1], p[2] + st[2]};
            if (q[0] >= 0 && q[1] >= 0 && q[2] >= 0 && q[0] < d[0] && q[1] < d[1] && q[2] < d[2])
                enter(q[0], q[1], q[2]);
        }
    }
    std::vector<std::array<double, 3>> skin;
    for (int k = 0; k < d[2]; ++k)
        for (int j = 0; j < d[1]; ++j)
            for (int i = 0; i < d[0]; ++i) {
                if (outside[index(i, j, k)])
                    continue;
                bool touches = false;
                for (const auto& st : steps) {
                    const int q[3] = {i + st[0], j + st[1], k + st[2]};
                    touches = touches || q[0] < 0 || q[1] < 0 || q[2] < 0 || q[0] >= d[0] || q[1] >= d[1]
                        || q[2] >= d[2] || outside[index(q[0], q[1], q[2])];
                }
                if (touches)
                    skin.push_back({(i + 0.5) * s[0], (j + 0.5) * s[1], (k + 0.5) * s[2]});
            }

    // Mesh positions n_i are millimetres p_i = (n_i / r_i + 1) / 2 * e_i,
    // e_i = d_i s_i, r_i = e_i / max e.
    const double e[3] = {d[0] * s[0], d[1] * s[1], d[2] * s[2]};
    const double E = std::max({e[0], e[1], e[2]});
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    double sum = 0.0;
    for (int id : ids) {
        const float* n = mesh.getVGeomPtr(id)->position();
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = (n[i] / (e[i] / E) + 1.0) / 2.0 * e[i];
        double best = 1e30;
        for (const auto& q : skin)
            best = std::min(
                best, (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        sum += std::sqrt(best);
    }
    return sum / double(ids.size());
}

} // namespace

// A user who keeps the study's noise threshold and cuts at slice 59 gets
// the head: at that threshold when the study has a floor, else at a
// threshold taken from the volume; either lies above the background (0
// throughout on this head) and below the scalp, and the surface lies on the
// skin.
TEST(HeadSurfaceRealHead, TheStudysThresholdGivesTheHeadNotTheBox)
{
    if (!tovikRealHead::installed())
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto volume = loadHead();
    ASSERT_NE(volume, nullptr);
    HeadSurfaceBuilder builder;

    // What threshold 0 gives: every voxel is head, the surface is the
    // volume's box, far from the skin.
    std::unique_ptr<tovikHalfMesh> box(builder.buildHeadSurface(*volume, 59, 0, false));
    ASSERT_NE(box, nullptr);
    const double boxShare = HeadSurfaceBuilder::shareOnVolumeBoundary(*volume, *box);
    const double boxDistance = meanDistanceToSkin(*volume, *box, 30);
    EXPECT_GT(boxShare, 0.5);
    EXPECT_GT(boxDistance, 10.0);
    RecordProperty("boxShareOnBoundary", std::to_string(boxShare));
    RecordProperty("boxMeanDistanceToSkinMm", std::to_string(boxDistance));

    const int studyFloor = tovikRealHead::studyThreshold(*volume);
    RecordProperty("studyThreshold", studyFloor);
    const HeadSurfaceBuilder::HeadSurface built = builder.buildHeadSurfaceFor(*volume, 59, studyFloor);
    std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
    ASSERT_NE(mesh, nullptr) << built.refusal;
    EXPECT_EQ(built.automatic, studyFloor <= 0);
    if (studyFloor > 0) {
        EXPECT_EQ(built.threshold, studyFloor);
    }
    // Above the background, below the scalp.
    EXPECT_GT(built.threshold, 0);
    EXPECT_LT(built.threshold, 100);
    EXPECT_LT(built.onBoundary, 0.5);
    const double distance = meanDistanceToSkin(*volume, *mesh, 30);
    EXPECT_LT(distance, 2.0);
    RecordProperty("threshold", built.threshold);
    RecordProperty("meanDistanceToSkinMm", std::to_string(distance));
    RecordProperty("shareOnBoundary", std::to_string(built.onBoundary));

    // A threshold the user chose is kept.
    const HeadSurfaceBuilder::HeadSurface chosen = builder.buildHeadSurfaceFor(*volume, 59, 30);
    std::unique_ptr<tovikHalfMesh> chosenMesh(chosen.mesh);
    ASSERT_NE(chosenMesh, nullptr);
    EXPECT_FALSE(chosen.automatic);
    EXPECT_EQ(chosen.threshold, 30);
}

namespace {

// One automatic reformatting of a head cut 60 mm above its lowest slice,
// at the noise threshold a study of that head opens at: per vertex of the
// sphere (its place in the sphere's creation order), the fitted surface and
// the layer nearest `depth` mm under it, in millimetres from the volume's
// corner.
struct Peeled {
    std::map<int, std::array<double, 3>> fitted, layer;
    std::map<int, std::array<double, 3>> normals; // of the fitted surface
    double layerDepth = 0; // mm under the fitted surface, as the layer's label reads
    int count = 0;
    int thickness = 0; // the estimated dura thickness, mm
    int threshold = 0; // the head surface's
};

Peeled peel(const tovikAcquisition& volume, double depth)
{
    double e[3], E = 0;
    for (std::uint16_t i = 0; i < 3; ++i) {
        e[i] = volume.getDimensions(i) * volume.getPixelSpacing(i);
        E = std::max(E, e[i]);
    }
    auto millimetres = [&](const float* n) {
        std::array<double, 3> p;
        for (int i = 0; i < 3; ++i)
            p[std::size_t(i)] = (n[i] / (e[i] / E) + 1.0) / 2.0 * e[i];
        return p;
    };
    HeadSurfaceBuilder builder;
    const int cut = int(std::lround(60.0 / volume.getPixelSpacing(2)));
    const HeadSurfaceBuilder::HeadSurface built
        = builder.buildHeadSurfaceFor(volume, cut, tovikRealHead::studyThreshold(volume));
    std::unique_ptr<tovikHalfMesh> mesh(built.mesh);
    Peeled p;
    p.threshold = built.threshold;
    if (!mesh)
        return p;
    // Ids are handed out in creation order: the sphere's first vertex (its
    // top, never cut away) has the smallest.
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    const int first = *std::min_element(ids.begin(), ids.end());
    std::vector<std::vector<float>> triangles(tovikControl::layerSlotCount);
    std::vector<std::vector<float>> loops(tovikControl::layerSlotCount);
    int thickness = 0;
    p.count = builder.buildAutomaticLayers(volume, *mesh, triangles.data(), loops.data(), thickness, true);
    p.thickness = thickness;
    const int k = builder.zeroDepthLayer + int(std::lround(depth / builder.layerStep));
    p.layerDepth = (k - builder.zeroDepthLayer) * double(builder.layerStep);
    for (const auto& entry : builder.positionSnapshot)
        p.fitted[entry.first - first] = millimetres(entry.second.data());
    for (const auto& entry : builder.normalSnapshot)
        p.normals[entry.first - first] = {entry.second[0], entry.second[1], entry.second[2]};
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        std::vector<int> corners;
        mesh->getFaceVertices(faces[f], corners);
        for (std::size_t c = 0; c < 3; ++c)
            p.layer[corners[c] - first] = millimetres(&triangles[std::size_t(k)][9 * f + 3 * c]);
    }
    return p;
}

// Distances (mm) between the points of the same sphere vertex, sorted.
std::vector<double> distances(const std::map<int, std::array<double, 3>>& a,
                              const std::map<int, std::array<double, 3>>& b)
{
    std::vector<double> d;
    for (const auto& [id, p] : a) {
        const auto q = b.find(id);
        if (q != b.end())
            d.push_back(std::hypot(p[0] - q->second[0], p[1] - q->second[1], p[2] - q->second[2]));
    }
    std::sort(d.begin(), d.end());
    return d;
}

} // namespace

// Depths are millimetres of anatomy: the same head on its 1 mm grid and
// on 1.2 x 1.2 x 3 mm, cut at the same height, gives the same depth-0
// (fitted) surface and the same layer at 8 mm, within a voxel of the coarse
// grid, whether the coarse copy samples the head or averages it into thick
// voxels as a scanner does.
TEST(HeadSurfaceRealHead, DepthsAreTheSameMillimetresOnEitherGrid)
{
    if (!tovikRealHead::installed())
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto fine = loadHead();
    ASSERT_NE(fine, nullptr);
    const Peeled a = peel(*fine, 8.0);
    ASSERT_GT(a.fitted.size(), 300u);
    EXPECT_EQ(a.count, 83);
    EXPECT_DOUBLE_EQ(a.layerDepth, 8.0);

    const double spacing[3] = {1.2, 1.2, 3.0};
    using Copy = std::unique_ptr<tovikAcquisition> (*)(const tovikAcquisition&, const double*);
    const struct {
        const char* name;
        Copy make;
    } copies[] = {{"sampled", tovikRegrid::resampled}, {"box-averaged", tovikRegrid::boxAveraged}};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        auto coarse = copy.make(*fine, spacing);
        coarse->type = fine->type; // a study of the same kind
        ASSERT_EQ(coarse->getDimensions(0), 151);
        ASSERT_EQ(coarse->getDimensions(2), 60);
        const Peeled b = peel(*coarse, 8.0);
        EXPECT_EQ(b.count, 47);
        EXPECT_NEAR(b.layerDepth, 8.0, 0.45); // whole steps of 0.9 mm
        for (const auto& [what, d] : {std::make_pair("fitted surface", distances(a.fitted, b.fitted)),
                                      std::make_pair("layer at 8 mm", distances(a.layer, b.layer))}) {
            SCOPED_TRACE(what);
            ASSERT_GT(d.size(), 0.9 * a.fitted.size());
            const double median = d[d.size() / 2], p95 = d[d.size() * 95 / 100];
            EXPECT_LT(median, 1.5);
            EXPECT_LT(p95, 3.0);
            const std::string key = std::string(copy.name) + " " + what;
            RecordProperty(key + " median mm", std::to_string(median));
            RecordProperty(key + " p95 mm", std::to_string(p95));
        }
    }
}

// The dura thickness estimated with the dialog's defaults (Skip Measuring)
// is millimetres of anatomy: the same head on its 1 mm grid, on 1.2 x 1.2 x
// 3 mm (averaged into thick voxels as a scanner does, and sampled) and on
// 0.9 x 1.1 x 2 mm, each at its own study's threshold, gives the same
// thickness within 1 mm, within 2 mm of the depth of the dark band of bone
// under the skin at the top of the 1 mm head measured from its samples and
// its brain mask (tovikHeadMeasures::boneBandDepth, from the skin at the
// surface's threshold; about 12 mm), and the fitted surface (depth 0) lies
// as deep under the skin on every grid: the median depth of its vertices
// along their normals to the level-30 skin of the 1 mm head agrees within a
// voxel side of the coarse grid's finest axis.
TEST(HeadSurfaceRealHead, TheEstimatedThicknessIsTheSameOnEveryGrid)
{
    if (!tovikRealHead::installed())
        GTEST_SKIP() << kHead << " is not installed (package mricron-data)";
    auto fine = loadHead();
    auto brain = tovikRealHead::loadFile(tovikRealHead::kBrainPath, "ch2-head-brain.raw");
    ASSERT_NE(fine, nullptr);
    ASSERT_NE(brain, nullptr);
    auto expectTheBoneBandsDepth = [&](const Peeled& p) {
        const double band = tovikHeadMeasures::boneBandDepth(*fine, *brain, p.threshold);
        EXPECT_GT(band, 5.0);
        EXPECT_NEAR(p.thickness, band, 2.0) << "surface threshold " << p.threshold;
        return band;
    };
    auto skinDepth = [&](const Peeled& p) {
        std::vector<double> depths;
        for (const auto& [id, q] : p.fitted) {
            const auto& n = p.normals.at(id);
            const double depth = tovikHeadMeasures::depthUnderSkin(*fine, 30, q.data(), n.data());
            if (depth >= 0.0) // else the skin lies beyond the volume
                depths.push_back(depth);
        }
        return tovikHeadMeasures::median(depths);
    };
    const Peeled a = peel(*fine, 0.0);
    ASSERT_GT(a.fitted.size(), 300u);
    const double fineDepth = skinDepth(a);
    const double fineBand = expectTheBoneBandsDepth(a);
    RecordProperty("1 mm thickness", a.thickness);
    RecordProperty("1 mm depth under the skin", std::to_string(fineDepth));
    std::printf("1 mm: threshold %d, thickness %d mm (bone band %.2f mm), depth 0 at %.2f mm under the skin\n",
                a.threshold, a.thickness, fineBand, fineDepth);

    const double box[3] = {1.2, 1.2, 3.0}, other[3] = {0.9, 1.1, 2.0};
    using Copy = std::unique_ptr<tovikAcquisition> (*)(const tovikAcquisition&, const double*);
    const struct {
        const char* name;
        Copy make;
        const double* spacing;
    } copies[] = {{"1.2 x 1.2 x 3 box-averaged", tovikRegrid::boxAveraged, box},
                  {"1.2 x 1.2 x 3 sampled", tovikRegrid::resampled, box},
                  {"0.9 x 1.1 x 2 box-averaged", tovikRegrid::boxAveraged, other}};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        auto coarse = copy.make(*fine, copy.spacing);
        coarse->type = fine->type; // a study of the same kind
        const Peeled b = peel(*coarse, 0.0);
        ASSERT_GT(b.fitted.size(), 300u);
        const double depth = skinDepth(b);
        const double band = expectTheBoneBandsDepth(b);
        std::printf("%s: threshold %d, thickness %d mm (bone band %.2f mm), depth 0 at %.2f mm under the skin\n",
                    copy.name, b.threshold, b.thickness, band, depth);
        RecordProperty(std::string(copy.name) + " thickness", b.thickness);
        RecordProperty(std::string(copy.name) + " depth under the skin", std::to_string(depth));
        EXPECT_LE(std::abs(b.thickness - a.thickness), 1);
        EXPECT_NEAR(depth, fineDepth, std::min({copy.spacing[0], copy.spacing[1], copy.spacing[2]}));
    }
}
