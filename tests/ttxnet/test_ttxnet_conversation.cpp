// Whole conversations of the TTX/Net client with the test generator over
// loopback: every command kind, refusals, and a generator that misbehaves.
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/tick.h"
#include "tests/ttxnet/conversation.h"

namespace {

using namespace conversation;
using testgen::Fault;

// The message text that follows the "sent" message when the generator carries out a command
// without complaint; the expected traces below compare against it line by line.
const char kOk[] = "msg 2 TTX/Net: Command successfully executed";

// Builds a page that holds only rows 1 and 23, each 40 bytes of the fill byte; the read-back
// checks rely on row 2 staying absent.
TTXTransmitPage MakePage(uint8_t fill, int32_t param1 = -1) {
  TTXTransmitPage p;
  uint8_t row[40];
  for (auto& b : row) b = fill;
  p.SetPacket(row, 1);
  p.SetPacket(row, 23);
  p.param1 = param1;
  return p;
}

// Logon and logoff both end with "done". After the logoff the generator answers a generic command
// with error 6. Received() keeps the commands in their order and does not record the password.
TEST_F(Conversation, LogonAndLogoff) {
  EXPECT_EQ(LogOn(), (Lines{"msg 1 Logon( operator ) sent", kOk, "done"}));
  EXPECT_EQ(Run([&] { return client.Logoff(); }), (Lines{"msg 1 Logoff sent", kOk, "done"}));
  // Logged off, the generator refuses what needs a logon.
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Serial"); }),
            (Lines{"msg 1 Generic( GET Main.Serial ) sent", "msg 2 TTX/Net: Not logged on", "error 6"}));
  EXPECT_EQ(server.Received(), (Lines{"Logon operator", "Logoff", "Generic GET Main.Serial"}));
}

// A wrong password ends with error 4 and leaves the client logged off, so the next command gets
// error 6. The connection survives the refusal, because a correct logon on it still ends with
// "done".
TEST_F(Conversation, WrongPasswordIsRefused) {
  EXPECT_EQ(Run([&] { return client.Logon("operator", "guess"); }),
            (Lines{"msg 1 Logon( operator ) sent", "msg 2 TTX/Net: Unauthorised access", "error 4"}));
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x100); }),
            (Lines{"msg 1 Read page set 100 sent", "msg 2 TTX/Net: Not logged on", "error 6"}));
  EXPECT_EQ(LogOn().back(), "done");
}

// Each generic reply appears twice: once wrapped in "Generic( ... )" as message 2, and once raw
// after "reply ". A multi-line reply keeps its \r\n separators in both.
TEST_F(Conversation, GenericCommandsAndTheirReplies) {
  LogOn();
  EXPECT_EQ(Run([&] { return client.Generic("GROUP Main.Output.Standard"); }),
            (Lines{"msg 1 Generic( GROUP Main.Output.Standard ) sent",
                   "msg 2 Generic( d\r\nLine standard\r\nPAL,NTSC\r\nPAL\r\nPAL\r\n )",
                   "reply d\r\nLine standard\r\nPAL,NTSC\r\nPAL\r\nPAL\r\n"}));
  // The SET answers "Complete", and the GET that follows reads back NTSC. A refused SET is still a
  // reply, not an error code, and an empty reply yields "reply " with nothing after it.
  EXPECT_EQ(Run([&] { return client.Generic("SET Main.Output.Standard=NTSC"); }),
            (Lines{"msg 1 Generic( SET Main.Output.Standard=NTSC ) sent", "msg 2 Generic( Complete )",
                   "reply Complete"}));
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Output.Standard"); }).back(), "reply NTSC");
  EXPECT_EQ(Run([&] { return client.Generic("SET Main.Serial=1"); }).back(), "reply Item is read-only");
  EXPECT_EQ(Run([&] { return client.Generic("ITEM Main:2"); }).back(), "reply ");
}

