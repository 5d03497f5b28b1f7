// What the tree-read benchmarks share: the benchmark tree, the test generator in
// a child process, and the floor the program is measured against.
//
// The floor is a minimal client of plain POSIX calls, nothing of the program's
// own: one blocking socket, and per request one write of the request's frame and
// one read of the answer. Its frames are built here by hand from the wire format
// (SLIP-framed BER) and checked, byte for byte, against what the program sends
// for the same tree (Recorder).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/window.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/pollset.h"
#include "tools/testgen/serialgenerator.h"
#include "tools/testgen/ttxnetserver.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// CPU time of the calling thread, in seconds.
inline double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of the whole process (user and system), in seconds.
inline double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// 200 groups of 10 items under "Main": 2,201 GROUP requests read it.
constexpr int kGroups = 200, kItems = 10;

inline std::string TreeText(int groups, int items) {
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

// The test generator in a child process, serving `tree` over TTX/Net and on its
// serial side (`device`, a pseudo-terminal) until it is stopped; after
// `answered` TTX/Net commands (logon included) it answers nothing more. Each
// logon's answer waits `logonDelayMs` on top.
class Generator {
public:
    explicit Generator(const std::string& tree, size_t answered = SIZE_MAX, uint32_t logonDelayMs = 0) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Serve(tree, answered, logonDelayMs, fds[1]);
            _exit(0);
        }
        close(fds[1]);
        uint16_t length = 0;
        if (read(fds[0], &port, sizeof port) != sizeof port) std::abort();
        if (read(fds[0], &length, sizeof length) != sizeof length) std::abort();
        device.resize(length);
        if (read(fds[0], device.data(), length) != length) std::abort();
        close(fds[0]);
    }
    ~Generator() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    uint16_t port = 0;
    std::string device;

private:
    static void Serve(const std::string& text, size_t answered, uint32_t logonDelayMs, int out) {
        testgen::ControlTree tree;
        std::string error;
        if (!tree.Parse(text, &error)) _exit(1);
        testgen::TTXNetServer server(tree);
        if (!server.Listen(0)) _exit(1);
        server.SetLogonDelay(logonDelayMs);
        testgen::SerialGenerator serial(tree, server.Pages());
        if (!serial.Open()) _exit(1);
        const uint16_t p = server.Port();
        const uint16_t length = uint16_t(serial.DevicePath().size());
        if (write(out, &p, sizeof p) != sizeof p || write(out, &length, sizeof length) != sizeof length ||
            write(out, serial.DevicePath().data(), length) != length)
            _exit(1);
        close(out);
        std::vector<pollfd> fds;
        bool silent = false;
        for (;;) {
            server.Poll();
            serial.Poll();
            if (!silent && server.Received().size() >= answered) {
                for (int i = 0; i < 1000; ++i) server.Next(testgen::Misbehaviour{testgen::Fault::Silent, 0, {}});
                silent = true;
            }
            const int32_t timeout = testgen::CollectWaits(fds, server, serial);
            ::poll(fds.data(), fds.size(), timeout);
        }
    }
    pid_t pid = -1;
};

// The benchmarks' application object.
class BenchApp : public sv::Application {
public:
    void Main() override {}
};

inline BenchApp& App() {
    static BenchApp app;
    return app;
}

// A scratch directory with a settings file that names the generator: "Bench"
// over TTX/Net first, and "Line", its serial side as COM1.
class SettingsDir {
public:
    explicit SettingsDir(uint16_t port) {
        char tmpl[] = "/tmp/pelura-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        path = std::string(tmpl) + "/";
        std::ofstream(path + "pelura.ini", std::ios::binary)
            << "[Teletext Generators]\r\nBench=ORVIK Brivel (NET)\r\nLine=ORVIK Brivel (ZORVAT)\r\n"
            << "[Bench]\r\nIPAddress=127.0.0.1\r\nPort=" << port << "\r\n"
            << "[Line]\r\nPort=1\r\nBaudRate=57600\r\n";
    }
    ~SettingsDir() {
        std::remove((path + "pelura.ini").c_str());
        rmdir(path.c_str());
    }
    SettingsDir(const SettingsDir&) = delete;
    SettingsDir& operator=(const SettingsDir&) = delete;
    std::string path;
};

