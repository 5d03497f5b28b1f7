// The command language against the test generator's own answers: the whole tree
// read with GROUP lines that ControlCommand formats, parsed by ControlGroupReply,
// must come out as the generator holds it; the single-property commands agree.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "app/controlcommand.h"
#include "app/controlreply.h"
#include "app/remotectrlitem.h"
#include "tools/testgen/commandlanguage.h"
#include "tools/testgen/controltree.h"

namespace {

// One row per node: dotted path, type letters, value, default, description and comma-separated
// choices, separated by " | ". The rows carry backslash escapes and a choice with a blank in it,
// so GROUP replies have to bring such text across. Main.Pages has no row of its own, yet it is one
// of the nine nodes the tree read expects.
const char kTree[] =
    "Main | ga | | | Root\\nof all |\n"
    "Main.Video | g | | | Video settings |\n"
    "Main.Video.Standard | d | PAL | NTSC | Line standard | PAL,NTSC,SECAM\n"
    "Main.Video.Serial | r | 1234 | | Serial number |\n"
    "Main.Video.Key | p | secret | | Two\\nlines\\rand more |\n"
    "Main.Empty | gm | | | |\n"
    "Main.Pages.Rotation | m | 8 | 8 | | \n"
    "Main.Pages.Names | a | x y | | Blank inside | one,two words,three\n";

// Copies exactly Length() bytes, so the result does not depend on a terminating NUL.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// Formats the command as wire text and returns the generator's answer as text.
std::string Ask(testgen::ControlTree& tree, const ControlCommand& cmd) {
    return testgen::AnswerCommand(tree, Str(cmd.Format()));
}

// Walks the generator node and the client item side by side, recursing into children in order. The
// ASSERTs on the counts stop this node's comparison before an index could run past the shorter
// list.
void Compare(const testgen::ControlNode& node, const RemoteCtrlItem& item) {
    SCOPED_TRACE(node.name);
    EXPECT_EQ(item.GetType(), ControlGroup::ParseType(node.type.c_str()));
    EXPECT_EQ(std::string(item.GetDescription()), node.description);
    bool group = node.Has('g');
    // A group whose value is empty is expected to show "..." on the client side; every other node
    // must show its value unchanged.
    EXPECT_EQ(std::string(item.GetValue()), group && node.value.empty() ? "..." : node.value);
    EXPECT_EQ(std::string(item.GetDefault()), node.defaultValue);
    ASSERT_EQ(item.choices.Count(), node.choices.size());
    for (uint16_t i = 0; i < item.choices.Count(); ++i) EXPECT_EQ(Str(item.choices[i]), node.choices[i]);
    ASSERT_EQ(item.ChildCount(), node.children.size());
    for (uint16_t i = 0; i < item.ChildCount(); ++i) {
        EXPECT_EQ(std::string(item.Child(i)->GetName()), node.children[i]->name);
        Compare(*node.children[i], *item.Child(i));
    }
}

}  // namespace

TEST(ControlLanguageWithGenerator, WholeTreeReadByGroup) {
    testgen::ControlTree tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(kTree, &error)) << error;

    // Breadth-first read: each item is asked with GROUP on its own path, the parsed reply is
    // applied to it, and one child item per reported name is queued for its own GROUP.
    RemoteCtrlItem root("Main", nullptr);
    std::deque<RemoteCtrlItem*> queue{&root};
    int commands = 0;
    while (!queue.empty()) {
        RemoteCtrlItem* item = queue.front();
        queue.pop_front();
        ControlCommand cmd;
        cmd.keyword = CtlGroup;
        item->GetPath(cmd.path);
        std::string reply = Ask(tree, cmd);
        ++commands;
        ControlGroupReply parsed;
        ASSERT_EQ(parsed.Parse(reply.c_str()), ControlReplyOk) << reply;
        item->Apply(parsed);
        for (uint16_t i = 0; i < parsed.children.Count(); ++i) {
            RemoteCtrlItem* child = new RemoteCtrlItem(parsed.children[i].Text(), item);
            item->AddChild(child);
            queue.push_back(child);
        }
    }
    // One GROUP per node: Main, Video, Standard, Serial, Key, Empty, Pages, Rotation and Names.
    EXPECT_EQ(commands, 9);
    Compare(tree.Root(), root);
}

TEST(ControlLanguageWithGenerator, SinglePropertiesAndChanges) {
    testgen::ControlTree tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(kTree, &error)) << error;
    ControlCommand cmd;
    // Parse returns 1 for an accepted line. The index is zero-based, so choice 2 of PAL,NTSC,SECAM
    // is SECAM.
    ASSERT_EQ(cmd.Parse("CHOICE Main.Video.Standard:2"), 1);
    EXPECT_TRUE(IsChoiceReply(Ask(tree, cmd).c_str()));
    EXPECT_EQ(Ask(tree, cmd), "SECAM");
    // Index 3 is past the three choices, so the answer must not be taken as a choice.
    cmd.index = 3;
    EXPECT_FALSE(IsChoiceReply(Ask(tree, cmd).c_str()));
    ASSERT_EQ(cmd.Parse("ITEM Main.Video:0"), 1);
    EXPECT_TRUE(IsChildNameReply(Ask(tree, cmd).c_str()));
    // Main.Video has three children (Standard, Serial, Key), so index 3 names none.
    cmd.index = 3;
    EXPECT_FALSE(IsChildNameReply(Ask(tree, cmd).c_str()));
    ASSERT_EQ(cmd.Parse("TYPE Main.Empty"), 1);
    // Main.Empty carries the letters "gm" in the tree.
    EXPECT_EQ(ControlGroup::ParseType(Ask(tree, cmd).c_str()), ControlTypeGroup | ControlTypeRemovable);

    // SET changes the generator's own tree, which Find then shows.
    ASSERT_EQ(cmd.Parse("SET Main.Video.Standard=NTSC"), 1);
    EXPECT_TRUE(IsCompleteReply(Ask(tree, cmd).c_str()));
    EXPECT_EQ(tree.Find({"Main", "Video", "Standard"})->value, "NTSC");
    // Serial has type letter "r" in the tree.
    ASSERT_EQ(cmd.Parse("SET Main.Video.Serial=1"), 1);
    EXPECT_FALSE(IsCompleteReply(Ask(tree, cmd).c_str()));  // read-only: the generator says why
    // After a completed REMOVE, the node is gone from the generator's tree.
    ASSERT_EQ(cmd.Parse("REMOVE Main.Empty"), 1);
    EXPECT_TRUE(IsCompleteReply(Ask(tree, cmd).c_str()));
    EXPECT_EQ(tree.Find({"Main", "Empty"}), nullptr);
}
