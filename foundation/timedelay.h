// Polled delays: every wait of the program is a loop that asks one of these
// whether its time has run out. Periodic: each true result starts the next period.
#pragma once

#include <cstdint>

#include "platform/tick.h"

class TIMEBASE {
public:
    virtual ~TIMEBASE() = default;
    virtual bool Expired() = 0;
    virtual TIMEBASE* Clone() const = 0;  // a heap copy that the caller owns
};

// Millisecond delay on the wrapping tick count. A delay of ms is held as ms + 1
// (a wait of 10000 ms expires 10001 ms after Set), and never less than 2 for the
// first period and 1 for the following ones.
class TIMEDELAYM : public TIMEBASE {
public:
    explicit TIMEDELAYM(uint32_t ms = 0) { Set(ms); }

    void Set(uint32_t ms)
    {
        remaining_ = reload_ = ms + 1;  // 0xFFFFFFFF wraps to 0 here
        if (reload_ < 2) {
            remaining_ = 2;
            reload_ = 1;
        }
        start_ = plat::GetTickCount();
    }

    // Elapsed time is measured modulo 2^32, so a period across the wrap of the
    // tick count is measured right. A late test is not caught up: the next period
    // runs from the test that found this one over.
    bool Expired() override
    {
        uint32_t now = plat::GetTickCount();
        if (now - start_ < remaining_)
            return false;
        start_ = now;
        remaining_ = reload_;
        return true;
    }

    TIMEBASE* Clone() const override { return new TIMEDELAYM(*this); }

    uint32_t Start() const { return start_; }
    uint32_t Remaining() const { return remaining_; }
    uint32_t Reload() const { return reload_; }

private:
    uint32_t start_ = 0;
    uint32_t remaining_ = 0;
    uint32_t reload_ = 0;
};

// Seconds delay on the calendar clock. Expired from the start, so the first test
// after construction is true; then true again once interval seconds have passed.
// Times are kept in 32 bits and compared by their difference, which stays right
// across the 32-bit rollover of the calendar.
class TIMEDELAY : public TIMEBASE {
public:
    explicit TIMEDELAY(int32_t seconds = 0) : deadline_(Now()), interval_(seconds) {}

    bool Expired() override
    {
        int32_t now = Now();
        if (static_cast<int32_t>(static_cast<uint32_t>(deadline_) - static_cast<uint32_t>(now)) > 0)
            return false;
        deadline_ = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(interval_));
        return true;
    }

    TIMEBASE* Clone() const override { return new TIMEDELAY(*this); }

    int32_t Deadline() const { return deadline_; }
    int32_t Interval() const { return interval_; }

private:
    static int32_t Now() { return static_cast<int32_t>(static_cast<uint32_t>(plat::CalendarTime())); }

    int32_t deadline_;
    int32_t interval_;
};
