// DBC peer of the test generator. Each connection is an object transport
// over an accepted socket; frames are read with the layer's own collectors
// and answers are written as raw frames, so that they can be broken.
#include "tools/testgen/dbcpeer.h"

#include <algorithm>
#include <set>

#include "objio/io_netclient.h"
#include "objio/objectgenerator.h"
#include "objio/streamsocketclient.h"

namespace testgen {

namespace {

// Registers collectors for the three object types a peer reads (header, open request, close), so
// the transport can build objects of those types from incoming frames.
class PeerGenerator : public IO_ObjectGenerator {
 public:
  PeerGenerator() {
    Register(header_);
    Register(open_);
    Register(close_);
  }

 private:
  IO_DBC_Unsigned_NS_<DBC_IO_Header>::IObjCollector header_;
  IO_DBC_Unsigned_NS_<DbcOpenRequest>::IObjCollector open_;
  IO_DBC_Unsigned_NS_<DbcClose>::IObjCollector close_;
};

// A frame whose payload is an unsigned object of type T carrying value, sent under the given
// handle.
template <class T>
Bytes FrameOf(uint16_t handle, uint16_t value) {
  typename IO_DBC_Unsigned_NS_<T>::OObj payload;
  payload.value = value;
  return DbcFrame(handle, payload);
}

}  // namespace

// The header carries the handle and comes first, then the payload; each object is escaped on its
// own before the two are framed together.
Bytes DbcFrame(uint16_t handle, IO_OutputObject& payload) {
  IO_DBC_Unsigned_NS_<DBC_IO_Header>::OObj header;
  header.value = handle;
  return Framed({Escaped(header), Escaped(payload)}, true);
}

// Gathers the objects of one frame between FrameBegin and FrameEnd. A frame counts only when it
// holds exactly two objects and the first is a header.
class DbcPeer::Session : public IO_NetClientNotify {
 public:
  explicit Session(DbcPeer& peer) : peer_(peer), transport_(*this) {}

  bool Attach(int fd) {
    socket_ = AttachAccepted(transport_, fd);
    return socket_ != nullptr;
  }

  void FrameBegin() override { frame_.clear(); }
  void ObjectReceived(IO_InputObject* object) override { frame_.emplace_back(object); }
  void FrameEnd() override {
    // A frame of any other length, one without a header first, or one arriving after the session
    // died is logged as "bad frame" and never reaches Handle.
    auto* header = frame_.size() == 2 ? dynamic_cast<DBC_IO_Header*>(frame_[0].get()) : nullptr;
    if (header && !dead)
      peer_.Handle(*this, header->value, *frame_[1]);
    else
      peer_.received_.push_back("bad frame");
    frame_.clear();
  }
  // The session is only marked here; DbcPeer::Poll deletes it afterwards.
  void Error(uint16_t code) override { dead = true; }

  void Close() {
    transport_.Disconnect();
    dead = true;
  }

  void Queue(Bytes bytes) { out_.push_back(std::move(bytes)); }

  // Sends at most 4096 bytes per call because Send takes a 16-bit length. A 10000-byte frame goes
  // out as 4096, 4096 and 1808 bytes. Bytes not yet sent stay at the front of the queue for the
  // next Poll.
  void Poll() {
    transport_.Poll();
    // The socket client keeps a rest it could not send and is not ready
    // until it has drained it.
    while (!dead && !out_.empty() && socket_->IsReady()) {
      Bytes& b = out_.front();
      const size_t n = std::min<size_t>(b.size(), 4096);
      if (socket_->Send(reinterpret_cast<const char*>(b.data()), static_cast<uint16_t>(n)).code != 0) {
        Close();
        return;
      }
      b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
      if (b.empty()) out_.pop_front();
    }
  }

  // Set by Error or Close. Dead sessions are skipped everywhere and removed at the end of
  // DbcPeer::Poll.
  bool dead = false;
  // Handles opened on this connection that have not been closed yet.
  std::set<uint16_t> open;

