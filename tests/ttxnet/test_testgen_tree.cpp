// The test generator's tree file and its answers to the command language, the
// ground every conversation test stands on.
#include <gtest/gtest.h>

#include "tools/testgen/commandlanguage.h"
#include "tools/testgen/controltree.h"

namespace {

using testgen::AnswerCommand;
using testgen::ControlTree;

// Each line gives path, type letters, value, default, description and choices, split by "|"; "#"
// lines and blank lines are skipped and leading blanks are allowed. Main.Pages is named only
// through its child.
const char kTree[] =
    "# demo tree\n"
    "Main | ga | | | Root\\nof all |\n"
    "Main.Video | g | | | Video settings |\n"
    "Main.Video.Standard | d | PAL | NTSC | Line standard | PAL,NTSC,SECAM\n"
    "Main.Video.Serial | r | 1234 | | Serial number |\n"
    "  Main.Video.Key | p | secret | | Back\\\\slash \\| bar |\n"
    "\n"
    "Main.Pages.Rotation | m | 8 | 8 | | \n";

// The tree is parsed afresh for every test, so SET, ADD and REMOVE in one test never reach
// another.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tree.Parse(kTree, &error)) << error;
  }
  std::string Ask(const std::string& line) { return AnswerCommand(tree, line); }
  ControlTree tree;
};

TEST_F(TreeTest, FileDescribesGroupsItemsAndFields) {
  auto* standard = tree.Find({"Main", "Video", "Standard"});
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->type, "d");
  EXPECT_EQ(standard->value, "PAL");
  EXPECT_EQ(standard->defaultValue, "NTSC");
  EXPECT_EQ(standard->description, "Line standard");
  EXPECT_EQ(standard->choices, (std::vector<std::string>{"PAL", "NTSC", "SECAM"}));
  // Description escapes are decoded: backslash-n becomes a line break, a doubled backslash becomes
  // one, and backslash-bar becomes a literal bar.
  EXPECT_EQ(tree.Find({"Main"})->description, "Root\nof all");
  EXPECT_EQ(tree.Find({"Main", "Video", "Key"})->description, "Back\\slash | bar");
  // A parent named only through its child's path becomes a plain group.
  auto* pages = tree.Find({"Main", "Pages"});
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->type, "g");
  EXPECT_EQ(pages->children.size(), 1u);
  EXPECT_EQ(tree.Find({"Main", "Nothing"}), nullptr);
  EXPECT_EQ(tree.Find({"Other"}), nullptr);
}

TEST(TreeFile, RejectsBadLinesWithTheirNumber) {
  ControlTree tree;
  std::string error;
  EXPECT_FALSE(tree.Parse("Main|g\nRoot.A|d\n", &error));
  EXPECT_EQ(error, "line 2: path must start with Main");
  EXPECT_FALSE(tree.Parse("Main.A|dx\n", &error));
  EXPECT_EQ(error, "line 1: unknown type letter 'x'");
  EXPECT_FALSE(tree.Parse("Main..A|d\n", &error));
  // A failed Parse leaves the root without children rather than half built.
  EXPECT_TRUE(tree.Root().children.empty());
  EXPECT_FALSE(tree.Load("/nonexistent/tree.txt", &error));
}

// An index past the list and GET on a group answer an empty string; the command word is read
// without regard to case. GROUP answers type, description, choices, value and default, each ended
// by CRLF, then the child names joined by commas, with the description escaped again.
TEST_F(TreeTest, AnswersPropertyQueries) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"GET Main.Video.Standard", "PAL"},
      {"DEFAULT Main.Video.Standard", "NTSC"},
      {"DESCR Main.Video.Serial", "Serial number"},
      {"TYPE Main.Video.Key", "p"},
      {"ITEM Main:0", "Video"},
      {"ITEM Main:1", "Pages"},
      {"ITEM Main:2", ""},
      {"ITEM Main.Video:65535", ""},
      {"CHOICE Main.Video.Standard:2", "SECAM"},
      {"CHOICE Main.Video.Standard:3", ""},
      {"GET Main.Video", ""},
      {"get Main.Video.Standard", "PAL"},
      {"GET Main.Video.Nothing", "Unknown item"},
      {"FROB Main", "Unknown command"},
      {"GROUP Main.Video.Standard", "d\r\nLine standard\r\nPAL,NTSC,SECAM\r\nPAL\r\nNTSC\r\n"},
      {"GROUP Main", "ga\r\nRoot\\nof all\r\n\r\n\r\n\r\nVideo,Pages"},
      {"GROUP Main.Video.Key", "p\r\nBack\\\\slash | bar\r\n\r\nsecret\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.line), c.reply) << c.line;
}

