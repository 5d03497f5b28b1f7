// The settings engine: lookups, changes and enumeration over a settings file's entry
// list. Every lookup scans the list from the start; the list's cursor keeps that linear.
#include "foundation/profiledata.h"

#include <algorithm>
#include <cstring>

namespace {

// These are the six C-locale white-space characters: blank, TAB, LF, VT, FF and CR.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Scans all Length bytes, so a CR or LF after an embedded NUL still counts.
bool HasLineBreak(const VTEXT& t) {
    const char* s = t.Text();
    for (uint16_t i = 0; i < t.Length(); ++i)
        if (s[i] == '\r' || s[i] == '\n') return true;
    return false;
}

// False for empty text, so an empty name does not fail here.
bool SpaceAtEnds(const VTEXT& t) {
    uint16_t n = t.Length();
    return n > 0 && (IsSpace(t.Text()[0]) || IsSpace(t.Text()[n - 1]));
}

bool Named(const ProfileEntry& e, const char* name) { return e.name.Compare(name) == 0; }

// Byte for byte, NUL bytes included.
bool Same(const VTEXT& a, const VTEXT& b) {
    return a.Length() == b.Length() && std::memcmp(a.Text(), b.Text(), a.Length()) == 0;
}

}  // namespace

// Widths are kept within 20 to 200: 250 gives 200, 5 or any negative gives 20, and 64 stays 64.
uint8_t ClampValueWidth(int16_t n) {
    if (n >= 200) return 200;
    if (n <= 20) return 20;
    return uint8_t(n);
}

bool ProfileData::UsualLayoutReadsBack(const VTEXT& name, const VTEXT& value, uint8_t width) {
    const uint32_t n = name.Length(), l = value.Length();
    // The reader skips blanks after the "=" and trims white space off every line.
    if (!UsualLayoutKeeps(value)) return false;
    // A CR inside a line could read as the line end of a file whose lines end in CR
    // alone: every CR goes at the end of a line of its own layout.
    if (value.FindChar('\r') != VTEXT::npos) return false;
    // Longest line of this layout; the reader keeps kMaxProfileLine.
    const uint32_t w = ClampValueWidth(width);
    // Example with a 4-character name and width 20: a 15-character value fits one line of 20. A
    // 30-character value makes two lines, the first 4 + 1 + 20 = 25 long. A 50-character value
    // needs middle lines of 4 + 2 + 20 = 26.
    uint32_t longest;
    if (l <= w - 1)
        longest = n + 1 + l;
    else if (l - (w - 1) <= w)
        longest = n + 1 + w;  // first line: w - 1 characters and the backslash
    else
        longest = n + 2 + w;  // middle lines: blanks, "=", w characters, backslash
    return longest <= kMaxProfileLine;
}

// Only a leading blank counts against a value, but any white space at its end does, so a leading
// TAB keeps the usual layout. An empty value passes.
bool ProfileData::UsualLayoutKeeps(const VTEXT& value) {
    const uint16_t l = value.Length();
    return l == 0 || (value.Text()[0] != ' ' && !IsSpace(value.Text()[l - 1]));
}

// The name rules come first. An empty name is refused whatever the value, as is one starting with
// "[", ";", "#" or "=", one holding "=" or a line break, or one with white space at either end.
bool ProfileData::KeyWritable(const VTEXT& name, const VTEXT& value, uint8_t width) {
    const uint16_t n = name.Length();
    if (n == 0 || std::strchr("[;#=", name.Text()[0])) return false;  // would read as another kind of line
    if (name.FindChar('=') != VTEXT::npos || HasLineBreak(name) || SpaceAtEnds(name)) return false;
    // A line ends at its LF; a CR before anything else reads back as it stands.
    if (value.FindChar('\n') != VTEXT::npos) return false;
    if (UsualLayoutReadsBack(name, value, width)) return true;
    // White space at an end of the value, or a CR in it: the writer gives it lines
    // of its own, "name=\" and then "=", at most width characters (ending at a CR)
    // and a backslash each.
    const bool ownLines = !UsualLayoutKeeps(value) || value.FindChar('\r') != VTEXT::npos;
    // A value that fails the usual layout only because a line would be too long has no other
    // layout, and is refused. In the own-lines layout, only the "name=\" line depends on the name,
    // at n + 2 characters.
    return ownLines && n + 2u <= kMaxProfileLine;
}

