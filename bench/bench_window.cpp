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
#include <benchmark/benchmark.h>

#include <cstdlib>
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
#include "toolkit/menu.h"
#include "toolkit/timer.h"

namespace {

using bench::Clock;

using bench::App;

// The FLTK backend, once; false without a display.
bool UseWindows() {
    static const bool ok = [] {
        App();
        InstallProgramResources();
        return sv::UseFltkBackend();
    }();
    return ok;
}

// The program's main window with its menu, as the program's start-up builds it.
class WindowProgram {
public:
    explicit WindowProgram(uint16_t port) : settings(port) {
        window = std::make_unique<MainWindow>(settings.path.c_str());
        window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
        window->SetIcon(sv::Icon(sv::ResId(MainWindow::kIconRes)));
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        App().SetAppMenu(menu.get());
    }
    ~WindowProgram() {
        window.reset();
        App().SetAppMenu(nullptr);
        menu.reset();
    }

    // The operator chooses Connect, confirms the generator and types the logon;
    // the loop then runs until the tree is read. Returns the seconds from the
    // logon's going out (the menu command is over) to the last answer, and the
    // CPU time spent meanwhile.
    bench::Run ReadTree() {
        bool connecting = false;
        loggedOn = false;
        Clock::time_point logonAt;
        double logonCpu = 0;
        backgroundAt = readAt = Clock::time_point{};
        readCpu = 0;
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
                menu->UserSelect(MainWindow::MenuConnect);
                loggedOn = true;
                logonAt = Clock::now();
                logonCpu = bench::ThreadCpu();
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
    void Disconnect() { menu->UserSelect(MainWindow::MenuDisconnect); }
    std::unique_ptr<MainWindow> window;

private:
    // Runs after the program's own idle handler has taken what came, on every
    // pass: a handler of an object, as the program's own are, so that the loop
    // copies no function object for it each time. The root's read ends inside
    // the tick that began it: the background read is under way when the loop
    // is back here.
    void Watch() {
        if (!loggedOn || window->GetMode() != MainWindow::ModeTreeShown)
            return;
        if (backgroundAt == Clock::time_point{})
            backgroundAt = Clock::now();
        if (!window->GetCommunication().IsReading()) {
            readAt = Clock::now();
            readCpu = bench::ThreadCpu();
            App().Quit();
        }
    }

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

}  // namespace

BENCHMARK_MAIN();
