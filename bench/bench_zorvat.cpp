// The serial client writing and reading a set of 100 pages (row 0 and 23 text
// rows each) over a pseudo-terminal to the test generator's serial side, both
// in this thread, the loop sleeping in poll() on the two ends of the line.
// Each is set against a floor measured in the same run: a minimal stop-and-wait
// peer on a line of its own to a second generator, sending the same packets,
// each as soon as the answer to the one before is in. Both sides are driven
// alike: when the generator has just answered, the peer reads at once (the
// floor's read, the client's poll); each sleeps in poll() only otherwise. The
// best of nine runs of each side is compared, in wall time ("vs_floor",
// target <= 1.1) and in CPU time ("vs_floor_cpu"); "vs_floor_pairs" is the
// median of the ratios of each client run to the floor run before it.
// "timer_waits" counts the passes of the client's loop that ended by the
// loop's time-out rather than by the line: it must stay 0, since a generator
// that answers at once must never leave the client waiting on a timer tick.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "objio/serialgreenleaf.h"
#include "platform/serialline.h"
#include "tools/testgen/serialgenerator.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/quorvanezorvatprotocol.h"
#include "ttx/zorvatdialect.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this process (one thread): steadier than wall time on a busy machine.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU time of one run.
struct Took {
  double wall = 0, cpu = 0;
};

