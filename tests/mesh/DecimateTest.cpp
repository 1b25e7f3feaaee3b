#include "Decimate.h"
#include "tovikHalfMesh.h"
#include "tovikMatrix4Functions.h"
#include "tovikMeshCheck.h"
#include "tovikMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using meshfixtures::addPoint;

namespace {

const float kRootThreeHalf = 0.8660254f;

// Apex height over a unit base that gives an isosceles triangle the
// quality q = 2 sqrt(3) h / (1.5 + 2 h^2) (the flatter of the two).
float apexForQuality(double q)
{
    return static_cast<float>(std::sqrt(3.0) * (1.0 - std::sqrt(1.0 - q * q)) / (2.0 * q));
}

} // namespace

TEST(DecimateQuality, QualityTable)
{
    struct Case {
        const char* what;
        float c[3]; // third corner over the base (0,0,0)-(1,0,0)
        float quality;
    };
    const Case cases[] = {
        {"equilateral", {0.5f, kRootThreeHalf, 0}, 1.0f},
        {"right isosceles", {0, 1, 0}, 0.8660254f},
        {"collinear", {3, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        tovikHalfMesh mesh;
        const VertexID a = addPoint(mesh, 0, 0, 0);
        const VertexID b = addPoint(mesh, 1, 0, 0);
        const VertexID d = addPoint(mesh, c.c[0], c.c[1], c.c[2]);
        // A collinear triple is no triangle for addFace's sake: measure the
        // points directly too.
        const float base[2][3] = {{0, 0, 0}, {1, 0, 0}};
        EXPECT_NEAR(Decimate::qualityOfPoints(base[0], base[1], c.c), c.quality, 1e-5) << c.what;
        const int f = mesh.addFace(-1, a, b, d, nullptr);
        ASSERT_GT(f, 0);
        Decimate decimate;
        decimate.setMesh(&mesh);
        EXPECT_NEAR(decimate.faceQuality(f), c.quality, 1e-5) << c.what;
    }
}

TEST(DecimateQuality, ThresholdsSitWhereStated)
{
    const float base[2][3] = {{0, 0, 0}, {1, 0, 0}};
    auto apex = [](double q) { return std::vector<float>{0.5f, apexForQuality(q), 0.0f}; };
    EXPECT_TRUE(Decimate::isBadTrianglePoints(base[0], base[1], apex(0.44).data()));
    EXPECT_FALSE(Decimate::isBadTrianglePoints(base[0], base[1], apex(0.46).data()));

    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const std::vector<float> low = apex(0.39);
    const std::vector<float> fine = apex(0.41);
    const int f39 = meshfixtures::addCCW(mesh, a, b, addPoint(mesh, low[0], low[1], 0));
    const int f41 = meshfixtures::addCCW(mesh, b, a, addPoint(mesh, fine[0], -fine[1], 0));
    Decimate decimate;
    decimate.setMesh(&mesh);
    EXPECT_NEAR(decimate.faceQuality(f39), 0.39f, 1e-4);
    EXPECT_TRUE(decimate.isLowQualityFace(f39));
    EXPECT_FALSE(decimate.isLowQualityFace(f41));
    EXPECT_TRUE(decimate.isFaceQualityBelow(f41, 0.42f));
    EXPECT_FALSE(decimate.isFaceQualityBelow(f41, 0.40f));
}

// The penalty's poor-triangle test skips the measure's square roots where
// the answer is clear: it must agree with the measure itself everywhere,
// above all within a few ulps of the bound, at every scale (the shortcut
// hands tiny and huge sides back to the measure) and for degenerate corners.
TEST(DecimateQuality, PoorTriangleTestAgreesWithTheMeasureAtTheBound)
{
    auto exact = [](const float* A, const float* B, const float* C) {
        return static_cast<double>(Decimate::qualityOfPoints(A, B, C)) < 0.3;
    };
    int checked = 0;
    for (const float scale : {1e-20f, 1e-9f, 1e-3f, 1.0f, 7.3f, 1e6f, 1e17f, 1e20f}) {
        for (const float lean : {0.5f, 0.1f, -0.3f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", apex at " << lean);
            const float A[3] = {0, 0, 0};
            const float B[3] = {scale, 0, 0};
            // The apex height where the measure crosses the bound, found by
            // bisection on the measure, then every float height around it.
            float low = 0.0f;
            float high = scale;
            for (int k = 0; k < 200; ++k) {
                const float mid = 0.5f * (low + high);
                const float C[3] = {lean * scale, mid, 0.25f * mid};
                (exact(A, B, C) ? low : high) = mid;
            }
            float h = low;
            for (int k = 0; k < 40; ++k)
                h = std::nextafter(h, 0.0f);
            for (int k = 0; k < 80; ++k, h = std::nextafter(h, FLT_MAX)) {
                const float C[3] = {lean * scale, h, 0.25f * h};
                ASSERT_EQ(Decimate::isPoorTriangle(A, B, C), exact(A, B, C)) << "height " << h;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 8 * 4 * 80);
    const float p[3] = {1, 2, 3};
    const float q[3] = {2, 4, 6};
    const float r[3] = {3, 6, 9};
    const float tiny[3] = {1e-30f, 0, 0};
    EXPECT_TRUE(Decimate::isPoorTriangle(p, p, p)); // coincident: quality 0
    EXPECT_TRUE(Decimate::isPoorTriangle(p, q, r)); // collinear
    EXPECT_EQ(Decimate::isPoorTriangle(p, p, tiny), exact(p, p, tiny));
}

TEST(DecimateMatrix, InverseOfIdentityAndOfASingularMatrix)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    ASSERT_TRUE(matrixInverse4(identity, out));
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(out[k], identity[k]);

    const float twoEqualRows[16] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 5, 2, 3, 0, 1, 1};
    float untouched[16];
    for (float& x : untouched)
        x = 7.0f;
    EXPECT_FALSE(matrixInverse4(twoEqualRows, untouched));
    for (float x : untouched)
        EXPECT_EQ(x, 7.0f);

    // A general matrix: M * inverse(M) = I.
    const float m[16] = {2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 1, 0, 0, 2, 0, 1};
    ASSERT_TRUE(matrixInverse4(m, out));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[4 * i + k] * out[4 * k + j];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-5) << i << "," << j;
        }
    EXPECT_NEAR(matrixDeterminant4(identity), 1.0f, 0.0f);
}