// Lines read as the language defines them: blanks before names, white space
// after names and values, and the index taken to 16 bits with its sign.
TEST_F(TreeTest, LinesAreReadAsTheLanguageDefinesThem) {
  // The index is taken modulo 65536 as a signed 16-bit value: 65537 gives 1, -65535 gives
  // -65535+65536 = 1, and -1 gives 65535, past the list. A leading sign is read and trailing junk
  // is ignored, and a missing index counts as 0.
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"  get  Main . Video . Standard\t", "PAL"},
      {"ITEM Main: 1", "Pages"},
      {"ITEM Main:+1x", "Pages"},
      {"ITEM Main:65537", "Pages"},
      {"ITEM Main:-65535", "Pages"},
      {"ITEM Main:-1", ""},
      {"ITEM Main", "Video"},
      {"CHOICE Main.Video.Standard: 1 ", "NTSC"},
      // An unknown item must not pass for one more element of a list.
      {"ITEM Main.Nothing:0", ""},
      {"CHOICE Main.Nothing:0", ""},
      {"GETX Main", "Unknown command"},
      {"GROUP", "Unknown item"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.line), c.reply) << c.line;

  // The value is trimmed at both ends: "  two words \t" is stored as "two words".
  EXPECT_EQ(Ask("SET Main.Video.Key =  two words \t"), "Complete");
  EXPECT_EQ(tree.Find({"Main", "Video", "Key"})->value, "two words");
  // Only the first "=" divides the line, so the colon in "12:30" is part of the value and not an
  // index.
  EXPECT_EQ(Ask("SET Main.Video.Key= 12:30"), "Complete");
  EXPECT_EQ(Ask("GET Main.Video.Key"), "12:30");
  // The new name is trimmed to "Extra", and an added item gets type "m".
  EXPECT_EQ(Ask("ADD Main. Extra "), "Complete");
  EXPECT_EQ(Ask("TYPE Main.Extra"), "m");
}

// A GROUP reply cannot carry a line break outside the description, nor a
// child name with a ",": the generator refuses to hold such texts.
TEST_F(TreeTest, TextsAGroupReplyCannotCarryAreRefused) {
  // A CR or LF anywhere in a value refuses the SET, and the old value stays.
  EXPECT_EQ(Ask("SET Main.Video.Key=a\nb"), "Value not allowed");
  EXPECT_EQ(Ask("SET Main.Video.Key=a\rb"), "Value not allowed");
  EXPECT_EQ(Ask("GET Main.Video.Key"), "secret");
  // Names with a comma, a tab, a byte above 0x7F, or no characters at all are refused.
  EXPECT_EQ(Ask("ADD Main.a,b"), "Name not allowed");
  EXPECT_EQ(Ask("ADD Main.\tx"), "Name not allowed");
  EXPECT_EQ(Ask("ADD Main.\x80x"), "Name not allowed");
  EXPECT_EQ(Ask("ADD Main."), "Name not allowed");
  // None of the refused ADDs left a child behind, so Main still has only Video and Pages.
  EXPECT_EQ(Ask("ITEM Main:2"), "");

  ControlTree bad;
  std::string error;
  EXPECT_FALSE(bad.Parse("Main.a,b | d\n", &error));
  EXPECT_EQ(error, "line 1: name not allowed: 'a,b'");
  EXPECT_FALSE(bad.Parse("Main.A | d | x\\ny\n", &error));
  EXPECT_EQ(error, "line 1: line break outside the description");
  EXPECT_FALSE(bad.Parse("Main.A | d | | x\\ry\n", &error));
  // Read back, "C:\new" would become "C:", LF, "ew".
  EXPECT_FALSE(bad.Parse("Main.A | d | | | C:\\\\new\n", &error));
  EXPECT_EQ(error, "line 1: description holds a backslash that a GROUP reply cannot carry");
  // These are refused as well, while the next description, whose backslashes stand before "d" and
  // at the very end, is accepted, and GROUP doubles each of them.
  EXPECT_FALSE(bad.Parse("Main.A | d | | | two\\\\\\\\\n", &error));
  EXPECT_FALSE(bad.Parse("Main.A | d | | | end\\\\\\n\n", &error));
  EXPECT_TRUE(bad.Parse("Main.A | d | | | C:\\\\dir\\\\\n", &error)) << error;
  EXPECT_EQ(AnswerCommand(bad, "GROUP Main.A"), "d\r\nC:\\\\dir\\\\\r\n\r\n\r\n\r\n");

  // A reply must fit one generic reply, never arrive cut short.
  std::string big(0xFFFF - 5, 'v');
  // big is 0xFFFF - 5 = 65530 bytes; SET and GET carry it whole, but GROUP adds the type, the
  // description and four CRLF pairs around it, which exceeds 0xFFFF.
  EXPECT_EQ(Ask("SET Main.Video.Key=" + big), "Complete");
  EXPECT_EQ(Ask("GET Main.Video.Key"), big);
  EXPECT_EQ(Ask("GROUP Main.Video.Key"), "Reply too long");
}

