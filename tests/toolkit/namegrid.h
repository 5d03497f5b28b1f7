// A table over a list of names for the toolkit's tests, headless or on FLTK: it
// does not know its length (1000 rows until a seek finds the end, unless told)
// and records the hooks the toolkit calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/sv.h"

class NameGrid : public sv::BrowseBox {
public:
    NameGrid(sv::Window* parent, std::vector<std::string> names, int32_t nameWidth = 60, int32_t valueWidth = 90)
        : BrowseBox(parent, 5, 0xC0), maNames(std::move(names)) {
        InsertDataColumn(1, "", nameWidth);
        InsertDataColumn(2, "", valueWidth);
    }
    int32_t GetRowCount() const override { return mnRows; }
    bool SeekRow(int32_t row) override {
        seeks.push_back(row);
        mnSought = row;
        const bool exists = row >= 0 && static_cast<size_t>(row) < maNames.size();
        if (!exists && row < mnRows)
            mnRows = row;
        return exists;
    }
    void PaintField(sv::OutputDevice& dev, const sv::Rectangle& rect, uint16_t col) const override {
        ++paints;
        dev.SetClipRegion(rect);
        dev.DrawText(rect.TopLeft(), col == 1 ? maNames[mnSought] : "value " + std::to_string(mnSought));
    }
    void Select() override { selects.push_back(GetCurRow()); }
    void DoubleClick() override { doubles.push_back(GetCurRow()); }

    // Other names, shown anew from the top: the length is unknown again.
    void ShowNames(std::vector<std::string> names) {
        maNames = std::move(names);
        mnRows = 1000;
        Clear();
    }
    // From now on the table reports its length as it is, without seeking.
    void KnowLength() { mnRows = static_cast<int32_t>(maNames.size()); }

    std::vector<int32_t> seeks, selects, doubles;
    mutable int paints = 0;

private:
    std::vector<std::string> maNames;
    int32_t mnRows = 1000;
    int32_t mnSought = -1;
};
