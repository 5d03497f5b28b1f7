// Tick count and calendar clock: the real clocks move forward, the test clock
// takes over while it exists and hands back on destruction.
#include "platform/tick.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

TEST(Tick, TestClockOverridesAndRestores)
{
    {
        plat::TestClock clock(0xFFFFFFF0u);
        EXPECT_EQ(plat::GetTickCount(), 0xFFFFFFF0u);
        clock.Advance(32);  // wraps like the real count
        EXPECT_EQ(plat::GetTickCount(), 16u);
        clock.Set(7);
        EXPECT_EQ(plat::GetTickCount(), 7u);
        {
            plat::TestClock inner(100);
            EXPECT_EQ(plat::GetTickCount(), 100u);
        }
        EXPECT_EQ(plat::GetTickCount(), 7u);

        clock.SetCalendar(1000);
        clock.AdvanceCalendar(3);
        EXPECT_EQ(plat::CalendarTime(), 1003);
    }
    // Back on the system clocks: the calendar is the real time again.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(std::abs(plat::CalendarTime() - now), 2);
}

TEST(Tick, RealTickCountIsMonotonicMilliseconds)
{
    uint32_t a = plat::GetTickCount();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    uint32_t expected = static_cast<uint32_t>(ms.count());
    uint32_t b = plat::GetTickCount();
    EXPECT_LE(uint32_t(expected - a), uint32_t(b - a));
    EXPECT_LT(uint32_t(b - a), 1000u);
}
