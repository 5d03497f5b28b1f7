// The remote-control panel driven through the headless toolkit over a fake
// storage: row discovery, editors, commits, keys, walking the tree, add, remove,
// layout, and re-reads that delete the items a row points to.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "app/adddialog.h"
#include "app/controlcommunication.h"
#include "app/controlcontrol.h"
#include "app/controlgrid.h"
#include "app/remotectrlitem.h"
#include "tests/app/dialogdriver.h"
#include "tests/common/gridrows.h"
#include "toolkit/headless.h"

namespace {

RemoteCtrlItem* Add(RemoteCtrlItem* parent, const char* name, const char* value, uint16_t type,
                    std::vector<const char*> choices = {}, const char* description = "") {
    choices.push_back(nullptr);
    auto* item = new RemoteCtrlItem(name, value, description, choices.data(), type);
    item->parent = parent;
    item->complete = 1;
    parent->AddChild(item);
    return item;
}

// The generator's view of the demo group "Main", built again on every read.
void FillMain(RemoteCtrlItem* main) {
    RemoteCtrlItem* video = Add(main, "Video", "...", ControlTypeGroup | ControlTypeAddable);
    Add(video, "Standard", "PAL", 0, {"PAL", "NTSC"}, "Line standard");
    Add(video, "Lines", "625", 0);
    Add(main, "Serial", "12345", ControlTypeReadOnly, {}, "Serial number");
    Add(main, "Name", "Alpha", ControlTypeRemovable, {}, "Station name");
    Add(main, "Password", "secret", ControlTypeMasked, {}, "Logon password");
    Add(main, "Mode", "B", ControlTypeReadOnly, {"A", "B"});
    Add(main, "Key", "hidden", ControlTypeMasked | ControlTypeReadOnly);
    Add(main, "Empty", "...", ControlTypeGroup);
}
enum Row : int32_t { RowVideo, RowSerial, RowName, RowPassword, RowMode, RowKey, RowEmpty };

struct Call {
    std::string op;
    RemoteCtrlItem* item;
    std::string text;
    bool hasValue = false;
};

class FakeStorage : public ControlItemStorage {
public:
    int16_t ReceiveGroup(RemoteCtrlItem* item) override {
        calls.push_back({"receive", item, item->name.Text()});
        if (!receiveAnswer) return 0;
        item->DeleteChildren();
        if (refill) refill(item);
        Nested();
        return 1;
    }
    int16_t SetValue(RemoteCtrlItem* item, const char* text) override {
        calls.push_back({"set", item, text});
        Nested();
        if (!answer) return 0;
        item->value = VTEXT(text);
        return 1;
    }
    int16_t AddItem(RemoteCtrlItem* group, const char* name, const char* value) override {
        calls.push_back({"add", group, std::string(name) + "=" + (value ? value : ""), value != nullptr});
        Nested();
        return answer;
    }
    int16_t RemoveItem(RemoteCtrlItem* item) override {
        calls.push_back({"remove", item, item->name.Text()});
        Nested();
        return answer;
    }
    int16_t IsComplete(RemoteCtrlItem* item) override { return item->complete; }

    // What the message loop does while a call waits.
    void Nested() {
        if (auto fn = std::exchange(during, nullptr)) fn();
    }

    std::vector<Call> calls;
    int16_t answer = 1;
    int16_t receiveAnswer = 1;
    std::function<void(RemoteCtrlItem*)> refill;
    std::function<void()> during;
};

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        window.Show();
        window.SetOutputSizePixel(sv::Size(400, 300));
        panel.ShowBackButton(true);
        panel.ShowDescriptionButton(true);
        FillMain(&root);
        storage.refill = [](RemoteCtrlItem* g) {
            if (g->name == "Main") FillMain(g);
        };
        panel.ShowGroup(&root);
    }
    void TearDown() override { sv::headless::Reset(); }

    ControlGrid& Grid() { return *panel.GetGrid(); }
    void Click(int32_t row) { Grid().UserClickRow(row); }
    // What the table paints: "name=value" per row.
    std::vector<std::string> Painted() { return PaintedRows(Grid()); }
    std::vector<std::string> Ops() const {
        std::vector<std::string> ops;
        for (const Call& c : storage.calls) ops.push_back(c.op + ":" + c.text);
        return ops;
    }

    // The toolkit and the resources come first: the members below build windows.
    struct Toolkit {
        Toolkit() { UseHeadless(); }
    } toolkit;
    sv::WorkWindow window;
    RemoteCtrlItem root{"Main", "", "", nullptr, ControlTypeGroup | ControlTypeAddable};
    FakeStorage storage;
    ControlControl panel{&window, &storage};
};

