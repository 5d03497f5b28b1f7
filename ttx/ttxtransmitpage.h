// A teletext page prepared for transmission: a page with four transmission parameters,
// carried by the page commands and replies of both protocols.
#pragma once

#include <cstdint>

#include "ttx/ttxpacketpage.h"

class TTXTransmitPage : public TTXPacketPage {
public:
    TTXTransmitPage() = default;
    // Shares the page's body; the fields take their defaults, also when the page is a
    // transmit page (copying the fields is asked for explicitly, see
    // MultiTTXTransmitPage::AddTransmitPage).
    TTXTransmitPage(const TTXPacketPage &page) : TTXPacketPage(page) {}
    TTXTransmitPage(const TTXTransmitPage &page) : TTXPacketPage(page) {}
    ~TTXTransmitPage() override = default;

    // Default fields, then shares the other page's body; its fields are never taken.
    TTXTransmitPage &operator=(const TTXPacketPage &other) override;
    TTXTransmitPage &operator=(const TTXTransmitPage &other) {
        return operator=(static_cast<const TTXPacketPage &>(other));
    }
    // Default fields and an empty page.
    void Clear() override;
    virtual void InitFields();

    int32_t param1 = -1;
    int32_t param2 = -1;
    uint16_t flag = 0; // only bit 0 travels in TTX/Net
    uint16_t value = 0;
};
