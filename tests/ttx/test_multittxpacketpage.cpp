// Tests of subpage lists, transmit pages and transmit page sets: ownership, body
// sharing, subpage numbering, and which fields copies carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ttx/multittxpacketpage.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxcoding.h"
#include "ttx/ttxtransmitpage.h"

namespace {

// Reads the subcode out of the page's header.
uint16_t Subcode(const TTXPacketPage *page) { return TTXPageHeader::GetSubcode(page->Header()); }

// Fills packet row 1 with 40 copies of fill so that RowByte can tell pages apart later. The
// default number 0x100 is magazine 1.
TTXPacketPage PageWithRow(uint8_t fill, uint16_t number = 0x100) {
    TTXPacketPage page;
    uint8_t row[40];
    std::fill(row, row + 40, fill);
    page.SetPacket(row, 1);
    page.SetPageNumber(number);
    return page;
}

// Gives the fill byte passed to PageWithRow.
uint8_t RowByte(const TTXPacketPage *page) { return page->PacketData(1)[0]; }

// Adds one default page count times, renumbers the list and returns the subcodes in list order.
// The source page must keep subcode 0, because the list holds its own elements.
std::vector<uint16_t> RenumberedSubcodes(uint16_t count) {
    MultiTTXPacketPage list;
    TTXPacketPage page;
    for (uint16_t i = 0; i < count; ++i)
        list.Add(page);
    EXPECT_TRUE(list.RenumberSubpages());
    std::vector<uint16_t> out;
    for (uint16_t i = 0; i < count; ++i)
        out.push_back(Subcode(list.Page(i)));
    EXPECT_EQ(Subcode(&page), 0); // the source page is not touched
    return out;
}

// Builds a transmit page from page, which starts its fields at their defaults, and then overwrites
// all four.
TTXTransmitPage WithFields(const TTXPacketPage &page, int32_t p1, int32_t p2, uint16_t flag, uint16_t value) {
    TTXTransmitPage t(page);
    t.param1 = p1;
    t.param2 = p2;
    t.flag = flag;
    t.value = value;
    return t;
}

// The defaults are -1 for both parameters and 0 for flag and value.
void ExpectDefaultFields(const TTXTransmitPage *t) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->param1, -1);
    EXPECT_EQ(t->param2, -1);
    EXPECT_EQ(t->flag, 0);
    EXPECT_EQ(t->value, 0);
}

void ExpectParams(const MultiTTXTransmitPage &set, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
    EXPECT_EQ(set.param1, p1);
    EXPECT_EQ(set.param2, p2);
    EXPECT_EQ(set.param3, p3);
    EXPECT_EQ(set.param4, p4);
}

} // namespace

// Copies of lists own their own elements; a copy of a transmit set has no single
// meaning and must be asked for by name.
static_assert(std::is_copy_constructible_v<MultiTTXPacketPage>);
// Copy construction of a transmit set is unavailable. Assignment, tested below, exists and drops
// the set's parameters.
static_assert(!std::is_copy_constructible_v<MultiTTXTransmitPage>);
static_assert(std::is_copy_assignable_v<MultiTTXTransmitPage>);

// A lone page is renumbered to subcode 0, not 1. The source keeps 0x25 because the list changed
// only its own element.
TEST(RenumberSubpages, OnePageGetsSubcodeZero) {
    MultiTTXPacketPage list;
    TTXPacketPage page;
    TTXPageHeader::SetSubcode(page.EditHeader(), 0x25);
    list.Add(page);
    EXPECT_TRUE(list.RenumberSubpages());
    EXPECT_EQ(Subcode(list.Page(0)), 0);
    EXPECT_EQ(Subcode(&page), 0x25);
}

// Counting is decimal digit by digit, so the tenth page gets 0x10 and not 0x0A. An empty list also
// renumbers successfully.
TEST(RenumberSubpages, CountsTheTwoLowDigitsInDecimal) {
    EXPECT_EQ(RenumberedSubcodes(3), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(RenumberedSubcodes(12),
              (std::vector<uint16_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11, 0x12}));
    EXPECT_TRUE(RenumberedSubcodes(0).empty());
}

// S2 holds three bits: after 0x79 the count goes on at 0x100, never at 0x80.
TEST(RenumberSubpages, CarriesPast79IntoTheThirdDigit) {
    // Two low digits of 00 to 79 give 80 values per step of the third digit. Page 79, at index 78,
    // gets 0x79 and page 80 gets 0x100.
    std::vector<uint16_t> s = RenumberedSubcodes(100);
    EXPECT_EQ(s[78], 0x79);
    EXPECT_EQ(s[79], 0x100);
    EXPECT_EQ(s[80], 0x101);
    EXPECT_EQ(s[89], 0x110);
    EXPECT_EQ(s[99], 0x120);
}

