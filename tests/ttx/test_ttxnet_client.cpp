// The TTX/Net client over a scripted network client: what each operation
// sends and logs, and the whole notification trace of every kind of reply.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objio/netclient.h"
#include "tests/ttx/test_ttxnet_util.h"
#include "ttx/ttxnetclient.h"
#include "ttx/ttxnetclientprivate.h"

namespace {

using namespace ttxnet_test;

// A network client whose peer is the test: it connects when told, records
// what is sent and delivers scripted bytes from inside Poll.
class ScriptedNet : public NetClient {
 public:
  explicit ScriptedNet(NetClientNotify& n) : NetClient(n, 1) {}
  // One step of scripted events in a fixed order: a pending connect is announced, then all queued
  // bytes go out in one Received call, then a scripted failure is returned as the poll's error,
  // and only then is a peer close announced through Error with an empty NetError. Bytes delivered
  // together with a close therefore reach the client first.
  NetError Poll() override {
    // Once closed, queued bytes stay undelivered, so replies sent after a close or an abort are
    // never seen.
    if (!connected_ && !connectNow_) return NetError{};  // closed: nothing arrives
    if (connectNow_) {
      connectNow_ = false;
      connected_ = true;
      Notify()->Connected();
    }
    if (!incoming_.empty()) {
      Bytes b;
      // The queue is emptied before the callback, so bytes queued from inside it wait for the next
      // poll.
      b.swap(incoming_);
      // The length is passed as int16_t, so one delivery must stay below 32768 bytes.
      Notify()->Received(reinterpret_cast<const char*>(b.data()), static_cast<int16_t>(b.size()));
    }
    if (fail_.code != 0) {
      // A failure marks the link closed without any notification; the client learns of it only
      // from the returned error.
      NetError e = fail_;
      fail_ = NetError{};
      connected_ = false;
      return e;
    }
    if (closeNow_) {
      closeNow_ = false;
      connected_ = false;
      Notify()->Error(NetError{});
    }
    return NetError{};
  }
  NetError Send(const char* data, uint16_t length) override {
    // Every send succeeds and is appended to one byte stream that tests read back.
    sent.insert(sent.end(), data, data + length);
    return NetError{};
  }
  NetError Close() override {
    connected_ = false;
    // Counted so tests can check the client closed the network exactly once.
    ++closes;
    return NetError{};
  }
  bool IsReady() const override { return connected_; }
  bool IsConnected() const override { return connected_; }
  const char* PeerName() const override { return "peer/1"; }

  // These only arm an event; it takes place on the next Poll.
  void Connect() { connectNow_ = true; }
  void Deliver(const Bytes& b) { incoming_.insert(incoming_.end(), b.begin(), b.end()); }
  void PeerCloses() { closeNow_ = true; }
  void FailPoll(int16_t code) { fail_ = NetError{kNetErrorClass, code}; }

  Bytes sent;
  int closes = 0;

