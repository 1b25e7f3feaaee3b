#include "tovikView3DGeometry.h"

#include <gtest/gtest.h>

using namespace tovikView3DGeometry;
using vmath::Matrix4f;
using vmath::Vector3f;

namespace {
void expectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
}

TEST(tovikView3DGeometryTest, DepthRangeOfTheUnitCube)
{
    struct Case {
        Matrix4f m;
        float zmax, zmin;
    } cases[] = {
        {Matrix4f(), 1.0f, -1.0f},
        {Matrix4f::createScale(0.5f, 0.5f, 0.5f), 0.5f, -0.5f},
        // A translation along z shifts the range; x and y do not matter.
        {Matrix4f::createTranslation(3.0f, -2.0f, 0.25f, 1.0f), 1.25f, -0.75f},
        // A quarter turn about y puts x on the depth axis: the range of a
        // cube stays 1..-1, its corners are not scaled.
        {Matrix4f::createEulerRotation(0.0f, 90.0f, 0.0f) * Matrix4f::createScale(2.0f, 1.0f, 1.0f), 2.0f, -2.0f},
    };
    for (const Case& c : cases) {
        float zmax = 0.0f, zmin = 0.0f;
        computeDepthRange(c.m, zmax, zmin);
        EXPECT_NEAR(zmax, c.zmax, 1e-5f);
        EXPECT_NEAR(zmin, c.zmin, 1e-5f);
    }
}

