// The remote-control item tree and the grammar of the generator's replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controlcommand.h"
#include "app/controlreply.h"
#include "app/remotectrlitem.h"

namespace {

// Copies Length bytes from Text, so embedded zero bytes survive and no terminator is relied on.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// Converts the VEC into strings in index order so whole lists compare in one check.
std::vector<std::string> List(const VEC<VTEXT>& v) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < v.Count(); ++i) out.push_back(Str(v[i]));
    return out;
}

}  // namespace

// The constructor taking a name and a parent sets only those; everything else reads as empty, zero
// or KnownDefault.
TEST(RemoteCtrlItem, NewItemHoldsNameAndParentOnly) {
    RemoteCtrlItem root("Main", nullptr);
    RemoteCtrlItem* child = new RemoteCtrlItem("", &root);
    // The parent given to the constructor and the AddChild link are separate steps; the test makes
    // both, and the checks below look at each.
    root.AddChild(child);
    EXPECT_STREQ(root.GetName(), "Main");
    EXPECT_STREQ(child->GetName(), "");
    EXPECT_STREQ(root.GetValue(), "");
    EXPECT_STREQ(root.GetDefault(), "");
    EXPECT_STREQ(root.GetDescription(), "");
    EXPECT_EQ(root.GetType(), 0);
    EXPECT_EQ(root.complete, 0);
    EXPECT_EQ(root.known, RemoteCtrlItem::KnownDefault);
    EXPECT_EQ(child->parent, &root);
    EXPECT_EQ(root.GetChild(0), child);
    // Past the last child, and with no choices at all, the getters answer null.
    EXPECT_EQ(root.GetChild(1), nullptr);
    EXPECT_EQ(root.GetChoice(0), nullptr);
}

// Choices come from a null-terminated array; the full constructor gives known 0 and a default
// equal to the value "on". Indexes 2 and 0xFFFF, past the two choices, answer null.
TEST(RemoteCtrlItem, GettersStopAtTheCount) {
    const char* choices[] = {"on", "off", nullptr};
    RemoteCtrlItem item("Mode", "on", "Switch", choices, ControlTypeReadOnly);
    EXPECT_STREQ(item.GetValue(), "on");
    EXPECT_STREQ(item.GetDefault(), "on");
    EXPECT_EQ(item.known, 0);
    EXPECT_STREQ(item.GetChoice(1), "off");
    EXPECT_EQ(item.GetChoice(2), nullptr);
    EXPECT_EQ(item.GetChoice(0xFFFF), nullptr);
    EXPECT_EQ(item.GetChild(0), nullptr);
}

// The copy gets new children whose parent pointers lead to the copy rather than to root, with the
// child's value and root's complete flag carried over; deleting root's children afterwards leaves
// the copy's grandchild "B" readable.
TEST(RemoteCtrlItem, CopyIsDeepAndChildrenPointToTheCopy) {
    RemoteCtrlItem root("Main", nullptr);
    RemoteCtrlItem* a = new RemoteCtrlItem("A", &root);
    root.AddChild(a);
    a->AddChild(new RemoteCtrlItem("B", a));
    a->value = VTEXT("5");
    root.complete = 1;

    RemoteCtrlItem copy(root);
    ASSERT_EQ(copy.ChildCount(), 1);
    RemoteCtrlItem* ca = copy.Child(0);
    EXPECT_NE(ca, a);
    EXPECT_EQ(ca->parent, &copy);
    EXPECT_STREQ(ca->GetValue(), "5");
    ASSERT_EQ(ca->ChildCount(), 1);
    EXPECT_EQ(ca->Child(0)->parent, ca);
    EXPECT_EQ(copy.complete, 1);
    root.DeleteChildren();
    EXPECT_STREQ(copy.Child(0)->Child(0)->GetName(), "B");
}

