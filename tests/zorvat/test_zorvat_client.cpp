// The serial client over a scripted line: the lines each operation sends, the
// reply words of every hook, and the whole notification trace of each kind of
// command, its refusals, its time-outs and notifications that re-enter it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "tests/zorvat/clienttrace.h"
#include "tests/zorvat/scriptedline.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/pendrixzorvatprotocol.h"
#include "ttx/quorvanezorvatprotocol.h"
#include "ttx/ttxcoding.h"
#include "ttx/zorvatdialect.h"

namespace {

using conversation::Lines;
using namespace zorvat_test;

// Row data of a page the generator sends: row 0 as the dialect writes it for
// the given control bits and national option, and text rows.
Bytes Row0(uint8_t bits, uint8_t option) {
  TTXPacketPage p;
  TTXPageHeader::SetControlBits(p.EditHeader(), bits);
  TTXPageHeader::SetNationalOption(p.EditHeader(), option);
  zorvat::BuildRow0(p);
  return Bytes(p.PacketData(0), p.PacketData(0) + 40);
}

Bytes Text(char fill) { return Bytes(40, static_cast<uint8_t>(fill)); }

// A page of row 0 and row 1, as the generator sends it under our ACKs: the
// replies to the READ line (ACK, row 0) and to our ACK of row 0 (row 1, last).
std::vector<Bytes> PageReplies(char fill, uint8_t bits = 0, uint8_t option = 0) {
  return {Ack() + RowPacket(false, 0, Row0(bits, option).data()), RowPacket(true, 1, Text(fill).data())};
}

TTXTransmitPage MakePage(char fill) {
  TTXTransmitPage p;
  p.SetPacket(Text(fill).data(), 1);
  p.SetPacket(Text(fill).data(), 2);
  return p;
}

class ZorvatClientTest : public ::testing::Test {
 protected:
  void SetUp() override { client.AttachPort(line); }

  // Polls until the client has read everything the line holds.
  void Pump() {
    for (int i = 0; i < 10000; ++i) {
      client.Poll();
      if (line.input.empty()) break;
    }
  }

  // Starts a command with the given replies scripted and runs it to its end.
  Lines Run(std::vector<Bytes> replies, const std::function<TTXCommErrorCode()>& command) {
    for (auto& r : replies) line.script.push_back(r);
    TTXCommErrorCode r = command();
    if (r != TTXCommOk) return {"refused " + std::to_string(r)};
    Pump();
    return trace.Take();
  }

  // The line acknowledged and answered at once.
  std::vector<Bytes> Answer(const std::string& text) { return {Ack() + TextPacket(text)}; }

  Trace trace;
  ScriptedLine line;
  QuorvaneZorvatProtocol client{trace};
};

TEST_F(ZorvatClientTest, EveryOperationSendsItsLine) {
  TTXTransmitPage page = MakePage('a');
  MultiTTXTransmitPage set;
  set.Add(page);
  PendrixZorvatProtocol plain(trace);
  ScriptedLine plainLine;
  plain.AttachPort(plainLine);
  struct Case {
    std::function<TTXCommErrorCode()> command;
    const char* line;
    ScriptedLine* on;
    ZorvatClient* who;
  } cases[] = {
      {[&] { return client.WritePage(page, 0x1A0, 0, 0); }, "WRITE 1A0.01", &line, &client},
      {[&] { return client.WritePage(page, 0x1A0, 0, 0x08); }, "WRITE 1A0 DELS", &line, &client},
      {[&] { return client.WritePage(page, 0x1A0, 0, 0x41); }, "WRITE 1A0.01 INC RIQF", &line, &client},
      {[&] { return client.WritePage(page, 0x1A0, 4, 0x7F); }, "WRITE 1A0 INC INT NOS DELS NOC NOR RIQF", &line, &client},
      {[&] { return client.WritePage(page, 0x123A0, 9, 0); }, "WRITE 3A0.0a", &line, &client},
      {[&] { return client.WritePageSet(set, 0x1A0, 0x20); }, "WRITE 1A0 NOR", &line, &client},
      {[&] { return client.ReadPage(0x8FF, 0); }, "READ 8FF.01", &line, &client},
      {[&] { return client.ReadPageSet(0x8FF); }, "READ 8FF", &line, &client},
      {[&] { return client.IncludePageSet(0x123); }, "INCLUDE 123", &line, &client},
      {[&] { return client.ExcludePageSet(0x123); }, "EXCLUDE 123", &line, &client},
      // Subpage s of a delete is the subpage s that read and write address.
      {[&] { return client.DeletePage(0x1A0, 2, false); }, "DELETE 1A0.03 NOR", &line, &client},
      {[&] { return client.DeletePage(0x1A0, 2, true); }, "DELETE 1A0.03", &line, &client},
      {[&] { return client.DeletePage(0x1A0, 0, true); }, "DELETE 1A0.01", &line, &client},
      {[&] { return client.DeletePageSet(0x1A0); }, "DELETE 1A0", &line, &client},
      {[&] { return client.Logon("operator", "secret"); }, "LOGON operator secret", &line, &client},
      {[&] { return client.Logoff(); }, "LOGOFF", &line, &client},
      {[&] { return client.Generic("SET Main.Output.Level=3"); }, "SET Main.Output.Level=3", &line, &client},
      {[&] { return client.Generic(nullptr); }, "", &line, &client},
      // The first dialect has no option words.
      {[&] { return plain.WritePage(page, 0x1A0, 0, 0x41); }, "WRITE 1A0.01", &plainLine, &plain},
      {[&] { return plain.WritePage(page, 0x1A0, 0, 0x08); }, "WRITE 1A0", &plainLine, &plain},
      {[&] { return plain.DeletePage(0x1A0, 2, false); }, "DELETE 1A0.03", &plainLine, &plain},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.command(), TTXCommOk) << c.line;
    EXPECT_EQ(c.on->TakeWire(), Lines{std::string("TEXT ") + c.line});
    std::string logged = c.line;
    if (logged.rfind("LOGON ", 0) == 0) logged = "LOGON operator";  // never the password
    EXPECT_EQ(trace.Take(), Lines{"msg 1 " + logged});
    EXPECT_EQ(c.who->IsReady(), 0);
    c.who->Abort();
    EXPECT_EQ(c.who->IsReady(), 1);
  }
}

