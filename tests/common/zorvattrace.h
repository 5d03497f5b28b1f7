// Records every notification of the serial packet layer as one line, and can
// run an action inside each (to poll again, send, or look at the layer).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ttx/zorvatprotocol.h"

struct ZorvatTrace : ZorvatProtocol::ZorvatNotify {
    std::vector<std::string> lines;
    // Runs inside every notification, after its line was recorded.
    std::function<void(const std::string&)> inside;
    // Rows present in the last page received, in transmission order.
    std::vector<int> pageRows;
    TTXPacketPage lastPage;

    void Add(std::string line) {
        lines.push_back(line);
        if (inside) inside(line);
    }
    void PageReceived(TTXPacketPage& page) override {
        lastPage = page;
        pageRows.clear();
        SeqPacketIterator it(&page);
        for (it.First(); it.IsValid(); it.Next()) pageRows.push_back(it.Row());
        Add("page");
    }
    void TextReceived(const char* text) override { Add(std::string("text ") + text); }
    void Failed(int16_t code) override { Add("failed " + std::to_string(code)); }
    void Warning(int16_t code) override { Add("warning " + std::to_string(code)); }
    void RowProgress(bool received, int16_t row) override {
        Add((received ? "row received " : "row sent ") + std::to_string(row));
    }
    void ReadyForNext() override { Add("ready"); }

    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};
