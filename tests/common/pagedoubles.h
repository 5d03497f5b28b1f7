// Doubles of the page source and the receive target of the communication's page
// operations, and small helpers to build and describe teletext pages in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/pagesource.h"
#include "app/pagetarget.h"
#include "toolkit/window.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxcoding.h"
#include "ttx/ttxtransmitpage.h"

// A page numbered `number` with subcode `subcode`, rows 1 and 24 holding `text`,
// and packet 27/0 whose link control flag is `linked`.
inline TTXTransmitPage MakePage(uint16_t number, uint16_t subcode, const std::string& text, bool linked) {
    TTXTransmitPage page;
    page.SetPageNumber(number);
    TTXPageHeader::SetSubcode(page.EditHeader(), subcode);
    for (uint16_t row : {1, 24}) {
        std::string line = text + " row " + std::to_string(row);
        line.resize(40, ' ');
        page.SetPacket(reinterpret_cast<const uint8_t*>(line.data()), row);
    }
    page.SetLinkControl(linked ? 1 : 0);
    return page;
}

inline uint16_t SubcodeOf(const TTXPacketPage& page) { return TTXPageHeader::GetSubcode(page.Header()); }

// The present packets of a page, as "row:text" for rows and "27/0" and the like
// for extension packets, in transmission order. Rows that carry odd parity (a
// page read over the serial line) show their characters without it.
inline std::vector<std::string> Packets(const TTXPacketPage& shown) {
    TTXPacketPage page = shown;
    if (page.RowCodingMode() == TTXRowOddParity) page.StripParity();
    std::vector<std::string> out;
    for (SeqPacketIterator it(&page); it.IsValid(); it.Next()) {
        const uint8_t* data = it.Data();
        if (it.Row() <= 25) {
            std::string text(reinterpret_cast<const char*>(data), 40);
            text.erase(text.find_last_not_of(' ') + 1);
            out.push_back(std::to_string(it.Row()) + ":" + text);
        } else {
            uint8_t code = 0xFF;
            Hamming84DecodeByte(code, data[0]);
            out.push_back(std::to_string(it.Row()) + "/" + std::to_string(code));
        }
    }
    return out;
}

// A source of a fixed list of pages.
class ListPageSource : public PageSource {
public:
    bool GetPage(uint16_t index, TTXTransmitPage& page) override {
        if (index >= pages.size()) return false;
        page = pages[index];
        return true;
    }
    void GetPages(MultiTTXTransmitPage& set) override {
        for (const TTXTransmitPage& p : pages) set.AddTransmitPage(p);
    }

    std::vector<TTXTransmitPage> pages;
};

// A target that records what it is asked to do, with itself as its owner when
// told to have one.
class RecordingPageTarget : public PageTarget, public PageTargetOwner {
public:
    explicit RecordingPageTarget(bool withOwner = true) : withOwner(withOwner) { window.Show(); }
    MultiTTXTransmitPage& PageHolder() override {
        trace.push_back("holder");
        return holder;
    }
    void Update() override { trace.push_back("update " + std::to_string(holder.Count())); }
    sv::Window& GetWindow() override { return window; }
    PageTargetOwner* GetOwner() override { return withOwner ? this : nullptr; }
    void PagesArrived(PageTarget& target) override {
        trace.push_back(std::string("owner told") + (window.IsVisible() ? ", shown" : ", hidden") +
                        (&target == this ? "" : ", another target"));
    }

    sv::WorkWindow window;
    MultiTTXTransmitPage holder;
    std::vector<std::string> trace;
    bool withOwner;
};