TEST_F(ZorvatClientTest, HooksWordTheLinesOfASet) {
  VTEXT l;
  struct Case {
    uint16_t counter;
    const char* line;
  } cases[] = {{0, "WRITE 1A0"}, {1, "WRITE 1A0.02"}, {9, "WRITE 1A0.0a"}};
  for (const Case& c : cases) {
    EXPECT_EQ(client.FormatWrite(l, 0x1A0, c.counter, true, 0), 0);
    EXPECT_STREQ(l.Text(), c.line);
  }
  // The hook itself passes its subpage on; the client adds the 1.
  EXPECT_EQ(client.FormatDeletePage(l, 0x1A0, 3, false), 0);
  EXPECT_STREQ(l.Text(), "DELETE 1A0.03 NOR");
  EXPECT_EQ(client.FormatDeletePage(l, 0x1A0, 3, true), 0);
  EXPECT_STREQ(l.Text(), "DELETE 1A0.03");
  EXPECT_EQ(client.FormatRead(l, 0x1A0, 0), 0);
  EXPECT_STREQ(l.Text(), "READ 1A0");
  EXPECT_EQ(client.FormatLogon(l, "op", nullptr), 0);
  EXPECT_STREQ(l.Text(), "LOGON op ");
}

TEST_F(ZorvatClientTest, ResultHooksAcceptTheirWordsOnly) {
  using Hook = TTXCommErrorCode (ZorvatClient::*)(const char*);
  struct Case {
    Hook hook;
    const char* reply;
    TTXCommErrorCode code;
  } cases[] = {
      {&ZorvatClient::LogonResult, "Logon complete", 0},
      {&ZorvatClient::LogonResult, "LOGON COMPLETE", 0},
      {&ZorvatClient::LogonResult, "Logon incomplete", 4},
      {&ZorvatClient::LogonResult, "Please log on", 4},
      {&ZorvatClient::LogoffResult, "Logoff Complete", 0},
      {&ZorvatClient::LogoffResult, "please LOG on", 0},
      {&ZorvatClient::LogoffResult, "Access denied", 5},
      {&ZorvatClient::WriteResult, "Write cOmPlEtE", 0},
      {&ZorvatClient::WriteResult, "complete", 0},
      {&ZorvatClient::WriteResult, "Write complete.", 7},
      {&ZorvatClient::WriteResult, "Write incomplete", 7},
      {&ZorvatClient::WriteResult, "", 7},
      {&ZorvatClient::ReadResult, "Read complete", 0},
      {&ZorvatClient::ReadResult, "Page does not exist", 8},
      {&ZorvatClient::IncludeResult, "Include complete", 0},
      {&ZorvatClient::IncludeResult, "Page already included", 0},
      {&ZorvatClient::IncludeResult, "Page already excluded", 9},
      {&ZorvatClient::ExcludeResult, "Page already excluded", 0},
      {&ZorvatClient::ExcludeResult, "Exclude complete", 0},
      {&ZorvatClient::ExcludeResult, "Page does not exist", 10},
      {&ZorvatClient::DeleteResult, "Delete complete", 0},
      {&ZorvatClient::DeleteResult, "Subpage does not exist", 11},
      {&ZorvatClient::IsNotLoggedOn, "Please log on", 0},
      {&ZorvatClient::IsNotLoggedOn, "Complete", 6},
  };
  for (const Case& c : cases) EXPECT_EQ((client.*c.hook)(c.reply), c.code) << c.reply;
  EXPECT_TRUE(client.IsEndOfPageSet("Page does not exist"));
  EXPECT_TRUE(client.IsEndOfPageSet("Subpage does not exist"));
  EXPECT_TRUE(client.IsEndOfPageSet("PAGE DOES NOT EXIST"));
  EXPECT_FALSE(client.IsEndOfPageSet("Page does not exist."));
  EXPECT_FALSE(client.IsEndOfPageSet(""));
  EXPECT_EQ(client.NotSupported(), 3);
}