// The third digit runs through all 16 nibble values before carrying: 0xF00 is at index 1199 and
// 0x1000 at index 1279. The last value, 0x3F79, is the 4 x 16 x 80 - 1 = 5119th, which puts the
// limit at 5119.
TEST(RenumberSubpages, EverySubcodeIsDistinctAndReadsBackUpToTheLimit) {
    std::vector<uint16_t> s = RenumberedSubcodes(MultiTTXPacketPage::kMaxSubpages);
    std::set<uint16_t> distinct(s.begin(), s.end());
    EXPECT_EQ(distinct.size(), s.size());
    EXPECT_EQ(s.back(), 0x3F79);
    EXPECT_EQ(s[79 + 80 * 14], 0xF00);
    EXPECT_EQ(s[79 + 80 * 15], 0x1000);
    for (uint16_t v : s) {
        EXPECT_LE(v & 0x0F, 9) << std::hex << v;
        EXPECT_LE(v >> 4 & 0x0F, 7) << std::hex << v;
    }
}

// One page past the limit makes renumbering fail and leave the list untouched. The subcode stays
// 0x42, and the element still shares the source's body, so nothing was unshared either.
TEST(RenumberSubpages, RefusesMoreThanFit) {
    MultiTTXPacketPage list;
    TTXPacketPage page;
    TTXPageHeader::SetSubcode(page.EditHeader(), 0x42);
    for (uint32_t i = 0; i <= MultiTTXPacketPage::kMaxSubpages; ++i)
        list.Add(page);
    EXPECT_FALSE(list.RenumberSubpages());
    EXPECT_EQ(Subcode(list.Page(0)), 0x42);
    EXPECT_EQ(&list.Page(0)->Body(), &page.Body()); // not even unshared
}

// An index equal to the count, or beyond it, appends. Tracing the inserts gives b, then ab, abd,
// abde and abcde.
TEST(SubpageList, AddInsertRemoveKeepOrder) {
    MultiTTXPacketPage list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Page(0), nullptr);
    list.Add(PageWithRow('b'));
    list.Insert(PageWithRow('a'), 0);
    list.Insert(PageWithRow('d'), 2); // index == count appends
    list.Insert(PageWithRow('e'), 99); // beyond appends
    list.Insert(PageWithRow('c'), 2);
    ASSERT_EQ(list.Count(), 5);
    std::string order;
    for (uint16_t i = 0; i < list.Count(); ++i)
        order += static_cast<char>(RowByte(list.Page(i)));
    EXPECT_EQ(order, "abcde");

    // Removing index 1 drops 'b' and leaves acde; a removal beyond the end changes nothing.
    list.Remove(1);
    list.Remove(7); // beyond: nothing
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(RowByte(list.Page(1)), 'c');
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Add makes a separate page object that shares the source's body. Later changes stay with the page
// they were made on, so the element reads 0x400 after its magazine became 4.
TEST(SubpageList, ElementsShareBodiesButChangeApart) {
    TTXPacketPage source = PageWithRow('s');
    MultiTTXPacketPage list;
    list.Add(source);
    EXPECT_EQ(&list.Page(0)->Body(), &source.Body());
    EXPECT_NE(list.Page(0), &source);

    list.Page(0)->SetMagazine(4);
    EXPECT_EQ(source.Magazine(), 1);
    source.SetPageNumber(0x777);
    EXPECT_EQ(list.Page(0)->PageNumber(), 0x400);
}

TEST(SubpageList, AssignmentAndCopiesMakeOwnElements) {
    MultiTTXPacketPage a;
    a.Add(PageWithRow('x'));
    a.Add(PageWithRow('y'));
    MultiTTXPacketPage b;
    b.Add(PageWithRow('q'));
    // Assignment replaces b's single element with new elements of its own that share a's bodies.
    b = a;
    ASSERT_EQ(b.Count(), 2);
    EXPECT_NE(b.Page(0), a.Page(0));
    EXPECT_EQ(&b.Page(1)->Body(), &a.Page(1)->Body());

    b = b;
    EXPECT_EQ(b.Count(), 2);

    MultiTTXPacketPage c(a); // each list deletes only its own elements
    ASSERT_EQ(c.Count(), 2);
    EXPECT_NE(c.Page(0), a.Page(0));
    EXPECT_EQ(RowByte(c.Page(1)), 'y');

    // Appending a list to itself copies only the elements it held before the call, so 2 elements
    // become 4.
    c.AppendCopies(c);
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(RowByte(c.Page(3)), 'y');
}

