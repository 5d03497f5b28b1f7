// BrowseBox row hooks: the row count found by seeking, painting through SeekRow
// and PaintField at exact cells, cursor, selection, keys and repaint requests.
#include <gtest/gtest.h>

#include <algorithm>

#include "namegrid.h"
#include "toolkit_fixture.h"

using namespace sv;

namespace {

using BrowseBoxTest = WindowTest;

TEST_F(BrowseBoxTest, PaintingSeeksEachRowAndDrawsItsCells) {
    NameGrid grid(&win, {"Audio", "Video", "Clock"});
    grid.SetPosSizePixel(Point(10, 10), Size(150, 5 * 15));  // rows of 13 + 2 pixels
    grid.Show();
    EXPECT_EQ(grid.GetMode(), 0xC0u);
    EXPECT_EQ(grid.GetStyle(), 5u);
    EXPECT_EQ(grid.GetVisibleRows(), 5);

    headless::RecordingDevice dev;
    grid.PaintRows(dev);
    EXPECT_EQ(grid.seeks, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(grid.GetRowCount(), 3);
    const auto& t = dev.Texts();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].text, "Audio");
    EXPECT_EQ(t[0].pos, Point(0, 0));
    EXPECT_EQ(t[0].clip, Rectangle(Point(0, 0), Size(60, 15)));
    EXPECT_EQ(t[3].text, "value 1");
    EXPECT_EQ(t[3].clip, Rectangle(Point(60, 15), Size(90, 15)));
    EXPECT_EQ(t[5].pos, Point(60, 30));