TEST_F(ZorvatClientTest, RefusedCommandsSendAndNotifyNothing) {
  MultiTTXTransmitPage empty;
  std::string longName(30, 'u');
  EXPECT_EQ(client.BeginTransaction(), 3);
  EXPECT_EQ(client.CancelTransaction(), 3);
  EXPECT_EQ(client.CommitTransaction(), 3);
  EXPECT_EQ(client.WritePageSet(empty, 0x100, 0), 2);
  EXPECT_EQ(client.DeletePage(0x100, -1, true), 2);  // would name the whole set
  // A line that one text packet cannot carry: a long logon, a byte above 0x7F.
  EXPECT_EQ(client.Logon(longName.c_str(), "a-long-password"), 3);
  EXPECT_EQ(client.Generic("SET Main.Output.Level=\xE9"), 3);
  EXPECT_TRUE(line.wire.empty());
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(client.IsReady(), 1);

  Trace other;
  QuorvaneZorvatProtocol unattached(other);
  EXPECT_EQ(unattached.Logoff(), 1000);
  EXPECT_EQ(unattached.ReadPage(0x100, 0), 1000);
  EXPECT_TRUE(other.lines.empty());
  EXPECT_EQ(unattached.IsReady(), 1);
}

// Every command of the client, each answering what it answers.
using Command = std::function<TTXCommErrorCode(ZorvatClient&)>;
std::vector<std::pair<std::string, Command>> AllCommands(TTXTransmitPage& page, MultiTTXTransmitPage& set) {
  return {{"Logon", [](ZorvatClient& c) { return c.Logon("operator", "secret"); }},
          {"Logoff", [](ZorvatClient& c) { return c.Logoff(); }},
          {"Generic", [](ZorvatClient& c) { return c.Generic("GET Main"); }},
          {"WritePage", [&](ZorvatClient& c) { return c.WritePage(page, 0x100, 0, 0); }},
          {"WritePageSet", [&](ZorvatClient& c) { return c.WritePageSet(set, 0x100, 0); }},
          {"ReadPage", [](ZorvatClient& c) { return c.ReadPage(0x100, 0); }},
          {"ReadPageSet", [](ZorvatClient& c) { return c.ReadPageSet(0x100); }},
          {"DeletePage", [](ZorvatClient& c) { return c.DeletePage(0x100, 0, true); }},
          {"DeletePageSet", [](ZorvatClient& c) { return c.DeletePageSet(0x100); }},
          {"IncludePageSet", [](ZorvatClient& c) { return c.IncludePageSet(0x100); }},
          {"ExcludePageSet", [](ZorvatClient& c) { return c.ExcludePageSet(0x100); }}};
}

// A line whose far end has gone takes nothing. The command that finds this
// out is taken, not logged as sent, and ended by the loss at the next poll,
// told there once with its code, whatever the caller makes of the command's
// result; it is not passed off as sent and timed out 8 s later. Every command
// after the report is refused with 1000 at once.
TEST_F(ZorvatClientTest, ACommandThatFindsThePortLostEndsWithTheLossToldOnce) {
  plat::TestClock clock(1000);
  TTXTransmitPage page = MakePage('a');
  MultiTTXTransmitPage set;
  set.Add(page);
  const auto commands = AllCommands(page, set);
  for (const auto& [name, command] : commands) {
    QuorvaneZorvatProtocol c(trace);
    ScriptedLine l;
    c.AttachPort(l);
    l.writable = 0;
    EXPECT_EQ(command(c), 0) << name;
    EXPECT_EQ(l.TakeWire(), Lines{"LOST"}) << name;
    EXPECT_EQ(c.IsReady(), 0) << name;
    EXPECT_TRUE(trace.lines.empty()) << name;
    // Before the report: one command at a time still.
    EXPECT_EQ(c.Generic("GET Main"), 1) << name;
    c.Poll();
    EXPECT_EQ(trace.Take(), Lines{"lost 1000"}) << name;
    // The port would take bytes again: nothing goes to it any more.
    l.writable = -1;
    for (const auto& [other, later] : commands) EXPECT_EQ(later(c), 1000) << name << ", " << other;
    EXPECT_TRUE(l.wire.empty()) << name;
    clock.Advance(8001);
    c.Poll();
    EXPECT_TRUE(trace.lines.empty()) << name;
    EXPECT_EQ(c.IsReady(), 0) << name;
  }
}

