// Fuzzes what the program takes from a settings file once it is read: every
// value through the typed getters, each checked against an independent reading
// of its text; every value as a stored password; the generator list, which must
// come back the same after it is written back into the file and read again; and
// saves after random edits, which keep every line the program does not own.
// The input after a line "%%%%" is a second file, part.ini, that include lines
// of the first can name (as /proc/self/fd/200/part.ini): what a save writes is
// what the next load reads, with whatever such a file brings in, or the save is
// refused.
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

// The input's files, in a private folder, which inputs name
// /proc/self/fd/200/part.ini and /proc/self/fd/200/in.ini.
struct Sandbox {
  std::string path = FuzzFolder("fuzz_settings");
  std::string file = path + "/in.ini";
  std::string part = path + "/part.ini";
  Sandbox() { HoldFuzzFolder(path); }
};

const Sandbox& Files() {
  static const Sandbox sandbox;
  return sandbox;
}

constexpr const char kPartLine[] = "\n%%%%\n";

void Put(const std::string& name, const std::string& text) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
  std::fclose(f);
}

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
  std::string phone = {};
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

std::string Slurp(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Edits as the operator makes them in Setup: remove, rename, add, the logon
// remembered or not, another default. Names are the ones the dialogs accept.
void Edit(BrivelList& list, std::vector<BrivelConnection*>& retired, uint64_t seed) {
  uint64_t x = seed | 1;
  auto next = [&](uint32_t n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<uint32_t>(x % n);
  };
  auto freeName = [&](const BrivelConnection* except) {
    const std::string name = "G" + std::to_string(next(6));
    return BrivelList::IsValidName(name.c_str()) && !list.IsNameTaken(name.c_str(), except) ? name : std::string();
  };
  for (uint32_t edits = next(5); edits > 0; --edits) {
    const uint32_t at = list.Count() ? next(list.Count()) : 0;
    switch (next(5)) {
    case 0:
      if (list.Count()) retired.push_back(list.RemoveAt(static_cast<uint16_t>(at)));
      break;
    case 1:
      if (list.Count()) {
        const std::string name = freeName(list[at]);
        if (!name.empty()) list[at]->name = VTEXT(name.c_str());
      }
      break;
    case 2: {
      const std::string name = freeName(nullptr);
      if (name.empty()) break;
      BrivelConnection* c = BrivelConnection::Create(next(2) ? kNetBrivelLabel : kSerialBrivelLabel);
      c->name = VTEXT(name.c_str());
      if (auto* net = dynamic_cast<NetBrivel*>(c)) net->ipAddress = VTEXT("10.0.0.1");
      list.Append(c);
      break;
    }
    case 3:
      if (list.Count()) {
        BrivelConnection* c = list[at];
        c->remember = c->remember ? 0 : 1;
        if (c->remember && c->userName.Length() == 0) c->userName = VTEXT("op");
        c->password = VTEXT(next(2) ? "secret" : "");
      }
      break;
    default:
      list.SetDefault(list.Count() && next(2) ? list[at]->name.Text() : "");
      break;
    }
  }
}

// A line of the top file as the program holds it, with the section it belongs to.
struct Line {
  ProfileEntryKind kind;
  std::string section, name, value, original;
  bool operator==(const Line&) const = default;
};

// Whose the generator sections of a file are: by the name the section has there,
// the name it has once saved, whether the generator left the list, its kind.
struct Owner {
  std::string now;
  bool removed;
  bool serial;
};

struct Owners {
  std::map<std::string, Owner> sections;
  std::vector<std::string> listed;  // entry names of the list section that are the list's
};

bool ProgramKey(const Owner& o, const std::string& key) {
  static const char* const net[] = {"UserName", "Password", "IPAddress", "Port"};
  static const char* const serial[] = {"UserName", "Password", "Port", "BaudRate", "FixedLine", "PhoneNum"};
  for (const char* k : net)
    if (!o.serial && key == k) return true;
  for (const char* k : serial)
    if (o.serial && key == k) return true;
  return false;
}

// The lines of the top file that are no generator's, nor the list's, nor the
// default's: a save keeps each of them in its section, and in order, but for
// those in the program's own sections, which keep their order there and move
// with their section above an include line that brings in a copy of it.
struct Kept {
  std::vector<Line> staying;
  std::map<std::string, std::vector<Line>> moving;  // by the section's name once saved
  bool operator==(const Kept&) const = default;
};

Kept Unowned(const ProfileData& data, const Owners& owners) {
  Kept out;
  std::vector<Line>* block = &out.staying;
  std::string blockName;  // of a program's section, when block is its lines
  auto keep = [&](const Line& line) {
    if (!blockName.empty()) block = &out.moving[blockName];
    block->push_back(line);
  };
  bool inTop = true;
  // The section a key falls in at a load: the last header, an included one too.
  std::string section;
  bool topHeader = false;
  const Owner* owner = nullptr;
  for (const ProfileEntryList::Node* p = data.Entries().Head(); p; p = p->next) {
    const ProfileEntry& e = p->entry;
    Line line{e.kind, std::string(), Str(e.name), Str(e.value), e.original};
    switch (e.kind) {
    case ProfileEntryKind::IncludeBegin:
      inTop = false;
      block = &out.staying;
      blockName.clear();
      keep(line);
      continue;
    case ProfileEntryKind::IncludeEnd:
      inTop = true;
      keep(line);
      continue;
    default: break;
    }
    if (!inTop) {
      // Keys of the top file below an included header are no section's of its own.
      if (e.kind == ProfileEntryKind::Section) section = line.name, topHeader = false, owner = nullptr;
      continue;
    }
    if (e.kind == ProfileEntryKind::Section) {
      section = line.name;
      topHeader = true;
      auto it = owners.sections.find(section);
      owner = it == owners.sections.end() ? nullptr : &it->second;
      // A removed generator's header goes; what stays of its lines joins the
      // lines above it.
      if (owner && owner->removed) continue;
      block = &out.staying;
      blockName = owner ? owner->now : (section == "System" ? section : std::string());
      if (!owner && section != "Teletext Generators" && section != "System") keep(line);
      continue;
    }
    if (e.kind == ProfileEntryKind::Key) {
      if (topHeader && section == "Teletext Generators") {
        if (std::count(owners.listed.begin(), owners.listed.end(), line.name)) continue;
      } else if (topHeader && section == "System") {
        if (line.name == "Default Teletext Generator") continue;
      } else if (owner && (owner->removed || ProgramKey(*owner, line.name))) {
        continue;
      }
      line.section = owner ? owner->now : section;
    }
    keep(line);
  }
  return out;
}

// What a load reads in every section, but for what the program sets: the keys
// of each section in order, apart by whether its header and the key stand in the
// top file. A save changes none of them: moving a section of the program's must
// not move a key into or out of it.
std::map<std::string, std::vector<std::string>> ReadKeys(const ProfileData& data, const Owners& owners) {
  std::map<std::string, std::vector<std::string>> out;
  bool inTop = true, topHeader = false, removed = false;
  std::string section;
  const Owner* owner = nullptr;
  for (const ProfileEntryList::Node* p = data.Entries().Head(); p; p = p->next) {
    const ProfileEntry& e = p->entry;
    const std::string name = Str(e.name);
    if (e.kind == ProfileEntryKind::IncludeBegin) inTop = false;
    if (e.kind == ProfileEntryKind::IncludeEnd) inTop = true;
    if (e.kind == ProfileEntryKind::Section) {
      auto it = inTop ? owners.sections.find(name) : owners.sections.end();
      const Owner* o = it == owners.sections.end() ? nullptr : &it->second;
      // A removed generator's section goes with its keys: what its include lines
      // bring in falls in the section above.
      removed = o && o->removed;
      if (removed) continue;
      topHeader = inTop;
      owner = o;
      section = o ? o->now : name;
    }
    if (e.kind != ProfileEntryKind::Key) continue;
    if (inTop && removed) continue;
    if (inTop && topHeader) {
      if (section == "Teletext Generators" && std::count(owners.listed.begin(), owners.listed.end(), name)) continue;
      if (section == "System" && name == "Default Teletext Generator") continue;
      if (owner && ProgramKey(*owner, name)) continue;
    }
    out[(topHeader ? "[" : "<") + section + (inTop ? "]" : ">")].push_back(name + "=" + Str(e.value));
  }
  return out;
}

Owners OwnersOf(BrivelList& list) {
  Owners o;
  for (uint16_t k = 0; k < list.Count(); ++k) {
    const std::string name = Str(list[k]->name);
    o.sections[name] = Owner{name, false, dynamic_cast<SerialBrivel*>(list[k]) != nullptr};
    o.listed.push_back(name);
  }
  return o;
}

// Random edits and a save, then a save without edits: each either keeps every
// line the program does not own and reads back as the list it wrote, or is
// refused and leaves the file byte for byte.
void CheckSaves(const std::string& before, const std::string& part, uint64_t seed) {
  const std::string path = Files().file;
  BrivelList list;
  if (!list.Load(path.c_str())) return;
  ProfileFile original;
  ProfileError error = 0;
  Check(original.Load(path.c_str(), error));
  Owners was;
  std::map<const BrivelConnection*, std::string> loaded;
  for (uint16_t k = 0; k < list.Count(); ++k) loaded[list[k]] = Str(list[k]->name);
  std::vector<BrivelConnection*> retired;
  Edit(list, retired, seed);
  for (const auto& [c, name] : loaded) {
    const bool removed = std::count(retired.begin(), retired.end(), c) > 0;
    was.sections[name] = Owner{Str(c->name), removed, dynamic_cast<const SerialBrivel*>(c) != nullptr};
    was.listed.push_back(name);
  }
  for (uint16_t k = 0; k < list.Count(); ++k) was.listed.push_back(Str(list[k]->name));
  const Kept kept = Unowned(original.Data(), was);
  const auto read = ReadKeys(original.Data(), was);
  const Owners is = OwnersOf(list);
  std::string last = before;
  for (int save = 0; save < 2; ++save) {
    uint32_t why = 0;
    const bool ok = list.Save(path.c_str(), &why);
    Check(Slurp(Files().part) == part);  // included content is never written
    if (!ok) {
      Check(why != 0 && Slurp(path) == last);
      break;
    }
    last = Slurp(path);
    ProfileFile saved;
    Check(saved.Load(path.c_str(), error));
    Check(Unowned(saved.Data(), is) == kept);
    Check(ReadKeys(saved.Data(), is) == read);
    Check(saved.Data().ByteOrderMark() == original.Data().ByteOrderMark());
    BrivelList back;
    Check(back.Load(path.c_str()) == 1);
    Check(Generators(back) == Generators(list));
    Check(std::string(back.GetDefault()) == list.GetDefault());
  }
  for (BrivelConnection* c : retired) delete c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find(kPartLine);
  const std::string top = input.substr(0, split);
  const std::string part = split == std::string::npos ? std::string() : input.substr(split + sizeof kPartLine - 1);
  Put(Files().file, top);
  Put(Files().part, part);

  ProfileFile file;
  ProfileError error = 0;
  if (!file.Load(Files().file.c_str(), error)) return 0;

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
  // it stands, where a load reads it first, sections standing twice and
  // included ones too.
  BrivelList list;
  list.ReadSettings(file);
  const std::vector<Generator> read = Generators(list);
  // Written back unchanged, the list is refused only where the file has no room
  // for the entries it needs; a list that could not be stored whole is never
  // saved: nothing to compare.
  const bool written = list.WriteSettings(file);
  Check(written || file.Data().Refusal() == ProfileErrorFull);
  if (written) {
    BrivelList again;
    again.ReadSettings(file);
    Check(Generators(again) == read);
    Check(std::string(again.GetDefault()) == list.GetDefault());
  }

  uint64_t seed = 14695981039346656037ULL;
  for (size_t k = 0; k < size; ++k) seed = (seed ^ data[k]) * 1099511628211ULL;
  CheckSaves(top, part, seed);
  return 0;
}
