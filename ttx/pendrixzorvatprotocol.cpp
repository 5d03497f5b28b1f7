// Command lines, reply words and row 0 of the first serial dialect.
#include "ttx/pendrixzorvatprotocol.h"

#include <cstring>

#include "ttx/zorvatdialect.h"

using zorvat::EndsWithWord;

namespace {

// Ok when the reply ends with word, or with other when it is given; otherwise the given refusal
// code.
TTXCommErrorCode Accept(const char* reply, TTXCommErrorCode refused, const char* word,
                        const char* other = nullptr) {
  return EndsWithWord(reply, word) || (other && EndsWithWord(reply, other)) ? TTXCommOk : refused;
}

}  // namespace

void PendrixZorvatProtocol::BuildRow0(TTXPacketPage& page) { zorvat::BuildRow0(page); }

int16_t PendrixZorvatProtocol::ParseRow0(TTXPacketPage& page) { return zorvat::ParseRow0(page); }

TTXCommErrorCode PendrixZorvatProtocol::IsNotLoggedOn(const char* reply) {
  return Accept(reply, TTXCommNotLoggedOn, "please log on");
}

TTXCommErrorCode PendrixZorvatProtocol::LogonResult(const char* reply) {
  return Accept(reply, TTXCommLogonFailed, "complete");
}

TTXCommErrorCode PendrixZorvatProtocol::LogoffResult(const char* reply) {
  // A logoff answered with the log-on prompt still counts as done.
  return Accept(reply, TTXCommLogoffFailed, "complete", "please log on");
}

TTXCommErrorCode PendrixZorvatProtocol::WriteResult(const char* reply) {
  return Accept(reply, TTXCommWriteFailed, "complete");
}

TTXCommErrorCode PendrixZorvatProtocol::ReadResult(const char* reply) {
  return Accept(reply, TTXCommReadFailed, "complete");
}

TTXCommErrorCode PendrixZorvatProtocol::IncludeResult(const char* reply) {
  // A page that is already included counts as a success.
  return Accept(reply, TTXCommIncludeFailed, "complete", "page already included");
}

TTXCommErrorCode PendrixZorvatProtocol::ExcludeResult(const char* reply) {
  // A page that is already excluded counts as a success.
  return Accept(reply, TTXCommExcludeFailed, "complete", "page already excluded");
}

TTXCommErrorCode PendrixZorvatProtocol::DeleteResult(const char* reply) {
  return Accept(reply, TTXCommDeleteFailed, "complete");
}

// The dialect's "page does not exist" reply is taken as the end of a page set.
bool PendrixZorvatProtocol::IsEndOfPageSet(const char* reply) {
  return zorvat::EndsWithText(reply, "page does not exist");
}

// A null user or password is sent as empty. The check covers "LOGON ", the user, one space and the
// password: a user of 8 and a password of 6 need 21 characters. A line that does not fit is
// refused before line is touched.
TTXCommErrorCode PendrixZorvatProtocol::FormatLogon(VTEXT& line, const char* user, const char* password) {
  if (!user) user = "";
  if (!password) password = "";
  size_t u = std::strlen(user), p = std::strlen(password);
  if (!VTEXT::Fits(6 + u + 1 + p)) return TTXCommNotSupported;
  line = "LOGON ";
  line.Append(user, u).Append(" ", 1).Append(password, p);
  return TTXCommOk;
}

TTXCommErrorCode PendrixZorvatProtocol::FormatLogoff(VTEXT& line) {
  line = "LOGOFF";
  return TTXCommOk;
}

// The subpage sent is one above the given one, e.g. 2 goes out as 3. In a set, subpage 0 stays 0;
// for a single page, options bit 0x08 sends 0 whatever the subpage.
TTXCommErrorCode PendrixZorvatProtocol::FormatWrite(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                                    bool set, int16_t options) {
  uint16_t n;
  if (set)
    n = subpage == 0 ? 0 : static_cast<uint16_t>(subpage + 1);
  else
    n = (options & 0x08) ? 0 : static_cast<uint16_t>(subpage + 1);
  line = zorvat::FormatPageCommand("WRITE ", pageNumber, n);
  return TTXCommOk;
}

TTXCommErrorCode PendrixZorvatProtocol::NotSupported() { return TTXCommNotSupported; }

TTXCommErrorCode PendrixZorvatProtocol::FormatRead(VTEXT& line, int32_t pageNumber, uint16_t subpage) {
  line = zorvat::FormatPageCommand("READ ", pageNumber, subpage);
  return TTXCommOk;
}

// Include and exclude name the whole page, with subpage 0.
TTXCommErrorCode PendrixZorvatProtocol::FormatInclude(VTEXT& line, int32_t pageNumber) {
  line = zorvat::FormatPageCommand("INCLUDE ", pageNumber, 0);
  return TTXCommOk;
}

TTXCommErrorCode PendrixZorvatProtocol::FormatExclude(VTEXT& line, int32_t pageNumber) {
  line = zorvat::FormatPageCommand("EXCLUDE ", pageNumber, 0);
  return TTXCommOk;
}

// option does not change the line; the page and subpage alone are sent.
TTXCommErrorCode PendrixZorvatProtocol::FormatDeletePage(VTEXT& line, int32_t pageNumber, uint16_t subpage,
                                                         bool option) {
  line = zorvat::FormatPageCommand("DELETE ", pageNumber, subpage);
  return TTXCommOk;
}

// Subpage 0 makes the delete apply to the page's whole set.
TTXCommErrorCode PendrixZorvatProtocol::FormatDeletePageSet(VTEXT& line, int32_t pageNumber) {
  line = zorvat::FormatPageCommand("DELETE ", pageNumber, 0);
  return TTXCommOk;
}
