// The descriptors a backend sleeps on: the ones it has of its own (the
// display's connection), the program's watches, and the alarm that ends a
// sleep at the next timer's deadline. They stay registered with one epoll
// instance from one sleep to the next, so that a sleep is one epoll_wait():
// poll() would register and unregister every descriptor each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/tick.h"
#include "toolkit/application.h"

namespace sv {

class WatchPoll {
public:
    // Ready watches taken from one sleep; more wait for the next one.
    static constexpr size_t kMaxReady = 16;

    struct Woken {
        bool own = false;       // the backend's own descriptor is readable
        bool timedOut = false;  // the time ran out, or the alarm rang
        size_t count = 0;       // ready watches, in `fds`
        int fds[kMaxReady];
    };

    WatchPoll() = default;
    ~WatchPoll();
    WatchPoll(const WatchPoll&) = delete;
    WatchPoll& operator=(const WatchPoll&) = delete;

    // The program's watches changed: the set is made anew before the next
    // sleep. (A descriptor closed and opened again between two sleeps may
    // carry the same number: only a new instance is sure to know no stale one.)
    void Changed() { stale_ = true; }

    // Sleeps until a descriptor is ready, or for `timeoutMs` (-1: no bound;
    // 0: a probe). With `due`, the sleep lasts until the tick count reaches it
    // instead, on `alarm`, which is set only when the deadline changes; where
    // the system has no alarm descriptor, `timeoutMs` bounds it.
    // `own` is the backend's descriptor polled for reading (-1: none). A
    // ringing alarm is taken before the caller's handlers run, which may run
    // loops of their own; so are the results, which the caller owns.
    Woken Poll(int own, const std::vector<Application::FdWatch>& watches, int timeoutMs,
               std::optional<uint32_t> due, plat::TickAlarm& alarm);

private:
    // Registers everything anew in a new instance; false if the system
    // refused (the sleep then falls back on poll()).
    bool Rebuild(int own, const std::vector<Application::FdWatch>& watches, int ring);
    Woken PollEach(int own, const std::vector<Application::FdWatch>& watches, int timeoutMs, int ring,
                   plat::TickAlarm& alarm);

    int epoll_ = -1;
    bool stale_ = true;
    int own_ = -1;   // as registered
    int ring_ = -1;  // the alarm's descriptor, as registered
};

}  // namespace sv