// GetPath replaces whatever the vector held ("stale") and lists names from the root down; from the
// root itself it gives just "Main".
TEST(RemoteCtrlItem, PathRunsFromTheRoot) {
    RemoteCtrlItem root("Main", nullptr);
    RemoteCtrlItem* a = new RemoteCtrlItem("A", &root);
    root.AddChild(a);
    RemoteCtrlItem* b = new RemoteCtrlItem("B", a);
    a->AddChild(b);
    VEC<VTEXT> path;
    path.Append(VTEXT("stale"));
    b->GetPath(path);
    EXPECT_EQ(List(path), (std::vector<std::string>{"Main", "A", "B"}));
    root.GetPath(path);
    EXPECT_EQ(List(path), (std::vector<std::string>{"Main"}));
}

// A chain of 70000 items is more than a VEC can hold, so GetPath from the leaf returns false and
// leaves the vector empty rather than partly filled.
TEST(RemoteCtrlItem, TreeDeeperThanAPathCanHold) {
    RemoteCtrlItem* root = new RemoteCtrlItem("Main", nullptr);
    RemoteCtrlItem* leaf = root;
    for (uint32_t i = 0; i < 70000; ++i) {
        RemoteCtrlItem* child = new RemoteCtrlItem("", leaf);
        leaf->AddChild(child);
        leaf = child;
    }
    VEC<VTEXT> path;
    path.Append(VTEXT("stale"));
    EXPECT_FALSE(leaf->GetPath(path));
    EXPECT_EQ(path.Count(), 0);
    RemoteCtrlItem* deep = leaf;
    // Climbing 70000 - (MaxCapacity - 1) parents from the leaf at depth 70000 lands at depth
    // MaxCapacity - 1, whose path of the root plus that many items fills the vector exactly.
    for (uint32_t i = 0; i < 70000 - (VEC<VTEXT>::MaxCapacity - 1); ++i) deep = deep->parent;
    ASSERT_TRUE(deep->GetPath(path));
    EXPECT_EQ(path.Count(), VEC<VTEXT>::MaxCapacity);
    EXPECT_EQ(Str(path[0]), "Main");
    delete root;  // must not run out of stack
}

// Fields run type letters, description, choices, value, default, children; "g" makes a group, the
// description's \n escape becomes a line break, and a group whose value is empty reads "...".
TEST(ControlGroupReply, SixLinesJoinedByCrLf) {
    ControlGroupReply r;
    ASSERT_EQ(r.Parse("g\r\nDesc\\nLine\r\n\r\n\r\n\r\nA,B"), ControlReplyOk);
    EXPECT_EQ(r.type, ControlTypeGroup);
    EXPECT_EQ(Str(r.description), "Desc\nLine");
    EXPECT_EQ(r.choices.Count(), 0);
    EXPECT_EQ(Str(r.value), "...");
    EXPECT_EQ(Str(r.defaultValue), "");
    EXPECT_EQ(List(r.children), (std::vector<std::string>{"A", "B"}));

    RemoteCtrlItem item("Main", nullptr);
    // A choice set before Apply survives: Apply appends the reply's choices after it.
    item.choices.Append(VTEXT("kept"));
    // A bare LF also ends a line; "rm" sets ReadOnly and Removable, and ",," among the choices
    // yields an empty entry.
    ASSERT_EQ(r.Parse("rm\nd\na,,b\nv\ndef\n"), ControlReplyOk);
    item.Apply(r);
    EXPECT_EQ(item.GetType(), ControlTypeReadOnly | ControlTypeRemovable);
    EXPECT_STREQ(item.GetDescription(), "d");
    EXPECT_STREQ(item.GetValue(), "v");
    EXPECT_STREQ(item.GetDefault(), "def");
    EXPECT_EQ(List(item.choices), (std::vector<std::string>{"kept", "a", "", "b"}));
    // Apply takes description, value and default and marks everything known, yet adds no children
    // from the reply.
    EXPECT_EQ(item.known, RemoteCtrlItem::KnownAll);
    EXPECT_EQ(item.ChildCount(), 0);
}

