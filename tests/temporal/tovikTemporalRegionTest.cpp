#include "tovikTemporalRegion.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct RegionCase {
    float azimuthA, polarA, azimuthB, polarB;
    float minAzimuth, maxAzimuth, minPolar;
    // (azimuth, polar) pairs inside and outside the region.
    std::vector<std::pair<float, float>> inside, outside;
};

} // namespace

TEST(TemporalRegion, BoundsFromTheTwoPickedVertices)
{
    const RegionCase cases[] = {
        // The plain case: azimuth 100 .. 140, polar 90 .. 180.
        {100,
         95,
         140,
         105,
         100,
         140,
         90,
         {{100, 90}, {140, 180}, {120, 135}},
         {{99, 120}, {141, 120}, {120, 89}, {300, 120}}},
        // Either order of the picks.
        {140, 105, 100, 95, 100, 140, 90, {{100, 90}}, {{99, 120}}},
        // Through azimuth 0: the 20 degrees about 0, not the 340 others.
        {350,
         100,
         10,
         110,
         350,
         370,
         95,
         {{350, 100}, {355, 120}, {0, 120}, {5, 170}, {10, 180}},
         {{349, 120}, {11, 120}, {180, 120}, {90, 120}, {0, 94}}},
        {10, 110, 350, 100, 350, 370, 95, {{0, 120}}, {{180, 120}}},
        {359, 60, 0, 60, 359, 360, 55, {{359, 60}, {0, 60}}, {{1, 60}, {358, 60}}},
        // Exactly half a turn apart: the plain range.
        {0, 90, 180, 90, 0, 180, 85, {{90, 90}}, {{270, 90}}},
        {0, 90, 181, 90, 181, 360, 85, {{270, 90}, {0, 90}}, {{90, 90}}},
        // One azimuth only.
        {200, 100, 200, 120, 200, 200, 95, {{200, 95}}, {{199, 100}, {201, 100}}},
    };
    for (const RegionCase& c : cases) {
        const tovikTemporalRegion r
            = tovikTemporalRegion::fromBoundingAngles(c.azimuthA, c.polarA, c.azimuthB, c.polarB);
        SCOPED_TRACE(::testing::Message() << "picks " << c.azimuthA << ", " << c.azimuthB);
        EXPECT_FLOAT_EQ(r.minAzimuth, c.minAzimuth);
        EXPECT_FLOAT_EQ(r.maxAzimuth, c.maxAzimuth);
        EXPECT_FLOAT_EQ(r.minPolar, c.minPolar);
        for (const auto& p : c.inside)
            EXPECT_TRUE(r.contains(p.first, p.second)) << p.first << ", " << p.second;
        for (const auto& p : c.outside)
            EXPECT_FALSE(r.contains(p.first, p.second)) << p.first << ", " << p.second;
    }
}

TEST(TemporalRegion, UnwrapKeepsFlanksNextToASectorThroughZero)
{
    const tovikTemporalRegion r = tovikTemporalRegion::fromBoundingAngles(350, 90, 10, 90);
    // The strip before the sector ends at 350, the one after starts at 370.
    EXPECT_FLOAT_EQ(r.unwrap(330), 330);
    EXPECT_FLOAT_EQ(r.unwrap(30), 390);
    EXPECT_FLOAT_EQ(r.unwrap(0), 360);
    EXPECT_TRUE(r.strictlyInsideSector(0));
    EXPECT_FALSE(r.strictlyInsideSector(350));
    EXPECT_FALSE(r.strictlyInsideSector(10));
    // The far side of the head stays far: within half a turn of the middle.
    EXPECT_FLOAT_EQ(r.unwrap(180), 180);
    const tovikTemporalRegion plain = tovikTemporalRegion::fromBoundingAngles(100, 90, 140, 90);
    for (float a : {0.f, 90.f, 120.f, 299.f})
        EXPECT_FLOAT_EQ(plain.unwrap(a), a);
    EXPECT_FLOAT_EQ(plain.unwrap(350), -10);
}
