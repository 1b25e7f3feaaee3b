// The measured distance and its text: the physical distance of two cursor
// points on a volume whose axes differ in extent, and the unit conversions.
#include "tovikMeasuring.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Measuring, DistanceFollowsEachAxisOwnExtent)
{
    // 16 x 32 x 50 mm: a quarter of the x axis is 4 mm, of the z axis 12.5 mm.
    const double extent[3] = {16.0, 32.0, 50.0};
    const vmath::Vector3f origin(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(tovikPhysicalDistance(origin, vmath::Vector3f(0.5f, 0.0f, 0.0f), extent), 4.0f);
    EXPECT_FLOAT_EQ(tovikPhysicalDistance(origin, vmath::Vector3f(0.0f, 0.0f, -0.5f), extent), 12.5f);
    // 6 mm along x and 8 mm along y; the order of the points does not matter.
    const vmath::Vector3f a(-0.375f, -0.25f, 0.1f), b(0.375f, 0.25f, 0.1f);
    EXPECT_FLOAT_EQ(tovikPhysicalDistance(a, b, extent), 10.0f);
    EXPECT_FLOAT_EQ(tovikPhysicalDistance(b, a, extent), 10.0f);
    // Corner to corner is the volume's diagonal.
    EXPECT_NEAR(tovikPhysicalDistance(vmath::Vector3f(-1, -1, -1), vmath::Vector3f(1, 1, 1), extent),
                std::sqrt(16.0 * 16 + 32 * 32 + 50 * 50), 1e-3);
}

TEST(Measuring, TextInEachUnit)
{
    struct Case {
        float millimetres;
        const char* unit;
        const char* text;
    };
    const Case cases[]
        = {{25.0f, "mm.", "25"}, {25.0f, "cm.", "2.5"}, {25.0f, "mts.", "0.025"}, {1234.5678f, "mm.", "1234.57"},
           {0.0f, "cm.", "0"},   {25.0f, "in.", ""},    {25.0f, "", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(tovikMeasureText(c.millimetres, QString::fromLatin1(c.unit)), QString::fromLatin1(c.text))
            << c.millimetres << " " << c.unit;
}
