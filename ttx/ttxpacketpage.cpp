// Teletext page on a shared, reference-counted body: copies share, changes unshare first.
// Both clients fill and send pages packet by packet through SeqPacketIterator.
#include "ttx/ttxpacketpage.h"

#include <cstring>

#include "ttx/ttxcoding.h"

namespace {

// The byte that absent rows and packets read as, and that GetText puts in place of control bytes
// and places past column 39.
constexpr uint8_t kBlank = 0x20;

// Link control byte and page CRC of packet 27/0; the links sit at 1 + 6i.
constexpr uint16_t kLinkControlByte = 37;
constexpr uint16_t kCRCHigh = 38;
constexpr uint16_t kCRCLow = 39;
constexpr uint16_t kLinkCount = 6;

// Link index 0 starts at byte 1, right after the designation code byte; each further link starts
// TTXPageLink::kSize bytes later.
constexpr uint16_t LinkOffset(uint16_t index) { return static_cast<uint16_t>(1 + TTXPageLink::kSize * index); }

constexpr bool IsRow(uint16_t row) { return row < kTTXRowCount; }

// Rows 0-25 pass with any designation code, which is then ignored; rows 26-28 also need a code of
// 0-15. For example (5, 99) is in the page, while (27, 16) and (29, 0) are not.
constexpr bool IsInPage(uint16_t row, uint16_t designationCode) {
    return IsRow(row) || (row <= kTTXLastPacketRow && designationCode < kTTXDesignationCodes);
}

// Only meaningful for rows 26-28, so callers test IsRow first. For example packet 27/3 gives (27 -
// 26) * 16 + 3 = 19.
constexpr uint16_t Slot(uint16_t row, uint16_t designationCode) {
    return static_cast<uint16_t>((row - kTTXRowCount) * kTTXDesignationCodes + designationCode);
}

// Row r maps to bit r. Packet 27/3 maps to bit 26 + 19 = 45, which is entry 46 of TTXPacketOrder.
constexpr uint16_t PresenceBit(uint16_t row, uint16_t designationCode) {
    return IsRow(row) ? row : static_cast<uint16_t>(kTTXRowCount + Slot(row, designationCode));
}


// Rows are not cleared: with every presence bit reset they are storage only and get blanked when
// first used. The zeroed header is passed through Hamming84EncodeBuffer, so it holds coded bytes
// rather than raw zeros.
void ClearBody(TTXPageBody &b) {
    b.presence.ClearAll();
    std::memset(b.header, 0, sizeof b.header);
    Hamming84EncodeBuffer(b.header, sizeof b.header);
    for (auto &p : b.packets)
        p.reset();
    b.magazine = 1;
    b.rowCodingMode = TTXRowStripped;
}

// The new body starts with a count of 1, owned by the caller alone. All row storage is copied,
// including the bytes of absent rows.
TTXPageBody *CloneBody(const TTXPageBody &from) {
    auto *b = new TTXPageBody;
    b->magazine = from.magazine;
    b->rowCodingMode = from.rowCodingMode;
    b->presence = from.presence;
    // Buffers of absent packets are scratch storage and are not carried over.
    for (uint16_t s = 0; s < kTTXPacketSlots; ++s) {
        // A packet is copied only when its presence bit is set and its buffer exists. Buffers left
        // behind by a read of an absent packet are dropped.
        if (from.presence.Test(static_cast<uint16_t>(kTTXRowCount + s)) && from.packets[s]) {
            b->packets[s] = std::make_unique<uint8_t[]>(kTTXPacketSize);
            std::memcpy(b->packets[s].get(), from.packets[s].get(), kTTXPacketSize);
        }
    }
    std::memcpy(b->header, from.header, sizeof b->header);
    std::memcpy(b->rows, from.rows, sizeof b->rows);
    return b;
}

} // namespace

