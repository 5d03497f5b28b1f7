// The wording of the serial generator protocol, shared by its two dialect
// classes: command lines, the reply words that mean success, and row 0 of a
// page as it travels over the serial line. Pure functions over texts and pages.
#pragma once

#include <cstdint>

#include "foundation/vtext.h"

class TTXPacketPage;

namespace zorvat {

// keyword + the low 12 bits of the page number in upper-case hexadecimal
// (three digits) + "." and the subpage number in lower-case hexadecimal (at
// least two digits) when it is not 0: ("READ ", 0x8FF, 1) gives "READ 8FF.01".
VTEXT FormatPageCommand(const char* keyword, int32_t pageNumber, uint16_t subpage);

// The option words of a WRITE line, one for each set bit of the options in
// this order: 0x01 " INC", 0x02 " INT", 0x04 " NOS", 0x08 " DELS", 0x10 " NOC",
// 0x20 " NOR", 0x40 " RIQF". Other bits have no word.
VTEXT WriteOptionWords(int16_t options);

// True when the reply ends with the word, letters compared without regard to
// case, and the word stands at the start of the reply or after a character
// that is neither letter nor digit: "Write complete" matches "complete",
// "Write incomplete" and "complete." do not. An empty reply never matches.
bool EndsWithWord(const char* reply, const char* word);

// True when the reply ends with the text, letters compared without regard to
// case, wherever the text starts ("Subpage does not exist" ends with "page
// does not exist"). An empty reply never matches.
bool EndsWithText(const char* reply, const char* text);

// The flag letters of row 0 for C4, C5, C6, C7, C8 and C10, and the national
// option characters indexed by the option 0-7.
extern const char kRow0FlagLetters[6];
extern const char kRow0NationalOptions[9];  // " FSCD?I "

// Writes row 0 of a page about to be sent: blanks, 0x03 at 9, bytes 10-22 of
// the page's own row 0, 0x06 at 23, the letters of the set control bits packed
// from 24 on, 0x07 at 30, the national option's character at 39. The page is
// made private; its row 0 becomes present.
void BuildRow0(TTXPacketPage& page);

// Reads row 0 of a received page back into its header: the control bits C4 to
// C11 are cleared, then set from the letters at 24-29 (bit 7 ignored; a blank
// sets nothing), and the national option is taken from position 39. Answers 0
// when row 0 passed its check, 1 when a position 24-29 held something other
// than a flag letter or a blank, or position 39 no option character (the
// option is then 0). A page without row 0 reads as blanks.
int16_t ParseRow0(TTXPacketPage& page);

}  // namespace zorvat