TEST_F(Panel, TableShowsTheGroupsItemsWithMaskedValuesHidden) {
    EXPECT_EQ(Painted(), (std::vector<std::string>{"Video=...", "Serial=12345", "Name=Alpha", "Password=*****",
                                                    "Mode=B", "Key=*****", "Empty=..."}));
    EXPECT_EQ(Grid().GetRowCount(), 7);
    EXPECT_EQ(panel.GetGroupName().GetText(), "Main");
    EXPECT_FALSE(panel.GetBackButton().IsEnabled());
    EXPECT_TRUE(panel.GetAddButton().IsEnabled());
    EXPECT_FALSE(panel.GetRemoveButton().IsEnabled());
}

TEST_F(Panel, RowCountShrinksToTheChildrenAndStopsAtAThousand) {
    RemoteCtrlItem big("Big", "", "", nullptr, ControlTypeGroup);
    for (int i = 0; i < 1005; ++i) Add(&big, ("I" + std::to_string(i)).c_str(), "v", 0);
    panel.ShowGroup(&big);
    EXPECT_EQ(Grid().GetRowCount(), ControlGrid::kMaxRows);
    EXPECT_TRUE(Grid().SeekRow(999));
    EXPECT_FALSE(Grid().SeekRow(1000));
    EXPECT_EQ(Grid().GetRowCount(), ControlGrid::kMaxRows);

    panel.ShowGroup(root.Child(RowEmpty));
    EXPECT_EQ(Painted(), std::vector<std::string>{});
    EXPECT_EQ(Grid().GetRowCount(), 0);
}

TEST_F(Panel, EachItemGetsTheEditorThatFitsIt) {
    struct Case {
        Row row;
        const char* editor;  // "list", "text", "field", "secret" or "none"
        std::string shown;
    };
    const Case cases[] = {
        {RowMode, "list", "B"},         // choices win over the read-only letter
        {RowSerial, "text", "12345"},
        {RowName, "field", "Alpha"},
        {RowPassword, "secret", "******"},
        {RowKey, "text", "*****"},
        {RowVideo, "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Click(c.row);
        std::string editor = "none", shown;
        if (panel.GetChoiceList().IsVisible()) {
            editor = "list";
            shown = panel.GetChoiceList().GetSelectEntry();
        }
        if (panel.GetValueText().IsVisible()) {
            editor = "text";
            shown = panel.GetValueText().GetText();
        }
        if (panel.GetPlainValueField().IsVisible()) {
            editor = "field";
            shown = panel.GetPlainValueField().GetDisplayText();
        }
        if (panel.GetSecretValueField().IsVisible()) {
            editor = "secret";
            shown = panel.GetSecretValueField().GetDisplayText();
        }
        EXPECT_EQ(editor, c.editor);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(panel.GetDescriptionBox().GetText(), root.Child(c.row)->description.Text());
    }
    // Names and values are shown as data, a "~" included, not as labels.
    EXPECT_TRUE(panel.GetValueText().GetStyle() & sv::WB_NOLABEL);
    EXPECT_TRUE(panel.GetGroupName().GetStyle() & sv::WB_NOLABEL);
    Click(RowMode);
    ASSERT_EQ(panel.GetChoiceList().GetEntryCount(), 2);
    EXPECT_EQ(panel.GetChoiceList().GetEntry(0), "A");
    EXPECT_EQ(panel.GetChoiceList().GetEntry(1), "B");
}

TEST_F(Panel, SelectingAnotherRowCommitsTheEditAndRepaintsOnlyWhenAccepted) {
    Click(RowName);
    panel.GetValueField().UserSetText("Beta");
    Click(RowSerial);
    ASSERT_EQ(Ops(), std::vector<std::string>{"set:Beta"});
    EXPECT_EQ(storage.calls[0].item, root.Child(RowName));
    EXPECT_EQ(Painted()[RowName], "Name=Beta");

    storage.answer = 0;
    Click(RowName);
    panel.GetValueField().UserSetText("Gamma");
    panel.Ok();
    EXPECT_EQ(Ops().back(), "set:Gamma");
    EXPECT_EQ(panel.GetValueField().GetText(), "Beta") << "a refused value shows the stored one again";
    EXPECT_EQ(Painted()[RowName], "Name=Beta");
}

TEST_F(Panel, ChoiceListCommitsTheSelectedEntry) {
    panel.ShowGroup(root.Child(RowVideo));
    Click(0);
    panel.GetChoiceList().UserSelect(1);
    panel.Ok();
    EXPECT_EQ(Ops(), std::vector<std::string>{"set:NTSC"});
    EXPECT_STREQ(root.Child(RowVideo)->Child(0)->GetValue(), "NTSC");
}

// A refused choice is dropped: the list shows the stored value again, and the
// next row selection does not send the refused one a second time.
TEST_F(Panel, ARefusedChoiceIsNotSentAgainWhenAnotherRowIsSelected) {
    panel.ShowGroup(root.Child(RowVideo));
    Click(0);
    storage.answer = 0;
    panel.GetChoiceList().UserSelect(1);
    panel.Ok();
    EXPECT_EQ(panel.GetChoiceList().GetSelectEntry(), "PAL");
    storage.answer = 1;
    Click(1);
    Click(0);
    const std::vector<std::string> ops = Ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "set:NTSC"), 1);
    EXPECT_STREQ(root.Child(RowVideo)->Child(0)->GetValue(), "PAL");
}

