// Tests of the teletext page: sharing and copy-on-write, rows and extension packets,
// header and links, and the walk in transmission order.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ttx/ttxcoding.h"
#include "ttx/ttxpacketpage.h"

namespace {

using Packet = std::array<uint8_t, 40>;

Packet Filled(uint8_t b) {
    Packet p;
    p.fill(b);
    return p;
}

// An extension packet whose byte 0 carries the designation code.
Packet Extension(uint8_t designationCode, uint8_t fill = 0x41) {
    // Byte 0 holds the Hamming 8/4 code of the designation code, the byte the page reads to file
    // the packet.
    Packet p = Filled(fill);
    p[0] = Hamming84Code(designationCode);
    return p;
}

// A null pointer never equals a packet, so a refused lookup fails the check instead of reaching
// memcmp.
bool Equals(const uint8_t *data, const Packet &p) { return data && std::memcmp(data, p.data(), 40) == 0; }

// (row, designation code) of each packet in walking order.
std::vector<std::pair<int, int>> Walk(const TTXPacketPage &page) {
    // Collects the row and designation code of each present packet, in the order the iterator
    // visits them.
    std::vector<std::pair<int, int>> seen;
    for (SeqPacketIterator it(&page); it.IsValid(); it.Next())
        seen.emplace_back(it.Row(), it.DesignationCode());
    return seen;
}

} // namespace

TEST(PacketPage, NewPageIsEmptyPage100) {
    TTXPacketPage page;
    EXPECT_EQ(page.PageNumber(), 0x100);
    // The header bytes are all 0x15, the code of 0 as the extension-packet test notes, so subcode
    // and control bits read 0.
    EXPECT_EQ(TTXPageHeader::GetSubcode(page.Header()), 0);
    EXPECT_EQ(TTXPageHeader::GetControlBits(page.Header()), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(page.Header()[i], 0x15);
    EXPECT_EQ(page.RowCodingMode(), TTXRowStripped);
    // FindNextSet returning kTTXPresenceBits means no presence bit is set at all.
    EXPECT_EQ(page.Body().presence.FindNextSet(0), kTTXPresenceBits);
    // A new page is the sole owner of its body.
    EXPECT_EQ(page.Body().refCount, 1);

    // With no packets the iterator stays at position 0; neither Next nor Prev moves it or wraps.
    SeqPacketIterator it(&page);
    EXPECT_EQ(it.Position(), 0);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Data(), nullptr);
    it.Next();
    EXPECT_EQ(it.Position(), 0);
    it.Prev();
    EXPECT_EQ(it.Position(), 0);
}

TEST(PacketPage, CopiesShareUntilOneChanges) {
    TTXPacketPage a;
    a.SetPacket(Filled('x').data(), 3);
    TTXPacketPage b(a);
    TTXPacketPage c;
    c = a;
    // Copy construction and assignment both share the body instead of copying it; the count of 3
    // covers a, b and c.
    EXPECT_EQ(&a.Body(), &b.Body());
    EXPECT_EQ(&a.Body(), &c.Body());
    EXPECT_EQ(a.Body().refCount, 3);

    // Writing through b gives b a body of its own. a and c still share the old body, now counted
    // 2.
    ASSERT_TRUE(b.SetPacket(Filled('y').data(), 3));
    EXPECT_TRUE(Equals(a.PacketData(3), Filled('x')));
    EXPECT_TRUE(Equals(b.PacketData(3), Filled('y')));
    EXPECT_EQ(a.Body().refCount, 2);
    EXPECT_EQ(b.Body().refCount, 1);

    // Self-assignment leaves both the body and its count as they were.
    c = c; // self-assignment keeps the body
    EXPECT_EQ(&c.Body(), &a.Body());
    EXPECT_EQ(a.Body().refCount, 2);
}