 private:
  bool connectNow_ = false, connected_ = false, closeNow_ = false;
  NetError fail_;
  Bytes incoming_;
};

// Records every notification as one line.
struct Trace : TTXCommClient::TTXCommNotify {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> hook;
  void Add(const std::string& s) {
    lines.push_back(s);
    // The hook runs after the line is stored, so it may call back into the client from inside a
    // notification.
    if (hook) hook(s);
  }
  void OnPage(MultiTTXTransmitPage& pages) override {
    Add("page " + std::to_string(pages.Count()));
  }
  void OnDone() override { Add("done"); }
  void OnReply(const char* text) override { Add(std::string("reply ") + text); }
  void OnMessage(int16_t kind, const char* text) override {
    Add("msg " + std::to_string(kind) + " " + text);
  }
  void OnError(int16_t code) override { Add("error " + std::to_string(code)); }
  void OnWarning(int16_t code) override { Add("warning " + std::to_string(code)); }
  void OnConnectionLost(int16_t code) override { Add("lost " + std::to_string(code)); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Hands back the lines since the last call and starts a new list.
    out.swap(lines);
    return out;
  }
};

using Lines = std::vector<std::string>;

// The type number of a sent frame (below 128 in every command).
int TypeOf(const Bytes& frame) {
  // A command frame starts with 0xC0 and the sequence tag 0x30; anything else gives -1.
  if (frame.size() < 4 || frame[0] != 0xC0 || frame[1] != 0x30) return -1;
  // A length byte with bit 7 set is followed by that many further length bytes, so the contents
  // start after them; otherwise right after the single length byte.
  size_t at = 3 + ((frame[2] & 0x80) ? (frame[2] & 0x7F) : 0);
  // The contents must open with a one-byte integer, tag 0x02 and length 1, whose value is the
  // type; for C0 30 11 02 01 05 it is 5.
  return at + 2 < frame.size() && frame[at] == 0x02 && frame[at + 1] == 1 ? frame[at + 2] : -1;
}

// Type 17 carries one integer code, type 18 one octet string.
Bytes Reply(int64_t code) { return Frame(Obj(17, {Seq({Int(code)})})); }
Bytes GenericReply(const std::string& text) { return Frame(Obj(18, {Seq({Oct(text)})})); }
Bytes PageReply() {
  // One part with an 8-byte header of encoded zeros and a single row 0 of 40 bytes; the trace
  // reports its count, 1.
  Bytes part = Seq({Int(1), Oct(Bytes(8, 0x15)), Int(1), Seq({Seq({Int(0), Oct(Bytes(40, 0x20))})})});
  return Frame(Obj(15, {part, Seq({Int(1), Int(2), Int(0)})}));
}

// A network for `cl` that has connected, and the client's poll that saw it.
ScriptedNet* ConnectedNet(TTXNetClient& cl) {
  // Polling after Connect delivers the connected notification, so the client is ready on return;
  // its connection log line is still in the trace.
  auto* n = new ScriptedNet(*cl.GetNetClientNotify());
  n->Connect();
  cl.Poll();
  return n;
}

class TTXNetClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net = new ScriptedNet(*client.GetNetClientNotify());
  }
  void Connect() {
    net->Connect();
    client.Poll();
    ASSERT_EQ(client.IsReady(), 1);
    // Drops the connection log line and anything sent so far, so each test sees only its own
    // traffic.
    trace.Take();
    net->sent.clear();
  }
  // Sends the reply bytes and polls once.
  Lines Answer(const Bytes& b) {
    net->Deliver(b);
    client.Poll();
    return trace.Take();
  }

  // Declared before client because client is built with a reference to it and members are
  // constructed in declaration order.
  Trace trace;
  TTXNetClient client{trace};
  ScriptedNet* net = nullptr;  // owned by the client's transport
};

TEST_F(TTXNetClientTest, ConnectionIsLoggedBeforeTheClientIsReady) {
  EXPECT_EQ(client.IsReady(), 0);
  int16_t readyInsideLog = -1;
  trace.hook = [&](const std::string&) { readyInsideLog = client.IsReady(); };
  net->Connect();
  client.Poll();
  EXPECT_EQ(trace.Take(), Lines{"msg 4 Connection established"});
  // 0 shows the log line comes before the client counts as ready.
  EXPECT_EQ(readyInsideLog, 0);
  EXPECT_EQ(client.IsReady(), 1);
}

TEST_F(TTXNetClientTest, CommandsWhileConnectingAreRefusedAsBusy) {
  EXPECT_EQ(client.Logon("op", "pw"), TTXCommBusy);
  EXPECT_EQ(client.Generic("GROUP Main"), TTXCommBusy);
  client.Poll();
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_TRUE(net->sent.empty());
}

