// TTX/Net server of the test generator. Each connection is an object
// transport over an accepted socket: received command objects are built by
// the server's own collectors, answers are encoded with the object encoder
// and written as raw frames, so that they can be split, delayed or broken.
#include "tools/testgen/ttxnetserver.h"

#include <algorithm>
#include <cstdio>

#include "objio/io_netclient.h"
#include "objio/objectgenerator.h"
#include "objio/streamsocketclient.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tools/testgen/commandlanguage.h"
#include "tools/testgen/rawframe.h"
#include "ttx/ttxnetmsg.h"
#include "ttx/ttxnetpage.h"

namespace testgen {

// ---- Commands as the server receives them

struct TTXNetServer::Command : IO_InputObject {
  // Filled only by CommandCollector: type from the collector, page, subpage, options and option
  // from the numeric setters, user, password and text from octet parts, and transmitPage or set
  // through the sub-collectors for the two write commands.
  uint16_t type = 0;
  std::string user, password, text;
  uint32_t page = 0;
  uint16_t subpage = 0, options = 0;
  int16_t option = 0;
  TTXTransmitPage transmitPage;
  MultiTTXTransmitPage set;
};

namespace {

using Command = TTXNetServer::Command;

// Maps a command type to the layout of its one part. The four page-set commands share the
// page-number layout. Null means the collector registers no part, so the command decodes to a bare
// type.
const IO_Layout* LayoutOf(uint16_t type) {
  switch (type) {
    case kTTXNetLogon: return &TTXNetLogonLayout();
    case kTTXNetWritePage: return &TTXNetWritePageLayout();
    case kTTXNetWriteMultiPage: return &TTXNetWriteMultiPageLayout();
    case kTTXNetReadPage: return &TTXNetPageSubLayout();
    case kTTXNetDeletePage: return &TTXNetDeletePageLayout();
    case kTTXNetReadMultiPage:
    case kTTXNetDeleteMultiPage:
    case kTTXNetIncludeMultiPage:
    case kTTXNetExcludeMultiPage: return &TTXNetPageNumberLayout();
    case kTTXNetGeneric: return &TTXNetGenericLayout();
    default: return nullptr;  // logoff and the transactions carry no part
  }
}

// One instance per command type. It builds a Command between CreateObject and TakeObject, and
// sends each decoded field to a member by command type and part tag.
class CommandCollector : public IO_PartCollector, public virtual IO_ObjectCollector {
 public:
  explicit CommandCollector(uint16_t type)
      : IO_ObjectCollector(type), IO_PartCollector(LayoutOf(type)) {
    // The object becomes its own only part, and only when its type has a layout.
    if (layout) AddPart(this);
  }
  // Each object starts a fresh Command. Both sub-collectors are pointed at its page and set and
  // restarted, so a failure left from an earlier object does not carry over.
  void CreateObject() override {
    held_ = std::make_unique<Command>();
    held_->type = type;
    page_.Point(&held_->transmitPage);
    page_.Restart();
    set_.Point(&held_->set);
    set_.Restart();
  }
  // The sub-collectors are detached before the object is handed out, so they never point into a
  // Command the caller now owns. If either one failed, the object is dropped and null is returned.
  IO_InputObject* TakeObject() override {
    page_.Point(nullptr);
    set_.Point(nullptr);
    if (page_.Failed() || set_.Failed()) held_.reset();
    return held_.release();
  }
  // For a logon, tag 2 is the password and any other octet part is the user. Every other type
  // stores its octets as text.
  void SetOctets(const IO_PartId& id, const char* data, uint16_t length) override {
    std::string s(data, length);
    if (type == kTTXNetLogon && id.tag == 2)
      held_->password = s;
    else if (type == kTTXNetLogon)
      held_->user = s;
    else
      held_->text = s;
  }
  // Every unsigned-long part is taken as the page number, whatever its tag.
  void SetULong(const IO_PartId& id, uint32_t v) override { held_->page = v; }
  // Tag 4 of WritePage and tag 3 of WriteMultiPage are the options. Every other unsigned-int part
  // goes to subpage.
  void SetUInt(const IO_PartId& id, uint16_t v) override {
    bool isOptions = (type == kTTXNetWritePage && id.tag == 4) ||
                     (type == kTTXNetWriteMultiPage && id.tag == 3);
    (isOptions ? held_->options : held_->subpage) = v;
  }
  void SetInt(const IO_PartId& id, int16_t v) override { held_->option = v; }
  // Only the two write commands decode a nested page or set; other types get no sub-collector.
  IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) override {
    if (type == kTTXNetWritePage) return &page_;
    if (type == kTTXNetWriteMultiPage) return &set_;
    return nullptr;
  }