// The port fails a write the client makes from inside its poll: the ACK of an
// answer, the rows of a page that the generator is ready for, the ACK of a
// row read. The command ends with the loss (1000) alone, not with an error
// on top of it, and nothing follows once its time-out would have run out. A
// command that the answer's receiver starts on the lost port is taken and
// ended by the same single report.
TEST_F(ZorvatClientTest, ThePortFailingInsideAPollEndsTheCommandWithTheLoss) {
  plat::TestClock clock(1000);
  TTXTransmitPage page = MakePage('a');
  struct Case {
    const char* what;
    std::vector<Bytes> replies;
    std::function<TTXCommErrorCode(ZorvatClient&)> command;
    Lines trace;
    const char* fromReply = nullptr;  // a line sent from inside the reply
  };
  const Case cases[] = {
      {"ACK of the answer", Answer("0815"), [](ZorvatClient& c) { return c.Generic("GET Main.Serial"); },
       {"msg 1 GET Main.Serial", "msg 2 0815", "reply 0815", "lost 1000"}},
      {"ACK of the answer, a line sent from its reply", Answer("0815"),
       [](ZorvatClient& c) { return c.Generic("GET Main.Serial"); },
       {"msg 1 GET Main.Serial", "msg 2 0815", "reply 0815", "lost 1000"}, "GET Main.Level"},
      {"rows of a page", {Ack()}, [&](ZorvatClient& c) { return c.WritePage(page, 0x100, 0, 0); },
       {"msg 1 WRITE 100.01", "lost 1000"}},
      {"ACK of a row read", {PageReplies('a')[0]}, [](ZorvatClient& c) { return c.ReadPageSet(0x100); },
       {"msg 1 READ 100", "lost 1000"}},
  };
  for (const Case& k : cases) {
    Trace t;
    QuorvaneZorvatProtocol c(t);
    ScriptedLine l;
    c.AttachPort(l);
    for (const Bytes& r : k.replies) l.script.push_back(r);
    l.writable = 43;  // the command line, then nothing
    TTXCommErrorCode next = -1;
    if (k.fromReply)
      t.inside = [&](const std::string& line) {
        if (line.rfind("reply ", 0) == 0) next = c.Generic(k.fromReply);
      };
    ASSERT_EQ(k.command(c), 0) << k.what;
    for (int i = 0; i < 100 && !l.input.empty(); ++i) c.Poll();
    EXPECT_EQ(t.Take(), k.trace) << k.what;
    EXPECT_EQ(next, k.fromReply ? 0 : -1) << k.what;
    EXPECT_EQ(c.IsReady(), 0) << k.what;
    clock.Advance(8001);
    c.Poll();
    EXPECT_TRUE(t.lines.empty()) << k.what;
    EXPECT_EQ(c.Generic("GET Main"), 1000) << k.what;
    EXPECT_TRUE(t.lines.empty()) << k.what;
  }
}

// The owner finds the line hung up while a command awaits its answer: the
// command ends with the loss at once, told once, instead of its time-out.
TEST_F(ZorvatClientTest, TheLineFoundGoneEndsTheCommandAwaitingItsAnswer) {
  plat::TestClock clock(1000);
  line.script.push_back(Ack());
  ASSERT_EQ(client.Generic("GET Main"), 0);
  Pump();
  client.LineGone();
  EXPECT_EQ(trace.Take(), (Lines{"msg 1 GET Main", "lost 1000"}));
  EXPECT_EQ(client.IsReady(), 0);
  client.LineGone();
  clock.Advance(8001);
  client.Poll();
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(client.Logon("operator", "secret"), 1000);
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(line.TakeWire(), (Lines{"TEXT GET Main"}));

  // A port attached afresh is used again, and its own loss is told in turn,
  // once, whether its line is found gone or it fails a write; and so on for
  // every port attached after it.
  for (bool writeFails : {false, true, false}) {
    ScriptedLine other;
    client.AttachPort(other);
    EXPECT_EQ(client.IsReady(), 1) << writeFails;
    other.script.push_back(Ack() + TextPacket("Logon complete"));
    ASSERT_EQ(client.Logon("operator", "secret"), 0);
    for (int i = 0; i < 100 && !other.input.empty(); ++i) client.Poll();
    EXPECT_EQ(trace.Take(), (Lines{"msg 1 LOGON operator", "msg 2 Logon complete", "done"})) << writeFails;
    if (writeFails) {
      other.writable = 0;
      ASSERT_EQ(client.Generic("GET Main"), 0);
    } else {
      other.script.push_back(Ack());
      ASSERT_EQ(client.Generic("GET Main"), 0);
      for (int i = 0; i < 100 && !other.input.empty(); ++i) client.Poll();
      client.LineGone();
    }
    client.Poll();
    client.LineGone();
    EXPECT_EQ(trace.Take(), writeFails ? Lines{"lost 1000"} : (Lines{"msg 1 GET Main", "lost 1000"})) << writeFails;
    EXPECT_EQ(client.IsReady(), 0) << writeFails;
    EXPECT_EQ(client.Generic("GET Main"), 1000) << writeFails;
    clock.Advance(8001);
    client.Poll();
    EXPECT_TRUE(trace.lines.empty()) << writeFails;
  }
}

