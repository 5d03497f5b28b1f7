// ProfileFile and the settings engine: where lookups look and new entries go, typed
// conversions, enumeration and removal, and the refusal of entries that would not
// read back as written.
#include "foundation/profilefile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Entries as one line each: kind letter, name, "=" and value.
std::string Dump(ProfileFile& file) {
    std::string s;
    static const char kinds[] = "?SKBEC";
    for (auto* p = file.Data().Entries().Head(); p; p = p->next)
        s += std::string(1, kinds[int(p->entry.kind)]) + p->entry.name.Text() + "=" + p->entry.value.Text() + "\n";
    return s;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/pelura_profilefile_XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    std::string File(const char* name) const { return path_ + "/" + name; }
    void Put(const char* name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
    }

private:
    std::string path_;
};

TEST(ProfileFile, NewKeysGoDirectlyUnderTheirSectionAndNewSectionsOnTop) {
    TempDir dir;
    ProfileFile file;
    ASSERT_TRUE(file.SetString("A", "x", ""));
    ASSERT_TRUE(file.SetString("A", "y", ""));
    ASSERT_TRUE(file.SetString("A", "z", nullptr));
    EXPECT_EQ(Dump(file), "SA=\nKz=\nKy=\nKx=\n");
    ASSERT_TRUE(file.SetString("B", "k", "1"));
    EXPECT_EQ(Dump(file), "SB=\nKk=1\nSA=\nKz=\nKy=\nKx=\n");
    EXPECT_EQ(file.Data().CurrentSection(), 0);
    EXPECT_EQ(file.Data().CurrentKey(), 1);

    // Append adds to an existing value and creates a missing key with the text.
    ASSERT_TRUE(file.SetString("B", "k", "23", true));
    ASSERT_TRUE(file.SetString("B", "new", "v", true));
    ASSERT_TRUE(file.SetString("A", "x", "replaced"));
    EXPECT_EQ(Dump(file), "SB=\nKnew=v\nKk=123\nSA=\nKz=\nKy=\nKx=replaced\n");
    EXPECT_EQ(file.Data().CurrentSection(), 3);
    EXPECT_EQ(file.Data().CurrentKey(), 6);

    ProfileError error = 0;
    ASSERT_TRUE(file.Save(dir.File("s.ini").c_str(), error));
    std::ifstream in(dir.File("s.ini"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[B]\r\nnew=v\r\nk=123\r\n\r\n[A]\r\nz=\r\ny=\r\nx=replaced\r\n");
}

TEST(ProfileFile, LookupScopeAndWhichEntryWins) {
    TempDir dir;
    dir.Put("inc.ini", "[A]\r\nk=1\r\n[Other]\r\n");
    dir.Put("top.ini", "[A]\r\nx=1\r\n\r\n[A]\r\ny=2\r\n\r\n[Main]\r\n#include <" + dir.File("inc.ini") +
                           ">\r\nafter=3\r\n");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load(dir.File("top.ini").c_str(), error));
    VTEXT v;
    EXPECT_TRUE(file.GetString("A", "y", v));  // every section of the name is searched
    EXPECT_EQ(v, "2");
    EXPECT_EQ(file.Data().CurrentSection(), 2);
    EXPECT_EQ(file.Data().CurrentKey(), 3);
    // A section of the included file ends [Main] for the key after the include line.
    EXPECT_FALSE(file.GetString("Main", "after", v));
    EXPECT_EQ(file.Data().CurrentKey(), 3);  // a failed lookup keeps the cursors

    // Included content is found, but a change goes into a new top-file section.
    EXPECT_TRUE(file.GetString("A", "k", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(file.SetString("A", "k", "2"));  // the first top-file [A] gets it
    EXPECT_EQ(file.Data().Entries().Seek(1)->name, "k");
    EXPECT_TRUE(file.GetString("A", "k", v));
    EXPECT_EQ(v, "2");
    ASSERT_TRUE(file.SetString("Other", "o", "1"));  // only included: a new header on top
    EXPECT_EQ(file.Data().Entries().Seek(0)->name, "Other");
}

TEST(ProfileFile, DeletionsTouchOnlyTheTopFile) {
    TempDir dir;
    dir.Put("inc.ini", "[Inc]\r\ni=1\r\n");
    dir.Put("top.ini", "[Top]\r\na=1\r\n;note\r\n#include <" + dir.File("inc.ini") +
                           ">\r\nb=2\r\n\r\n[Next]\r\nc=3\r\n");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load(dir.File("top.ini").c_str(), error));
    const std::string before = Dump(file);
    file.Data().SetCursors(4, 5);
    EXPECT_FALSE(file.DeleteKey("Inc", "i"));
    EXPECT_FALSE(file.DeleteSection("Inc"));
    EXPECT_FALSE(file.DeleteKey("Top", "missing"));
    EXPECT_EQ(Dump(file), before);
    EXPECT_EQ(file.Data().CurrentSection(), 4);
    EXPECT_EQ(file.Data().CurrentKey(), 5);

    // The keys of [Top], not the included ones; comments and markers stay.
    EXPECT_TRUE(file.DeleteSection("Top"));
    // (A section of the included file ends [Top] for the key after the include line.)
    EXPECT_EQ(Dump(file), "C=note\nB=" + dir.File("inc.ini") + "\nSInc=\nKi=1\nE=\nKb=2\nSNext=\nKc=3\n");
    EXPECT_EQ(file.Data().CurrentSection(), -1);
    EXPECT_EQ(file.Data().CurrentKey(), -1);
    VTEXT k, v;
    EXPECT_FALSE(file.NextKey(k, v));  // after a deletion NextKey scans from 0: [Inc] stops it at once
    EXPECT_TRUE(file.DeleteKey("Next", "c"));
    EXPECT_EQ(Dump(file), "C=note\nB=" + dir.File("inc.ini") + "\nSInc=\nKi=1\nE=\nKb=2\nSNext=\n");
}

// Keys that an include line brings in under a top-file section are not the section's
// to delete: they would come back on the next load.
TEST(ProfileFile, IncludedKeysUnderATopSectionStay) {
    TempDir dir;
    dir.Put("keys.ini", "m=2\r\n");
    dir.Put("top.ini", "[Top]\r\na=1\r\n#include <" + dir.File("keys.ini") + ">\r\nb=3\r\n");
    ProfileFile file;
    ProfileError error = 0;
    ASSERT_TRUE(file.Load(dir.File("top.ini").c_str(), error));
    VTEXT v;
    EXPECT_TRUE(file.GetString("Top", "m", v));
    EXPECT_FALSE(file.DeleteKey("Top", "m"));
    EXPECT_TRUE(file.DeleteSection("Top"));
    EXPECT_EQ(Dump(file), "B=" + dir.File("keys.ini") + "\nKm=2\nE=\n");
    ASSERT_TRUE(file.Save(dir.File("top.ini").c_str(), error));
    ASSERT_TRUE(file.Load(dir.File("top.ini").c_str(), error));
    EXPECT_EQ(Dump(file), "B=" + dir.File("keys.ini") + "\nKm=2\nE=\n");
}

TEST(ProfileFile, Enumeration) {
    ProfileFile file;
    VTEXT name, k, v;
    EXPECT_FALSE(file.FirstSection(name));
    ASSERT_TRUE(file.SetString("Empty", "gone", "x"));
    ASSERT_TRUE(file.DeleteKey("Empty", "gone"));
    ASSERT_TRUE(file.SetString("Keys", "b", "2"));
    ASSERT_TRUE(file.SetString("Keys", "a", "1"));  // [Keys] a b [Empty]
    EXPECT_FALSE(file.FirstKey("Empty", k, v));    // a header directly after the header
    EXPECT_FALSE(file.FirstKey("Missing", k, v));

    ASSERT_TRUE(file.FirstKey("Keys", k, v));
    EXPECT_EQ(k, "a");
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(file.NextKey(k, v));
    EXPECT_EQ(k, "b");
    EXPECT_FALSE(file.NextKey(k, v));

    ASSERT_TRUE(file.FirstSection(name));
    EXPECT_EQ(name, "Keys");
    ASSERT_TRUE(file.NextSection(name));
    EXPECT_EQ(name, "Empty");
    EXPECT_FALSE(file.NextSection(name));
    EXPECT_EQ(name, "Empty");

    // After a deletion NextKey scans from 0: a first entry that is not a section lets
    // it return the first key before any section.
    ProfileData& d = file.Data();
    d.InsertEntry(0, ProfileEntryKind::Comment, "", "c");
    d.InsertEntry(1, ProfileEntryKind::Key, "loose", "1");
    ASSERT_TRUE(file.DeleteSection("Empty"));
    ASSERT_TRUE(file.NextKey(k, v));
    EXPECT_EQ(k, "loose");

    ProfileIterator it;
    ASSERT_TRUE(d.IterFirstKey(it));  // no section yet: the scan starts at the first entry
    EXPECT_EQ(d.IterKeyName(it), "loose");
    ASSERT_TRUE(d.IterFindSection("Keys", it));
    EXPECT_EQ(d.IterSectionName(it), "Keys");
    EXPECT_EQ(d.IterKeyName(it), "a");
    ASSERT_TRUE(d.IterNextKey(it));
    EXPECT_EQ(d.IterKeyValue(it), "2");
    EXPECT_FALSE(d.IterNextKey(it));
    EXPECT_EQ(it.key, -1);
    EXPECT_EQ(d.IterKeyName(it).Length(), 0);
    ASSERT_TRUE(d.IterFirstSection(it));
    EXPECT_FALSE(d.IterNextSection(it));
    EXPECT_EQ(it.section, -1);
}

TEST(ProfileFile, IntegerConversions) {
    ProfileFile file;
    struct Case {
        const char* text;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
    } cases[] = {
        {"0x10", 16, 16, 16, 16},
        {"010", 8, 8, 8, 8},
        {"70000", 4464, 4464, 70000, 70000},
        {"-1", -1, 0xFFFF, -1, 0xFFFFFFFFu},
        {"42abc", 42, 42, 42, 42},
        {"abc", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"4294967296", -1, 0xFFFF, INT32_MAX, UINT32_MAX},
        {"-4294967296", 0, 0xFFFF, INT32_MIN, UINT32_MAX},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(file.Data().Set("N", "v", c.text, false)) << c.text;
        int16_t i16 = 99;
        uint16_t u16 = 99;
        int32_t i32 = 99;
        uint32_t u32 = 99;
        EXPECT_TRUE(file.GetInt("N", "v", i16));
        EXPECT_TRUE(file.GetUInt("N", "v", u16));
        EXPECT_TRUE(file.GetLong("N", "v", i32));
        EXPECT_TRUE(file.GetULong("N", "v", u32));
        EXPECT_EQ(i16, c.i16) << c.text;
        EXPECT_EQ(u16, c.u16) << c.text;
        EXPECT_EQ(i32, c.i32) << c.text;
        EXPECT_EQ(u32, c.u32) << c.text;
    }
    int16_t untouched = 7;
    EXPECT_FALSE(file.GetInt("N", "missing", untouched));
    EXPECT_EQ(untouched, 7);

    VTEXT v;
    ASSERT_TRUE(file.SetLong("N", "n", -2147483647 - 1));
    ASSERT_TRUE(file.GetString("N", "n", v));
    EXPECT_EQ(v, "-2147483648");
    ASSERT_TRUE(file.SetULong("N", "n", 4294967295u));
    ASSERT_TRUE(file.GetString("N", "n", v));
    EXPECT_EQ(v, "4294967295");
}

// A decimal comma in the program's locale must not reach the file.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(ProfileFile, FloatingPointInTheCLocale) {
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    ProfileFile file;
    VTEXT v;
    struct Case {
        double x;
        const char* text;
    } cases[] = {{3.14159265, "3.14159"}, {0.5, "0.5"}, {1e20, "1e+20"}, {-1234567.0, "-1.23457e+06"}, {100, "100"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(file.SetDouble("F", "x", c.x));
        ASSERT_TRUE(file.GetString("F", "x", v));
        EXPECT_EQ(v, c.text);
    }
    std::locale::global(saved);
    ASSERT_TRUE(file.SetString("F", "x", "2.5e3"));
    double d = 0;
    float f = 0;
    EXPECT_TRUE(file.GetDouble("F", "x", d));
    EXPECT_TRUE(file.GetFloat("F", "x", f));
    EXPECT_EQ(d, 2500.0);
    EXPECT_EQ(f, 2500.0f);
}

TEST(ProfileFile, CharactersAndStringBuffers) {
    ProfileFile file;
    ASSERT_TRUE(file.SetString("S", "s", "abcdef"));
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_TRUE(file.GetString("S", "s", buf, 4));
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(file.GetString("S", "s", buf, 7));
    EXPECT_STREQ(buf, "abcdef");
    buf[0] = 'X';
    EXPECT_TRUE(file.GetString("S", "s", buf, 0));
    EXPECT_EQ(buf[0], 'X');
    EXPECT_FALSE(file.GetString("S", "missing", buf, 8));

    ASSERT_TRUE(file.SetChar("S", "c", '\xE9'));
    char c = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    EXPECT_TRUE(file.GetChar("S", "c", c));
    EXPECT_TRUE(file.GetChar("S", "c", sc));
    EXPECT_TRUE(file.GetChar("S", "c", uc));
    EXPECT_EQ(c, '\xE9');
    EXPECT_EQ(sc, -23);
    EXPECT_EQ(uc, 0xE9);
    ASSERT_TRUE(file.SetChar("S", "c", 0));
    VTEXT v("x");
    EXPECT_TRUE(file.GetString("S", "c", v));
    EXPECT_EQ(v.Length(), 0);
    EXPECT_TRUE(file.GetChar("S", "c", c));
    EXPECT_EQ(c, 0);
}

TEST(ProfileFile, BytesAsLowerCaseHex) {
    ProfileFile file;
    const uint8_t in[] = {0x1F, 0xA0, 0x00, 0xFF};
    ASSERT_TRUE(file.SetBytes("B", "b", in, 2));
    VTEXT v;
    ASSERT_TRUE(file.GetString("B", "b", v));
    EXPECT_EQ(v, "1fa0");
    uint8_t out[4] = {};
    ASSERT_TRUE(file.GetBytes("B", "b", out, 2));
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0xA0);
    ASSERT_TRUE(file.SetBytes("B", "b", in, 4));
    ASSERT_TRUE(file.GetString("B", "b", v));
    EXPECT_EQ(v, "1fa000ff");
    ASSERT_TRUE(file.SetBytes("B", "b", in, 0));
    ASSERT_TRUE(file.GetString("B", "b", v));
    EXPECT_EQ(v.Length(), 0);
    EXPECT_TRUE(file.GetBytes("B", "b", out, 0));

    // Anything but exactly 2 * count lower-case digits is refused and writes nothing.
    for (const char* bad : {"1fa", "1fa00", "1FA0", "1fg0", "1f a", "-1f0", "1f\xB0" "0"}) {
        ASSERT_TRUE(file.SetString("B", "b", bad)) << bad;
        uint8_t keep[2] = {0x55, 0x55};
        EXPECT_FALSE(file.GetBytes("B", "b", keep, 2)) << bad;
        EXPECT_EQ(keep[0], 0x55);
        EXPECT_EQ(keep[1], 0x55);
    }
    EXPECT_FALSE(file.GetBytes("B", "missing", out, 2));
}

// What the writer would put in the file must read back as the same entry: a set that
// cannot keep that promise fails and changes nothing.
TEST(ProfileFile, SetRefusesWhatWouldNotReadBack) {
    ProfileFile file;
    ASSERT_TRUE(file.SetString("S", "k", "v"));
    const std::string before = Dump(file);
    const std::string longName(310, 'n'), longSection(510, 's');
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "", "v"},           {"S", nullptr, "v"},      {"S", "[k", "v"},         {"S", ";k", "v"},
        {"S", "#k", "v"},         {"S", "=k", "v"},         {"S", "a=b", "v"},        {"S", " k", "v"},
        {"S", "k ", "v"},         {"S", "k\t", "v"},        {"S", "k\nx", "v"},       {"S", "k\rx", "v"},
        {"S", "k", "a\nb"},       {"S", "x", "a\r\nb"},     {"S", "k", "\n"},         {"a]b", "k", "v"},
        {" T", "k", "v"},         {"T ", "k", "v"},         {"T\n", "k", "v"},        {longSection.c_str(), "k", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(file.SetString(c.section, c.key, c.value))
            << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)") << "/" << c.value;
        EXPECT_EQ(Dump(file), before);
    }
    EXPECT_FALSE(file.SetString("S", "k", "x\n", true));
    EXPECT_EQ(Dump(file), before);

    // The longest names that still fit the reader's 511-character lines at any width.
    EXPECT_TRUE(file.SetString(longSection.substr(1).c_str(), "k", "v"));
    EXPECT_TRUE(file.SetString("S", longName.substr(1).c_str(), std::string(1000, 'v').c_str()));
    EXPECT_TRUE(file.Data().SetWidth("S", longName.substr(1).c_str(), 200));
    // A key read from a file with a long name and a short value: a long value would need
    // lines longer than the reader keeps, and so would a wider width for a long value.
    const std::string name450(450, 'k');
    ASSERT_TRUE(file.Data().InsertEntry(1, ProfileEntryKind::Key, name450.c_str(), "short"));
    EXPECT_FALSE(file.SetString("S", name450.c_str(), std::string(61, 'v').c_str()));
    EXPECT_TRUE(file.SetString("S", name450.c_str(), std::string(60, 'v').c_str()));
    ASSERT_TRUE(file.Data().InsertEntry(1, ProfileEntryKind::Key, longName.c_str(), std::string(1000, 'v').c_str()));
    file.Data().SetCursors(-1, -1);
    EXPECT_FALSE(file.Data().SetWidth("S", longName.c_str(), 200));
    EXPECT_EQ(file.Data().CurrentKey(), -1);  // a refused change moves nothing
    EXPECT_FALSE(file.Data().SetAllWidths(200));
    EXPECT_EQ(file.Data().Entries().Seek(1)->width, 70);
    EXPECT_EQ(file.Data().Entries().Seek(0)->width, 200);

    // Values up to the string limit are kept; beyond it nothing changes.
    const std::string big(VTEXT::MaxLength, 'b');
    EXPECT_TRUE(file.SetString("S", "k", big.c_str()));
    EXPECT_FALSE(file.SetString("S", "k", "x", true));
    EXPECT_FALSE(file.SetString("S", "k", (big + "b").c_str()));
    VTEXT v;
    ASSERT_TRUE(file.GetString("S", "k", v));
    EXPECT_EQ(v.Length(), VTEXT::MaxLength);
}

