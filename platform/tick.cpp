// System clocks behind plat::GetTickCount and plat::CalendarTime, and the test seam.
#include "platform/tick.h"

#include <ctime>

namespace plat {

namespace {
TestClock* activeClock = nullptr;

int64_t SystemCalendar() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

uint32_t GetTickCount()
{
    if (activeClock)
        return activeClock->tick_;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncation to 32 bits is the wrap of the count.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

int64_t CalendarTime()
{
    if (activeClock)
        return activeClock->calendar_;
    return SystemCalendar();
}

TestClock::TestClock(uint32_t start)
    : tick_(start), calendar_(SystemCalendar()), previous_(activeClock)
{
    activeClock = this;
}

TestClock::~TestClock()
{
    // Objects live on the stack of a test, so they end in reverse order.
    activeClock = previous_;
}

}  // namespace plat