TEST_F(ZorvatClientTest, ASecondCommandIsBusyUntilTheFirstIsAnswered) {
  line.script.push_back(Ack());
  ASSERT_EQ(client.Generic("GET Main.Serial"), 0);
  Pump();  // the line is acknowledged: the layer is idle, the command is not
  EXPECT_EQ(client.IsReady(), 0);
  TTXTransmitPage page = MakePage('a');
  EXPECT_EQ(client.Logoff(), 1);
  EXPECT_EQ(client.WritePage(page, 0x100, 0, 0), 1);
  EXPECT_EQ(client.ReadPageSet(0x100), 1);
  EXPECT_EQ(client.DeletePage(0x100, 0, true), 1);
  EXPECT_EQ(client.Generic("GET Main"), 1);
  EXPECT_EQ(line.TakeWire(), (Lines{"TEXT GET Main.Serial"}));
  // The answer completes the first command, which kept its operation.
  line.Feed(TextPacket("0815"));
  Pump();
  EXPECT_EQ(trace.Take(), (Lines{"msg 1 GET Main.Serial", "msg 2 0815", "reply 0815"}));
  EXPECT_EQ(line.TakeWire(), (Lines{"ACK"}));
  EXPECT_EQ(client.IsReady(), 1);
}

TEST_F(ZorvatClientTest, LogonLogoffAndGenericCommands) {
  EXPECT_EQ(Run(Answer("Logon complete"), [&] { return client.Logon("operator", "secret"); }),
            (Lines{"msg 1 LOGON operator", "msg 2 Logon complete", "done"}));
  EXPECT_EQ(line.TakeWire(), (Lines{"TEXT LOGON operator secret", "ACK"}));
  EXPECT_EQ(Run(Answer("Access denied"), [&] { return client.Logon("operator", "guess"); }),
            (Lines{"msg 1 LOGON operator", "msg 2 Access denied", "error 4"}));
  EXPECT_EQ(Run(Answer("Please log on"), [&] { return client.Logoff(); }),
            (Lines{"msg 1 LOGOFF", "msg 2 Please log on", "done"}));
  EXPECT_EQ(Run(Answer("Complete"), [&] { return client.Generic("SET Main.Output.Level=3"); }),
            (Lines{"msg 1 SET Main.Output.Level=3", "msg 2 Complete", "reply Complete"}));
  EXPECT_EQ(Run(Answer("Page already included"), [&] { return client.IncludePageSet(0x100); }),
            (Lines{"msg 1 INCLUDE 100", "msg 2 Page already included", "done"}));
  EXPECT_EQ(Run(Answer("Page does not exist"), [&] { return client.ExcludePageSet(0x100); }),
            (Lines{"msg 1 EXCLUDE 100", "msg 2 Page does not exist", "error 10"}));
  EXPECT_EQ(Run(Answer("Delete incomplete"), [&] { return client.DeletePageSet(0x100); }),
            (Lines{"msg 1 DELETE 100", "msg 2 Delete incomplete", "error 11"}));
  EXPECT_EQ(client.IsReady(), 1);
}

TEST_F(ZorvatClientTest, APageSetIsWrittenPageByPageEachOnce) {
  MultiTTXTransmitPage set;
  for (char c : {'a', 'b', 'c'}) set.Add(MakePage(c));
  // Each WRITE line: ACK; rows 0, 1, 2 each ACKed; then the answer line.
  std::vector<Bytes> replies;
  for (int i = 0; i < 3; ++i)
    for (const Bytes& b : {Ack(), Ack(), Ack(), Ack() + TextPacket("Write complete"), Bytes{}}) replies.push_back(b);
  Lines expected;
  Lines wire;
  const char* lines[] = {"WRITE 100", "WRITE 100.02", "WRITE 100.03"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back(std::string("msg 1 ") + lines[i]);
    for (const char* r : {"msg 4 Row 0 transmitted", "msg 4 Row 1 transmitted", "msg 4 Row 2 transmitted"})
      expected.push_back(r);
    expected.push_back("msg 2 Write complete");
    expected.push_back("msg 4 Page 100." + std::to_string(i) + " written");
    for (const char* w : {"ROW 0", "ROW 1", "LAST 2", "ACK"}) wire.push_back(w);
    wire.insert(wire.end() - 4, std::string("TEXT ") + lines[i]);
  }
  expected.push_back("done");
  EXPECT_EQ(Run(replies, [&] { return client.WritePageSet(set, 0x100, 0); }), expected);
  EXPECT_EQ(line.TakeWire(), wire);
  // The caller's pages were not changed by the row 0 sent with them.
  EXPECT_FALSE(set.Page(0)->HasPacket(0));
}

