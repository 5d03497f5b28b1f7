// Whether the scroll bar of a table that the FLTK backend shows, as FLTK holds it,
// matches the rows it shows: for the tests of the toolkit's table and of the
// program's window.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "toolkit/fltk/fltkprobes.h"
#include "toolkit/sv.h"

// The table of `box` holds `rows` rows. Its scroll bar's thumb is as long against
// its trough as the rows' room against all rows, its value runs up to the rows'
// height less that room, and it stands at the top row (the first row shown
// whole, which the model knows) or less than a row above it. Rows that all fit
// leave the bar at its top with a thumb that fills it.
inline testing::AssertionResult ScrollBarMatches(sv::BrowseBox& box, int32_t rows) {
    sv::TableScroll s;
    int32_t first = -1, last = -1;
    if (!sv::GetTableScroll(box, s) || !sv::GetTableRowsShown(box, first, last))
        return testing::AssertionFailure() << "no table";
    const int32_t h = box.GetDataRowHeight();
    const double all = double(rows) * h;
    const bool matches =
        all <= s.height
            ? s.value == 0 && s.thumb == 1
            : std::abs(s.thumb - s.height / all) < 0.001 && s.maximum == all - s.height &&
                  first == box.GetTopRow() && s.value <= double(first) * h && s.value > double(first - 1) * h;
    if (matches)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "thumb " << s.thumb << " (room " << s.height << " for " << rows
                                       << " rows of " << h << "), value " << s.value << " of " << s.maximum
                                       << ", rows " << first << " to " << last << " shown, top row "
                                       << box.GetTopRow();
}