TEST_F(Conversation, WriteReadAndDeleteAPage) {
  LogOn();
  TTXTransmitPage page = MakePage(0x41, 12);
  page.flag = 1;
  page.value = 77;
  // Sets flag and value on the page before writing it, so the read-back shows that both survive
  // the round trip along with param1 and the rows.
  EXPECT_EQ(Run([&] { return client.WritePage(page, 0x150, 0, 0); }),
            (Lines{"msg 1 Write page 150.0 sent", kOk, "done"}));

  std::unique_ptr<MultiTTXTransmitPage> got;
  // The pages passed to onPage are valid only during the call, so the handler copies them into a
  // set it owns before the checks below use them.
  trace.onPage = [&](MultiTTXTransmitPage& pages) {
    got = std::make_unique<MultiTTXTransmitPage>();
    got->AppendTransmitCopies(pages);  // the set is valid during the call only
  };
  EXPECT_EQ(Run([&] { return client.ReadPage(0x150, 0); }),
            (Lines{"msg 1 Read page 150.0 sent", "msg 2 Page set received", "page 1", kOk, "done"}));
  ASSERT_TRUE(got);
  const TTXTransmitPage* back = got->TransmitPage(0);
  EXPECT_TRUE(back->HasPacket(1));
  EXPECT_TRUE(back->HasPacket(23));
  EXPECT_FALSE(back->HasPacket(2));
  EXPECT_EQ(back->PacketData(23)[5], 0x41);
  EXPECT_EQ(back->param1, 12);
  EXPECT_EQ(back->flag, 1);
  EXPECT_EQ(back->value, 77);

  // After the delete, a read of the same page ends with error 8. A second delete, this time with
  // false, ends with error 11.
  EXPECT_EQ(Run([&] { return client.DeletePage(0x150, 0, true); }),
            (Lines{"msg 1 Delete page 150.0 sent", kOk, "done"}));
  EXPECT_EQ(Run([&] { return client.ReadPage(0x150, 0); }),
            (Lines{"msg 1 Read page 150.0 sent", "msg 2 TTX/Net: Page doesn't exist", "error 8"}));
  EXPECT_EQ(Run([&] { return client.DeletePage(0x150, 0, false); }).back(), "error 11");
  // The generator refuses 950 as a page number with error 7 before storing anything.
  EXPECT_EQ(Run([&] { return client.WritePage(page, 0x950, 0, 0); }),
            (Lines{"msg 1 Write page 950.0 sent", "msg 2 TTX/Net: Not a valid page number", "error 7"}));
}

TEST_F(Conversation, WriteReadAndDeleteAPageSet) {
  LogOn();
  MultiTTXTransmitPage set;
  set.param1 = 1;
  set.param2 = 2;
  set.param3 = 3;
  set.param4 = 4;
  // Gives each of the three pages its own fill (0x30, 0x31, 0x32) and param1 (0, 1, 2). The
  // set-level param1 to param4 are checked separately after the read.
  for (uint8_t i = 0; i < 3; ++i) set.AddTransmitPage(MakePage(static_cast<uint8_t>(0x30 + i), i));
  EXPECT_EQ(Run([&] { return client.WritePageSet(set, 0x200, 0); }),
            (Lines{"msg 1 Write page set 200, 3 pages sent", kOk, "done"}));

  std::unique_ptr<MultiTTXTransmitPage> got;
  trace.onPage = [&](MultiTTXTransmitPage& pages) {
    got = std::make_unique<MultiTTXTransmitPage>();
    got->AppendTransmitCopies(pages);
  };
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x200); }),
            (Lines{"msg 1 Read page set 200 sent", "msg 2 Page set received", "page 3", kOk, "done"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->param1, 1);
  EXPECT_EQ(got->param4, 4);
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got->TransmitPage(i)->PacketData(1)[0], 0x30 + i);
    EXPECT_EQ(got->TransmitPage(i)->param1, i);
  }
  // The second subpage of the set alone: subpages are counted from 0.
  EXPECT_EQ(Run([&] { return client.ReadPage(0x200, 1); }).size(), 5u);
  EXPECT_EQ(got->Count(), 1);
  EXPECT_EQ(got->TransmitPage(0)->PacketData(1)[0], 0x31);

  EXPECT_EQ(Run([&] { return client.DeletePageSet(0x200); }),
            (Lines{"msg 1 Delete page set 200 sent", kOk, "done"}));
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x200); }).back(), "error 8");
}

