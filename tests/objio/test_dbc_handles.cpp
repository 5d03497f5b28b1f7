// Handle manager of the stream layer: handles grow from 1 to 65535, then the
// free numbers come back in circular order; the manager is full at 16,367.
#include <gtest/gtest.h>

#include <vector>

#include "objio/handlemgr.h"

namespace {

using Mgr = HandleMgr<unsigned int, int*>;

int dummy;

unsigned Alloc(Mgr& m) {
    unsigned h = 0;
    EXPECT_EQ(m.Allocate(&dummy, h), Mgr::kOk);
    return h;
}

// Allocates and removes at once until the next handle is `next`.
void SkipTo(Mgr& m, unsigned next) {
    int* v;
    while (m.Next() != next) ASSERT_EQ(m.Remove(Alloc(m), v), Mgr::kOk);
}

TEST(DbcHandles, GrowTo65535ThenReuseFreeNumbersInCircularOrder) {
    Mgr m;
    EXPECT_EQ(Alloc(m), 1u);
    EXPECT_EQ(Alloc(m), 2u);
    EXPECT_EQ(Alloc(m), 3u);
    int* v;
    ASSERT_EQ(m.Remove(2, v), Mgr::kOk);
    EXPECT_EQ(Alloc(m), 4u);  // before the wrap, a freed number is not taken again
    ASSERT_EQ(m.Remove(4, v), Mgr::kOk);

    SkipTo(m, 65535);
    EXPECT_EQ(m.Wrapped(), 0);
    EXPECT_EQ(Alloc(m), 65535u);
    EXPECT_EQ(m.Wrapped(), 1);
    EXPECT_EQ(m.Next(), 1u);
    // Taken now: 1, 3, 65535. From 1 on, the free numbers in turn.
    EXPECT_EQ(Alloc(m), 2u);
    EXPECT_EQ(Alloc(m), 4u);
    EXPECT_EQ(Alloc(m), 5u);
    ASSERT_EQ(m.Remove(1, v), Mgr::kOk);
    EXPECT_EQ(Alloc(m), 6u);  // circular: 1 waits for the next round

    // 65534 free, 65535 taken: past the last record the scan goes round to
    // 1, which is free again.
    SkipTo(m, 65534);
    EXPECT_EQ(Alloc(m), 65534u);
    EXPECT_EQ(Alloc(m), 1u);
    EXPECT_EQ(Alloc(m), 7u);  // 2 to 6 are taken

    std::vector<unsigned> order;
    for (uint16_t i = 0; i < m.Count(); ++i) order.push_back(m.At(i).handle);
    EXPECT_EQ(order, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 65534, 65535}));
}

TEST(DbcHandles, FullAt16367Entries) {
    Mgr m;
    std::vector<int> values(16368);
    for (unsigned i = 0; i < 16367; ++i) {
        unsigned h = 0;
        ASSERT_EQ(m.Allocate(&values[i], h), Mgr::kOk);
        ASSERT_EQ(h, i + 1);
    }
    unsigned h = 777;
    EXPECT_EQ(m.Allocate(&values[16367], h), Mgr::kFull);
    EXPECT_EQ(h, 777u);
    EXPECT_EQ(m.Count(), 16367);

    int* v = nullptr;
    ASSERT_EQ(m.Remove(100, v), Mgr::kOk);
    EXPECT_EQ(v, &values[99]);
    ASSERT_EQ(m.Allocate(&values[16367], h), Mgr::kOk);
    EXPECT_EQ(h, 16368u);
    ASSERT_EQ(m.Find(16368, v), Mgr::kOk);
    EXPECT_EQ(v, &values[16367]);
}

TEST(DbcHandles, UnknownHandleLeavesTheOutputAlone) {
    Mgr m;
    Alloc(m);
    int other;
    int* v = &other;
    EXPECT_EQ(m.Find(2, v), Mgr::kNotFound);
    EXPECT_EQ(m.Remove(0, v), Mgr::kNotFound);
    EXPECT_EQ(v, &other);
    EXPECT_EQ(m.Remove(1, v), Mgr::kOk);
    EXPECT_EQ(m.Remove(1, v), Mgr::kNotFound);
    EXPECT_EQ(m.Count(), 0);
}

}  // namespace