// A dialog's control by type and id.
template <class T>
T* Find(sv::Window& parent, sv::WindowType type, uint16_t id) {
    for (uint16_t i = 0; i < parent.GetChildCount(); ++i)
        if (sv::Window* w = parent.GetChild(i); w->GetType() == type && w->GetId() == id) return static_cast<T*>(w);
    return nullptr;
}

// --- the wire format, by hand ---

// A BER element with a definite length.
inline std::string Element(uint8_t tag, const std::string& body) {
    std::string out(1, char(tag));
    const size_t n = body.size();
    if (n < 0x80) {
        out += char(n);
    } else {
        std::string len;
        for (size_t v = n; v; v >>= 8) len.insert(len.begin(), char(v & 0xFF));
        out += char(0x80 | len.size());
        out += len;
    }
    return out + body;
}

// One command object in its frame: SEQUENCE { INTEGER type, INTEGER 1,
// SEQUENCE { SEQUENCE { OCTET STRING ... } } }, SLIP-escaped between two ENDs.
inline std::string CommandFrame(uint8_t type, const std::vector<std::string>& octets) {
    std::string parts;
    for (const std::string& o : octets) parts += Element(0x04, o);
    const std::string object = Element(
        0x30, Element(0x02, std::string(1, char(type))) + Element(0x02, "\x01") + Element(0x30, Element(0x30, parts)));
    std::string frame = "\xC0";
    for (char c : object) {
        if (uint8_t(c) == 0xC0)
            frame += "\xDB\xDC";
        else if (uint8_t(c) == 0xDB)
            frame += "\xDB\xDD";
        else
            frame += c;
    }
    return frame + "\xC0";
}

constexpr uint8_t kLogonObject = 1, kGenericObject = 14;

// The requests that read the tree, in the order the program sends them: the
// logon, then one GROUP per item, breadth first.
inline std::vector<std::string> TreeReadFrames(int groups, int items) {
    std::vector<std::string> frames{CommandFrame(kLogonObject, {"operator", "secret"})};
    auto group = [&](const std::string& path) { frames.push_back(CommandFrame(kGenericObject, {"GROUP " + path})); };
    char name[32];
    group("Main");
    for (int g = 0; g < groups; ++g) {
        std::snprintf(name, sizeof name, "Main.G%03d", g);
        group(name);
    }
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < items; ++i) {
            std::snprintf(name, sizeof name, "Main.G%03d.I%03d", g, i);
            group(name);
        }
    return frames;
}

inline int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return fd;
}

// One read of the tree: its time and the CPU time the reader spent on it.
struct Run {
    double seconds;
    double cpu;
    // From the first request of the background read (the first item's GROUP,
    // once the root's children are known) to the last answer.
    double background = 0;
};

// The requests before the background read: the logon, the root and its groups.
constexpr size_t kBeforeBackground = 1 + 1 + kGroups;

// The floor: connects, then sends each frame with one write and reads its
// answer (one frame) with one read, or more when it comes in pieces. Timed from
// the first write to the last answer.
inline Run RunFloor(uint16_t port, const std::vector<std::string>& frames) {
    const int fd = ConnectLoopback(port);
    static char answer[65536];
    const auto start = Clock::now();
    const double cpu = ThreadCpu();
    Clock::time_point background = start;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string& frame = frames[i];
        if (i == kBeforeBackground) background = Clock::now();
        if (write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) std::abort();
        // An answer is one frame: complete at its second END.
        int ends = 0;
        while (ends < 2) {
            const ssize_t n = read(fd, answer, sizeof answer);
            if (n <= 0) std::abort();
            ends += int(std::count(answer, answer + n, '\xC0'));
        }
        if (ends != 2) std::abort();
    }
    const auto end = Clock::now();
    const Run run{Seconds(start, end), ThreadCpu() - cpu, Seconds(background, end)};
    close(fd);
    return run;
}

