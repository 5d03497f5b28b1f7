// Command lines of the test generator's serial side. Numbering, as a
// generator of this kind counts: "READ p.n" reads subpage n + 1 (so "READ p"
// the first and "READ p.01" the second, and a set is read as p, p.01, p.02 ...);
// "WRITE p.n" writes subpage n and "WRITE p" the page alone, replacing the set
// (a set is written as p, p.02, p.03 ...); "DELETE p.n" deletes subpage n and
// "DELETE p" the whole set.
#include "tools/testgen/serialcommands.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "tools/testgen/commandlanguage.h"

namespace testgen {

const char kSerialComplete[] = " complete";
const char kSerialPleaseLogOn[] = "Please log on";
const char kSerialAccessDenied[] = "Access denied";
const char kSerialNoPage[] = "Page does not exist";
const char kSerialNoSubpage[] = "Subpage does not exist";
const char kSerialAlreadyIncluded[] = "Page already included";
const char kSerialAlreadyExcluded[] = "Page already excluded";
const char kSerialBadLine[] = "Invalid page command";
const char kSerialTooLong[] = "Reply too long for one text";

namespace {

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Up to `digits` hexadecimal digits, at least one; false on anything else.
bool Hex(const std::string& s, size_t digits, uint32_t& value) {
  if (s.empty() || s.size() > digits) return false;
  value = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  return true;
}

// "1A0" or "1A0.0a".
bool PageAddress(const std::string& s, uint32_t& number, bool& hasSub, uint16_t& subpage) {
  size_t dot = s.find('.');
  hasSub = dot != std::string::npos;
  uint32_t sub = 0;
  if (s.substr(0, dot).size() != 3 || !Hex(s.substr(0, dot), 3, number)) return false;
  if ((number >> 8) == 0) return false;  // magazine 8 is written 8
  if (hasSub && !Hex(s.substr(dot + 1), 4, sub)) return false;
  subpage = static_cast<uint16_t>(sub);
  return true;
}

std::string Fit(std::string reply) {
  return reply.size() > kSerialTextMax ? std::string(kSerialTooLong) : reply;
}

}  // namespace

void SerialCommands::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

SerialCommands::Answer SerialCommands::Line(const std::string& line) {
  std::vector<std::string> w = Words(line);
  std::string keyword = w.empty() ? std::string() : w[0];
  Answer a;
  if (keyword == "LOGON") {
    loggedOn_ = w.size() == 3 && w[1] == user_ && w[2] == password_;
    a.text = loggedOn_ ? std::string("Logon") + kSerialComplete : kSerialAccessDenied;
  } else if (!loggedOn_) {
    a.text = kSerialPleaseLogOn;
  } else if (keyword == "LOGOFF") {
    loggedOn_ = false;
    a.text = std::string("Logoff") + kSerialComplete;
  } else if (keyword == "WRITE" || keyword == "READ" || keyword == "DELETE" || keyword == "INCLUDE" ||
             keyword == "EXCLUDE") {
    a = Page(keyword, line.substr(line.find(keyword) + keyword.size()));
  } else {
    a.text = AnswerCommand(*tree_, line);
  }
  a.text = Fit(a.text);
  return a;
}

SerialCommands::Answer SerialCommands::Page(const std::string& keyword, const std::string& rest) {
  Answer a;
  a.text = kSerialBadLine;
  std::vector<std::string> w = Words(rest);
  uint32_t number = 0;
  bool hasSub = false;
  uint16_t subpage = 0;
  if (w.empty() || !PageAddress(w[0], number, hasSub, subpage)) return a;
  std::vector<std::string> options(w.begin() + 1, w.end());
  int16_t code = 0;

  if (keyword == "WRITE") {
    static const char* const kWords[] = {"INC", "INT", "NOS", "DELS", "NOC", "NOR", "RIQF"};
    bool include = false;
    for (const std::string& o : options) {
      bool known = false;
      for (const char* k : kWords) known |= o == k;
      if (!known) return a;
      include |= o == "INC";
    }
    writeNumber_ = number;
    writeSubpage_ = hasSub ? subpage : 0;
    writeInclude_ = include;
    a.text.clear();
    a.awaitPage = true;
    return a;
  }
  if (keyword == "READ") {
    if (!options.empty()) return a;
    const PageStore::Entry* e = pages_->Find(number);
    const TTXTransmitPage* p = e ? e->set.TransmitPage(subpage) : nullptr;
    if (!p) {
      a.text = e ? kSerialNoSubpage : kSerialNoPage;
      return a;
    }
    a.page = *p;
    a.sendPage = true;
    a.text = std::string("Read") + kSerialComplete;
    return a;
  }
  if (keyword == "DELETE") {
    if (options.size() > 1 || (options.size() == 1 && (options[0] != "NOR" || !hasSub))) return a;
    if (hasSub && subpage == 0) return a;
    // The store counts subpages from 0.
    code = hasSub ? pages_->DeletePage(number, uint16_t(subpage - 1)) : pages_->DeletePageSet(number);
    if (code == 0)
      a.text = std::string("Delete") + kSerialComplete;
    else
      a.text = pages_->Find(number) ? kSerialNoSubpage : kSerialNoPage;
    return a;
  }
  // INCLUDE and EXCLUDE name a page set.
  if (hasSub || !options.empty()) return a;
  bool include = keyword == "INCLUDE";
  const PageStore::Entry* e = pages_->Find(number);
  if (!e)
    a.text = kSerialNoPage;
  else if (e->included == include)
    a.text = include ? kSerialAlreadyIncluded : kSerialAlreadyExcluded;
  else if (pages_->Include(number, include) == 0)
    a.text = std::string(include ? "Include" : "Exclude") + kSerialComplete;
  return a;
}

std::string SerialCommands::Written(const TTXPacketPage& page) {
  TTXTransmitPage stored(page);
  stored.SetPageNumber(static_cast<uint16_t>(writeNumber_));
  // "WRITE p" puts the page alone in place of the set; the store counts the
  // subpages of "WRITE p.n" from 0.
  if (writeSubpage_ == 0) pages_->DeletePageSet(writeNumber_);
  int16_t code = pages_->WritePage(writeNumber_, writeSubpage_ ? uint16_t(writeSubpage_ - 1) : 0, stored);
  if (code != 0) return kSerialNoSubpage;
  if (writeInclude_) pages_->Include(writeNumber_, true);
  return std::string("Write") + kSerialComplete;
}

}  // namespace testgen