// The value column fills the table: with room for a scrollbar only when the
// group's rows do not all fit, known before anything is painted.
TEST_F(Panel, ValueColumnFillsTheTableAsTheRowsNeed) {
    sv::headless::SetTableMetrics(1, 16);
    RemoteCtrlItem big("Big", "", "", nullptr, ControlTypeGroup);
    for (int i = 0; i < 200; ++i) Add(&big, ("Item" + std::to_string(i)).c_str(), "v", 0);
    window.SetOutputSizePixel(sv::Size(420, 300));
    panel.ArrangeInParent();  // laid out while a group of a few rows shows
    struct Case {
        ControlItem* group;
        int32_t scrollBar;
    };
    for (const Case& c : {Case{&big, 16}, Case{&root, 0}, Case{&big, 16}}) {
        panel.ShowGroup(c.group);
        const int32_t inner = Grid().GetSizePixel().Width() - 2;
        EXPECT_EQ(Grid().GetColumnWidth(ControlGrid::kNameColumn) + Grid().GetColumnWidth(ControlGrid::kValueColumn),
                  inner - c.scrollBar)
            << c.group->GetName();
    }
}

TEST_F(Panel, AValueOutsideTheChoicesIsNotCommittedAsEmpty) {
    root.Child(RowVideo)->Child(0)->value = VTEXT("SECAM");
    panel.ShowGroup(root.Child(RowVideo));
    Click(0);
    EXPECT_EQ(panel.GetChoiceList().GetSelectEntryCount(), 0);
    Click(1);
    panel.GetValueField().UserSetText("576");
    Click(0);
    EXPECT_EQ(Ops(), std::vector<std::string>{"set:576"});
    panel.GetChoiceList().UserSelect(0);
    panel.Ok();
    EXPECT_EQ(Ops().back(), "set:PAL");
}

TEST_F(Panel, MaskedValueIsCommittedAsTypedAndNeverAsTheMask) {
    Click(RowPassword);
    panel.Ok();
    ASSERT_EQ(storage.calls.size(), 1u);
    EXPECT_EQ(storage.calls[0].text, "secret") << "unchanged: the stored value, which sends nothing";

    panel.GetValueField().UserSetText("n3w");
    EXPECT_EQ(panel.GetValueField().GetDisplayText(), "***");
    panel.Ok();
    EXPECT_EQ(Ops().back(), "set:n3w");
    for (const Call& c : storage.calls) EXPECT_EQ(c.text.find('*'), std::string::npos);
}

TEST_F(Panel, ReadOnlyTextAndIncompleteItemsCommitNothing) {
    Click(RowSerial);
    panel.Ok();
    root.Child(RowName)->complete = 0;
    Click(RowName);
    panel.GetValueField().UserSetText("Beta");
    panel.Ok();
    EXPECT_TRUE(storage.calls.empty());
}

