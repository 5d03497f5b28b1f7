// The controls' model: text and selection of entry fields, numbers, lists, check
// and radio buttons, MoreButton, and what input a disabled control ignores.
#include <gtest/gtest.h>

#include "toolkit_fixture.h"

using namespace sv;

namespace {

using ControlTest = WindowTest;

// Modify is counted once per call that changes the text, not once per character: typing "abc"
// counts 1 and the replacing typed text counts 2. The cursor ends just past what was typed.
TEST_F(ControlTest, EditTypingRespectsSelectionAndMaximumLength) {
    Edit edit(&win);
    edit.Show();
    int modified = 0;
    edit.SetModifyHdl(Link([&] { ++modified; }));
    edit.SetMaxTextLen(5);

    edit.UserType("abc");
    EXPECT_EQ(edit.GetText(), "abc");
    EXPECT_EQ(edit.GetSelection(), Selection(3));
    // Selection(1, 2) spans only "b". Of "XYZW", "XYZ" fits beside the two kept characters under
    // the limit of 5, giving "aXYZc" with the cursor at 4.
    edit.SetSelection(Selection(1, 2));
    edit.UserType("XYZW");  // replaces "b"; only 3 more fit
    EXPECT_EQ(edit.GetText(), "aXYZc");
    EXPECT_EQ(edit.GetSelection(), Selection(4));
    edit.UserSetText("aXYZc");  // unchanged: no Modify
    EXPECT_EQ(modified, 2);

    edit.SetText("1234567");  // the program's text is cut too, and calls no Modify
    EXPECT_EQ(edit.GetText(), "12345");
    EXPECT_EQ(modified, 2);

    // Both a disabled control and a hidden one ignore typed input.
    edit.Disable();
    edit.UserType("!");
    EXPECT_EQ(edit.GetText(), "12345");
    edit.Enable();
    edit.Hide();
    edit.UserType("!");
    EXPECT_EQ(edit.GetText(), "12345");
}

// Only the displayed text is masked, with one asterisk per character; GetText still returns what
// was typed.
TEST_F(ControlTest, PasswordFieldShowsMaskAndKeepsText) {
    Edit pw(&win, WB_BORDER | WB_PASSWORD);
    pw.Show();
    pw.UserType("s3cret");
    EXPECT_EQ(pw.GetText(), "s3cret");
    EXPECT_EQ(pw.GetDisplayText(), "******");
}

// A subclass's Modify sees every change the operator makes, and may rewrite the
// text (as an entry field for hexadecimal digits does).
class DigitsOnly : public Edit {
public:
    using Edit::Edit;
    // Strips every character that is not a hexadecimal digit, so "1G2h" becomes "12". SetText is
    // the program's text, which calls no Modify, so the rewrite does not call this again. The
    // selection is saved first and put back after the text is replaced.
    void Modify() override {
        String t = GetText();
        std::erase_if(t, [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); });
        if (t != GetText()) {
            const Selection sel = GetSelection();
            SetText(t);
            SetSelection(sel);
        }
    }
};

TEST_F(ControlTest, ModifyMayRewriteTheText) {
    DigitsOnly hex(&win);
    hex.Show();
    hex.UserType("1G2h");
    EXPECT_EQ(hex.GetText(), "12");
}

// The thousands separator applies to the text the program sets (7000 shows as "7,000") and can be
// switched off, which reformats the current text.
TEST_F(ControlTest, NumericFieldFormatsParsesAndClamps) {
    NumericField port(&win);
    port.Show();
    port.SetMin(0);
    port.SetMax(65535);
    port.SetValue(7000);
    EXPECT_EQ(port.GetText(), "7,000");
    port.SetUseThousandSep(false);
    EXPECT_EQ(port.GetText(), "7000");

    // A value outside 0..65535 is clamped and marked invalid. Text that does not parse (letters,
    // empty, or a separator while separators are off) gives back 7000, the value last set by the
    // program, not the value left by the previous case.
    struct Case {
        const char* typed;
        int64_t value;
        bool valid;
    } cases[] = {
        {"65535", 65535, true}, {" 80 ", 80, true}, {"70000", 65535, false},
        {"-1", 0, false},       {"12a", 7000, false}, {"", 7000, false}, {"1,000", 7000, false},
    };
    for (const Case& c : cases) {
        port.UserSetText(c.typed);
        EXPECT_EQ(port.GetValue(), c.value) << c.typed;
        EXPECT_EQ(port.IsValueValid(), c.valid) << c.typed;
    }
    // With separators switched back on, "1,000" parses to 1000.
    port.SetUseThousandSep(true);
    port.UserSetText("1,000");
    EXPECT_EQ(port.GetValue(), 1000);
}

