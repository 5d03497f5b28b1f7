// Whole conversations of the serial client with the test generator over a
// pseudo-terminal: every command kind, the generator's own refusals, and link
// faults in the middle of each kind of command.
#include <memory>
#include <ostream>

#include "platform/tick.h"
#include "tests/zorvat/zorvatconversation.h"
#include "ttx/ttxcoding.h"

namespace {

using namespace zorvat_conversation;
using testgen::SerialFault;

TTXTransmitPage MakePage(char fill) {
  TTXTransmitPage p;
  uint8_t row[40];
  for (auto& b : row) b = static_cast<uint8_t>(fill);
  p.SetPacket(row, 1);
  row[0] = '#';
  p.SetPacket(row, 23);
  return p;
}

// Rows 1 to 25 of a page, with the parity bits that the line adds removed.
std::string Rows(const TTXPacketPage& page) {
  std::string s;
  for (uint16_t r = 1; r < 26; ++r) {
    if (!page.HasPacket(r)) continue;
    s += std::to_string(r) + ":";
    for (int i = 0; i < 40; ++i) s += static_cast<char>(page.PacketData(r)[i] & 0x7F);
  }
  return s;
}

const Lines kWritten = {"msg 4 Row 0 transmitted", "msg 4 Row 1 transmitted", "msg 4 Row 23 transmitted",
                        "msg 2 Write complete"};

class Conversation : public ZorvatConversation {
 protected:
  // Keeps the pages of the next OnPage.
  void KeepPages() {
    trace.onPage = [this](MultiTTXTransmitPage& pages) {
      got = std::make_unique<MultiTTXTransmitPage>();
      got->AppendTransmitCopies(pages);
    };
  }
  Lines WriteSet(int32_t number, std::initializer_list<char> fills) {
    MultiTTXTransmitPage set;
    for (char c : fills) set.Add(MakePage(c));
    return Run([&] { return client.WritePageSet(set, number, 0); });
  }
  std::unique_ptr<MultiTTXTransmitPage> got;
};

TEST_F(Conversation, LogonLogoffAndRefusals) {
  EXPECT_EQ(LogOn(), (Lines{"msg 1 LOGON operator", "msg 2 Logon complete", "done"}));
  EXPECT_EQ(Run([&] { return client.Logoff(); }), (Lines{"msg 1 LOGOFF", "msg 2 Logoff complete", "done"}));
  // Logged off: the generator asks for a logon, which ends a logoff well.
  EXPECT_EQ(Run([&] { return client.Logoff(); }), (Lines{"msg 1 LOGOFF", "msg 2 Please log on", "done"}));
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Serial"); }),
            (Lines{"msg 1 GET Main.Serial", "msg 2 Please log on", "reply Please log on"}));
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x100); }),
            (Lines{"msg 1 READ 100", "msg 2 Please log on", "error 8"}));
  EXPECT_EQ(Run([&] { return client.Logon("operator", "guess"); }),
            (Lines{"msg 1 LOGON operator", "msg 2 Access denied", "error 4"}));
  // Credentials that one text cannot carry are refused before anything is sent.
  std::string user(24, 'u'), password(16, 'p');
  EXPECT_EQ(Run([&] { return client.Logon(user.c_str(), password.c_str()); }), (Lines{"refused 3"}));
  EXPECT_EQ(client.IsReady(), 1);
  EXPECT_EQ(generator.Received(), (Lines{"LOGON operator secret", "LOGOFF", "LOGOFF", "GET Main.Serial", "READ 100",
                                         "LOGON operator guess"}));
  EXPECT_EQ(LogOn().back(), "done");
}

TEST_F(Conversation, GenericCommandsAndTheirReplies) {
  LogOn();
  EXPECT_EQ(Run([&] { return client.Generic("GROUP Main.Output.Standard"); }),
            (Lines{"msg 1 GROUP Main.Output.Standard", "msg 2 d\r\nLine standard\r\nPAL,NTSC\r\nPAL\r\nPAL\r\n",
                   "reply d\r\nLine standard\r\nPAL,NTSC\r\nPAL\r\nPAL\r\n"}));
  EXPECT_EQ(Run([&] { return client.Generic("SET Main.Output.Standard=NTSC"); }),
            (Lines{"msg 1 SET Main.Output.Standard=NTSC", "msg 2 Complete", "reply Complete"}));
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Output.Standard"); }).back(), "reply NTSC");
  EXPECT_EQ(Run([&] { return client.Generic("ITEM Main:2"); }).back(), "reply ");
}