TEST_F(Conversation, IncludeAndExclude) {
  LogOn();
  TTXTransmitPage page = MakePage(0x20);
  Run([&] { return client.WritePage(page, 0x300, 0, 0); });
  EXPECT_EQ(Run([&] { return client.ExcludePageSet(0x300); }),
            (Lines{"msg 1 Exclude page set 300 sent", kOk, "done"}));
  // Find returns the generator's stored entry, whose included flag shows the effect of exclude and
  // include directly.
  EXPECT_FALSE(server.Pages().Find(0x300)->included);
  EXPECT_EQ(Run([&] { return client.IncludePageSet(0x300); }),
            (Lines{"msg 1 Include page set 300 sent", kOk, "done"}));
  EXPECT_TRUE(server.Pages().Find(0x300)->included);
  // On a page set that does not exist, include ends with error 9 and exclude with error 10.
  EXPECT_EQ(Run([&] { return client.IncludePageSet(0x301); }),
            (Lines{"msg 1 Include page set 301 sent", "msg 2 TTX/Net: Page doesn't exist", "error 9"}));
  EXPECT_EQ(Run([&] { return client.ExcludePageSet(0x301); }).back(), "error 10");
}

TEST_F(Conversation, Transactions) {
  LogOn();
  TTXTransmitPage page = MakePage(0x20);
  EXPECT_EQ(Run([&] { return client.BeginTransaction(); }),
            (Lines{"msg 1 Begin transaction sent", kOk, "done"}));
  Run([&] { return client.WritePage(page, 0x400, 0, 0); });
  EXPECT_EQ(Run([&] { return client.CancelTransaction(); }),
            (Lines{"msg 1 Cancel transaction sent", kOk, "done"}));
  // A write made inside a cancelled transaction never reaches the generator's store.
  EXPECT_EQ(server.Pages().Find(0x400), nullptr);

  Run([&] { return client.BeginTransaction(); });
  // Committing a transaction with no writes ends with error 0 and its own message. A commit with
  // no transaction open also ends with error 0.
  EXPECT_EQ(Run([&] { return client.CommitTransaction(); }),
            (Lines{"msg 1 Commit transaction sent", "msg 2 TTX/Net: Empty transaction executed",
                   "error 0"}));

  Run([&] { return client.BeginTransaction(); });
  Run([&] { return client.WritePage(page, 0x400, 0, 0); });
  EXPECT_EQ(Run([&] { return client.CommitTransaction(); }),
            (Lines{"msg 1 Commit transaction sent", kOk, "done"}));
  EXPECT_NE(server.Pages().Find(0x400), nullptr);
  EXPECT_EQ(Run([&] { return client.CommitTransaction(); }).back(), "error 0");
}

TEST_F(Conversation, ErrorReplyToAGenericCommand) {
  LogOn();
  // Next() arms a fault for the following reply only. Reply code 99 is reported as an internal
  // error with code 0, and the client stays ready, so the connection is kept.
  server.Next({Fault::ReplyCode, 99, {}});
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Serial"); }),
            (Lines{"msg 1 Generic( GET Main.Serial ) sent", "msg 2 TTX/Net: Internal error", "error 0"}));
  EXPECT_EQ(client.IsReady(), 1);
}

TEST_F(Conversation, ConnectionLostInTheMiddleOfAReply) {
  LogOn();
  TTXTransmitPage page = MakePage(0x55);
  Run([&] { return client.WritePage(page, 0x100, 0, 0); });
  // The generator closes the connection partway through the read's reply. The client reports loss
  // 3003, stays not ready, and refuses further commands with TTXCommBusy.
  server.Next({Fault::CloseMidReply, 0, {}});
  // The reply was cut off: an error, not a clean close.
  EXPECT_EQ(Run([&] { return client.ReadPage(0x100, 0); }), (Lines{"msg 1 Read page 100.0 sent", "lost 3003"}));
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_EQ(client.Logoff(), TTXCommBusy);
}

TEST_F(Conversation, CloseInsteadOfAReplyIsAnErrorAndACloseBetweenCommandsIsNot) {
  LogOn();
  server.Next({Fault::Close, 0, {}});
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Serial"); }),
            (Lines{"msg 1 Generic( GET Main.Serial ) sent", "lost 3003"}));

  // A second client on its own connection checks the idle case. Take() clears its logon lines, so
  // only the loss notification remains, with code 0.
  Trace t;
  TTXNetClient cl(t);
  ASSERT_TRUE(ConnectOther(cl));
  auto pump = [&](const std::function<bool()>& done) { return PumpOther(cl, done); };
  ASSERT_EQ(cl.Logon("operator", "secret"), TTXCommOk);
  ASSERT_TRUE(pump([&] { return t.Ended(); }));
  t.Take();
  server.DropConnections();
  ASSERT_TRUE(pump([&] { return t.Ended(); }));
  EXPECT_EQ(t.Take(), Lines{"lost 0"});
}

