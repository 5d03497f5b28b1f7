// The message loop on the test clock: timers, idle handlers, Reschedule, watched
// descriptors, message boxes, help and the start-up without an application; and
// the loop that sleeps as a real backend does, on the real clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/tick.h"
#include "toolkit_fixture.h"

using namespace sv;

namespace {

class LoopTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        headless::AttachClock(&clock);
        win.Show();
    }
    plat::TestClock clock{0xFFFFFF00};  // the tick count wraps during the tests
    WorkWindow win;
    std::vector<std::string> trace;
};

TEST_F(LoopTest, AutoTimerFiresEveryPeriodAcrossTheWrap) {
    AutoTimer timer;
    timer.SetTimeout(50);
    std::vector<uint32_t> ticks;
    timer.SetTimeoutHdl(Link([&] {
        ticks.push_back(plat::GetTickCount());
        if (ticks.size() == 8)
            win.Close();
    }));
    timer.Start();
    app.Execute();
    ASSERT_EQ(ticks.size(), 8u);
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i], static_cast<uint32_t>(0xFFFFFF00u + 50u * (i + 1))) << i;
    EXPECT_TRUE(timer.IsActive());
    EXPECT_FALSE(win.IsVisible());
}

TEST_F(LoopTest, TimerIsUnlinkedBeforeItsHandler) {
    Timer once, again;
    once.SetTimeout(10);
    again.SetTimeout(30);
    int onceCount = 0, againCount = 0;
    once.SetTimeoutHdl(Link([&] {
        EXPECT_FALSE(once.IsActive());
        if (++onceCount < 3)
            once.Start();  // re-armed from its own handler
    }));
    auto* doomed = new Timer;
    doomed->SetTimeout(20);
    doomed->SetTimeoutHdl(Link([&] { delete doomed; }));  // deleted from its own handler
    again.SetTimeoutHdl(Link([&] {
        ++againCount;
        app.Quit();
    }));
    once.Start();
    doomed->Start();
    again.Start();
    app.Execute();
    EXPECT_EQ(onceCount, 3);
    EXPECT_EQ(againCount, 1);
    EXPECT_EQ(clock.Tick(), 0xFFFFFF00u + 30u);
}

TEST_F(LoopTest, IdleHandlersRunAfterEachBatchByPriority) {
    struct Poller {
        std::vector<std::string>* trace;
        void Tick(Application*) { trace->push_back("tick"); }
    } poller{&trace};
    app.InsertIdleHdl(Link([&] { trace.push_back("low"); }), 0);
    app.InsertIdleHdl(Link(&poller, &Poller::Tick), 1);
    AutoTimer timer;
    timer.SetTimeout(50);
    int n = 0;
    timer.SetTimeoutHdl(Link([&] {
        trace.push_back("timer");
        if (++n == 2)
            app.RemoveIdleHdl(Link(&poller, &Poller::Tick));  // an equal link removes it
        if (n == 3)
            app.Quit();
    }));
    timer.Start();
    app.Execute();
    EXPECT_EQ(trace, (std::vector<std::string>{"timer", "tick", "low", "timer", "low", "timer", "low"}));
}

TEST_F(LoopTest, IdleRoundCallsTheHandlersOfItsStartThatAreStillThere) {
    const Link c([&] { trace.push_back("C"); });
    const Link d([&] { trace.push_back("D"); });
    const Link b([&] { trace.push_back("B"); });
    int aCalls = 0;
    app.InsertIdleHdl(Link([&] {
        trace.push_back("A");
        if (++aCalls == 1) {
            app.RemoveIdleHdl(c);   // later in this round: not called
            app.InsertIdleHdl(d, 0);  // from the next round on
        }
    }), 2);
    app.InsertIdleHdl(b, 1);
    app.InsertIdleHdl(c, 0);
    app.Yield();
    app.Yield();
    app.RemoveIdleHdl(b);  // between rounds
    app.Yield();
    EXPECT_EQ(trace, (std::vector<std::string>{"A", "B", "A", "B", "D", "A", "D"}));
}

TEST_F(LoopTest, QuietLoopStallsInsteadOfSpinning) {
    int idle = 0;
    app.InsertIdleHdl(Link([&] { ++idle; }), 1);
    const uint64_t before = app.GetPassCount();
    app.Execute();  // nothing can happen: returns after one pass
    EXPECT_EQ(app.GetPassCount() - before, 1u);
    EXPECT_EQ(idle, 1);
}

TEST_F(LoopTest, RescheduleDispatchesOnePendingEventAndNoIdle) {
    int idle = 0;
    app.InsertIdleHdl(Link([&] { ++idle; }), 1);
    headless::Post([&] { trace.push_back("a"); });
    headless::Post([&] { trace.push_back("b"); });
    int steps = 0;
    headless::SetRescheduleHook([&] {
        ++steps;
        clock.Advance(100);
    });
    Timer due;
    due.SetTimeout(150);
    due.SetTimeoutHdl(Link([&] { trace.push_back("timer"); }));
    due.Start();
    app.Reschedule();
    EXPECT_EQ(trace, (std::vector<std::string>{"a"}));
    app.Reschedule();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "timer"}));
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(idle, 0);
}