// Values a hand-edited file can hold survive being set again and saved: white
// space at either end and a lone CR are kept (each written on lines of their own
// where the usual ones would trim them); a NUL byte ends a name or a value as it
// ends the C string they go on as, so a save writes back what was read.
TEST(ProfileFile, HandEditedValuesSurviveASave) {
    TempDir dir;
    const std::string longName(500, 'n');
    dir.Put("in.ini", "[S]\r\n"
                      "tab=\tv\r\n"
                      "cr=a\rb\r\n"
                      "lead=\rv\r\n"
                      "ends=x\\\r\n"
                      "   =y \t\r\\\r\n"
                      "   =\r\n"
                      "blanks=\\\r\n"
                      "=  v  \\\r\n"
                      "=\r\n"
                      "nul=ab\0cd\\\r\n"
                      "=ef\r\n"
                      "[T \0x]\r\n"
                      "k \0y=v\0w\r\n"
                      "; a \0 comment stays\r\n"s +
                          longName + "=\\\r\n= v\r\n");
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"S", "tab", "\tv"},     {"S", "cr", "a\rb"},  {"S", "lead", "\rv"},          {"S", "ends", "xy \t\r"},
        {"S", "blanks", "  v  "}, {"S", "nul", "ab"},   {"T", "k", "v"},               {"T", longName.c_str(), " v"},
    };
    ProfileFile read;
    ProfileError error = 0;
    ASSERT_TRUE(read.Load(dir.File("in.ini").c_str(), error)) << error;
    ProfileFile fresh;
    for (const auto& c : cases) {
        VTEXT v;
        ASSERT_TRUE(read.GetString(c.section, c.key, v)) << c.key;
        EXPECT_EQ(std::string(v.Text(), v.Length()), c.value) << c.key;
        // As the generator list does: the value set anew, into a file of its own.
        EXPECT_TRUE(fresh.SetString(c.section, c.key, v.Text())) << c.key;
    }
    for (ProfileFile* file : {&fresh, &read}) {
        ASSERT_TRUE(file->Save(dir.File("out.ini").c_str(), error));
        ProfileFile back;
        ASSERT_TRUE(back.Load(dir.File("out.ini").c_str(), error)) << error;
        for (const auto& c : cases) {
            VTEXT v;
            ASSERT_TRUE(back.GetString(c.section, c.key, v)) << c.key;
            EXPECT_EQ(std::string(v.Text(), v.Length()), c.value) << c.key;
        }
    }
    // The file read last keeps its comment byte for byte; a line that a NUL byte
    // leaves without a name cannot be read.
    std::ifstream in(dir.File("out.ini"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("; a \0 comment stays\r\n"s), std::string::npos);
    dir.Put("bad.ini", "[S]\r\n\0=v\r\n"s);
    EXPECT_FALSE(read.Load(dir.File("bad.ini").c_str(), error));
    EXPECT_EQ(ProfileErrorCode(error), ProfileErrorSyntax);
}