// The header is checked as "[name]", n + 2 characters long. An empty name passes.
bool ProfileData::SectionWritable(const VTEXT& name) {
    return name.FindChar(']') == VTEXT::npos && !HasLineBreak(name) && !SpaceAtEnds(name) &&
           name.Length() + 2u <= kMaxProfileLine;
}

// Both refuse at kMaxProfileEntries and change nothing then. Every new entry takes
// kDefaultValueWidth, whatever its kind.
bool ProfileData::AppendEntry(ProfileEntryKind kind, const VTEXT& name, const VTEXT& value) {
    if (entries_.Count() >= kMaxProfileEntries) return false;
    entries_.Append(ProfileEntry(kind, kDefaultValueWidth, name, value));
    return true;
}

bool ProfileData::InsertEntry(int32_t index, ProfileEntryKind kind, const VTEXT& name, const VTEXT& value) {
    if (entries_.Count() >= kMaxProfileEntries) return false;
    entries_.InsertAt(ProfileEntry(kind, kDefaultValueWidth, name, value), index);
    return true;
}

// Walks the whole list, tracking whether each entry lies inside an IncludeBegin/IncludeEnd pair;
// with includeScope false, headers and keys of included files are passed over. Later headers of
// the same name are searched too, so the first matching key wins even when an earlier copy of the
// section lacks it. When nothing is found, sectionIndex is the first matching header, or -1, and
// Set uses it as the place for a new key.
bool ProfileData::FindKey(const char* section, const char* key, bool includeScope, int16_t& keyIndex,
                          int16_t& sectionIndex) {
    bool inTop = true, inSection = false;
    int16_t current = -1, first = -1;
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        const ProfileEntry& e = *entries_.Seek(i);
        switch (e.kind) {
        case ProfileEntryKind::Section:
            inSection = false;
            if ((includeScope || inTop) && Named(e, section)) {
                inSection = true;
                current = int16_t(i);
                if (first < 0) first = int16_t(i);
            }
            break;
        case ProfileEntryKind::Key:
            if (inSection && (includeScope || inTop) && Named(e, key)) {
                keyIndex = int16_t(i);
                sectionIndex = current;
                return true;
            }
            break;
        case ProfileEntryKind::IncludeBegin: inTop = false; break;
        case ProfileEntryKind::IncludeEnd: inTop = true; break;
        default: break;
        }
    }
    keyIndex = -1;
    sectionIndex = first;
    return false;
}

// Matches headers in any scope and takes the first match. Unlike FindKey, index is left untouched
// on false.
bool ProfileData::FindSection(const char* name, int16_t& index) {
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        const ProfileEntry& e = *entries_.Seek(i);
        if (e.kind == ProfileEntryKind::Section && Named(e, name)) {
            index = int16_t(i);
            return true;
        }
    }
    return false;
}

// A negative from starts at 0, and headers inside included files count too.
bool ProfileData::FindNextSection(int32_t from, int16_t& index) {
    const int32_t count = entries_.Count();
    for (int32_t i = from < 0 ? 0 : from; i < count; ++i) {
        if (entries_.Seek(i)->kind == ProfileEntryKind::Section) {
            index = int16_t(i);
            return true;
        }
    }
    return false;
}

// Ends at the next header of any scope but crosses include markers. Keys that an include line
// brings in before its file's first header therefore count as this section's.
bool ProfileData::FindNextKey(int32_t from, int16_t& index) {
    const int32_t count = entries_.Count();
    for (int32_t i = from < 0 ? 0 : from; i < count; ++i) {
        ProfileEntryKind k = entries_.Seek(i)->kind;
        if (k == ProfileEntryKind::Key) {
            index = int16_t(i);
            return true;
        }
        if (k == ProfileEntryKind::Section) return false;
    }
    return false;
}

// Searches any scope. On success both cursors move to the found section and key, so NextKey
// continues after it.
const VTEXT* ProfileData::Get(const char* section, const char* key) {
    int16_t k, s;
    if (!FindKey(section, key, true, k, s)) return nullptr;
    SetCursors(s, k);
    return &entries_.Seek(k)->value;
}

