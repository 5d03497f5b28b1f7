// The backends' sleep: descriptors that stay registered from one sleep to the
// next, the alarm behind them, and the plain poll() when the system makes no
// instance.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/tick.h"
#include "toolkit/watchpoll.h"

using namespace sv;

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        Close();
    }
    void Close() {
        for (int& f : fd)
            if (f >= 0) {
                close(f);
                f = -1;
            }
    }
    void Write() { ASSERT_EQ(write(fd[1], "x", 1), 1); }
    int fd[2] = {-1, -1};
};

std::vector<Application::FdWatch> Watch(int fd, uint16_t events = FD_READ) {
    return {Application::FdWatch{fd, events, Link()}};
}

std::vector<int> Ready(const WatchPoll::Woken& w) { return std::vector<int>(w.fds, w.fds + w.count); }

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class WatchPollTest : public ::testing::Test {
protected:
    WatchPoll set;
    plat::TickAlarm alarm;
};

// A descriptor closed and made again with the same number between two sleeps:
// the set knows the new one, and nothing of the old one, which another
// descriptor (as a child's copy would) keeps open and readable.
TEST_F(WatchPollTest, ADescriptorMadeAgainUnderTheSameNumberIsTheOneWatched) {
    auto first = std::make_unique<Pipe>();
    const int number = first->fd[0];
    first->Write();
    ASSERT_EQ(Ready(set.Poll(-1, Watch(number), 1000, std::nullopt, alarm)), std::vector<int>{number});

    const int keeper = dup(first->fd[0]);
    ASSERT_GE(keeper, 0);
    close(first->fd[0]);
    first->fd[0] = -1;
    Pipe second;
    if (second.fd[0] != number) {
        close(keeper);
        GTEST_SKIP() << "the number was not given again";
    }
    set.Changed();
    const WatchPoll::Woken quiet = set.Poll(-1, Watch(number), 30, std::nullopt, alarm);
    EXPECT_TRUE(quiet.timedOut);
    EXPECT_EQ(quiet.count, 0u);
    second.Write();
    EXPECT_EQ(Ready(set.Poll(-1, Watch(number), 1000, std::nullopt, alarm)), std::vector<int>{number});
    close(keeper);
}

TEST_F(WatchPollTest, TheWatchedEventsAreTheWatchesOwn) {
    Pipe p;
    const int out = p.fd[1];  // always writable, never readable
    EXPECT_EQ(set.Poll(-1, Watch(out, FD_READ), 0, std::nullopt, alarm).count, 0u);
    set.Changed();
    EXPECT_EQ(Ready(set.Poll(-1, Watch(out, FD_READ | FD_WRITE), 0, std::nullopt, alarm)), std::vector<int>{out});
}

TEST_F(WatchPollTest, TheBackendsOwnDescriptorIsToldApart) {
    Pipe own, watched;
    own.Write();
    const WatchPoll::Woken w = set.Poll(own.fd[0], Watch(watched.fd[0]), 1000, std::nullopt, alarm);
    EXPECT_TRUE(w.own);
    EXPECT_FALSE(w.timedOut);
    EXPECT_EQ(w.count, 0u);
}

// The alarm ends a sleep with a deadline; set for a deadline that no later
// sleep has (its timer stopped), it rings into a sleep without one, which goes
// on for its own time, taking the ring once (no busy wake-ups).
TEST_F(WatchPollTest, TheAlarmEndsOnlyASleepWithADeadline) {
    Pipe p;
    auto start = Clock::now();
    const WatchPoll::Woken due = set.Poll(-1, Watch(p.fd[0]), 5000, plat::GetTickCount() + 20, alarm);
    EXPECT_TRUE(due.timedOut);
    EXPECT_GE(MsSince(start), 15);
    EXPECT_LT(MsSince(start), 4000);

    // Set again, and left set by a sleep that a descriptor ended first.
    p.Write();
    EXPECT_EQ(set.Poll(-1, Watch(p.fd[0]), 5000, plat::GetTickCount() + 20, alarm).count, 1u);
    char c;
    ASSERT_EQ(read(p.fd[0], &c, 1), 1);
    start = Clock::now();
    const double cpuBefore = ThreadCpuMs();
    const WatchPoll::Woken plain = set.Poll(-1, Watch(p.fd[0]), 100, std::nullopt, alarm);
    EXPECT_TRUE(plain.timedOut);
    EXPECT_GE(MsSince(start), 95);
    // A ring left readable would wake the sleep again and again until its end.
    EXPECT_LT(ThreadCpuMs() - cpuBefore, 50);
}

// A child made by fork() shares the parent's instance: what it watches of its
// own leaves the parent's sleep as it was.
TEST_F(WatchPollTest, AForkedChildLeavesTheParentsSetAlone) {
    Pipe parents, childs;
    EXPECT_TRUE(set.Poll(-1, Watch(parents.fd[0]), 0, std::nullopt, alarm).timedOut);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        set.Changed();
        childs.Write();
        const WatchPoll::Woken w = set.Poll(-1, Watch(childs.fd[0]), 1000, std::nullopt, alarm);
        _exit(w.count == 1 && w.fds[0] == childs.fd[0] ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    parents.Write();
    EXPECT_EQ(Ready(set.Poll(-1, Watch(parents.fd[0]), 1000, std::nullopt, alarm)), std::vector<int>{parents.fd[0]});
}

// Out of descriptors, the set cannot make its instance (nor the alarm its
// timer): the sleep is one poll() as before, bounded by its time-out.
TEST_F(WatchPollTest, WithoutDescriptorsToSpareItSleepsInPoll) {
    Pipe own, watched;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int next = dup(0);
    ASSERT_GE(next, 0);
    close(next);
    rlimit low = saved;
    low.rlim_cur = rlim_t(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    WatchPoll fresh;
    plat::TickAlarm noAlarm;
    auto start = Clock::now();
    const WatchPoll::Woken quiet = fresh.Poll(own.fd[0], Watch(watched.fd[0]), 30, plat::GetTickCount() + 5000, noAlarm);
    const double slept = MsSince(start);
    watched.Write();
    own.Write();
    const WatchPoll::Woken both = fresh.Poll(own.fd[0], Watch(watched.fd[0]), 1000, std::nullopt, noAlarm);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_TRUE(quiet.timedOut);
    EXPECT_GE(slept, 25);
    EXPECT_LT(slept, 4000);
    EXPECT_TRUE(both.own);
    EXPECT_EQ(Ready(both), std::vector<int>{watched.fd[0]});
}

}  // namespace
