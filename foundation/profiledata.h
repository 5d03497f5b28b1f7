// The settings engine: lookups, changes and enumeration over a settings file's entry
// list, and the reader and writer of its text form. ProfileFile is the typed handle on top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/profileentry.h"
#include "foundation/vtext.h"

// Error value of loads and saves: low 16 bits the settings-file group (100), high 16
// bits the code; 0 when there is no error.
using ProfileError = uint32_t;
enum : uint16_t {
    ProfileErrorOpen = 1000,          // a file cannot be opened (or the output file created)
    ProfileErrorSyntax = 1002,        // bad section, include or key line
    ProfileErrorNesting = 1005,       // includes nested too deep
    ProfileErrorContinuation = 1006,  // continuation line without a key before it
    ProfileErrorTooLarge = 1007,      // a value, the entry count or the included files beyond the reader's limits
    ProfileErrorWrite = 1008,         // the output could not be written completely
    ProfileErrorRead = 1009,          // a file could not be read to its end
    ProfileErrorLineEnds = 1010,      // not written: its lines end in CR alone, so it was not read line by line
    ProfileErrorUnkeptLine = 1011,    // not written: it holds a line too long to read that no entry keeps
    ProfileErrorFull = 1012,          // not written: the entry list cannot take every setting
    ProfileErrorValue = 1013,         // not written: a setting the file cannot hold as it stands
    ProfileErrorShadowed = 1014,      // not written: what an include line brings in would be read in place of a setting
};
constexpr uint16_t kProfileErrorGroup = 100;
constexpr ProfileError MakeProfileError(uint16_t code) { return (uint32_t(code) << 16) | kProfileErrorGroup; }
constexpr uint16_t ProfileErrorCode(ProfileError e) { return uint16_t(e >> 16); }

// Entry indices and both cursors are signed 16-bit; the list never grows past this.
constexpr int32_t kMaxProfileEntries = 32767;
// The reader keeps at most this many characters of a line; the writer stays within it.
constexpr uint16_t kMaxProfileLine = 511;
constexpr uint8_t kDefaultValueWidth = 70;
constexpr int kMaxIncludeDepth = 10;

// Limits a value line width to 20..200.
uint8_t ClampValueWidth(int16_t n);
// The file to open: the environment variable's value (even an empty one) when the flag
// is set, a variable name is given and it is set; otherwise fileName.
VTEXT ResolveProfileName(const char* fileName, bool useEnvironment, const char* variable);

// Enumeration record of the iterator operations.
struct ProfileIterator {
    int16_t section = -1;
    int16_t key = -1;
};

struct ProfileIncludeStack;

class ProfileData {
public:
    ProfileData() = default;
    ProfileData(const ProfileData&) = delete;
    ProfileData& operator=(const ProfileData&) = delete;

    // Reads a file with everything it includes. Null on any error (error set); a
    // partial result is never handed out. Both cursors of the result are -1.
    static std::unique_ptr<ProfileData> Read(const char* fileName, bool useEnvironment, const char* variable,
                                             ProfileError& error);
    // Writes the top file's entries. The old file stays intact until the new one has
    // been written completely; false with the error otherwise (data null: error 0).
    // Data read from a file whose lines could not all be kept is never written
    // (WriteRefusal).
    static bool Write(const ProfileData* data, const char* fileName, bool useEnvironment, const char* variable,
                      ProfileError& error);

    // Lookups. section and key are C strings; null equals empty.
    bool FindKey(const char* section, const char* key, bool includeScope, int16_t& keyIndex, int16_t& sectionIndex);
    bool FindSection(const char* name, int16_t& index);
    bool FindNextSection(int32_t from, int16_t& index);
    bool FindNextKey(int32_t from, int16_t& index);

    // Why data read from a file must not be written: ProfileErrorLineEnds or
    // ProfileErrorUnkeptLine; 0 when it may be.
    uint16_t WriteRefusal() const { return unwritable_; }
    // Why the last change that was refused was refused: ProfileErrorFull (the list
    // has no room for the entries it needs), ProfileErrorValue (a name or value
    // the file cannot give back as it stands) or ProfileErrorShadowed (a section
    // cannot be placed where the reader meets it first); 0 when none was.
    uint16_t Refusal() const { return refusal_; }
    // A user of the engine that refuses a change of its own records why here; false.
    bool Refuse(uint16_t code) {
        refusal_ = code;
        return false;
    }
    // The file began with a UTF-8 byte order mark, which the writer puts back.
    bool ByteOrderMark() const { return byteOrderMark_; }

    // The value (held in the list, valid until the next change) or null.
    const VTEXT* Get(const char* section, const char* key);
    // What Get would give if the top file held no key of that name: the first
    // such key of an included file in a section of that name, or null.
    const VTEXT* GetIncluded(const char* section, const char* key);
    // False, with nothing changed, when the entry could not be written so that it
    // reads back the same, or the list is full, or the value would grow too long.
    // Setting a key to the value it has changes nothing. A key or section made anew
    // with what a deleted one held takes back the file's own lines of that one; a
    // key also those of a deleted section of another name, when only one held it.
    bool Set(const char* section, const char* key, const char* text, bool append);