// Only keys inside an include pair count, but the section may be named by a header in either
// scope. A top-file [A] followed by an include whose file starts with keys makes those keys A's
// here.
const VTEXT* ProfileData::GetIncluded(const char* section, const char* key) {
    bool inTop = true, inSection = false;
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        const ProfileEntry& e = *entries_.Seek(i);
        switch (e.kind) {
        case ProfileEntryKind::Section: inSection = Named(e, section); break;
        case ProfileEntryKind::Key:
            if (inSection && !inTop && Named(e, key)) return &entries_.Seek(i)->value;
            break;
        case ProfileEntryKind::IncludeBegin: inTop = false; break;
        case ProfileEntryKind::IncludeEnd: inTop = true; break;
        default: break;
        }
    }
    return nullptr;
}

// Changes only top-file keys (FindKey without includeScope). When the key exists only in an
// included file, a top-file copy is added instead.
bool ProfileData::Set(const char* section, const char* key, const char* text, bool append) {
    const size_t textLength = text ? std::strlen(text) : 0;
    if (!VTEXT::Fits(textLength)) return Refuse(ProfileErrorValue);
    int16_t k, s;
    if (FindKey(section, key, false, k, s)) {
        ProfileEntry& e = *entries_.Seek(k);
        // With append, the old value and text are joined. Both length checks run before anything
        // changes.
        if (append && !VTEXT::Fits(size_t(e.value.Length()) + textLength)) return Refuse(ProfileErrorValue);
        VTEXT value = append ? Concat(e.value, text) : VTEXT(text);
        // The same value: nothing changes, and lines the file holds beyond what was
        // read of them stay.
        if (!Same(value, e.value)) {
            // The new value is checked against the entry's own width, not the default one.
            if (!KeyWritable(e.name, value, e.width)) return Refuse(ProfileErrorValue);
            e.value = value;
            // Once original is cleared, the text kept from the file no longer stands for this
            // entry.
            e.original.clear();
        }
        SetCursors(s, k);
        return true;
    }
    const size_t sectionLength = section ? std::strlen(section) : 0, keyLength = key ? std::strlen(key) : 0;
    if (!VTEXT::Fits(sectionLength) || !VTEXT::Fits(keyLength)) return Refuse(ProfileErrorValue);
    const VTEXT keyName(key), value(text);
    if (!KeyWritable(keyName, value, kDefaultValueWidth)) return Refuse(ProfileErrorValue);
    const VTEXT sectionName(section);
    // When the top file has no section of that name, a header goes at index 0 and the key right
    // after it. Room for both is checked first, so a refusal leaves no lone header. TakeBack
    // restores text set aside when an identical line was deleted.
    if (s < 0) {
        if (!SectionWritable(sectionName)) return Refuse(ProfileErrorValue);
        if (entries_.Count() + 2 > kMaxProfileEntries) return Refuse(ProfileErrorFull);
        InsertEntry(0, ProfileEntryKind::Section, sectionName, VTEXT());
        entries_.Seek(0)->original = TakeBack(ProfileEntryKind::Section, VTEXT(), sectionName, VTEXT());
        s = 0;
    }
    // New keys go first in their section, right after header s.
    if (!InsertEntry(s + 1, ProfileEntryKind::Key, keyName, value)) return Refuse(ProfileErrorFull);
    entries_.Seek(s + 1)->original = TakeBack(ProfileEntryKind::Key, sectionName, keyName, value);
    SetCursors(s, int16_t(s + 1));
    return true;
}

// Headers inside included files are skipped; the result is -1 when the top file has none of that
// name.
int32_t ProfileData::FindTopSection(const char* name) {
    bool inTop = true;
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        const ProfileEntry& e = *entries_.Seek(i);
        if (e.kind == ProfileEntryKind::IncludeBegin)
            inTop = false;
        else if (e.kind == ProfileEntryKind::IncludeEnd)
            inTop = true;
        else if (e.kind == ProfileEntryKind::Section && inTop && Named(e, name))
            return i;
    }
    return -1;
}

int32_t ProfileData::TopPosition() { return HeaderPlace(0); }