// Random names and values: every set that succeeds must come back from the file exactly.
TEST(ProfileFile, EverythingSetReadsBackAfterSave) {
    TempDir dir;
    std::mt19937 rng(20261212);
    const std::string alphabet = std::string("ab =;#[]\\\t\r\n\"<>") + '\x7f' + '\xe9';
    auto randomText = [&](size_t maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
        return s;
    };
    ProfileFile file;
    std::map<std::pair<std::string, std::string>, std::string> expected;
    int stored = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string section = randomText(4), key = randomText(4);
        const std::string value = rng() % 8 == 0 ? randomText(600) : randomText(12);
        if (!file.SetString(section.c_str(), key.c_str(), value.c_str())) continue;
        if (rng() % 4 == 0) file.Data().SetWidth(section.c_str(), key.c_str(), int16_t(rng() % 250));
        VTEXT now;
        ASSERT_TRUE(file.GetString(section.c_str(), key.c_str(), now));
        ASSERT_EQ(std::string(now.Text(), now.Length()), value);
        expected[{section, key}] = value;
        ++stored;
    }
    ASSERT_GT(stored, 100);

    ProfileError error = 0;
    ASSERT_TRUE(file.Save(dir.File("r.ini").c_str(), error));
    ProfileFile back;
    ASSERT_TRUE(back.Load(dir.File("r.ini").c_str(), error)) << ProfileErrorCode(error);
    EXPECT_EQ(Dump(back), Dump(file));
    for (const auto& [where, value] : expected) {
        VTEXT v;
        ASSERT_TRUE(back.GetString(where.first.c_str(), where.second.c_str(), v));
        EXPECT_EQ(std::string(v.Text(), v.Length()), value);
    }
}