// SeqPacketIterator::Position indexes this table. Rows come first, then 26/0-15, 27/0-15 and
// 28/0-15, in the order of their presence bits.
const int8_t TTXPacketOrder[kTTXPresenceBits + 2][2] = {
    {-1, -1}, // before the first packet
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0},
    {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0},
    {26, 0}, {26, 1}, {26, 2}, {26, 3}, {26, 4}, {26, 5}, {26, 6}, {26, 7},
    {26, 8}, {26, 9}, {26, 10}, {26, 11}, {26, 12}, {26, 13}, {26, 14}, {26, 15},
    {27, 0}, {27, 1}, {27, 2}, {27, 3}, {27, 4}, {27, 5}, {27, 6}, {27, 7},
    {27, 8}, {27, 9}, {27, 10}, {27, 11}, {27, 12}, {27, 13}, {27, 14}, {27, 15},
    {28, 0}, {28, 1}, {28, 2}, {28, 3}, {28, 4}, {28, 5}, {28, 6}, {28, 7},
    {28, 8}, {28, 9}, {28, 10}, {28, 11}, {28, 12}, {28, 13}, {28, 14}, {28, 15},
    {-1, -1}, // after the last packet
};

// The presence vector has one clear bit for each row and packet slot before ClearBody sets up the
// header.
TTXPageBody::TTXPageBody() : presence(kTTXPresenceBits, false) {
    ClearBody(*this);
}

// --- sharing -----------------------------------------------------------------------

TTXPacketPage::TTXPacketPage() : body(new TTXPageBody) {}

// The count is 16-bit: a body that already has the most sharers it can count is cloned
// instead of shared, so the count never wraps and frees a body still in use.
static TTXPageBody *Share(TTXPageBody *body) {
    if (body->refCount == UINT16_MAX)
        return CloneBody(*body);
    ++body->refCount;
    return body;
}

TTXPacketPage::TTXPacketPage(const TTXPacketPage &other) : body(Share(other.body)) {}

TTXPacketPage::~TTXPacketPage() { Release(); }

void TTXPacketPage::Release() {
    if (--body->refCount == 0)
        delete body;
}

// The new body is taken before the old one is released, so the page always holds a body. Pages
// already on the same body keep their count untouched.
TTXPacketPage &TTXPacketPage::operator=(const TTXPacketPage &other) {
    if (this != &other && body != other.body) {
        TTXPageBody *shared = Share(other.body);
        Release();
        body = shared;
    }
    return *this;
}

// When the body is shared, its count only drops here and cannot reach zero. The other pages keep
// its content, and this page gets a fresh body.
void TTXPacketPage::Clear() {
    if (body->refCount == 1) {
        ClearBody(*body);
    } else {
        --body->refCount;
        body = new TTXPageBody;
    }
}

// A count of 2 or more means others still use the old body, so lowering it by one never frees it.
void TTXPacketPage::MakeUnique() {
    if (body->refCount >= 2) {
        TTXPageBody *copy = CloneBody(*body);
        --body->refCount;
        body = copy;
    }
}

// --- packets -----------------------------------------------------------------------

bool TTXPacketPage::HasPacket(uint16_t row, uint16_t designationCode) const {
    return IsInPage(row, designationCode) && body->presence.Test(PresenceBit(row, designationCode));
}

// This writes through a const page into the body, possibly a shared one. Only storage of an absent
// row changes, and its presence bit stays clear, so no page sees different content.
void TTXPacketPage::BlankAbsentRow(uint16_t row) const {
    if (!body->presence.Test(row))
        std::memset(body->rows[row], kBlank, kTTXPacketSize);
}

const uint8_t *TTXPacketPage::PacketData(uint16_t row, uint16_t designationCode) const {
    if (!IsInPage(row, designationCode))
        return nullptr;
    if (IsRow(row)) {
        BlankAbsentRow(row);
        return body->rows[row];
    }
    // The buffer is created on first read, even on a shared body. It stays absent, and CloneBody
    // does not carry it over.
    auto &buffer = body->packets[Slot(row, designationCode)];
    if (!buffer) {
        buffer = std::make_unique<uint8_t[]>(kTTXPacketSize);
        std::memset(buffer.get(), kBlank, kTTXPacketSize);
    }
    return buffer.get();
}