// Example: header 3, keys 4 and 5, an include pair 6 to 8, key 9 and header 10 give 10. With no
// top-file keys the result is header + 1. Any header ends the scan, including one inside an
// include.
int32_t ProfileData::SectionEnd(int32_t header) {
    int32_t end = header + 1;
    bool inTop = true;
    const int32_t count = entries_.Count();
    for (int32_t i = header + 1; i < count; ++i) {
        const ProfileEntryKind k = entries_.Seek(i)->kind;
        if (k == ProfileEntryKind::Section) break;
        if (k == ProfileEntryKind::IncludeBegin) inTop = false;
        if (k == ProfileEntryKind::IncludeEnd) inTop = true;
        if (k == ProfileEntryKind::Key && inTop) end = i + 1;
    }
    return end;
}

int32_t ProfileData::AfterSection(int32_t header) { return HeaderPlace(header + 1); }

bool ProfileData::KeysFollow(int32_t index) {
    const int32_t count = entries_.Count();
    for (int32_t i = index; i < count; ++i) {
        const ProfileEntryKind k = entries_.Seek(i)->kind;
        if (k == ProfileEntryKind::Key) return true;
        if (k == ProfileEntryKind::Section) return false;
    }
    return false;
}

// Returns the first index from `from` where a new header could go without taking keys from the
// section before it. That is a top-file header, or an include line whose file reaches a header
// before any key. An include whose file starts with keys is skipped whole. With no such place it
// returns count, the end of the list.
int32_t ProfileData::HeaderPlace(int32_t from) {
    bool inTop = true;
    const int32_t count = entries_.Count();
    for (int32_t i = from; i < count; ++i) {
        const ProfileEntryKind k = entries_.Seek(i)->kind;
        if (k == ProfileEntryKind::IncludeEnd) inTop = true;
        if (!inTop) continue;
        if (k == ProfileEntryKind::Section) return i;
        if (k == ProfileEntryKind::IncludeBegin) {
            if (!KeysFollow(i)) return i;
            inTop = false;
        }
    }
    return count;
}

// Example: 0 IncludeBegin, 1 [A], 2 key, 3 IncludeEnd, 4 [A], 5 k1, 6 k2. target is 0, and the
// block 4 to 7 is copied, removed and inserted at 0. The result is [A] k1 k2 before the include
// line, so the top file's copy now comes before the included one. Nothing changes when no top-file
// copy lies below an included one.
bool ProfileData::RaiseSection(const char* name) {
    // The include line that brings in the first copy from another file, and the
    // top file's copies below it.
    int32_t target = -1, include = -1;
    std::vector<int32_t> below;
    bool inTop = true;
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        const ProfileEntry& e = *entries_.Seek(i);
        if (e.kind == ProfileEntryKind::IncludeBegin) {
            inTop = false;
            include = i;
        } else if (e.kind == ProfileEntryKind::IncludeEnd) {
            inTop = true;
        } else if (e.kind == ProfileEntryKind::Section && Named(e, name)) {
            if (!inTop && target < 0) target = include;
            if (inTop && target >= 0) below.push_back(i);
        }
    }
    if (below.empty()) return true;
    // Placed above the include line, a section must not take the keys that start
    // the included file; moved away, it must not leave keys of its own behind.
    if (KeysFollow(target)) return Refuse(ProfileErrorShadowed);
    // Every check runs before any entry moves, so a refusal leaves the list as it was.
    std::vector<std::pair<int32_t, int32_t>> blocks;
    for (const int32_t header : below) {
        int32_t end = header + 1;
        for (; end < count; ++end) {
            const ProfileEntryKind k = entries_.Seek(end)->kind;
            if (k == ProfileEntryKind::Section || k == ProfileEntryKind::IncludeBegin) break;
        }
        if (KeysFollow(end)) return Refuse(ProfileErrorShadowed);
        blocks.emplace_back(header, end);
    }
    std::vector<ProfileEntry> moved;
    for (const auto& [from, to] : blocks)
        for (int32_t i = from; i < to; ++i) moved.push_back(*entries_.Seek(i));
    // Blocks are removed last-first so that earlier indices stay right. All of them lie after
    // target, so target itself does not move.
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        for (int32_t i = b->second; i-- > b->first;) entries_.RemoveAt(i);
    for (size_t k = 0; k < moved.size(); ++k) entries_.InsertAt(moved[k], target + int32_t(k));
    SetCursors(-1, -1);
    return true;
}

