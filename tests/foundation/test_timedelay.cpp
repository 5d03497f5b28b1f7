// Polled delays on the test clock: the ms + 1 rule, the minimum period, periodic
// restarts from the test that expired, the wrap of the tick count, and the
// calendar delay.
#include "foundation/timedelay.h"

#include <memory>

#include <gtest/gtest.h>

TEST(TimeDelayM, HeldAsMsPlusOne)
{
    const struct { uint32_t ms, remaining, reload; } cases[] = {
        {0, 2, 1}, {1, 2, 2}, {10000, 10001, 10001}, {0xFFFFFFFFu, 2, 1}, {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    plat::TestClock clock(500);
    for (auto c : cases) {
        TIMEDELAYM d(c.ms);
        EXPECT_EQ(d.Remaining(), c.remaining) << c.ms;
        EXPECT_EQ(d.Reload(), c.reload) << c.ms;
        EXPECT_EQ(d.Start(), 500u) << c.ms;
    }
}

TEST(TimeDelayM, ExpiresAfterMorethanMsAndRestartsFromTheTest)
{
    plat::TestClock clock(1000);
    TIMEDELAYM d(10000);
    clock.Advance(10000);
    EXPECT_FALSE(d.Expired());
    clock.Advance(1);
    EXPECT_TRUE(d.Expired());
    EXPECT_EQ(d.Start(), 11001u);
    EXPECT_EQ(d.Remaining(), 10001u);
    // A late test is not caught up: the next period counts from it.
    clock.Advance(30000);
    EXPECT_TRUE(d.Expired());
    clock.Advance(10000);
    EXPECT_FALSE(d.Expired());
    clock.Advance(1);
    EXPECT_TRUE(d.Expired());
}

TEST(TimeDelayM, ZeroDelay)
{
    plat::TestClock clock(0);
    TIMEDELAYM d;
    EXPECT_FALSE(d.Expired());  // same tick as start: elapsed 0
    clock.Advance(1);
    EXPECT_FALSE(d.Expired());
    clock.Advance(1);
    EXPECT_TRUE(d.Expired());
    EXPECT_FALSE(d.Expired());
    clock.Advance(1);
    EXPECT_TRUE(d.Expired());
    clock.Advance(5);
    EXPECT_TRUE(d.Expired());
}

TEST(TimeDelayM, AcrossTheWrapOfTheTickCount)
{
    plat::TestClock clock(0xFFFFFFF0u);  // 16 ms before the wrap
    TIMEDELAYM d(32);
    clock.Set(16);  // elapsed 32
    EXPECT_FALSE(d.Expired());
    clock.Set(17);  // elapsed 33
    EXPECT_TRUE(d.Expired());
    EXPECT_EQ(d.Start(), 17u);
}

TEST(TimeDelayM, SetRestartsAndCloneCopies)
{
    plat::TestClock clock(0);
    TIMEDELAYM d(100);
    clock.Advance(90);
    d.Set(100);
    clock.Advance(100);
    EXPECT_FALSE(d.Expired());
    std::unique_ptr<TIMEBASE> copy(d.Clone());
    clock.Advance(1);
    EXPECT_TRUE(copy->Expired());  // through the base interface
    EXPECT_TRUE(d.Expired());
}

TEST(TimeDelay, SecondsOnTheCalendar)
{
    plat::TestClock clock;
    clock.SetCalendar(1000);
    TIMEDELAY d(3);
    EXPECT_TRUE(d.Expired());  // right after construction
    EXPECT_EQ(d.Deadline(), 1003);
    clock.SetCalendar(1002);
    EXPECT_FALSE(d.Expired());
    clock.SetCalendar(1003);
    EXPECT_TRUE(d.Expired());
    EXPECT_EQ(d.Deadline(), 1006);
    clock.SetCalendar(900);  // set back: false until the deadline comes again
    EXPECT_FALSE(d.Expired());
    clock.SetCalendar(1005);
    EXPECT_FALSE(d.Expired());
    clock.SetCalendar(1006);
    EXPECT_TRUE(d.Expired());

    std::unique_ptr<TIMEBASE> copy(d.Clone());
    EXPECT_FALSE(copy->Expired());
}

TEST(TimeDelay, AcrossThe32BitRolloverOfTheCalendar)
{
    plat::TestClock clock;
    clock.SetCalendar(0x7FFFFFFFLL - 1);
    TIMEDELAY d(3);
    EXPECT_TRUE(d.Expired());
    clock.SetCalendar(0x7FFFFFFFLL + 1);
    EXPECT_FALSE(d.Expired());
    clock.SetCalendar(0x7FFFFFFFLL + 2);
    EXPECT_TRUE(d.Expired());
}
