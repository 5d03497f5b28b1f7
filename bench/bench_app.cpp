// The program against the test generator over loopback, run the way it runs:
// the message loop sleeps on the connection's socket and the 50 ms timer, the
// idle handler and the timer drive the tick. The generator is a child process.
//  - TreeRead: a tree of 2,000 items (200 groups of 10, 2,201 GROUP requests)
//    read after logon, from the logon to the last answer, each run right after a
//    run of the floor (treeread.h) against the same generator; "vs_floor" is the
//    median of the per-run ratios, "vs_floor_worst" the largest (target <= 1.2);
//    "vs_floor_background" compares the background reads alone (the 2,000
//    items after the root and its groups).
//  - TreeReadAlone: the same read without the floor, for counting the program's
//    system calls (strace -c, see scripts/bench.sh).
//  - IdleCpu: connected, logged on, tree read, nothing happening for 10 s of
//    real time: CPU time of this process in percent of one core (target < 0.5);
//    /0 over TTX/Net, /1 on the serial line (a tree whose replies fit its
//    text packets).
//  - PeakMemory: peak resident size after reading a tree of 20,000 items.
//  - NestedWaitCpu: a change that the generator never answers waits its full
//    time-out (10 s) in the nested loop: CPU time in percent of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "bench/treeread.h"
#include "resources/resources.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/headless.h"
#include "toolkit/menu.h"
#include "toolkit/timer.h"