// After "First" goes in at 0, the list reads First, Studio A, Studio B, Studio A, Tower.
TEST_F(ControlTest, ListBoxEntriesAndSelection) {
    ListBox list(&win);
    list.Show();
    int selects = 0, doubles = 0;
    list.SetSelectHdl(Link([&] { ++selects; }));
    list.SetDoubleClickHdl(Link([&] { ++doubles; }));
    for (const char* name : {"Studio A", "Studio B", "Studio A", "Tower"})
        list.InsertEntry(name);
    EXPECT_EQ(list.InsertEntry("First", 0), 0);
    EXPECT_EQ(list.GetEntryCount(), 5);

    list.SelectEntry("Studio A");  // the first of two equal names
    EXPECT_EQ(list.GetSelectEntryPos(), 1);
    list.SelectEntryPos(4);  // single selection: the other goes
    EXPECT_EQ(list.GetSelectEntryCount(), 1);
    EXPECT_EQ(list.GetSelectEntry(), "Tower");
    EXPECT_EQ(selects, 0);  // the program's selection calls no handler

    // RemoveEntry removes the first match at 1, leaving First, Studio B, Studio A, Tower. The
    // remaining duplicate is at 2, and the selection on Tower survives the shift.
    list.RemoveEntry("Studio A");
    EXPECT_EQ(list.GetEntryPos("Studio A"), 2);
    EXPECT_EQ(list.GetSelectEntry(), "Tower");
    list.SetNoSelection();
    EXPECT_EQ(list.GetSelectEntryCount(), 0);
    EXPECT_EQ(list.GetSelectEntry(), "");
    EXPECT_EQ(list.GetSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);

    // A user double-click both selects the entry and calls the Select and DoubleClick handlers
    // once each.
    list.UserDoubleClick(1);
    EXPECT_EQ(list.GetSelectEntry(), "Studio B");
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(doubles, 1);
    list.UserSelect(99);  // out of range: ignored
    EXPECT_EQ(selects, 1);
    list.Clear();
    EXPECT_EQ(list.GetEntryCount(), 0);
}

// GetEntryPos matches case exactly. A double-click copies the picked entry into the text field.
TEST_F(ControlTest, ComboBoxPickSetsTheText) {
    ComboBox combo(&win, WB_DROPDOWN);
    combo.Show();
    int doubles = 0;
    combo.SetDoubleClickHdl(Link([&] { ++doubles; }));
    combo.InsertEntry("GET Main.Volume");
    combo.InsertEntry("GROUP Main");
    EXPECT_EQ(combo.GetEntryPos("GROUP Main"), 1);
    EXPECT_EQ(combo.GetEntryPos("group main"), LISTBOX_ENTRY_NOTFOUND);
    combo.UserDoubleClick(1);
    EXPECT_EQ(combo.GetText(), "GROUP Main");
    EXPECT_EQ(doubles, 1);
}

// Both kinds of list place entries alike: past the end goes to the end, and a
// list whose positions are all used (the last one means "not found") takes no more.
TEST_F(ControlTest, ListsInsertAtThePositionGivenUntilFull) {
    // Into an empty list, "b" at 7 lands at 0. Then "a" at 0 pushes it to 1, and "c" with no
    // position goes last, at 2.
    const auto fill = [](auto& list) {
        EXPECT_EQ(list.InsertEntry("b", 7), 0);
        EXPECT_EQ(list.InsertEntry("a", 0), 0);
        EXPECT_EQ(list.InsertEntry("c"), 2);
        EXPECT_EQ(list.GetEntry(1), "b");
        // 0xFFFE entries fill every usable position. The next insert is refused, returns
        // LISTBOX_ENTRY_NOTFOUND and leaves entry 0 as it was.
        while (list.GetEntryCount() < 0xFFFE)
            list.InsertEntry("x");
        EXPECT_EQ(list.InsertEntry("late", 0), LISTBOX_ENTRY_NOTFOUND);
        EXPECT_EQ(list.GetEntryCount(), 0xFFFE);
        EXPECT_EQ(list.GetEntry(0), "a");
        EXPECT_EQ(list.GetEntryPos("late"), LISTBOX_ENTRY_NOTFOUND);
    };
    ListBox list(&win);
    fill(list);
    ComboBox combo(&win);
    fill(combo);
}

// The click handler sees the state after the toggle, so the first click records true.
TEST_F(ControlTest, CheckBoxTogglesOnClick) {
    CheckBox box(&win);
    box.Show();
    std::vector<bool> seen;
    box.SetClickHdl(Link([&] { seen.push_back(box.IsChecked()); }));
    box.UserClick();
    box.UserClick();
    box.Check(true);  // the program's check calls no handler
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(box.IsChecked());
}

// Two radio buttons form the resource's group, and the check box between them in the resource is
// not part of it. Checking one by program also unchecks the other, as a user click does.
TEST_F(ControlTest, RadioButtonsOfAResourceGroupAreExclusive) {
    ModalDialog dlg(nullptr, ResId(23448));
    // Built in an order other than the resource's: grouping follows the resource.
    RadioButton single(&dlg, ResId(48));
    CheckBox include(&dlg, ResId(50));
    RadioButton all(&dlg, ResId(46));
    dlg.Show();
    EXPECT_EQ(all.GetGroup().size(), 2u);
    all.Check();
    single.UserClick();
    EXPECT_TRUE(single.IsChecked());
    EXPECT_FALSE(all.IsChecked());
    all.Check();
    EXPECT_FALSE(single.IsChecked());
    include.UserClick();
    EXPECT_TRUE(all.IsChecked());
}