TEST(tovikView3DGeometryTest, BoxDepthProjectionMapsTheRangeOntoTheDepthInterval)
{
    const Matrix4f modelView = Matrix4f::createTranslation(0.0f, 0.0f, 0.5f, 1.0f);
    const Matrix4f p = boxDepthProjection(modelView);
    // Eye z 1.5 (nearest) goes to -1, -0.5 (farthest) to +1; x and y stay.
    const vmath::Vector4f near = p * vmath::Vector4f(0.3f, -0.2f, 1.5f, 1.0f);
    const vmath::Vector4f far = p * vmath::Vector4f(0.0f, 0.0f, -0.5f, 1.0f);
    EXPECT_NEAR(near.z, -1.0f, 1e-6f);
    EXPECT_NEAR(far.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(near.x, 0.3f);
    EXPECT_FLOAT_EQ(near.y, -0.2f);

    // A model-view that flattens the cube has no depth range: no division
    // by zero, depth passes unchanged.
    const Matrix4f flat = boxDepthProjection(Matrix4f::createScale(1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(flat == Matrix4f());
}

TEST(tovikView3DGeometryTest, UnprojectInvertsTheWindowMapping)
{
    const std::array<int, 4> viewport = {0, 0, 100, 100};
    expectNear(unprojectPoint(50.0f, 50.0f, 0.5f, Matrix4f(), viewport), Vector3f(0, 0, 0));

    // Round trip through a rotated, zoomed, panned view and an offset viewport.
    const Matrix4f modelView = Matrix4f::createTranslation(0.1f, -0.2f, 0.0f, 1.0f)
        * Matrix4f::createEulerRotation(20.0f, -35.0f, 10.0f) * Matrix4f::createScale(0.8f, 0.8f, 0.8f);
    const Matrix4f mvp = boxDepthProjection(modelView) * modelView;
    const std::array<int, 4> square = {80, 0, 480, 480};
    const Vector3f point(0.25f, -0.4f, 0.6f);
    const vmath::Vector4f clip = mvp * vmath::Vector4f(point.x, point.y, point.z, 1.0f);
    const float wx = square[0] + (clip.x + 1.0f) * 0.5f * square[2];
    const float wy = square[1] + (clip.y + 1.0f) * 0.5f * square[3];
    const float depth = (clip.z + 1.0f) * 0.5f;
    expectNear(unprojectPoint(wx, wy, depth, mvp, square), point, 1e-4f);

    // A homogeneous w other than 1 is divided out.
    Matrix4f scaledW;
    scaledW.data[15] = 0.5f;
    expectNear(unprojectPoint(100.0f, 50.0f, 0.5f, scaledW, viewport), Vector3f(0.5f, 0.0f, 0.0f));
}

TEST(tovikView3DGeometryTest, UnprojectRefusesWhatHasNoAnswer)
{
    const Vector3f origin(0, 0, 0);
    // A viewport without width or height, a matrix without inverse.
    expectNear(unprojectPoint(10.0f, 10.0f, 0.5f, Matrix4f(), {0, 0, 0, 100}), origin);
    expectNear(unprojectPoint(10.0f, 10.0f, 0.5f, Matrix4f(), {0, 0, 100, 0}), origin);
    expectNear(unprojectPoint(10.0f, 10.0f, 0.5f, Matrix4f::createScale(1.0f, 0.0f, 1.0f), {0, 0, 100, 100}), origin);
}

TEST(tovikView3DGeometryTest, SegmentPlaneCrossing)
{
    const Vector3f n(0, 0, 1), p0(0, 0, 0);
    struct Case {
        Vector3f normal, a, b;
        int result;
        Vector3f point;
    } cases[] = {
        {n, {0, 0, -1}, {0, 0, 1}, 1, {0, 0, 0}},  {n, {1, 2, -1}, {3, 2, 3}, 1, {1.5f, 2, 0}},
        {n, {0, 0, 0}, {0, 0, 2}, 1, {0, 0, 0}}, // touching at the start
        {n, {0, 0, -1}, {0, 0, -0.5f}, 0, {}}, // ends before the plane
        {n, {0, 0, 2}, {0, 0, 1}, 0, {}}, // beyond it
        {n, {0, 0, 1}, {1, 1, 1}, 0, {}}, // parallel
        {{0, 0, 0}, {0, 0, -1}, {0, 0, 1}, 0, {}}, // zero normal
    };
    for (const Case& c : cases) {
        Vector3f out(9, 9, 9);
        EXPECT_EQ(intersectSegmentPlane(c.normal, p0, c.a, c.b, out), c.result);
        expectNear(out, c.result == 1 ? c.point : Vector3f(9, 9, 9));
    }
}

TEST(tovikView3DGeometryTest, PickPixelStaysInsideTheFrame)
{
    struct Case {
        int x, y, w, h, px, py;
    } cases[] = {
        {10, 30, 100, 80, 10, 49}, {0, 0, 100, 80, 0, 79}, // the top row of the window is row 79
        {99, 79, 100, 80, 99, 0},  {150, -5, 100, 80, 99, 79}, // a drag outside the window
        {-3, 200, 100, 80, 0, 0},  {5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::array<int, 2> p = pickPixel(c.x, c.y, c.w, c.h);
        EXPECT_EQ(p[0], c.px);
        EXPECT_EQ(p[1], c.py);
    }
}

// The nine points are the corners by their bits and the centre, through the
// whole matrix (a perspective row is not divided out); the depth range
// reads the corners only.
TEST(tovikView3DGeometryTest, CubeCornersThroughAMatrixAndTheirDepthRange)
{
    const Matrix4f m = Matrix4f::createTranslation(1.0f, 2.0f, 3.0f, 1.0f) * Matrix4f::createScale(0.5f, 2.0f, 4.0f);
    const std::array<Vector3f, 9> p = transformCubeCorners(m);
    for (int k = 0; k < 8; ++k) {
        const float x = (k & 1) ? 1.0f : -1.0f, y = (k & 2) ? 1.0f : -1.0f, z = (k & 4) ? 1.0f : -1.0f;
        expectNear(p[k], Vector3f(1.0f + 0.5f * x, 2.0f + 2.0f * y, 3.0f + 4.0f * z));
    }
    expectNear(p[8], Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4f perspective;
    perspective.data[11] = -1.0f; // w = -z: no effect on the points
    perspective.data[15] = 0.0f;
    expectNear(transformCubeCorners(perspective)[7], Vector3f(1.0f, 1.0f, 1.0f));

    float zmax = 0.0f, zmin = 0.0f;
    depthRangeOfPoints(p.data(), zmax, zmin);
    EXPECT_FLOAT_EQ(zmax, 7.0f);
    EXPECT_FLOAT_EQ(zmin, -1.0f);
    // The bounds start at -100 and 100.
    std::array<Vector3f, 8> far;
    far.fill(Vector3f(0.0f, 0.0f, -300.0f));
    far[3].z = 250.0f;
    depthRangeOfPoints(far.data(), zmax, zmin);
    EXPECT_FLOAT_EQ(zmax, 250.0f);
    EXPECT_FLOAT_EQ(zmin, -300.0f);
    far.fill(Vector3f(0.0f, 0.0f, 200.0f));
    depthRangeOfPoints(far.data(), zmax, zmin);
    EXPECT_FLOAT_EQ(zmax, 200.0f);
    EXPECT_FLOAT_EQ(zmin, 100.0f);
}

// The screen-point form tells a point at the origin from no point at all,
// and divides by w under a perspective matrix.
TEST(tovikView3DGeometryTest, UnprojectScreenPointReportsWhetherThereIsAPoint)
{
    const std::array<int, 4> viewport = {10, 20, 100, 50};
    Vector3f out(7.0f, 7.0f, 7.0f);
    ASSERT_TRUE(unprojectScreenPoint(60.0f, 45.0f, 0.5f, Matrix4f(), viewport, out));
    expectNear(out, Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(unprojectScreenPoint(110.0f, 20.0f, 1.0f, Matrix4f::createScale(2.0f, 2.0f, 2.0f), viewport, out));
    expectNear(out, Vector3f(0.5f, -0.5f, 0.5f));

    // w = 2 for every point: the point is halved.
    Matrix4f halving;
    halving.data[15] = 0.5f;
    ASSERT_TRUE(unprojectScreenPoint(110.0f, 70.0f, 1.0f, halving, viewport, out));
    expectNear(out, Vector3f(0.5f, 0.5f, 0.5f));

    out = Vector3f(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(unprojectScreenPoint(60.0f, 45.0f, 0.5f, Matrix4f::createScale(1.0f, 0.0f, 1.0f), viewport, out));
    EXPECT_FALSE(unprojectScreenPoint(60.0f, 45.0f, 0.5f, Matrix4f(), {0, 0, 0, 50}, out));
    // z and w swapped (its own inverse): depth 0.5 gives w = 0.
    Matrix4f noW;
    noW.data[10] = 0.0f;
    noW.data[11] = 1.0f;
    noW.data[14] = 1.0f;
    noW.data[15] = 0.0f;
    EXPECT_FALSE(unprojectScreenPoint(60.0f, 45.0f, 0.5f, noW, viewport, out));
    expectNear(out, Vector3f(7.0f, 7.0f, 7.0f));
}

TEST(tovikView3DGeometryTest, NormalizedCrossAndViewportFractions)
{
    expectNear(normalizedCross(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f)), Vector3f(0.0f, 0.0f, 1.0f));
    expectNear(normalizedCross(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 0.0f)),
               Vector3f(-0.70710678f, 0.70710678f, 0.0f));
    // Parallel vectors and products too short to divide stay as they are.
    expectNear(normalizedCross(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 4.0f, 6.0f)), Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f tiny = normalizedCross(Vector3f(1e-20f, 0.0f, 0.0f), Vector3f(0.0f, 1e-20f, 0.0f));
    EXPECT_EQ(tiny.z, 1e-20f * 1e-20f);

    const std::array<int, 4> viewport = {80, 0, 480, 480};
    struct Case {
        float x, y;
        bool inside;
        float fx, fy;
    } cases[] = {
        {80.0f, 0.0f, true, 0.0f, 0.0f},
        {560.0f, 480.0f, true, 1.0f, 1.0f},
        {320.0f, 120.0f, true, 0.5f, 0.25f},
        {79.5f, 10.0f, false, -0.5f / 480.0f, 10.0f / 480.0f},
        {600.0f, 240.0f, false, 520.0f / 480.0f, 0.5f},
        {100.0f, -1.0f, false, 20.0f / 480.0f, -1.0f / 480.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInsideViewport(viewport, c.x, c.y), c.inside) << c.x << ", " << c.y;
        const vmath::Vector2<float> f = toViewportFraction(viewport, c.x, c.y);
        EXPECT_NEAR(f.x, c.fx, 1e-6f) << c.x;
        EXPECT_NEAR(f.y, c.fy, 1e-6f) << c.y;
    }
    const vmath::Vector2<float> none = toViewportFraction({0, 0, 0, 0}, 5.0f, 5.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}
