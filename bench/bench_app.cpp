// The program against the test generator over loopback, run the way it runs:
// the message loop sleeps on the connection's socket and the 50 ms timer, the
// idle handler and the timer drive the tick. The generator is a child process.
//  - TreeRead: 2,000 items (200 groups of 10) read after logon, against a floor
//    measured in the same run: a minimal client sending the same GROUP requests
//    back to back to the same generator (counter "vs_floor", target <= 1.5).
//  - IdleCpu: connected, logged on, tree read, nothing happening for 10 s of
//    real time: CPU time of this process in percent of one core (target < 1).
//  - PeakMemory: peak resident size after reading a tree of 20,000 items.
//  - NestedWaitCpu: a change that the generator never answers waits its full
//    time-out (10 s) in the nested loop: CPU time in percent of one core.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controlcommand.h"
#include "app/mainwindow.h"
#include "objio/streamsocketclient.h"
#include "platform/tick.h"
#include "resources/resources.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/headless.h"
#include "toolkit/menu.h"
#include "toolkit/timer.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"
#include "ttx/ttxnetclient.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchApp : public sv::Application {
public:
    void Main() override {}
};

BenchApp& App() {
    static BenchApp app;
    return app;
}

std::string TreeText(int groups, int items) {
    std::string text = "Main | g | | | Benchmark tree |\n";
    char line[128];
    for (int g = 0; g < groups; ++g) {
        std::snprintf(line, sizeof line, "Main.G%03d | g | | | Group %d |\n", g, g);
        text += line;
        for (int i = 0; i < items; ++i) {
            std::snprintf(line, sizeof line, "Main.G%03d.I%03d | | value %d | default | Item %d of group %d |\n", g, i,
                          i, i, g);
            text += line;
        }
    }
    return text;
}

// The test generator in a child process, serving `tree` until it is stopped;
// after `answered` commands (logon included) it answers nothing more.
class Generator {
public:
    explicit Generator(const std::string& tree, size_t answered = SIZE_MAX) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Serve(tree, answered, fds[1]);
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &port, sizeof port) != sizeof port) std::abort();
        close(fds[0]);
    }
    ~Generator() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    uint16_t port = 0;

private:
    static void Serve(const std::string& text, size_t answered, int out) {
        testgen::ControlTree tree;
        std::string error;
        if (!tree.Parse(text, &error)) _exit(1);
        testgen::TTXNetServer server(tree);
        if (!server.Listen(0)) _exit(1);
        const uint16_t p = server.Port();
        if (write(out, &p, sizeof p) != sizeof p) _exit(1);
        close(out);
        std::vector<pollfd> fds;
        bool silent = false;
        for (;;) {
            server.Poll();
            if (!silent && server.Received().size() >= answered) {
                for (int i = 0; i < 1000; ++i) server.Next(testgen::Misbehaviour{testgen::Fault::Silent, 0, {}});
                silent = true;
            }
            fds.clear();
            for (const auto& w : server.Waits())
                fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
            ::poll(fds.data(), fds.size(), server.NextTimeout());
        }
    }
    pid_t pid = -1;
};

template <class T>
T* Find(sv::Window& parent, sv::WindowType type, uint16_t id) {
    for (uint16_t i = 0; i < parent.GetChildCount(); ++i)
        if (sv::Window* w = parent.GetChild(i); w->GetType() == type && w->GetId() == id) return static_cast<T*>(w);
    return nullptr;
}

// Sleeps in poll() on the watched descriptors for at most `timeout` ms (-1: no bound).
void SleepOnWatches(int timeout) {
    std::vector<pollfd> fds;
    for (const auto& w : sv::GetpApp()->GetFdWatches())
        fds.push_back(pollfd{
            w.fd, static_cast<short>(((w.events & sv::FD_READ) ? POLLIN : 0) | ((w.events & sv::FD_WRITE) ? POLLOUT : 0)),
            0});
    ::poll(fds.data(), fds.size(), timeout);
}

