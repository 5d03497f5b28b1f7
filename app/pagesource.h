// Where the pages that the communication writes to the generator come from
// (BrivelCommunication::SendPage): an editor or a store of the program's own.
#pragma once

#include <cstdint>

class MultiTTXTransmitPage;
class TTXTransmitPage;

class PageSource {
public:
    virtual ~PageSource() = default;
    // Fills `page` (a fresh one with default transmission values) with the
    // source's page at `index`; false when there is none.
    virtual bool GetPage(uint16_t index, TTXTransmitPage& page) = 0;
    // Appends all the source's pages to the empty `pages`, in subpage order.
    virtual void GetPages(MultiTTXTransmitPage& pages) = 0;
};
