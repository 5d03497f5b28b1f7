// The test generator's page store: subpage numbering, refusals and the
// transaction it keeps, as its page commands rely on them.
#include <gtest/gtest.h>

#include "tools/testgen/pagestore.h"

namespace {

using testgen::PageStore;

TTXTransmitPage Page(uint8_t fill) {
  TTXTransmitPage p;
  uint8_t row[40];
  for (auto& b : row) b = fill;
  p.SetPacket(row, 1);
  return p;
}

uint8_t FillOf(const PageStore& s, uint32_t n, uint16_t sub) {
  int16_t code;
  const TTXTransmitPage* p = s.ReadPage(n, sub, code);
  return p ? p->PacketData(1)[0] : 0;
}

// Subpages are counted from 0, as the program sends the operator's subpage n
// (n - 1): each names its own element, and there is no number for the page
// as a whole.
TEST(PageStore, SubpagesAreCountedFromZero) {
  PageStore s;
  EXPECT_EQ(s.WritePage(0x100, 0, Page('a')), 0);
  EXPECT_EQ(s.WritePage(0x100, 1, Page('b')), 0);
  EXPECT_EQ(s.WritePage(0x100, 3, Page('x')), 7);  // not one past the last
  EXPECT_EQ(s.WritePage(0x100, 0, Page('c')), 0);  // replaces the first alone
  EXPECT_EQ(s.Find(0x100)->set.Count(), 2);
  EXPECT_EQ(FillOf(s, 0x100, 0), 'c');
  EXPECT_EQ(FillOf(s, 0x100, 1), 'b');
  int16_t code;
  for (uint16_t beyond : {2, 0xFFFF}) {
    EXPECT_EQ(s.ReadPage(0x100, beyond, code), nullptr) << beyond;
    EXPECT_EQ(code, 7) << beyond;
    EXPECT_EQ(s.DeletePage(0x100, beyond), 7) << beyond;
  }
  EXPECT_EQ(s.WritePage(0x100, 0xFFFF, Page('x')), 7);
  EXPECT_EQ(s.DeletePage(0x100, 1), 0);  // the second goes, the first stays
  EXPECT_EQ(FillOf(s, 0x100, 0), 'c');
  EXPECT_EQ(s.ReadPage(0x100, 1, code), nullptr);
  EXPECT_EQ(s.DeletePage(0x100, 0), 0);
  EXPECT_EQ(s.Find(0x100), nullptr);  // the last subpage takes the page with it
  EXPECT_EQ(s.ReadPage(0x100, 0, code), nullptr);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(s.WritePage(0x100, 1, Page('x')), 7);  // a new page starts at 0
  EXPECT_EQ(s.Count(), 0u);
}

TEST(PageStore, PageNumbersNeedAMagazine) {
  PageStore s;
  for (uint32_t bad : {0x000u, 0x0FFu, 0x900u, 0x10100u}) {
    EXPECT_EQ(s.WritePage(bad, 0, Page('a')), 6) << bad;
    EXPECT_EQ(s.DeletePageSet(bad), 6) << bad;
  }
  EXPECT_EQ(s.WritePage(0x8FF, 0, Page('a')), 0);
}

TEST(PageStore, TransactionIsUndoneByCancel) {
  PageStore s;
  s.WritePage(0x100, 0, Page('a'));
  EXPECT_EQ(s.CancelTransaction(), 4);
  EXPECT_EQ(s.BeginTransaction(), 0);
  EXPECT_EQ(s.BeginTransaction(), 4);
  s.WritePage(0x100, 0, Page('b'));
  s.DeletePageSet(0x100);
  s.WritePage(0x200, 0, Page('c'));
  EXPECT_EQ(s.CancelTransaction(), 0);
  EXPECT_EQ(FillOf(s, 0x100, 0), 'a');
  EXPECT_EQ(s.Find(0x200), nullptr);
  EXPECT_EQ(s.BeginTransaction(), 0);
  EXPECT_EQ(s.CommitTransaction(), 11);  // nothing changed
  EXPECT_EQ(s.BeginTransaction(), 0);
  s.Include(0x100, false);
  EXPECT_EQ(s.CommitTransaction(), 0);
  EXPECT_FALSE(s.Find(0x100)->included);
  EXPECT_EQ(s.CommitTransaction(), 4);
}

}  // namespace