// The headless toolkit waiting as a real backend does: it sleeps in poll() on
// the watched descriptors until one is ready or the next timer is due; a nested
// wait's pass sleeps so too, for the bounded time the toolkit hands it.
void UseSleepingLoop() {
    App();
    sv::headless::Use();
    InstallProgramResources();
    sv::headless::SetWaitHook([] {
        int timeout = -1;
        if (sv::Timer* t = sv::GetpApp()->NextTimer()) timeout = static_cast<int>(t->Remaining(plat::GetTickCount()));
        SleepOnWatches(timeout);
        return true;
    });
    sv::headless::SetNestedWaitHook([](uint32_t ms) { SleepOnWatches(static_cast<int>(ms)); });
    sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
        Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    // The logon is typed as input that the dialog's loop dispatches, as a person
    // types it: the loop's passes run the idle handler meanwhile.
    sv::headless::OnDialog(23449, [](sv::ModalDialog& d) {
        sv::headless::Post([&d] {
            Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
            Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
            Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    });
}

// The program: main window and menu over a settings file naming the generator.
class Program {
public:
    explicit Program(uint16_t port) {
        char tmpl[] = "/tmp/pelura-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = std::string(tmpl) + "/";
        std::ofstream(dir + "pelura.ini", std::ios::binary)
            << "[Teletext Generators]\r\nBench=ORVIK Brivel (NET)\r\n"
            << "[Bench]\r\nIPAddress=127.0.0.1\r\nPort=" << port << "\r\n";
        window = std::make_unique<MainWindow>(dir.c_str());
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        App().SetAppMenu(menu.get());
    }
    ~Program() {
        window.reset();
        App().SetAppMenu(nullptr);
        menu.reset();
        std::remove((dir + "pelura.ini").c_str());
        rmdir(dir.c_str());
    }
    // Connect and logon from the menu; returns once the client is logged on.
    void Connect() {
        if (!sv::headless::ChooseMenuItem(MainWindow::MenuConnect)) std::abort();
        while (!window->GetCommunication().IsLoggedOn()) App().Yield();
    }
    // Runs the loop until the whole tree has arrived.
    void ReadTree() {
        while (window->GetMode() != MainWindow::ModeTreeShown || window->GetCommunication().IsReading())
            App().Yield();
    }
    std::unique_ptr<MainWindow> window;

private:
    std::string dir;
    std::unique_ptr<sv::MenuBar> menu;
};

// The floor: one client, the same GROUP lines, each sent as soon as the
// previous reply is in, sleeping in poll() on the socket meanwhile.
class FloorClient : public TTXCommClient::TTXCommNotify {
public:
    void OnDone() override { done = true; }
    void OnError(int16_t) override { std::abort(); }
    void OnReply(const char*) override { done = true; }

    double Run(uint16_t port, const std::vector<VTEXT>& lines) {
        TTXNetClient client(*this);
        auto* socket = new StreamSocketClient(*client.GetNetClientNotify(), 1);
        const auto start = Clock::now();
        if (!(socket->Connect("127.0.0.1", port, 10000) == NetError{})) std::abort();
        Wait(client, *socket, [&] { return client.IsReady() != 0; });
        done = false;
        if (client.Logon("operator", "secret") != 0) std::abort();
        Wait(client, *socket, [&] { return done; });
        for (const VTEXT& line : lines) {
            done = false;
            if (client.Generic(line.Text()) != 0) std::abort();
            Wait(client, *socket, [&] { return done; });
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    template <class F>
    void Wait(TTXNetClient& client, StreamSocketClient& socket, F ready) {
        client.Poll();
        while (!ready()) {
            pollfd p{socket.Handle(), static_cast<short>(POLLIN | (socket.WantsWrite() ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 1000);
            client.Poll();
        }
    }
    bool done = false;
};

// The GROUP lines the program sends for the tree, breadth first.
std::vector<VTEXT> GroupLines(int groups, int items) {
    std::vector<VTEXT> lines;
    auto add = [&](std::vector<const char*> names) {
        ControlCommand c;
        c.keyword = CtlGroup;
        for (const char* n : names) c.path.Append(VTEXT(n));
        lines.push_back(c.Format());
    };
    add({"Main"});
    char g[16], i[16];
    for (int k = 0; k < groups; ++k) {
        std::snprintf(g, sizeof g, "G%03d", k);
        add({"Main", g});
    }
    for (int k = 0; k < groups; ++k)
        for (int n = 0; n < items; ++n) {
            std::snprintf(g, sizeof g, "G%03d", k);
            std::snprintf(i, sizeof i, "I%03d", n);
            add({"Main", g, i});
        }
    return lines;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_TreeRead(benchmark::State& state) {
    constexpr int kGroups = 200, kItems = 10;
    UseSleepingLoop();
    Generator generator(TreeText(kGroups, kItems));
    const std::vector<VTEXT> lines = GroupLines(kGroups, kItems);
    double floorTotal = 0, programTotal = 0;
    for (auto _ : state) {
        FloorClient floor;
        const double floorSeconds = floor.Run(generator.port, lines);

        Program program(generator.port);
        const auto start = Clock::now();
        program.Connect();
        program.ReadTree();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (program.window->GetRoot().ChildCount() != kGroups) state.SkipWithError("tree incomplete");
        state.SetIterationTime(seconds);
        floorTotal += floorSeconds;
        programTotal += seconds;
    }
    state.counters["requests"] = double(lines.size());
    state.counters["floor_ms"] = 1000 * floorTotal / double(state.iterations());
    state.counters["program_ms"] = 1000 * programTotal / double(state.iterations());
    state.counters["vs_floor"] = programTotal / floorTotal;
}
BENCHMARK(BM_TreeRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleCpu(benchmark::State& state) {
    UseSleepingLoop();
    Generator generator(TreeText(200, 10));
    for (auto _ : state) {
        Program program(generator.port);
        program.Connect();
        program.ReadTree();
        // Nothing happens for 10 s of real time; the loop runs as it does.
        sv::Timer stop;
        stop.SetTimeout(10000);
        stop.SetTimeoutHdl(sv::Link([] { App().Quit(); }));
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        stop.Start();
        App().Execute();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100 * cpu / wall;
        if (!program.window->GetCommunication().IsLoggedOn()) state.SkipWithError("connection lost");
    }
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        const int16_t changed = program.window->GetCommunication().SetValue(item, "changed");
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100 * cpu / wall;
        state.counters["passes"] = double(App().GetPassCount() - passes0);
        if (changed || boxes.size() != 1 || boxes[0] != "Time-out while updating value")
            state.SkipWithError("the change did not run into its time-out");
    }
}
BENCHMARK(BM_NestedWaitCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
