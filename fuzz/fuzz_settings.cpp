// Fuzzes what the program takes from a settings file once it is read: every
// value through the typed getters, each checked against an independent reading
// of its text; every value as a stored password; and the generator list, which
// must come back the same after it is written back into the file and read again.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/brivellist.h"
#include "app/netbrivel.h"
#include "app/serialbrivel.h"
#include "foundation/profilefile.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzfolder.h"

namespace {

std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// The input's file, in a private folder.
struct Sandbox {
  std::string file = FuzzFolder("fuzz_settings") + "/in.ini";
};

// The number at the start of the text as the C library's base-0 reading
// finds it: white space, a sign, 0x for hexadecimal, a leading 0 for octal.
// The magnitude saturates; `any` tells whether a digit was read.
struct Reading {
  bool negative = false;
  bool any = false;
  bool overflow = false;
  unsigned long long magnitude = 0;
};

Reading ReadNumber(const std::string& text) {
  Reading r;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
  unsigned base = 10;
  auto digit = [&](size_t at) -> int {
    if (at >= text.size()) return -1;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'z' ? c - 'a' + 10 : -1);
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
  };
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    if (digit(i + 2) >= 0) {
      i += 2;
    } else {
      r.any = true;  // "0x" without a hex digit reads as 0
      return r;
    }
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  for (int d; (d = digit(i)) >= 0; ++i) {
    r.any = true;
    if (r.magnitude > (~0ULL - static_cast<unsigned>(d)) / base) r.overflow = true;
    if (!r.overflow) r.magnitude = r.magnitude * base + static_cast<unsigned>(d);
  }
  return r;
}

int32_t ExpectedLong(const std::string& text) {
  const Reading r = ReadNumber(text);
  if (!r.any) return 0;
  if (r.negative) return r.overflow || r.magnitude > 0x80000000ULL ? INT32_MIN : static_cast<int32_t>(0 - r.magnitude);
  return r.overflow || r.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r.magnitude);
}

uint32_t ExpectedULong(const std::string& text) {
  const Reading r = ReadNumber(text);
  if (!r.any) return 0;
  if (r.overflow || r.magnitude > UINT32_MAX) return UINT32_MAX;
  const uint32_t v = static_cast<uint32_t>(r.magnitude);
  return r.negative ? 0u - v : v;
}

void CheckValue(ProfileFile& file, const char* section, const char* key, const std::string& text) {
  int32_t l = 1;
  uint32_t u = 1;
  int16_t i = 1;
  uint16_t ui = 1;
  Check(file.GetLong(section, key, l) && file.GetULong(section, key, u));
  Check(file.GetInt(section, key, i) && file.GetUInt(section, key, ui));
  Check(l == ExpectedLong(text));
  Check(u == ExpectedULong(text));
  Check(i == static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(l))));
  Check(ui == static_cast<uint16_t>(u));

  char c = 0;
  Check(file.GetChar(section, key, c) && c == (text.empty() ? '\0' : text[0]));

  // Bytes: exactly the lower-case hex digits of their count.
  const uint16_t count = static_cast<uint16_t>(text.size() / 2);
  std::vector<uint8_t> bytes(count + 1u, 0xA5);
  const bool hex = text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
  Check(file.GetBytes(section, key, bytes.data(), count) == hex);
  if (hex) {
    static const char kHex[] = "0123456789abcdef";
    for (uint16_t k = 0; k < count; ++k)
      Check(text[2 * k] == kHex[bytes[k] >> 4] && text[2 * k + 1] == kHex[bytes[k] & 15]);
  }
  Check(bytes[count] == 0xA5);  // nothing past the count is written

  // A stored password: whatever it deciphers to enciphers back to the same
  // digits when the stored form can hold it (whole blocks and more).
  const VTEXT stored(text.data(), static_cast<uint16_t>(text.size()));
  const VTEXT password = DecipherPassword(stored);
  if (password.Length() != 0) {
    Check(hex);
    if (text.size() >= 16 && PasswordStorable(password)) Check(Str(EncipherPassword(password)) == text);
  }
}