bool TTXPacketPage::SetPacket(const uint8_t *data, uint16_t row) {
    if (row > kTTXLastPacketRow)
        return false;
    if (IsRow(row)) {
        MakeUnique();
        // data may be this very row (a packet read from the page and stored back).
        std::memmove(body->rows[row], data, kTTXPacketSize);
        body->presence.Set(row);
        return true;
    }
    uint8_t designationCode;
    // The decode comes before MakeUnique, so a refused packet leaves the sharing untouched.
    if (!Hamming84DecodeByte(designationCode, data[0]))
        return false;
    MakeUnique();
    auto &buffer = body->packets[Slot(row, designationCode)];
    if (!buffer)
        buffer = std::make_unique<uint8_t[]>(kTTXPacketSize);
    // The data may point into this packet's own buffer or into the old shared body, which other
    // pages keep alive.
    std::memmove(buffer.get(), data, kTTXPacketSize);
    body->presence.Set(PresenceBit(row, designationCode));
    return true;
}

// A row keeps its storage and only loses its presence bit; its next use blanks it again.
void TTXPacketPage::DeletePacket(uint16_t row, uint16_t designationCode) {
    if (!IsInPage(row, designationCode))
        return;
    MakeUnique();
    if (!IsRow(row))
        body->packets[Slot(row, designationCode)].reset();
    body->presence.Reset(PresenceBit(row, designationCode));
}

void TTXPacketPage::SetChar(uint16_t row, uint16_t column, uint8_t byte) {
    if (!IsRow(row) || column >= kTTXPacketSize)
        return;
    MakeUnique();
    // The row is blanked before it is marked present, so the other 39 bytes of a newly present row
    // are blanks. In the reverse order the test would see the row as present and skip the
    // blanking.
    BlankAbsentRow(row);
    body->presence.Set(row);
    body->rows[row][column] = byte;
}

void TTXPacketPage::SetText(uint16_t row, uint16_t column, const uint8_t *bytes, uint16_t length) {
    if (!IsRow(row))
        return;
    MakeUnique();
    BlankAbsentRow(row);
    body->presence.Set(row);
    if (column < kTTXPacketSize) {
        // For example column 35 with length 10 copies 5 bytes. A column of 40 or more copies
        // nothing, but the row is still marked present.
        uint16_t n = length < kTTXPacketSize - column ? length : static_cast<uint16_t>(kTTXPacketSize - column);
        std::memcpy(body->rows[row] + column, bytes, n);
    }
}

char *TTXPacketPage::GetText(char *output, uint16_t row, uint16_t column, uint16_t count) const {
    const uint8_t *data = IsRow(row) ? PacketData(row) : nullptr;
    for (uint16_t i = 0; i < count; ++i) {
        // Computed in 32 bits so that a column plus an index cannot wrap. For example column 38
        // with count 4 gives two bytes of the row, then two blanks.
        uint32_t c = static_cast<uint32_t>(column) + i;
        uint8_t b = data && c < kTTXPacketSize ? static_cast<uint8_t>(data[c] & 0x7F) : kBlank;
        output[i] = static_cast<char>(b < 0x20 ? kBlank : b);
    }
    return output;
}

bool TTXPacketPage::RowHasText(uint16_t row) const {
    // The IsRow test is needed because HasPacket(26) to HasPacket(28) can be true for packets.
    if (!HasPacket(row) || !IsRow(row))
        return false;
    for (uint8_t b : body->rows[row]) {
        b &= 0x7F;
        if (b == 0x1B || b == 0x1D || b >= 0x21)
            return true;
    }
    return false;
}

// Rows are not blanked here: an absent row becomes present holding whatever its storage last held.
uint8_t *TTXPacketPage::MarkRowsPresent() {
    MakeUnique();
    for (uint16_t r = 0; r < kTTXRowCount; ++r)
        body->presence.Set(r);
    return &body->rows[0][0];
}

// --- header, magazine, coding --------------------------------------------------------

const uint8_t *TTXPacketPage::Header() const { return body->header; }

// The body is unshared first, so writes through the pointer reach only this page. The pointer
// stays valid while the page keeps this body.
uint8_t *TTXPacketPage::EditHeader() {
    MakeUnique();
    return body->header;
}

void TTXPacketPage::SetHeader(const uint8_t *header) {
    MakeUnique();
    std::memmove(body->header, header, sizeof body->header);
}

