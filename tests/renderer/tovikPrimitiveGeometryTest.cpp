// Geometry of the overlay primitives, without GL.
#include "tovikPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Looks at the vertices, indices and flags that overlay primitives keep in memory, using only
// calls that work without a GL context. Each shape test runs a create call and then reads counts,
// positions and indices, worked out by hand from the arguments. A create call either replaces the
// geometry and returns true, or refuses its arguments, returns false and leaves the earlier
// geometry alone. Creating again on a primitive that already has geometry prints a notice, which
// is why some calls are made under a stdout capture.
const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
}

// The origin is expected at texture coordinate (0.5, 0.5) and the end at x = 1 at (1.0, 0.5). The
// kind goes from 0 to 1 with the create call.
TEST(PrimitiveGeometry, LineHasTwoVerticesWithTextureCoordinates)
{
    tovikPrimitive line;
    EXPECT_EQ(line.getKind(), 0);
    EXPECT_TRUE(line.createLine(vmath::Vector3f(0, 0, 0), vmath::Vector3f(1, 0, 0), kGreen));
    EXPECT_EQ(line.getKind(), 1);
    ASSERT_EQ(line.vertexCount(), 2);
    ASSERT_EQ(line.indexCount(), 2);
    EXPECT_FLOAT_EQ(line.vertices()[0].texCoord[0], 0.5f);
    EXPECT_FLOAT_EQ(line.vertices()[0].texCoord[1], 0.5f);
    EXPECT_FLOAT_EQ(line.vertices()[1].texCoord[0], 1.0f);
    EXPECT_FLOAT_EQ(line.vertices()[1].texCoord[1], 0.5f);
    EXPECT_FLOAT_EQ(line.vertices()[1].position[0], 1.0f);
    EXPECT_EQ(line.indices()[1], 1);
    EXPECT_EQ(line.getColor()[1], 1.0f);
}

// With 24 columns the side takes 2 x 24 = 48 vertices and each cap a centre plus 24 rim points,
// 25, in all 98. The last column repeats the first, so the circle is split into 23 steps, not 24.
TEST(PrimitiveGeometry, CylinderSideClosesOnItsFirstColumn)
{
    tovikPrimitive cylinder;
    ASSERT_TRUE(cylinder.createCylinder(0.01f, 0.06f, 24, kGreen));
    EXPECT_EQ(cylinder.getKind(), 6);
    EXPECT_EQ(cylinder.vertexCount(), 98);
    EXPECT_EQ(cylinder.indexCount(), 98);
    EXPECT_EQ(cylinder.partSizes()[0], 48);
    EXPECT_EQ(cylinder.partSizes()[1], 25);
    EXPECT_EQ(cylinder.partSizes()[2], 25);
    // Side vertices come in pairs, top then bottom: column c has 2c at y = +0.03 and 2c + 1 at y =
    // -0.03, half the height of 0.06 each way.
    const auto& v = cylinder.vertices();
    // Column 1 lies 360/23 degrees from column 0 (x = r sin, z = r cos).
    const double angle = std::atan2(v[2].position[0], v[2].position[2]) * 180.0 / M_PI;
    EXPECT_NEAR(angle, 360.0 / 23.0, 1e-4);
    // Vertex 46 = 2 x 23 is the top of the last column. It shares its place with vertex 0 but has
    // texture coordinate 1.0, so the texture runs once round without a jump back.
    EXPECT_FLOAT_EQ(v[46].position[0], v[0].position[0]);
    EXPECT_FLOAT_EQ(v[46].position[2], v[0].position[2]);
    EXPECT_FLOAT_EQ(v[46].texCoord[0], 1.0f);
    EXPECT_FLOAT_EQ(v[0].position[1], 0.03f);
    EXPECT_FLOAT_EQ(v[1].position[1], -0.03f);
    // Cap centres and normals.
    EXPECT_FLOAT_EQ(v[48].position[1], -0.03f);
    // The bottom cap starts at 48, straight after the side, and the top cap at 48 + 25 = 73.
    EXPECT_FLOAT_EQ(v[48].normal[1], -1.0f);
    EXPECT_FLOAT_EQ(v[73].normal[1], 1.0f);
    EXPECT_FLOAT_EQ(v[73].texCoord[0], 0.5f);
    EXPECT_EQ(cylinder.indices()[97], 97);
}

