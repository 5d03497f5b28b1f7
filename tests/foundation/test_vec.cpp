// FIXVEC, VEC and PTR_VEC: growth and shrink in steps of 32, element order across
// reallocations, the capacity limit, string slots sharing, and PTR_VEC ownership.
#include "foundation/vec.h"
#include "foundation/vtext.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies the elements into a std::vector so that EXPECT_EQ compares whole contents at once and
// prints them when they differ.
std::vector<int32_t> Items(const VEC<int32_t>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

// Builds 0 to n-1 by appends alone, so its capacity follows append growth: 34 or 40 elements sit
// in 64 slots.
VEC<int32_t> Filled(int32_t n)
{
    VEC<int32_t> v;
    for (int32_t i = 0; i < n; ++i)
        v.Append(i);
    return v;
}

// Each destruction adds one to the caller's counter. The destructor is virtual, so deleting a
// DerivedCounted through a Counted* runs both destructors.
struct Counted {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    virtual ~Counted() { ++*deaths_; }
    int* deaths_;
};
// Deleting one adds one to its own counter and, through the base destructor, one to the shared
// counter.
struct DerivedCounted : Counted {
    DerivedCounted(int* deaths, int* derived) : Counted(deaths), derived_(derived) {}
    ~DerivedCounted() override { ++*derived_; }
    int* derived_;
};

}  // namespace

// Growth goes in steps of 32: nothing is allocated until the first append, which gives 32 slots,
// and the 33rd element takes capacity to 64.
TEST(Vec, GrowsAndShrinksInStepsOf32)
{
    VEC<int32_t> v;
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    v.Append(0);
    EXPECT_EQ(v.Capacity(), 32);
    for (int32_t i = 1; i < 32; ++i)
        v.Append(i);
    EXPECT_EQ(v.Capacity(), 32);
    v.Append(32);
    EXPECT_EQ(v.Count(), 33);
    EXPECT_EQ(v.Capacity(), 64);

    // 32 + 32 is not below 64: stays; 31 + 32 is.
    v.RemoveLast();
    EXPECT_EQ(v.Count(), 32);
    EXPECT_EQ(v.Capacity(), 64);
    v.RemoveLast();
    EXPECT_EQ(v.Count(), 31);
    EXPECT_EQ(v.Capacity(), 32);
    // The reallocation from 64 to 32 slots keeps the first 31 values in order.
    EXPECT_EQ(Items(v), Items(Filled(31)));
}

// Removing the only element frees the storage, and the next append starts again from 32 slots.
TEST(Vec, LastRemovalFreesStorage)
{
    VEC<int32_t> v;
    v.Append(7);
    EXPECT_EQ(v.PopBack(), 7);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    v.Append(8);
    EXPECT_EQ(v.Capacity(), 32);
}

TEST(Vec, RemovalsKeepOrderAcrossShrink)
{
    // 34 elements in 64 slots: removing one from the middle leaves 33 (33 + 32 >= 64,
    // moved in place); the next leaves 32 (still stays); then 31 shrinks to 32 slots.
    VEC<int32_t> v = Filled(34);
    // RemoveAt, PopFront and Erase each return the value they removed.
    EXPECT_EQ(v.RemoveAt(10), 10);
    EXPECT_EQ(v.Capacity(), 64);
    EXPECT_EQ(v.PopFront(), 0);
    EXPECT_EQ(v.Capacity(), 64);
    EXPECT_EQ(v.Erase(v.begin() + 5), 6);  // shrinks while closing the gap
    EXPECT_EQ(v.Capacity(), 32);
    // The loop starts at 1 because PopFront removed the 0. Values 10 and 6 went by RemoveAt and
    // Erase; after the first two removals, index 5 held 6.
    std::vector<int32_t> expected;
    for (int32_t i = 1; i < 34; ++i)
        if (i != 10 && i != 6)
            expected.push_back(i);
    EXPECT_EQ(Items(v), expected);
}

TEST(Vec, InsertPositions)
{
    VEC<int32_t> full = Filled(32);
    full.Insert(-1, 0);  // grows: the old elements follow the new one in order
    EXPECT_EQ(full.Capacity(), 64);
    std::vector<int32_t> expected{-1};
    for (int32_t i = 0; i < 32; ++i)
        expected.push_back(i);
    EXPECT_EQ(Items(full), expected);

    VEC<int32_t> v = Filled(3);
    v.Insert(9, 3);  // at the count: an append
    // Insert at index 1 moves 1 and 2 up by one place.
    v.Insert(8, 1);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{0, 8, 1, 2, 9}));

    // InsertBefore returns a pointer to the new element. At end() it appends, so here the new
    // element lands at index 5.
    int32_t* it = v.InsertBefore(5, v.end());
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it, v.begin() + 5);
    it = v.InsertBefore(4, v.begin() + 1);
    EXPECT_EQ(*it, 4);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{0, 4, 8, 1, 2, 9, 5}));

    VEC<int32_t> empty;
    // An empty vector has no storage, so its begin() is null, and inserting before null places the
    // first element.
    it = empty.InsertBefore(1, nullptr);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(*it, 1);
    EXPECT_EQ(empty.Count(), 1);
}

