// Option words of the serial dialect the program uses.
#include "ttx/quorvanezorvatprotocol.h"

#include "ttx/zorvatdialect.h"

// Builds the first dialect's WRITE line, then appends the words that zorvat::WriteOptionWords
// gives for options; the base's result is returned unchanged, so the words are appended even when
// the base refused.
TTXCommErrorCode QuorvaneZorvatProtocol::FormatWrite(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                                     bool set, int16_t options) {
  TTXCommErrorCode r = PendrixZorvatProtocol::FormatWrite(line, pageNumber, subpage, set, options);
  line.Append(zorvat::WriteOptionWords(options));
  return r;
}

TTXCommErrorCode QuorvaneZorvatProtocol::FormatDeletePage(VTEXT& line, int32_t pageNumber,
                                                          uint16_t subpage, bool option) {
  TTXCommErrorCode r = PendrixZorvatProtocol::FormatDeletePage(line, pageNumber, subpage, option);
  // The length 4 passed here is the length of " NOR"; when option is true, the line stays exactly
  // as the first dialect built it.
  if (!option) line.Append(" NOR", 4);
  return r;
}