TEST_F(LoopTest, NestedPassSleepsBoundedAndOnlyWhenNothingIsPending) {
    std::vector<uint32_t> sleeps;  // what a real backend would sleep for, per pass
    headless::SetNestedWaitHook([&](uint32_t ms) { sleeps.push_back(ms); });
    const uint32_t start = clock.Tick();

    // Input pending: dispatched at once, no sleep.
    headless::Post([&] { trace.push_back("input"); });
    app.Reschedule();
    EXPECT_EQ(trace, (std::vector<std::string>{"input"}));
    EXPECT_TRUE(sleeps.empty());

    // A ready watched descriptor: dispatched at once, no sleep.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        trace.push_back("fd");
    }));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    app.Reschedule();
    EXPECT_EQ(trace.back(), "fd");
    EXPECT_TRUE(sleeps.empty());

    // Nothing pending: a sleep bounded by the cap, or by a nearer timer; but
    // the first pass after one of the outer loop does not sleep.
    headless::Post([] {});
    app.Yield();
    app.Reschedule();
    EXPECT_TRUE(sleeps.empty());
    app.Reschedule();
    Timer near, far;
    near.SetTimeout(2);
    far.SetTimeout(1000);
    far.Start();
    app.Reschedule();
    near.Start();
    app.Reschedule();
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{Application::kNestedWaitMs, Application::kNestedWaitMs, 2u}));
    app.Reschedule(false);  // the caller has work of its own: no sleep
    EXPECT_EQ(sleeps.size(), 3u);

    // A due timer fires without a sleep; the test clock never moved.
    near.SetTimeoutHdl(Link([&] { trace.push_back("timer"); }));
    clock.Advance(2);
    app.Reschedule();
    EXPECT_EQ(trace.back(), "timer");
    EXPECT_EQ(sleeps.size(), 3u);
    EXPECT_EQ(clock.Tick(), start + 2);

    app.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LoopTest, WatchedDescriptorWakesTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int readyFd = -1;
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        readyFd = fds[0];
        app.Quit();
    }));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    app.Execute();
    EXPECT_EQ(readyFd, fds[0]);
    app.UnwatchFd(fds[0]);
    EXPECT_TRUE(app.GetFdWatches().empty());
    close(fds[0]);
    close(fds[1]);
}

// Benchmarks let the headless loop sleep as a real backend does: in poll() on
// the watched descriptors, dispatching what woke it.
TEST_F(LoopTest, ASleepingLoopWakesForADescriptorAndDispatchesIt) {
    headless::SleepLikeARealBackend(true);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int reads = 0;
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        ++reads;
    }));
    // The byte comes while the loop sleeps (or before: it is dispatched all the same).
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    EXPECT_TRUE(app.Yield());
    writer.join();
    EXPECT_EQ(reads, 1);

    // A nested pass with nothing ready returns after its bound, having
    // dispatched nothing; posted input still goes first.
    app.Reschedule();
    app.Reschedule();
    EXPECT_EQ(reads, 1);
    headless::Post([&] { trace.push_back("input"); });
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    app.Reschedule();
    EXPECT_EQ(trace, std::vector<std::string>{"input"});
    EXPECT_EQ(reads, 1);
    app.Reschedule();
    EXPECT_EQ(reads, 2);

    // Nothing to wake for, ever: the loop gives up instead of hanging.
    app.UnwatchFd(fds[0]);
    EXPECT_FALSE(app.Yield());
    close(fds[0]);
    close(fds[1]);
}

// The sleeping loop on the real clock: it sleeps until the next timer's
// deadline, which may move while it sleeps.
class SleepingLoopTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        headless::SleepLikeARealBackend(true);
        ASSERT_EQ(pipe(fds), 0);
        app.WatchFd(fds[0], FD_READ, Link([this] {
            char c;
            ASSERT_EQ(read(fds[0], &c, 1), 1);
            trace.push_back("read");
            if (onRead)
                onRead();
        }));
        // A test that goes wrong ends here rather than hanging.
        guard.SetTimeout(5000);
        guard.SetTimeoutHdl(Link([this] {
            trace.push_back("guard");
            app.Quit();
        }));
        guard.Start();
    }
    void TearDown() override {
        app.UnwatchFd(fds[0]);
        close(fds[0]);
        close(fds[1]);
        ToolkitTest::TearDown();
    }
    void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    // Yields once while another thread writes a byte after `ms`.
    void YieldWhileWritingAfter(int ms) {
        std::thread writer([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Write();
        });
        app.Yield();
        writer.join();
    }
    int fds[2] = {-1, -1};
    std::function<void()> onRead;
    Timer guard;
    std::vector<std::string> trace;
};