TEST_F(TTXNetClientTest, EveryOperationSendsItsObjectAndLogsIt) {
  TTXTransmitPage page;
  MultiTTXTransmitPage set;
  set.Add(page);
  set.Add(page);
  set.Add(page);
  struct Case {
    std::function<TTXCommErrorCode()> op;
    const char* log;
    uint8_t type;
    int16_t pending;
  } cases[] = {
      {[&] { return client.Logon("op", "secret"); }, "Logon( op ) sent", 1, 4},
      {[&] { return client.Logoff(); }, "Logoff sent", 2, 5},
      {[&] { return client.WritePage(page, 0x1A0, 10, 0); }, "Write page 1a0.10 sent", 3, 7},
      {[&] { return client.WritePageSet(set, 0x100, 0); }, "Write page set 100, 3 pages sent", 4, 7},
      {[&] { return client.ReadPage(0x100, 0); }, "Read page 100.0 sent", 5, 8},
      {[&] { return client.ReadPage(-1, -1); }, "Read page ffffffff.65535 sent", 5, 8},
      {[&] { return client.ReadPageSet(0x8FF); }, "Read page set 8ff sent", 6, 8},
      {[&] { return client.DeletePage(0x123, 3, true); }, "Delete page 123.3 sent", 7, 11},
      {[&] { return client.DeletePageSet(0x123); }, "Delete page set 123 sent", 8, 11},
      {[&] { return client.IncludePageSet(0x300); }, "Include page set 300 sent", 9, 9},
      {[&] { return client.ExcludePageSet(0x400); }, "Exclude page set 400 sent", 10, 10},
      {[&] { return client.BeginTransaction(); }, "Begin transaction sent", 11, 0},
      {[&] { return client.CancelTransaction(); }, "Cancel transaction sent", 12, 0},
      {[&] { return client.CommitTransaction(); }, "Commit transaction sent", 13, 0},
      {[&] { return client.Generic("GET Main.A"); }, "Generic( GET Main.A ) sent", 14, 0},
  };
  Connect();
  for (const auto& c : cases) {
    EXPECT_EQ(c.op(), TTXCommOk) << c.log;
    // The log line comes from the call itself, not from a poll.
    EXPECT_EQ(trace.Take(), Lines{std::string("msg 1 ") + c.log});
    // The client stays busy from the call until the reply.
    EXPECT_EQ(client.Private().Pending(), c.pending) << c.log;
    EXPECT_EQ(client.IsReady(), 0);
    // The frame goes out on the poll, not from the call.
    client.Poll();
    EXPECT_EQ(TypeOf(net->sent), c.type) << c.log;
    net->sent.clear();
    // Reply code 0 completes every kind of command with the same two lines.
    EXPECT_EQ(Answer(Reply(0)), (Lines{"msg 2 TTX/Net: Command successfully executed", "done"}));
  }
}

TEST_F(TTXNetClientTest, FramesOnTheWire) {
  Connect();
  ASSERT_EQ(client.ReadPage(0x100, 0), TTXCommOk);
  client.Poll();
  // The type byte 05 follows the bytes C0 30 11 and the integer tag 02 01.
  EXPECT_EQ(Hex(net->sent), "C0 30 11 02 01 05 02 01 01 30 09 30 07 02 02 01 00 02 01 00 C0");
  Answer(Reply(0));
  net->sent.clear();
  ASSERT_EQ(client.Logoff(), TTXCommOk);
  client.Poll();
  // Logoff carries an empty sequence, 30 00.
  EXPECT_EQ(Hex(net->sent), "C0 30 08 02 01 02 02 01 01 30 00 C0");
  Answer(Reply(0));
  net->sent.clear();
  // The strings hold the bytes 0xC0 and 0xDB, and the frame must match what the helper Frame
  // builds for them.
  ASSERT_EQ(client.Logon("a\xC0", "b\xDB"), TTXCommOk);
  client.Poll();
  EXPECT_EQ(Hex(net->sent), Hex(Frame(Obj(1, {Seq({Oct("a\xC0"), Oct("b\xDB")})}))));
}

TEST_F(TTXNetClientTest, ReadRunsThroughPagesToTheFinalReply) {
  Connect();
  ASSERT_EQ(client.ReadPage(0x100, 0), TTXCommOk);
  EXPECT_EQ(trace.Take(), Lines{"msg 1 Read page 100.0 sent"});
  // A page reply logs and delivers its pages but leaves the command open.
  EXPECT_EQ(Answer(PageReply()), (Lines{"msg 2 Page set received", "page 1"}));
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_EQ(Answer(Reply(0)), (Lines{"msg 2 TTX/Net: Command successfully executed", "done"}));
  EXPECT_EQ(client.IsReady(), 1);
  // Both replies in one block give the same trace in one poll.
  ASSERT_EQ(client.ReadPageSet(0x100), TTXCommOk);
  trace.Take();
  // Code 10 after a page-set read gives error 8, while after a page-set delete below it gives 11:
  // the error depends on the operation awaiting the reply.
  EXPECT_EQ(Answer(Cat({PageReply(), Reply(10)})),
            (Lines{"msg 2 Page set received", "page 1", "msg 2 TTX/Net: Page doesn't exist",
                   "error 8"}));
}

