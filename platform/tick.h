// Clocks for every delay of the program: the wrapping millisecond tick count and
// the calendar clock in seconds, with one seam that lets tests set both; and an
// alarm on the tick count that a loop can poll along with its descriptors.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds from the monotonic clock (CLOCK_MONOTONIC), unsigned 32-bit,
// wrapping every 2^32 ms.
// While a TestClock exists it returns that clock's value instead.
uint32_t GetTickCount();

// Milliseconds from the monotonic clock, whatever a TestClock says: for timing a
// real span (a sleep of the loop), not for the program's delays.
int64_t MonotonicMs();

// Seconds since the epoch, as time() gives them. While a TestClock exists it
// returns that clock's calendar value instead.
int64_t CalendarTime();

// Test seam: while an object of this class exists, GetTickCount and CalendarTime
// read it rather than the system clocks. Objects nest; the most recent one wins
// and its destructor hands the clocks back to the previous one (or the system).
// The calendar starts at the real time of construction and then stands still.
class TestClock {
public:
    explicit TestClock(uint32_t start = 0);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Set(uint32_t ms) { tick_ = ms; }
    void Advance(uint32_t ms) { tick_ += ms; }  // wraps like the real count
    uint32_t Tick() const { return tick_; }

    void SetCalendar(int64_t seconds) { calendar_ = seconds; }
    void AdvanceCalendar(int64_t seconds) { calendar_ += seconds; }
    int64_t Calendar() const { return calendar_; }

private:
    friend uint32_t GetTickCount();
    friend int64_t CalendarTime();

    uint32_t tick_;
    int64_t calendar_;
    TestClock* previous_;
};

// A descriptor that turns readable when the tick count reaches a set value. A
// loop polls it with its other descriptors and gives poll() no time-out: a
// time-out arms and cancels a timer in the kernel on every sleep, while the
// alarm is set only when the tick it waits for changes. Created on first use,
// closed with the object, not inherited across exec.
class TickAlarm {
public:
    TickAlarm() = default;
    ~TickAlarm();
    TickAlarm(const TickAlarm&) = delete;
    TickAlarm& operator=(const TickAlarm&) = delete;

    // Sets the alarm to go off at tick `due` (at once when the count has passed
    // it; the count wraps, so "passed" means less than 2^31 ms ago), unless it
    // is set for that tick already. Returns the descriptor to poll for reading,
    // or -1 when the system gives none (the caller then sleeps with a time-out).
    // While a TestClock exists, `due` is as far from the real monotonic time as
    // it is from the test clock's tick.
    int SetFor(uint32_t due);
    // The descriptor polled readable: takes the expiry, so that it reads as not
    // ready again. The next SetFor sets the alarm anew even for the same tick.
    void Clear();

private:
    int fd_ = -1;
    bool unavailable_ = false;
    bool set_ = false;
    uint32_t due_ = 0;
};

}  // namespace plat
