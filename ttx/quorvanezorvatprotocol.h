// The dialect of the serial generator protocol that the program uses: the
// first dialect's lines with option words on WRITE and DELETE.
#pragma once

#include "ttx/pendrixzorvatprotocol.h"

class QuorvaneZorvatProtocol : public PendrixZorvatProtocol {
 public:
  explicit QuorvaneZorvatProtocol(TTXCommNotify& notify) : PendrixZorvatProtocol(notify) {}

  // The write options as words after the line: INC INT NOS DELS NOC NOR RIQF.
  TTXCommErrorCode FormatWrite(VTEXT& line, int32_t pageNumber, uint16_t subpage, bool set,
                               int16_t options) override;
  // " NOR" after the line when the option is false.
  TTXCommErrorCode FormatDeletePage(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                    bool option) override;
};