    // A second paint knows the count and seeks only existing rows.
    grid.seeks.clear();
    dev.Clear();
    grid.PaintRows(dev);
    EXPECT_EQ(grid.seeks, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(BrowseBoxTest, EmptyTableShowsNoRowAndAtMostTheVisibleRowsArePainted) {
    NameGrid empty(&win, {});
    empty.SetSizePixel(Size(150, 150));
    headless::RecordingDevice dev;
    empty.PaintRows(dev);
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_TRUE(dev.Texts().empty());

    std::vector<std::string> many(1200, "x");
    NameGrid big(&win, many);
    big.SetSizePixel(Size(150, 10 * 15));
    big.PaintRows(dev);
    EXPECT_EQ(big.seeks.size(), 10u);
    EXPECT_EQ(big.GetRowCount(), 1000);
}

// Seeking the end finds the number of rows of a table that does not know its
// length, by halves (a few seeks for a thousand rows), and costs a table that
// knows its length one seek.
TEST_F(BrowseBoxTest, SeekingTheEndFindsTheRowCount) {
    for (int n : {0, 1, 2, 3, 59, 60, 61, 998, 999, 1000, 1001, 1200}) {
        NameGrid grid(&win, std::vector<std::string>(static_cast<size_t>(n), "x"));
        grid.SeekEnd();
        EXPECT_EQ(grid.GetRowCount(), std::min(n, 1000)) << n << " names";
        EXPECT_LE(grid.seeks.size(), 11u) << n << " names";
        grid.seeks.clear();
        grid.SeekEnd();
        EXPECT_LE(grid.seeks.size(), 1u) << n << " names, the count known";
    }
}

TEST_F(BrowseBoxTest, ClicksMoveTheCursorAndSelect) {
    NameGrid grid(&win, {"Audio", "Video", "Clock"});
    grid.SetSizePixel(Size(150, 150));
    grid.Show();
    EXPECT_EQ(grid.GetCurRow(), -1);
    EXPECT_EQ(grid.GetSelectRowCount(), 0);

    grid.UserClickRow(1);
    grid.UserClickRow(1);  // no change: no second Select
    grid.UserClickRow(7);  // no such row
    grid.UserDoubleClickRow(2);
    EXPECT_EQ(grid.selects, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(grid.doubles, (std::vector<int32_t>{2}));
    EXPECT_EQ(grid.GetCurRow(), 2);
    EXPECT_EQ(grid.GetSelectRowCount(), 1);
    EXPECT_TRUE(grid.IsRowSelected(2));

    grid.Clear();
    EXPECT_EQ(grid.GetCurRow(), -1);
    EXPECT_EQ(grid.GetSelectRowCount(), 0);

    grid.Disable();
    grid.UserClickRow(0);
    EXPECT_EQ(grid.GetCurRow(), -1);
}

TEST_F(BrowseBoxTest, CursorKeysMoveWithinTheRowsThatExist) {
    NameGrid grid(&win, {"a", "b", "c", "d"});
    grid.SetSizePixel(Size(150, 2 * 15));
    grid.Show();
    struct Step {
        uint16_t key;
        int32_t row;
        int32_t top;
    } steps[] = {{KEY_DOWN, 0, 0}, {KEY_DOWN, 1, 0}, {KEY_DOWN, 2, 1}, {KEY_END, 3, 2},
                 {KEY_DOWN, 3, 2}, {KEY_HOME, 0, 0}, {KEY_PAGEDOWN, 2, 1}, {KEY_UP, 1, 1}};
    for (const Step& s : steps) {
        grid.KeyInput(KeyEvent(0, KeyCode(s.key)));
        EXPECT_EQ(grid.GetCurRow(), s.row) << s.key;
        EXPECT_EQ(grid.GetTopRow(), s.top) << s.key;
    }
    EXPECT_EQ(grid.selects.back(), 1);
}

TEST_F(BrowseBoxTest, ColumnWidthsAndRepaintRequests) {
    NameGrid grid(&win, {"a"});
    grid.SetColumnWidth(2, 120);
    EXPECT_EQ(grid.GetColumnWidth(2), 120);
    EXPECT_EQ(grid.GetColumnWidth(9), 0);
    EXPECT_EQ(grid.GetFieldRect(0, 2), Rectangle(Point(60, 0), Size(120, 15)));

    std::vector<int32_t> rows;
    bool all = false;
    EXPECT_TRUE(grid.TakeRepaint(rows, all));
    EXPECT_TRUE(all);
    EXPECT_FALSE(grid.TakeRepaint(rows, all));
    grid.RowModified(4);
    EXPECT_TRUE(grid.TakeRepaint(rows, all));
    EXPECT_FALSE(all);
    EXPECT_EQ(rows, (std::vector<int32_t>{4}));
}

// With a backend that frames the table and scrolls it, the output area is what
// lies inside the frame, less the scrollbar exactly while the rows do not fit.
TEST_F(BrowseBoxTest, OutputAreaLeavesOutFrameAndScrollbarWhileRowsOverflow) {
    EXPECT_EQ(NameGrid(&win, {"a"}).GetOutputSizePixel(), Size(0, 0));
    headless::SetTableMetrics(2, 16);
    const Size frame(150, 5 * 15 + 4);  // five rows of 15 pixels inside the frame
    // Five names fill the area, so painting never seeks past them and the count
    // stays unknown.
    for (const auto& [count, width] : std::vector<std::pair<size_t, int32_t>>{
             {0, 146}, {4, 146}, {5, 130}, {6, 130}, {1200, 130}}) {
        NameGrid grid(&win, std::vector<std::string>(count, "x"));
        grid.SetSizePixel(frame);
        // Before seeking has found the end the count is 1000: the scrollbar shows.
        EXPECT_EQ(grid.GetOutputSizePixel(), Size(130, 75)) << count;
        headless::RecordingDevice dev;
        grid.PaintRows(dev);
        EXPECT_EQ(grid.GetOutputSizePixel(), Size(width, 75)) << count;
        EXPECT_EQ(grid.GetVisibleRows(), 5) << count;
    }
    // Another kind of window keeps its size as its output area.
    FixedText text(&win);
    text.SetSizePixel(frame);
    EXPECT_EQ(text.GetOutputSizePixel(), frame);
    // A table smaller than its frame has no area at all.
    NameGrid tiny(&win, {});
    tiny.SetSizePixel(Size(3, 3));
    EXPECT_EQ(tiny.GetOutputSizePixel(), Size(0, 0));
}

}  // namespace