// The loop went to sleep until the guard's deadline; a descriptor's handler
// starts a timer due much sooner, which ends the next sleep.
TEST_F(SleepingLoopTest, ATimerStartedFromAHandlerEndsTheSleepOnItsOwnTime) {
    Timer early;
    early.SetTimeout(20);
    early.SetTimeoutHdl(Link([&] {
        trace.push_back("early");
        app.Quit();
    }));
    onRead = [&] { early.Start(); };
    Write();
    app.Execute();
    EXPECT_EQ(trace, (std::vector<std::string>{"read", "early"}));
}

// A timer stopped after the loop slept for it wakes no later sleep: neither
// one until a later timer nor one without any timer.
TEST_F(SleepingLoopTest, AStoppedTimerDoesNotWakeALaterSleep) {
    Timer soon;
    soon.SetTimeout(30);
    soon.SetTimeoutHdl(Link([&] { trace.push_back("soon"); }));
    for (const bool withGuard : {true, false}) {
        SCOPED_TRACE(withGuard ? "until the guard" : "without a timer");
        trace.clear();
        soon.Start();
        Write();
        app.Yield();  // slept for `soon`, woken by the byte at once
        soon.Stop();
        if (!withGuard)
            guard.Stop();
        YieldWhileWritingAfter(100);
        EXPECT_EQ(trace, (std::vector<std::string>{"read", "read"}));
    }
}

TEST_F(LoopTest, MessageBoxesAreRecordedWithTheirTextsAndAnswered) {
    ErrorBox error(&win, ResId(23444));
    error.SetMessText(error.GetMessText() + "Busy");
    EXPECT_EQ(error.Execute(), RET_OK);
    WarningBox warning(&win, ResId(23441));
    warning.SetMessText(warning.GetMessText() + "Parity error repaired");
    ErrorBox fromText(&win, WB_OK, "Invalid value");
    headless::OnMessage([](const headless::MessageRecord& m) { return m.kind == res::MessKind::Warning ? RET_CANCEL : RET_OK; });
    EXPECT_EQ(warning.Execute(), RET_CANCEL);
    EXPECT_EQ(fromText.Execute(), RET_OK);
    EXPECT_EQ(fromText.GetStyle() & WB_OK, WB_OK);

    win.SetText("Orvik Remote Administration 1.0");
    const auto& m = headless::Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].kind, res::MessKind::Error);
    EXPECT_EQ(m[0].resId, 23444u);
    EXPECT_EQ(m[0].text, "Could not logon: Busy");
    EXPECT_EQ(m[1].kind, res::MessKind::Warning);
    EXPECT_EQ(m[1].text, "Parity error repaired");
    EXPECT_EQ(m[2].resId, 0u);
    EXPECT_EQ(m[2].text, "Invalid value");
    EXPECT_EQ(error.GetTitle(), "Orvik Remote Administration 1.0");
}

TEST_F(LoopTest, MessageBoxRunsTimersWhileOpen) {
    // The answer comes later, from the loop: the box runs its own nested loop.
    AutoTimer poll;
    poll.SetTimeout(50);
    int polls = 0;
    ErrorBox box(&win, ResId(2000));
    poll.SetTimeoutHdl(Link([&] {
        if (++polls == 4)
            box.EndMessBox(RET_OK);
    }));
    headless::OnMessage([&](const headless::MessageRecord&) {
        poll.Start();
        return headless::KEEP_OPEN;
    });
    const uint32_t start = clock.Tick();
    EXPECT_EQ(box.Execute(), RET_OK);
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(clock.Tick() - start, 200u);
    EXPECT_EQ(box.GetMessText(), "Time-out while updating value");
}

TEST_F(LoopTest, HelpShowsTopicsContentsAndSearch) {
    Help help;
    EXPECT_TRUE(help.Start(HELP_INDEX));
    EXPECT_TRUE(help.Start(21608));
    EXPECT_FALSE(help.Start(1));
    EXPECT_TRUE(help.Start(String()));
    EXPECT_EQ(headless::HelpShown(), (std::vector<String>{"Contents", "Refresh", "Search"}));
    EXPECT_NE(Help::GetTopicText(HELP_INDEX).find("Refresh\n"), std::string::npos);
    EXPECT_NE(Help::GetTopicText(21608).find("F5"), std::string::npos);
}

TEST(StartUp, WithoutApplicationObjectTheProgramEndsWithAMessage) {
    InstallProgramResources();
    headless::Use();
    char arg0[] = "pelura";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(RunApplication(1, argv), 1);
    ASSERT_EQ(headless::Messages().size(), 1u);
    EXPECT_EQ(headless::Messages()[0].text, "no instance of class Application");
    headless::Reset();
}

TEST(StartUp, RunApplicationCallsMain) {
    struct App : Application {
        int calls = 0;
        void Main() override { ++calls; }
    } app;
    char arg0[] = "pelura";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(RunApplication(1, argv), 0);
    EXPECT_EQ(app.calls, 1);
}

}  // namespace