 private:
  DbcPeer& peer_;
  IO_NetClientTemplate<PeerGenerator> transport_;
  StreamSocketClient* socket_ = nullptr;  // owned by the transport
  std::vector<std::unique_ptr<IO_InputObject>> frame_;
  std::deque<Bytes> out_;
};

DbcPeer::DbcPeer() = default;
DbcPeer::~DbcPeer() = default;

void DbcPeer::Poll() {
  // accepted_ counts only the sessions whose socket attached.
  accepted_ += listener_.AcceptAll(sessions_, [this](int fd) {
    auto s = std::make_unique<Session>(*this);
    return s->Attach(fd) ? std::move(s) : nullptr;
  });
  for (auto& s : sessions_)
    if (!s->dead) s->Poll();
  // Deleted outside their own notifications.
  std::erase_if(sessions_, [](const std::unique_ptr<Session>& s) { return s->dead; });
}

// DbcClose and DbcOpenRequest both derive from DBC_Unsigned, so value is non-null in both branches
// that use it. A close does not use up a queued fault.
void DbcPeer::Handle(Session& s, uint16_t handle, const IO_InputObject& payload) {
  const auto* value = dynamic_cast<const DBC_Unsigned*>(&payload);
  if (dynamic_cast<const DbcClose*>(&payload)) {
    received_.push_back("close " + std::to_string(handle) + " " + std::to_string(value->value));
    s.open.erase(handle);
    return;
  }
  if (!dynamic_cast<const DbcOpenRequest*>(&payload)) {
    received_.push_back("bad frame");
    return;
  }
  received_.push_back("open " + std::to_string(handle) + " " + std::to_string(value->value));
  s.open.insert(handle);
  // The reply value wraps at 2^16: a request for 65535 with offset 2 is answered with 1. The
  // handle is recorded as open before any fault applies, even Silent or Refuse.
  if (faults_.empty()) {
    s.Queue(FrameOf<DBC_OpenStreamReply>(handle, static_cast<uint16_t>(value->value + openOffset_)));
    return;
  }
  // Each queued fault answers exactly one open request, in the order the faults were queued.
  DbcMisbehaviour m = std::move(faults_.front());
  faults_.pop_front();
  switch (m.fault) {
    case DbcFault::Silent:
      return;
    case DbcFault::Close:
      // Marking the session dead drops its handles from OpenHandles at once.
      s.Close();
      return;
    case DbcFault::Refuse:
      s.Queue(FrameOf<DBC_Reply>(handle, m.value));
      return;
    case DbcFault::Raw:
      s.Queue(std::move(m.raw));
      return;
  }
}

void DbcPeer::SendReply(uint16_t handle, uint16_t value) { SendRaw(FrameOf<DBC_Reply>(handle, value)); }

void DbcPeer::SendOpenReply(uint16_t handle, uint16_t value) {
  SendRaw(FrameOf<DBC_OpenStreamReply>(handle, value));
}

// Reaches only live sessions; the bytes go out on their next Poll.
void DbcPeer::SendRaw(const Bytes& raw) {
  for (auto& s : sessions_)
    if (!s->dead) s->Queue(raw);
}

// Connections drops to zero at once; the sessions themselves are deleted at the next Poll.
void DbcPeer::DropConnections() {
  for (auto& s : sessions_) s->Close();
}

size_t DbcPeer::Connections() const {
  return static_cast<size_t>(
      std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return !s->dead; }));
}

// A set merges handles opened on several connections and returns them in ascending order.
std::vector<uint16_t> DbcPeer::OpenHandles() const {
  std::set<uint16_t> all;
  for (const auto& s : sessions_)
    if (!s->dead) all.insert(s->open.begin(), s->open.end());
  return {all.begin(), all.end()};
}

}  // namespace testgen