uint8_t TTXPacketPage::Magazine() const { return body->magazine; }

void TTXPacketPage::SetMagazine(uint8_t magazine) {
    MakeUnique();
    body->magazine = magazine;
}

TTXRowCodingMode TTXPacketPage::RowCodingMode() const { return body->rowCodingMode; }

void TTXPacketPage::SetRowCodingMode(TTXRowCodingMode mode) {
    MakeUnique();
    body->rowCodingMode = mode;
}

uint16_t TTXPacketPage::PageNumber() const {
    // For example magazine 1 with header page number 0x23 gives 0x123.
    return static_cast<uint16_t>(body->magazine << 8 | TTXPageHeader::GetPageNumber(body->header));
}

void TTXPacketPage::SetPageNumber(uint16_t page) {
    MakeUnique();
    body->magazine = static_cast<uint8_t>(page >> 8);
    TTXPageHeader::SetPageNumber(body->header, static_cast<uint8_t>(page));
}

void TTXPacketPage::StripParity() {
    MakeUnique();
    ::StripParity(&body->rows[0][0], sizeof body->rows);
    body->rowCodingMode = TTXRowStripped;
}

void TTXPacketPage::AddOddParity() {
    MakeUnique();
    SetOddParity(&body->rows[0][0], sizeof body->rows);
    body->rowCodingMode = TTXRowOddParity;
}

// --- links of packet 27/0 --------------------------------------------------------------

bool TTXPacketPage::HasLinks() const {
    // Byte 0 of the packet filed under 27/0 is decoded again; a byte that fails to decode or is
    // not 0 counts as no links.
    uint8_t designationCode;
    return HasPacket(27, 0) && Hamming84DecodeByte(designationCode, PacketData(27, 0)[0]) &&
           designationCode == 0;
}

bool TTXPacketPage::SetLink(uint16_t index, uint16_t page, uint16_t subcode) {
    if (index >= kLinkCount || !HasLinks())
        return false;
    // The link is edited in a copy and stored through SetPacket, so unsharing and the presence bit
    // follow the usual path.
    uint8_t copy[kTTXPacketSize];
    std::memcpy(copy, PacketData(27, 0), kTTXPacketSize);
    TTXPageLink::Encode(copy + LinkOffset(index), page, subcode);
    return SetPacket(copy, 27);
}

bool TTXPacketPage::GetLink(uint16_t index, uint16_t &page, uint16_t &subcode) const {
    if (index >= kLinkCount || !HasLinks())
        return false;
    if (!TTXPageLink::Decode(PacketData(27, 0) + LinkOffset(index), page, subcode))
        return false;
    return (page & 0xFF) != 0xFF;
}

void TTXPacketPage::SetLinkControl(uint16_t flag) {
    uint8_t copy[kTTXPacketSize];
    std::memcpy(copy, PacketData(27, 0), kTTXPacketSize);
    // When 27/0 is missing, PacketData gives blanks. Forcing byte 0 to code 0 makes SetPacket file
    // the copy as 27/0.
    copy[0] = Hamming84Code(0);
    copy[kLinkControlByte] = Hamming84Code(flag != 0 ? 15 : 0);
    SetPacket(copy, 27);
}

uint8_t TTXPacketPage::LinkControlFlag() const {
    uint8_t v;
    // Any decoded value with bit 3 set counts; SetLinkControl writes 15 for a set flag.
    if (HasLinks() && Hamming84DecodeByte(v, PacketData(27, 0)[kLinkControlByte]) && (v & 0x08) != 0)
        return 8;
    return 0;
}

void TTXPacketPage::SetPageCRC(uint16_t crc) {
    if (!HasLinks())
        return;
    uint8_t copy[kTTXPacketSize];
    std::memcpy(copy, PacketData(27, 0), kTTXPacketSize);
    // The CRC bytes are stored raw, not Hamming-coded. For example 0x1234 puts 0x12 in byte 38 and
    // 0x34 in byte 39.
    copy[kCRCHigh] = static_cast<uint8_t>(crc >> 8);
    copy[kCRCLow] = static_cast<uint8_t>(crc);
    SetPacket(copy, 27);
}

