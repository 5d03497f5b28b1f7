// Fuzzes what a generator can send the TTX/Net client: bytes go through the
// transport's SLIP deframing and BER decoding into the client's reply
// generator and collectors, and every built reply is dispatched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "objio/netclient.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxnetclient.h"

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
  return static_cast<int>(sink.sum & 0);
}
