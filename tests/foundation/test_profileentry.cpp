// The settings entry list: index lookups from the nearest known place, insertion and
// removal with their cursor rules, and the container operations around them.
#include "foundation/profileentry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

ProfileEntry E(const char* name) { return ProfileEntry(ProfileEntryKind::Key, 70, name, ""); }

ProfileEntryList Letters(int n) {
    ProfileEntryList list;
    for (int i = 0; i < n; ++i) {
        const char name[2] = {char('a' + i), 0};
        list.Append(E(name));
    }
    return list;
}

// Names in order, walked forwards and checked against the backward links.
std::string Names(const ProfileEntryList& list) {
    std::string fwd, back;
    int32_t n = 0;
    for (auto* p = list.Head(); p; p = p->next, ++n) fwd += p->entry.name.Text();
    for (auto* p = list.Tail(); p; p = p->prev) back.insert(0, p->entry.name.Text());
    EXPECT_EQ(fwd, back);
    EXPECT_EQ(n, list.Count());
    return fwd;
}

void ExpectCursor(const ProfileEntryList& list, int32_t index, const char* name) {
    EXPECT_EQ(list.CursorIndex(), index);
    ASSERT_NE(list.CursorNode(), nullptr);
    EXPECT_STREQ(list.CursorNode()->entry.name.Text(), name);
}

TEST(ProfileEntryList, AppendInsertAndRemoveMoveTheCursor) {
    ProfileEntryList list;
    list.Append(E("a"));
    EXPECT_EQ(list.Head(), list.Tail());
    EXPECT_EQ(list.CursorNode(), list.Head());
    ExpectCursor(list, 0, "a");

    list.InsertAt(E("c"), 1);  // index = count appends
    ExpectCursor(list, 1, "c");
    list.InsertAt(E("0"), 0);  // index 0 becomes the head
    ExpectCursor(list, 0, "0");
    list.InsertAt(E("b"), 2);  // before the old entry 2, cursor index unchanged
    ExpectCursor(list, 2, "b");
    EXPECT_EQ(Names(list), "0abc");

    list.RemoveAt(3);  // the tail: cursor to the new tail, index count - 2
    ExpectCursor(list, 2, "b");
    list.RemoveAt(1);  // the middle: cursor to the next node, index unchanged
    ExpectCursor(list, 1, "b");
    list.RemoveAt(0);  // the head
    ExpectCursor(list, 0, "b");
    EXPECT_EQ(Names(list), "b");
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Seek(0), nullptr);
}

TEST(ProfileEntryList, SeekStartsFromTheNearestKnownPlace) {
    ProfileEntryList list = Letters(10);
    struct Step {
        int32_t to;
        uint32_t steps;  // links followed
    } steps[] = {
        {3, 3},  // from the head after a copy (cursor at 0)
        {4, 1},  // one step on from the cursor
        {9, 0},  // from the tail: 0 < 5
        {1, 1},  // from the head: 1 < 8
        {5, 4},  // from the cursor at 1 (tail would be 4 as well: ties walk from the cursor)
        {5, 0},
    };
    for (const Step& s : steps) {
        const uint32_t before = list.SeekSteps();
        ProfileEntry* e = list.Seek(s.to);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name.Text()[0], char('a' + s.to));
        EXPECT_EQ(list.SeekSteps() - before, s.steps) << "to " << s.to;
        EXPECT_EQ(list.CursorIndex(), s.to);
    }
    EXPECT_EQ(list.Seek(10), nullptr);
    EXPECT_EQ(list.Seek(-1), nullptr);
    EXPECT_EQ(list.CursorIndex(), 5);

    // A forward scan costs at most one step per index (the last one is the tail).
    const uint32_t before = list.SeekSteps();
    for (int32_t i = 0; i < list.Count(); ++i) list.Seek(i);
    EXPECT_EQ(list.SeekSteps() - before, 8u);
}

TEST(ProfileEntryList, SeekTieOnAListOfNine) {
    ProfileEntryList list = Letters(9);
    list.Seek(2);
    const uint32_t before = list.SeekSteps();
    EXPECT_EQ(list.Seek(5)->name, "f");
    EXPECT_EQ(list.SeekSteps() - before, 3u);
}

TEST(ProfileEntryList, ContainerOperations) {
    ProfileEntryList list = Letters(5);  // abcde
    list.MoveToBack(list.Head());
    EXPECT_EQ(Names(list), "bcdea");
    ExpectCursor(list, 4, "a");
    list.MoveToFront(list.Tail());
    EXPECT_EQ(Names(list), "abcde");
    ExpectCursor(list, 0, "a");

    EXPECT_EQ(list.PopBack().name, "e");
    ExpectCursor(list, 3, "d");
    EXPECT_EQ(list.PopFront().name, "a");
    ExpectCursor(list, 0, "b");
    EXPECT_EQ(list.ReplaceAt(1, E("C")).name, "c");
    EXPECT_EQ(list.ReplaceLast(E("D")).name, "d");
    EXPECT_EQ(Names(list), "bCD");
    EXPECT_EQ(list.TakeAt(1).name, "C");
    EXPECT_EQ(Names(list), "bD");

    ProfileEntryList::Iterator it{list.Head(), 0};
    it = list.Insert(it.Forward(1), E("x"));  // before D
    EXPECT_EQ(it.index, 1);
    EXPECT_EQ(Names(list), "bxD");
    it = list.Erase(it);  // returns the node that followed
    EXPECT_EQ(it.index, 1);
    EXPECT_EQ(it.node->entry.name, "D");
    EXPECT_EQ(list.Take(it.Back(1)).name, "b");
    EXPECT_EQ(Names(list), "D");

    list.RemoveNode(list.Head());
    EXPECT_EQ(list.Count(), 0);

    ProfileEntry three[] = {E("p"), E("q"), E("r")};
    list.Assign(three, 3);
    EXPECT_EQ(Names(list), "pqr");
    list.Assign(three + 1, 1);  // overwrites in place, drops the surplus from the tail
    EXPECT_EQ(Names(list), "q");
    list.Resize(3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Tail()->entry.kind, ProfileEntryKind::None);
    EXPECT_EQ(list.Tail()->entry.width, 0);
    ExpectCursor(list, 0, "q");

    ProfileEntryList copy(list);
    copy.Seek(0)->name = "changed";
    EXPECT_EQ(list.Seek(0)->name, "q");  // entries are held by value
    copy = copy;
    EXPECT_EQ(copy.Count(), 3);
    ProfileEntryList filled(2, E("z"));
    EXPECT_EQ(Names(filled), "zz");
    list.Resize(0);
    EXPECT_EQ(list.Count(), 0);

    std::ostringstream dump;
    filled.Dump(dump);
    EXPECT_EQ(dump.str().rfind("2, ", 0), 0u);
}

}  // namespace
