// Where the main window opens for a form of 1900 x 1500 on the screens it
// meets, with a frame of 8 pixels of borders and a 30-pixel title bar.
#include "tovikWindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, FormSizeWhereTheScreenHoldsItOtherwiseTheAvailableArea)
{
    const QSize form(1900, 1500), frame(8, 34);
    struct Case {
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        // a tall screen holds the form: centred, its frame inside the area
        {QRect(0, 0, 2560, 1600), QRect(330, 63, 1900, 1500)},
        // 1920 x 1080 less a 40-pixel panel: as wide as the form, as high as the area
        {QRect(0, 0, 1920, 1040), QRect(10, 30, 1900, 1006)},
        // 1280 x 800: both sides fitted
        {QRect(0, 0, 1280, 800), QRect(4, 30, 1272, 766)},
        // a second screen to the right, with a panel on its left
        {QRect(1980, 0, 1220, 1024), QRect(1984, 30, 1212, 990)},
    };
    for (const Case& c : cases) {
        const QRect placed = tovikPlaceWindow(form, c.available, frame);
        EXPECT_EQ(placed, c.expected) << c.available.width() << "x" << c.available.height();
        // The frame around the contents lies inside the area.
        const QRect framed = placed.adjusted(-4, -30, 4, 4);
        EXPECT_TRUE(c.available.contains(framed)) << c.available.width() << "x" << c.available.height();
    }
}