 private:
  std::unique_ptr<Command> held_;
  IO_TTXTransmitPage_NS_::IObjCollector page_;
  IO_MultiTTXTransmitPage_NS_::IObjCollector set_;
};

// Registers one collector for each type number from kTTXNetLogon through kTTXNetGeneric. The
// collectors are owned here, so they live as long as the generator that uses them.
class CommandGenerator : public IO_ObjectGenerator {
 public:
  CommandGenerator() {
    for (uint16_t t = kTTXNetLogon; t <= kTTXNetGeneric; ++t) {
      collectors_.push_back(std::make_unique<CommandCollector>(t));
      Register(*collectors_.back());
    }
  }

 private:
  std::vector<std::unique_ptr<CommandCollector>> collectors_;
};

// ---- Answers

class CodeReply : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  // Reply object whose only part is itself; GetLong answers code_ for any part id.
  explicit CodeReply(int32_t code)
      : IO_OutputObject(kTTXNetReply), IO_OutputPart(&TTXNetReplyLayout()), code_(code) {
    AddPart(this);
  }
  int32_t GetLong(const IO_PartId& id) override { return code_; }

 private:
  int32_t code_;
};

class TextReply : public IO_OutputPart, public virtual IO_OutputObject {
 public:
  explicit TextReply(std::string text)
      : IO_OutputObject(kTTXNetGenericReply),
        IO_OutputPart(&TTXNetGenericReplyLayout()),
        text_(std::move(text)) {
    AddPart(this);
  }
  IO_Octets GetOctets(const IO_PartId& id) override {
    IO_Octets o;
    o.data = text_.data();
    // The part length is 16-bit; the GenericText fault caps its text at 0xFFFF to stay within it.
    o.length = static_cast<uint16_t>(text_.size());
    return o;
  }

 private:
  std::string text_;
};

// Lower-case hex without a prefix, e.g. 0x1F0 gives "1f0"; 16 bytes hold any 32-bit value and its
// terminator.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Builds the line that Handle adds to Received(), e.g. a ReadPage of page 0x100, subpage 2 reads
// "ReadPage 100.2".
std::string Describe(const Command& c) {
  std::string at = Hex(c.page) + "." + std::to_string(c.subpage);
  switch (c.type) {
    case kTTXNetLogon: return "Logon " + c.user;
    case kTTXNetLogoff: return "Logoff";
    case kTTXNetWritePage: return "WritePage " + at;
    case kTTXNetWriteMultiPage: return "WritePageSet " + Hex(c.page) + " " + std::to_string(c.set.Count());
    case kTTXNetReadPage: return "ReadPage " + at;
    case kTTXNetReadMultiPage: return "ReadPageSet " + Hex(c.page);
    case kTTXNetDeletePage: return "DeletePage " + at + " " + std::to_string(c.option);
    case kTTXNetDeleteMultiPage: return "DeletePageSet " + Hex(c.page);
    case kTTXNetIncludeMultiPage: return "Include " + Hex(c.page);
    case kTTXNetExcludeMultiPage: return "Exclude " + Hex(c.page);
    case kTTXNetBeginTransaction: return "Begin";
    case kTTXNetCancelTransaction: return "Cancel";
    case kTTXNetCommitTransaction: return "Commit";
    case kTTXNetGeneric: return "Generic " + c.text;
    default: return "?";
  }
}