// Stands between a client and the generator for one connection and keeps every
// byte the client sent. Used once per benchmark, outside the timed runs, to
// check that the floor sends what the program sends.
class Recorder {
public:
    explicit Recorder(uint16_t target) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port = ntohs(a.sin_port);
        relay = std::thread([this, target] { Relay(target); });
    }
    // Waits for the client to close its connection.
    ~Recorder() {
        relay.join();
        close(listener);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // What the client has sent so far: every request whose answer it has had.
    std::string Sent() {
        std::lock_guard<std::mutex> hold(lock);
        return sent;
    }
    uint16_t port = 0;

private:
    void Relay(uint16_t target) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        const int server = ConnectLoopback(target);
        char buf[65536];
        for (;;) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) break;
            if (p[0].revents) {
                const ssize_t n = read(client, buf, sizeof buf);
                if (n <= 0) break;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    sent.append(buf, size_t(n));
                }
                if (write(server, buf, size_t(n)) != n) break;
            }
            if (p[1].revents) {
                const ssize_t n = read(server, buf, sizeof buf);
                if (n <= 0 || write(client, buf, size_t(n)) != n) break;
            }
        }
        close(client);
        close(server);
    }
    int listener = -1;
    std::thread relay;
    std::mutex lock;
    std::string sent;
};

// The floor must send what the program sends: the same tree read by both,
// byte for byte, recorded on the way to the generator at `port`. `read` (port,
// done) reads the tree with the program against `port` and calls `done` once
// the tree is in, while the program is still there.
template <class State, class Read>
bool SameRequestsAsTheProgram(State& state, uint16_t port, const std::vector<std::string>& frames, Read read) {
    std::string expected;
    for (const std::string& f : frames) expected += f;
    Recorder recorder(port);
    std::string sent;
    read(recorder.port, [&] { sent = recorder.Sent(); });
    if (sent == expected) return true;
    state.SkipWithError("the floor's requests differ from the program's");
    return false;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The counters of a tree read against its floor, run by run in pairs: the
// medians of both times, the median and the worst of the per-pair ratios, and
// the CPU time per request of each; where the program's runs tell when their
// background read began, also the median ratio of the background reads.
template <class State>
void Report(State& state, const std::vector<Run>& floors, const std::vector<Run>& programs, size_t frames) {
    std::vector<double> floorMs, programMs, ratios, background, floorCpu, programCpu;
    for (size_t i = 0; i < floors.size() && i < programs.size(); ++i) {
        floorMs.push_back(1000 * floors[i].seconds);
        programMs.push_back(1000 * programs[i].seconds);
        ratios.push_back(programs[i].seconds / floors[i].seconds);
        if (programs[i].background > 0) background.push_back(programs[i].background / floors[i].background);
        floorCpu.push_back(1e6 * floors[i].cpu / double(frames));
        programCpu.push_back(1e6 * programs[i].cpu / double(frames));
    }
    state.counters["requests"] = double(frames - 1);
    state.counters["floor_ms"] = Median(floorMs);
    state.counters["program_ms"] = Median(programMs);
    state.counters["vs_floor"] = Median(ratios);
    state.counters["vs_floor_worst"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    if (!background.empty()) state.counters["vs_floor_background"] = Median(background);
    state.counters["floor_cpu_us"] = Median(floorCpu);
    state.counters["program_cpu_us"] = Median(programCpu);
}

// The benchmark's runs: each a run of the floor and then one of the program
// (`read`, returning its Run) against the generator at `port`; timed by the
// program's runs.
template <class State, class Read>
void AgainstTheFloor(State& state, uint16_t port, const std::vector<std::string>& frames, Read read) {
    std::vector<Run> floors, programs;
    for (auto _ : state) {
        floors.push_back(RunFloor(port, frames));
        programs.push_back(read());
        state.SetIterationTime(programs.back().seconds);
    }
    Report(state, floors, programs, frames.size());
}

}  // namespace bench
