// The test generator's serial command lines on their own: logon, the page
// commands with their numbering and option words, and the answer words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ttxnet/conversation.h"
#include "tools/testgen/serialcommands.h"

namespace {

using testgen::SerialCommands;

TTXPacketPage Page(uint8_t fill) {
  TTXPacketPage p;
  uint8_t row[40];
  for (auto& b : row) b = fill;
  p.SetPacket(row, 1);
  return p;
}

class SerialCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::string text = std::string(conversation::kTree) +
                       "Main.Note | | 1 | 1 | A description longer than one text packet holds |\n";
    ASSERT_TRUE(tree.Parse(text, &error)) << error;
  }
  std::string Say(const std::string& line) { return commands.Line(line).text; }
  // A WRITE line and its page; the answer line.
  std::string Write(const std::string& line, uint8_t fill) {
    SerialCommands::Answer a = commands.Line(line);
    if (!a.awaitPage) return "refused: " + a.text;
    return commands.Written(Page(fill));
  }
  // The first byte of row 1 of what READ sends, or the answer text.
  std::string Read(const std::string& line) {
    SerialCommands::Answer a = commands.Line(line);
    if (!a.sendPage) return a.text;
    return std::string(1, static_cast<char>(a.page.PacketData(1)[0])) + " " + a.text;
  }

  testgen::ControlTree tree;
  testgen::PageStore store;
  SerialCommands commands{tree, store};
};

TEST_F(SerialCommandsTest, LogonIsCheckedAndGuardsEveryOtherLine) {
  EXPECT_EQ(Say("GET Main.Serial"), "Please log on");
  EXPECT_EQ(Say("READ 100"), "Please log on");
  EXPECT_EQ(Say("LOGOFF"), "Please log on");
  EXPECT_EQ(Say("LOGON operator guess"), "Access denied");
  EXPECT_EQ(Say("LOGON operator"), "Access denied");
  EXPECT_FALSE(commands.LoggedOn());
  EXPECT_EQ(Say("LOGON operator secret"), "Logon complete");
  EXPECT_EQ(Say("GET Main.Serial"), "0815");
  EXPECT_EQ(Say("SET Main.Output.Level=7"), "Complete");
  // A reply longer than one text is replaced by a short one.
  EXPECT_EQ(Say("DESCR Main.Note"), "Reply too long for one text");
  EXPECT_EQ(Say("LOGOFF"), "Logoff complete");
  EXPECT_EQ(Say("GET Main.Serial"), "Please log on");
  commands.SetCredentials("a", "b");
  EXPECT_EQ(Say("LOGON a b"), "Logon complete");
}

TEST_F(SerialCommandsTest, PagesAreNumberedAsTheClientCountsThem) {
  Say("LOGON operator secret");
  // A set goes out as p, p.02, p.03 and comes back as p, p.01, p.02.
  EXPECT_EQ(Write("WRITE 1A0", 'a'), "Write complete");
  EXPECT_EQ(Write("WRITE 1A0.02", 'b'), "Write complete");
  EXPECT_EQ(Write("WRITE 1A0.03 INC INT NOS NOC NOR RIQF", 'c'), "Write complete");
  EXPECT_EQ(Write("WRITE 1A0.05", 'x'), "Subpage does not exist");
  EXPECT_EQ(Read("READ 1A0"), "a Read complete");
  EXPECT_EQ(Read("READ 1A0.01"), "b Read complete");
  EXPECT_EQ(Read("READ 1a0.02"), "c Read complete");
  EXPECT_EQ(Read("READ 1A0.03"), "Subpage does not exist");
  EXPECT_EQ(Read("READ 2A0"), "Page does not exist");
  // WRITE p.n replaces subpage n; WRITE p DELS leaves the page alone.
  EXPECT_EQ(Write("WRITE 1A0.01", 'd'), "Write complete");
  EXPECT_EQ(Read("READ 1A0"), "d Read complete");
  EXPECT_EQ(Write("WRITE 1A0 DELS", 'e'), "Write complete");
  EXPECT_EQ(store.Find(0x1A0)->set.Count(), 1);
  EXPECT_EQ(Read("READ 1A0"), "e Read complete");
}

TEST_F(SerialCommandsTest, DeleteIncludeAndExcludeAnswerWithTheirWords) {
  Say("LOGON operator secret");
  Write("WRITE 123", 'a');
  Write("WRITE 123.02", 'b');
  EXPECT_EQ(Say("INCLUDE 123"), "Page already included");
  EXPECT_EQ(Say("EXCLUDE 123"), "Exclude complete");
  EXPECT_EQ(Say("EXCLUDE 123"), "Page already excluded");
  EXPECT_EQ(Say("INCLUDE 123"), "Include complete");
  EXPECT_EQ(Say("INCLUDE 124"), "Page does not exist");
  EXPECT_EQ(Say("DELETE 123.03 NOR"), "Subpage does not exist");
  EXPECT_EQ(Say("DELETE 123.01 NOR"), "Delete complete");
  EXPECT_EQ(Read("READ 123"), "b Read complete");
  EXPECT_EQ(Say("DELETE 123"), "Delete complete");
  EXPECT_EQ(Say("DELETE 123"), "Page does not exist");
  // A write with INC includes the set again.
  Write("WRITE 125", 'a');
  Say("EXCLUDE 125");
  Write("WRITE 125.02 INC", 'b');
  EXPECT_TRUE(store.Find(0x125)->included);
}

TEST_F(SerialCommandsTest, PageLinesItCannotReadAreRefused) {
  Say("LOGON operator secret");
  for (const char* line : {"READ", "READ 1A", "READ 1A00", "READ 0A0", "READ 1G0", "READ 1A0.", "READ 1A0.12345",
                           "READ 1A0 NOR", "WRITE 1A0 FAST", "DELETE 1A0 NOR", "DELETE 1A0.00",
                           "DELETE 1A0.01 DELS", "INCLUDE 1A0.01", "EXCLUDE 1A0 NOR"}) {
    SerialCommands::Answer a = commands.Line(line);
    EXPECT_EQ(a.text, "Invalid page command") << line;
    EXPECT_FALSE(a.awaitPage) << line;
    EXPECT_FALSE(a.sendPage) << line;
  }
}

}  // namespace