// Compares through a signed difference, so the result stays right across a tick-count wrap. With
// at = 0xFFFFFFF0 and now = 0x10, the difference is 0x20 >= 0, so it is due.
bool Due(uint32_t at) { return static_cast<int32_t>(plat::GetTickCount() - at) >= 0; }

}  // namespace

// ---- Sessions

class TTXNetServer::Session : public IO_NetClientNotify {
 public:
  // One queued piece of output. sent counts the bytes already written, notBefore is the tick it
  // may start at, and closeAfter closes the session once its last byte is out.
  struct Segment {
    Bytes bytes;
    size_t sent = 0;
    uint32_t notBefore = 0;
    bool closeAfter = false;
  };

  Session(TTXNetServer& server) : server_(server), transport_(*this) {}

  // A failure leaves the session without a socket and returns false, so Poll's accept callback
  // gives back null instead of the session.
  bool Attach(int fd) {
    socket_ = AttachAccepted(transport_, fd);
    return socket_ != nullptr;
  }

  // Takes ownership of each decoded object and deletes it on return. Only Commands reach the
  // server, and none after the session is dead.
  void ObjectReceived(IO_InputObject* object) override {
    std::unique_ptr<IO_InputObject> hold(object);
    if (auto* c = dynamic_cast<Command*>(object); c && !dead) server_.Handle(*this, *c);
  }
  // A transport error only marks the session dead. It is removed in the server's Poll, never
  // inside this notification.
  void Error(uint16_t code) override { dead = true; }

  void Close() {
    transport_.Disconnect();
    dead = true;
  }

  // Receiving comes first, so answers that Handle queues can start going out in the same poll.
  void Poll() {
    transport_.Poll();
    Flush();
  }

  // Sends from the front segment only, so a segment that is not yet due holds back everything
  // queued behind it. A send error or a closeAfter segment ends the session.
  void Flush() {
    while (!dead && !out.empty()) {
      Segment& s = out.front();
      if (!Due(s.notBefore) || !socket_->IsReady()) return;
      // With split_ = 3, a 10-byte segment goes out as 3, 3, 3 and 1 bytes over four polls. With
      // no split it goes out in 4096-byte pieces within one call.
      size_t piece = server_.split_ ? server_.split_ : 4096;
      size_t n = std::min(piece, s.bytes.size() - s.sent);
      // An empty segment sends nothing but still counts as whole and is popped, so its closeAfter
      // still closes.
      if (n > 0 &&
          socket_->Send(reinterpret_cast<const char*>(s.bytes.data() + s.sent), static_cast<uint16_t>(n))
                  .code != 0) {
        Close();
        return;
      }
      s.sent += n;
      bool whole = s.sent == s.bytes.size();
      if (whole) {
        bool close = s.closeAfter;
        out.pop_front();
        if (close) {
          Close();
          return;
        }
      }
      if (server_.split_) return;  // one piece per poll
    }
  }

  bool WantsWrite() const { return socket_ && socket_->WantsWrite(); }
  // -1 when there is no socket, which makes Waits leave the session out.
  int Handle() const { return socket_ ? socket_->Handle() : -1; }
  // Output that Poll could send now.
  bool SendsNow() const { return !dead && !out.empty() && Due(out.front().notBefore) && socket_->IsReady(); }

  // Set by Close or a transport error; the server's Poll removes dead sessions.
  bool dead = false;
  // Set by a logon with matching credentials, and cleared by logoff or a failed logon.
  bool loggedOn = false;
  std::deque<Segment> out;

 private:
  TTXNetServer& server_;
  IO_NetClientTemplate<CommandGenerator> transport_;
  StreamSocketClient* socket_ = nullptr;  // owned by the transport
};

// ---- Server

TTXNetServer::TTXNetServer(ControlTree& tree) : tree_(&tree) {}

// Sessions are destroyed in the body, before any member, while the server they refer to is still
// whole.
TTXNetServer::~TTXNetServer() { sessions_.clear(); }

bool TTXNetServer::Listen(uint16_t port) { return listener_.Listen(port); }

void TTXNetServer::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

