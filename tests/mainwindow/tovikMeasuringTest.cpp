// The measured distance's text in each unit.
#include "tovikMeasuring.h"

#include <gtest/gtest.h>

// Compares tovikMeasureText with a table of lengths in millimetres, where an unlisted or empty
// unit must give an empty text.
TEST(Measuring, TextInEachUnit)
{
    struct Case {
        float millimetres;
        const char* unit;
        const char* text;
    };
    // Six significant digits turn 1234.5678 into 1234.57, and 25 mm in metres is 25 / 1000 =
    // 0.025.
    const Case cases[]
        = {{25.0f, "mm.", "25"}, {25.0f, "cm.", "2.5"}, {25.0f, "mts.", "0.025"}, {1234.5678f, "mm.", "1234.57"},
           {0.0f, "cm.", "0"},   {25.0f, "in.", ""},    {25.0f, "", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(tovikMeasureText(c.millimetres, QString::fromLatin1(c.unit)), QString::fromLatin1(c.text))
            << c.millimetres << " " << c.unit;
}