// A generator's values: a network one's address and port, or a serial one's
// port, baud rate, line and phone number.
struct Generator {
  std::string name, label, user, password, address;
  uint16_t port;
  int16_t remember;
  int16_t comPort = 0;
  int32_t baudRate = 0;
  int16_t fixedLine = 0;
  std::string phone;
  bool operator==(const Generator&) const = default;
};

std::vector<Generator> Generators(BrivelList& list) {
  std::vector<Generator> out;
  for (uint16_t k = 0; k < list.Count(); ++k) {
    BrivelConnection* c = list[k];
    // The logon is kept only while it is remembered: a password read beside an
    // empty user name is held but never offered, sent or written.
    const bool kept = c->remember != 0;
    Generator g{Str(c->name), Str(c->kindLabel), kept ? Str(c->userName) : std::string(),
                kept && PasswordStorable(c->password) ? Str(c->password) : std::string(), std::string(), 0,
                c->remember};
    if (auto* net = dynamic_cast<NetBrivel*>(c)) {
      g.address = Str(net->ipAddress);
      g.port = net->port;
    } else {
      auto* serial = dynamic_cast<SerialBrivel*>(c);
      Check(serial != nullptr);
      g.comPort = serial->port;
      g.baudRate = serial->baudRate;
      g.fixedLine = serial->fixedLine;
      g.phone = Str(serial->phoneNumber);
    }
    out.push_back(g);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  FILE* f = std::fopen(sandbox.file.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  ProfileFile file;
  ProfileError error = 0;
  if (!file.Load(sandbox.file.c_str(), error)) return 0;

  // Every section, as often as it stands in the file, and the key names of each.
  std::vector<std::string> sections;
  std::map<std::string, std::vector<std::string>> keyNames;
  VTEXT name, key, value;
  for (bool more = file.FirstSection(name); more; more = file.NextSection(name)) sections.push_back(Str(name));
  for (const std::string& section : sections) {
    // Names and values go on as C strings: none holds a NUL byte.
    Check(section.find('\0') == std::string::npos);
    std::vector<std::pair<std::string, std::string>> keys;
    for (bool more = file.FirstKey(section.c_str(), key, value); more; more = file.NextKey(key, value))
      keys.emplace_back(Str(key), Str(value));
    auto& names = keyNames[section];
    names.clear();
    for (const auto& [k, v] : keys) {
      Check(k.find('\0') == std::string::npos && v.find('\0') == std::string::npos);
      names.push_back(k);
      // The getters answer for the first key of a name: check that one.
      VTEXT first;
      Check(file.GetString(section.c_str(), k.c_str(), first));
      CheckValue(file, section.c_str(), k.c_str(), Str(first));
    }
  }

  // The generator list read from the file and written back into it, as a save
  // does, reads back as the same list: every text a file gives is set again as
  // it stands. That holds where each section the list reads stands once, with
  // each key once. With two sections of one name the list reads the first, a
  // save removes the first and sets keys in whichever section holds them, so
  // what the list reads next can differ; such files are only run through.
  BrivelList list;
  list.ReadSettings(file);
  const std::vector<Generator> read = Generators(list);
  auto once = [&](const std::string& section) {
    if (std::count(sections.begin(), sections.end(), section) > 1) return false;
    std::vector<std::string> names = keyNames[section];
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
  };
  bool tidy = once("Teletext Generators") && once("System");
  for (const Generator& g : read) tidy = tidy && once(g.name);
  // A list that could not be stored whole is never saved: nothing to compare.
  if (!list.WriteSettings(file)) return 0;
  BrivelList again;
  again.ReadSettings(file);
  const std::vector<Generator> back = Generators(again);
  if (tidy) Check(back == read);
  Check(std::string(again.GetDefault()) == list.GetDefault());
  return 0;
}
