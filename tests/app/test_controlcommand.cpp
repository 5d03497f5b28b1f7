// Command lines and type letters of the remote-control command language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controlcommand.h"

namespace {

// Builds a command field by field. Each path entry becomes one segment; index and value default to
// zero and null, so a case names only the fields its keyword uses.
ControlCommand Make(int16_t keyword, std::vector<const char*> path, uint16_t index = 0,
                    const char* value = nullptr) {
    ControlCommand c;
    c.keyword = keyword;
    for (const char* p : path) c.path.Append(VTEXT(p));
    c.index = index;
    c.value = VTEXT(value);
    return c;
}

// Copies by Length rather than up to a terminator, so the exact bytes of a text are compared.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// Gathers the segments in order, so a parsed path can be compared with a plain list.
std::vector<std::string> Path(const ControlCommand& c) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < c.path.Count(); ++i) out.push_back(Str(c.path[i]));
    return out;
}

}  // namespace

// Only SET writes "=value", and only ITEM and CHOICE write ":index"; the other keywords drop both.
// An empty segment leaves a trailing dot, and an unknown code writes no keyword before the space.
TEST(ControlCommandFormat, OneLinePerKeyword) {
    struct Case {
        ControlCommand cmd;
        const char* line;
    } cases[] = {
        {Make(CtlGroup, {"Main"}), "GROUP Main"},
        {Make(CtlGroup, {"Main", "A", "B"}), "GROUP Main.A.B"},
        {Make(CtlGroup, {}), "GROUP "},
        {Make(CtlSet, {"Main", "A", "B"}, 0, "1"), "SET Main.A.B=1"},
        {Make(CtlSet, {"Main", "A"}), "SET Main.A="},
        {Make(CtlSet, {"Main"}, 7, "a b=c\r\n"), "SET Main=a b=c\r\n"},
        {Make(CtlItem, {"Main", "A"}, 0), "ITEM Main.A:0"},
        {Make(CtlItem, {"Main"}, 65535), "ITEM Main:65535"},
        {Make(CtlChoice, {"Main", "A", "B"}, 2), "CHOICE Main.A.B:2"},
        {Make(CtlAdd, {"Main", "A", "X"}, 3, "v"), "ADD Main.A.X"},
        {Make(CtlRemove, {"Main", "A", "B"}), "REMOVE Main.A.B"},
        {Make(CtlGet, {"Main", "A"}, 4, "v"), "GET Main.A"},
        {Make(CtlDescr, {"Main"}), "DESCR Main"},
        {Make(CtlDefault, {"Main"}), "DEFAULT Main"},
        {Make(CtlType, {"Main", ""}), "TYPE Main."},
        {Make(42, {"Main"}), " Main"},
    };
    // Streaming the expected line names the failing case.
    for (const Case& c : cases) EXPECT_EQ(Str(c.cmd.Format()), c.line) << c.line;
}

TEST(ControlCommandFormat, LineTooLongForATextComesBackEmpty) {
    // Two 40000-byte segments after "GET Main." exceed any line, so Format returns an empty text
    // rather than a cut one.
    std::string big(40000, 'x');
    ControlCommand c = Make(CtlGet, {"Main", big.c_str(), big.c_str()});
    EXPECT_EQ(c.Format().Length(), 0);
    std::string rest(65527 - 40005 + 1, 'v');  // "SET " + name + "=" + rest: one byte too long
    ControlCommand s = Make(CtlSet, {big.c_str()}, 0, rest.c_str());
    EXPECT_EQ(s.Format().Length(), 0);
    // Dropping one byte leaves 40005 + 25522 = 65527, the length this check expects Format to
    // accept.
    s.value.KeepLeft(uint16_t(rest.size() - 1));
    EXPECT_EQ(s.Format().Length(), 65527);
}

TEST(ControlCommandFormat, ClearEmptiesEveryField) {
    ControlCommand c = Make(CtlSet, {"Main", "A"}, 9, "v");
    c.Clear();
    EXPECT_EQ(c.keyword, CtlNone);
    EXPECT_EQ(c.path.Count(), 0);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.value.Length(), 0);
    // A cleared command formats like an unknown keyword: only the separating space.
    EXPECT_EQ(Str(c.Format()), " ");
}

