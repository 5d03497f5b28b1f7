// A set of pages to transmit with four set-wide parameters; the page commands carry
// one, and page replies deliver one to the application.
#pragma once

#include <cstdint>

#include "ttx/multittxpacketpage.h"
#include "ttx/ttxtransmitpage.h"

class MultiTTXTransmitPage : public MultiTTXPacketPage {
public:
    MultiTTXTransmitPage() = default;
    // The four values, and a transmit page with default fields for each subpage.
    MultiTTXTransmitPage(const MultiTTXPacketPage &pages, int32_t p1, int32_t p2, int32_t p3, int32_t p4);
    // A copy has no one meaning here (the assignment drops parameters and fields,
    // AppendTransmitCopies keeps them): say which one is wanted.
    MultiTTXTransmitPage(const MultiTTXTransmitPage &) = delete;
    ~MultiTTXTransmitPage() override = default;

    // Reset, then Add for each subpage of the other list: the set parameters end at -1
    // and every element has default fields, whatever the other list held.
    MultiTTXTransmitPage &operator=(const MultiTTXPacketPage &other) override;
    MultiTTXTransmitPage &operator=(const MultiTTXTransmitPage &other) {
        return operator=(static_cast<const MultiTTXPacketPage &>(other));
    }
    // The set parameters := -1, then all subpages deleted.
    void Reset() override;
    // A new transmit page sharing the page's body, with default fields.
    bool Add(const TTXPacketPage &page) override;
    bool Insert(const TTXPacketPage &page, uint16_t index) override;
    TTXTransmitPage *NewPage() const override;
    // A new transmit page sharing the page's body and copying its four fields.
    virtual bool AddTransmitPage(const TTXTransmitPage &page);
    virtual bool InsertTransmitPage(const TTXTransmitPage &page, uint16_t index);

    // AddTransmitPage for each subpage of the other set, then its set parameters.
    void AppendTransmitCopies(const MultiTTXTransmitPage &other);

    // Null beyond the set.
    TTXTransmitPage *TransmitPage(uint16_t index) { return static_cast<TTXTransmitPage *>(Page(index)); }
    const TTXTransmitPage *TransmitPage(uint16_t index) const {
        return static_cast<const TTXTransmitPage *>(Page(index));
    }

    int32_t param1 = -1;
    int32_t param2 = -1;
    int32_t param3 = -1;
    int32_t param4 = -1;
};
