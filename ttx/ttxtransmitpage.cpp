// Transmit pages: the page's sharing rules plus four fields that copies never carry.
#include "ttx/ttxtransmitpage.h"

TTXTransmitPage &TTXTransmitPage::operator=(const TTXPacketPage &other) {
    if (this != &other) {
        InitFields();
        TTXPacketPage::operator=(other);
    }
    return *this;
}

void TTXTransmitPage::Clear() {
    InitFields();
    TTXPacketPage::Clear();
}

void TTXTransmitPage::InitFields() {
    param1 = -1;
    param2 = -1;
    flag = 0;
    value = 0;
}
