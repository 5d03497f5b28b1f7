// The real window: the program on the FLTK backend, under a virtual X server
// (scripts/bench.sh runs it with xvfb-run), reading the benchmark tree from the
// test generator in a child process.
//  - WindowTreeRead: from the logon to the last answer, each run right after a
//    run of the floor (treeread.h) against the same generator; "vs_floor" is the
//    median of the per-run ratios, "vs_floor_worst" the largest (target <= 1.2).
//    "vs_floor_background" leaves out the logon and the root's read, where the
//    window catches up with the closed logon dialog (FLTK reopens the input
//    method when the dialog's window is destroyed, which in a UTF-8 locale
//    parses the compose table again): the ratio of the background reads of
//    the same 2,000 items.
//    One window serves every run: connect, read, disconnect.
//  - WindowTreeReadAlone: the same read without the floor, for counting the
//    program's system calls (strace -c).
//  - WindowMenuHeld: the process's CPU time while the Communication menu is
//    held open (opened with Alt+C and closed with Escape, keys the X server
//    delivers), against the same with the menu closed. /0: logged on, the tree
//    read, nothing happening for 5 s of real time: "closed_cpu_percent" and
//    "held_cpu_percent" of one core. /1: the background read of the tree
//    (2,000 items) with the menu opened before the logon's answer came (the
//    generator holds that answer back) and held to the last answer, each run
//    right after a run with the menu closed: "held_vs_closed" and
//    "held_cpu_vs_closed" are the medians of the ratios of time and CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "bench/treeread.h"
#include "resources/resources.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fltk/fltkbackend.h"
#include "toolkit/fltk/fltkprobes.h"
#include "toolkit/headless.h"
#include "toolkit/menu.h"
#include "toolkit/timer.h"

// X's own headers last: their macros would meet the names above.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using bench::Clock;

using bench::App;

// The FLTK backend, once; false without a display.
bool UseWindows() {
    static const bool ok = [] {
        App();
        InstallProgramResources();
        if (!sv::UseFltkBackend()) return false;
        // Without a window manager the keyboard follows the pointer.
        XSetInputFocus(fl_display, PointerRoot, RevertToPointerRoot, CurrentTime);
        return true;
    }();
    return ok;
}

// The operator's hand on a menu of the main window: keys that the X server
// delivers (XTest) and FLTK routes as it routes an operator's, so that the menu
// runs FLTK's own loop as it does for a person. Every wait for the menu is
// bounded: a menu that does not open is given up, and one that Escape does not
// close is closed by FLTK's own Escape, each with `failed` saying so.
class MenuHand {
public:
    explicit MenuHand(sv::Window& main) : main(main) {
        // Polls only while the menu opens or closes, not while it is held.
        watch.SetTimeout(5);
        watch.SetTimeoutHdl(sv::Link([this] { Look(); }));
    }
    static bool IsOpen() {
        Fl_Window* grab = Fl::grab();
        return grab && grab->menu_window() && grab->visible();
    }
    // Alt+C, the Communication menu; `then(opened)` runs inside the menu's loop
    // once it shows, or in the program's loop once it is given up.
    void Open(std::function<void(bool)> then) {
        opened = std::move(then);
        closing = false;
        Key(XK_c, true);
    }
    void Close() {
        closing = true;
        Key(XK_Escape, false);
    }
    const char* failed = nullptr;

private:
    static constexpr double kBoundSeconds = 2;
    void Key(KeySym sym, bool alt) {
        Display* dpy = fl_display;
        sv::Rectangle r;
        if (sv::GetScreenRect(main, r)) XTestFakeMotionEvent(dpy, -1, r.Left() + 2, r.Top() + r.GetHeight() - 3, 0);
        const KeyCode altKey = XKeysymToKeycode(dpy, XK_Alt_L), code = XKeysymToKeycode(dpy, sym);
        if (alt) XTestFakeKeyEvent(dpy, altKey, True, 0);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        if (alt) XTestFakeKeyEvent(dpy, altKey, False, 0);
        XFlush(dpy);
        since = Clock::now();
        watch.Start();
    }
    void Look() {
        if (IsOpen() != closing) {
            watch.Stop();
            if (!closing) std::exchange(opened, {})(true);
            return;
        }
        if (bench::Seconds(since, Clock::now()) < kBoundSeconds) return;
        if (!closing) {
            watch.Stop();
            failed = "the menu did not open on Alt+C";
            std::exchange(opened, {})(false);
            return;
        }
        failed = "the menu did not close on Escape";
        const int key = Fl::e_keysym;
        Fl::e_keysym = FL_Escape;
        Fl::grab()->handle(FL_KEYBOARD);
        Fl::e_keysym = key;
        since = Clock::now();
    }
    sv::Window& main;
    sv::AutoTimer watch;
    Clock::time_point since;
    bool closing = false;
    std::function<void(bool)> opened;
};

