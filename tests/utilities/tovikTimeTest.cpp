#include "tovikTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeSeconds, CountsWallSecondsSince1601)
{
    using Steady = std::chrono::steady_clock;
    const auto s0 = Steady::now();
    const double t0 = getTimeSeconds();
    const auto s1 = Steady::now();
    // 1601 -> 2020 is about 1.33e10 s; a Unix-epoch clock would give ~1.7e9.
    EXPECT_GT(t0, 13.2e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto s2 = Steady::now();
    const double t1 = getTimeSeconds();
    const auto s3 = Steady::now();
    // It moves with the steady clock, one second a second: the difference
    // lies between the steady time the two reads surely span and the time
    // round both, however long a busy machine holds the thread anywhere.
    const auto seconds = [](Steady::duration d) { return std::chrono::duration<double>(d).count(); };
    const double dt = t1 - t0;
    EXPECT_GT(dt, seconds(s2 - s1) - 0.05);
    EXPECT_LT(dt, seconds(s3 - s0) + 0.05);
    EXPECT_GT(dt, 0.15);
}