TEST_F(Panel, TypingInTheTableGoesToTheValueFieldAndReturnCommits) {
    Click(RowName);
    Grid().GrabFocus();
    sv::headless::PressKey(sv::KeyCode('X').GetCode(), 0, 'x');
    EXPECT_EQ(panel.GetValueField().GetText(), "Alphax");
    EXPECT_TRUE(panel.GetValueField().HasFocus());
    EXPECT_EQ(panel.GetValueField().GetSelection(), sv::Selection(6));

    // Characters above 127 and keys without a character do not move the focus.
    Grid().GrabFocus();
    sv::headless::PressKey(0, 0, static_cast<char>(0xE9));
    sv::headless::PressKey(sv::KEY_LEFT);
    EXPECT_EQ(panel.GetValueField().GetText(), "Alphax");
    EXPECT_TRUE(Grid().HasFocus());

    sv::headless::PressKey(sv::KEY_F2);
    EXPECT_TRUE(panel.GetValueField().HasFocus());
    sv::headless::PressKey(sv::KEY_RETURN);
    EXPECT_EQ(Ops(), std::vector<std::string>{"set:Alphax"});
    EXPECT_TRUE(Grid().HasFocus());
}

TEST_F(Panel, KeysOnAChoiceRowMoveTheFocusToTheList) {
    Click(RowMode);
    const struct {
        uint16_t code, modifiers;
        char c;
    } keys[] = {{sv::KEY_F2, 0, 0}, {sv::KEY_F2, sv::KEY_SHIFT, 0}, {'Q', 0, 'q'}};
    for (const auto& k : keys) {
        Grid().GrabFocus();
        sv::headless::PressKey(k.code, k.modifiers, k.c);
        EXPECT_TRUE(panel.GetChoiceList().HasFocus()) << k.code << "/" << k.modifiers;
    }
    EXPECT_EQ(panel.GetChoiceList().GetSelectEntry(), "B") << "the character itself is not passed on";

    // On a value row only F2 without a modifier moves the focus.
    Click(RowName);
    Grid().GrabFocus();
    sv::headless::PressKey(sv::KEY_F2, sv::KEY_SHIFT);
    EXPECT_TRUE(Grid().HasFocus());
}

TEST_F(Panel, EscapePutsTheStoredValueBack) {
    Click(RowName);
    panel.GetValueField().UserSetText("typo");
    sv::headless::PressKey(sv::KEY_ESCAPE);
    EXPECT_EQ(panel.GetValueField().GetText(), "Alpha");
    EXPECT_TRUE(storage.calls.empty());
}

TEST_F(Panel, WalksIntoCompleteGroupsAndBack) {
    RemoteCtrlItem* video = root.Child(RowVideo);
    video->complete = 0;
    Grid().UserDoubleClickRow(RowVideo);
    EXPECT_EQ(panel.GetCurrentGroup(), &root) << "an incomplete group is not entered by a double click";
    video->complete = 1;
    Grid().UserDoubleClickRow(RowName);
    EXPECT_EQ(panel.GetCurrentGroup(), &root);
    Grid().UserDoubleClickRow(RowVideo);
    ASSERT_EQ(panel.GetCurrentGroup(), video);
    EXPECT_EQ(panel.GetPathCount(), 2);
    EXPECT_TRUE(panel.GetBackButton().IsEnabled());
    EXPECT_EQ(panel.GetGroupName().GetText(), "Video");
    EXPECT_EQ(panel.GetRowItem(), nullptr);
    EXPECT_FALSE(panel.IsValueFieldVisible());

    sv::headless::PressKey('B', sv::KEY_MOD2);
    EXPECT_EQ(panel.GetCurrentGroup(), &root);
    EXPECT_EQ(panel.GetPathCount(), 1);
    panel.Back();
    EXPECT_EQ(panel.GetCurrentGroup(), &root) << "Back on the root does nothing";

    // OK on a group row enters it without asking whether it is complete.
    video->complete = 0;
    Click(RowVideo);
    panel.GetOkButton().UserClick();
    EXPECT_EQ(panel.GetCurrentGroup(), video);
}