// The program's main window with its menu, as the program's start-up builds it.
class WindowProgram {
public:
    explicit WindowProgram(uint16_t port) : settings(port) {
        window = std::make_unique<MainWindow>(settings.path.c_str());
        menuHand = std::make_unique<MenuHand>(*window);
        window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
        window->SetIcon(sv::Icon(sv::ResId(MainWindow::kIconRes)));
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        App().SetAppMenu(menu.get());
    }
    ~WindowProgram() {
        menuHand.reset();
        window.reset();
        App().SetAppMenu(nullptr);
        menu.reset();
    }

    // The operator chooses Connect, confirms the generator and types the logon;
    // the loop then runs until the tree is read. Returns the seconds from the
    // logon's going out (the menu command is over) to the last answer, and the
    // CPU time spent meanwhile. `holdMenu`: the operator opens the
    // Communication menu once the logon has gone out and holds it open to the
    // last answer (`heldThrough` says whether it was open from the background
    // read's start to its end).
    bench::Run ReadTree(bool holdMenu = false) {
        bool connecting = false;
        menuHeld = holdMenu;
        heldThrough = false;
        loggedOn = false;
        Clock::time_point logonAt;
        double logonCpu = 0;
        backgroundAt = readAt = Clock::time_point{};
        readCpu = backgroundCpu = 0;
        // The operator's hand, until the logon is confirmed: it stops then, so
        // that it wakes nothing while the tree is read. It answers each dialog
        // within a millisecond. On a loaded machine a pause of a few
        // milliseconds between the connection and the first request lets the
        // kernel put program and generator on different busy processors, where
        // every wake-up waits out a busy loop's slice; the floor, paused so
        // after connecting, scatters just as much (0.6 to 3 times itself).
        sv::AutoTimer hand;
        hand.SetTimeout(1);
        hand.SetTimeoutHdl(sv::Link([&] {
            sv::Window* modal = App().GetModalWindow();
            if (modal && modal->GetType() == sv::WindowType::ModalDialog) {
                auto& d = *static_cast<sv::ModalDialog*>(modal);
                auto* ok = bench::Find<sv::OKButton>(d, sv::WindowType::OKButton, 1);
                if (d.GetResourceId() == 23449) {
                    bench::Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
                    bench::Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
                    hand.Stop();
                }
                if (ok) ok->UserClick();
                return;
            }
            // A read before has been let go of first (Disconnect).
            if (!connecting && window->GetMode() == MainWindow::ModeNoTree) {
                connecting = true;
                // Returns once the dialogs are done and the logon has gone out.
                // Chosen as an operator chooses it, through its popup, which
                // offers it once the connection has been closed.
                if (!sv::headless::ChooseMenuItem(MainWindow::MenuConnect)) {
                    App().Quit();  // refused: the tree stays unread
                    return;
                }
                loggedOn = true;
                logonAt = Clock::now();
                logonCpu = bench::ThreadCpu();
                if (menuHeld) menuHand->Open([](bool) {});
            }
        }));
        const sv::Link done(this, &WindowProgram::Watch);
        App().InsertIdleHdl(done, 0);
        hand.Start();
        App().Execute();
        App().RemoveIdleHdl(done);
        return bench::Run{bench::Seconds(logonAt, readAt), readCpu - logonCpu, bench::Seconds(backgroundAt, readAt)};
    }
    // The operator disconnects; the next tick lets go of the tree.
    void Disconnect() { sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect); }
    // `ms` of real time with nothing asked, the menu held open through them
    // when `holdMenu`: the wall and process CPU seconds; false when the menu did
    // not open, or closed before the time was over.
    bool Idle(uint32_t ms, bool holdMenu, double& wall, double& cpu) {
        sv::Timer end;
        end.SetTimeout(ms);
        Clock::time_point start;
        double cpu0 = 0;
        bool held = !holdMenu;
        end.SetTimeoutHdl(sv::Link([&] {
            wall = bench::Seconds(start, Clock::now());
            cpu = bench::ProcessCpu() - cpu0;
            if (holdMenu) {
                held = MenuHand::IsOpen();
                menuHand->Close();
            }
            App().Quit();
        }));
        const auto begin = [&] {
            start = Clock::now();
            cpu0 = bench::ProcessCpu();
            end.Start();
        };
        if (holdMenu)
            menuHand->Open([&](bool opened) {
                if (opened)
                    begin();
                else
                    App().Quit();
            });
        else
            begin();
        App().Execute();
        return held;
    }
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MenuHand> menuHand;
    double backgroundCpu = 0;
    bool heldThrough = false;

