// Fuzzes what a serial generator can send the serial client: the first byte
// picks the command, the rest arrives on the line in blocks, with the clock
// moved on between them. Every command must end exactly once (by its answer,
// a failure or the reply time-out) and leave the client ready; the reply words
// and row 0 of every page are read on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/tick.h"
#include "tests/common/scriptedserial.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/quorvanezorvatprotocol.h"
#include "ttx/zorvatdialect.h"

namespace {

struct Sink : TTXCommClient::TTXCommNotify {
  int ends = 0;
  unsigned sum = 0;
  void OnPage(MultiTTXTransmitPage& pages) override {
    ++ends;
    for (uint16_t i = 0; i < pages.Count(); ++i) {
      const TTXTransmitPage* p = pages.TransmitPage(i);
      for (SeqPacketIterator it(p); it.IsValid(); it.Next()) sum += it.Data()[39];
      sum += p->Header()[7];
    }
  }
  void OnDone() override { ++ends; }
  void OnReply(const char* text) override {
    ++ends;
    while (*text) sum += static_cast<uint8_t>(*text++);
  }
  void OnError(int16_t code) override { ++ends; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  plat::TestClock clock(1);
  Sink sink;
  ScriptedSerial line;
  QuorvaneZorvatProtocol client(sink);
  client.AttachPort(line);

  MultiTTXTransmitPage set;
  TTXTransmitPage page;
  uint8_t row[40] = {'a'};
  page.SetPacket(row, 1);
  set.Add(page);
  set.Add(page);
  TTXCommErrorCode r = 0;
  switch (data[0] % 10) {
    case 0: r = client.Generic("GET Main"); break;
    case 1: r = client.Logon("operator", "secret"); break;
    case 2: r = client.Logoff(); break;
    case 3: r = client.WritePage(page, 0x1A0, 0, 0x41); break;
    case 4: r = client.WritePageSet(set, 0x1A0, 0); break;
    case 5: r = client.ReadPage(0x1A0, 0); break;
    case 6: r = client.ReadPageSet(0x1A0); break;
    case 7: r = client.DeletePage(0x1A0, 2, false); break;
    case 8: r = client.IncludePageSet(0x1A0); break;
    default: r = client.ExcludePageSet(0x1A0); break;
  }
  if (r != 0) std::abort();

  // The rest in blocks: the first byte of each picks its length and how far
  // the clock moves before it arrives.
  size_t at = 1;
  while (at < size) {
    uint8_t pick = data[at++];
    size_t n = 1 + pick % 61;
    if (n > size - at) n = size - at;
    clock.Advance((pick >> 6) * 700u);
    line.Feed(std::vector<uint8_t>(data + at, data + at + n));
    at += n;
    client.Poll();
  }
  for (int i = 0; i < 100 && !line.input.empty(); ++i) client.Poll();
  clock.Advance(8001);
  client.Poll();
  clock.Advance(8001);
  client.Poll();
  if (sink.ends != 1 || client.IsReady() != 1) std::abort();

  // The reply words and row 0 on their own, over the same bytes.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  sink.sum += client.WriteResult(text.data()) + client.IncludeResult(text.data()) +
              client.IsEndOfPageSet(text.data());
  if (size >= 40) {
    TTXPacketPage p;
    p.SetPacket(data, 0);
    sink.sum += static_cast<unsigned>(zorvat::ParseRow0(p));
  }
  return static_cast<int>(sink.sum & 0);
}