// However a group comes to be shown, the table has the focus and no row is
// selected: the first Down selects the first row.
TEST_F(Panel, AShownGroupHasTheFocusInTheTableWithNoRowSelected) {
    RemoteCtrlItem* video = root.Child(RowVideo);
    sv::headless::OnDialog(0, [](sv::ModalDialog& d) {
        auto& dlg = static_cast<AddDialog&>(d);
        dlg.GetEntry().UserSetText("New");
        dlg.GetOkButton().UserClick();
    });
    struct Case {
        const char* how;
        ControlItem* from;
        std::function<void()> show;
        ControlItem* shown;
    };
    const Case cases[] = {
        {"by the main window", video, [&] { panel.ShowGroup(&root); }, &root},
        {"double click", &root, [&] { Grid().UserDoubleClickRow(RowVideo); }, video},
        {"Return on a group's row", &root, [&] {
             Click(RowVideo);
             panel.GetAddButton().GrabFocus();
             sv::headless::PressKey(sv::KEY_RETURN);
         }, video},
        {"Alt+B", video, [&] {
             panel.GetBackButton().GrabFocus();
             sv::headless::PressKey('B', sv::KEY_MOD2);
         }, &root},
        {"the Back button", video, [&] {
             panel.GetBackButton().GrabFocus();
             panel.GetBackButton().UserClick();
         }, &root},
        // The last two read the root again, which makes its children anew.
        {"the Add button", &root, [&] {
             panel.GetAddButton().GrabFocus();
             panel.GetAddButton().UserClick();
         }, &root},
        {"Alt+R", &root, [&] {
             Click(RowName);
             panel.GetValueField().GrabFocus();
             sv::headless::PressKey('R', sv::KEY_MOD2);
         }, &root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        panel.ShowGroup(&root);
        if (c.from != &root) panel.ShowGroup(c.from);
        Click(0);
        panel.GetDescriptionButton().GrabFocus();
        c.show();
        ASSERT_EQ(panel.GetCurrentGroup(), c.shown);
        EXPECT_TRUE(Grid().HasFocus());
        EXPECT_EQ(Grid().GetSelectRowCount(), 0);
        EXPECT_EQ(panel.GetRowItem(), nullptr);
        EXPECT_FALSE(panel.IsValueFieldVisible() || panel.GetChoiceList().IsVisible() || panel.GetValueText().IsVisible());
        sv::headless::PressKey(sv::KEY_DOWN);
        EXPECT_EQ(panel.GetRowItem(), c.shown->GetChild(0));
        EXPECT_EQ(Grid().GetCurRow(), 0);
    }
}

// A tick in a dialog's loop may show a group (the tree was reset): the dialog
// keeps the focus while it runs, and the table has it when it closes.
TEST_F(Panel, AGroupShownUnderADialogHasTheFocusWhenTheDialogCloses) {
    panel.ShowGroup(root.Child(RowVideo));
    panel.GetAddButton().GrabFocus();
    bool entryKept = false;
    sv::headless::OnDialog(0, [&](sv::ModalDialog& d) {
        panel.ShowGroup(&root);
        entryKept = static_cast<AddDialog&>(d).GetEntry().HasFocus();
        static_cast<AddDialog&>(d).GetCancelButton().UserClick();
    });
    panel.AddItem();
    EXPECT_TRUE(entryKept);
    EXPECT_TRUE(Grid().HasFocus());
    EXPECT_EQ(panel.GetCurrentGroup(), &root);
}

TEST_F(Panel, AGroupNamedLikeAnAncestorCutsThePathBack) {
    RemoteCtrlItem* video = root.Child(RowVideo);
    RemoteCtrlItem* inner = Add(video, "Main", "...", ControlTypeGroup);
    panel.ShowGroup(video);
    panel.ShowGroup(inner);
    EXPECT_EQ(panel.GetPathCount(), 1);
    EXPECT_EQ(panel.GetPathEntry(0), inner);
    EXPECT_FALSE(panel.GetBackButton().IsEnabled());
}

TEST_F(Panel, AddAsksForANameAndReadsTheGroupAgain) {
    panel.ShowGroup(root.Child(RowVideo));
    sv::String typed = "Gamma";
    sv::headless::OnDialog(0, [&](sv::ModalDialog& d) {
        auto& dlg = static_cast<AddDialog&>(d);
        EXPECT_EQ(dlg.GetOutputSizePixel().Width(), 150);
        EXPECT_TRUE(dlg.GetEntry().HasFocus());
        dlg.GetEntry().UserSetText(typed);
        dlg.GetOkButton().UserClick();
    });
    panel.GetAddButton().UserClick();
    // The new item's value is the default of the group's first child.
    EXPECT_EQ(Ops(), (std::vector<std::string>{"add:Gamma=PAL", "receive:Video"}));
    EXPECT_TRUE(storage.calls[0].hasValue);
    EXPECT_EQ(panel.GetCurrentGroup(), root.Child(RowVideo));

    // An empty name and Cancel do nothing; Alt+A opens the dialog even where the
    // group allows no adding.
    storage.calls.clear();
    typed = "";
    panel.ShowGroup(root.Child(RowEmpty));
    EXPECT_FALSE(panel.GetAddButton().IsEnabled());
    sv::headless::PressKey('A', sv::KEY_MOD2);
    sv::headless::OnDialog(0, [](sv::ModalDialog& d) { static_cast<AddDialog&>(d).GetCancelButton().UserClick(); });
    sv::headless::PressKey('A', sv::KEY_MOD2);
    EXPECT_EQ(sv::headless::ExecutedDialogs(), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(storage.calls.empty());
}

TEST_F(Panel, AddInAnEmptyGroupSendsNoValue) {
    panel.ShowGroup(root.Child(RowEmpty));
    sv::headless::OnDialog(0, [](sv::ModalDialog& d) {
        auto& dlg = static_cast<AddDialog&>(d);
        dlg.GetEntry().UserSetText("First");
        dlg.GetOkButton().UserClick();
    });
    panel.AddItem();
    ASSERT_FALSE(storage.calls.empty());
    EXPECT_EQ(storage.calls[0].text, "First=");
    EXPECT_FALSE(storage.calls[0].hasValue);
}

TEST_F(Panel, AddIsDroppedWhenTheGroupChangedUnderTheDialog) {
    panel.ShowGroup(root.Child(RowVideo));
    sv::headless::OnDialog(0, [&](sv::ModalDialog& d) {
        panel.ShowGroup(&root);  // a tick in the dialog's loop reset the tree
        auto& dlg = static_cast<AddDialog&>(d);
        dlg.GetEntry().UserSetText("Late");
        dlg.GetOkButton().UserClick();
    });
    panel.AddItem();
    EXPECT_TRUE(storage.calls.empty());
}

TEST_F(Panel, RemoveNeedsASelectedRemovableRow) {
    panel.RemoveItem();
    Click(RowSerial);
    EXPECT_FALSE(panel.GetRemoveButton().IsEnabled());
    Click(RowName);
    EXPECT_TRUE(panel.GetRemoveButton().IsEnabled());
    sv::headless::PressKey('R', sv::KEY_MOD2);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"remove:Name", "receive:Main"}));
    EXPECT_EQ(panel.GetRowItem(), nullptr);

    // A refused removal reads nothing and keeps the view.
    storage.calls.clear();
    storage.answer = 0;
    Click(RowName);
    panel.RemoveItem();
    EXPECT_EQ(Ops(), std::vector<std::string>{"remove:Name"});
    EXPECT_EQ(panel.GetRowItem(), root.Child(RowName));
}