TEST_F(TTXNetClientTest, RefusalsNameTheOperation) {
  Connect();
  struct Case {
    std::function<TTXCommErrorCode()> op;
    int64_t code;
    Lines trace;
  } cases[] = {
      {[&] { return client.Logon("op", "x"); }, 1, {"msg 2 TTX/Net: Unauthorised access", "error 4"}},
      {[&] { return client.Logon("op", "x"); }, 5, {"msg 2 TTX/Net: Not logged on", "error 6"}},
      {[&] { return client.ReadPage(1, 1); }, 5, {"msg 2 TTX/Net: Not logged on", "error 6"}},
      {[&] { return client.DeletePageSet(1); }, 10, {"msg 2 TTX/Net: Page doesn't exist", "error 11"}},
      {[&] { return client.IncludePageSet(1); }, 14,
       {"msg 2 TTX/Net: Unknown/New reply from server", "error 9"}},
      {[&] { return client.ExcludePageSet(1); }, -1,
       {"msg 2 TTX/Net: Unknown/New reply from server", "error 10"}},
      {[&] { return client.CommitTransaction(); }, 11, {"msg 2 TTX/Net: Empty transaction executed", "error 0"}},
      {[&] { return client.Generic("FROB"); }, 3, {"msg 2 TTX/Net: Unknown command", "error 0"}},
      {[&] { return client.Logoff(); }, 99, {"msg 2 TTX/Net: Internal error", "error 5"}},
  };
  // Codes 14 and -1 are unknown and give the same message, yet still different errors per
  // operation; after each refusal the client is ready for the next case.
  for (const auto& c : cases) {
    ASSERT_EQ(c.op(), TTXCommOk);
    trace.Take();
    EXPECT_EQ(Answer(Reply(c.code)), c.trace) << c.code;
    EXPECT_EQ(client.IsReady(), 1);
  }
}

TEST_F(TTXNetClientTest, GenericReplyAloneCompletesTheCommand) {
  Connect();
  ASSERT_EQ(client.Generic("GET Main.A"), TTXCommOk);
  trace.Take();
  // A generic reply ends the command by itself, with a reply notification instead of done; an
  // empty reply still gives both lines.
  EXPECT_EQ(Answer(GenericReply("42")), (Lines{"msg 2 Generic( 42 )", "reply 42"}));
  EXPECT_EQ(client.IsReady(), 1);
  ASSERT_EQ(client.Generic("GET Main.B"), TTXCommOk);
  trace.Take();
  EXPECT_EQ(Answer(GenericReply("")), (Lines{"msg 2 Generic(  )", "reply "}));
}

TEST_F(TTXNetClientTest, LongCommandsAndRepliesAreLoggedWhole) {
  // Around the length up to which a log line is put together on the stack,
  // and far beyond it: each line names the whole text.
  Connect();
  // The sent line is 20 characters longer than n, the reply's line 11: both
  // pass 255 and 256 on the way.
  for (size_t n : {size_t(1), size_t(234), size_t(235), size_t(236), size_t(237), size_t(243), size_t(244),
                   size_t(245), size_t(246), size_t(5000)}) {
    std::string command = "GET " + std::string(n, 'c');
    std::string reply(n, 'r');
    // The last character differs, so a line cut short anywhere loses the z.
    reply.back() = 'z';
    ASSERT_EQ(client.Generic(command.c_str()), TTXCommOk) << n;
    EXPECT_EQ(trace.Take(), Lines{"msg 1 Generic( " + command + " ) sent"}) << n;
    EXPECT_EQ(Answer(GenericReply(reply)), (Lines{"msg 2 Generic( " + reply + " )", "reply " + reply})) << n;
  }
}

TEST_F(TTXNetClientTest, ReplyWhenNoneIsAwaitedIsOnlyLogged) {
  Connect();
  // An unawaited reply of either kind gives only a log line, with no done, reply or error.
  EXPECT_EQ(Answer(Reply(0)), Lines{"msg 2 Got reply, expecting none !"});
  EXPECT_EQ(Answer(GenericReply("x")), Lines{"msg 2 Got reply, expecting none !"});
  EXPECT_EQ(client.IsReady(), 1);
}