TEST(Vec, InsertOfOwnElementSurvivesGrowth)
{
    VEC<VTEXT> v;
    for (int i = 0; i < 32; ++i)
        v.Append(VTEXT(i == 0 ? "first" : "x"));
    v.Append(v[0]);  // the argument lives in storage that the growth frees
    EXPECT_EQ(v[32], "first");

    VEC<int32_t> w = Filled(3);
    // The expected leading 2 shows that the inserted value is the original w[2]. After the shift,
    // index 2 holds 1.
    w.Insert(w[2], 0);  // the argument moves up with the elements
    EXPECT_EQ(Items(w), (std::vector<int32_t>{2, 0, 1, 2}));
}

TEST(Vec, SetCountAndAssignArray)
{
    VEC<int32_t> v;
    // SetCount sizes the storage to count + 32, here 5 + 32 = 37, and a count of 0 frees it.
    v.SetCount(5);
    EXPECT_EQ(v.Count(), 5);
    EXPECT_EQ(v.Capacity(), 37);
    v.SetCount(0);
    EXPECT_EQ(v.Capacity(), 0);

    const int32_t a[] = {1, 2, 3};
    v.AssignArray(a, 3);
    EXPECT_EQ(v.Capacity(), 35);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{1, 2, 3}));
    const int32_t* storage = v.Data();
    const int32_t b[] = {4, 5, 6};
    v.AssignArray(b, 3);  // fits: copied over the storage
    EXPECT_EQ(v.Data(), storage);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{4, 5, 6}));
    v.AssignArray(a, 2);  // 2 + 32 < 35: new storage of 34
    EXPECT_EQ(v.Capacity(), 34);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{1, 2}));
    // Assigning zero elements frees the storage.
    v.AssignArray(a, 0);
    EXPECT_EQ(v.Capacity(), 0);

    VEC<int32_t> w;
    w.Reserve(100);
    w.SetCount(10);  // 10 + 32 < 100: shrinks to 42
    EXPECT_EQ(w.Capacity(), 42);
    w.SetCount(0);
    EXPECT_EQ(w.Capacity(), 0);
}

TEST(Vec, ReserveNeverCutsElements)
{
    VEC<int32_t> v = Filled(40);
    // A Reserve below the element count is refused and changes nothing. A Reserve equal to the
    // count trims the storage to exactly 40 slots.
    EXPECT_FALSE(v.Reserve(39));
    EXPECT_FALSE(v.Reserve(0));
    EXPECT_EQ(v.Capacity(), 64);
    EXPECT_TRUE(v.Reserve(40));
    EXPECT_EQ(v.Capacity(), 40);
    EXPECT_EQ(Items(v), Items(Filled(40)));
    v.Clear();
    EXPECT_EQ(v.Capacity(), 0);
}

TEST(Vec, ReplaceReturnsOld)
{
    VEC<int32_t> v = Filled(3);
    // Each Replace form returns the value it overwrote. The last call returns 10 because ReplaceAt
    // put 10 there.
    EXPECT_EQ(v.ReplaceAt(1, 10), 1);
    EXPECT_EQ(v.ReplaceFirst(20), 0);
    EXPECT_EQ(v.ReplaceLast(30), 2);
    EXPECT_EQ(v.Replace(v.begin() + 1, 40), 10);
    EXPECT_EQ(Items(v), (std::vector<int32_t>{20, 40, 30}));
}

TEST(Vec, CopyAssignment)
{
    VEC<int32_t> a = Filled(40);
    VEC<int32_t> b;
    b = a;
    // Copy assignment copies the capacity as well, here 64 slots for 40 elements. Self-assignment
    // keeps the same storage and the same elements.
    EXPECT_EQ(b.Capacity(), a.Capacity());
    EXPECT_EQ(Items(b), Items(a));
    const int32_t* data = a.Data();
    a = *&a;
    EXPECT_EQ(a.Data(), data);
    EXPECT_EQ(Items(a), Items(Filled(40)));
}