// An empty list, or one whose pages differ, has common number 0. SetPageNumber gives every page
// the same number, and 0x8A0 gives magazine 8.
TEST(SubpageList, PageNumbers) {
    MultiTTXPacketPage list;
    EXPECT_EQ(list.CommonPageNumber(), 0);
    list.Add(PageWithRow('a', 0x123));
    list.Add(PageWithRow('b', 0x124));
    EXPECT_EQ(list.CommonPageNumber(), 0);
    list.SetPageNumber(0x8A0);
    EXPECT_EQ(list.CommonPageNumber(), 0x8A0);
    EXPECT_EQ(list.Page(1)->Magazine(), 8);
}

// NewPage is called through the base class and makes a transmit page for a transmit set. The
// caller owns the result, and neither list grows.
TEST(SubpageList, NewPageIsOfTheElementTypeAndNotAdded) {
    MultiTTXPacketPage list;
    std::unique_ptr<TTXPacketPage> plain(list.NewPage());
    EXPECT_EQ(dynamic_cast<TTXTransmitPage *>(plain.get()), nullptr);
    MultiTTXTransmitPage set;
    MultiTTXPacketPage &asList = set;
    std::unique_ptr<TTXPacketPage> transmit(asList.NewPage());
    ExpectDefaultFields(dynamic_cast<TTXTransmitPage *>(transmit.get()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(set.Count(), 0);
}

// Copy construction and assignment from another transmit page share the body but reset the fields.
// Only self-assignment keeps them.
TEST(TransmitPage, FieldsStartAtDefaultsAndCopiesNeverCarryThem) {
    TTXTransmitPage fresh;
    ExpectDefaultFields(&fresh);
    TTXTransmitPage loaded = WithFields(PageWithRow('t'), 5, 6, 1, 9);
    EXPECT_EQ(loaded.param1, 5);
    EXPECT_EQ(RowByte(&loaded), 't');

    TTXTransmitPage copied(loaded);
    ExpectDefaultFields(&copied);
    EXPECT_EQ(&copied.Body(), &loaded.Body());

    TTXTransmitPage target = WithFields(TTXPacketPage(), 1, 2, 3, 4);
    target = loaded; // same-type assignment: fields reset, body shared
    ExpectDefaultFields(&target);
    EXPECT_EQ(&target.Body(), &loaded.Body());

    TTXTransmitPage viaBase = WithFields(TTXPacketPage(), 1, 2, 3, 4);
    TTXPacketPage &base = viaBase;
    // Assigning a plain page through the base reference also resets the fields while taking the
    // new row.
    base = PageWithRow('p');
    ExpectDefaultFields(&viaBase);
    EXPECT_EQ(RowByte(&viaBase), 'p');

    loaded = loaded; // self-assignment keeps the fields
    EXPECT_EQ(loaded.param1, 5);
    EXPECT_EQ(loaded.value, 9);
}

// Clear through the base resets the fields too, returns the number to 0x100 and removes row 1.
TEST(TransmitPage, ClearResetsFieldsAndPage) {
    TTXTransmitPage page = WithFields(PageWithRow('c', 0x345), 7, 8, 1, 2);
    TTXPacketPage &base = page;
    base.Clear();
    ExpectDefaultFields(&page);
    EXPECT_EQ(page.PageNumber(), 0x100);
    EXPECT_FALSE(page.HasPacket(1));
}

// Taking a set and four parameters keeps those parameters and the pages' bodies, but gives every
// page default fields.
TEST(TransmitSet, MadeFromAListKeepsTheValuesAndGivesDefaultFields) {
    MultiTTXTransmitPage source;
    source.AddTransmitPage(WithFields(PageWithRow('a'), 1, 2, 1, 3));
    source.AddTransmitPage(WithFields(PageWithRow('b'), 4, 5, 0, 6));
    MultiTTXTransmitPage set(source, 10, 20, 30, 40);
    ExpectParams(set, 10, 20, 30, 40);
    ASSERT_EQ(set.Count(), 2);
    for (uint16_t i = 0; i < 2; ++i) {
        ExpectDefaultFields(dynamic_cast<const TTXTransmitPage *>(set.Page(i)));
        EXPECT_EQ(&set.Page(i)->Body(), &source.Page(i)->Body());
    }
}

// Assignment resets all four parameters to -1 and the page fields to their defaults. It replaces
// the target's two pages with the source's one. Assigning a plain list through the base behaves
// the same way and still yields transmit pages.
TEST(TransmitSet, AssignmentDropsParametersAndFields) {
    MultiTTXTransmitPage source;
    source.param1 = 7;
    source.AddTransmitPage(WithFields(PageWithRow('a'), 1, 2, 1, 3));
    MultiTTXTransmitPage target;
    target.param2 = 9;
    target.Add(PageWithRow('z'));
    target.Add(PageWithRow('z'));

    target = source;
    ExpectParams(target, -1, -1, -1, -1);
    ASSERT_EQ(target.Count(), 1);
    ExpectDefaultFields(target.TransmitPage(0));
    EXPECT_EQ(RowByte(target.Page(0)), 'a');

    MultiTTXPacketPage plain;
    plain.Add(PageWithRow('p'));
    target.param3 = 3;
    MultiTTXPacketPage &asList = target;
    asList = plain;
    ExpectParams(target, -1, -1, -1, -1);
    ASSERT_EQ(target.Count(), 1);
    ExpectDefaultFields(dynamic_cast<TTXTransmitPage *>(target.Page(0)));
}

// Reset empties the pages and sets the parameters to -1. Clear only empties the pages, keeping 1
// and 4.
TEST(TransmitSet, ResetAndClearDifferOnlyInTheParameters) {
    MultiTTXTransmitPage a;
    a.param1 = 1;
    a.param4 = 4;
    a.Add(TTXPacketPage());
    MultiTTXTransmitPage b;
    b.param1 = 1;
    b.param4 = 4;
    b.Add(TTXPacketPage());
    a.Reset();
    b.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(b.Count(), 0);
    ExpectParams(a, -1, -1, -1, -1);
    ExpectParams(b, 1, -1, -1, 4);
}

// InsertTransmitPage at 0 puts 'b' first. AppendTransmitCopies is the one path shown that carries
// both the page fields and the set's four parameters.
TEST(TransmitSet, TransmitCopiesCarryFieldsAndParameters) {
    MultiTTXTransmitPage source;
    source.param1 = 11;
    source.param2 = 12;
    source.param3 = 13;
    source.param4 = 14;
    source.AddTransmitPage(WithFields(PageWithRow('a'), 1, 2, 1, 3));
    source.InsertTransmitPage(WithFields(PageWithRow('b'), 4, 5, 0, 6), 0);
    EXPECT_EQ(RowByte(source.Page(0)), 'b');
    EXPECT_EQ(source.TransmitPage(0)->param1, 4);
    EXPECT_EQ(source.TransmitPage(1)->value, 3);

    MultiTTXTransmitPage copy;
    copy.AppendTransmitCopies(source);
    ExpectParams(copy, 11, 12, 13, 14);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.TransmitPage(0)->param2, 5);
    EXPECT_EQ(copy.TransmitPage(1)->flag, 1);
    EXPECT_EQ(&copy.Page(1)->Body(), &source.Page(1)->Body());

    // A plain list made from a transmit set holds plain pages.
    MultiTTXPacketPage plain;
    // AppendCopies into a plain list makes plain pages, even from a transmit set.
    plain.AppendCopies(source);
    ASSERT_EQ(plain.Count(), 2);
    EXPECT_EQ(dynamic_cast<TTXTransmitPage *>(plain.Page(0)), nullptr);
}

// Whatever way pages enter a transmit set, they are transmit pages.
TEST(TransmitSet, ElementsAreAlwaysTransmitPages) {
    // Add, Insert and AppendCopies all store transmit pages with default fields. Insert at 0 gives
    // the order c, b, a.
    MultiTTXPacketPage plain;
    plain.Add(PageWithRow('a'));
    MultiTTXTransmitPage set;
    set.Add(PageWithRow('b'));
    set.Insert(PageWithRow('c'), 0);
    set.AppendCopies(plain);
    ASSERT_EQ(set.Count(), 3);
    for (uint16_t i = 0; i < set.Count(); ++i)
        ExpectDefaultFields(dynamic_cast<TTXTransmitPage *>(set.Page(i)));
    EXPECT_EQ(RowByte(set.Page(0)), 'c');
    EXPECT_EQ(RowByte(set.Page(2)), 'a');
}
