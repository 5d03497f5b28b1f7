#include "toolkit/watchpoll.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace sv {

namespace {

// What a registration stands for, beside its descriptor.
enum Tag : uint64_t { kWatch = 0, kOwn = 1, kAlarm = 2 };

uint64_t Key(Tag tag, int fd) { return (uint64_t(tag) << 32) | uint32_t(fd); }

// A watch's events as the bits of epoll and of poll(), which are the same.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT);
uint16_t ReadyBits(uint16_t events) {
    return ((events & FD_READ) ? POLLIN : 0) | ((events & FD_WRITE) ? POLLOUT : 0);
}

}  // namespace

WatchPoll::~WatchPoll() {
    if (epoll_ >= 0)
        ::close(epoll_);
}

// Never changes an instance made before: one made before a fork() is the
// parent's as well.
bool WatchPoll::Rebuild(int own, const std::vector<Application::FdWatch>& watches, int ring) {
    if (epoll_ >= 0)
        ::close(epoll_);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    own_ = own;
    ring_ = ring;
    stale_ = epoll_ < 0;
    auto add = [this](int fd, uint32_t events, Tag tag) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = Key(tag, fd);
        return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    bool ok = !stale_;
    if (ok && own >= 0)
        ok = add(own, EPOLLIN, kOwn);
    for (size_t i = 0; ok && i < watches.size(); ++i)
        ok = add(watches[i].fd, ReadyBits(watches[i].events), kWatch);
    if (ok && ring >= 0)
        ok = add(ring, EPOLLIN, kAlarm);
    if (!ok && epoll_ >= 0) {
        ::close(epoll_);
        epoll_ = -1;
        stale_ = true;
    }
    return ok;
}

WatchPoll::Woken WatchPoll::Poll(int own, const std::vector<Application::FdWatch>& watches, int timeoutMs,
                                 std::optional<uint32_t> due, plat::TickAlarm& alarm) {
    const int ring = due ? alarm.SetFor(*due) : -1;
    if (ring >= 0)
        timeoutMs = -1;
    // The alarm's descriptor stays in the set once made.
    const int registeredRing = ring >= 0 ? ring : ring_;
    if ((stale_ || own != own_ || registeredRing != ring_) && !Rebuild(own, watches, registeredRing))
        return PollEach(own, watches, timeoutMs, ring, alarm);

    const int64_t start = timeoutMs > 0 && !due ? plat::MonotonicMs() : 0;
    for (int left = timeoutMs;;) {
        epoll_event events[kMaxReady + 2];
        const int n = ::epoll_wait(epoll_, events, int(std::size(events)), left);
        Woken woken;
        woken.timedOut = n <= 0;
        bool rang = false;
        for (int i = 0; i < n; ++i) {
            const int fd = int(uint32_t(events[i].data.u64));
            switch (Tag(events[i].data.u64 >> 32)) {
            case kOwn:
                woken.own = true;
                break;
            case kAlarm:
                alarm.Clear();
                rang = true;
                break;
            case kWatch:
                if (woken.count < kMaxReady)
                    woken.fds[woken.count++] = fd;
                break;
            }
        }
        // A sleep without `due` knows no alarm: one set before, perhaps for a
        // timer stopped since, is taken, and the sleep goes on for its time.
        if (due || !rang || woken.own || woken.count) {
            woken.timedOut = woken.timedOut || (rang && due);
            return woken;
        }
        if (left > 0)
            left = int(std::max<int64_t>(0, start + timeoutMs - plat::MonotonicMs()));
        if (left == 0) {
            woken.timedOut = true;
            return woken;
        }
    }
}

// The same sleep in one poll(), for a system that would not make an instance.
WatchPoll::Woken WatchPoll::PollEach(int own, const std::vector<Application::FdWatch>& watches, int timeoutMs,
                                     int ring, plat::TickAlarm& alarm) {
    std::vector<pollfd> fds;
    fds.reserve(watches.size() + 2);
    for (const auto& w : watches)
        fds.push_back(pollfd{w.fd, short(ReadyBits(w.events)), 0});
    if (own >= 0)
        fds.push_back(pollfd{own, POLLIN, 0});
    if (ring >= 0)
        fds.push_back(pollfd{ring, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    Woken woken;
    woken.timedOut = ready <= 0;
    for (size_t i = 0; ready > 0 && i < watches.size(); ++i)
        if (fds[i].revents && woken.count < kMaxReady)
            woken.fds[woken.count++] = fds[i].fd;
    if (own >= 0)
        woken.own = ready > 0 && fds[watches.size()].revents;
    if (ring >= 0 && ready > 0 && fds.back().revents) {
        alarm.Clear();
        woken.timedOut = true;
    }
    return woken;
}

}  // namespace sv
