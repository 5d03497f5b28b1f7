// Command lines, reply words and row 0 of the serial generator protocol.
#include "ttx/zorvatdialect.h"

#include <cstdio>
#include <cstring>

#include "ttx/ttxcoding.h"
#include "ttx/ttxpacketpage.h"

namespace zorvat {

// The letters stand in the order of kRow0FlagBits, so the index that memchr finds for a letter in
// ParseRow0 selects its control bit, and BuildRow0 writes set bits in this same order.
const char kRow0FlagLetters[6] = {'C', 'N', 'S', 'H', 'U', 'D'};
// Eight characters indexed by the option 0-7; strchr in ParseRow0 takes the first match, so a
// blank at position 39 reads back as option 0.
const char kRow0NationalOptions[9] = " FSCD?I ";

namespace {

// The control bits in the order of their letters: C4, C5, C6, C7, C8, C10.
constexpr uint8_t kRow0FlagBits[6] = {
    TTXPageHeader::kErase,          TTXPageHeader::kNewsflash, TTXPageHeader::kSubtitle,
    TTXPageHeader::kSuppressHeader, TTXPageHeader::kUpdate,    TTXPageHeader::kInhibitDisplay,
};

// At most six letters are packed from here, filling 24-29 before the 0x07 at 30.
constexpr uint16_t kFlagsAt = 24;
constexpr uint16_t kOptionAt = 39;

// Only ASCII letters change, so the suffix comparisons ignore case just for A-Z.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where the text starts in the reply when the reply ends with it, else -1.
long SuffixStart(const char* reply, const char* text) {
  // An empty reply or text gives -1, so neither suffix test matches it.
  if (!reply || !text || !*reply || !*text) return -1;
  size_t r = std::strlen(reply), t = std::strlen(text);
  if (t > r) return -1;
  const char* tail = reply + (r - t);
  for (size_t i = 0; i < t; ++i)
    if (Lower(tail[i]) != Lower(text[i])) return -1;
  // "Write complete" with "complete": r 14, t 8, so the answer is 6, and reply[5] is a blank.
  return static_cast<long>(r - t);
}

}  // namespace

// Page 0x18FF with subpage 0x1A gives "8FF.1a"; the widest result, "FFF.ffff", fits the 16 bytes.
VTEXT FormatPageCommand(const char* keyword, int32_t pageNumber, uint16_t subpage) {
  char number[16];
  if (subpage == 0)
    std::snprintf(number, sizeof number, "%03X", static_cast<unsigned>(pageNumber) & 0xFFFu);
  else
    std::snprintf(number, sizeof number, "%03X.%02x", static_cast<unsigned>(pageNumber) & 0xFFFu,
                  static_cast<unsigned>(subpage));
  // A null keyword counts as empty.
  VTEXT line(keyword ? keyword : "");
  return line.Append(number, std::strlen(number));
}

VTEXT WriteOptionWords(int16_t options) {
  static const char* const kWords[] = {" INC", " INT", " NOS", " DELS", " NOC", " NOR", " RIQF"};
  VTEXT words;
  // Options 0x05 give " INC NOS"; bits 7 and above are never tested.
  for (int bit = 0; bit < 7; ++bit)
    if (options & (1 << bit)) words.Append(kWords[bit], std::strlen(kWords[bit]));
  return words;
}

bool EndsWithWord(const char* reply, const char* word) {
  long at = SuffixStart(reply, word);
  // A match at 0 needs no preceding character; otherwise the character before must be neither
  // letter nor digit.
  return at == 0 || (at > 0 && !IsLetterOrDigit(reply[at - 1]));
}

bool EndsWithText(const char* reply, const char* text) { return SuffixStart(reply, text) >= 0; }

void BuildRow0(TTXPacketPage& page) {
  uint8_t row[kTTXPacketSize];
  std::memset(row, ' ', sizeof row);
  row[9] = 0x03;
  std::memcpy(row + 10, page.PacketData(0) + 10, 13);  // blanks when row 0 is absent
  row[23] = 0x06;
  uint8_t bits = TTXPageHeader::GetControlBits(page.Header());
  uint16_t at = kFlagsAt;
  // A header with only the erase and update bits set gives "CU" at 24-25, leaving 26-29 blank.
  for (int i = 0; i < 6; ++i)
    if (bits & kRow0FlagBits[i]) row[at++] = static_cast<uint8_t>(kRow0FlagLetters[i]);
  row[30] = 0x07;
  row[kOptionAt] =
      static_cast<uint8_t>(kRow0NationalOptions[TTXPageHeader::GetNationalOption(page.Header()) & 7]);
  page.SetPacket(row, 0);
}

int16_t ParseRow0(TTXPacketPage& page) {
  int16_t result = 0;
  uint8_t row[kTTXPacketSize];
  // The row is copied before the header is edited, so the parse reads it as received.
  std::memcpy(row, page.PacketData(0), sizeof row);  // blanks when row 0 is absent
  page.MakeUnique();
  uint8_t* header = page.EditHeader();
  // All control bits are cleared first, so a flag whose letter is missing ends up clear.
  TTXPageHeader::SetControlBits(header, 0);
  uint8_t bits = 0;
  for (uint16_t pos = kFlagsAt; pos < kFlagsAt + 6; ++pos) {
    // Bit 7 carries parity, so only seven bits are compared.
    char c = static_cast<char>(row[pos] & 0x7F);
    if (c == ' ') continue;
    const void* letter = std::memchr(kRow0FlagLetters, c, sizeof kRow0FlagLetters);
    if (letter)
      bits |= kRow0FlagBits[static_cast<const char*>(letter) - kRow0FlagLetters];
    else
      result = 1;
  }
  TTXPageHeader::SetControlBits(header, bits);
  char option = static_cast<char>(row[kOptionAt] & 0x7F);
  // Without this test a NUL would be found as the table's terminator, giving index 8; it counts as
  // an error instead.
  const char* found = option ? std::strchr(kRow0NationalOptions, option) : nullptr;
  if (!found) result = 1;
  TTXPageHeader::SetNationalOption(header, found ? static_cast<uint8_t>(found - kRow0NationalOptions) : 0);
  return result;
}

}  // namespace zorvat
