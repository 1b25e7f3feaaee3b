#include "tovikViewController3D.h"

#include "tovikControl.h"

#include <gtest/gtest.h>

#include <cmath>

using vmath::Matrix4f;
using vmath::Quaternion;

namespace {

// Right-handed rotation by degrees about a unit axis, column-major.
Matrix4f axisRotation(float x, float y, float z, double degrees)
{
    Matrix4f m;
    tovikViewController3D::writeRotation(
        Quaternion<float>::fromAxisRot(vmath::Vector3f(x, y, z), static_cast<float>(degrees)), m);
    return m;
}

void expectMatrixNear(const Matrix4f& a, const Matrix4f& b, float tolerance = 1e-5f)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(a.data[k], b.data[k], tolerance) << "element " << k;
}

// The shared view state as the program starts.
class tovikViewController3DTest : public testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }
    static void resetSharedState()
    {
        tovikControl::registrationDone = false;
        tovikControl::rotationOwnerView = -1;
        tovikControl::viewRotationMatrix = tovikControl::viewRotationCurrent = tovikControl::viewRotationAccumulated
            = Matrix4f();
        tovikControl::lastRotationQuaternion = tovikControl::rotationQuaternion = Quaternion<float>(1, 0, 0, 0);
    }
};
}

TEST_F(tovikViewController3DTest, EachDragStepTurnsThreeDegreesAboutTheScreenAxis)
{
    struct Case {
        float x, y; // move from the anchor (50, 50)
        float ax, ay, az; // expected axis
    } cases[] = {
        {60, 50, 0, 1, 0}, // right: about +y
        {51, 50, 0, 1, 0}, // the distance does not matter
        {50, 70, 1, 0, 0}, // down: about +x
        {40, 50, 0, -1, 0}, {53, 54, 0.8f, 0.6f, 0}, // (dy, dx) normalised
    };
    for (const Case& c : cases) {
        tovikViewController3D controller;
        controller.setLastMousePosition(50, 50);
        ASSERT_TRUE(controller.rotateByMouse(c.x, c.y));
        expectMatrixNear(controller.getRotationMatrix(), axisRotation(c.ax, c.ay, c.az, 3.0));
        EXPECT_EQ(controller.getLastMousePosition().x, c.x);
        EXPECT_EQ(controller.getLastMousePosition().y, c.y);
        EXPECT_EQ(controller.getLastGoodQuaternion(), controller.getQuaternion());
    }
}

TEST_F(tovikViewController3DTest, StepsComposeAndTheQuaternionStaysUnit)
{
    tovikViewController3D controller;
    controller.setLastMousePosition(0, 0);
    // 30 steps right make 90 degrees about +y.
    for (int i = 1; i <= 30; ++i)
        ASSERT_TRUE(controller.rotateByMouse(static_cast<float>(i), 0));
    expectMatrixNear(controller.getRotationMatrix(), axisRotation(0, 1, 0, 90.0), 1e-4f);

    // Thousands of mixed steps: without renormalisation the float products
    // drift and the matrix would scale as well as turn.
    for (int i = 0; i < 5000; ++i) {
        const float x = controller.getLastMousePosition().x + ((i % 3) - 1) * 2.0f + 1.0f;
        const float y = controller.getLastMousePosition().y + ((i % 5) - 2) * 1.0f;
        controller.rotateByMouse(x, y);
    }
    EXPECT_NEAR(controller.getQuaternion().length(), 1.0f, 1e-6f);
    const Matrix4f& r = controller.getRotationMatrix();
    const Matrix4f rrt = r * r.transpose();
    expectMatrixNear(rrt, Matrix4f(), 1e-5f);
}

TEST_F(tovikViewController3DTest, AMoveWithoutDisplacementFallsBackToTheLastGoodQuaternion)
{
    tovikViewController3D controller;
    controller.setLastMousePosition(10, 10);
    ASSERT_TRUE(controller.rotateByMouse(20, 10));
    const Matrix4f before = controller.getRotationMatrix();
    const Quaternion<float> good = controller.getLastGoodQuaternion();

    EXPECT_FALSE(controller.rotateByMouse(20, 10));
    expectMatrixNear(controller.getRotationMatrix(), before, 0.0f);
    EXPECT_FLOAT_EQ(controller.getQuaternion().w, good.w + 0.001f);
    EXPECT_EQ(controller.getQuaternion().v, good.v);
    EXPECT_TRUE(std::isfinite(controller.getQuaternion().w));
    // The next real step starts from there and is a rotation again.
    ASSERT_TRUE(controller.rotateByMouse(20, 30));
    EXPECT_NEAR(controller.getQuaternion().length(), 1.0f, 1e-6f);
}

