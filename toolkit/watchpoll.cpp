#include "toolkit/watchpoll.h"

#include <iterator>

namespace sv {

WatchPoll::WatchPoll(const std::vector<Application::FdWatch>& watches, size_t leading)
    : count_(leading + watches.size()) {
    // One more place for the alarm.
    if (count_ + 1 > std::size(few_)) {
        many_.resize(count_ + 1);
        fds_ = many_.data();
    }
    for (size_t i = 0; i < watches.size(); ++i) {
        const auto& w = watches[i];
        fds_[leading + i] = pollfd{w.fd, static_cast<short>(((w.events & FD_READ) ? POLLIN : 0) | ((w.events & FD_WRITE) ? POLLOUT : 0)), 0};
    }
}

int WatchPoll::Poll(int timeoutMs, std::optional<uint32_t> due, plat::TickAlarm& alarm, bool& timedOut) {
    const int ring = due ? alarm.SetFor(*due) : -1;
    if (ring >= 0) {
        fds_[count_] = pollfd{ring, POLLIN, 0};
        timeoutMs = -1;
    }
    const int ready = ::poll(fds_, count_ + (ring >= 0), timeoutMs);
    const bool rang = ready > 0 && ring >= 0 && fds_[count_].revents;
    if (rang)
        alarm.Clear();
    timedOut = ready <= 0 || rang;
    return ready;
}

}  // namespace sv