TEST_F(Conversation, BrokenRepliesEndTheConnection) {
  struct Case {
    const char* what;
    testgen::Misbehaviour m;
  } cases[] = {
      {"unregistered type", {Fault::ObjectOfType, 99, {}}},
      {"command type as a reply", {Fault::ObjectOfType, 3, {}}},
      {"reply without its code", {Fault::ReplyWithoutCode, 0, {}}},
      {"reply code 65536", {Fault::ReplyCode, 65536, {}}},
      {"reply code -40000", {Fault::ReplyCode, -40000, {}}},
      {"generic text of 65528 bytes", {Fault::GenericText, 65528, {}}},
      {"garbage in a frame", {Fault::Raw, 0, {0xC0, 0x02, 0x05, 0xC0}}},
  };
  // Each case gets a fresh client that never logs on. Every malformed reply, whatever its kind,
  // ends that connection with loss 3001 after the "sent" message.
  for (const auto& c : cases) {
    Trace t;
    TTXNetClient cl(t);
    ASSERT_TRUE(ConnectOther(cl));
    auto pump = [&](const std::function<bool()>& done) { return PumpOther(cl, done); };
    t.Take();
    server.Next(c.m);
    ASSERT_EQ(cl.Generic("GET Main.Serial"), TTXCommOk);
    EXPECT_TRUE(pump([&] { return t.Ended(); })) << c.what;
    EXPECT_EQ(t.Take(), (Lines{"msg 1 Generic( GET Main.Serial ) sent", "lost 3001"})) << c.what;
  }
  // A text of the longest length that a string holds still arrives.
  LogOn();
  server.Next({Fault::GenericText, 65527, {}});
  Lines l = Run([&] { return client.Generic("GET Main.Serial"); });
  ASSERT_EQ(l.size(), 3u);
  // The last line is "reply " (6 characters) followed by the full text, so all 65527 bytes were
  // delivered.
  EXPECT_EQ(l[2].size(), 6u + 65527u);
}

TEST_F(Conversation, SplitAndMergedFramesReadTheSame) {
  LogOn();
  MultiTTXTransmitPage set;
  for (uint8_t i = 0; i < 2; ++i) set.AddTransmitPage(MakePage(static_cast<uint8_t>(0xC0 + i)));
  Run([&] { return client.WritePageSet(set, 0x500, 0); });
  // With the frames cut into 3-byte pieces, into 1-byte pieces, or merged into one write, a read
  // must give exactly this same trace.
  const Lines expected{"msg 1 Read page set 500 sent", "msg 2 Page set received", "page 2", kOk, "done"};
  server.SetSplit(3);
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x500); }), expected);
  server.SetSplit(1);
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x500); }), expected);
  // Splitting is turned off before frames are merged, so that case tests merging alone.
  server.SetSplit(0);
  server.Next({Fault::MergeFrames, 0, {}});
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x500); }), expected);
}

