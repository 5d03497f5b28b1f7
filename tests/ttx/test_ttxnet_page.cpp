// Pages in TTX/Net objects: what the page bindings write, what they read
// back, and the broken page parts they refuse.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ttx/test_ttxnet_util.h"
#include "ttx/ttxnetpage.h"

namespace {

using namespace ttxnet_test;

// Registers the plain page bindings under type numbers of their own.
struct PageGenerator : IO_ObjectGenerator {
  // The page collector gets its type by assignment in the constructor body before it is
  // registered; the other two get theirs through their constructors.
  IO_TTXPacketPage_NS_::IObjCollector page;
  IO_TTXTransmitPage_NS_::IObjCollector transmit{21};
  IO_MultiTTXTransmitPage_NS_::IObjCollector set{22};
  PageGenerator() {
    page.type = 20;
    Register(page);
    Register(transmit);
    Register(set);
  }
};

Bytes Row(uint8_t fill) { return Bytes(40, fill); }

// ASSERT is allowed here because the helper returns void. A failure ends only this helper, and the
// calling test goes on.
void Put(TTXPacketPage& p, uint16_t row, Bytes data) { ASSERT_TRUE(p.SetPacket(data.data(), row)); }

// Eight 0x15 bytes, the header a new page starts with (see NewPageIsEmptyPage100).
const Bytes kBlankHeader(8, 0x15);

// A page part as the layout describes it, built by hand.
Bytes PagePart(std::vector<Bytes> packets, uint8_t magazine = 1, const Bytes& header = kBlankHeader,
               uint16_t mode = 1) {
  // The defaults match a new page: magazine 1, blank header and mode 1.
  return Seq({Int(magazine), Oct(header), Int(mode), SeqOf(packets)});
}
Bytes Packet(int64_t row, const Bytes& data) { return Seq({Int(row), Oct(data)}); }

TEST(TTXNetPage, EmptyPageGoesOutWithAnEmptyRepeat) {
  TTXPacketPage page;
  IO_TTXPacketPage_NS_::OObj out;
  out.type = 20;
  // Point makes the output object encode this page. The frame is written out byte by byte, so the
  // check does not rest on the builder.
  out.Point(&page);
  const Bytes expected = {0xC0, 0x30, 0x1C, 0x02, 0x01, 0x14, 0x02, 0x01, 0x01, 0x30, 0x14, 0x30,
                          0x12, 0x02, 0x01, 0x01, 0x04, 0x08, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15,
                          0x15, 0x15, 0x02, 0x01, 0x01, 0x30, 0x00, 0xC0};
  EXPECT_EQ(Hex(EncodeFrame(out)), Hex(expected));

  PageGenerator gen;
  // Dropping the first and last byte removes the frame delimiters; nothing in between is escaped.
  std::unique_ptr<IO_InputObject> in(Decode(gen, Bytes(expected.begin() + 1, expected.end() - 1)));
  auto* back = dynamic_cast<TTXPacketPage*>(in.get());
  ASSERT_NE(back, nullptr);
  // A page without packets leaves the iterator invalid from the start.
  SeqPacketIterator it(back);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(back->PageNumber(), 0x100);
}

TEST(TTXNetPage, PacketsGoInTransmissionOrderAndComeBack) {
  TTXTransmitPage page;
  page.SetMagazine(3);
  // TTXRow8Bit goes out as mode 2, while the stripped default goes out as mode 1.
  page.SetRowCodingMode(TTXRow8Bit);
  Bytes ext = Row(0x41);
  ext[0] = 0x15;  // designation code 0
  // The packets are set out of order, 27 first. The expected encoding lists them as 0, 1, 24, 27,
  // in transmission order.
  Put(page, 27, ext);
  Put(page, 24, Row(0x24));
  Put(page, 0, Row(0x20));
  Put(page, 1, Row(0x01));
  page.param1 = 7;
  page.param2 = -2;
  page.flag = 1;
  // Flag 1 and value 9 go out in one word, 19, and param2 -2 goes out as 0xFFFFFFFE.
  page.value = 9;

  IO_TTXTransmitPage_NS_::OObj out(21);
  out.Point(&page);
  Bytes expected = Frame(Obj(21, {PagePart({Packet(0, Row(0x20)), Packet(1, Row(0x01)),
                                            Packet(24, Row(0x24)), Packet(27, ext)},
                                           3, kBlankHeader, 2),
                                  Seq({Int(7), Int(0xFFFFFFFEu), Int(19)})}));
  Bytes got = EncodeFrame(out);
  EXPECT_EQ(Hex(got), Hex(expected));
  // The encoder asks twice: a second encoding sees the same packets.
  EXPECT_EQ(Hex(EncodeFrame(out)), Hex(got));

  PageGenerator gen;
  // The decode skips the frame's first and last byte, its delimiters.
  std::unique_ptr<IO_InputObject> in(Decode(gen, Bytes(got.begin() + 1, got.end() - 1)));
  auto* back = dynamic_cast<TTXTransmitPage*>(in.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Magazine(), 3);
  EXPECT_EQ(back->RowCodingMode(), TTXRow8Bit);
  for (uint16_t r : {0, 1, 24}) EXPECT_TRUE(back->HasPacket(r)) << r;
  EXPECT_FALSE(back->HasPacket(2));
  // Packet 27 comes back under designation code 0, which ext's first byte 0x15 carries.
  ASSERT_TRUE(back->HasPacket(27, 0));
  EXPECT_EQ(Bytes(back->PacketData(27, 0), back->PacketData(27, 0) + 40), ext);
  EXPECT_EQ(Bytes(back->PacketData(24), back->PacketData(24) + 40), Row(0x24));
  EXPECT_EQ(back->param1, 7);
  EXPECT_EQ(back->param2, -2);
  EXPECT_EQ(back->flag, 1);
  EXPECT_EQ(back->value, 9);
}

TEST(TTXNetPage, FlagAndValueShareOneWord) {
  struct Case {
    uint16_t flag, value, word, flagBack, valueBack;
  } cases[] = {{5, 3, 7, 1, 3}, {0, 0x8001, 2, 0, 1}, {0, 0, 0, 0, 0}, {1, 0x7FFF, 0xFFFF, 1, 0x7FFF}};
  // The cases fit a word made of the value shifted up one bit with the flag's low bit below it,
  // cut to 16 bits. So 5 and 3 give 7 and read back as 1 and 3, and value 0x8001 gives 2 and reads
  // back as 1.
  for (const auto& c : cases) {
    EXPECT_EQ(TTXNetTransmitWord(c.flag, c.value), c.word);
    TTXTransmitPage p;
    IO_TTXTransmitPage_NS_::IPart in;
    in.Point(&p);
    // The word is fed straight to the part binding, and the page splits it into flag and value.
    in.SetUInt(IO_PartId{2, 3, nullptr}, c.word);
    EXPECT_EQ(p.flag, c.flagBack);
    EXPECT_EQ(p.value, c.valueBack);
  }
  // Any ULong tag but 1 is the second parameter.
  TTXTransmitPage p;
  IO_TTXTransmitPage_NS_::IPart in;
  in.Point(&p);
  // Tag 9 is set first and tag 1 after it, so each must land in its own field rather than the last
  // write winning.
  in.SetULong(IO_PartId{0, 9, nullptr}, 44);
  in.SetULong(IO_PartId{0, 1, nullptr}, 11);
  EXPECT_EQ(p.param1, 11);
  EXPECT_EQ(p.param2, 44);
}

TEST(TTXNetPage, PageSetKeepsOrderAndParameters) {
  MultiTTXTransmitPage set;
  set.param1 = 1;
  set.param2 = 2;
  set.param3 = -3;
  // 0x7FFFFFFF is the largest positive 32-bit value and goes out unchanged, while param3 -3 goes
  // out as 0xFFFFFFFD.
  set.param4 = 0x7FFFFFFF;
  for (uint8_t i = 0; i < 3; ++i) {
    TTXTransmitPage p;
    Put(p, 5, Row(static_cast<uint8_t>(0x30 + i)));
    p.param1 = i;
    ASSERT_TRUE(set.AddTransmitPage(p));
  }
  IO_MultiTTXTransmitPage_NS_::OObj out(22);
  out.Point(&set);
  Bytes got = EncodeFrame(out);
  std::vector<Bytes> subs;
  // Each subpage has its one row and the fields param1 i, param2 at its default -1, and a zero
  // word.
  for (uint8_t i = 0; i < 3; ++i)
    subs.push_back(Seq({PagePart({Packet(5, Row(static_cast<uint8_t>(0x30 + i)))}),
                        Seq({Int(i), Int(0xFFFFFFFFu), Int(0)})}));
  Bytes expected = Frame(Obj(22, {Seq({Int(1), Int(2), Int(0xFFFFFFFDu), Int(0x7FFFFFFF), SeqOf(subs)})}));
  EXPECT_EQ(Hex(got), Hex(expected));

  PageGenerator gen;
  std::unique_ptr<IO_InputObject> in(Decode(gen, Bytes(got.begin() + 1, got.end() - 1)));
  auto* back = dynamic_cast<MultiTTXTransmitPage*>(in.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Count(), 3);
  EXPECT_EQ(back->param3, -3);
  EXPECT_EQ(back->param4, 0x7FFFFFFF);
  // The subpages come back in the order they were added.
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->TransmitPage(i)->param1, i);
    EXPECT_EQ(back->TransmitPage(i)->PacketData(5)[0], 0x30 + i);
  }
}