// Refuses a name SectionWritable rejects, then a full list. The cursors are reset because every
// later index shifts.
bool ProfileData::InsertSection(int32_t index, const VTEXT& name) {
    if (!SectionWritable(name)) return Refuse(ProfileErrorValue);
    if (!InsertEntry(index, ProfileEntryKind::Section, name, VTEXT())) return Refuse(ProfileErrorFull);
    SetCursors(-1, -1);
    return true;
}

// The key is checked at kDefaultValueWidth, the width the new entry gets.
bool ProfileData::InsertKey(int32_t index, const VTEXT& name, const VTEXT& value) {
    if (!KeyWritable(name, value, kDefaultValueWidth)) return Refuse(ProfileErrorValue);
    if (!InsertEntry(index, ProfileEntryKind::Key, name, value)) return Refuse(ProfileErrorFull);
    SetCursors(-1, -1);
    return true;
}

// index must name an existing entry. An identical name and value change nothing and keep original.
// The cursors stay, since no index moves.
bool ProfileData::ChangeKey(int32_t index, const VTEXT& name, const VTEXT& value) {
    ProfileEntry& e = *entries_.Seek(index);
    if (Same(e.name, name) && Same(e.value, value)) return true;
    if (!KeyWritable(name, value, e.width)) return Refuse(ProfileErrorValue);
    e.name = name;
    e.value = value;
    e.original.clear();
    return true;
}

void ProfileData::RemoveEntry(int32_t index) {
    entries_.RemoveAt(index);
    SetCursors(-1, -1);
}

// Every new name is checked before any header changes, so one bad name refuses the whole list.
// Headers are collected first, so a swap such as A to B with B to A renames no header twice. Each
// header takes the first pair whose old name it has, and only top-file headers are renamed.
bool ProfileData::RenameSections(const std::vector<std::pair<VTEXT, VTEXT>>& renames) {
    for (const auto& r : renames)
        if (!SectionWritable(r.second)) return Refuse(ProfileErrorValue);
    // Which pair each header takes its name from is settled before any is renamed.
    std::vector<std::pair<ProfileEntry*, const VTEXT*>> headers;
    bool inTop = true;
    for (ProfileEntryList::Node* p = entries_.Head(); p; p = p->next) {
        ProfileEntry& e = p->entry;
        if (e.kind == ProfileEntryKind::IncludeBegin) inTop = false;
        if (e.kind == ProfileEntryKind::IncludeEnd) inTop = true;
        if (e.kind != ProfileEntryKind::Section || !inTop) continue;
        for (const auto& r : renames)
            if (Same(e.name, r.first)) {
                headers.emplace_back(&e, &r.second);
                break;
            }
    }
    for (auto& [e, name] : headers) {
        if (Same(e->name, *name)) continue;
        e->name = *name;
        e->original.clear();
    }
    return true;
}

// Keeps the first top-file key of that name across all top-file sections of that name, and removes
// the rest without setting them aside. After a removal, i stays, since the next entry moves into
// its place.
void ProfileData::DeleteShadowedKeys(const char* section, const char* key) {
    bool inTop = true, inSection = false, first = true;
    for (int32_t i = 0; i < entries_.Count();) {
        const ProfileEntry& e = *entries_.Seek(i);
        switch (e.kind) {
        case ProfileEntryKind::Section: inSection = inTop && Named(e, section); break;
        case ProfileEntryKind::IncludeBegin: inTop = false; break;
        case ProfileEntryKind::IncludeEnd: inTop = true; break;
        case ProfileEntryKind::Key:
            if (inSection && inTop && Named(e, key)) {
                if (!first) {
                    RemoveEntry(i);
                    continue;
                }
                first = false;
            }
            break;
        default: break;
        }
        ++i;
    }
}