// 3 rings of 4 points give 12 vertices. Quads lie between neighbouring rings and points, 2 x 3 = 6
// of them with 6 indices each, which makes 36.
TEST(PrimitiveGeometry, SphereRingsRunFromBottomToTop)
{
    tovikPrimitive sphere;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(sphere.createSphere(2.0f, 3, 4, kGreen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sphere.vertexCount(), 12);
    EXPECT_EQ(sphere.indexCount(), 36);
    EXPECT_NEAR(sphere.vertices()[0].position[1], -2.0f, 1e-6);
    EXPECT_NEAR(sphere.vertices()[11].position[1], 2.0f, 1e-6);
    // Points 0 and 1 belong to the lowest ring, 4 and 5 lie above them in the next. The quad is
    // split into triangles (0, 4, 5) and (5, 1, 0).
    const std::uint16_t firstQuad[6] = {0, 4, 5, 5, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sphere.indices()[i], firstQuad[i]);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(sphere.createSphere(1.0f, 4, 4, kGreen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sphere - change data\n");
    EXPECT_EQ(sphere.vertexCount(), 16);
}

TEST(PrimitiveGeometry, CountsBeyondSixteenBitsAreRefused)
{
    tovikPrimitive p;
    ASSERT_TRUE(p.createSphere(1.0f, 3, 4, kGreen));
    testing::internal::CaptureStderr();
    // The 40000 vertices would still fit 16 bits; it is the index count, 237606, that goes past
    // 65535.
    EXPECT_FALSE(p.createSphere(1.0f, 200, 200, kGreen)); // 6 x 199 x 199 indices
    // One ring has no neighbour to form quads with.
    EXPECT_FALSE(p.createSphere(1.0f, 1, 4, kGreen));
    // A cylinder needs 4n + 2 vertices: 16384 columns give 65538, too many, while the 16383
    // accepted below give 65534.
    EXPECT_FALSE(p.createCylinder(1.0f, 1.0f, 16384, kGreen));
    // A single column leaves n - 1 = 0 steps round the circle, so there is no angle to divide it
    // by.
    EXPECT_FALSE(p.createCylinder(1.0f, 1.0f, 1, kGreen));
    QList<vmath::Vector3f> many;
    for (int i = 0; i < 65536; ++i)
        many.append(vmath::Vector3f(0, 0, 0));
    EXPECT_FALSE(p.freeLineContinue(many, kGreen));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tovikPrimitive::createSphere -> "), std::string::npos);
    // The geometry made before stays.
    EXPECT_EQ(p.vertexCount(), 12);
    // Still the sphere's kind, so a refused cylinder or polyline must not change the kind either.
    EXPECT_EQ(p.getKind(), 0);
    EXPECT_TRUE(p.createCylinder(1.0f, 1.0f, 16383, kGreen));
    EXPECT_EQ(p.vertexCount(), 65534);
}

TEST(PrimitiveGeometry, PolylineFollowsItsPoints)
{
    tovikPrimitive p;
    const QList<vmath::Vector3f> points
        = {vmath::Vector3f(0, 0, 0), vmath::Vector3f(0.5f, 0.25f, 0), vmath::Vector3f(1, 1, 1)};
    ASSERT_TRUE(p.freeLineContinue(points, kGreen));
    EXPECT_EQ(p.getKind(), 1);
    EXPECT_EQ(p.indexCount(), 3);
    // A polyline uses the point's y as it is, 0.25 here, whereas createLine gives 0.5 for y = 0.
    EXPECT_FLOAT_EQ(p.vertices()[1].texCoord[1], 0.25f);
    testing::internal::CaptureStdout();
    p.freeLineContinue(points, kGreen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "freeLineContinue - change data\n");
}

// A flag can be on only while there is something for it to act on. Asking for the depth test
// without a texture is ignored, a non-zero texture name switches it on by itself, and it can then
// be switched off again. In the same way a label cannot be shown before one exists.
TEST(PrimitiveGeometry, StateSettersNeedTheirTextures)
{
    tovikPrimitive p;
    p.setDepthTestEnabled(true);
    EXPECT_FALSE(p.getDepthTestEnabled());
    p.setDepthTexture(0);
    EXPECT_FALSE(p.getDepthTestEnabled());
    p.setDepthTexture(5);
    EXPECT_TRUE(p.getDepthTestEnabled());
    p.setDepthTestEnabled(false);
    EXPECT_FALSE(p.getDepthTestEnabled());
    p.setLabelVisible(true);
    EXPECT_FALSE(p.getLabelVisible());
}