TEST_F(ZorvatClientTest, AWriteAnsweredWithATextEndsWithTheWriteError) {
  TTXTransmitPage page = MakePage('a');
  // The generator answers the line itself with a text instead of an ACK.
  EXPECT_EQ(Run({TextPacket("Write incomplete")}, [&] { return client.WritePage(page, 0x100, 0, 0); }),
            (Lines{"msg 1 WRITE 100.01", "msg 2 Write incomplete", "error 7"}));
  EXPECT_EQ(line.TakeWire(), (Lines{"TEXT WRITE 100.01", "ACK"}));
}

std::unique_ptr<MultiTTXTransmitPage> Keep(MultiTTXTransmitPage& pages) {
  auto kept = std::make_unique<MultiTTXTransmitPage>();
  kept->AppendTransmitCopies(pages);
  return kept;
}

TEST_F(ZorvatClientTest, ReadingOnePage) {
  std::unique_ptr<MultiTTXTransmitPage> got;
  trace.onPage = [&](MultiTTXTransmitPage& pages) { got = Keep(pages); };
  std::vector<Bytes> replies = PageReplies('x', TTXPageHeader::kErase | TTXPageHeader::kUpdate, 2);
  replies.push_back(TextPacket("Read complete"));
  EXPECT_EQ(Run(replies, [&] { return client.ReadPage(0x1A0, 0); }),
            (Lines{"msg 1 READ 1A0.01", "msg 4 Row 0 received", "msg 4 Row 1 received", "msg 2 Read complete",
                   "page 1"}));
  EXPECT_EQ(line.TakeWire(), (Lines{"TEXT READ 1A0.01", "ACK", "ACK", "ACK"}));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->Count(), 1);
  const TTXPacketPage& page = *got->Page(0);
  EXPECT_EQ(page.PageNumber(), 0x1A0);
  EXPECT_EQ(TTXPageHeader::GetSubcode(page.Header()), 2);
  EXPECT_EQ(TTXPageHeader::GetControlBits(page.Header()), TTXPageHeader::kErase | TTXPageHeader::kUpdate);
  EXPECT_EQ(TTXPageHeader::GetNationalOption(page.Header()), 2);
  EXPECT_EQ(page.PacketData(1)[0] & 0x7F, 'x');
  EXPECT_EQ(got->param1, -1);
  EXPECT_EQ(client.IsReady(), 1);

  // Success without a page ends with 2.
  EXPECT_EQ(Run(Answer("Read complete"), [&] { return client.ReadPage(0x1A0, 0); }).back(), "error 2");
  EXPECT_EQ(Run(Answer("Page does not exist"), [&] { return client.ReadPage(0x1A0, 0); }).back(), "error 8");
}

// A command started from the answer of the one before goes out without a
// flush when nothing can be waiting; after a loop of the owner's has polled
// the client from inside the notification, its input is flushed first.
TEST_F(ZorvatClientTest, ANestedPollMakesTheNextSendFlushItsInput) {
  for (bool nested : {false, true}) {
    Trace chained;
    QuorvaneZorvatProtocol c(chained);
    ScriptedLine l;
    c.AttachPort(l);
    int second = -1;
    chained.inside = [&](const std::string& line) {
      if (line.rfind("reply ", 0) != 0 || second >= 0) return;
      if (nested) c.Poll();
      int before = l.inputFlushes;
      ASSERT_EQ(c.Generic("GET B"), 0);
      second = l.inputFlushes - before;
    };
    // One reply per token sent: GET A, its answer's ACK (none), GET B.
    l.script = {Ack() + TextPacket("A"), {}, Ack() + TextPacket("B")};
    ASSERT_EQ(c.Generic("GET A"), 0);
    for (int i = 0; i < 100 && !chained.Ended(); ++i) c.Poll();
    for (int i = 0; i < 100 && chained.lines.back() != "reply B"; ++i) c.Poll();
    EXPECT_EQ(second, nested ? 1 : 0) << "nested " << nested;
    EXPECT_EQ(chained.lines, (Lines{"msg 1 GET A", "msg 2 A", "reply A", "msg 1 GET B", "msg 2 B", "reply B"}));
    EXPECT_EQ(l.TakeWire(), (Lines{"TEXT GET A", "ACK", "TEXT GET B", "ACK"}));
  }
}

// The reply time-out is reported from the client's own poll, after the
// layer's: a loop that polls from inside that notification gets nothing,
// though an answer waits on the line.
TEST_F(ZorvatClientTest, APollFromInsideTheTimeOutDeliversNothing) {
  plat::TestClock clock(1000);
  Trace nesting;
  QuorvaneZorvatProtocol c(nesting);
  ScriptedLine l;
  c.AttachPort(l);
  l.script.push_back(Ack());
  ASSERT_EQ(c.Generic("GET A"), 0);
  c.Poll();
  size_t inside = 0;
  nesting.inside = [&](const std::string& line) {
    if (line.rfind("error ", 0) != 0) return;
    l.Feed(TextPacket("late"));
    c.Poll();
    inside = nesting.lines.size();
  };
  clock.Advance(8001);
  c.Poll();
  EXPECT_EQ(nesting.lines, (Lines{"msg 1 GET A", "error 12"}));
  EXPECT_EQ(inside, 2u);
  EXPECT_FALSE(l.input.empty());
}

