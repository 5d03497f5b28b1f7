// System clocks behind plat::GetTickCount and plat::CalendarTime, and the test seam.
#include "platform/tick.h"

#include <chrono>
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
    // steady_clock is the monotonic clock; truncation to 32 bits is the wrap.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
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