private:
    // Runs after the program's own idle handler has taken what came, on every
    // pass: a handler of an object, as the program's own are, so that the loop
    // copies no function object for it each time. The root's read ends inside
    // the tick that began it: the background read is under way when the loop
    // is back here.
    void Watch() {
        if (!loggedOn || window->GetMode() != MainWindow::ModeTreeShown)
            return;
        if (readAt != Clock::time_point{})
            return;  // over: a held menu is closing
        if (backgroundAt == Clock::time_point{}) {
            backgroundAt = Clock::now();
            backgroundCpu = bench::ProcessCpu();
            heldThrough = MenuHand::IsOpen();
        }
        if (!window->GetCommunication().IsReading()) {
            readAt = Clock::now();
            readCpu = bench::ThreadCpu();
            backgroundCpu = bench::ProcessCpu() - backgroundCpu;
            if (menuHeld) {
                heldThrough = heldThrough && MenuHand::IsOpen();
                menuHand->Close();
            }
            App().Quit();
        }
    }

    bool menuHeld = false;
    bool loggedOn = false;
    Clock::time_point backgroundAt, readAt;
    double readCpu = 0;
    bench::SettingsDir settings;
    std::unique_ptr<sv::MenuBar> menu;
};

// One read of the tree, then the connection is closed again.
bench::Run ReadTreeOnce(WindowProgram& program, benchmark::State& state) {
    const bench::Run run = program.ReadTree();
    if (program.window->GetRoot().ChildCount() != bench::kGroups) state.SkipWithError("tree incomplete");
    program.Disconnect();
    return run;
}

void BM_WindowTreeRead(benchmark::State& state) {
    // The generator's process starts before this one opens the display.
    bench::Generator generator(bench::TreeText(bench::kGroups, bench::kItems));
    if (!UseWindows()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const std::vector<std::string> frames = bench::TreeReadFrames(bench::kGroups, bench::kItems);
    const bool same = bench::SameRequestsAsTheProgram(state, generator.port, frames, [](uint16_t port, auto done) {
        WindowProgram program(port);
        program.ReadTree();
        done();
    });
    if (!same) return;
    // One window for all runs, as the operator keeps it open: it has settled
    // (mapped, focused, its input context made) before the first timed run.
    WindowProgram program(generator.port);
    ReadTreeOnce(program, state);
    bench::AgainstTheFloor(state, generator.port, frames, [&] { return ReadTreeOnce(program, state); });
}
BENCHMARK(BM_WindowTreeRead)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_WindowTreeReadAlone(benchmark::State& state) {
    bench::Generator generator(bench::TreeText(bench::kGroups, bench::kItems));
    if (!UseWindows()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    WindowProgram program(generator.port);
    ReadTreeOnce(program, state);
    for (auto _ : state) state.SetIterationTime(ReadTreeOnce(program, state).seconds);
    state.counters["requests"] = double(bench::TreeReadFrames(bench::kGroups, bench::kItems).size() - 1);
}
BENCHMARK(BM_WindowTreeReadAlone)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_WindowMenuHeld(benchmark::State& state) {
    const bool reading = state.range(0) == 1;
    // The logon's answer comes late enough for the menu to be open before the
    // read begins.
    bench::Generator generator(bench::TreeText(bench::kGroups, bench::kItems), SIZE_MAX, 300);
    if (!UseWindows()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    WindowProgram program(generator.port);
    const auto fail = [&](const char* what) {
        state.SkipWithError(program.menuHand->failed ? program.menuHand->failed : what);
    };
    if (!reading) {
        program.ReadTree();
        for (auto _ : state) {
            double wall[2] = {}, cpu[2] = {};
            program.Idle(5000, false, wall[0], cpu[0]);
            const bool held = program.Idle(5000, true, wall[1], cpu[1]);
            if (!held || program.menuHand->failed) {
                fail("the menu closed before the time was over");
                break;
            }
            if (!program.window->GetCommunication().IsLoggedOn()) {
                state.SkipWithError("connection lost");
                break;
            }
            state.SetIterationTime(wall[1]);
            state.counters["closed_cpu_percent"] = 100 * cpu[0] / wall[0];
            state.counters["held_cpu_percent"] = 100 * cpu[1] / wall[1];
        }
        program.Disconnect();
        return;
    }
    ReadTreeOnce(program, state);
    std::vector<double> times, cpus;
    for (auto _ : state) {
        const bench::Run closed = ReadTreeOnce(program, state);
        const double closedCpu = program.backgroundCpu;
        const bench::Run held = program.ReadTree(true);
        const bool through = program.heldThrough;
        if (program.window->GetRoot().ChildCount() != bench::kGroups) state.SkipWithError("tree incomplete");
        program.Disconnect();
        if (!through || program.menuHand->failed) {
            fail("the menu was not open from the read's start to its end");
            break;
        }
        state.SetIterationTime(held.background);
        times.push_back(held.background / closed.background);
        cpus.push_back(program.backgroundCpu / closedCpu);
    }
    state.counters["held_vs_closed"] = bench::Median(times);
    state.counters["held_cpu_vs_closed"] = bench::Median(cpus);
}
BENCHMARK(BM_WindowMenuHeld)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowMenuHeld)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