// Accepts new connections, polls the live sessions, then removes the dead ones.
void TTXNetServer::Poll() {
  listener_.AcceptAll(sessions_, [this](int fd) {
    auto s = std::make_unique<Session>(*this);
    return s->Attach(fd) ? std::move(s) : nullptr;
  });
  for (auto& s : sessions_)
    if (!s->dead) s->Poll();
  // Deleted outside their own notifications.
  std::erase_if(sessions_, [](const std::unique_ptr<Session>& s) { return s->dead; });
}

// The listener is watched for reading only. A session's socket is also watched for writing when
// its transport wants to write.
std::vector<TTXNetServer::WaitFor> TTXNetServer::Waits() const {
  std::vector<WaitFor> w;
  if (listener_.Listening()) w.push_back({listener_.Handle(), false});
  for (const auto& s : sessions_)
    if (s->Handle() >= 0) w.push_back({s->Handle(), s->WantsWrite()});
  return w;
}

// Returns 0 when some session has work now or must be removed. Otherwise it returns the smallest
// wait until a segment's notBefore, e.g. segments due in 30 and 12 ms give 12, or -1 when nothing
// is timed.
int32_t TTXNetServer::NextTimeout() const {
  int32_t wait = -1;
  for (const auto& s : sessions_) {
    if (s->dead) return 0;  // to be reaped
    if (s->out.empty()) continue;
    if (s->SendsNow()) return 0;
    // Due, but the socket takes no more: its writability wakes the loop.
    if (Due(s->out.front().notBefore)) continue;
    // The clamp covers the tick count moving between the Due check and this read.
    int32_t left = static_cast<int32_t>(s->out.front().notBefore - plat::GetTickCount());
    if (left < 0) left = 0;
    if (wait < 0 || left < wait) wait = left;
  }
  return wait;
}

// Queued like any answer, so the current delay applies and the bytes wait behind output already
// queued.
void TTXNetServer::SendToAll(const Bytes& raw) {
  for (auto& s : sessions_) Queue(*s, raw, false);
}

// Sessions are only marked dead here; they are removed at the next Poll.
void TTXNetServer::DropConnections() {
  for (auto& s : sessions_) s->Close();
}

size_t TTXNetServer::Connections() const {
  size_t n = 0;
  for (const auto& s : sessions_) n += s->dead ? 0 : 1;
  return n;
}

void TTXNetServer::Queue(Session& s, Bytes bytes, bool closeAfter) {
  Session::Segment seg;
  seg.bytes = std::move(bytes);
  seg.notBefore = plat::GetTickCount() + delay_;
  seg.closeAfter = closeAfter;
  s.out.push_back(std::move(seg));
}

// The logon delay is added only while Respond queues, then delay_ is restored. With delay 100 and
// logon delay 500, a logon's answer waits 600 ms and the next command's 100 ms.
void TTXNetServer::Handle(Session& s, Command& c) {
  received_.push_back(Describe(c));
  const uint32_t delay = delay_;
  if (c.type == kTTXNetLogon) delay_ += logonDelay_;
  Respond(s, c);
  delay_ = delay;
}

// Each command takes at most one fault, in the order Next queued them. With none queued, the right
// answer is framed one object per frame.
void TTXNetServer::Respond(Session& s, Command& c) {
  if (faults_.empty()) {
    Queue(s, Framed(Answer(s, c), false), false);
    return;
  }
  // Faults other than CloseMidReply and MergeFrames skip Answer and all its effects. A logon
  // answered with ReplyCode leaves loggedOn unchanged, and a faulted write never reaches the page
  // store.
  Misbehaviour m = std::move(faults_.front());
  faults_.pop_front();
  switch (m.fault) {
    case Fault::Silent:
      return;
    case Fault::Close:
      s.Close();
      return;
    case Fault::CloseMidReply: {
      Bytes all = Framed(Answer(s, c), false);
      // Keeps half the framed bytes, e.g. 21 bytes keeps 10. The session closes once those are
      // sent.
      all.resize(all.size() / 2);
      Queue(s, std::move(all), true);
      return;
    }
    case Fault::ReplyCode: {
      CodeReply r(static_cast<int32_t>(m.value));
      Queue(s, Framed({Escaped(r)}, false), false);
      return;
    }
    case Fault::ReplyWithoutCode: {
      // A reply object with no part, so the code field is absent.
      IO_OutputObject r(kTTXNetReply);
      Queue(s, Framed({Escaped(r)}, false), false);
      return;
    }
    case Fault::Raw:
      Queue(s, m.raw, false);
      return;
    case Fault::ObjectOfType: {
      IO_OutputObject r(static_cast<uint16_t>(m.value));
      Queue(s, Framed({Escaped(r)}, false), false);
      return;
    }
    case Fault::GenericText: {
      TextReply r(std::string(static_cast<size_t>(std::min<int64_t>(m.value, 0xFFFF)), 'x'));
      Queue(s, Framed({Escaped(r)}, false), false);
      return;
    }
    case Fault::MergeFrames:
      // The answer is sent with all of its objects merged into one frame.
      Queue(s, Framed(Answer(s, c), true), false);
      return;
  }
}

