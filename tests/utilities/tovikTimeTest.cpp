#include "tovikTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeSeconds, CountsWallSecondsSince1601)
{
    using Steady = std::chrono::steady_clock;
    const auto s0 = Steady::now();
    const double t0 = getTimeSeconds();
    // 1601 -> 2020 is about 1.33e10 s; a Unix-epoch clock would give ~1.7e9.
    EXPECT_GT(t0, 13.2e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double t1 = getTimeSeconds();
    const auto s3 = Steady::now();
    // It moves forward with the steady clock, never faster: the clock
    // advanced, and by no more than the steady time round both reads,
    // however long a busy machine holds the thread anywhere.
    const auto seconds = [](Steady::duration d) { return std::chrono::duration<double>(d).count(); };
    const double dt = t1 - t0;
    EXPECT_GT(dt, 0.0);
    EXPECT_LT(dt, seconds(s3 - s0) + 0.05);
}