// Uppercase "G" gives no type; a lone CR breaks lines as LF does, but LF then CR counts as two
// breaks; a trailing comma drops its empty last entry while inner empty ones stay; lines after the
// sixth are ignored; a group's value " " is kept.
TEST(ControlGroupReply, LineBreaksAndLists) {
    struct Case {
        const char* text;
        uint16_t type;
        const char* description;
        std::vector<std::string> choices;
        const char* value;
        const char* def;
        std::vector<std::string> children;
    } cases[] = {
        {"", 0, "", {}, "", "", {}},
        {"g", 1, "", {}, "...", "", {}},
        {"i\rD\rc1\rV\rF\rK", 0, "D", {"c1"}, "V", "F", {"K"}},
        {"i\n\rD", 0, "", {"D"}, "", "", {}},  // LF CR leaves an empty field
        {"g\n\n\n \n", 1, "", {}, " ", "", {}},
        {"\n\na,b,\n\n\na,,b,", 0, "", {"a", "b"}, "", "", {"a", "", "b"}},
        {"\n\n,\n", 0, "", {""}, "", "", {}},
        {"\n\n\n\n\n,", 0, "", {}, "", "", {""}},
        {"\n\n\n\n\nA\nextra\nlines", 0, "", {}, "", "", {"A"}},
        {"G\n", 0, "", {}, "", "", {}},
        // Control bytes below CR other than LF are field content, not breaks.
        {"i\n\t\x01\x0b\x0c\nA\x01,\x0c\n\x0b\n\t\n\x01", 0, "\t\x01\x0b\x0c", {"A\x01", "\x0c"}, "\x0b", "\t", {"\x01"}},
    };
    for (const Case& c : cases) {
        ControlGroupReply r;
        ASSERT_EQ(r.Parse(c.text), ControlReplyOk) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
        EXPECT_EQ(Str(r.description), c.description) << c.text;
        EXPECT_EQ(List(r.choices), c.choices) << c.text;
        EXPECT_EQ(Str(r.value), c.value) << c.text;
        EXPECT_EQ(Str(r.defaultValue), c.def) << c.text;
        EXPECT_EQ(List(r.children), c.children) << c.text;
    }
}

// \n and \r decode; two backslashes read as one, yet a, two backslashes, n, b still ends in a line
// break, and four backslashes give one; unknown escapes and a lone trailing backslash stay as
// written; a comma is plain text here.
TEST(ControlGroupReply, DescriptionEscapes) {
    struct Case {
        const char* field;
        const char* decoded;
    } cases[] = {
        {"a\\nb", "a\nb"},     {"a\\rb", "a\rb"},   {"a\\\\nb", "a\nb"}, {"a\\\\b", "a\\b"},
        {"a\\xb", "a\\xb"},    {"\\", "\\"},        {"x\\", "x\\"},      {"n\\n\\n", "n\n\n"},
        {"\\\\\\\\", "\\"},    {"a,b", "a,b"},
    };
    for (const Case& c : cases) {
        ControlGroupReply r;
        // The field becomes the second line after type "i", with four empty lines after it.
        std::string text = std::string("i\n") + c.field + "\n\n\n\n";
        ASSERT_EQ(r.Parse(text.c_str()), ControlReplyOk);
        EXPECT_EQ(Str(r.description), c.decoded) << c.field;
    }
    // Only the description knows escapes.
    ControlGroupReply r;
    // The same escape in choices, value and children stays literal.
    ASSERT_EQ(r.Parse("i\n\n\\n\n\\n\n\\n\n\\n"), ControlReplyOk);
    EXPECT_EQ(List(r.choices), (std::vector<std::string>{"\\n"}));
    EXPECT_EQ(Str(r.value), "\\n");
    EXPECT_EQ(List(r.children), (std::vector<std::string>{"\\n"}));
}

