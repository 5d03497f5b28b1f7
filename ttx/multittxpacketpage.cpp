// Subpage lists: owning, body-sharing copies and decimal subpage numbering.
#include "ttx/multittxpacketpage.h"

#include "ttx/ttxcoding.h"

MultiTTXPacketPage::~MultiTTXPacketPage() { pages.DeleteAll(); }

MultiTTXPacketPage &MultiTTXPacketPage::operator=(const MultiTTXPacketPage &other) {
    if (this != &other) {
        Clear();
        AppendCopies(other);
    }
    return *this;
}

void MultiTTXPacketPage::Reset() { Clear(); }

bool MultiTTXPacketPage::Place(TTXPacketPage *page, uint16_t index) {
    if (pages.Insert(page, index))
        return true;
    delete page;
    return false;
}

bool MultiTTXPacketPage::Add(const TTXPacketPage &page) { return Place(new TTXPacketPage(page), Count()); }

bool MultiTTXPacketPage::Insert(const TTXPacketPage &page, uint16_t index) {
    return Place(new TTXPacketPage(page), index);
}

TTXPacketPage *MultiTTXPacketPage::NewPage() const { return new TTXPacketPage; }

void MultiTTXPacketPage::Remove(uint16_t index) {
    if (index < pages.Count())
        delete pages.RemoveAt(index);
}

void MultiTTXPacketPage::AppendCopies(const MultiTTXPacketPage &other) {
    // Counted first, so that appending a list to itself ends. Through Add, so that a
    // transmit set is given transmit pages too.
    const uint16_t n = other.Count();
    for (uint16_t i = 0; i < n; ++i)
        Add(*other.pages[i]);
}

void MultiTTXPacketPage::SetPageNumber(uint16_t page) {
    for (TTXPacketPage *p : pages)
        p->SetPageNumber(page);
}

uint16_t MultiTTXPacketPage::CommonPageNumber() const {
    if (pages.Count() == 0)
        return 0;
    const uint16_t page = pages[0]->PageNumber();
    for (const TTXPacketPage *p : pages)
        if (p->PageNumber() != page)
            return 0;
    return page;
}

bool MultiTTXPacketPage::RenumberSubpages() {
    if (pages.Count() == 1) {
        TTXPageHeader::SetSubcode(pages[0]->EditHeader(), 0);
        return true;
    }
    if (pages.Count() > kMaxSubpages)
        return false;
    uint16_t n = 1;
    for (TTXPacketPage *p : pages) {
        if ((n & 0x0F) == 0x0A)
            n = static_cast<uint16_t>(n + 6);
        // S2 has three bits: after x79 the count carries into S3 (and from there into S4).
        if ((n & 0xF0) == 0x80)
            n = static_cast<uint16_t>(n + 0x80);
        TTXPageHeader::SetSubcode(p->EditHeader(), n);
        ++n;
    }
    return true;
}