// A re-read deletes the children; if the panel still held one, a row click in
// the nested loop would commit the pending edit into a deleted item.
TEST_F(Panel, ReReadingAfterRemoveLetsGoOfTheRowFirst) {
    Click(RowName);
    panel.GetValueField().UserSetText("pending");
    storage.during = [&] {};  // the removal's own wait
    bool clicked = false;
    storage.refill = [&](RemoteCtrlItem* g) {
        FillMain(g);
        storage.during = [&] {
            clicked = true;
            Click(RowSerial);
        };
    };
    panel.RemoveItem();
    EXPECT_TRUE(clicked);
    for (const Call& c : storage.calls) EXPECT_NE(c.op, "set") << "an edit was committed during the re-read";
    EXPECT_EQ(panel.GetRowItem(), nullptr) << "the group is shown afresh after the read";
}

// A commit waits in the message loop; a tick there may reset the tree. The row
// clicked before must not become the panel's row: its tree is freed once the
// wait is over, and the next Return would commit into it.
TEST_F(Panel, ARowPickedBeforeATreeResetIsDropped) {
    Click(RowName);
    panel.GetValueField().UserSetText("Beta");
    RemoteCtrlItem old("Main", nullptr);
    storage.during = [&] {
        for (RemoteCtrlItem* child : root.children) {
            child->parent = &old;
            old.AddChild(child);
        }
        root.children.Clear();
        panel.ShowGroup(&root);
    };
    Click(RowSerial);
    EXPECT_EQ(Ops(), std::vector<std::string>{"set:Beta"});
    EXPECT_EQ(panel.GetRowItem(), nullptr);
    EXPECT_FALSE(panel.GetValueText().IsVisible());
    EXPECT_EQ(panel.GetDescriptionBox().GetText(), "");
    old.DeleteChildren();
    sv::headless::PressKey(sv::KEY_RETURN);
    EXPECT_EQ(Ops().size(), 1u);
}