// Each "," ends an element, but the line's end adds a last one only when it
// is not empty: a list ending in an empty element carries one more ",".
TEST(GroupReply, ListsKeepTheirEmptyElements) {
  ControlTree tree;
  std::string error;
  ASSERT_TRUE(tree.Parse("Main.A | | | | | x,,y\n"
                         "Main.B | | | | | x,\n"
                         "Main.C | | | | | ,\n",
                         &error))
      << error;
  EXPECT_EQ(AnswerCommand(tree, "GROUP Main.A"), "\r\n\r\nx,,y\r\n\r\n\r\n");
  // "x," splits into "x" and an empty element; the reply adds one more comma, and reading back
  // "x,," yields the same two elements.
  EXPECT_EQ(AnswerCommand(tree, "GROUP Main.B"), "\r\n\r\nx,,\r\n\r\n\r\n");
  // "," holds two empty elements, which the reply writes as ",,".
  EXPECT_EQ(AnswerCommand(tree, "GROUP Main.C"), "\r\n\r\n,,\r\n\r\n\r\n");
  // Main, never declared, is a plain group with empty fields, and its children are listed in file
  // order.
  EXPECT_EQ(AnswerCommand(tree, "GROUP Main"), "g\r\n\r\n\r\n\r\n\r\nA,B,C");
}

// SET on a "d" item must pick one of its choices; "r" items and groups are read-only, and an empty
// value is accepted.
TEST_F(TreeTest, SetAddAndRemoveChangeTheTreeOrSayWhyNot) {
  EXPECT_EQ(Ask("SET Main.Video.Standard=NTSC"), "Complete");
  EXPECT_EQ(Ask("GET Main.Video.Standard"), "NTSC");
  EXPECT_EQ(Ask("SET Main.Video.Standard=D2MAC"), "Value not allowed");
  EXPECT_EQ(Ask("SET Main.Video.Serial=1"), "Item is read-only");
  EXPECT_EQ(Ask("SET Main.Video=1"), "Item is read-only");
  EXPECT_EQ(Ask("SET Main.Video.Key="), "Complete");
  EXPECT_EQ(Ask("GET Main.Video.Key"), "");
  EXPECT_EQ(Ask("SET Main.Video.Key=a=b"), "Complete");
  EXPECT_EQ(Ask("GET Main.Video.Key"), "a=b");

  // ADD needs a parent with 'a': Main.Video, typed only "g", answers "Not allowed here", and an
  // unknown parent answers "Unknown item".
  EXPECT_EQ(Ask("ADD Main.Extra"), "Complete");  // Main has 'a'
  EXPECT_EQ(Ask("ADD Main.Extra"), "Item exists already");
  EXPECT_EQ(Ask("ADD Main.Video.Extra"), "Not allowed here");
  EXPECT_EQ(Ask("ADD Main.Nothing.Extra"), "Unknown item");
  EXPECT_EQ(Ask("TYPE Main.Extra"), "m");
  EXPECT_EQ(Ask("ITEM Main:2"), "Extra");
  EXPECT_EQ(Ask("REMOVE Main.Extra"), "Complete");
  EXPECT_EQ(Ask("ITEM Main:2"), "");
  // Both items removed here have type "m"; the "r" item Serial and the root are refused.
  EXPECT_EQ(Ask("REMOVE Main.Video.Serial"), "Not allowed here");
  EXPECT_EQ(Ask("REMOVE Main"), "Not allowed here");
  EXPECT_EQ(Ask("REMOVE Main.Pages.Rotation"), "Complete");
  // Removing its last child leaves the implicit group Main.Pages in place, now with an empty child
  // list.
  EXPECT_EQ(Ask("GROUP Main.Pages"), "g\r\n\r\n\r\n\r\n\r\n");
}

}  // namespace