// Keywords match in any case, and spaces around tokens are trimmed. The index wraps to 16 bits, so
// -1 gives 65535 and 70000 gives 4464. The value splits at the first '=' only, and REMOVE drops a
// value that GET keeps.
TEST(ControlCommandParse, Lines) {
    struct Case {
        const char* line;
        int16_t keyword;
        std::vector<std::string> path;
        uint16_t index;
        const char* value;
    } cases[] = {
        {"set Main.A = 5 ", CtlSet, {"Main", "A"}, 0, "5"},
        {"GROUP", CtlGroup, {""}, 0, ""},
        {"  Group  Main . A ", CtlGroup, {"Main", "A"}, 0, ""},
        {"ITEM Main.A:12", CtlItem, {"Main", "A"}, 12, ""},
        {"choice Main: -1", CtlChoice, {"Main"}, 65535, ""},
        {"CHOICE Main:70000", CtlChoice, {"Main"}, 70000 & 0xFFFF, ""},
        {"GET Main..B", CtlGet, {"Main", "", "B"}, 0, ""},
        {"GET Main=x", CtlGet, {"Main"}, 0, "x"},
        {"SET Main=a=b", CtlSet, {"Main"}, 0, "a=b"},
        {"REMOVE Main.A:3=v", CtlRemove, {"Main", "A"}, 3, ""},
        {"DEFAULT Main", CtlDefault, {"Main"}, 0, ""},
    };
    for (const Case& c : cases) {
        ControlCommand cmd;
        ASSERT_EQ(cmd.Parse(c.line), 1) << c.line;
        EXPECT_EQ(cmd.keyword, c.keyword) << c.line;
        EXPECT_EQ(Path(cmd), c.path) << c.line;
        EXPECT_EQ(cmd.index, c.index) << c.line;
        EXPECT_EQ(Str(cmd.value), c.value) << c.line;
    }
}

// A keyword must be whole and followed by a space or the end of the line, so a tab, an extra
// letter or a prefix fails. A failed parse still clears the command that was filled beforehand.
TEST(ControlCommandParse, RefusesLinesWithoutKeywordAndLeavesCommandCleared) {
    for (const char* line : std::initializer_list<const char*>{"GETX A", "", "   ", "G", "xGET Main", "GROUP\tMain", nullptr}) {
        ControlCommand cmd = Make(CtlSet, {"Main"}, 3, "v");
        EXPECT_EQ(cmd.Parse(line), 0) << (line ? line : "(null)");
        EXPECT_EQ(cmd.keyword, CtlNone);
        EXPECT_EQ(cmd.path.Count(), 0);
        EXPECT_EQ(cmd.value.Length(), 0);
    }
}

TEST(ControlCommandParse, InverseOfFormat) {
    // Each command is copied per pass. Comparing the formatted lines also checks index and value
    // where the keyword writes them.
    for (ControlCommand c : {Make(CtlSet, {"Main", "A", "B"}, 0, "1"), Make(CtlItem, {"Main"}, 65535),
                             Make(CtlChoice, {"Main", "X"}, 2), Make(CtlRemove, {"Main", "Q"})}) {
        ControlCommand back;
        ASSERT_EQ(back.Parse(c.Format().Text()), 1);
        EXPECT_EQ(back.keyword, c.keyword);
        EXPECT_EQ(Path(back), Path(c));
        EXPECT_EQ(Str(back.Format()), Str(c.Format()));
    }
}

// Parsing is case-sensitive and ignores unknown and repeated letters: "gpx" gives 0x09, so x adds
// nothing. Formatting writes letters in a fixed order and puts i where g is absent, as 0 gives "i"
// and 0x12 gives "ria".
TEST(ControlTypeLetters, ParseAndFormat) {
    struct Case {
        const char* letters;
        uint16_t flags;
    } parse[] = {{"g", 0x01}, {"gpx", 0x09}, {"G", 0}, {"", 0}, {"rgdpam", 0x3F},
                 {"mmmm", 0x20}, {"i", 0}, {"a r", 0x12}};
    for (const Case& c : parse) EXPECT_EQ(ControlGroup::ParseType(c.letters), c.flags) << c.letters;
    EXPECT_EQ(ControlGroup::ParseType(nullptr), 0);

    struct Out {
        uint16_t flags;
        const char* letters;
    } format[] = {{0, "i"}, {0x3F, "rgdpam"}, {0x12, "ria"}, {0x01, "g"}, {0x28, "ipm"}};
    for (const Out& c : format) EXPECT_EQ(Str(ControlGroup::FormatType(c.flags)), c.letters);
    // Each of the 64 combinations of the six bits must survive a format-then-parse round trip.
    for (uint16_t f = 0; f < 0x40; ++f)
        EXPECT_EQ(ControlGroup::ParseType(ControlGroup::FormatType(f).Text()), f);
}

TEST(ControlKeywords, TableInCodeOrderEndedByNull) {
    const char* names[] = {"GET", "SET", "ITEM", "ADD", "REMOVE", "DESCR", "DEFAULT", "CHOICE", "TYPE", "GROUP"};
    int i = 0;
    // The table ends at an entry with null text. Codes run from 1 in the same order as the names,
    // so code i+1 sits at index i.
    for (; ControlKeywordTable[i].text; ++i) {
        EXPECT_EQ(ControlKeywordTable[i].code, i + 1);
        EXPECT_STREQ(ControlKeywordTable[i].text, names[i]);
    }
    EXPECT_EQ(i, 10);
}