TEST_F(ZorvatClientTest, ABadRow0WarnsOnceThePageIsHeld) {
  std::unique_ptr<MultiTTXTransmitPage> got;
  // The warning's message box polls the client for longer than the reply
  // time-out: those polls deliver nothing, though the answer line is already
  // waiting, and the answer is not taken for lost afterwards.
  plat::TestClock clock;
  bool nestedQuiet = false;
  Bytes row0 = Row0(0, 0);
  row0[26] = 'X';
  std::vector<Bytes> replies = {Ack() + RowPacket(false, 0, row0.data()), RowPacket(true, 1, Text('x').data()),
                                TextPacket("Read complete")};
  Trace box;
  QuorvaneZorvatProtocol boxed(box);
  ScriptedLine boxLine;
  boxed.AttachPort(boxLine);
  box.onPage = [&](MultiTTXTransmitPage& pages) { got = Keep(pages); };
  box.inside = [&](const std::string& line) {
    if (line.rfind("warning ", 0) != 0) return;
    size_t before = box.lines.size();
    clock.Advance(9000);
    boxed.Poll();
    nestedQuiet = box.lines.size() == before && !boxLine.input.empty();
  };
  for (auto& r : replies) boxLine.script.push_back(r);
  ASSERT_EQ(boxed.ReadPage(0x1A0, 4), 0);
  for (int i = 0; i < 100; ++i) boxed.Poll();
  EXPECT_EQ(box.Take(), (Lines{"msg 1 READ 1A0.05", "msg 4 Row 0 received", "msg 4 Row 1 received", "warning 2000",
                               "msg 2 Read complete", "page 1"}));
  EXPECT_TRUE(nestedQuiet);
  ASSERT_TRUE(got);
  EXPECT_EQ(TTXPageHeader::GetSubcode(got->Page(0)->Header()), 6);
  EXPECT_EQ(boxed.IsReady(), 1);
}

TEST_F(ZorvatClientTest, ReadingAPageSet) {
  std::unique_ptr<MultiTTXTransmitPage> got;
  trace.onPage = [&](MultiTTXTransmitPage& pages) { got = Keep(pages); };
  std::vector<Bytes> replies;
  for (char c : {'a', 'b', 'c'}) {
    for (Bytes& b : PageReplies(c)) replies.push_back(b);
    replies.push_back(TextPacket("Read complete"));
    replies.push_back(Bytes{});  // our ACK of the answer
  }
  replies.push_back(Ack() + TextPacket("Subpage does not exist"));
  Lines trail = Run(replies, [&] { return client.ReadPageSet(0x1A0); });
  Lines sent;
  for (const std::string& l : trail)
    if (l.rfind("msg 1 ", 0) == 0) sent.push_back(l);
  EXPECT_EQ(sent, (Lines{"msg 1 READ 1A0", "msg 1 READ 1A0.01", "msg 1 READ 1A0.02", "msg 1 READ 1A0.03"}));
  EXPECT_EQ(trail.back(), "page 3");
  EXPECT_EQ(std::count(trail.begin(), trail.end(), "page 3"), 1);
  ASSERT_TRUE(got);
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TTXPageHeader::GetSubcode(got->Page(i)->Header()), i + 1);
    EXPECT_EQ(got->Page(i)->PageNumber(), 0x1A0);
    EXPECT_EQ(got->Page(i)->PacketData(1)[0] & 0x7F, 'a' + i);
  }

  // The end-of-set reply to the first READ: nothing read, 8.
  EXPECT_EQ(Run(Answer("Page does not exist"), [&] { return client.ReadPageSet(0x1A0); }),
            (Lines{"msg 1 READ 1A0", "msg 2 Page does not exist", "error 8"}));
  // Another refusal after pages: they are dropped, the read fails.
  replies = PageReplies('a');
  replies.push_back(TextPacket("Read complete"));
  replies.push_back(Bytes{});
  replies.push_back(Ack() + TextPacket("Line fault"));
  EXPECT_EQ(Run(replies, [&] { return client.ReadPageSet(0x1A0); }).back(), "error 8");
  // Success without a page ends the set there: with the pages so far, or 2.
  got.reset();
  replies = PageReplies('a');
  replies.push_back(TextPacket("Read complete"));
  replies.push_back(Bytes{});
  replies.push_back(Ack() + TextPacket("Read complete"));
  EXPECT_EQ(Run(replies, [&] { return client.ReadPageSet(0x1A0); }).back(), "page 1");
  ASSERT_TRUE(got);
  EXPECT_EQ(TTXPageHeader::GetSubcode(got->Page(0)->Header()), 0);
  EXPECT_EQ(Run(Answer("Read complete"), [&] { return client.ReadPageSet(0x1A0); }),
            (Lines{"msg 1 READ 1A0", "msg 2 Read complete", "error 2"}));
}