uint16_t TTXPacketPage::GetPageCRC() const {
    if (!HasLinks())
        return 0;
    const uint8_t *p = PacketData(27, 0);
    return static_cast<uint16_t>(p[kCRCHigh] << 8 | p[kCRCLow]);
}

void TTXPacketPage::ClearPageCRC() { SetPageCRC(0); }

// Replaces any existing 27/0 without reading it first.
void TTXPacketPage::InitLinks() {
    uint8_t copy[kTTXPacketSize];
    copy[0] = Hamming84Code(0);
    for (uint16_t i = 0; i < kLinkCount; ++i)
        TTXPageLink::Encode(copy + LinkOffset(i), 0x8FF, 0x3F7F);
    copy[kLinkControlByte] = Hamming84Code(0);
    // Blank CRC bytes make GetPageCRC answer 0x2020, not 0.
    copy[kCRCHigh] = kBlank;
    copy[kCRCLow] = kBlank;
    SetPacket(copy, 27);
}

void TTXPacketPage::RelocateLinks() {
    if (!HasLinks())
        return;
    // Magazine 8 is taken as 0, as in page numbers. For example with magazine 3, a link to page
    // 0x150 becomes 0x150 ^ 0x300 = 0x250. Links that fail to decode are left as they are.
    uint16_t m = body->magazine == 8 ? 0 : body->magazine;
    uint8_t copy[kTTXPacketSize];
    std::memcpy(copy, PacketData(27, 0), kTTXPacketSize);
    for (uint16_t i = 0; i < kLinkCount; ++i) {
        uint8_t *link = copy + LinkOffset(i);
        uint16_t page, subcode;
        if (TTXPageLink::Decode(link, page, subcode))
            TTXPageLink::Encode(link, static_cast<uint16_t>(page ^ m << 8), subcode);
    }
    SetPacket(copy, 27);
}

// --- iterator ------------------------------------------------------------------------

void SeqPacketIterator::Attach(const TTXPacketPage *p) {
    page = p;
    First();
}

void SeqPacketIterator::First() {
    position = 0;
    if (!page)
        return;
    // For example when row 0 is the first present packet, bit 0 gives position 1. An empty page
    // leaves position 0.
    uint16_t bit = page->Body().presence.FindNextSet(0);
    if (bit < kTTXPresenceBits)
        position = static_cast<uint16_t>(bit + 1);
}

void SeqPacketIterator::Next() {
    // The end entry (75) is not valid, so a walk that reached it stays there.
    if (!IsValid())
        return;
    // The search starts at the bit after the current one (position - 1 + 1); with none
    // left it answers 74, which steps to the end entry.
    position = static_cast<uint16_t>(page->Body().presence.FindNextSet(position) + 1);
}

void SeqPacketIterator::Prev() {
    // From the first packet or from before it, the search starts at the last bit, 74. Otherwise it
    // starts one entry back. For example with only rows 0 and 5 present, Prev from row 5 (position
    // 6) scans down to position 1, row 0; from position 1 it goes to 74 and scans down to 6.
    position = position <= 1 ? kTTXPresenceBits : static_cast<uint16_t>(position - 1);
    while (position > 0 && !(page && page->Body().presence.Test(static_cast<uint16_t>(position - 1))))
        --position;
    // Nothing before the first packet: wrap to the last one, whichever row the first
    // one is. An empty page stays before the first packet.
    if (position == 0 && page) {
        position = kTTXPresenceBits;
        while (position > 0 && !page->Body().presence.Test(static_cast<uint16_t>(position - 1)))
            --position;
    }
}

const uint8_t *SeqPacketIterator::Data() const {
    if (!IsValid())
        return nullptr;
    // PacketData answers present packets, and the position only ever rests on present bits.
    return page->PacketData(static_cast<uint16_t>(Row()), static_cast<uint16_t>(DesignationCode()));
}

SeqPacketIterator SeqPacketIterator::PostIncrement() {
    SeqPacketIterator was = *this;
    Next();
    return was;
}

SeqPacketIterator SeqPacketIterator::PostDecrement() {
    SeqPacketIterator was = *this;
    Prev();
    return was;
}