// The best of the runs of one side: a busy machine only ever slows a run down.
struct Best {
  double wall = 1e9, cpu = 1e9;
  void Add(const Took& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

class Stopwatch {
 public:
  Took Stop() const {
    return {std::chrono::duration<double>(Clock::now() - wall_).count(), CpuSeconds() - cpu_};
  }

 private:
  Clock::time_point wall_ = Clock::now();
  double cpu_ = CpuSeconds();
};

using testgen::SerialBytes;
namespace wire = testgen::serialwire;

constexpr int kPages = 100;
constexpr int kRows = 23;  // text rows 1-23, after row 0
constexpr int32_t kPageNumber = 0x1A0;
constexpr int kLoopTimeoutMs = 1000;

const char kTree[] = "Main | g | | | Bench |\n";

void FillSet(MultiTTXTransmitPage& set) {
  for (int p = 0; p < kPages; ++p) {
    TTXTransmitPage page;
    uint8_t row[40];
    for (int r = 1; r <= kRows; ++r) {
      for (int i = 0; i < 40; ++i) row[i] = static_cast<uint8_t>(0x20 + (p * 7 + r * 3 + i) % 0x5F);
      page.SetPacket(row, static_cast<uint16_t>(r));
    }
    set.Add(page);
  }
}

// One generator on its own pseudo-terminal, with its tree and store.
struct Generator {
  Generator() {
    std::string error;
    if (!tree.Parse(kTree, &error) || !generator.Open()) std::abort();
  }
  testgen::ControlTree tree;
  testgen::PageStore store;
  testgen::SerialGenerator generator{tree, store};
};

// Sleeps in poll() on the generator's end and one more descriptor; counts
// the waits that ended by time-out.
int WaitOnce(testgen::SerialGenerator& g, int fd, bool wantWrite) {
  std::vector<pollfd> fds;
  for (const auto& w : g.Waits()) fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
  if (fd >= 0) fds.push_back(pollfd{fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0});
  return ::poll(fds.data(), fds.size(), kLoopTimeoutMs) == 0 ? 1 : 0;
}

// The floor: the same packets, sent and awaited with plain reads and writes.
class Floor {
 public:
  explicit Floor(Generator& g) : g_(g) {
    fd_ = plat::OpenSerialLine(g.generator.DevicePath().c_str());
    if (fd_ < 0) std::abort();
    Exchange(wire::TextPacket("LOGON operator secret"), 44);
    Send({wire::kAck});
  }
  ~Floor() { plat::CloseSerialLine(fd_); }

  // WRITE line, each row under its ACK, the answer acknowledged.
  Took Write(const MultiTTXTransmitPage& set) {
    Stopwatch watch;
    for (uint16_t p = 0; p < set.Count(); ++p) {
      char line[32];
      if (p == 0)
        std::snprintf(line, sizeof line, "WRITE %03X", kPageNumber);
      else
        std::snprintf(line, sizeof line, "WRITE %03X.%02x", kPageNumber, p + 1);
      Exchange(wire::TextPacket(line), 1);
      TTXPacketPage page(*set.Page(p));
      zorvat::BuildRow0(page);
      for (int r = 0; r <= kRows; ++r)
        Exchange(wire::RowPacket(r == kRows, static_cast<uint8_t>(r), page.PacketData(static_cast<uint16_t>(r))),
                 r == kRows ? 44 : 1);
      Send({wire::kAck});
    }
    return watch.Stop();
  }

  // READ line per subpage, each row acknowledged, then the answer; the last
  // READ finds no subpage.
  Took Read() {
    Stopwatch watch;
    for (int p = 0; p <= kPages; ++p) {
      char line[32];
      if (p == 0)
        std::snprintf(line, sizeof line, "READ %03X", kPageNumber);
      else
        std::snprintf(line, sizeof line, "READ %03X.%02x", kPageNumber, p);
      Exchange(wire::TextPacket(line), 44);
      if (p < kPages)
        for (int r = 0; r <= kRows; ++r) Exchange({wire::kAck}, 43);
      Send({wire::kAck});
    }
    return watch.Stop();
  }

 private:
  void Send(const SerialBytes& b) {
    size_t at = 0;
    while (at < b.size()) {
      int32_t n = plat::WriteSerial(fd_, b.data() + at, static_cast<int32_t>(b.size() - at));
      if (n == plat::kSerialFailed) std::abort();
      if (n > 0) at += static_cast<size_t>(n);
      if (at < b.size()) WaitOnce(g_.generator, fd_, true);
    }
  }
  // Sends the bytes, then takes `answer` bytes.
  void Exchange(const SerialBytes& b, size_t answer) {
    Send(b);
    size_t got = 0;
    uint8_t buf[64];
    for (;;) {
      g_.generator.Poll();
      int32_t n = plat::ReadSerial(fd_, buf, static_cast<int32_t>(answer - got));
      if (n == plat::kSerialFailed) std::abort();
      if (n > 0) got += static_cast<size_t>(n);
      if (got == answer) return;
      WaitOnce(g_.generator, fd_, false);
    }
  }

  Generator& g_;
  int fd_ = -1;
};

// The program's client on its own port.
struct ClientSide : TTXCommClient::TTXCommNotify {
  explicit ClientSide(Generator& g) : g_(g) {
    if (port.OpenDevice(g.generator.DevicePath().c_str(), 4096, 2048) != 0) std::abort();
    if (port.Configure(57600, 'N', 8, 1) != 0) std::abort();
    client.AttachPort(port);
    Run([&] { return client.Logon("operator", "secret"); });
  }
  void OnDone() override { ended = true; }
  void OnError(int16_t) override { std::abort(); }
  void OnPage(MultiTTXTransmitPage& pages) override {
    ended = true;
    pagesRead = pages.Count();
  }

  Took Run(const std::function<TTXCommErrorCode()>& command) {
    Stopwatch watch;
    ended = false;
    if (command() != 0) std::abort();
    client.Poll();
    bool answered = Answer();
    while (!ended) {
      if (!answered) timerWaits += WaitOnce(g_.generator, port.Handle(), port.WantsWrite());
      client.Poll();
      answered = Answer();
    }
    return watch.Stop();
  }

  // Polls the generator; true when it wrote an answer.
  bool Answer() {
    uint64_t before = g_.generator.Link().BytesWritten();
    g_.generator.Poll();
    return g_.generator.Link().BytesWritten() != before;
  }

  Generator& g_;
  SerialGreenLeaf port;
  QuorvaneZorvatProtocol client{*this};
  bool ended = false;
  uint16_t pagesRead = 0;
  int timerWaits = 0;
};

// The median of the per-pair ratios: each client run against the floor run
// just before it, so that a load that comes and goes weighs on both alike.
double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Report(benchmark::State& state, const Best& floor, const Best& client, const std::vector<double>& pairs,
            int timerWaits) {
  state.counters["floor_ms"] = 1000 * floor.wall;
  state.counters["client_ms"] = 1000 * client.wall;
  state.counters["vs_floor"] = client.wall / floor.wall;
  state.counters["vs_floor_pairs"] = MedianOf(pairs);
  state.counters["vs_floor_cpu"] = client.cpu / floor.cpu;
  state.counters["timer_waits"] = timerWaits;
  if (timerWaits > 0) state.SkipWithError("the client waited on a timer between packets");
}

void BM_WritePageSet(benchmark::State& state) {
  Generator floorGen, clientGen;
  Floor floor(floorGen);
  ClientSide side(clientGen);
  MultiTTXTransmitPage set;
  FillSet(set);
  Best floorBest, clientBest;
  std::vector<double> pairs;
  for (auto _ : state) {
    const Took floorTook = floor.Write(set);
    floorBest.Add(floorTook);
    const Took took = side.Run([&] { return side.client.WritePageSet(set, kPageNumber, 0); });
    state.SetIterationTime(took.wall);
    clientBest.Add(took);
    pairs.push_back(took.wall / floorTook.wall);
    if (floorGen.store.Find(kPageNumber)->set.Count() != kPages ||
        clientGen.store.Find(kPageNumber)->set.Count() != kPages)
      state.SkipWithError("set incomplete");
  }
  Report(state, floorBest, clientBest, pairs, side.timerWaits);
}
BENCHMARK(BM_WritePageSet)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_ReadPageSet(benchmark::State& state) {
  Generator floorGen, clientGen;
  Floor floor(floorGen);
  ClientSide side(clientGen);
  MultiTTXTransmitPage set;
  FillSet(set);
  floor.Write(set);
  side.Run([&] { return side.client.WritePageSet(set, kPageNumber, 0); });
  Best floorBest, clientBest;
  std::vector<double> pairs;
  for (auto _ : state) {
    const Took floorTook = floor.Read();
    floorBest.Add(floorTook);
    const Took took = side.Run([&] { return side.client.ReadPageSet(kPageNumber); });
    state.SetIterationTime(took.wall);
    clientBest.Add(took);
    pairs.push_back(took.wall / floorTook.wall);
    if (side.pagesRead != kPages) state.SkipWithError("set incomplete");
  }
  Report(state, floorBest, clientBest, pairs, side.timerWaits);
}
BENCHMARK(BM_ReadPageSet)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
