/*
 * Checks the shared static state of tovikControl and the small conversion helpers used beside it.
 * The first two tests only read, and expect the values the statics hold at program start, so they
 * depend on running before anything has written to them. The helper test passes values in and
 * compares results, touching no shared state. The two bounds tests then write to the stroke buffer
 * and the layer slots, drive their counts past both ends, and empty them again so that whatever
 * runs next in the process does not inherit the data.
 */
#include "tovikControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compares exactly, without a tolerance: the matrices are expected to be untouched, not computed.
// A NaN element fails, and the column and row order given to at() does not matter because the
// identity is symmetric.
bool isIdentity(const vmath::Matrix4f& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (m.at(c, r) != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

// Exact as well; negative zero passes and NaN fails.
bool isZero(const vmath::Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

// These run before any other test in this program touches the state.
TEST(ControlStartValues, MatricesQuaternionsAndVectors)
{
    // Pointers pair each name with the live static, so a failure prints which matrix differs
    // without copying any.
    const std::pair<const char*, const vmath::Matrix4f*> matrices[] = {
        {"registrationMatrix", &tovikControl::registrationMatrix},
        {"invRegistrationMatrix", &tovikControl::invRegistrationMatrix},
        {"sliceMatrix2D", &tovikControl::sliceMatrix2D},
        {"modelViewMatrix3D", &tovikControl::modelViewMatrix3D},
        {"projectionMatrix3D", &tovikControl::projectionMatrix3D},
        {"mvpMatrix3D", &tovikControl::mvpMatrix3D},
        {"viewRotationMatrix", &tovikControl::viewRotationMatrix},
        {"viewRotationCurrent", &tovikControl::viewRotationCurrent},
        {"viewRotationAccumulated", &tovikControl::viewRotationAccumulated},
        {"paintModelViewMatrix", &tovikControl::paintModelViewMatrix},
        {"paintProjectionMatrix", &tovikControl::paintProjectionMatrix},
        {"paintInverseMatrix", &tovikControl::paintInverseMatrix},
    };
    for (const auto& m : matrices)
        EXPECT_TRUE(isIdentity(*m.second)) << m.first;

    // w = 1 with a zero vector part is the quaternion of no rotation, matching the identity
    // matrices above.
    for (const vmath::Quaternion<float>* q :
         {&tovikControl::rotationQuaternion, &tovikControl::lastRotationQuaternion}) {
        EXPECT_EQ(q->w, 1.0f);
        EXPECT_EQ(q->v.x, 0.0f);
        EXPECT_EQ(q->v.y, 0.0f);
        EXPECT_EQ(q->v.z, 0.0f);
    }

    const std::pair<const char*, const vmath::Vector3f*> vectors[] = {
        {"landmarkReference", &tovikControl::landmarkReference},
        {"landmarkFloating", &tovikControl::landmarkFloating},
        {"cursor2DPoint", &tovikControl::cursor2DPoint},
        {"aspectScale", &tovikControl::aspectScale},
        {"clippingPlanePoint", &tovikControl::clippingPlanePoint},
        {"clippingPlaneNormal", &tovikControl::clippingPlaneNormal},
        {"cursorPoint0", &tovikControl::cursorPoint0},
        {"cursorPoint3", &tovikControl::cursorPoint3},
    };
    for (const auto& v : vectors)
        EXPECT_TRUE(isZero(*v.second)) << v.first;
}

TEST(ControlStartValues, IdsIndicesAndFlags)
{
    EXPECT_EQ(tovikControl::referenceAcquisitionId, kNoStudy);
    EXPECT_EQ(tovikControl::floatingAcquisitionId, kNoStudy);
    EXPECT_EQ(tovikControl::rotationOwnerView, -1);
    // Unlike the tables above, this one copies the values when it is built; nothing changes them
    // before the loop reads them.
    const std::pair<const char*, int> minusOne[] = {
        {"lastSlicePlane", tovikControl::lastSlicePlane},
        {"slicePlane0Position", tovikControl::slicePlane0Position},
        {"slicePlane1Position", tovikControl::slicePlane1Position},
        {"slicePlane2Position", tovikControl::slicePlane2Position},
        {"slicePlaneAuxPosition", tovikControl::slicePlaneAuxPosition},
        {"mouseTool2D", tovikControl::mouseTool2D},
        {"focusedViewIndex", tovikControl::focusedViewIndex},
        {"focusedView2DIndex", tovikControl::focusedView2DIndex},
    };
    for (const auto& m : minusOne)
        EXPECT_EQ(m.second, -1) << m.first;

    EXPECT_EQ(tovikControl::crDepth, 1);
    EXPECT_TRUE(tovikControl::skipMeasuring);
    EXPECT_TRUE(tovikControl::showCropLine);
    EXPECT_TRUE(tovikControl::zipState);
    EXPECT_FALSE(tovikControl::registrationDone);
    EXPECT_FALSE(tovikControl::cropActive);
    EXPECT_EQ(tovikControl::displayStd, 0.0f);
    EXPECT_EQ(tovikControl::voxelOrder, 0u);
    EXPECT_EQ(tovikControl::strokePointCount, 0);
    EXPECT_EQ(tovikControl::crLayerCount, 0);
    EXPECT_EQ(tovikControl::currentCRMesh, nullptr);
    EXPECT_EQ(tovikControl::volumeData, nullptr);
    EXPECT_TRUE(tovikControl::progressText.empty());
    EXPECT_TRUE(tovikControl::crMeshes.empty());
    // 631 slots make 630 the last valid index, which the clearing test below relies on.
    EXPECT_EQ(tovikControl::crLayerLoops.size(), 631u);
    EXPECT_EQ(tovikControl::crLayerTriangles.size(), 631u);
    // ASSERT ends the test at the first filled slot instead of reporting up to 631 failures.
    for (int k = 0; k < tovikControl::layerSlotCount; ++k)
        ASSERT_TRUE(tovikControl::crLayerLoops[k].empty() && tovikControl::crLayerTriangles[k].empty());
    // The renderers upload the stroke as one 108000-byte vertex buffer.
    EXPECT_EQ(sizeof(tovikControl::strokePoints), 108000u);
}

TEST(ControlHelpers, ConvertBetweenNormalisedTextureAndPhysical)
{
    // Maps -1 .. 1 onto 0 .. 1 as (x + 1) / 2, so 0.25 becomes 0.625 and comes back as 2 x 0.625 -
    // 1 = 0.25. These inputs are exact binary fractions, which is why plain equality works.
    EXPECT_EQ(toTexCoord(-1.0f), 0.0f);
    EXPECT_EQ(toTexCoord(1.0f), 1.0f);
    EXPECT_EQ(toTexCoord(0.0f), 0.5f);
    EXPECT_EQ(fromTexCoord(0.5f), 0.0f);
    EXPECT_EQ(fromTexCoord(0.0f), -1.0f);
    EXPECT_EQ(fromTexCoord(toTexCoord(0.25f)), 0.25f);

    const vmath::Vector2<float> t2 = toTexCoord2f(vmath::Vector2<float>(-1.0f, 0.5f));
    EXPECT_EQ(t2.x, 0.0f);
    EXPECT_EQ(t2.y, 0.75f);
    const vmath::Vector3f t3 = toTexCoord3f(vmath::Vector3f(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(t3.x, 0.0f);
    EXPECT_EQ(t3.y, 0.5f);
    EXPECT_EQ(t3.z, 1.0f);
    const vmath::Vector3f n3 = fromTexCoord3f(vmath::Vector3f(0.0f, 0.5f, 0.75f));
    EXPECT_EQ(n3.x, -1.0f);
    EXPECT_EQ(n3.y, 0.0f);
    EXPECT_EQ(n3.z, 0.5f);

    // The second argument acts as a half extent: p / (2 x half) + 0.5. Thus -50 with 100 gives
    // -0.25 + 0.5 = 0.25, 100 with 100 reaches the edge at 1, and 0 is the centre for any non-zero
    // extent.
    EXPECT_EQ(physicalToTexCoord(0.0f, 37.0f), 0.5f);
    EXPECT_EQ(physicalToTexCoord(-50.0f, 100.0f), 0.25f);
    EXPECT_EQ(physicalToTexCoord(100.0f, 100.0f), 1.0f);
    // Computed in double: 1 / 3 rounds once, not twice.
    EXPECT_EQ(physicalToTexCoord(1.0f, 1.5f), float(1.0 / 3.0 + 0.5));
    const vmath::Vector3f p3
        = physicalToTexCoord3f(vmath::Vector3f(0.0f, 10.0f, -10.0f), vmath::Vector3f(5.0f, 20.0f, 10.0f));
    EXPECT_EQ(p3.x, 0.5f);
    EXPECT_EQ(p3.y, 0.75f);
    EXPECT_EQ(p3.z, 0.0f);

    // A zero component is not replaced by a finite value: its reciprocal is infinite, and callers
    // have to expect that.
    const vmath::Vector3f r = reciprocal3f(vmath::Vector3f(2.0f, -0.5f, 0.0f));
    EXPECT_EQ(r.x, 0.5f);
    EXPECT_EQ(r.y, -2.0f);
    EXPECT_TRUE(std::isinf(r.z));

    EXPECT_EQ(intToString(-7), "-7");
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(2147483647), "2147483647");
}

TEST(ControlBounds, StrokeTakesExactly9000PointsAndRefusesMore)
{
    // The count is shared, so the test sets its own starting point before filling.
    tovikControl::strokePointCount = 0;
    for (int i = 0; i < 9000; ++i)
        ASSERT_TRUE(tovikControl::appendStrokePoint(float(i), float(2 * i)));
    // 9000 points of three 4-byte floats fill the 108000 bytes checked above.
    EXPECT_EQ(tovikControl::strokePointCount, 9000);
    // A refused point must leave the count alone, otherwise a later reader would run past the last
    // slot.
    EXPECT_FALSE(tovikControl::appendStrokePoint(1.0f, 1.0f));
    EXPECT_EQ(tovikControl::strokePointCount, 9000);
    // Point i was stored as (i, 2i), so index 8999 holds 8999 and 17998; the third component is 0
    // although the caller passes only two.
    EXPECT_EQ(tovikControl::strokePoints[8999][0], 8999.0f);
    EXPECT_EQ(tovikControl::strokePoints[8999][1], 17998.0f);
    EXPECT_EQ(tovikControl::strokePoints[8999][2], 0.0f);

    tovikControl::strokePointCount = -3; // a corrupted count is not an index
    EXPECT_FALSE(tovikControl::appendStrokePoint(1.0f, 1.0f));
    // Leaves an empty stroke behind instead of the invalid count.
    tovikControl::strokePointCount = 0;
}

TEST(ControlBounds, ClearingLayersKeepsToTheSlotsThatExist)
{
    const std::vector<float> triple = {1.0f, 2.0f, 3.0f};
    // The first and last slots are filled, so clearing has to reach both ends of the range.
    tovikControl::crLayerLoops[0] = triple;
    tovikControl::crLayerLoops[630] = triple;
    tovikControl::crLayerTriangles[630] = triple;

    // Clearing is limited to the slots that exist, whatever the count says.
    tovikControl::clearLayers(5000);
    EXPECT_TRUE(tovikControl::crLayerLoops[630].empty());
    EXPECT_TRUE(tovikControl::crLayerTriangles[630].empty());
    EXPECT_TRUE(tovikControl::crLayerLoops[0].empty());

    // Slots 2 and 3 lie on either side of the count 3, which shows that the count is an exclusive
    // upper bound.
    tovikControl::crLayerLoops[2] = triple;
    tovikControl::crLayerLoops[3] = triple;
    tovikControl::clearLayers(3); // slots 0 .. 2
    EXPECT_TRUE(tovikControl::crLayerLoops[2].empty());
    EXPECT_EQ(tovikControl::crLayerLoops[3], triple);
    // A negative count clears nothing: slot 3 keeps the triple it was given above.
    tovikControl::clearLayers(-1);
    EXPECT_EQ(tovikControl::crLayerLoops[3], triple);
    // Slot 3 is still filled here; passing the full slot count empties it for the tests that
    // follow.
    tovikControl::clearLayers(631);
}
