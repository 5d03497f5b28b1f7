// One teletext page as generators store and send it: header, magazine, rows 0-25 and
// packets 26-28, on a shared copy-on-write body; SeqPacketIterator walks it for the clients.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/bitvec.h"

// Page numbers are magazine << 8 | tens << 4 | units (0x100 is page 100; magazine 8
// travels as 0). Subcodes are S1 | S2 << 4 | S3 << 8 | S4 << 12.

// How bit 7 of the row bytes is used.
enum TTXRowCodingMode : uint16_t {
    TTXRowOddParity = 0, // bit 7 is the odd parity bit
    TTXRowStripped = 1,  // bit 7 is cleared (the default)
    TTXRow8Bit = 2,      // the rows are 8-bit data
};

constexpr uint16_t kTTXRowCount = 26;      // display rows 0-25
constexpr uint16_t kTTXPacketSize = 40;    // bytes of a row or extension packet
constexpr uint16_t kTTXLastPacketRow = 28; // extension packets 26, 27 and 28
constexpr uint16_t kTTXDesignationCodes = 16;
constexpr uint16_t kTTXPacketSlots = 3 * kTTXDesignationCodes;
constexpr uint16_t kTTXPresenceBits = kTTXRowCount + kTTXPacketSlots; // 74

// Transmission order: entry 0 and entry 75 are (-1, -1), before the first and after the
// last packet; entry p (1-74) is (row, designation code) of presence bit p - 1.
extern const int8_t TTXPacketOrder[kTTXPresenceBits + 2][2];

// The shared body. Only TTXPacketPage changes it.
struct TTXPageBody {
    TTXPageBody();
    TTXPageBody(const TTXPageBody &) = delete;
    TTXPageBody &operator=(const TTXPageBody &) = delete;

    uint16_t refCount = 1;
    // Bytes of an absent row are storage only; they are set to blanks when first used.
    uint8_t rows[kTTXRowCount][kTTXPacketSize]{};
    // Packets 26/0-15, 27/0-15, 28/0-15; a buffer holds all 40 bytes as transmitted.
    std::unique_ptr<uint8_t[]> packets[kTTXPacketSlots];
    uint8_t header[8]{};
    uint8_t magazine = 1;
    TTXRowCodingMode rowCodingMode = TTXRowStripped;
    // Bit r for row r, bit 26 + (row - 26) * 16 + designation code for packets.
    BITVEC presence;
};

class TTXPacketPage {
public:
    TTXPacketPage();
    TTXPacketPage(const TTXPacketPage &other); // shares the body
    virtual ~TTXPacketPage();

    // Shares the other page's body.
    virtual TTXPacketPage &operator=(const TTXPacketPage &other);
    // Empties the page; a shared body is left to its other pages.
    virtual void Clear();
    // Takes a private copy of a shared body; every changing operation calls it first.
    void MakeUnique();

    // Rows are 0-28; the designation code (0-15) counts for rows 26-28 only. Rows and
    // codes outside the page are refused: nothing is stored, read answers are empty.
    bool HasPacket(uint16_t row, uint16_t designationCode = 0) const;
    // The packet's 40 bytes for reading. An absent row or packet reads as 40 blanks;
    // this neither marks it present nor unshares. Null outside the page.
    const uint8_t *PacketData(uint16_t row, uint16_t designationCode = 0) const;
    // Rows 0-25 are stored as given. Rows 26-28 are stored under the designation code
    // that byte 0 carries; false, and nothing stored, when byte 0 does not decode.
    bool SetPacket(const uint8_t *data, uint16_t row);
    void DeletePacket(uint16_t row, uint16_t designationCode = 0);

    // Text of rows 0-25; columns beyond 39 are cut off.
    void SetChar(uint16_t row, uint16_t column, uint8_t byte);
    void SetText(uint16_t row, uint16_t column, const uint8_t *bytes, uint16_t length);
    // Copies count bytes from the column on, bit 7 cleared, control bytes as blanks;
    // places beyond column 39 are given as blanks. Returns output.
    char *GetText(char *output, uint16_t row, uint16_t column, uint16_t count) const;
    // The row is present and holds a displayable character (0x1B, 0x1D, 0x21-0x7F).
    bool RowHasText(uint16_t row) const;
    // Marks rows 0-25 present; returns their 26 x 40 bytes for changing.
    uint8_t *MarkRowsPresent();

    // The eight Hamming-coded header bytes (see TTXPageHeader).
    const uint8_t *Header() const;
    uint8_t *EditHeader();
    void SetHeader(const uint8_t *header);

    uint8_t Magazine() const;
    void SetMagazine(uint8_t magazine);
    TTXRowCodingMode RowCodingMode() const;
    void SetRowCodingMode(TTXRowCodingMode mode);

    // Magazine << 8 | the header's page number.
    uint16_t PageNumber() const;
    // Magazine := high byte (as given); header page number := low byte.
    void SetPageNumber(uint16_t page);

    // Clear bit 7 of all row bytes (mode stripped) / give them odd parity (mode parity).
    void StripParity();
    void AddOddParity();

    // Editorial links of packet 27/0: six links, the link control flag and the page CRC.
    bool HasLinks() const;
    bool SetLink(uint16_t index, uint16_t page, uint16_t subcode);
    // False for a link to no page (page units and tens FF), with the outputs written;
    // false, outputs untouched, without links, for index above 5 or a damaged link.
    bool GetLink(uint16_t index, uint16_t &page, uint16_t &subcode) const;
    // Also creates packet 27/0 when it is missing.
    void SetLinkControl(uint16_t flag);
    // 8 when the link control flag is set, else 0.
    uint8_t LinkControlFlag() const;
    void SetPageCRC(uint16_t crc);
    uint16_t GetPageCRC() const;
    void ClearPageCRC();
    // A new packet 27/0 with six links to no page (0x8FF, subcode 0x3F7F).
    void InitLinks();
    // XORs the magazine of each link that decodes with this page's magazine.
    void RelocateLinks();

    // The body, for looking at sharing and storage.
    const TTXPageBody &Body() const { return *body; }

private:
    void Release();
    // Absent rows are set to blanks before they are first used.
    void BlankAbsentRow(uint16_t row) const;

    TTXPageBody *body;
};

// Walks the present packets of a page in transmission order. The page must outlive the
// iterator and not change while it is walked.
class SeqPacketIterator {
public:
    SeqPacketIterator() = default;
    explicit SeqPacketIterator(const TTXPacketPage *page) { Attach(page); }
    virtual ~SeqPacketIterator() = default;

    void Attach(const TTXPacketPage *page);
    void First();
    // Steps to the next present packet, or to the end entry; does nothing off a packet.
    void Next();
    // Steps to the previous present packet; from the first (or from before it) wraps to
    // the last; on an empty page it ends before the first.
    void Prev();
    bool IsValid() const { return Row() >= 0; }
    // -1 before the first and after the last packet.
    int16_t Row() const { return TTXPacketOrder[position][0]; }
    int16_t DesignationCode() const { return TTXPacketOrder[position][1]; }
    // The current packet's 40 bytes, or null before the first and after the last.
    const uint8_t *Data() const;
    // Copies of the iterator as it was, then Next / Prev.
    SeqPacketIterator PostIncrement();
    SeqPacketIterator PostDecrement();

    // 0 before the first packet, 75 after the last, else the presence bit + 1.
    uint16_t Position() const { return position; }

private:
    const TTXPacketPage *page = nullptr;
    uint16_t position = 0;
};