// A logon is answered in any state. Every other command needs a logon on this session, or it gets
// NotLoggedOn and leaves the page store untouched.
std::vector<Bytes> TTXNetServer::Answer(Session& s, Command& c) {
  auto code = [](int16_t v) {
    CodeReply r(v);
    return std::vector<Bytes>{Escaped(r)};
  };
  if (c.type == kTTXNetLogon) {
    // A failed logon also logs out a session that was logged on.
    s.loggedOn = c.user == user_ && c.password == password_;
    return code(s.loggedOn ? kTTXNetReplyOk : kTTXNetReplyUnauthorised);
  }
  if (!s.loggedOn) return code(kTTXNetReplyNotLoggedOn);
  int16_t result = kTTXNetReplyOk;
  switch (c.type) {
    case kTTXNetLogoff:
      s.loggedOn = false;
      break;
    case kTTXNetWritePage:
      result = pages_.WritePage(c.page, c.subpage, c.transmitPage);
      break;
    case kTTXNetWriteMultiPage:
      result = pages_.WritePageSet(c.page, c.set);
      break;
    case kTTXNetReadPage: {
      // The store sets result through its out parameter. On null, that code is answered alone.
      const TTXTransmitPage* p = pages_.ReadPage(c.page, c.subpage, result);
      if (!p) break;
      IO_TTXTransmitPage_NS_::OObj reply(kTTXNetPageReply);
      reply.Point(p);
      std::vector<Bytes> out{Escaped(reply)};
      // A read that succeeds answers with two objects, the data and then an Ok code.
      out.push_back(code(kTTXNetReplyOk)[0]);
      return out;
    }
    case kTTXNetReadMultiPage: {
      const MultiTTXTransmitPage* set = pages_.ReadPageSet(c.page, result);
      if (!set) break;
      IO_MultiTTXTransmitPage_NS_::OObj reply(kTTXNetPageSetReply);
      reply.Point(set);
      std::vector<Bytes> out{Escaped(reply)};
      out.push_back(code(kTTXNetReplyOk)[0]);
      return out;
    }
    case kTTXNetDeletePage:
      result = pages_.DeletePage(c.page, c.subpage);
      break;
    case kTTXNetDeleteMultiPage:
      result = pages_.DeletePageSet(c.page);
      break;
    case kTTXNetIncludeMultiPage:
    case kTTXNetExcludeMultiPage:
      // Include and exclude share one store call, told apart by the flag.
      result = pages_.Include(c.page, c.type == kTTXNetIncludeMultiPage);
      break;
    case kTTXNetBeginTransaction:
      result = pages_.BeginTransaction();
      break;
    case kTTXNetCancelTransaction:
      result = pages_.CancelTransaction();
      break;
    case kTTXNetCommitTransaction:
      result = pages_.CommitTransaction();
      break;
    case kTTXNetGeneric: {
      // The generic command is answered with the control tree's text instead of a code.
      TextReply r(AnswerCommand(*tree_, c.text));
      return {Escaped(r)};
    }
    default:
      result = 3;  // unknown command
      break;
  }
  return code(result);
}

}  // namespace testgen
