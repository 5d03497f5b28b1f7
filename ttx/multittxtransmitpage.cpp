// Transmit page sets: every element is a TTXTransmitPage.
#include "ttx/multittxtransmitpage.h"

// The set parameters come from the arguments. The elements get default fields, since each one goes
// through Add.
MultiTTXTransmitPage::MultiTTXTransmitPage(const MultiTTXPacketPage &pages, int32_t p1, int32_t p2,
                                           int32_t p3, int32_t p4)
    : param1(p1), param2(p2), param3(p3), param4(p4) {
    for (uint16_t i = 0; i < pages.Count(); ++i)
        Add(*pages.Page(i));
}

MultiTTXTransmitPage &MultiTTXTransmitPage::operator=(const MultiTTXPacketPage &other) {
    // Assigning a set to itself keeps everything, parameters included. Any other assignment leaves
    // them at -1.
    if (this != &other) {
        Reset();
        for (uint16_t i = 0; i < other.Count(); ++i)
            Add(*other.Page(i));
    }
    return *this;
}

void MultiTTXTransmitPage::Reset() {
    param1 = param2 = param3 = param4 = -1;
    Clear();
}

bool MultiTTXTransmitPage::Add(const TTXPacketPage &page) { return Place(new TTXTransmitPage(page), Count()); }

bool MultiTTXTransmitPage::Insert(const TTXPacketPage &page, uint16_t index) {
    return Place(new TTXTransmitPage(page), index);
}

TTXTransmitPage *MultiTTXTransmitPage::NewPage() const { return new TTXTransmitPage; }

namespace {

// The four fields are set one by one from page, so the copy carries them instead of defaults.
TTXTransmitPage *CopyWithFields(const TTXTransmitPage &page) {
    auto *copy = new TTXTransmitPage(page);
    copy->param1 = page.param1;
    copy->param2 = page.param2;
    copy->flag = page.flag;
    copy->value = page.value;
    return copy;
}

} // namespace

bool MultiTTXTransmitPage::AddTransmitPage(const TTXTransmitPage &page) {
    return Place(CopyWithFields(page), Count());
}

bool MultiTTXTransmitPage::InsertTransmitPage(const TTXTransmitPage &page, uint16_t index) {
    return Place(CopyWithFields(page), index);
}

void MultiTTXTransmitPage::AppendTransmitCopies(const MultiTTXTransmitPage &other) {
    // Counted first, so appending a set to itself ends after doubling it. The parameters are
    // copied after the pages.
    const uint16_t n = other.Count();
    for (uint16_t i = 0; i < n; ++i)
        AddTransmitPage(*other.TransmitPage(i));
    param1 = other.param1;
    param2 = other.param2;
    param3 = other.param3;
    param4 = other.param4;
}