TEST_F(tovikViewController3DTest, ZoomDragAndWheelNeverGoBelowTheMinimum)
{
    tovikViewController3D controller;
    controller.setMouseTool(tovikViewController3D::ZoomTool);
    controller.setLastMousePosition(100, 100);
    ASSERT_TRUE(controller.applyTool(100, 350));
    EXPECT_FLOAT_EQ(controller.getZoom(), 1.5f);
    expectMatrixNear(controller.getZoomMatrix(), Matrix4f::createScale(1.5f, 1.5f, 1.5f), 0.0f);

    // 1.5 - 1000 / 500 < 0.1: clamped, matrix and anchor stay.
    EXPECT_FALSE(controller.applyTool(100, -650));
    EXPECT_FLOAT_EQ(controller.getZoom(), 0.1f);
    expectMatrixNear(controller.getZoomMatrix(), Matrix4f::createScale(1.5f, 1.5f, 1.5f), 0.0f);
    EXPECT_EQ(controller.getLastMousePosition().y, 350.0f);

    // The wheel starts from the zoom matrix: one notch adds 0.1.
    ASSERT_TRUE(controller.wheelStep(120));
    EXPECT_FLOAT_EQ(controller.getZoom(), 1.6f);
    EXPECT_FALSE(controller.wheelStep(-120 * 20));
    EXPECT_FLOAT_EQ(controller.getZoom(), 0.1f);
    EXPECT_FLOAT_EQ(controller.getZoomMatrix().data[0], 1.6f);
}

TEST_F(tovikViewController3DTest, PanAccumulatesScreenTranslations)
{
    tovikViewController3D controller;
    controller.setMouseTool(tovikViewController3D::PanTool);
    controller.setLastMousePosition(0, 0);
    ASSERT_TRUE(controller.applyTool(100, 50));
    ASSERT_TRUE(controller.applyTool(110.4f, 40.6f)); // anchor rounded to (110, 41)
    const Matrix4f& pan = controller.getPanMatrix();
    EXPECT_NEAR(pan.data[12], 1.0f + 0.104f, 1e-5f);
    EXPECT_NEAR(pan.data[13], -0.5f + 0.094f, 1e-5f);
    EXPECT_FLOAT_EQ(pan.data[14], 0.0f);
    EXPECT_EQ(controller.getLastMousePosition().x, 110.0f);
    EXPECT_EQ(controller.getLastMousePosition().y, 41.0f);

    // No tool: nothing changes.
    controller.setMouseTool(-1);
    EXPECT_FALSE(controller.applyTool(300, 300));
    EXPECT_EQ(controller.getLastMousePosition().x, 110.0f);
}

TEST_F(tovikViewController3DTest, ResetRestoresTheIdentity)
{
    tovikViewController3D controller;
    controller.setLastMousePosition(0, 0);
    controller.rotateByMouse(5, 5);
    controller.wheelStep(240);
    controller.panByMouse(30, 30);
    // From (5, 5) to (30, 30) at 1 / 100 eye units a pixel, y up.
    expectMatrixNear(controller.panStep(), Matrix4f::createTranslation(0.25f, -0.25f, 0.0f, 1.0f));
    controller.reset();
    expectMatrixNear(controller.panStep(), Matrix4f(), 0.0f);
    expectMatrixNear(controller.getRotationMatrix(), Matrix4f(), 0.0f);
    expectMatrixNear(controller.getZoomMatrix(), Matrix4f(), 0.0f);
    expectMatrixNear(controller.getPanMatrix(), Matrix4f(), 0.0f);
    EXPECT_EQ(controller.getQuaternion(), Quaternion<float>(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(controller.getZoom(), 1.0f);
}

TEST_F(tovikViewController3DTest, RegisteredViewsShareRotationZoomAndPan)
{
    tovikViewController3D a, b;
    // Without a registration nothing is taken.
    a.setLastMousePosition(0, 0);
    a.rotateByMouse(10, 0);
    a.pushViewState(7);
    EXPECT_FALSE(b.pullViewState(8));
    EXPECT_EQ(b.getQuaternion(), Quaternion<float>(1, 0, 0, 0));

    tovikControl::registrationDone = true;
    a.wheelStep(120);
    a.panByMouse(20, 10);
    a.pushViewState(7);
    EXPECT_EQ(tovikControl::rotationOwnerView, 7);
    expectMatrixNear(tovikControl::viewRotationCurrent, a.getRotationMatrix());
    EXPECT_FALSE(a.pullViewState(7)); // its own state

    // View B takes A's state, becomes the owner, adds a wheel step, pushes.
    ASSERT_TRUE(b.pullViewState(8));
    EXPECT_EQ(tovikControl::rotationOwnerView, 8);
    EXPECT_EQ(b.getQuaternion(), a.getQuaternion());
    EXPECT_EQ(b.getLastGoodQuaternion(), a.getLastGoodQuaternion());
    expectMatrixNear(b.getPanMatrix(), a.getPanMatrix(), 0.0f);
    // Its own rotation and zoom follow, so that its next step starts there.
    expectMatrixNear(b.getRotationMatrix(), a.getRotationMatrix());
    EXPECT_FLOAT_EQ(b.getZoom(), 1.1f);
    ASSERT_TRUE(b.wheelStep(120));
    EXPECT_FLOAT_EQ(b.getZoom(), 1.2f);
    b.pushViewState(8);
    EXPECT_FLOAT_EQ(tovikControl::viewRotationMatrix.data[0], 1.2f);
    // The shared rotation is only the upper-left block.
    tovikControl::viewRotationCurrent.data[12] = 5.0f;
    b.pushViewState(8);
    EXPECT_FLOAT_EQ(tovikControl::viewRotationCurrent.data[12], 5.0f);
}