TEST_F(TTXNetClientTest, SecondCommandWhileAwaitingIsBusyAndCannotStealTheReply) {
  Connect();
  ASSERT_EQ(client.Logon("op", "pw"), TTXCommOk);
  trace.Take();
  client.Poll();
  size_t sent = net->sent.size();
  // While the logon awaits its reply every further command is busy, and nothing is logged or sent
  // for them.
  EXPECT_EQ(client.ReadPage(0x100, 0), TTXCommBusy);
  EXPECT_EQ(client.Generic("GET Main"), TTXCommBusy);
  TTXTransmitPage page;
  EXPECT_EQ(client.WritePage(page, 0x100, 0, 0), TTXCommBusy);
  client.Poll();
  EXPECT_EQ(net->sent.size(), sent);
  EXPECT_TRUE(trace.lines.empty());
  // The refusal of the logon still names the logon.
  EXPECT_EQ(Answer(Reply(1)), (Lines{"msg 2 TTX/Net: Unauthorised access", "error 4"}));
}

TEST_F(TTXNetClientTest, EmptyPageSetIsRefusedWithoutSending) {
  Connect();
  MultiTTXTransmitPage empty;
  // An empty set is refused before anything is sent or made pending; the refusal is logged at
  // once.
  EXPECT_EQ(client.WritePageSet(empty, 0x100, 0), TTXCommNoPage);
  EXPECT_EQ(trace.Take(), Lines{"msg 2 Empty page set ?"});
  client.Poll();
  EXPECT_TRUE(net->sent.empty());
  EXPECT_EQ(client.IsReady(), 1);
  EXPECT_EQ(client.Private().Pending(), 0);
}

TEST_F(TTXNetClientTest, CommandsThatCannotBeWrittenAreNotSent) {
  Connect();
  std::string big(0x10000, 'x');
  // 65536 bytes do not fit in one object; the encoding error comes back as TTXCommNetBase plus the
  // I/O code.
  EXPECT_EQ(client.Generic(big.c_str()), TTXCommNetBase + kIONetInvalidObject);
  EXPECT_EQ(client.Logon(big.c_str(), "pw"), TTXCommNetBase + kIONetInvalidObject);
  // More subpages than one object can measure.
  TTXTransmitPage page;
  uint8_t row[40] = {};
  for (uint16_t r = 0; r < 26; ++r) page.SetPacket(row, r);
  MultiTTXTransmitPage set;
  for (int i = 0; i < 3000; ++i) set.Add(page);
  EXPECT_EQ(client.WritePageSet(set, 0x100, 0), TTXCommNetBase + kIONetInvalidObject);
  client.Poll();
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_TRUE(net->sent.empty());
  EXPECT_EQ(client.IsReady(), 1);
  // One byte shorter, 65535 bytes, is accepted, and the refusals never left the client busy.
  EXPECT_EQ(client.Generic(big.c_str() + 1), TTXCommOk);
}

TEST_F(TTXNetClientTest, HandlerMayStartTheNextCommand) {
  Connect();
  ASSERT_EQ(client.Logon("op", "pw"), TTXCommOk);
  client.Poll();  // the command goes out before its reply can come
  TTXCommErrorCode next = -1;
  trace.hook = [&](const std::string& line) {
    // The guard keeps the hook from issuing another command on a later done line.
    if (line == "done" && next == -1) next = client.Generic("GROUP Main");
  };
  trace.Take();
  // The new command's log line appears in the same poll right after done, so the client is ready
  // again when OnDone runs.
  EXPECT_EQ(Answer(Reply(0)), (Lines{"msg 2 TTX/Net: Command successfully executed", "done",
                                     "msg 1 Generic( GROUP Main ) sent"}));
  EXPECT_EQ(next, TTXCommOk);
}