TEST_F(Panel, LayoutFollowsTheRowHeight) {
    // Headless metrics: the application font's lines are 13 pixels, so R = 19;
    // the group name's font of height 18 gives lines of 21.
    const int32_t R = panel.GetRowHeight();
    ASSERT_EQ(R, 19);
    panel.Arrange(sv::Rectangle(sv::Point(0, 0), sv::Size(400, 300)));
    EXPECT_EQ(panel.GetGroupName().GetPosPixel(), sv::Point(10, 10));
    EXPECT_EQ(panel.GetGroupName().GetSizePixel(), sv::Size(380, 21));
    EXPECT_EQ(panel.GetOkButton().GetPosPixel(), sv::Point(10, 41 + 1));
    EXPECT_EQ(panel.GetCancelButton().GetPosPixel(), sv::Point(30, 42));
    EXPECT_EQ(panel.GetPlainValueField().GetPosPixel(), sv::Point(50, 41));
    EXPECT_EQ(panel.GetPlainValueField().GetSizePixel(), sv::Size(340, R));
    EXPECT_EQ(panel.GetChoiceList().GetSizePixel(), sv::Size(340, 4 * R));
    const int32_t tableTop = 41 + R + 10;
    const int32_t G = 300 - tableTop - 10 - R - 10;
    EXPECT_EQ(Grid().GetPosPixel(), sv::Point(10, tableTop));
    EXPECT_EQ(Grid().GetSizePixel(), sv::Size(380, G));
    EXPECT_EQ(Grid().GetColumnWidth(ControlGrid::kNameColumn) + Grid().GetColumnWidth(ControlGrid::kValueColumn), 380);

    // "~Description" is 12 characters of 6 pixels: B = 72 + 36.
    const int32_t B = 108, D = 400 - B - 20, y = tableTop + G + 10;
    EXPECT_EQ(panel.GetDescriptionButton().GetPosPixel(), sv::Point(10, y));
    EXPECT_EQ(panel.GetAddButton().GetPosPixel(), sv::Point(10 + D / 3, y));
    EXPECT_EQ(panel.GetRemoveButton().GetPosPixel(), sv::Point(10 + 2 * (D / 3), y));
    EXPECT_EQ(panel.GetBackButton().GetPosPixel(), sv::Point(10 + D, y));
    EXPECT_EQ(panel.GetBackButton().GetSizePixel(), sv::Size(B, R));
    EXPECT_EQ(panel.GetDescriptionBox().GetPosPixel(), sv::Point(10, y + R + 10));
    EXPECT_EQ(panel.GetDescriptionBox().GetSizePixel(), sv::Size(380, 3 * R));
    EXPECT_EQ(panel.GetMinSize(), sv::Size(6 * 72 + 30, 6 * R + 60));

    // After a resize Add stays disabled until a group is shown, Remove until a row.
    EXPECT_FALSE(panel.GetAddButton().IsEnabled());
    Click(RowName);
    EXPECT_FALSE(panel.GetAddButton().IsEnabled());
    EXPECT_TRUE(panel.GetRemoveButton().IsEnabled());
}

TEST_F(Panel, DescriptionOpensBelowTheButtonsAndGrowsTheWindow) {
    const int32_t R = panel.GetRowHeight();
    const int32_t before = Grid().GetSizePixel().Height();
    sv::headless::PressKey('D', sv::KEY_MOD2);
    EXPECT_TRUE(panel.GetDescriptionBox().IsVisible());
    EXPECT_EQ(window.GetOutputSizePixel().Height(), 300 + 3 * R + 10);
    panel.ArrangeInParent();
    EXPECT_EQ(Grid().GetSizePixel().Height(), before);
    panel.GetDescriptionButton().UserClick();
    EXPECT_FALSE(panel.GetDescriptionBox().IsVisible());
    EXPECT_EQ(window.GetOutputSizePixel().Height(), 300);
}