// A handler that polls its client from inside every notification of a poll
// (as a message box's loop does) against the generator: the inner polls
// deliver nothing, and the conversation's trace is the one that plain polling
// gives, for replies in frames of their own, merged and cut into pieces.
TEST_F(Conversation, PollFromInsideANotificationDeliversNothing) {
  // Every notification passes through In. In records the line, tracks the nesting depth and, while
  // an outer poll is delivering, polls both the generator and the client from inside the
  // notification. If an inner poll ever delivered something, In would run again and deepest would
  // reach 2.
  struct PollingTrace : Trace {
    TTXNetClient* client = nullptr;
    testgen::TTXNetServer* server = nullptr;
    StreamSocketClient* socket = nullptr;
    bool pollInside = false;
    // Set only around the pump's own call to Poll. Polls made from inside In therefore count as
    // inner polls.
    bool outerPoll = false;
    int depth = 0, deepest = 0, inner = 0;
    // Sent unasked once a page set has arrived, while its final reply is due.
    testgen::Bytes extra;
    void In(const std::function<void()>& record) {
      deepest = std::max(deepest, ++depth);
      record();
      // Sends the extra frame once, just after a page set is reported, while the read's final
      // reply is still due.
      if (!extra.empty() && lines.back() == "msg 2 Page set received") {
        server->SendToAll(extra);
        extra.clear();
        // The frame may wait for an acknowledgement in the generator's
        // socket: let it arrive before the inner poll.
        server->Poll();
        // Waits up to 500 ms for the frame to reach the client's socket. This ensures the inner
        // poll really has data available that it must hold back.
        pollfd p{socket->Handle(), POLLIN, 0};
        if (pollInside) ::poll(&p, 1, 500);
      }
      if (pollInside && outerPoll) {
        // Time passes inside, as in a box: the generator sends on meanwhile.
        ++inner;
        server->Poll();
        client->Poll();
      }
      --depth;
    }
    void OnPage(MultiTTXTransmitPage& p) override { In([&] { Trace::OnPage(p); }); }
    void OnDone() override { In([&] { Trace::OnDone(); }); }
    void OnReply(const char* t) override { In([&] { Trace::OnReply(t); }); }
    void OnMessage(int16_t k, const char* t) override { In([&] { Trace::OnMessage(k, t); }); }
    void OnError(int16_t c) override { In([&] { Trace::OnError(c); }); }
    void OnConnectionLost(int16_t c) override { In([&] { Trace::OnConnectionLost(c); }); }
  };
  MultiTTXTransmitPage set;
  for (uint8_t i = 0; i < 3; ++i) set.AddTransmitPage(MakePage(static_cast<uint8_t>(0xC0 + i)));

  // Runs the same script either with inner polls or without them and returns the full trace.
  // deepest and inner report how the nesting behaved.
  auto session = [&](bool pollInside, int* deepest, int* inner) {
    PollingTrace t;
    TTXNetClient cl(t);
    auto* s = new StreamSocketClient(*cl.GetNetClientNotify(), 1);
    t.client = &cl;
    t.server = &server;
    t.socket = s;
    t.pollInside = pollInside;
    EXPECT_EQ(s->Connect("127.0.0.1", server.Port(), 10000).code, 0);
    auto pump = [&](const std::function<bool()>& done) {
      // Bounded to 2000 rounds. The EXPECT after the loop reports a conversation that never
      // reached its end.
      for (int i = 0; i < 2000 && !done(); ++i) {
        t.outerPoll = true;
        cl.Poll();
        t.outerPoll = false;
        server.Poll();
        WaitOnSockets(s);
      }
      EXPECT_TRUE(done());
    };
    auto run = [&](const std::function<TTXCommErrorCode()>& command) {
      EXPECT_EQ(command(), TTXCommOk);
      pump([&] { return t.Ended(); });
    };
    pump([&] { return cl.IsReady() == 1; });
    run([&] { return cl.Logon("operator", "secret"); });
    run([&] { return cl.WritePageSet(set, 0x600, 0); });
    run([&] { return cl.Generic("GROUP Main.Output.Standard"); });
    server.Next({Fault::MergeFrames, 0, {}});
    run([&] { return cl.ReadPageSet(0x600); });
    server.SetSplit(7);
    run([&] { return cl.ReadPageSet(0x600); });
    server.SetSplit(0);
    server.Next({Fault::ReplyCode, 99, {}});
    run([&] { return cl.Generic("GET Main.Serial"); });
    // A frame that the generator sends on while the client is inside a
    // notification belongs after the reply that is being delivered.
    t.extra = {0xC0, 0x30, 0x0B, 0x02, 0x01, 0x12, 0x02, 0x01, 0x01, 0x30, 0x03,
               0x04, 0x01, 0x4C, 0xC0};  // generic reply "L"
    run([&] { return cl.ReadPageSet(0x600); });
    // The extra frame shows up only after the read has ended, as an unasked reply, and nothing
    // more is expected after it.
    pump([&] { return t.lines.back() == "msg 2 Got reply, expecting none !"; });
    server.Next({Fault::CloseMidReply, 0, {}});
    run([&] { return cl.ReadPageSet(0x600); });
    *deepest = t.deepest;
    *inner = t.inner;
    return t.Take();
  };
  int deepest = 0, inner = 0;
  // The plain run gives the reference trace. The nested run must match it exactly, stay at depth
  // 1, and have made more than 10 inner polls, so the check is not passing by chance.
  const Lines plain = session(false, &deepest, &inner);
  ASSERT_EQ(plain.back(), "lost 3003");
  const Lines nested = session(true, &deepest, &inner);
  EXPECT_EQ(nested, plain);
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(inner, 10);
}

