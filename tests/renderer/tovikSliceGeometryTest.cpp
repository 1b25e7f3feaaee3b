// Geometry of the 2D slice views without GL: scale factors, viewport,
// slice quads, curve order, picking and the cutting-plane tools.
#include "tovikSliceGeometry.h"

#include "tovikCursorFrame.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovikSliceGeometry;

namespace {
void expectVec(const vmath::Vector3f& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5) << what;
    EXPECT_NEAR(v.y, y, 1e-5) << what;
    EXPECT_NEAR(v.z, z, 1e-5) << what;
}
}

TEST(SliceGeometry, ScaleFactorsAndViewport)
{
    struct Case {
        int dims[3];
        double spacing[3];
        float expected[3];
    };
    const Case cases[] = {
        {{512, 512, 30}, {0.5, 0.5, 5.0}, {1.0f, 1.0f, 0.5859375f}},
        {{256, 256, 128}, {1, 1, 2}, {1, 1, 1}},
        {{256, 256, 100}, {1, 1, 1}, {1, 1, 0.390625f}},
        {{10, 10, 10}, {0, 0, 0}, {1, 1, 1}}, // no extent: no division by zero
        {{10, 20, 5}, {1, 0, 1}, {1, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        const vmath::Vector4f s = tovikCursorFrame(c.dims, c.spacing).scaleFactors();
        EXPECT_FLOAT_EQ(s.x, c.expected[0]);
        EXPECT_FLOAT_EQ(s.y, c.expected[1]);
        EXPECT_FLOAT_EQ(s.z, c.expected[2]);
        EXPECT_FLOAT_EQ(s.w, 1.0f);
    }
    EXPECT_EQ(squareViewport(800, 600), (std::array<int, 4>{100, 0, 600, 600}));
    EXPECT_EQ(squareViewport(600, 800), (std::array<int, 4>{0, 100, 600, 600}));
    EXPECT_EQ(squareViewport(500, 500), (std::array<int, 4>{0, 0, 500, 500}));
}

TEST(SliceGeometry, SliceCoordinatesAndCheckedSlices)
{
    EXPECT_FLOAT_EQ(sliceTexCoord(50, 100), 0.495f);
    EXPECT_FLOAT_EQ(sliceTexCoord(1, 100), 0.005f);
    EXPECT_FLOAT_EQ(sliceTexCoord(100, 100), 0.995f);
    EXPECT_FLOAT_EQ(sliceTexCoord(0, 10), -0.05f);
    EXPECT_FLOAT_EQ(sliceTexCoord(3, 0), 0.0f);
    EXPECT_EQ(checkedSlice(39.5, 80), 39);
    EXPECT_EQ(checkedSlice(-3.2, 80), 0);
    EXPECT_EQ(checkedSlice(1e12, 80), 80);
    EXPECT_EQ(checkedSlice(std::nan(""), 80), 0);
}

// Which texture corner each screen corner shows: V1 is the top-left.
TEST(SliceGeometry, QuadsFollowPlaneAndVoxelOrder)
{
    const vmath::Vector4f sc(1.0f, 0.8f, 0.5f, 1.0f);
    struct Case {
        int plane, order, slice, count;
        float topLeft[3], bottomRight[3];
        float halfWidth, halfHeight;
    };
    const float tz = (2 * 50 - 1) / 200.0f;
    const Case cases[] = {
        // axial, radiological: patient's right (x 0) left, anterior (y 0) up
        {0, 0, 50, 100, {0, 0, tz}, {1, 1, tz}, 1.0f, 0.8f},
        {0, 1, 50, 100, {1, 0, tz}, {0, 1, tz}, 1.0f, 0.8f},
        // sagittal: anterior left, superior up; order 1 from the other side
        {1, 0, 10, 256, {19 / 512.0f, 0, 1}, {19 / 512.0f, 1, 0}, 0.8f, 0.5f},
        {1, 1, 10, 256, {1 - 19 / 512.0f, 0, 1}, {1 - 19 / 512.0f, 1, 0}, 0.8f, 0.5f},
        // coronal, counted from the posterior end
        {2, 0, 1, 64, {0, 1 - 1 / 128.0f, 1}, {1, 1 - 1 / 128.0f, 0}, 1.0f, 0.5f},
        {2, 1, 1, 64, {1, 0.9921875f, 1}, {0, 0.9921875f, 0}, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const SliceQuad q = sliceQuad(c.plane, c.order, c.slice, c.count, sc);
        expectVec(q.positions[1], -c.halfWidth, c.halfHeight, 0, "top-left corner");
        expectVec(q.positions[3], c.halfWidth, -c.halfHeight, 0, "bottom-right corner");
        expectVec(q.texCoords[1], c.topLeft[0], c.topLeft[1], c.topLeft[2], "top-left texture");
        expectVec(q.texCoords[3], c.bottomRight[0], c.bottomRight[1], c.bottomRight[2], "bottom-right texture");
    }
}

TEST(SliceGeometry, CurveStartsLowAndWalksToTheNearest)
{
    const std::vector<vmath::Vector2<float>> points = {{0, 0}, {0, -0.5f}, {0.2f, -0.4f}};
    const std::vector<vmath::Vector2<float>> ordered = orderCurve(points);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_FLOAT_EQ(ordered[0].y, -0.5f);
    EXPECT_FLOAT_EQ(ordered[1].x, 0.2f);
    EXPECT_FLOAT_EQ(ordered[2].y, 0.0f);
    EXPECT_TRUE(orderCurve({}).empty());
}

TEST(SliceGeometry, UnprojectInvertsTheViewMatrices)
{
    vmath::Matrix4f mvp; // projection of the views: identity with M22 -1
    mvp.data[10] = -1.0f;
    const int viewport[4] = {0, 0, 512, 512};
    expectVec(unprojectPoint(256, 256, 1, mvp, viewport), 0, 0, -1, "centre");
    expectVec(unprojectPoint(384, 512 - 128, 1, mvp, viewport), 0.5f, 0.5f, -1, "upper right");
    vmath::Matrix4f panned = mvp;
    panned.data[12] = 0.2f;
    EXPECT_NEAR(unprojectPoint(256, 256, 1, panned, viewport).x, -0.2f, 1e-6);
    const int shifted[4] = {100, 0, 600, 600};
    EXPECT_NEAR(unprojectPoint(100, 300, 0.5f, mvp, shifted).x, -1.0f, 1e-6);
}

// A slice's place on the cursor's axis: axial slice s is voxel z = s - 1;
// sagittal slice s voxel x = s - 1 in radiological order and x = dx - s in
// the mirrored order; coronal slices count from the posterior end
// (y = dy - s). Voxel k's centre lies at (2k + 1) h - f. The views read the
// slice back from it.
TEST(SliceGeometry, CursorOnASliceLiesAtTheCentreOfThatSlicesVoxel)
{
    // 30 x 26 x 120 voxels of 1 x 0.8 x 1.5 mm: the largest extent is z's 180 mm.
    const int dims[3] = {30, 26, 120};
    const double spacing[3] = {1.0, 0.8, 1.5};
    const vmath::Vector4f sc = tovikCursorFrame(dims, spacing).scaleFactors();
    const vmath::Vector3f vs = tovikCursorFrame(dims, spacing).halfVoxels();
    const struct {
        int plane, order, slice, axis, voxel;
    } cases[] = {{0, 0, 1, 2, 0},  {0, 1, 120, 2, 119}, {0, 0, 100, 2, 99}, {1, 0, 1, 0, 0},  {1, 0, 30, 0, 29},
                 {1, 1, 1, 0, 29}, {1, 1, 7, 0, 23},    {2, 0, 1, 1, 25},   {2, 1, 26, 1, 0}, {2, 0, 5, 1, 21}};
    for (const auto& c : cases) {
        const double h = spacing[c.axis] / 180.0, f = dims[c.axis] * spacing[c.axis] / 180.0;
        EXPECT_NEAR(cursorOnSliceAxis(c.plane, c.order, c.slice, sc, vs), (2 * c.voxel + 1) * h - f, 1e-6)
            << c.plane << " " << c.order << " " << c.slice;
        vmath::Vector3f cursor(0.01f, -0.02f, 0.03f);
        (c.axis == 0       ? cursor.x
             : c.axis == 1 ? cursor.y
                           : cursor.z)
            = cursorOnSliceAxis(c.plane, c.order, c.slice, sc, vs);
        EXPECT_EQ(followSharedCursor(c.plane, c.order, cursor, sc, vs, dims[c.axis]).slice, c.slice)
            << c.plane << " " << c.order << " " << c.slice;
    }
}

// Slices count from 1: slice s covers the voxels of index s - 1 on its
// axis, and a cursor at a slice lies at that slice's centre.
TEST(SliceGeometry, CursorFollowsThePointerAndTheOtherViewsFollowIt)
{
    // 256 x 256 x 100 voxels of 1 mm.
    const vmath::Vector4f sc(1, 1, 0.390625f, 1);
    const vmath::Vector3f vs(1 / 256.0f, 1 / 256.0f, 1 / 256.0f);
    // The pointer at the centre of voxel index (130, 125) of slice 50.
    const vmath::Vector3f pointer(-1 + 261 / 256.0f, 1 - 251 / 256.0f, 0);
    const PointerCursor axial = cursorFromPointer(0, 0, 50, sc, vs, pointer);
    expectVec(axial.cursor, pointer.x, -pointer.y, 99 / 256.0f - 0.390625f, "axial cursor");
    EXPECT_EQ(axial.sliceVoxelZ, 131); // sagittal slice of voxel x 130
    EXPECT_EQ(axial.sliceVoxelY, 256 - 125); // coronal, from the posterior end
    EXPECT_EQ(axial.sliceVoxelX, 50);

    const SharedCursor sagittal = followSharedCursor(1, 0, axial.cursor, sc, vs, 256);
    EXPECT_EQ(sagittal.slice, 131);
    expectVec(sagittal.marker, axial.cursor.y, axial.cursor.z, axial.cursor.x, "sagittal marker");
    const SharedCursor coronal = followSharedCursor(2, 0, axial.cursor, sc, vs, 256);
    EXPECT_EQ(coronal.slice, 131);
    // Back into the axial plane: the same slice.
    EXPECT_EQ(followSharedCursor(0, 0, axial.cursor, sc, vs, 100).slice, 50);

    // Mirrored order: the sagittal slices run from the other side.
    const PointerCursor mirrored = cursorFromPointer(0, 1, 50, sc, vs, pointer);
    EXPECT_FLOAT_EQ(mirrored.cursor.x, -pointer.x);
    EXPECT_EQ(followSharedCursor(1, 1, mirrored.cursor, sc, vs, 256).slice, 131);
    expectVec(followSharedCursor(2, 1, mirrored.cursor, sc, vs, 256).marker, pointer.x, mirrored.cursor.z,
              mirrored.cursor.y, "coronal marker");
    // A sagittal pointer writes the slice's centre as the cursor's x.
    const PointerCursor side = cursorFromPointer(1, 0, 131, sc, vs, vmath::Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(side.cursor.x, -1 + 261 / 256.0f);
    // Far outside the volume the slice stays within its range.
    EXPECT_EQ(followSharedCursor(0, 0, vmath::Vector3f(0, 0, 5), sc, vs, 100).slice, 100);
}

TEST(SliceGeometry, CuttingPlaneTraceAndTools)
{
    const vmath::Vector3f normal(-4.3711399e-05f, -0.70710677f, 0.70710677f);
    vmath::Vector2<float> p;
    float l = 0, m = 0;
    planeInView(0, 0, vmath::Vector3f(0, 0, 0), normal, p, l, m);
    EXPECT_FLOAT_EQ(l, -4.3711399e-05f);
    EXPECT_FLOAT_EQ(m, 0.70710677f);
    std::array<vmath::Vector3f, 4> line = planeLine(p, l, m);
    EXPECT_NEAR(line[0].y, line[1].y, 1e-3); // horizontal trace
    EXPECT_NEAR(line[1].x - line[0].x, -2.0f, 1e-4);
    EXPECT_NEAR(line[3].y, 0.1f, 1e-6); // marker up
    line = planeLine(vmath::Vector2<float>(0.5f, 0.5f), 0, 0);
    expectVec(line[0], 0.5f, 1.5f, 0, "vertical trace without an in-view normal");
    EXPECT_FALSE(std::isnan(line[3].x));

    const vmath::Vector4f sc(1, 1, 0.390625f, 1);
    const vmath::Vector3f vs(1 / 256.0f, 1 / 256.0f, 1 / 256.0f);
    // The plane point's depth is the centre of slice 10.
    expectVec(movedPlanePoint(0, 0, 10, sc, vs, vmath::Vector3f(0.3f, -0.2f, 0)), -0.3f, 0.2f, 19 / 256.0f - 0.390625f,
              "move");
    EXPECT_EQ(planeFollowSlice(0, 0, movedPlanePoint(0, 0, 10, sc, vs, vmath::Vector3f()), sc, vs, 100), 10);
    EXPECT_EQ(planeFollowSlice(2, 0, vmath::Vector3f(0, 0, 0), vmath::Vector4f(1, 1, 1, 1), vs, 256), 129);
    for (int order : {0, 1})
        EXPECT_EQ(planeFollowSlice(1, order, movedPlanePoint(1, order, 77, sc, vs, vmath::Vector3f()), sc, vs, 256),
                  77);

    // Rotation: a quarter turn about the plane point turns the normal by 90
    // degrees in the view; horizontal drags and drags from the point do not.
    vmath::Vector3f q(0, 0, 0), n(1, 0, 0), cursor(0, 0, 0);
    EXPECT_FALSE(
        rotatePlane(0, 0, 50, sc, vs, vmath::Vector3f(0.5f, 0.2f, 0), vmath::Vector3f(0.1f, 0.2f, 0), q, n, cursor));
    EXPECT_FALSE(rotatePlane(0, 0, 50, sc, vs, vmath::Vector3f(0, 0, 0), vmath::Vector3f(0.1f, 0.2f, 0), q, n, cursor));
    ASSERT_TRUE(rotatePlane(0, 0, 50, sc, vs, vmath::Vector3f(0.5f, 0, 0), vmath::Vector3f(0, 0.5f, 0), q, n, cursor));
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-5);
    EXPECT_NEAR(n.x, 0.0f, 1e-5);
    EXPECT_NEAR(q.z, 99 / 256.0f - 0.390625f, 1e-5);
    // Nearly parallel drag vectors: no NaN reaches the plane.
    n = vmath::Vector3f(1, 0, 0);
    rotatePlane(0, 0, 50, sc, vs, vmath::Vector3f(0.3f, 0.3f, 0), vmath::Vector3f(0.6000001f, 0.6000001f, 0), q, n,
                cursor);
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y));
}

// A click in the axial view of an anisotropic volume writes the cursor at the
// clicked voxel's centre, publishes that voxel's sagittal and coronal slices,
// and two clicks measure their physical distance. The cursor of voxel k is
// worked out from its definition: c_i = (2 (k_i + 0.5) s_i - e_i) / E.
TEST(SliceGeometry, AnAxialClickNamesItsVoxelAndTwoClicksMeasureTheirDistance)
{
    const int dims[3] = {100, 50, 20};
    const double spacing[3] = {0.5, 1.0, 3.0}; // extents 50, 50, 60 mm
    const double largest = 60.0;
    const tovikCursorFrame frame(dims, spacing);
    const vmath::Vector4f sc = frame.scaleFactors();
    const vmath::Vector3f vs = frame.halfVoxels();
    auto centre = [&](const int k[3]) {
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = float((2.0 * (k[i] + 0.5) * spacing[i] - dims[i] * spacing[i]) / largest);
        return vmath::Vector3f(c[0], c[1], c[2]);
    };
    const int a[3] = {10, 5, 2}, b[3] = {70, 25, 12};
    vmath::Vector3f written[2];
    for (int n = 0; n < 2; ++n) {
        const int* k = n == 0 ? a : b;
        const vmath::Vector3f c = centre(k);
        // Radiological order: the view's x is the cursor's x, its y the
        // cursor's -y.
        const PointerCursor p = cursorFromPointer(0, 0, k[2] + 1, sc, vs, vmath::Vector3f(c.x, -c.y, 0));
        expectVec(p.cursor, c.x, c.y, c.z, "cursor");
        EXPECT_EQ(p.sliceVoxelZ, k[0] + 1); // sagittal
        EXPECT_EQ(p.sliceVoxelY, dims[1] - k[1]); // coronal, from the posterior end
        EXPECT_EQ(p.sliceVoxelX, k[2] + 1); // axial
        const float cursor[3] = {p.cursor.x, p.cursor.y, p.cursor.z};
        EXPECT_EQ(frame.voxelAt(cursor), (std::array<int, 3>{k[0], k[1], k[2]}));
        EXPECT_EQ(followSharedCursor(0, 0, p.cursor, sc, vs, dims[2]).slice, k[2] + 1);
        written[n] = p.cursor;
    }
    // 60 voxels of 0.5 mm, 20 of 1 mm and 10 of 3 mm apart.
    EXPECT_NEAR(frame.distance(written[0], written[1]), std::sqrt(30.0 * 30 + 20 * 20 + 30 * 30), 1e-4);
}

// An axis whose spacing is 0 or below has no voxel size: every point of it
// lies on its first slice, whichever way the view asks.
TEST(SliceGeometry, AnAxisWithoutVoxelSizeHasOnlyItsFirstSlice)
{
    const int dims[3] = {30, 26, 120};
    for (const double z : {0.0, -1.5}) {
        const double spacing[3] = {1.0, 0.8, z};
        const tovikCursorFrame frame(dims, spacing);
        const vmath::Vector4f sc = frame.scaleFactors();
        const vmath::Vector3f vs = frame.halfVoxels();
        for (const float c : {-0.4f, 0.0f, 0.5f}) {
            EXPECT_EQ(followSharedCursor(0, 0, vmath::Vector3f(0, 0, c), sc, vs, 120).slice, 1) << z << " " << c;
            EXPECT_EQ(planeFollowSlice(0, 0, vmath::Vector3f(0, 0, c), sc, vs, 120), 1) << z << " " << c;
            EXPECT_EQ(cursorFromPointer(1, 0, 10, sc, vs, vmath::Vector3f(0.1f, c, 0)).sliceVoxelX, 1) << z << " " << c;
        }
        // The other axes keep their slices: x voxel 12 is sagittal slice 13.
        const float x = float((2.0 * 12.5 - 30.0) / 30.0);
        EXPECT_EQ(followSharedCursor(1, 0, vmath::Vector3f(x, 0, 0), sc, vs, 30).slice, 13) << z;
    }
}
