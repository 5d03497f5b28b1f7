// Fuzzes what a generator can send the TTX/Net client: bytes go through the
// transport's SLIP deframing and BER decoding into the client's reply
// generator and collectors, and every built reply is dispatched. Then a round
// trip: every reply the transport built is written again with the output
// objects and read back, and must read back as the same reply.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzcheck.h"
#include "objio/berencoder.h"
#include "objio/io_netclient.h"
#include "objio/netclient.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxnetclient.h"
#include "ttx/ttxnetmsg.h"
#include "ttx/ttxnetpage.h"

namespace {

// Delivers the input as received blocks, as a socket would.
class InputNet : public NetClient {
 public:
  InputNet(NetClientNotify& n, const uint8_t* data, size_t size)
      : NetClient(n, 1), data_(data), size_(size) {}
  NetError Poll() override {
    if (!connected_ && at_ == 0 && !started_) {
      started_ = true;
      connected_ = true;
      Notify()->Connected();
      return NetError{};
    }
    if (!connected_ || at_ >= size_) return NetError{};
    // The first byte of each block picks its length, so that frames split anywhere.
    size_t n = 1 + data_[at_] % 97;
    if (n > size_ - at_) n = size_ - at_;
    const uint8_t* block = data_ + at_;
    at_ += n;
    Notify()->Received(reinterpret_cast<const char*>(block), static_cast<int16_t>(n));
    return NetError{};
  }
  NetError Send(const char*, uint16_t) override { return NetError{}; }
  NetError Close() override {
    connected_ = false;
    return NetError{};
  }
  bool IsReady() const override { return connected_; }
  bool IsConnected() const override { return connected_; }
  const char* PeerName() const override { return "fuzz"; }
  bool Done() const { return !connected_ || at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool connected_ = false, started_ = false;
};

struct Sink : TTXCommClient::TTXCommNotify {
  unsigned sum = 0;
  void OnPage(MultiTTXTransmitPage& pages) override {
    for (uint16_t i = 0; i < pages.Count(); ++i) {
      const TTXTransmitPage* p = pages.TransmitPage(i);
      for (SeqPacketIterator it(p); it.IsValid(); it.Next()) sum += it.Data()[39];
      sum += p->Header()[7] + static_cast<unsigned>(p->param1);
    }
  }
  void OnDone() override { ++sum; }
  void OnReply(const char* text) override {
    while (*text) sum += static_cast<unsigned char>(*text++);
  }
  void OnError(int16_t code) override { sum += static_cast<unsigned>(code); }
};

// Output forms of the two small replies.
class CodeOut : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  explicit CodeOut(int16_t code) : IO_OutputObject(kTTXNetReply), IO_OutputPart(&TTXNetReplyLayout()), code_(code) {
    AddPart(this);
  }
  int32_t GetLong(const IO_PartId&) override { return code_; }

 private:
  int16_t code_;
};

class TextOut : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  explicit TextOut(const VTEXT& text)
      : IO_OutputObject(kTTXNetGenericReply), IO_OutputPart(&TTXNetGenericReplyLayout()), text_(text) {
    AddPart(this);
  }
  IO_Octets GetOctets(const IO_PartId&) override { return IO_Octets{text_.Text(), text_.Length()}; }

 private:
  VTEXT text_;
};

std::string PageText(const TTXTransmitPage& p) {
  std::string out(reinterpret_cast<const char*>(p.Header()), 8);
  out += "|" + std::to_string(p.param1) + "," + std::to_string(p.param2) + "," + std::to_string(p.flag & 1) + "," +
         std::to_string(p.value) + "|";
  for (SeqPacketIterator it(&p); it.IsValid(); it.Next())
    out += std::to_string(it.Row()) + ":" + std::string(reinterpret_cast<const char*>(it.Data()), 40);
  return out;
}

std::string SetText(const MultiTTXTransmitPage& set) {
  std::string out = std::to_string(set.param1) + "," + std::to_string(set.param2) + "," +
                    std::to_string(set.param3) + "," + std::to_string(set.param4) + "#" +
                    std::to_string(set.Count());
  for (uint16_t i = 0; i < set.Count(); ++i) out += "/" + PageText(*set.TransmitPage(i));
  return out;
}

// Every object the transport builds, as text, and written again as frames.
struct Collect : IO_NetClientNotify {
  std::vector<std::string> seen;
  IO_Buffer again;
  void Write(IO_OutputObject& o) { Check(IO_AppendFrame(again, o)); }
  void ObjectReceived(IO_InputObject* object) override {
    std::unique_ptr<IO_InputObject> hold(object);
    if (auto* r = dynamic_cast<TTXReply*>(object)) {
      seen.push_back("code " + std::to_string(r->code));
      CodeOut out(r->code);
      Write(out);
    } else if (auto* g = dynamic_cast<TTXGenericReply*>(object)) {
      seen.push_back("text " + std::string(g->text.Text(), g->text.Length()));
      TextOut out(g->text);
      Write(out);
    } else if (auto* one = dynamic_cast<TTXPageReply*>(object)) {
      Check(one->Count() == 1);
      seen.push_back("page " + PageText(*one->TransmitPage(0)));
      IO_TTXTransmitPage_NS_::OObj out(kTTXNetPageReply);
      out.Point(one->TransmitPage(0));
      Write(out);
    } else if (auto* set = dynamic_cast<MultiTTXPageReply*>(object)) {
      seen.push_back("set " + SetText(*set));
      IO_MultiTTXTransmitPage_NS_::OObj out(kTTXNetPageSetReply);
      out.Point(set);
      Write(out);
    } else {
      Check(false);  // the generator builds nothing else
    }
  }
};

// Runs bytes through a transport with the client's reply generator.
void Decode(const uint8_t* data, size_t size, Collect& into) {
  IO_NetClientTemplate<TTXNetReplyGenerator> transport(into);
  auto* net = new InputNet(*transport.GetNetClientNotify(), data, size);  // owned by the transport
  transport.Poll();
  for (size_t rounds = 0; rounds <= size && !net->Done(); ++rounds) transport.Poll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  TTXNetClient client(sink);
  auto* net = new InputNet(*client.GetNetClientNotify(), data, size);  // owned by the transport
  client.Poll();
  for (size_t rounds = 0; rounds <= size && !net->Done(); ++rounds) {
    // Keep a command outstanding so that every reply is dispatched.
    if (client.IsReady()) client.ReadPageSet(0x100);
    client.Poll();
  }

  Collect first;
  Decode(data, size, first);
  std::vector<uint8_t> bytes;
  for (IO_Buffer::Position p = first.again.Begin(); p != first.again.End(); IO_Buffer::Advance(p))
    bytes.push_back(static_cast<uint8_t>(*p.ptr));
  // Blocks of the length the first byte of each picks: the first byte of the
  // written frames is C0 (a block of 1 + 0xC0 % 97 bytes), whatever follows.
  Collect second;
  Decode(bytes.data(), bytes.size(), second);
  Check(second.seen == first.seen);
  return static_cast<int>(sink.sum & 0);
}
