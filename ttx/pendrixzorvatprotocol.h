// The first dialect of the serial generator protocol: the plain command lines,
// the reply words that mean success, and row 0 as the serial line carries it.
#pragma once

#include "ttx/zorvatclient.h"

class PendrixZorvatProtocol : public ZorvatClient {
 public:
  explicit PendrixZorvatProtocol(TTXCommNotify& notify) : ZorvatClient(notify) {}

  void BuildRow0(TTXPacketPage& page) override;
  // 0 when row 0 passed its check.
  int16_t ParseRow0(TTXPacketPage& page) override;
  // 0 for "please log on", else 6.
  TTXCommErrorCode IsNotLoggedOn(const char* reply) override;
  // Success when the reply ends with the word "complete" (or, where the
  // operation allows it, another word that leaves the generator as asked).
  TTXCommErrorCode LogonResult(const char* reply) override;
  TTXCommErrorCode LogoffResult(const char* reply) override;
  TTXCommErrorCode WriteResult(const char* reply) override;
  TTXCommErrorCode ReadResult(const char* reply) override;
  TTXCommErrorCode IncludeResult(const char* reply) override;
  TTXCommErrorCode ExcludeResult(const char* reply) override;
  TTXCommErrorCode DeleteResult(const char* reply) override;
  // The reply to a READ past the last subpage of a set.
  bool IsEndOfPageSet(const char* reply) override;
  // 3 when the line would be too long for a text.
  TTXCommErrorCode FormatLogon(VTEXT& line, const char* user, const char* password) override;
  TTXCommErrorCode FormatLogoff(VTEXT& line) override;
  // A page of a set: counter 0 names no subpage, counter c names c + 1. A
  // single page names subpage + 1, or none with the option bit 0x08.
  TTXCommErrorCode FormatWrite(VTEXT& line, int32_t pageNumber, uint16_t subpage, bool set,
                               int16_t options) override;
  TTXCommErrorCode NotSupported() override;
  TTXCommErrorCode FormatRead(VTEXT& line, int32_t pageNumber, uint16_t subpage) override;
  TTXCommErrorCode FormatInclude(VTEXT& line, int32_t pageNumber) override;
  TTXCommErrorCode FormatExclude(VTEXT& line, int32_t pageNumber) override;
  TTXCommErrorCode FormatDeletePage(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                    bool option) override;
  TTXCommErrorCode FormatDeletePageSet(VTEXT& line, int32_t pageNumber) override;
};
