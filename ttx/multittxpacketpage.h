// The subpages of one teletext page number, as the clients read them from a generator
// or send them; the list owns its pages, each sharing the body of the page it was made from.
#pragma once

#include <cstdint>

#include "foundation/vec.h"
#include "ttx/ttxpacketpage.h"

class MultiTTXPacketPage {
public:
    MultiTTXPacketPage() = default;
    // Body-sharing copies of the other list's subpages, as the assignment makes them.
    MultiTTXPacketPage(const MultiTTXPacketPage &other) { AppendCopies(other); }
    virtual ~MultiTTXPacketPage();

    // Deletes all subpages, then appends a body-sharing page for each of the other's.
    virtual MultiTTXPacketPage &operator=(const MultiTTXPacketPage &other);
    // Deletes all subpages (a transmit set also resets its set parameters).
    virtual void Reset();
    // Appends (inserts before index, or appends when index >= Count()) a new page that
    // shares the given page's body. False when the list can hold no more.
    virtual bool Add(const TTXPacketPage &page);
    virtual bool Insert(const TTXPacketPage &page, uint16_t index);
    // A new empty page of the list's element type, owned by the caller, not added.
    virtual TTXPacketPage *NewPage() const;

    uint16_t Count() const { return pages.Count(); }
    // Null beyond the list.
    TTXPacketPage *Page(uint16_t index) { return index < pages.Count() ? pages[index] : nullptr; }
    const TTXPacketPage *Page(uint16_t index) const { return index < pages.Count() ? pages[index] : nullptr; }

    // Deletes all subpages and nothing else.
    void Clear() { pages.DeleteAll(); }
    // Removes and deletes the subpage at index; nothing beyond the list.
    void Remove(uint16_t index);
    // Adds a body-sharing page for each subpage of the other list: a plain page here, a
    // transmit page with default fields in a transmit set (never the other's fields).
    void AppendCopies(const MultiTTXPacketPage &other);

    void SetPageNumber(uint16_t page);
    // The page number of all subpages; 0 when the list is empty or they differ.
    uint16_t CommonPageNumber() const;

    // Numbers the subpages in list order: one subpage gets subcode 0; otherwise they get
    // 0x01-0x09, 0x10-0x19, ... 0x70-0x79 (the two low digits count in decimal, and S2
    // holds no more than 7), then 0x100-0x179, 0x200-0x279, ... up to 0x3F79. Refuses,
    // changing nothing, a list longer than kMaxSubpages.
    bool RenumberSubpages();
    static constexpr uint16_t kMaxSubpages = 79 + 63 * 80;

protected:
    // Takes ownership of a new element; deletes it when the list is full.
    bool Place(TTXPacketPage *page, uint16_t index);

    PTR_VEC<TTXPacketPage *> pages;
};
