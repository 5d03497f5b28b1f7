// Clocks for every delay of the program: the wrapping millisecond tick count and
// the calendar clock in seconds, with one seam that lets tests set both.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds from the monotonic clock, unsigned 32-bit, wrapping every 2^32 ms.
// While a TestClock exists it returns that clock's value instead.
uint32_t GetTickCount();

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

}  // namespace plat
