// System clocks behind plat::GetTickCount and plat::CalendarTime, the test seam,
// and the alarm on the tick count (a timerfd on the same monotonic clock).
#include "platform/tick.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace plat {

namespace {
TestClock* activeClock = nullptr;

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;

int64_t SystemCalendar() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t MonotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}
}  // namespace

uint32_t GetTickCount()
{
    if (activeClock)
        return activeClock->tick_;
    // Truncation to 32 bits is the wrap.
    return static_cast<uint32_t>(MonotonicNs() / kNsPerMs);
}

int64_t MonotonicMs() { return MonotonicNs() / kNsPerMs; }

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

TickAlarm::~TickAlarm()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int TickAlarm::SetFor(uint32_t due)
{
    if (fd_ < 0) {
        if (unavailable_)
            return -1;
        fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (fd_ < 0) {
            unavailable_ = true;
            return -1;
        }
    }
    if (set_ && due == due_)
        return fd_;
    // On the real count the tick `due` begins at a whole millisecond of the
    // monotonic clock, when GetTickCount first returns it; the test clock's
    // tick stands for the present moment.
    const int64_t nowNs = MonotonicNs();
    const uint32_t now = activeClock ? GetTickCount() : static_cast<uint32_t>(nowNs / kNsPerMs);
    const int64_t base = activeClock ? nowNs : nowNs / kNsPerMs * kNsPerMs;
    const int64_t ahead = static_cast<int32_t>(due - now);  // negative: passed
    const int64_t at = std::max<int64_t>(base + ahead * kNsPerMs, 1);  // a zero time would disarm it
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(at / kNsPerSecond);
    spec.it_value.tv_nsec = static_cast<long>(at % kNsPerSecond);
    set_ = ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    due_ = due;
    return set_ ? fd_ : -1;
}

void TickAlarm::Clear()
{
    set_ = false;
    if (fd_ < 0)
        return;
    uint64_t expiries = 0;
    // Non-blocking: when it had not gone off there is nothing to take.
    [[maybe_unused]] const ssize_t n = ::read(fd_, &expiries, sizeof expiries);
}

}  // namespace plat