TEST(ControlGroupReply, HostileRepliesFailCleanly) {
    ControlGroupReply r;
    // Null text gives ControlReplyNone.
    EXPECT_EQ(r.Parse(nullptr), ControlReplyNone);

    std::string tooLong(kControlMaxLine + 1, 'x');
    ASSERT_EQ(r.Parse("g\nd\na\nv\nf\nA"), ControlReplyOk);
    // A line one longer than kControlMaxLine is rejected, and the fields from the successful parse
    // just before are emptied as well.
    EXPECT_EQ(r.Parse(tooLong.c_str()), ControlReplyTooLong);
    EXPECT_EQ(r.description.Length() + r.value.Length() + r.children.Count(), 0);

    std::string longest(kControlMaxLine, 'x');
    // A line of exactly kControlMaxLine is accepted.
    EXPECT_EQ(r.Parse(longest.c_str()), ControlReplyOk);

    // Commas alone make one entry per comma, the trailing empty one dropped, so
    // kControlMaxListEntries + 1 commas are one entry too many and leave the list empty; one comma
    // fewer fills it exactly.
    std::string manyChildren = "g\n\n\n\n\n" + std::string(kControlMaxListEntries + 1, ',');
    EXPECT_EQ(r.Parse(manyChildren.c_str()), ControlReplyTooManyItems);
    EXPECT_EQ(r.children.Count(), 0);
    manyChildren.pop_back();
    ASSERT_EQ(r.Parse(manyChildren.c_str()), ControlReplyOk);
    EXPECT_EQ(r.children.Count(), kControlMaxListEntries);

    // kControlMaxListEntries commas then "x" in the choices give one entry more than allowed.
    std::string manyChoices = "g\n\n" + std::string(kControlMaxListEntries, ',') + "x";
    EXPECT_EQ(r.Parse(manyChoices.c_str()), ControlReplyTooManyItems);
}

// A child name must start with a printable ASCII byte other than space, 0x7F included, while a
// choice may start with a space; empty, null, bytes from 0x80 and control bytes are neither.
// "Complete" must match exactly, case and spaces included.
TEST(ControlReplies, ListEndsAndComplete) {
    struct Case {
        const char* text;
        bool child;
        bool choice;
    } cases[] = {
        {"A", true, true},          {" A", false, true},     {"", false, false},
        {"!", true, true},          {"\x7f", true, true},    {"\x80x", false, false},
        {"\xff", false, false},     {"\t", false, false},    {"\x1f", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsChildNameReply(c.text), c.child) << (c.text ? c.text : "(null)");
        EXPECT_EQ(IsChoiceReply(c.text), c.choice) << (c.text ? c.text : "(null)");
    }
    EXPECT_TRUE(IsCompleteReply("Complete"));
    for (const char* no : std::initializer_list<const char*>{"complete", "Complete ", " Complete", "Completed", "", nullptr})
        EXPECT_FALSE(IsCompleteReply(no));
}

TEST(ControlGroupReply, RandomRepliesKeepTheGrammarsPromises) {
    // Replies from a generator can hold anything; whatever comes in, the fields
    // that come out never carry a separator and the bounds hold.
    const char alphabet[] = "\r\n,\\gnrpam x\x80\xff";
    // A fixed seed makes every run parse the same texts.
    uint32_t seed = 12345;
    // Linear congruential step; the value returned is 15 bits, 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // The last 100 rounds use lengths up to 19999, the others stay under 40.
        size_t len = next() % (round < 2900 ? 40 : 20000);
        // Subtracting one leaves the terminating zero out of the draw.
        for (size_t i = 0; i < len; ++i) text += alphabet[next() % (sizeof alphabet - 1)];
        ControlGroupReply r;
        ASSERT_EQ(r.Parse(text.c_str()), ControlReplyOk);
        // Each list is capped at kControlMaxListEntries, so together they hold at most twice that.
        EXPECT_LE(r.choices.Count() + r.children.Count(), 2 * kControlMaxListEntries);
        for (const VEC<VTEXT>* list : {&r.choices, &r.children})
            for (uint16_t i = 0; i < list->Count(); ++i)
                EXPECT_EQ(Str((*list)[i]).find_first_of(",\r\n"), std::string::npos);
        EXPECT_EQ(Str(r.value).find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(Str(r.defaultValue).find_first_of("\r\n"), std::string::npos);
        EXPECT_LE(r.description.Length(), text.size());
        // The type bits stay within the low six.
        EXPECT_EQ(r.type & ~0x3F, 0);
    }
}