TEST(Vec, RemovingFromEmptyChangesNothing)
{
    VEC<int32_t> v;
    v.RemoveLast();
    v.RemoveFirst();
    v.Remove(uint16_t(0));
    // On an empty vector, pops return a value-initialized element (0 here), and an index past the
    // count removes nothing.
    EXPECT_EQ(v.PopBack(), 0);
    EXPECT_EQ(v.PopFront(), 0);
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 0);
    v.Append(1);
    EXPECT_EQ(v.RemoveAt(5), 0);  // past the elements
    EXPECT_EQ(v.Count(), 1);
}

TEST(Vec, GrowthStopsAtTheCapacityLimit)
{
    VEC<int16_t> v;
    // At MaxCapacity every growth is refused: Append and Insert return false, InsertBefore returns
    // null, and a larger SetCount or Reserve fails without touching the elements.
    ASSERT_TRUE(v.SetCount(VEC<int16_t>::MaxCapacity));
    EXPECT_EQ(v.Capacity(), VEC<int16_t>::MaxCapacity);
    EXPECT_FALSE(v.Append(1));
    EXPECT_FALSE(v.Insert(1, 0));
    EXPECT_EQ(v.InsertBefore(1, v.begin()), nullptr);
    EXPECT_EQ(v.Count(), VEC<int16_t>::MaxCapacity);
    EXPECT_FALSE(v.SetCount(VEC<int16_t>::MaxCapacity + 1));
    EXPECT_FALSE(v.Reserve(65535));
    EXPECT_EQ(v.Capacity(), VEC<int16_t>::MaxCapacity);

    // Filling by appends reaches the same limit, one step at a time.
    VEC<int16_t> w;
    uint32_t accepted = 0;
    // The loop counts the appends that succeed and stops at the first refusal. The spot check then
    // shows that the reallocations near the limit kept each value at its index.
    while (w.Append(static_cast<int16_t>(accepted)))
        ++accepted;
    EXPECT_EQ(accepted, VEC<int16_t>::MaxCapacity);
    EXPECT_EQ(w[65503], static_cast<int16_t>(65503));
}

TEST(Vec, StringSlotsShare)
{
    VTEXT s("shared");
    {
        VEC<VTEXT> v;
        // Appending shares the string's representation, so the count goes 1 to 2, and copying the
        // vector adds a third holder. Leaving the scope releases both.
        v.Append(s);
        EXPECT_EQ(s.RefCount(), 2);
        EXPECT_TRUE(v[0].SharesWith(s));
        VEC<VTEXT> copy(v);
        EXPECT_EQ(s.RefCount(), 3);
    }
    EXPECT_EQ(s.RefCount(), 1);
}

TEST(FixVec, FillCopyAndAssign)
{
    // The constructor makes three slots each holding 7. The copy is deep, so writing b[0] leaves a
    // alone. Assigning an empty FIXVEC frees the storage, leaving Data() null.
    FIXVEC<int16_t> a(3, 7);
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(a[2], 7);
    FIXVEC<int16_t> b(a);
    b[0] = 1;
    EXPECT_EQ(a[0], 7);
    const int16_t raw[] = {4, 5};
    b.Assign(raw, 2);
    EXPECT_EQ(b.Size(), 2);
    EXPECT_EQ(b[1], 5);
    b.Assign(b.Data(), 2);  // its own storage: unchanged
    EXPECT_EQ(b[0], 4);
    b.Assign(FIXVEC<int16_t>());
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(PtrVec, DeleteAllAndDestructor)
{
    int deaths = 0, derived = 0;
    {
        PTR_VEC<Counted*> v;
        v.Append(new Counted(&deaths));
        v.Append(nullptr);
        v.Append(new DerivedCounted(&deaths, &derived));
        // DeleteAll deletes each non-null pointer: two objects die and the null slot is skipped.
        // It then empties the vector and frees its storage.
        v.DeleteAll();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(derived, 1);  // through the virtual destructor
        EXPECT_EQ(v.Count(), 0);
        EXPECT_EQ(v.Capacity(), 0);
    }
    Counted survivor(&deaths);
    {
        // A vector going out of scope does not delete its pointers, so the stack object is
        // untouched.
        PTR_VEC<Counted*> v;
        v.Append(&survivor);
    }
    EXPECT_EQ(deaths, 2);  // the vector never owned it
}

TEST(PtrVec, RefusedPointerStaysWithTheCaller)
{
    int deaths = 0;
    PTR_VEC<Counted*> v;
    ASSERT_TRUE(v.SetCount(VEC<Counted*>::MaxCapacity));
    // The slots are nulled so that the DeleteAll at the end has nothing to delete.
    for (Counted*& p : v)
        p = nullptr;
    Counted* extra = new Counted(&deaths);
    // A refused Append leaves the pointer with the caller, who must delete it.
    if (!v.Append(extra))
        delete extra;
    EXPECT_EQ(deaths, 1);
    v.DeleteAll();
}