TEST_F(ZorvatClientTest, ASilentGeneratorEndsTheCommandAfterEightSeconds) {
  plat::TestClock clock(1000);
  // Silent after the line's ACK.
  line.script.push_back(Ack());
  ASSERT_EQ(client.Generic("GET Main"), 0);
  Pump();
  clock.Advance(5000);
  line.Feed({0x20});  // a byte that means nothing still shows the generator is there
  client.Poll();
  clock.Advance(8000);
  client.Poll();
  EXPECT_EQ(client.IsReady(), 0);
  clock.Advance(1);
  client.Poll();
  EXPECT_EQ(trace.Take(), (Lines{"msg 1 GET Main", "error 12"}));
  EXPECT_EQ(client.IsReady(), 1);

  // Silent between the rows of a page being read.
  line.TakeWire();
  line.script.push_back(PageReplies('a')[0]);
  ASSERT_EQ(client.ReadPage(0x100, 0), 0);
  Pump();
  clock.Advance(8000);
  client.Poll();
  EXPECT_EQ(client.IsReady(), 0);
  clock.Advance(1);
  client.Poll();
  EXPECT_EQ(trace.Take(), (Lines{"msg 1 READ 100.01", "msg 4 Row 0 received", "error 12"}));
  // Ready at once, and the layer with it.
  EXPECT_EQ(Run(Answer("Logoff complete"), [&] { return client.Logoff(); }).back(), "done");
}

TEST_F(ZorvatClientTest, AbortStopsAPageComingInAndLeavesTheClientReady) {
  client.Abort();  // idle: changes nothing
  EXPECT_EQ(client.IsReady(), 1);
  EXPECT_TRUE(line.wire.empty());
  line.script.push_back(PageReplies('a')[0]);
  ASSERT_EQ(client.ReadPage(0x100, 0), 0);
  Pump();
  client.Abort();
  EXPECT_EQ(client.IsReady(), 1);
  // The rest of the page finds no command: no outcome is notified for it.
  line.Feed(RowPacket(true, 1, Text('a').data()));
  Pump();
  Lines lines = trace.Take();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("error", 0) == 0 || l.rfind("page", 0) == 0; }),
            0);
  EXPECT_EQ(Run(Answer("Logoff complete"), [&] { return client.Logoff(); }),
            (Lines{"msg 1 LOGOFF", "msg 2 Logoff complete", "done"}));
}

TEST_F(ZorvatClientTest, OutcomesComeWithTheClientReady) {
  // Each outcome's receiver starts the next command from inside it.
  std::vector<TTXCommErrorCode> started;
  Trace chain;
  QuorvaneZorvatProtocol c(chain);
  ScriptedLine l;
  c.AttachPort(l);
  int steps = 0;
  chain.inside = [&](const std::string& line) {
    if (line != "done" && line.rfind("reply ", 0) != 0) return;
    if (++steps < 3) started.push_back(steps == 1 ? c.Logoff() : c.Generic("GET Main"));
  };
  for (const Bytes& b : {Ack() + TextPacket("Complete"), Bytes{}, Ack() + TextPacket("Logoff complete"), Bytes{},
                         Ack() + TextPacket("x")})
    l.script.push_back(b);
  ASSERT_EQ(c.Generic("SET Main.Output.Level=3"), 0);
  for (int i = 0; i < 100; ++i) c.Poll();
  EXPECT_EQ(started, (std::vector<TTXCommErrorCode>{0, 0}));
  EXPECT_EQ(chain.Take(), (Lines{"msg 1 SET Main.Output.Level=3", "msg 2 Complete", "reply Complete", "msg 1 LOGOFF",
                                 "msg 2 Logoff complete", "done", "msg 1 GET Main", "msg 2 x", "reply x"}));
}

TEST_F(ZorvatClientTest, PagesAndFailuresWithoutACommand) {
  TTXPacketPage page;
  page.SetPageNumber(0x1A0);
  TTXPageHeader::SetSubcode(page.EditHeader(), 3);
  client.PageReceived(page);
  client.Failed(1002);
  EXPECT_EQ(trace.Take(), (Lines{"msg 16 Unexpected page received: 1a0.3", "msg 16 Syncronisation error"}));
  EXPECT_TRUE(line.wire.empty()) << "no page is acknowledged that nobody asked for";
  // While a command runs, a failure of the layer ends it.
  line.script.push_back(Ack());
  ASSERT_EQ(client.Logoff(), 0);
  Pump();
  client.Failed(1001);
  client.Warning(2003);
  EXPECT_EQ(trace.Take(), (Lines{"msg 1 LOGOFF", "error 1001", "warning 2003"}));
  EXPECT_EQ(client.IsReady(), 1);
}

}  // namespace
