// What the remote-control table paints, as "name=value" per row, for tests of
// the panel on the headless toolkit.
#pragma once

#include <string>
#include <vector>

#include "app/controlgrid.h"
#include "toolkit/headless.h"

inline std::vector<std::string> PaintedRows(ControlGrid& grid) {
    sv::headless::RecordingDevice dev;
    grid.PaintRows(dev);
    std::vector<std::string> rows;
    const auto& t = dev.Texts();
    for (size_t i = 0; i + 1 < t.size(); i += 2) rows.push_back(t[i].text + "=" + t[i + 1].text);
    return rows;
}
