// Tick count and calendar clock: the real clocks move forward, the test clock
// takes over while it exists and hands back on destruction.
#include "platform/tick.h"

#include <fcntl.h>
#include <poll.h>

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

namespace {
// Whether the alarm's descriptor turns readable: at once for a tick that has
// come, not at all for one far ahead (the bound only keeps a fault from hanging).
bool Rings(int fd, int withinMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, withinMs) == 1 && (p.revents & POLLIN);
}
}  // namespace

// Where a due tick lies from the present, on the test clock across the wrap:
// passed or now rings at once, ahead does not.
TEST(TickAlarm, RingsForATickThatHasComeAndNotForOneAhead)
{
    struct Case {
        uint32_t now;
        uint32_t due;
        bool rings;
    };
    const Case cases[] = {
        {1000, 1000, true},                // now
        {1000, 990, true},                 // passed
        {5, 0xFFFFFFF0u, true},            // passed, before the wrap
        {1000, 61000, false},              // a minute ahead
        {0xFFFFF000u, 0x1000, false},      // ahead, after the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " -> " << c.due);
        plat::TestClock clock(c.now);
        plat::TickAlarm alarm;
        const int fd = alarm.SetFor(c.due);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Rings(fd, c.rings ? 2000 : 0), c.rings);
    }
}

TEST(TickAlarm, OnTheRealClockRingsFromTheDueTickOn)
{
    plat::TickAlarm alarm;
    const uint32_t now = plat::GetTickCount();
    const int fd = alarm.SetFor(now + 60000);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Rings(fd, 0));
    // Set for the present tick: rings although part of that millisecond may
    // still be to come, as GetTickCount already returns it.
    EXPECT_EQ(alarm.SetFor(now), fd);
    EXPECT_TRUE(Rings(fd, 2000));
    // Not inherited across exec, and never blocks the loop that reads it.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
}

// Clear takes the expiry; setting the same tick again after a Clear sets the
// alarm anew (the loop may have woken before its timer was due), while setting
// it again without one leaves the alarm as it is.
TEST(TickAlarm, ClearTakesTheExpiryAndTheNextSetArmsAgain)
{
    plat::TestClock clock(500);
    plat::TickAlarm alarm;
    const int fd = alarm.SetFor(400);
    ASSERT_TRUE(Rings(fd, 2000));
    alarm.Clear();
    EXPECT_FALSE(Rings(fd, 0));
    EXPECT_EQ(alarm.SetFor(400), fd);
    EXPECT_TRUE(Rings(fd, 2000));

    // Set for a tick ahead, then for the same tick once the test clock has
    // passed it: the alarm stays as it was set, not ringing.
    alarm.Clear();
    alarm.SetFor(60500);
    clock.Set(70000);
    alarm.SetFor(60500);
    EXPECT_FALSE(Rings(fd, 0));
}
