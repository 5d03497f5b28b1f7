// Wording of the serial generator protocol: page numbers in command lines,
// option words, reply words with and without a word boundary, and row 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ttx/ttxcoding.h"
#include "ttx/ttxpacketpage.h"
#include "ttx/zorvatdialect.h"

namespace {

using namespace zorvat;

// The page is written as three uppercase hex digits taken from its low 12 bits, so 0x12345 gives
// "345" and -1 gives "FFF". The subpage follows a dot in lowercase hex with at least two digits
// and is left out when it is 0. A null keyword leaves only the number.
TEST(ZorvatDialect, PageCommandsCutThePageNumberAndWriteTheSubpageInHex) {
  struct Case {
    const char* keyword;
    int32_t page;
    uint16_t subpage;
    const char* line;
  } cases[] = {
      {"WRITE ", 0x1A0, 1, "WRITE 1A0.01"},
      {"WRITE ", 0x1A0, 0, "WRITE 1A0"},
      {"WRITE ", 0x1A0, 10, "WRITE 1A0.0a"},
      {"READ ", 0x8FF, 1, "READ 8FF.01"},
      {"INCLUDE ", 0x123, 0, "INCLUDE 123"},
      {"DELETE ", 0x1A0, 3, "DELETE 1A0.03"},
      {"READ ", 0x0A5, 0x1ff, "READ 0A5.1ff"},
      {"READ ", 0x7, 0, "READ 007"},
      // Only the low 12 bits travel, whatever the caller gave.
      {"READ ", 0x12345, 0, "READ 345"},
      {"READ ", -1, 0xFFFF, "READ FFF.ffff"},
      {nullptr, 0x100, 0, "100"},
  };
  // Each expected line is streamed as the failure message, so a failing case names itself.
  for (const Case& c : cases)
    EXPECT_STREQ(FormatPageCommand(c.keyword, c.page, c.subpage).Text(), c.line) << c.line;
}

// Each set bit adds a blank and its word, from bit 0 (INC) up to bit 6 (RIQF), so 0x41 gives " INC
// RIQF".
TEST(ZorvatDialect, OptionWordsFollowTheBitOrder) {
  EXPECT_STREQ(WriteOptionWords(0).Text(), "");
  EXPECT_STREQ(WriteOptionWords(0x08).Text(), " DELS");
  EXPECT_STREQ(WriteOptionWords(0x41).Text(), " INC RIQF");
  EXPECT_STREQ(WriteOptionWords(0x7F).Text(), " INC INT NOS DELS NOC NOR RIQF");
  // Bits above 0x40 have no word.
  EXPECT_STREQ(WriteOptionWords(static_cast<int16_t>(0xFF80)).Text(), "");
}

// Both checks ignore case. EndsWithWord also needs the start of the reply, or a character that is
// neither letter nor digit, before the match: "incomplete" fails on 'n', "Step2complete" on '2',
// and "Subpage" on 'b'.
TEST(ZorvatDialect, ReplyWordsNeedAWordBoundary) {
  struct Case {
    const char* reply;
    const char* word;
    bool word_match;  // EndsWithWord
    bool text_match;  // EndsWithText
  } cases[] = {
      {"Write complete", "complete", true, true},
      {"COMPLETE", "complete", true, true},
      {"cOmPlEtE", "complete", true, true},
      {"Logon: complete", "complete", true, true},
      {"Write incomplete", "complete", false, true},
      {"Step2complete", "complete", false, true},
      {"complete.", "complete", false, false},
      {"complete ", "complete", false, false},
      {"", "complete", false, false},
      {"plete", "complete", false, false},
      {"Page already included", "page already included", true, true},
      {"Subpage does not exist", "page does not exist", false, true},
      {"Page does not exist", "page does not exist", true, true},
      {"PLEASE LOG ON", "please log on", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndsWithWord(c.reply, c.word), c.word_match) << '"' << c.reply << '"';
    EXPECT_EQ(EndsWithText(c.reply, c.word), c.text_match) << '"' << c.reply << '"';
  }
  // A null reply and an empty word both count as no match.
  EXPECT_FALSE(EndsWithWord(nullptr, "complete"));
  EXPECT_FALSE(EndsWithWord("complete", ""));
}

// Copies packet 0 into a string of kTTXPacketSize bytes, so control bytes inside the row show up
// in the comparison.
std::string Row(const TTXPacketPage& page) {
  return std::string(reinterpret_cast<const char*>(page.PacketData(0)), kTTXPacketSize);
}

// Row 0 is laid out as nine blanks, 0x03, thirteen text positions, 0x06, the flag letters at
// positions 24-29, 0x07, eight blanks and the national option letter at 39. Erase and update give
// "CU    ", and option 2 gives 'S'.
TEST(ZorvatDialect, Row0CarriesTheControlBitsAndTheNationalOption) {
  TTXPacketPage page;
  uint8_t* h = page.EditHeader();
  TTXPageHeader::SetControlBits(h, TTXPageHeader::kErase | TTXPageHeader::kUpdate);
  TTXPageHeader::SetNationalOption(h, 2);
  // BuildRow0 must give page its own body, or the copy would gain the new row 0.
  TTXPacketPage other(page);  // shares the body until row 0 is written
  BuildRow0(page);
  EXPECT_FALSE(other.HasPacket(0));
  std::string expected = std::string(9, ' ') + '\x03' + std::string(13, ' ') + '\x06' + "CU    " +
                         '\x07' + std::string(8, ' ') + "S";
  EXPECT_EQ(Row(page), expected);

  // The bits and the option come back, and a blank among the flags is no fault.
  TTXPageHeader::SetControlBits(page.EditHeader(), 0xFF);
  TTXPageHeader::SetNationalOption(page.EditHeader(), 7);
  EXPECT_EQ(ParseRow0(page), 0);
  EXPECT_EQ(TTXPageHeader::GetControlBits(page.Header()), TTXPageHeader::kErase | TTXPageHeader::kUpdate);
  EXPECT_EQ(TTXPageHeader::GetNationalOption(page.Header()), 2);
}

// Positions 10-22 keep the page's own characters instead of blanks, while the flags and the option
// letter are rewritten from the header.
TEST(ZorvatDialect, Row0KeepsTheTextOfTheOwnRow0) {
  TTXPacketPage page;
  uint8_t own[kTTXPacketSize];
  // 'a' + i % 26 puts 'k' at position 10, so the kept slice "klmnopqrstuvw" is easy to recognise.
  for (int i = 0; i < 40; ++i) own[i] = static_cast<uint8_t>('a' + i % 26);
  page.SetPacket(own, 0);
  TTXPageHeader::SetControlBits(page.EditHeader(), 0x7F);  // C9 is not shown
  TTXPageHeader::SetNationalOption(page.EditHeader(), 5);
  BuildRow0(page);
  std::string expected = std::string(9, ' ') + '\x03' + "klmnopqrstuvw" + '\x06' + "CNSHUD" + '\x07' +
                         std::string(8, ' ') + "?";
  EXPECT_EQ(Row(page), expected);
}

// Letters count in any order. An unknown or lowercase letter, or an unknown option byte, makes the
// result 1, yet the letters that were read still set their bits: "CX" gives 0x01.
TEST(ZorvatDialect, ParseRow0ChecksTheFlagsAndTheOption) {
  struct Case {
    const char* flags;  // positions 24-29
    char option;        // position 39
    uint8_t bits;
    uint8_t national;
    int16_t result;
  } cases[] = {
      {"CNSHUD", ' ', 0x5F, 0, 0},
      {"DUHSNC", 'I', 0x5F, 6, 0},
      {"      ", ' ', 0x00, 0, 0},
      {"C U  D", 'F', 0x51, 1, 0},
      // Bit 7 (parity as received) is ignored.
      {"\xC3\xD5    ", '\xD3', 0x11, 2, 0},
      {"CX    ", 'S', 0x01, 2, 1},
      {"c     ", ' ', 0x00, 0, 1},
      {"C     ", 'Z', 0x01, 0, 1},
      {"C     ", '\0', 0x01, 0, 1},
  };
  // Each case builds a blank row with only the flag and option positions filled.
  for (const Case& c : cases) {
    uint8_t row[kTTXPacketSize];
    std::memset(row, ' ', sizeof row);
    std::memcpy(row + 24, c.flags, 6);
    row[39] = static_cast<uint8_t>(c.option);
    TTXPacketPage page;
    page.SetPacket(row, 0);
    // C9 and C11 are not carried: they are cleared.
    TTXPageHeader::SetControlBits(page.EditHeader(), TTXPageHeader::kInterruptedSequence |
                                                          TTXPageHeader::kMagazineSerial);
    TTXPageHeader::SetNationalOption(page.EditHeader(), 3);
    TTXPacketPage shared(page);
    EXPECT_EQ(ParseRow0(page), c.result) << c.flags;
    EXPECT_EQ(TTXPageHeader::GetControlBits(page.Header()), c.bits) << c.flags;
    EXPECT_EQ(TTXPageHeader::GetNationalOption(page.Header()), c.national) << c.flags;
    EXPECT_EQ(TTXPageHeader::GetNationalOption(shared.Header()), 3) << "the page was made private";
  }
  // A page without row 0 parses to 0 and is not given one.
  TTXPacketPage without;
  EXPECT_EQ(ParseRow0(without), 0);
  EXPECT_FALSE(without.HasPacket(0));
}

}  // namespace