TEST(DecimateQuadric, ThreePlanesMeetAtTheContractionPointUnlessOnTheBoundary)
{
    // Planes x = 1, y = 2, z = 3 as (n, w) with w = -n.p.
    const float planes[3][4] = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}};
    float Q[16] = {};
    for (const auto& p : planes)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                Q[4 * i + j] += p[i] * p[j];
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 5, 5, 5);
    Decimate decimate;
    decimate.setMesh(&mesh);
    float point[3];
    decimate.optimalContractionPoint(mesh.getVertex(a), mesh.getVertex(b), Q, point);
    EXPECT_NEAR(point[0], 1.0f, 1e-5);
    EXPECT_NEAR(point[1], 2.0f, 1e-5);
    EXPECT_NEAR(point[2], 3.0f, 1e-5);
    mesh.getVertex(a)->boundary = 1;
    decimate.optimalContractionPoint(mesh.getVertex(a), mesh.getVertex(b), Q, point);
    EXPECT_EQ(point[0], 0.0f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_EQ(point[2], 0.0f);

    // A singular quadric (one plane) falls back to the cheapest of a, b and
    // their midpoint: a lies on x = 1 here.
    const float one[4] = {1, 0, 0, -1};
    float single[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            single[4 * i + j] = one[i] * one[j];
    mesh.getVertex(a)->boundary = 0;
    (*mesh.getVGeomPtr(a))[0] = 1.0f;
    decimate.optimalContractionPoint(mesh.getVertex(a), mesh.getVertex(b), single, point);
    EXPECT_EQ(point[0], 1.0f);
}

TEST(DecimatePenalty, BoundaryBadTriangleAndFlipCosts)
{
    // A lone triangle: every edge is on the boundary and b has no other
    // triangle, so only the boundary factor applies.
    {
        tovikHalfMesh mesh;
        const VertexID a = addPoint(mesh, 0, 0, 1);
        const VertexID b = addPoint(mesh, 1, 0, 1);
        const VertexID c = addPoint(mesh, 0, 1, 1);
        mesh.addFace(-1, a, b, c, nullptr);
        Decimate decimate;
        decimate.setMesh(&mesh);
        double cost = 5.0;
        decimate.penalizeCost(cost, mesh.getHalfedge(a, b));
        EXPECT_EQ(cost, 30.0);
    }
    // A hexagonal fan round b at z = 1 whose ring vertex a is moved: far out
    // to the left it makes a sliver of b's triangle (r0, r1); across the line
    // r0-r1 it turns that triangle over; where it stands it harms nothing.
    // The two tests the penalty combines give the same answers one by one.
    struct Case {
        const char* what;
        float a[2];
        double cost;
        bool bad, keepsOrientation;
    };
    const Case cases[] = {
        {"in place", {-1.0f, 0.0f}, 1.0, false, true},
        {"sliver", {-10.0f, 0.0f}, 1.7014117331926443e38, true, true},
        // Turned over, and a sliver of b's triangle (r5, r0) besides.
        {"turned over", {1.5f, 1.0f}, 3.4028234663852886e38, true, false},
    };
    for (const Case& c : cases) {
        tovikHalfMesh mesh;
        const VertexID b = addPoint(mesh, 0, 0, 1);
        std::vector<VertexID> ring;
        for (int i = 0; i < 6; ++i) {
            const double t = i * 3.14159265358979 / 3;
            ring.push_back(addPoint(mesh, float(std::cos(t)), float(std::sin(t)), 1));
        }
        for (int i = 0; i < 6; ++i)
            meshfixtures::addCCW(mesh, b, ring[i], ring[(i + 1) % 6]);
        VertexGeometry& pa = *mesh.getVGeomPtr(ring[3]);
        pa[0] = c.a[0];
        pa[1] = c.a[1];
        Decimate decimate;
        decimate.setMesh(&mesh);
        tovikHalfMesh::HalfEdge* h = mesh.getHalfedge(ring[3], b); // merge b into a
        ASSERT_NE(h, nullptr);
        double cost = 1.0;
        decimate.penalizeCost(cost, h);
        EXPECT_EQ(cost, c.cost) << c.what;
        EXPECT_EQ(decimate.createsBadTriangle(h), c.bad) << c.what;
        EXPECT_EQ(decimate.preservesOrientation(h), c.keepsOrientation) << c.what;
        // The neighbours a collapse of h touches: a's without b, b's
        // without a.
        std::set<int> ofA, ofB;
        decimate.collectNeighbours(h, ofA, ofB);
        EXPECT_EQ(ofA, (std::set<int>{ring[2], ring[4]})) << c.what;
        EXPECT_EQ(ofB, (std::set<int>{ring[0], ring[1], ring[2], ring[4], ring[5]})) << c.what;
        if (c.cost == 3.4028234663852886e38) {
            // With the largest float as the bound it never enters the heap.
            std::vector<int> vertices;
            std::vector<int> faces;
            mesh.getVertexIds(vertices);
            mesh.getFaceIds(faces);
            decimate.initQuadrics(vertices, faces);
            decimate.fillHeap(vertices, FLT_MAX);
            EXPECT_GT(decimate.heapSize(), 0u);
            while (decimate.heapSize() > 0) {
                const CollapseCandidate e = decimate.popMin();
                EXPECT_FALSE(e.from == ring[3] && e.to == b);
            }
        }
    }
}

// After a collapse the heap offers every edge round the kept vertex again,
// both ways, at the cost penalizeCost gives it on the changed mesh, and
// leaves out what costs the bound or more. The kept vertex is interior, so
// the offers go through the penalty's walk of its cached ring; the grid
// (1 x 0.6 cells, bumped) makes poor and turned-over merges among them.
TEST(DecimateHeap, OffersAfterACollapseCostWhatThePenaltyGivesThem)
{
    meshfixtures::Surface s = meshfixtures::grid(4);
    for (auto& p : s.points) {
        p[1] *= 0.6f;
        p[2] = 0.15f * std::sin(3.0f * p[0]) * std::cos(2.0f * p[1]);
    }
    tovikHalfMesh mesh;
    const std::vector<VertexID> ids = meshfixtures::build(mesh, s);
    Decimate decimate;
    decimate.setMesh(&mesh);
    std::vector<int> vertices, faces;
    mesh.getVertexIds(vertices);
    mesh.getFaceIds(faces);
    decimate.initQuadrics(vertices, faces);
    const float bound = 1e30f;
    decimate.fillHeap(vertices, bound);
    // Point 12 (column 2, row 2) is interior; point 13 beside it is merged in.
    const VertexID kept = ids[12], removed = ids[13];
    tovikHalfMesh::HalfEdge* h = decimate.findHalfedge(kept, removed);
    ASSERT_NE(h, nullptr);
    decimate.moveToOptimalPoint(h);
    ASSERT_GT(mesh.collapseEdge(h, false), 0);
    decimate.updateHeap(kept, removed, bound);

    // The offers of this update carry the kept vertex's new stamp; those of
    // the first filling, still in the heap, the old one.
    std::vector<CollapseCandidate> withKept;
    uint32_t newest = 0;
    while (decimate.heapSize() > 0) {
        const CollapseCandidate e = decimate.popMin();
        if (e.from != kept && e.to != kept)
            continue;
        withKept.push_back(e);
        newest = std::max(newest, e.from == kept ? e.fromStamp : e.toStamp);
    }
    std::map<std::pair<int, int>, float> offered;
    for (const CollapseCandidate& e : withKept)
        if ((e.from == kept ? e.fromStamp : e.toStamp) == newest) {
            EXPECT_EQ(offered.count({e.from, e.to}), 0u) << e.from << " -> " << e.to;
            offered[{e.from, e.to}] = e.cost;
        }
    int expectedOffers = 0, penalised = 0;
    for (int id : vertices) {
        if (id == kept || id == removed || decimate.findHalfedge(kept, id) == nullptr)
            continue;
        for (const auto& [from, to] : {std::make_pair(int(kept), id), std::make_pair(id, int(kept))}) {
            double cost = decimate.collapseCost(from, to);
            const double plain = cost;
            decimate.penalizeCost(cost, decimate.findHalfedge(from, to));
            penalised += cost != plain;
            const auto it = offered.find({from, to});
            if (!(static_cast<double>(bound) > cost)) {
                EXPECT_TRUE(it == offered.end()) << from << " -> " << to << " offered at " << it->second;
                continue;
            }
            ++expectedOffers;
            ASSERT_TRUE(it != offered.end()) << from << " -> " << to;
            EXPECT_EQ(it->second, static_cast<float>(cost)) << from << " -> " << to;
            offered.erase(it);
        }
    }
    // Nothing else is offered.
    for (const auto& [pair, cost] : offered)
        ADD_FAILURE() << pair.first << " -> " << pair.second << " offered at " << cost;
    EXPECT_GT(expectedOffers, 0);
    EXPECT_GT(penalised, 0); // the fixture reaches the penalty
}

TEST(DecimateRun, KeepsTheRequestedShareOfTriangles)
{
    struct Case {
        float percentage;
        size_t faces;
    };
    // icosphere(2): 320 triangles, each collapse removes two.
    const Case cases[] = {{100.0f, 320}, {50.0f, 160}, {10.0f, 32}};
    for (const Case& c : cases) {
        tovikHalfMesh mesh;
        meshfixtures::build(mesh, meshfixtures::icosphere(2));
        Decimate decimate;
        decimate.setMesh(&mesh);
        ASSERT_TRUE(decimate.run(FLT_MAX, c.percentage));
        std::vector<int> faces;
        mesh.getFaceIds(faces);
        EXPECT_EQ(faces.size(), c.faces) << c.percentage;
        std::string problem;
        EXPECT_TRUE(mesh.checkConsistency(&problem)) << problem;
        // The quadrics are gone, and the surface stays on the sphere.
        std::vector<int> vertices;
        mesh.getVertexIds(vertices);
        for (int id : vertices) {
            EXPECT_EQ(mesh.getVGeneralPtr(id), nullptr);
            const float* p = mesh.getVGeomPtr(id)->position();
            const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            EXPECT_GT(r, 0.85f);
            EXPECT_LT(r, 1.15f);
        }
    }
}

// Aggressive decimation of bumpy spheres: whatever the cost bound, no
// collapse may flip a triangle or fold the surface over, and the surface
// stays near the original.
TEST(DecimateRun, AggressiveRunsNeverFoldTheSurface)
{
    for (int level : {4, 5}) {
        meshfixtures::Surface s = meshfixtures::icosphere(level);
        // Bumps of 15 % of the radius: r = 1 + 0.15 sin(5x) sin(4y) sin(3z).
        auto radius = [](const std::array<float, 3>& p) {
            return 1.0 + 0.15 * std::sin(5 * p[0]) * std::sin(4 * p[1]) * std::sin(3 * p[2]);
        };
        for (auto& p : s.points) {
            const double r = radius(p);
            for (float& c : p)
                c = float(c * r);
        }
        tovikHalfMesh mesh;
        meshfixtures::build(mesh, s);
        Decimate decimate;
        decimate.setMesh(&mesh);
        ASSERT_TRUE(decimate.run(FLT_MAX, 10.0f));
        EXPECT_TRUE(meshcheck::meshIsValidSurface(mesh)) << "level " << level;
        std::vector<int> vertices;
        mesh.getVertexIds(vertices);
        for (int id : vertices) {
            const float* p = mesh.getVGeomPtr(id)->position();
            const double r = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
            const std::array<float, 3> unit = {float(p[0] / r), float(p[1] / r), float(p[2] / r)};
            EXPECT_NEAR(r, radius(unit), 0.1) << "level " << level;
        }
    }
}

TEST(DecimateRun, StopsWhenCandidatesRunOutAndRefusesWithoutAMesh)
{
    Decimate none;
    EXPECT_FALSE(none.run(FLT_MAX, 50.0f));

    // A lone triangle has no interior edge to collapse.
    tovikHalfMesh mesh;
    const VertexID a = addPoint(mesh, 0, 0, 0);
    const VertexID b = addPoint(mesh, 1, 0, 0);
    const VertexID c = addPoint(mesh, 0, 1, 0);
    mesh.addFace(-1, a, b, c, nullptr);
    Decimate decimate;
    decimate.setMesh(&mesh);
    EXPECT_TRUE(decimate.run(FLT_MAX, 0.0f));
    EXPECT_EQ(mesh.getNumFaces(), 2);

    // A bound below every cost keeps the sphere whole.
    tovikHalfMesh sphere;
    meshfixtures::build(sphere, meshfixtures::icosphere(1));
    decimate.setMesh(&sphere);
    EXPECT_TRUE(decimate.run(-1.0f, 10.0f));
    std::vector<int> faces;
    sphere.getFaceIds(faces);
    EXPECT_EQ(faces.size(), 80u);
}

// The heap pops equal costs in the order a plain binary heap does (the
// textbook sift-down and sift-up below): with many ties, any other way of
// finding an entry's place would collapse other edges first.
TEST(DecimateHeap, PopsTiesInThePlainBinaryHeapsOrder)
{
    struct Plain {
        std::vector<std::pair<float, int>> a;
        void siftDown(size_t i)
        {
            const size_t n = a.size();
            for (;;) {
                const size_t l = 2 * i + 1, r = 2 * i + 2;
                size_t c;
                if (l < n && a[i].first > a[l].first)
                    c = (r < n && a[r].first < a[l].first) ? r : l;
                else if (r < n && a[i].first > a[r].first)
                    c = r;
                else
                    return;
                std::swap(a[i], a[c]);
                i = c;
            }
        }
        void push(float cost, int id)
        {
            a.push_back({cost, id});
            for (size_t i = a.size() - 1; i > 0 && a[i].first < a[(i - 1) / 2].first; i = (i - 1) / 2)
                std::swap(a[i], a[(i - 1) / 2]);
        }
        int pop()
        {
            const int id = a.front().second;
            a.front() = a.back();
            a.pop_back();
            siftDown(0);
            return id;
        }
    };
    Decimate decimate;
    Plain plain;
    unsigned seed = 1;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int id = 0;
    for (int step = 0; step < 20000; ++step) {
        if (next() % 5 < 3 || plain.a.empty()) {
            CollapseCandidate c;
            c.from = id;
            c.cost = static_cast<float>(next() % 7); // few distinct costs: ties everywhere
            decimate.pushCandidate(c);
            plain.push(c.cost, id++);
        } else {
            ASSERT_EQ(decimate.popMin().from, plain.pop()) << "step " << step;
        }
    }
    while (!plain.a.empty())
        ASSERT_EQ(decimate.popMin().from, plain.pop());
    EXPECT_EQ(decimate.heapSize(), 0u);
}

// The heap's listing is for looking into a decimation: it reports the
// entry count, then every entry with its ends and cost, in array order, so
// that the listing is the heap itself (each parent costs no more than its
// children).
TEST(DecimateHeap, PrintHeapReportsEveryEntryInHeapOrder)
{
    Decimate decimate;
    std::multiset<std::array<double, 3>> pushed;
    unsigned seed = 7;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        CollapseCandidate c;
        c.from = 100 + i;
        c.to = 300 - i;
        c.cost = 0.25f * static_cast<float>((seed >> 16) % 64);
        decimate.pushCandidate(c);
        pushed.insert({double(c.from), double(c.to), double(c.cost)});
    }
    decimate.popMin(); // the root moved: a listing after a pop still holds the heap
    testing::internal::CaptureStdout();
    decimate.printHeap();
    const std::string listing = testing::internal::GetCapturedStdout();

    // The numbers of each line, whatever the words and punctuation round them.
    std::vector<std::vector<double>> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<double> numbers;
        for (std::size_t i = 0; i < line.size();) {
            const bool starts = std::isdigit(static_cast<unsigned char>(line[i]))
                || (line[i] == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])));
            if (!starts) {
                ++i;
                continue;
            }
            std::size_t used = 0;
            numbers.push_back(std::stod(line.substr(i), &used));
            i += used;
        }
        if (!numbers.empty())
            lines.push_back(numbers);
    }
    ASSERT_EQ(lines.size(), 1 + decimate.heapSize());
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0], double(decimate.heapSize()));
    std::vector<double> costs;
    std::multiset<std::array<double, 3>> listed;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 3u) << i;
        listed.insert({lines[i][0], lines[i][1], lines[i][2]});
        costs.push_back(lines[i][2]);
    }
    for (std::size_t i = 1; i < costs.size(); ++i)
        EXPECT_LE(costs[(i - 1) / 2], costs[i]) << "entry " << i;
    // Every entry but the popped cheapest one, each once.
    pushed.erase(
        std::min_element(pushed.begin(), pushed.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; }));
    std::multiset<double> pushedCosts, listedCosts;
    for (const auto& e : pushed)
        pushedCosts.insert(e[2]);
    for (const auto& e : listed)
        listedCosts.insert(e[2]);
    EXPECT_EQ(listedCosts, pushedCosts);
    for (const auto& e : listed)
        EXPECT_EQ(e[0] + e[1], 400.0) << e[0]; // each entry keeps its own ends
}