// Every changing operation on a copy leaves the original's body and contents alone.
TEST(PacketPage, EveryChangeUnshares) {
    // Each operation here changes a page. Each one runs on a copy that shares its body with the
    // original.
    const std::vector<std::pair<std::string, std::function<void(TTXPacketPage &)>>> changes = {
        {"SetPacket", [](TTXPacketPage &p) { p.SetPacket(Filled('z').data(), 1); }},
        {"SetPacket 26", [](TTXPacketPage &p) { p.SetPacket(Extension(2).data(), 26); }},
        {"DeletePacket", [](TTXPacketPage &p) { p.DeletePacket(1); }},
        {"DeletePacket 28", [](TTXPacketPage &p) { p.DeletePacket(28, 4); }},
        {"SetChar", [](TTXPacketPage &p) { p.SetChar(1, 0, 'q'); }},
        {"SetText", [](TTXPacketPage &p) { p.SetText(2, 5, reinterpret_cast<const uint8_t *>("hi"), 2); }},
        {"MarkRowsPresent", [](TTXPacketPage &p) { p.MarkRowsPresent()[0] = 'm'; }},
        {"EditHeader", [](TTXPacketPage &p) { TTXPageHeader::SetSubcode(p.EditHeader(), 7); }},
        {"SetHeader", [](TTXPacketPage &p) { uint8_t h[8] = {}; p.SetHeader(h); }},
        {"SetMagazine", [](TTXPacketPage &p) { p.SetMagazine(5); }},
        {"SetRowCodingMode", [](TTXPacketPage &p) { p.SetRowCodingMode(TTXRow8Bit); }},
        {"SetPageNumber", [](TTXPacketPage &p) { p.SetPageNumber(0x345); }},
        {"StripParity", [](TTXPacketPage &p) { p.StripParity(); }},
        {"AddOddParity", [](TTXPacketPage &p) { p.AddOddParity(); }},
        {"SetLinkControl", [](TTXPacketPage &p) { p.SetLinkControl(1); }},
        {"SetLink", [](TTXPacketPage &p) { p.SetLink(0, 0x123, 0); }},
        {"Clear", [](TTXPacketPage &p) { p.Clear(); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        TTXPacketPage original;
        // The original has row 1, packet 28/4 and links, so each change has something to disturb.
        original.SetPacket(Filled(0xC1).data(), 1);
        original.SetPacket(Extension(4).data(), 28);
        original.InitLinks();
        TTXPacketPage copy(original);
        const TTXPageBody *body = &original.Body();
        change(copy);
        EXPECT_EQ(&original.Body(), body);
        EXPECT_NE(&copy.Body(), body);
        // Both counts end at 1: the copy moved to a new body, and the original is left as sole
        // owner.
        EXPECT_EQ(original.Body().refCount, 1);
        EXPECT_EQ(copy.Body().refCount, 1);
        // The original's number, mode, packets, header and link flag are all as they were before
        // the change.
        EXPECT_EQ(original.PageNumber(), 0x100);
        EXPECT_EQ(original.RowCodingMode(), TTXRowStripped);
        EXPECT_TRUE(Equals(original.PacketData(1), Filled(0xC1)));
        EXPECT_TRUE(original.HasPacket(28, 4));
        EXPECT_FALSE(original.HasPacket(2));
        EXPECT_FALSE(original.HasPacket(26, 2));
        EXPECT_EQ(TTXPageHeader::GetSubcode(original.Header()), 0);
        EXPECT_EQ(original.LinkControlFlag(), 0);
    }
}

TEST(PacketPage, ClearEmptiesAPrivateBodyInPlace) {
    TTXPacketPage page;
    page.SetPageNumber(0x456);
    page.SetPacket(Filled('a').data(), 0);
    page.SetPacket(Extension(1).data(), 26);
    page.SetRowCodingMode(TTXRowOddParity);
    const TTXPageBody *body = &page.Body();
    page.Clear();
    // The page owns its body alone, so Clear empties it in place instead of allocating a new one.
    EXPECT_EQ(&page.Body(), body);
    EXPECT_EQ(page.PageNumber(), 0x100);
    EXPECT_EQ(page.RowCodingMode(), TTXRowStripped);
    EXPECT_FALSE(page.HasPacket(0));
    EXPECT_FALSE(page.HasPacket(26, 1));
    // Slot 1 of packets holds 26/1 (26/d sits at d and 28/d at 32 + d, as the tests below index
    // them), and Clear releases it.
    EXPECT_EQ(page.Body().packets[1], nullptr);
}

TEST(PacketPage, ExtensionPacketsAreStoredUnderTheirDesignationCode) {
    TTXPacketPage page;
    // Extension rows 26 to 28 keep one packet for each designation code, which is read from byte
    // 0.
    ASSERT_TRUE(page.SetPacket(Extension(0).data(), 27));
    EXPECT_TRUE(page.HasPacket(27, 0));
    ASSERT_TRUE(page.SetPacket(Extension(15, 'b').data(), 26));
    EXPECT_TRUE(page.HasPacket(26, 15));
    EXPECT_TRUE(Equals(page.PacketData(26, 15), Extension(15, 'b')));

    // A single bit in error is corrected: 0x14 is the code of 0 with bit 0 cleared.
    Packet corrected = Extension(0, 'c');
    corrected[0] = 0x14;
    // One wrong bit in byte 0 is corrected, so the packet is still filed as 28/0.
    ASSERT_TRUE(page.SetPacket(corrected.data(), 28));
    EXPECT_TRUE(page.HasPacket(28, 0));

    Packet damaged = Extension(0);
    damaged[0] = kHamming84Invalid;
    // An undecodable code refuses the packet for both rows 27 and 26, and no storage is made for
    // it.
    EXPECT_FALSE(page.SetPacket(damaged.data(), 27));
    EXPECT_FALSE(page.SetPacket(damaged.data(), 26));
    EXPECT_FALSE(page.HasPacket(26, 0));
    EXPECT_EQ(page.Body().packets[0], nullptr);

    // 0x00 is one bit from the code of 1: a packet 27/1, not a damaged packet.
    EXPECT_TRUE(page.SetPacket(Filled(0x00).data(), 27));
    EXPECT_TRUE(page.HasPacket(27, 1));
}

TEST(PacketPage, AbsentPacketsReadAsBlanksWithoutBecomingPresent) {
    TTXPacketPage page;
    page.SetPacket(Filled('r').data(), 5);
    page.DeletePacket(5);
    EXPECT_FALSE(page.HasPacket(5));
    // An absent row reads as 40 spaces, yet reading it does not mark it present.
    EXPECT_TRUE(Equals(page.PacketData(5), Filled(0x20)));

    page.SetPacket(Extension(3).data(), 28);
    page.DeletePacket(28, 3);
    EXPECT_FALSE(page.HasPacket(28, 3));
    // Deleting an extension packet releases its storage, found at 32 + 3 for 28/3.
    EXPECT_EQ(page.Body().packets[32 + 3], nullptr);
    // Reading the absent 28/3 again gives blanks and leaves it absent.
    EXPECT_TRUE(Equals(page.PacketData(28, 3), Filled(0x20)));
    EXPECT_FALSE(page.HasPacket(28, 3));
}

// Reading an absent packet of a shared page stays within the body (no unsharing), and a
// clone made afterwards does not carry the scratch buffer.
TEST(PacketPage, APacketReadFromThePageCanBeStoredBack) {
    TTXPacketPage page;
    const Packet row = Filled(0x42), link = Extension(0);
    ASSERT_TRUE(page.SetPacket(row.data(), 3));
    ASSERT_TRUE(page.SetPacket(link.data(), 27));
    const uint8_t header[8] = {0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F, 0xD0};
    page.SetHeader(header);
    // Sole owner: source and destination are the same bytes.
    EXPECT_TRUE(page.SetPacket(page.PacketData(3), 3));
    EXPECT_TRUE(page.SetPacket(page.PacketData(27, 0), 27));
    page.SetHeader(page.Header());
    EXPECT_TRUE(Equals(page.PacketData(3), row));
    EXPECT_TRUE(Equals(page.PacketData(27, 0), link));
    EXPECT_EQ(std::memcmp(page.Header(), header, 8), 0);
    // Shared: the bytes come from the body the page leaves to its sharer.
    TTXPacketPage other(page);
    // Both pages end up with their own bodies and the same link packet.
    EXPECT_TRUE(page.SetPacket(page.PacketData(27, 0), 27));
    EXPECT_NE(&page.Body(), &other.Body());
    EXPECT_TRUE(Equals(page.PacketData(27, 0), link));
    EXPECT_TRUE(Equals(other.PacketData(27, 0), link));
}

TEST(PacketPage, ScratchBuffersAreNotShared) {
    TTXPacketPage a;
    TTXPacketPage b(a);
    // Reading the absent 26/3 makes a scratch buffer in the shared body. It neither unshares the
    // body nor makes the packet present for either page.
    a.PacketData(26, 3);
    EXPECT_EQ(&a.Body(), &b.Body());
    EXPECT_NE(a.Body().packets[3], nullptr);
    EXPECT_FALSE(b.HasPacket(26, 3));

    // The clone that SetMagazine triggers leaves the scratch buffer behind.
    b.SetMagazine(2); // clones
    EXPECT_EQ(b.Body().packets[3], nullptr);
}

TEST(PacketPage, OutOfPageRowsAndCodesAreRefused) {
    TTXPacketPage page;
    // Rows run from 0 to 28 and designation codes from 0 to 15. Beyond them setters refuse and
    // lookups return false or null; DeletePacket, SetChar on extension row 26 and SetChar at
    // column 40 change nothing, so no presence bit gets set.
    EXPECT_FALSE(page.SetPacket(Filled('a').data(), 29));
    EXPECT_FALSE(page.SetPacket(Filled('a').data(), 0xFFFF));
    EXPECT_FALSE(page.HasPacket(29));
    EXPECT_FALSE(page.HasPacket(26, 16));
    EXPECT_EQ(page.PacketData(29), nullptr);
    EXPECT_EQ(page.PacketData(27, 16), nullptr);
    page.DeletePacket(40, 0);
    page.SetChar(26, 0, 'x');
    page.SetChar(3, 40, 'x');
    EXPECT_EQ(page.Body().presence.FindNextSet(0), kTTXPresenceBits);
}

TEST(PacketPage, TextIsClippedToTheRowAndReadWithoutControlBytes) {
    TTXPacketPage page;
    const uint8_t text[] = {'A', 0x81, 0xC2, 0x0D, 'z'};
    // The new row is filled with spaces wherever the text does not reach, so byte 0 reads 0x20.
    page.SetText(4, 37, text, 5); // only A, 0x81, 0xC2 fit
    EXPECT_TRUE(page.HasPacket(4));
    EXPECT_EQ(page.PacketData(4)[0], 0x20);
    EXPECT_EQ(page.PacketData(4)[39], 0xC2);

    char out[6];
    // Columns 36 to 41 are read. 0xC2 comes back as 'B', which is 0x42 with bit 7 dropped.
    page.GetText(out, 4, 36, 6);
    EXPECT_EQ(std::string(out, 6), " A B  "); // 0x81 and places beyond the row as blanks
    // A control byte such as 0x0D also reads as a blank.
    page.SetChar(4, 0, 0x0D);
    page.GetText(out, 4, 0, 1);
    EXPECT_EQ(out[0], ' ');

    EXPECT_TRUE(page.RowHasText(4));
    // A row holding only a space counts as having no text.
    page.SetChar(9, 3, 0x20);
    EXPECT_FALSE(page.RowHasText(9));
    page.SetChar(9, 3, 0x9B); // 0x1B with bit 7
    EXPECT_TRUE(page.RowHasText(9));
    page.DeletePacket(9);
    EXPECT_FALSE(page.RowHasText(9));
}

TEST(PacketPage, ParityOverAllRows) {
    TTXPacketPage page;
    page.SetPacket(Filled('A').data(), 2);
    // 0x41 has two bits set, so odd parity adds bit 7 and gives 0xC1; StripParity takes it off
    // again.
    page.AddOddParity();
    EXPECT_EQ(page.RowCodingMode(), TTXRowOddParity);
    EXPECT_TRUE(Equals(page.PacketData(2), Filled(0xC1)));
    page.StripParity();
    EXPECT_EQ(page.RowCodingMode(), TTXRowStripped);
    EXPECT_TRUE(Equals(page.PacketData(2), Filled('A')));

    // MarkRowsPresent hands out the row store as one buffer of 40 bytes per row, so row 25 column
    // 39 is at 25 * 40 + 39. After the call, row 25 counts as present.
    uint8_t *rows = page.MarkRowsPresent();
    rows[25 * 40 + 39] = 'e';
    EXPECT_TRUE(page.HasPacket(25));
    EXPECT_EQ(page.PacketData(25)[39], 'e');
}

TEST(PacketPage, PageNumberSplitsIntoMagazineAndHeader) {
    TTXPacketPage page;
    // 0x8FF splits into magazine 8 and page number 0xFF in the header, and PageNumber joins them
    // again.
    page.SetPageNumber(0x8FF);
    EXPECT_EQ(page.Magazine(), 8);
    EXPECT_EQ(TTXPageHeader::GetPageNumber(page.Header()), 0xFF);
    EXPECT_EQ(page.PageNumber(), 0x8FF);
    // The magazine takes everything above the low byte, here 0x12, and the number still
    // round-trips.
    page.SetPageNumber(0x1234); // the magazine is taken whole
    EXPECT_EQ(page.Magazine(), 0x12);
    EXPECT_EQ(page.PageNumber(), 0x1234);
}

TEST(PacketPage, InitLinksGivesSixLinksToNoPage) {
    TTXPacketPage page;
    EXPECT_FALSE(page.HasLinks());
    // InitLinks creates packet 27/0 with the code 0x15 at bytes 0 and 37 and spaces in bytes 38
    // and 39.
    page.InitLinks();
    ASSERT_TRUE(page.HasLinks());
    const uint8_t *p = page.PacketData(27, 0);
    EXPECT_EQ(p[0], 0x15);
    EXPECT_EQ(p[37], 0x15);
    EXPECT_EQ(p[38], 0x20);
    EXPECT_EQ(p[39], 0x20);
    for (uint16_t i = 0; i < 6; ++i) {
        uint16_t pg = 0, sub = 0;
        // Each fresh link points to no page: GetLink returns false yet still fills in 0x8FF and
        // 0x3F7F.
        EXPECT_FALSE(page.GetLink(i, pg, sub));
        EXPECT_EQ(pg, 0x8FF);
        EXPECT_EQ(sub, 0x3F7F);
    }
    EXPECT_EQ(page.LinkControlFlag(), 0);
}

TEST(PacketPage, LinksControlFlagAndCRC) {
    TTXPacketPage page;
    uint16_t pg = 0xAAAA, sub = 0xBBBB;
    // Without packet 27/0, SetLink and GetLink fail, SetPageCRC does not create the packet, and
    // the CRC reads as 0.
    EXPECT_FALSE(page.SetLink(0, 0x123, 0));
    EXPECT_FALSE(page.GetLink(0, pg, sub));
    page.SetPageCRC(0x1234);
    EXPECT_FALSE(page.HasPacket(27, 0));
    EXPECT_EQ(page.GetPageCRC(), 0);

    page.InitLinks();
    EXPECT_TRUE(page.SetLink(5, 0x4A7, 0x0012));
    // Only links 0 to 5 exist; index 6 fails and leaves the outputs untouched.
    EXPECT_FALSE(page.SetLink(6, 0x100, 0));
    EXPECT_FALSE(page.GetLink(6, pg, sub));
    EXPECT_EQ(pg, 0xAAAA);
    ASSERT_TRUE(page.GetLink(5, pg, sub));
    EXPECT_EQ(pg, 0x4A7);
    EXPECT_EQ(sub, 0x0012);
    uint8_t link[6];
    TTXPageLink::Encode(link, 0x4A7, 0x0012);
    // Link i takes six bytes starting at 1 + 6 * i, so link 5 begins at byte 31.
    EXPECT_EQ(std::memcmp(page.PacketData(27, 0) + 31, link, 6), 0);

    // Setting the control bit rewrites byte 37, and LinkControlFlag then reports 8.
    page.SetLinkControl(1);
    EXPECT_EQ(page.PacketData(27, 0)[37], 0xEA);
    EXPECT_EQ(page.LinkControlFlag(), 8);
    page.SetLinkControl(0);
    EXPECT_EQ(page.LinkControlFlag(), 0);

    page.SetPageCRC(0xBEEF);
    // The CRC is stored high byte first, in bytes 38 and 39.
    EXPECT_EQ(page.PacketData(27, 0)[38], 0xBE);
    EXPECT_EQ(page.PacketData(27, 0)[39], 0xEF);
    EXPECT_EQ(page.GetPageCRC(), 0xBEEF);
    page.ClearPageCRC();
    EXPECT_EQ(page.GetPageCRC(), 0);

    // A damaged link reads as false with the outputs untouched.
    Packet copy;
    std::memcpy(copy.data(), page.PacketData(27, 0), 40);
    // Byte 1 + 6 * 2 + 4 lies within link 2, which spans bytes 13 to 18. A damaged link returns
    // false without writing the outputs, unlike a link to no page.
    copy[1 + 6 * 2 + 4] = kHamming84Invalid;
    page.SetPacket(copy.data(), 27);
    pg = sub = 0x7777;
    EXPECT_FALSE(page.GetLink(2, pg, sub));
    EXPECT_EQ(pg, 0x7777);
    EXPECT_EQ(sub, 0x7777);
}

TEST(PacketPage, SetLinkControlCreatesTheLinkPacket) {
    TTXPacketPage page;
    // Unlike SetLink, SetLinkControl creates packet 27/0 when it is missing.
    page.SetLinkControl(1);
    EXPECT_TRUE(page.HasLinks());
    EXPECT_EQ(page.LinkControlFlag(), 8);
}

TEST(PacketPage, RelocateLinksXorsTheMagazine) {
    TTXPacketPage page;
    page.SetPageNumber(0x300);
    page.InitLinks();
    // Page 0x300 is in magazine 3, so relocating XORs each link's magazine with 3.
    page.SetLink(0, 0x123, 0x0005);
    page.SetLink(1, 0x345, 0);
    Packet copy;
    std::memcpy(copy.data(), page.PacketData(27, 0), 40);
    copy[1 + 6 * 2] = kHamming84Invalid; // link 2 damaged
    page.SetPacket(copy.data(), 27);

    page.RelocateLinks();
    uint16_t pg = 0, sub = 0;
    ASSERT_TRUE(page.GetLink(0, pg, sub));
    // Magazine 1 XOR 3 gives 2, so 0x123 becomes 0x223 and keeps its subcode.
    EXPECT_EQ(pg, 0x223);
    EXPECT_EQ(sub, 0x0005);
    ASSERT_TRUE(page.GetLink(1, pg, sub));
    EXPECT_EQ(pg, 0x845); // magazine 3 ^ 3 = 0, which is 8
    EXPECT_FALSE(page.GetLink(3, pg, sub)); // a link to no page, relocated as well
    // The no-page link 0x8FF counts magazine 8 as 0, and 0 XOR 3 gives 0x3FF.
    EXPECT_EQ(pg, 0x3FF);
    // The damaged link is skipped, and its byte stays as it was.
    EXPECT_EQ(page.PacketData(27, 0)[1 + 6 * 2], kHamming84Invalid);

    TTXPacketPage eight;
    eight.SetPageNumber(0x800); // magazine 8 relocates by 0
    eight.InitLinks();
    eight.SetLink(0, 0x123, 0);
    eight.RelocateLinks();
    ASSERT_TRUE(eight.GetLink(0, pg, sub));
    EXPECT_EQ(pg, 0x123);
}

TEST(PacketIterator, WalksPresentPacketsInTransmissionOrder) {
    TTXPacketPage page;
    // The packets are set out of order; the walk goes by row and, within the extension rows, by
    // designation code.
    page.SetPacket(Extension(0).data(), 27);
    page.SetPacket(Filled('b').data(), 24);
    page.SetPacket(Filled('a').data(), 0);
    page.SetPacket(Filled('c').data(), 1);
    page.SetPacket(Extension(15).data(), 26);
    page.SetPacket(Extension(9).data(), 28);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {24, 0}, {26, 15}, {27, 0}, {28, 9}};
    EXPECT_EQ(Walk(page), expected);

    SeqPacketIterator it(&page);
    EXPECT_TRUE(Equals(it.Data(), Filled('a')));
    for (int i = 0; i < 6; ++i)
        it.Next();
    // Past the last packet the iterator stops at its end position, and another Next leaves it
    // there.
    EXPECT_EQ(it.Position(), 75);
    EXPECT_FALSE(it.IsValid());
    // An invalid iterator reports row -1 and null data.
    EXPECT_EQ(it.Row(), -1);
    EXPECT_EQ(it.Data(), nullptr);
    it.Next();
    EXPECT_EQ(it.Position(), 75);

    // Backwards from the end, then wrapping from the first packet to the last.
    std::vector<std::pair<int, int>> back;
    // Prev from the end returns to the last packet. After six steps back, one more Prev wraps from
    // the first packet to the last, 28/9.
    it.Prev();
    for (int i = 0; i < 6; ++i, it.Prev())
        back.emplace_back(it.Row(), it.DesignationCode());
    const std::vector<std::pair<int, int>> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(back, reversed);
    EXPECT_EQ(it.Row(), 28);
    EXPECT_EQ(it.DesignationCode(), 9);
    EXPECT_TRUE(Equals(it.Data(), Extension(9)));
}

TEST(PacketIterator, PostStepsReturnThePreviousPlace) {
    TTXPacketPage page;
    page.SetPacket(Filled('a').data(), 3);
    page.SetPacket(Filled('b').data(), 7);
    // A default iterator has no page, so it is invalid, and Next and Prev keep it at position 0.
    SeqPacketIterator it;
    EXPECT_FALSE(it.IsValid());
    it.Next();
    it.Prev();
    EXPECT_EQ(it.Position(), 0);
    it.Attach(&page);
    // PostIncrement and PostDecrement return a copy at the old place and move the iterator itself.
    SeqPacketIterator was = it.PostIncrement();
    EXPECT_EQ(was.Row(), 3);
    EXPECT_EQ(it.Row(), 7);
    was = it.PostDecrement();
    EXPECT_EQ(was.Row(), 7);
    EXPECT_EQ(it.Row(), 3);
    // Back from the first packet wraps to the last, also when the first is not row 0.
    it.First();
    it.Prev();
    EXPECT_EQ(it.Row(), 7);
}

// The sharer count is 16-bit: once full, a further copy gets its own body instead of
// wrapping the count (which would free a body still in use).
TEST(PacketPage, ACopyBeyondTheLastCountableSharerIsPrivate) {
    TTXPacketPage original;
    original.SetPacket(Filled('k').data(), 2);
    std::vector<TTXPacketPage> copies;
    // The reserve fits the 65534 shared copies plus the private one, so the vector never
    // reallocates and moves or copies pages while the count is being watched.
    copies.reserve(UINT16_MAX);
    // Copies are added until the count reaches UINT16_MAX. The next copy and the assignment below
    // must each get a body of their own with the same contents.
    while (original.Body().refCount < UINT16_MAX)
        copies.push_back(original);
    copies.push_back(original);
    EXPECT_NE(&copies.back().Body(), &original.Body());
    EXPECT_TRUE(Equals(copies.back().PacketData(2), Filled('k')));
    TTXPacketPage assigned;
    assigned = original;
    EXPECT_NE(&assigned.Body(), &original.Body());
    EXPECT_EQ(original.Body().refCount, UINT16_MAX);
    copies.clear();
    // Clearing the copies brings the count back to 1, which shows that none of the private copies
    // was counted.
    EXPECT_EQ(original.Body().refCount, 1);
    EXPECT_TRUE(Equals(original.PacketData(2), Filled('k')));
}