TEST_F(TTXNetClientTest, MalformedRepliesEndTheConnection) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"reply without its code", Frame(Obj(17, {Seq({})}))},
      {"reply code 65536", Reply(65536)},
      {"reply code -32769", Reply(-32769)},
      {"generic reply of 65528 bytes", Frame(Obj(18, {Seq({Oct(65528, 'x')})}))},
      {"unregistered type", Frame(Obj(99, {Seq({Int(0)})}))},
      {"page reply with row 29", Frame(Obj(15, {Seq({Int(1), Oct(Bytes(8, 0x15)), Int(1),
                                                     Seq({Seq({Int(29), Oct(Bytes(40, 0))})})})}))},
      {"bytes that are no BER", Frame({0x30, 0x05, 0x02})},
  };
  // Each case needs its own client and network, since the malformed input ends the connection.
  for (const auto& c : cases) {
    Trace t;
    TTXNetClient cl(t);
    auto* n = ConnectedNet(cl);
    ASSERT_EQ(cl.Logon("op", "pw"), TTXCommOk);
    t.Take();
    // Received blocks are at most 32767 bytes long.
    for (size_t at = 0; at < c.bytes.size(); at += 30000) {
      n->Deliver(Bytes(c.bytes.begin() + at, c.bytes.begin() + std::min(c.bytes.size(), at + 30000)));
      cl.Poll();
    }
    // Every malformed input, including codes 65536 and -32769 just past the 16-bit ranges, ends as
    // a loss with 3001 and a single close.
    EXPECT_EQ(t.Take(), Lines{"lost 3001"}) << c.what;
    EXPECT_EQ(cl.IsReady(), 0);
    EXPECT_EQ(n->closes, 1);
  }
}

TEST_F(TTXNetClientTest, LossesAreReportedWithTheirCodes) {
  // A close between commands is clean.
  Connect();
  net->PeerCloses();
  client.Poll();
  // A peer close with nothing awaited reports code 0, and afterwards commands are busy.
  EXPECT_EQ(trace.Take(), Lines{"lost 0"});
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_EQ(client.Logoff(), TTXCommBusy);

  // A close while a command awaits its reply has cut that reply off.
  {
    Trace t;
    TTXNetClient cl(t);
    auto* n = ConnectedNet(cl);
    ASSERT_EQ(cl.ReadPage(0x100, 0), TTXCommOk);
    n->Deliver(PageReply());
    cl.Poll();
    t.Take();
    n->PeerCloses();
    cl.Poll();
    // The page reply arrived but the final reply was still awaited, so the close reports 3003.
    EXPECT_EQ(t.Take(), Lines{"lost 3003"});
    EXPECT_STREQ(TTXCommErrorText(3003), "IO/Net: Network terminated");
  }

  // So has a close in the middle of a frame, even with nothing awaited.
  {
    Trace t;
    TTXNetClient cl(t);
    auto* n = ConnectedNet(cl);
    t.Take();
    Bytes half = GenericReply("late");
    half.resize(half.size() / 2);
    n->Deliver(half);
    n->PeerCloses();
    cl.Poll();
    // Only half a frame arrived, and that alone makes the close a loss with 3003.
    EXPECT_EQ(t.Take(), Lines{"lost 3003"});
  }

  Trace t;
  TTXNetClient cl(t);
  auto* n = ConnectedNet(cl);
  t.Take();
  n->FailPoll(kNetReset);
  cl.Poll();
  // A failing poll reports its own network error, here 3018 for kNetReset.
  EXPECT_EQ(t.Take(), Lines{"lost 3018"});
  EXPECT_STREQ(TTXCommErrorText(3018), "Net: Net reset or remote client hard close");
}

TEST_F(TTXNetClientTest, AbortClosesSilently) {
  Connect();
  ASSERT_EQ(client.Generic("GET Main"), TTXCommOk);
  trace.Take();
  // Abort closes the network at once and notifies nothing.
  client.Abort();
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_EQ(net->closes, 1);
  net->Deliver(GenericReply("late"));
  client.Poll();
  EXPECT_TRUE(trace.lines.empty());
  // The late reply was neither delivered nor reported, and new commands are busy.
  EXPECT_EQ(client.Generic("GET Main"), TTXCommBusy);
}

// No registered type reaches the client unexpected over the wire; hand it one.
TEST_F(TTXNetClientTest, UnexpectedObjectFailsTheCommand) {
  struct Stranger : IO_InputObject {};
  Connect();
  ASSERT_EQ(client.Generic("GET Main"), TTXCommOk);
  client.Poll();
  trace.Take();
  // Handed straight to the receive path while the Generic command awaits its reply: the client
  // logs it, fails the command with 3002 and is ready again.
  client.Private().ObjectReceived(new Stranger);
  EXPECT_EQ(trace.Take(), (Lines{"msg 2 Unexpected protocol object ?", "error 3002"}));
  EXPECT_EQ(client.IsReady(), 1);
  EXPECT_STREQ(TTXCommErrorText(3002), "IO/Net: Unexpected object");
}

}  // namespace