    bool FirstSection(VTEXT& name);
    bool NextSection(VTEXT& name);
    bool FirstKey(const char* section, VTEXT& key, VTEXT& value);
    bool NextKey(VTEXT& key, VTEXT& value);
    // Only entries of the top file: included content is never written back.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);
    // Removes every top-file key of that name, in every top-file section of that
    // name, but the first: a later copy cannot come back once the first is gone.
    void DeleteShadowedKeys(const char* section, const char* key);

    // Editing in place, for a user that keeps the lines it does not own where they
    // stand. Each refusal sets Refusal().
    // Index of the first top-file section of that name, or -1.
    int32_t FindTopSection(const char* name);
    // Where a section new on top goes: below the lines that stand before the first
    // section or include line, so that they stay outside every section (and below
    // an include line whose file begins with keys).
    int32_t TopPosition();
    // The index after the last top-file key of the section whose header is at
    // index (after the header when it has none).
    int32_t SectionEnd(int32_t header);
    // Where a section placed after that one goes: below its keys and the comments
    // that end it, above the next section or include line (below an include line
    // whose file begins with keys, which fall in this section).
    int32_t AfterSection(int32_t header);
    bool InsertSection(int32_t index, const VTEXT& name);
    bool InsertKey(int32_t index, const VTEXT& name, const VTEXT& value);
    // Gives the key at index another name and value; the file's own lines of it
    // stay while both are the same.
    bool ChangeKey(int32_t index, const VTEXT& name, const VTEXT& value);
    void RemoveEntry(int32_t index);
    // The reader meets the sections of one name in file order: moves each top-file
    // section of that name that stands below an include line bringing in one of
    // the same name to just above that include line, whole (its header, keys and
    // comments up to the next section or include line) and in order. Refused
    // (ProfileErrorShadowed), with nothing moved, when the move would change the
    // section that a key falls in: a key of such a section below an include line
    // inside it, or keys at the start of an included file.
    bool RaiseSection(const char* name);
    // Renames every top-file section named by the first of a pair to the second, all
    // at once (two sections may swap names).
    bool RenameSections(const std::vector<std::pair<VTEXT, VTEXT>>& renames);

    bool SetWidth(const char* section, const char* key, int16_t width);
    bool SetAllWidths(int16_t width);

    bool IterFirstSection(ProfileIterator& it);
    bool IterNextSection(ProfileIterator& it);
    bool IterFirstKey(ProfileIterator& it);
    bool IterFindSection(const char* name, ProfileIterator& it);
    bool IterNextKey(ProfileIterator& it);
    VTEXT IterSectionName(const ProfileIterator& it);
    VTEXT IterKeyName(const ProfileIterator& it);
    VTEXT IterKeyValue(const ProfileIterator& it);

    // Building blocks, also used by the engine. False when the list is full.
    bool AppendEntry(ProfileEntryKind kind, const VTEXT& name, const VTEXT& value);
    bool InsertEntry(int32_t index, ProfileEntryKind kind, const VTEXT& name, const VTEXT& value);

    ProfileEntryList& Entries() { return entries_; }
    const ProfileEntryList& Entries() const { return entries_; }
    int16_t CurrentSection() const { return currentSection_; }
    int16_t CurrentKey() const { return currentKey_; }
    void SetCursors(int16_t section, int16_t key) {
        currentSection_ = section;
        currentKey_ = key;
    }

    // Whether a key entry with this name, value and width is written as lines that the
    // reader gives back unchanged; likewise for a section name.
    static bool KeyWritable(const VTEXT& name, const VTEXT& value, uint8_t width);
    // Whether the usual layout of a key (the value from its first line on, further
    // lines indented to the name) reads back unchanged; otherwise the writer puts the
    // value on lines of its own. UsualLayoutKeeps: the value has no white space at
    // an end that the reader would take away.
    static bool UsualLayoutReadsBack(const VTEXT& name, const VTEXT& value, uint8_t width);
    static bool UsualLayoutKeeps(const VTEXT& value);
    static bool SectionWritable(const VTEXT& name);

private:
    static bool ReadLine(ProfileIncludeStack& stack, ProfileData& data, VTEXT& line, ProfileError& error);
    static bool Include(ProfileIncludeStack& stack, ProfileData& data, const VTEXT& line, uint16_t& close,
                        ProfileError& error);
    bool AddComment(const VTEXT& line);
    bool ContinueValue(const VTEXT& line, int16_t& continuations, uint16_t lastValueLength, ProfileError& error);
    bool IsTopScope(int32_t index);
    // Whether a section header put at index would take keys below it (a key comes
    // before the next section, in this file or one it includes).
    bool KeysFollow(int32_t index);
    // The first place from there, outside included content, where a header takes
    // no key from the section it stands in: a section or include line, or the end.
    int32_t HeaderPlace(int32_t from);
    // Deleted entries that held the file's own lines, with the section they stood in.
    struct SetAside {
        ProfileEntryKind kind;
        VTEXT section, name, value;
        std::string original;
    };
    void PutAside(const ProfileEntry& e, const VTEXT& section);
    std::string TakeBack(ProfileEntryKind kind, const VTEXT& section, const VTEXT& name, const VTEXT& value);

    int16_t currentSection_ = -1;
    int16_t currentKey_ = -1;
    ProfileEntryList entries_;
    uint16_t unwritable_ = 0;
    uint16_t refusal_ = 0;
    bool byteOrderMark_ = false;
    std::vector<SetAside> setAside_;
};
