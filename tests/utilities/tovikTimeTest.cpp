#include "tovikTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeSeconds, CountsWallSecondsSince1601)
{
    const double t0 = getTimeSeconds();
    // 1601 -> 2020 is about 1.33e10 s; a Unix-epoch clock would give ~1.7e9.
    EXPECT_GT(t0, 13.2e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double dt = getTimeSeconds() - t0;
    EXPECT_GT(dt, 0.15);
    EXPECT_LT(dt, 2.0);
}