TEST_F(Conversation, APageSetWrittenAndReadBackGivesTheSamePages) {
  LogOn();
  Lines expected = {"msg 1 WRITE 1A0"};
  const char* next[] = {"WRITE 1A0.02", "WRITE 1A0.03", nullptr};
  for (int i = 0; i < 3; ++i) {
    expected.insert(expected.end(), kWritten.begin(), kWritten.end());
    expected.push_back("msg 4 Page 1a0." + std::to_string(i) + " written");
    if (next[i]) expected.push_back(std::string("msg 1 ") + next[i]);
  }
  expected.push_back("done");
  EXPECT_EQ(WriteSet(0x1A0, {'a', 'b', 'c'}), expected);
  ASSERT_TRUE(store.Find(0x1A0));
  EXPECT_EQ(store.Find(0x1A0)->set.Count(), 3);

  KeepPages();
  Lines read = Run([&] { return client.ReadPageSet(0x1A0); });
  Lines sent;
  for (const std::string& l : read)
    if (l.rfind("msg 1", 0) == 0 || l.rfind("msg 2", 0) == 0) sent.push_back(l);
  EXPECT_EQ(sent, (Lines{"msg 1 READ 1A0", "msg 2 Read complete", "msg 1 READ 1A0.01", "msg 2 Read complete",
                         "msg 1 READ 1A0.02", "msg 2 Read complete", "msg 1 READ 1A0.03",
                         "msg 2 Subpage does not exist"}));
  EXPECT_EQ(read.back(), "page 3");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->Count(), 3);
  const char fills[] = {'a', 'b', 'c'};
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Rows(*got->Page(i)), Rows(MakePage(fills[i])));
    EXPECT_EQ(got->Page(i)->PageNumber(), 0x1A0);
    EXPECT_EQ(TTXPageHeader::GetSubcode(got->Page(i)->Header()), i + 1);
  }

  // One page: READ 1A0.01 reads the second subpage, delivered with subcode 2.
  got.reset();
  EXPECT_EQ(Run([&] { return client.ReadPage(0x1A0, 0); }),
            (Lines{"msg 1 READ 1A0.01", "msg 4 Row 0 received", "msg 4 Row 1 received", "msg 4 Row 23 received",
                   "msg 2 Read complete", "page 1"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(Rows(*got->Page(0)), Rows(MakePage('b')));
  EXPECT_EQ(TTXPageHeader::GetSubcode(got->Page(0)->Header()), 2);
}

TEST_F(Conversation, OnePageWithItsControlBitsAndOptions) {
  LogOn();
  TTXTransmitPage page = MakePage('q');
  TTXPageHeader::SetControlBits(page.EditHeader(), TTXPageHeader::kNewsflash | TTXPageHeader::kInhibitDisplay);
  TTXPageHeader::SetNationalOption(page.EditHeader(), 4);
  Lines expected = {"msg 1 WRITE 2B0.01 INC NOC"};
  expected.insert(expected.end(), kWritten.begin(), kWritten.end());
  expected.push_back("msg 4 Page 2b0.0 written");
  expected.push_back("done");
  EXPECT_EQ(Run([&] { return client.WritePage(page, 0x2B0, 0, 0x11); }), expected);
  KeepPages();
  EXPECT_EQ(Run([&] { return client.ReadPageSet(0x2B0); }).back(), "page 1");
  ASSERT_TRUE(got);
  const TTXPacketPage& back = *got->Page(0);
  EXPECT_EQ(Rows(back), Rows(page));
  EXPECT_EQ(TTXPageHeader::GetControlBits(back.Header()), TTXPageHeader::kNewsflash | TTXPageHeader::kInhibitDisplay);
  EXPECT_EQ(TTXPageHeader::GetNationalOption(back.Header()), 4);
  EXPECT_EQ(TTXPageHeader::GetSubcode(back.Header()), 0);  // a set of one
}

TEST_F(Conversation, DeleteIncludeAndExclude) {
  LogOn();
  WriteSet(0x1A0, {'a', 'b', 'c'});
  // Subpage 0 of a delete is the subpage that a write of subpage 0 wrote.
  EXPECT_EQ(Run([&] { return client.DeletePage(0x1A0, 0, false); }),
            (Lines{"msg 1 DELETE 1A0.01 NOR", "msg 2 Delete complete", "done"}));
  EXPECT_EQ(store.Find(0x1A0)->set.Count(), 2);
  EXPECT_EQ(Rows(*store.Find(0x1A0)->set.Page(0)), Rows(MakePage('b')));
  EXPECT_EQ(Run([&] { return client.DeletePage(0x1A0, 4, true); }),
            (Lines{"msg 1 DELETE 1A0.05", "msg 2 Subpage does not exist", "error 11"}));

  EXPECT_EQ(Run([&] { return client.IncludePageSet(0x1A0); }),
            (Lines{"msg 1 INCLUDE 1A0", "msg 2 Page already included", "done"}));
  EXPECT_EQ(Run([&] { return client.ExcludePageSet(0x1A0); }),
            (Lines{"msg 1 EXCLUDE 1A0", "msg 2 Exclude complete", "done"}));
  EXPECT_FALSE(store.Find(0x1A0)->included);
  EXPECT_EQ(Run([&] { return client.ExcludePageSet(0x1A0); }),
            (Lines{"msg 1 EXCLUDE 1A0", "msg 2 Page already excluded", "done"}));
  EXPECT_EQ(Run([&] { return client.IncludePageSet(0x1A0); }).back(), "done");
  EXPECT_TRUE(store.Find(0x1A0)->included);
  EXPECT_EQ(Run([&] { return client.IncludePageSet(0x1B0); }),
            (Lines{"msg 1 INCLUDE 1B0", "msg 2 Page does not exist", "error 9"}));

  EXPECT_EQ(Run([&] { return client.DeletePageSet(0x1A0); }),
            (Lines{"msg 1 DELETE 1A0", "msg 2 Delete complete", "done"}));
  EXPECT_FALSE(store.Find(0x1A0));
  EXPECT_EQ(Run([&] { return client.DeletePageSet(0x1A0); }).back(), "error 11");
}

TEST_F(Conversation, TheGeneratorsOwnRefusals) {
  LogOn();
  WriteSet(0x1A0, {'a', 'b'});
  // A READ answered with success and no page ends the set there.
  KeepPages();
  Lines read = Run([&] {
    generator.ReadWithoutPage();
    return client.ReadPage(0x1A0, -1);
  });
  EXPECT_EQ(read, (Lines{"msg 1 READ 1A0", "msg 2 Read complete", "error 2"}));
  // The first READ brings a page, the second success none: one page.
  Lines set = Run([&] { return client.ReadPageSet(0x1A0); });
  EXPECT_EQ(set.back(), "page 2");
  got.reset();
  set = Run([&] {
    EXPECT_EQ(client.ReadPageSet(0x1A0), 0);
    EXPECT_TRUE(Pump([&] { return generator.Received().back() == "READ 1A0"; }));
    generator.ReadWithoutPage();
    return TTXCommOk;
  });
  EXPECT_EQ(set.back(), "page 1");
  ASSERT_TRUE(got);
  EXPECT_EQ(Rows(*got->Page(0)), Rows(MakePage('a')));

  // A command answered with an error text is not carried out.
  generator.AnswerWith("Delete incomplete");
  EXPECT_EQ(Run([&] { return client.DeletePageSet(0x1A0); }),
            (Lines{"msg 1 DELETE 1A0", "msg 2 Delete incomplete", "error 11"}));
  EXPECT_TRUE(store.Find(0x1A0));
  generator.AnswerWith("Write incomplete");
  TTXTransmitPage page = MakePage('z');
  Lines refused = {"msg 1 WRITE 1A0.01"};
  refused.insert(refused.end(), kWritten.begin(), kWritten.end() - 1);
  refused.push_back("msg 2 Write incomplete");
  refused.push_back("error 7");
  EXPECT_EQ(Run([&] { return client.WritePage(page, 0x1A0, 0, 0); }), refused);
  // A WRITE line answered with a text instead of its ACK: no row goes out.
  generator.Link().TakeLog();
  generator.RefuseWith("Generator busy");
  EXPECT_EQ(Run([&] { return client.WritePage(page, 0x1A0, 0, 0); }),
            (Lines{"msg 1 WRITE 1A0.01", "msg 2 Generator busy", "error 7"}));
  for (const std::string& l : generator.Link().Log()) EXPECT_EQ(l.find("got row"), std::string::npos) << l;
  EXPECT_EQ(Rows(*store.Find(0x1A0)->set.Page(0)), Rows(MakePage('a')));
  EXPECT_EQ(LogOn().back(), "done");
}

}  // namespace

namespace {

using testgen::SerialMisbehaviour;

// Link faults of the generator in the middle of each kind of command. Armed
// before the command, a fault hits the generator's first packet or reply of
// it (the answer of a generic command, the ACK of its line); armed once the
// line has arrived, the next one (row 0 of a write, row 1 of a page read, the
// answer to a write).
enum class Kind { Generic, Write, Read };

struct FaultCase {
  const char* name;
  Kind kind;
  bool afterLine;
  SerialMisbehaviour fault;
  uint32_t advance;  // ms on the test clock once the line is quiet
  Lines trace;
};

const Lines kWriteDone = {"msg 4 Row 0 transmitted", "msg 4 Row 1 transmitted", "msg 4 Row 23 transmitted",
                          "msg 2 Write complete", "msg 4 Page 1a0.0 written", "done"};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const FaultCase kFaultCases[] = {
    {"GenericAnswerWithAFlippedBit", Kind::Generic, false, {SerialFault::FlipBit, 0, 12, 0}, 0,
     {"msg 1 GET Main.Serial", "warning 2003", "msg 2 0815", "reply 0815"}},
    {"GenericLineAckGarbled", Kind::Generic, false, {SerialFault::GarbleReply}, 0,
     {"msg 1 GET Main.Serial", "warning 2002", "msg 2 0815", "reply 0815"}},
    {"GenericGeneratorSilent", Kind::Generic, false, {SerialFault::Silent}, 8001,
     {"msg 1 GET Main.Serial", "error 12"}},
    {"WriteRowNakedOnce", Kind::Write, true, {SerialFault::NakNext, 1}, 0,
     Join({"msg 1 WRITE 1A0.01"}, kWriteDone)},
    {"WriteRowNakedElevenTimes", Kind::Write, true, {SerialFault::NakNext, 11}, 0,
     {"msg 1 WRITE 1A0.01", "error 1001"}},
    {"WriteRowNeverAcknowledged", Kind::Write, true, {SerialFault::WithholdAck}, 8001,
     {"msg 1 WRITE 1A0.01", "error 12"}},
    {"WriteAnswerWithABadChecksum", Kind::Write, true, {SerialFault::BreakChecksum}, 0,
     {"msg 1 WRITE 1A0.01", "msg 4 Row 0 transmitted", "msg 4 Row 1 transmitted", "msg 4 Row 23 transmitted",
      "warning 2003", "msg 2 Write complete", "msg 4 Page 1a0.0 written", "done"}},
    {"ReadRowWithAFlippedBit", Kind::Read, true, {SerialFault::FlipBit, 0, 20, 3}, 0,
     {"msg 1 READ 1A0", "msg 4 Row 0 received", "warning 2003", "msg 4 Row 1 received", "msg 4 Row 23 received",
      "msg 2 Read complete", "page 1"}},
    {"ReadRowCutShort", Kind::Read, true, {SerialFault::StopAfter, 20}, 1001,
     {"msg 1 READ 1A0", "msg 4 Row 0 received", "warning 2001", "msg 4 Row 1 received", "msg 4 Row 23 received",
      "msg 2 Read complete", "page 1"}},
    {"ReadGeneratorSilentBetweenRows", Kind::Read, true, {SerialFault::Silent}, 8001,
     {"msg 1 READ 1A0", "msg 4 Row 0 received", "error 12"}},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class LinkFault : public Conversation, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinkFault, EndsInItsWarningOrFailureWithTheClientReady) {
  const FaultCase& c = GetParam();
  plat::TestClock clock(5000);
  LogOn();
  if (c.kind == Kind::Read) WriteSet(0x1A0, {'a'});
  if (!c.afterLine) generator.Next(c.fault);
  TTXTransmitPage page = MakePage('a');
  const char* line = "GET Main.Serial";
  TTXCommErrorCode r = TTXCommOk;
  if (c.kind == Kind::Generic) r = client.Generic(line);
  if (c.kind == Kind::Write) r = client.WritePage(page, 0x1A0, 0, 0), line = "WRITE 1A0.01";
  if (c.kind == Kind::Read) r = client.ReadPage(0x1A0, -1), line = "READ 1A0";
  ASSERT_EQ(r, TTXCommOk);
  if (c.afterLine) {
    size_t before = generator.Link().Log().size();
    ASSERT_TRUE(Pump([&] {
      const auto& log = generator.Link().Log();
      for (size_t i = before; i < log.size(); ++i)
        if (log[i] == std::string("got text ") + line) return true;
      return false;
    }));
    generator.Next(c.fault);
  }
  if (c.advance) {
    Settle();
    EXPECT_FALSE(trace.Ended());
    clock.Advance(c.advance - 1);
    Settle();
    EXPECT_FALSE(trace.Ended()) << "not before its time";
    clock.Advance(1);
  }
  EXPECT_TRUE(Pump([&] { return trace.Ended(); }));
  EXPECT_EQ(trace.Take(), c.trace);
  EXPECT_EQ(client.IsReady(), 1);
  if (c.fault.fault != SerialFault::Silent) {
    EXPECT_EQ(Run([&] { return client.Generic("GET Main.Output.Level"); }).back(), "reply 5");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, LinkFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// Packets in pieces, as a slow line delivers them, make no difference.
TEST_F(Conversation, PacketsInPiecesReadAsWhole) {
  LogOn();
  WriteSet(0x1A0, {'a'});
  generator.Next({SerialFault::Pieces, 7, 0, 0, 3});
  EXPECT_EQ(Run([&] { return client.Generic("GET Main.Serial"); }),
            (Lines{"msg 1 GET Main.Serial", "msg 2 0815", "reply 0815"}));
  Lines read = Run([&] {
    TTXCommErrorCode r = client.ReadPage(0x1A0, -1);
    generator.Next({SerialFault::Pieces, 5, 0, 0, 2});
    return r;
  });
  EXPECT_EQ(read, (Lines{"msg 1 READ 1A0", "msg 4 Row 0 received", "msg 4 Row 1 received", "msg 4 Row 23 received",
                         "msg 2 Read complete", "page 1"}));
  bool pieces = false;
  for (const std::string& l : generator.Link().Log()) pieces |= l.find("in pieces") != std::string::npos;
  EXPECT_TRUE(pieces);
}

}  // namespace

namespace {

// The generator goes away. While idle: the next command's line cannot be
// written; the command is taken all the same and ended at the next poll by
// the loss, told there once. While a command awaits its answer: the owner's
// hang-up check tells the client, and the command ends with the loss instead
// of its time-out. Either way every later command is refused at once, and
// nothing waits out 8 s.
class GeneratorGoingAway : public Conversation, public ::testing::WithParamInterface<bool> {};

TEST_P(GeneratorGoingAway, EndsTheSessionAndEveryCommandIsRefusedAtOnce) {
  const bool awaiting = GetParam();
  ASSERT_EQ(LogOn().back(), "done");
  plat::TestClock clock(1000);

  Lines expected;
  if (awaiting) {
    ASSERT_EQ(client.Generic("GET Main.Serial"), 0);
    client.Poll();
    generator.HangUp();
    ASSERT_TRUE(port.HungUp());
    client.LineGone();
    expected = {"msg 1 GET Main.Serial", "lost 1000"};
  } else {
    generator.HangUp();
    EXPECT_EQ(client.Generic("GET Main.Serial"), 0);
    EXPECT_TRUE(trace.lines.empty());
    client.Poll();
    expected = {"lost 1000"};
  }
  EXPECT_EQ(trace.Take(), expected);
  EXPECT_EQ(client.IsReady(), 0);
  EXPECT_EQ(client.Logoff(), 1000);
  EXPECT_EQ(client.ReadPage(0x100, 0), 1000);
  clock.Advance(8001);
  client.Poll();
  EXPECT_TRUE(trace.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Serial, GeneratorGoingAway, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
  return std::string(i.param ? "WhileACommandAwaitsItsAnswer" : "WhileIdle");
});

}  // namespace