TEST(ProfileFile, ResetEmptiesTheContent) {
    ProfileFile file;
    ASSERT_TRUE(file.SetString("S", "k", "v"));
    file.Reset();
    VTEXT v;
    EXPECT_FALSE(file.GetString("S", "k", v));
    EXPECT_EQ(file.Data().Entries().Count(), 0);
    EXPECT_EQ(file.Data().CurrentSection(), -1);
}

}  // namespace

// The profile says why it refused a change, at the last entry that fits and one
// more: no room (a key needs one entry, a new section two) or a value it cannot hold.
TEST(ProfileFile, RefusalSaysWhyAtTheEntryLimit) {
    struct Case {
        int32_t entries;  // in the list before the change
        const char* section;
        const char* value;
        bool stored;
        uint16_t refusal;
    } cases[] = {
        {kMaxProfileEntries - 1, "S", "v", true, 0},
        {kMaxProfileEntries, "S", "v", false, ProfileErrorFull},
        {kMaxProfileEntries - 2, "New", "v", true, 0},
        {kMaxProfileEntries - 1, "New", "v", false, ProfileErrorFull},
        {kMaxProfileEntries, "S", "a\nb", false, ProfileErrorValue},
        {1, "S", "a\nb", false, ProfileErrorValue},
        {1, "a]b", "v", false, ProfileErrorValue},
    };
    for (const Case& c : cases) {
        ProfileFile file;
        ProfileData& data = file.Data();
        ASSERT_TRUE(data.AppendEntry(ProfileEntryKind::Section, "S", ""));
        while (data.Entries().Count() < c.entries) ASSERT_TRUE(data.AppendEntry(ProfileEntryKind::Comment, "", "c"));
        EXPECT_EQ(file.SetString(c.section, "k", c.value), c.stored) << c.entries << c.section << c.value;
        EXPECT_EQ(data.Refusal(), c.refusal) << c.entries << c.section << c.value;
        EXPECT_EQ(data.Entries().Count(), c.entries + (c.stored ? (c.section[0] == 'S' ? 1 : 2) : 0));
    }
}