// The FixedText ends the first group and WB_GROUP starts another, giving {a, b}, {c} and {d, e}.
// So a, c and d can all be checked at once, and c stays checked while b and e uncheck their
// partners.
TEST_F(ControlTest, CodeBuiltRadioGroupsEndAtOtherControls) {
    RadioButton a(&win), b(&win);
    FixedText gap(&win);
    RadioButton c(&win), d(&win, WB_GROUP), e(&win);
    a.Check();
    c.Check();
    d.Check();
    EXPECT_TRUE(a.IsChecked());
    EXPECT_TRUE(c.IsChecked());
    EXPECT_TRUE(d.IsChecked());
    b.Check();
    e.Check();
    EXPECT_FALSE(a.IsChecked());
    EXPECT_TRUE(c.IsChecked());
    EXPECT_FALSE(d.IsChecked());
}

// The counter is reset after setup so that only state changes are counted. Opening grows the
// parent's output height by the delta, 200 + 55 = 255, and closing shrinks it back. Setting the
// state it already has neither resizes nor calls Resize, hence 2.
TEST_F(ControlTest, MoreButtonShowsItsWindowsAndResizesTheParent) {
    int resized = 0;
    struct Counting : WorkWindow {
        int* count;
        void Resize() override { ++*count; }
    } parent;
    parent.count = &resized;
    parent.SetOutputSizePixel(Size(300, 200));
    parent.Show();
    MoreButton more(&parent);
    MultiLineEdit description(&parent);
    more.Show();
    more.AddWindow(&description);
    more.SetDelta(55);
    resized = 0;

    more.UserClick();
    EXPECT_TRUE(more.GetState());
    EXPECT_TRUE(description.IsVisible());
    EXPECT_EQ(parent.GetOutputSizePixel(), Size(300, 255));
    more.ChangeState(!more.GetState());
    EXPECT_FALSE(description.IsVisible());
    EXPECT_EQ(parent.GetOutputSizePixel(), Size(300, 200));
    more.ChangeState(false);  // no change
    EXPECT_EQ(parent.GetOutputSizePixel(), Size(300, 200));
    EXPECT_EQ(resized, 2);
}

// The id 1 finds no image button in this resource, so IsResourceFound reports false.
TEST_F(ControlTest, ImageButtonsComeFromButtonResources) {
    ImageButton ok(&win, ResId(8547));
    ImageButton cancel(&win, ResId(8548));
    EXPECT_EQ(ok.GetSizePixel(), Size(17, 17));
    EXPECT_EQ(ok.GetBitmap().GetResourceId(), 257u);
    EXPECT_EQ(cancel.GetBitmap().GetResourceId(), 258u);
    EXPECT_EQ(cancel.GetBitmap().GetSizePixel(), Size(17, 17));
    ImageButton none(&win, ResId(1));
    EXPECT_FALSE(none.IsResourceFound());
}

// The mnemonic tilde is measured too: "~Description" is 12 characters at 6 pixels each, 72 by 13.
TEST_F(ControlTest, TextMetricsAreFixed) {
    PushButton button(&win);
    button.SetText("~Description");
    EXPECT_EQ(button.GetTextSize(), Size(12 * 6, 13));
    FixedText title(&win, WB_CENTER);
    title.SetFont(Font("Arial", Size(0, 18)));
    EXPECT_EQ(title.GetTextHeight(), 21);
    EXPECT_EQ(title.GetTextWidth("W"), 11);
    EXPECT_TRUE(title.IsCentered());
}

// With no brush of its own, a control reports the colour of the nearest window that has one.
// Before any brush is set, it reports ButtonFace.
TEST_F(ControlTest, BackgroundColourComesFromTheNearestBrush) {
    FixedText text(&win);
    EXPECT_EQ(text.GetBackgroundColor(), Color::ButtonFace());
    win.SetBackgroundBrush(Brush(Color(0x102030)));
    EXPECT_EQ(text.GetBackgroundColor(), Color(0x102030));
}

// The computed size keeps the bar's width and gives one line's height, 19, whatever height was set
// before.
TEST_F(ControlTest, StatusBarHoldsTextAndMeasuresOneLine) {
    StatusBar bar(&win);
    bar.SetSizePixel(Size(400, 1));
    bar.SetText("Receiving group Main ...");
    EXPECT_EQ(bar.GetText(), "Receiving group Main ...");
    EXPECT_EQ(bar.CalcWindowSizePixel(), Size(400, 19));
    bar.SetText("");
    EXPECT_EQ(bar.GetText(), "");
}

}  // namespace