TEST_F(Conversation, DelayedReplyWaitsOnTheTickCount) {
  LogOn();
  // The test clock starts at 1000 and moves only through Advance. The 5000-tick delay therefore
  // ends exactly when the total advance reaches 5000, not after 4999.
  plat::TestClock clock(1000);
  server.SetDelay(5000);
  ASSERT_EQ(client.Generic("GET Main.Output.Level"), TTXCommOk);
  // Limits the pump to 20 rounds so it stops while the reply is still held back.
  EXPECT_FALSE(Pump([&] { return trace.Ended(); }, 20));
  clock.Advance(4999);
  EXPECT_FALSE(Pump([&] { return trace.Ended(); }, 20));
  clock.Advance(1);
  EXPECT_TRUE(Pump([&] { return trace.Ended(); }));
  EXPECT_EQ(trace.Take(),
            (Lines{"msg 1 Generic( GET Main.Output.Level ) sent", "msg 2 Generic( 5 )", "reply 5"}));
}

// A logon delay holds the logon's answer alone; what follows is answered at once.
TEST_F(Conversation, LogonDelayHoldsOnlyTheLogonsAnswer) {
  plat::TestClock clock(1000);
  // Only the logon's answer waits 3000 ticks. The generic command that follows is answered without
  // advancing the clock.
  server.SetLogonDelay(3000);
  const auto ended = [&] { return trace.Ended(); };
  ASSERT_EQ(client.Logon("operator", "secret"), TTXCommOk);
  EXPECT_FALSE(Pump(ended, 20));
  clock.Advance(2999);
  EXPECT_FALSE(Pump(ended, 20));
  clock.Advance(1);
  ASSERT_TRUE(Pump(ended));
  trace.Take();
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Output.Level"); }),
            (Lines{"msg 1 Generic( GET Main.Output.Level ) sent", "msg 2 Generic( 5 )", "reply 5"}));
}

TEST_F(Conversation, SilentGeneratorAndAbort) {
  LogOn();
  // The generator never answers this command. A second command is refused as busy while the first
  // is pending.
  server.Next({Fault::Silent, 0, {}});
  ASSERT_EQ(client.Generic("GET Main.Serial"), TTXCommOk);
  EXPECT_FALSE(Pump([&] { return trace.Ended(); }, 20));
  EXPECT_EQ(client.Generic("GET Main.Serial"), TTXCommBusy);
  // Abort reports nothing further and leaves the client not ready. The generator's connection
  // count then drops to 0.
  client.Abort();
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_FALSE(Pump([&] { return trace.lines.size() > 1; }, 20));
  EXPECT_EQ(trace.Take(), Lines{"msg 1 Generic( GET Main.Serial ) sent"});
  EXPECT_TRUE(Pump([&] { return server.Connections() == 0; }));
}

TEST_F(Conversation, GeneratorClosesAnIdleConnection) {
  LogOn();
  // A close while no command is running reports loss code 0, not an error.
  server.DropConnections();
  EXPECT_TRUE(Pump([&] { return !trace.lines.empty(); }));
  EXPECT_EQ(trace.Take(), Lines{"lost 0"});
}

TEST_F(Conversation, UnaskedReplyIsOnlyLogged) {
  LogOn();
  // An unasked reply frame is only logged as a message. The client stays ready, and no error or
  // loss is reported.
  server.SendToAll({0xC0, 0x30, 0x0D, 0x02, 0x01, 0x11, 0x02, 0x01, 0x01, 0x30, 0x05, 0x30, 0x03, 0x02,
                    0x01, 0x00, 0xC0});
  EXPECT_TRUE(Pump([&] { return !trace.lines.empty(); }));
  EXPECT_EQ(trace.Take(), Lines{"msg 2 Got reply, expecting none !"});
  EXPECT_EQ(client.IsReady(), 1);
}

}  // namespace