// Only entries with text kept from the file are recorded. For a header, section is empty.
void ProfileData::PutAside(const ProfileEntry& e, const VTEXT& section) {
    if (!e.original.empty()) setAside_.push_back({e.kind, section, e.name, e.value, e.original});
}

// An exact match, section included, wins. Otherwise a key matching kind, name and value under any
// section is taken, but only when it is the one such entry. Example: x=1 set aside under [Old] and
// added under [New] gets its text back, unless another set-aside x=1 exists. Headers have no
// fallback. The match leaves the list, and the result is empty text when there is none.
std::string ProfileData::TakeBack(ProfileEntryKind kind, const VTEXT& section, const VTEXT& name,
                                  const VTEXT& value) {
    auto take = [&](std::vector<SetAside>::iterator it) {
        std::string original = std::move(it->original);
        setAside_.erase(it);
        return original;
    };
    auto alike = [&](const SetAside& a) { return a.kind == kind && Same(a.name, name) && Same(a.value, value); };
    for (auto it = setAside_.begin(); it != setAside_.end(); ++it)
        if (alike(*it) && Same(it->section, section)) return take(it);
    // A key moved to a section of another name (a generator renamed) is the same
    // line: taken when no other section's line reads the same.
    if (kind != ProfileEntryKind::Key) return std::string();
    auto found = std::find_if(setAside_.begin(), setAside_.end(), alike);
    if (found == setAside_.end() || std::find_if(found + 1, setAside_.end(), alike) != setAside_.end())
        return std::string();
    return take(found);
}

// Both cursors go to the header, so NextKey begins with this section's first key. Headers of
// included files are listed too.
bool ProfileData::FirstSection(VTEXT& name) {
    int16_t i;
    if (!FindNextSection(0, i)) return false;
    SetCursors(i, i);
    name = entries_.Seek(i)->name;
    return true;
}

// After a change has reset the cursors to -1, this starts again from the first header.
bool ProfileData::NextSection(VTEXT& name) {
    int16_t i;
    if (!FindNextSection(int32_t(currentSection_) + 1, i)) return false;
    SetCursors(i, i);
    name = entries_.Seek(i)->name;
    return true;
}

// Takes the first header of that name in any scope. Returns false when that header has no key
// before the next header.
bool ProfileData::FirstKey(const char* section, VTEXT& key, VTEXT& value) {
    int16_t s, k;
    if (!FindSection(section, s) || !FindNextKey(int32_t(s) + 1, k)) return false;
    SetCursors(s, k);
    const ProfileEntry& e = *entries_.Seek(k);
    key = e.name;
    value = e.value;
    return true;
}

// Only the key cursor moves, and the scan stops at the next header.
bool ProfileData::NextKey(VTEXT& key, VTEXT& value) {
    int16_t k;
    if (!FindNextKey(int32_t(currentKey_) + 1, k)) return false;
    currentKey_ = k;
    const ProfileEntry& e = *entries_.Seek(k);
    key = e.name;
    value = e.value;
    return true;
}

// Deletes top-file keys only. s is valid here because a key is found only under a matched header.
// The removed line is set aside under its section's name for TakeBack.
bool ProfileData::DeleteKey(const char* section, const char* key) {
    int16_t k, s;
    if (!FindKey(section, key, false, k, s)) return false;
    const VTEXT sectionName = entries_.Seek(s)->name;
    PutAside(*entries_.Seek(k), sectionName);
    entries_.RemoveAt(k);
    SetCursors(-1, -1);
    return true;
}

bool ProfileData::DeleteSection(const char* name) {
    // The first section of that name in the top file, and its keys in the top file;
    // keys that an include line between them brought in stay where they are.
    const int32_t s = FindTopSection(name);
    if (s < 0) return false;
    const VTEXT sectionName = entries_.Seek(s)->name;
    // Keys are removed before the header, each set aside under the section name, and the header
    // under an empty one. i is not advanced after a removal. Any header ends the loop, including
    // one inside an include.
    bool inTop = true;
    for (int32_t i = s + 1; i < entries_.Count();) {
        const ProfileEntryKind kind = entries_.Seek(i)->kind;
        if (kind == ProfileEntryKind::Section) break;
        if (kind == ProfileEntryKind::Key && inTop) {
            PutAside(*entries_.Seek(i), sectionName);
            entries_.RemoveAt(i);
            continue;
        }
        if (kind == ProfileEntryKind::IncludeBegin) inTop = false;
        if (kind == ProfileEntryKind::IncludeEnd) inTop = true;
        ++i;
    }
    PutAside(*entries_.Seek(s), VTEXT());
    entries_.RemoveAt(s);
    SetCursors(-1, -1);
    return true;
}