// The description box describes the rows of a group the generator gave. With
// nothing shown yet, or the fresh root of a reset (the session ended), neither
// the button nor Alt+D opens it, and a box left open closes.
TEST_F(Panel, DescriptionOpensOnlyForAGroupTheGeneratorDescribed) {
    {
        ControlControl nothingShown(&window, &storage);
        EXPECT_FALSE(nothingShown.GetDescriptionButton().IsEnabled());
        nothingShown.ToggleDescription();
        EXPECT_FALSE(nothingShown.GetDescriptionButton().GetState());
    }
    const int32_t R = panel.GetRowHeight();
    sv::MoreButton& button = panel.GetDescriptionButton();
    EXPECT_TRUE(button.IsEnabled());
    button.UserClick();
    ASSERT_TRUE(panel.GetDescriptionBox().IsVisible());
    panel.ShowGroup(root.Child(RowEmpty));
    EXPECT_TRUE(panel.GetDescriptionBox().IsVisible()) << "an empty group is still one of the generator's";

    RemoteCtrlItem reset("Main", nullptr);
    panel.ShowGroup(&reset);
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_FALSE(button.GetState());
    EXPECT_FALSE(panel.GetDescriptionBox().IsVisible());
    EXPECT_EQ(window.GetOutputSizePixel().Height(), 300);
    button.UserClick();
    sv::headless::PressKey('D', sv::KEY_MOD2);
    EXPECT_FALSE(panel.GetDescriptionBox().IsVisible());
    EXPECT_EQ(window.GetOutputSizePixel().Height(), 300);

    panel.ShowGroup(&root);
    EXPECT_TRUE(button.IsEnabled());
    sv::headless::PressKey('D', sv::KEY_MOD2);
    EXPECT_TRUE(panel.GetDescriptionBox().IsVisible());
    EXPECT_EQ(window.GetOutputSizePixel().Height(), 300 + 3 * R + 10);
}

TEST(AddDialogLayout, ButtonsTakeOneAndAHalfTimesTheCancelText) {
    UseHeadless();
    sv::WorkWindow parent;
    AddDialog dlg(&parent);
    dlg.SetOutputSizePixel(sv::Size(150, 80));
    // "Cancel" is 36 x 13 pixels.
    EXPECT_EQ(dlg.GetOkButton().GetSizePixel(), sv::Size(54, 19));
    EXPECT_EQ(dlg.GetCancelButton().GetSizePixel(), sv::Size(54, 19));
    EXPECT_EQ(dlg.GetEntry().GetPosPixel(), sv::Point(10, 10));
    EXPECT_EQ(dlg.GetEntry().GetSizePixel(), sv::Size(130, 80 - 19 - 30));
    EXPECT_EQ(dlg.GetOkButton().GetPosPixel(), sv::Point(10, 31 + 20));
    EXPECT_EQ(dlg.GetCancelButton().GetPosPixel(), sv::Point(54 + 20, 51));
    EXPECT_TRUE(dlg.GetOkButton().IsDefault());
}

// At a large font 150 pixels do not hold both buttons: the dialog grows so that
// Cancel keeps a margin at the right like OK's at the left.
TEST(AddDialogLayout, ADialogTooNarrowForItsButtonsGrows) {
    UseHeadless();
    sv::WorkWindow parent;
    parent.SetFont(sv::Font("Sans", sv::Size(0, 14)));
    AddDialog dlg(&parent);
    dlg.SetOutputSizePixel(sv::Size(150, 80));
    dlg.ShowControls();
    const sv::CancelButton& cancel = dlg.GetCancelButton();
    const int32_t right = cancel.GetPosPixel().X() + cancel.GetSizePixel().Width();
    EXPECT_GT(cancel.GetSizePixel().Width(), 65);  // two of them and the margins exceed 150
    EXPECT_EQ(dlg.GetOutputSizePixel().Width(), right + 10);
    EXPECT_EQ(dlg.GetOutputSizePixel().Height(), 80);
    EXPECT_EQ(dlg.GetEntry().GetSizePixel().Width(), right - 10);
}

}  // namespace