TEST(TTXNetPage, BrokenPagePartsAreRefused) {
  Bytes ext = Row(0x41);
  ext[0] = 0x15;
  struct Case {
    const char* what;
    Bytes part;
  } cases[] = {
      {"row beyond 28", PagePart({Packet(29, Row(0x41))})},
      {"row 65535", PagePart({Packet(0xFFFF, Row(0x41))})},
      {"header of 7 bytes", PagePart({}, 1, Bytes(7, 0x15))},
      {"packet of 39 bytes", PagePart({Packet(3, Bytes(39, 0x41))})},
      {"packet without its row", PagePart({Seq({Oct(Row(0x41))})})},
      // The row of one packet group must not carry over to the next.
      {"second packet without its row", PagePart({Packet(2, Row(0x41)), Seq({Oct(Row(0x42))})})},
  };
  for (const auto& c : cases) {
    // A fresh generator for each case, so a refusal in one case cannot carry into the next.
    PageGenerator gen;
    std::unique_ptr<IO_InputObject> in(Decode(gen, Obj(20, {c.part})));
    EXPECT_EQ(in, nullptr) << c.what;
    // The same fault inside a subpage of a set spoils the set.
    std::unique_ptr<IO_InputObject> set(
        Decode(gen, Obj(22, {Seq({Int(1), Int(2), Int(3), Int(4),
                                  SeqOf({Seq({PagePart({Packet(1, Row(0x20))}), Seq({})}),
                                         Seq({c.part, Seq({})})})})})));
    // The first subpage is sound, so the set is refused only because of the faulty second one.
    EXPECT_EQ(set, nullptr) << c.what;
  }
  // Longer octets are taken up to their size; an extension packet whose
  // designation code does not decode is dropped without spoiling the page.
  Bytes bad = Row(0x41);
  bad[0] = 0x01;  // two bits away from every code
  PageGenerator gen;
  std::unique_ptr<IO_InputObject> in(Decode(
      gen, Obj(20, {PagePart({Packet(3, Bytes(41, 0x43)), Packet(26, bad), Packet(27, ext)}, 1,
                             Bytes(9, 0x15))})));
  auto* page = dynamic_cast<TTXPacketPage*>(in.get());
  ASSERT_NE(page, nullptr);
  // The 41-byte packet and the 9-byte header were taken up to their size. Packet 26 with the bad
  // code was dropped, and 27/0 was kept.
  EXPECT_TRUE(page->HasPacket(3));
  EXPECT_TRUE(page->HasPacket(27, 0));
  for (uint16_t d = 0; d < 16; ++d) EXPECT_FALSE(page->HasPacket(26, d));
  // A fresh object after a refused one is read normally.
  std::unique_ptr<IO_InputObject> again(Decode(gen, Obj(20, {PagePart({Packet(29, Row(0))})})));
  EXPECT_EQ(again, nullptr);
  std::unique_ptr<IO_InputObject> good(Decode(gen, Obj(20, {PagePart({Packet(7, Row(0x47))})})));
  ASSERT_NE(good, nullptr);
}

}  // namespace