// Only markers before index are counted, so an include line itself is top scope while its closing
// marker is not.
bool ProfileData::IsTopScope(int32_t index) {
    bool inTop = true;
    for (int32_t i = 0; i < index; ++i) {
        ProfileEntryKind k = entries_.Seek(i)->kind;
        if (k == ProfileEntryKind::IncludeBegin) inTop = false;
        if (k == ProfileEntryKind::IncludeEnd) inTop = true;
    }
    return inTop;
}

// Finds the key in any scope, but checks the new width only for a top-file key; an included key
// takes the width unchecked.
bool ProfileData::SetWidth(const char* section, const char* key, int16_t width) {
    int16_t k, s;
    if (!FindKey(section, key, true, k, s)) return false;
    const uint8_t w = ClampValueWidth(width);
    const bool top = IsTopScope(k);
    ProfileEntry& e = *entries_.Seek(k);
    if (top && !KeyWritable(e.name, e.value, w)) return Refuse(ProfileErrorValue);
    e.width = w;
    SetCursors(s, k);
    return true;
}

// Every entry takes the width, headers and markers too. Keys in any scope are checked, and false
// means at least one key kept its old width.
bool ProfileData::SetAllWidths(int16_t width) {
    const uint8_t w = ClampValueWidth(width);
    bool all = true;
    const int32_t count = entries_.Count();
    for (int32_t i = 0; i < count; ++i) {
        ProfileEntry& e = *entries_.Seek(i);
        // A key whose lines would grow too long keeps its width.
        if (e.kind == ProfileEntryKind::Key && !KeyWritable(e.name, e.value, w)) {
            all = false;
            continue;
        }
        e.width = w;
    }
    return all;
}

// The iterator keeps its own indices and leaves the cursors alone.
bool ProfileData::IterFirstSection(ProfileIterator& it) {
    int16_t i;
    if (!FindNextSection(0, i)) {
        it.section = -1;
        return false;
    }
    it.section = i;
    return true;
}

bool ProfileData::IterNextSection(ProfileIterator& it) {
    int16_t i;
    if (!FindNextSection(int32_t(it.section) + 1, i)) {
        it.section = -1;
        return false;
    }
    it.section = i;
    return true;
}

bool ProfileData::IterFirstKey(ProfileIterator& it) {
    int16_t k;
    if (!FindNextKey(int32_t(it.section) + 1, k)) {
        it.section = it.key = -1;
        return false;
    }
    it.key = k;
    return true;
}

// Also returns false, with both indices -1, when the section exists but has no key.
bool ProfileData::IterFindSection(const char* name, ProfileIterator& it) {
    int16_t s;
    if (!FindSection(name, s)) {
        it.section = it.key = -1;
        return false;
    }
    it.section = s;
    return IterFirstKey(it);
}

bool ProfileData::IterNextKey(ProfileIterator& it) {
    int16_t k;
    if (!FindNextKey(int32_t(it.key) + 1, k)) {
        it.section = it.key = -1;
        return false;
    }
    it.key = k;
    return true;
}

// Gives empty text when Seek gives no entry or one of another kind.
VTEXT ProfileData::IterSectionName(const ProfileIterator& it) {
    const ProfileEntry* e = entries_.Seek(it.section);
    return e && e->kind == ProfileEntryKind::Section ? e->name : VTEXT();
}

VTEXT ProfileData::IterKeyName(const ProfileIterator& it) {
    const ProfileEntry* e = entries_.Seek(it.key);
    return e && e->kind == ProfileEntryKind::Key ? e->name : VTEXT();
}

VTEXT ProfileData::IterKeyValue(const ProfileIterator& it) {
    const ProfileEntry* e = entries_.Seek(it.key);
    return e && e->kind == ProfileEntryKind::Key ? e->value : VTEXT();
}