namespace {

using bench::Clock;
using bench::Generator;
using bench::TreeText;

using bench::App;

// The headless toolkit waiting as a real backend does: it sleeps in poll() on
// the watched descriptors until one is ready or the next timer is due; a nested
// wait's pass sleeps so too, for the bounded time the toolkit hands it.
void UseSleepingLoop() {
    App();
    sv::headless::Use();
    InstallProgramResources();
    sv::headless::SleepLikeARealBackend(true);
    sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
        bench::Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    // The logon is typed as input that the dialog's loop dispatches, as a person
    // types it: the loop's passes run the idle handler meanwhile.
    sv::headless::OnDialog(23449, [](sv::ModalDialog& d) {
        sv::headless::Post([&d] {
            bench::Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
            bench::Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
            bench::Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    });
}

// The program: main window and menu over a settings file naming the generator.
class Program {
public:
    // serial: Connect offers the generator's serial side (COM1).
    explicit Program(uint16_t port, bool serial = false) : settings(port) {
        window = std::make_unique<MainWindow>(settings.path.c_str());
        if (serial) window->GetList().SetDefault("Line");
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        App().SetAppMenu(menu.get());
    }
    ~Program() {
        window.reset();
        App().SetAppMenu(nullptr);
        menu.reset();
    }
    // Connect and logon from the menu; returns once the client is logged on.
    void Connect() {
        if (!sv::headless::ChooseMenuItem(MainWindow::MenuConnect)) std::abort();
        // The menu command is over: the logon has gone out.
        logonAt = Clock::now();
        logonCpu = bench::ThreadCpu();
        while (!window->GetCommunication().IsLoggedOn()) App().Yield();
    }
    // Runs the loop until the whole tree has arrived.
    void ReadTree() {
        while (window->GetMode() != MainWindow::ModeTreeShown || window->GetCommunication().IsReading())
            App().Yield();
    }
    std::unique_ptr<MainWindow> window;
    Clock::time_point logonAt;
    double logonCpu = 0;

private:
    bench::SettingsDir settings;
    std::unique_ptr<sv::MenuBar> menu;
};

// Reads the tree once from the menu's Connect on: the seconds from the logon's
// going out to the last answer, and the CPU time spent meanwhile.
bench::Run ReadTreeOnce(uint16_t port, benchmark::State& state) {
    Program program(port);
    program.Connect();
    // The root's read ran inside the tick that took the logon's answer.
    const auto backgroundAt = Clock::now();
    program.ReadTree();
    const auto end = Clock::now();
    const bench::Run run{bench::Seconds(program.logonAt, end), bench::ThreadCpu() - program.logonCpu,
                         bench::Seconds(backgroundAt, end)};
    if (program.window->GetRoot().ChildCount() != bench::kGroups) state.SkipWithError("tree incomplete");
    return run;
}

void BM_TreeRead(benchmark::State& state) {
    UseSleepingLoop();
    Generator generator(TreeText(bench::kGroups, bench::kItems));
    const std::vector<std::string> frames = bench::TreeReadFrames(bench::kGroups, bench::kItems);
    const bool same = bench::SameRequestsAsTheProgram(state, generator.port, frames, [](uint16_t port, auto done) {
        Program program(port);
        program.Connect();
        program.ReadTree();
        done();
    });
    if (!same) return;
    bench::AgainstTheFloor(state, generator.port, frames, [&] { return ReadTreeOnce(generator.port, state); });
}
BENCHMARK(BM_TreeRead)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_TreeReadAlone(benchmark::State& state) {
    UseSleepingLoop();
    Generator generator(TreeText(bench::kGroups, bench::kItems));
    for (auto _ : state) state.SetIterationTime(ReadTreeOnce(generator.port, state).seconds);
    state.counters["requests"] = double(bench::TreeReadFrames(bench::kGroups, bench::kItems).size() - 1);
}
BENCHMARK(BM_TreeReadAlone)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Every GROUP reply fits one serial text packet.
const char kSerialTree[] =
    "Main | g | | | Bench |\n"
    "Main.A | g | | | A |\nMain.A.X | | 1 | | X |\nMain.A.Y | | 2 | | Y |\n"
    "Main.B | g | | | B |\nMain.B.X | | 3 | | X |\n";

void BM_IdleCpu(benchmark::State& state) {
    const bool serial = state.range(0) == 1;
    UseSleepingLoop();
    Generator generator(serial ? std::string(kSerialTree) : TreeText(200, 10));
    setenv("PELURA_COM1", generator.device.c_str(), 1);
    for (auto _ : state) {
        Program program(generator.port, serial);
        program.Connect();
        program.ReadTree();
        // Nothing happens for 10 s of real time; the loop runs as it does.
        sv::Timer stop;
        stop.SetTimeout(10000);
        stop.SetTimeoutHdl(sv::Link([] { App().Quit(); }));
        const double cpu0 = bench::ProcessCpu();
        const auto start = Clock::now();
        stop.Start();
        App().Execute();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = bench::ProcessCpu() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100 * cpu / wall;
        if (!program.window->GetCommunication().IsLoggedOn()) state.SkipWithError("connection lost");
    }
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeakMemory(benchmark::State& state) {
    constexpr int kGroups = 200, kItems = 100;
    UseSleepingLoop();
    Generator generator(TreeText(kGroups, kItems));
    for (auto _ : state) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Program program(generator.port);
        const auto start = Clock::now();
        program.Connect();
        program.ReadTree();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        state.counters["items"] = kGroups * kItems;
        state.counters["peak_rss_MiB"] = double(after.ru_maxrss) / 1024;
        state.counters["peak_before_MiB"] = double(before.ru_maxrss) / 1024;
    }
}
BENCHMARK(BM_PeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NestedWaitCpu(benchmark::State& state) {
    constexpr int kGroups = 2, kItems = 2;
    // Logon and the GROUP lines of the tree are answered; the change is not.
    constexpr size_t kAnswered = 1 + 1 + kGroups + kGroups * kItems;
    UseSleepingLoop();
    std::vector<sv::String> boxes;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord& m) {
        boxes.push_back(m.text);
        return sv::RET_OK;
    });
    for (auto _ : state) {
        Generator generator(TreeText(kGroups, kItems), kAnswered);
        Program program(generator.port);
        program.Connect();
        program.ReadTree();
        RemoteCtrlItem* item = program.window->GetRoot().Child(0)->Child(0);
        const uint64_t passes0 = App().GetPassCount();
        const double cpu0 = bench::ProcessCpu();
        const auto start = Clock::now();
        const int16_t changed = program.window->GetCommunication().SetValue(item, "changed");
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = bench::ProcessCpu() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100 * cpu / wall;
        state.counters["passes"] = double(App().GetPassCount() - passes0);
        // The time-out box also says that the silent connection was closed.
        const sv::String timedOut =
            sv::String("Time-out while updating value\n") + ControlCommunication::kClosedLine;
        if (changed || boxes.size() != 1 || boxes[0] != timedOut)
            state.SkipWithError("the change did not run into its time-out");
    }
}
BENCHMARK(BM_NestedWaitCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
