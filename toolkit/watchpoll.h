// The program's watched descriptors as one poll() set for a backend's sleep:
// the places the backend fills before them (the display's connection), the
// watches in their order, and behind them the alarm that ends a sleep at the
// next timer's deadline.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/tick.h"
#include "toolkit/application.h"

namespace sv {

class WatchPoll {
public:
    // Room for the usual few is on the stack; a handler may run a loop of its
    // own, so each sleep makes a set of its own.
    WatchPoll(const std::vector<Application::FdWatch>& watches, size_t leading);
    WatchPoll(const WatchPoll&) = delete;
    WatchPoll& operator=(const WatchPoll&) = delete;

    // The leading places, then the watches (the alarm is not counted).
    pollfd& operator[](size_t i) { return fds_[i]; }
    size_t Count() const { return count_; }

    // Sleeps until a descriptor is ready, or for `timeoutMs` (-1: no bound).
    // With `due`, the sleep lasts until the tick count reaches it instead, on
    // `alarm` (a poll() time-out arms a timer in the kernel on every sleep; the
    // alarm is set only when the deadline changes); where the system has no
    // alarm descriptor, `timeoutMs` bounds it as before. Answers poll()'s count;
    // `timedOut` tells whether the time ran out (a ringing alarm is taken before
    // the caller's handlers run, which may run loops of their own).
    int Poll(int timeoutMs, std::optional<uint32_t> due, plat::TickAlarm& alarm, bool& timedOut);

private:
    pollfd few_[8];
    std::vector<pollfd> many_;
    pollfd* fds_ = few_;
    size_t count_;
};

}  // namespace sv
