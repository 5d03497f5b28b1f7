// Menus from resource 1000 and accelerators: items, help texts, enabling, the
// handler trace of a choice, and the keys that reach handlers.
#include <gtest/gtest.h>

#include "toolkit_fixture.h"

using namespace sv;

namespace {

// Loads the menu bar from resource 1000, makes it the application menu and routes its select,
// activate, deactivate and highlight handlers into one shared trace of strings; each test then
// chooses items or presses keys through the headless backend and compares that trace. Name turns a
// menu pointer into the id of the bar item whose popup it is, or "bar", so trace lines show which
// menu a handler saw. TearDown unsets the application menu before the base teardown, while the bar
// still exists.
class MenuTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        win.Show();
        bar = std::make_unique<MenuBar>(ResId(1000));
        bar->SetSelectHdl(Link(this, &MenuTest::Select));
        bar->SetActivateHdl(Link(this, &MenuTest::Activate));
        bar->SetDeactivateHdl(Link(this, &MenuTest::Deactivate));
        bar->SetHighlightHdl(Link(this, &MenuTest::Highlight));
        app.SetAppMenu(bar.get());
    }
    void TearDown() override {
        app.SetAppMenu(nullptr);
        ToolkitTest::TearDown();
    }
    // Only the three items with popups are checked; 1200 has none, so a menu that is neither one
    // of these popups nor the bar prints as "?".
    String Name(Menu* m) {
        for (uint16_t id : {1100, 1300, 1400})
            if (m == bar->GetPopupMenu(id))
                return std::to_string(id);
        return m == bar.get() ? "bar" : "?";
    }
    void Select(Menu* m) { trace.push_back("select " + Name(m) + " " + std::to_string(m->GetCurItemId())); }
    void Activate(Menu* m) { trace.push_back("activate " + Name(m)); }
    void Deactivate(Menu* m) { trace.push_back("deactivate " + Name(m)); }
    // The help text is looked up on the bar by the current item id, which finds items inside
    // popups too, as 1110 shows below.
    void Highlight(Menu* m) { trace.push_back("highlight " + bar->GetHelpText(m->GetCurItemId())); }

    WorkWindow win;
    std::unique_ptr<MenuBar> bar;
    std::vector<std::string> trace;
};

TEST_F(MenuTest, BarHoldsTheResourceItems) {
    ASSERT_TRUE(bar->IsResourceLoaded());
    ASSERT_EQ(bar->GetItemCount(), 4);
    // Item 1200 sits third on the bar as a plain item with no popup, between two popup items.
    const uint16_t order[] = {1100, 1300, 1200, 1400};
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(bar->GetItemId(i), order[i]);
    EXPECT_EQ(bar->GetPopupMenu(1200), nullptr);

    struct Item {
        uint16_t id;
        const char* text;
        const char* help;
        uint32_t helpId;
    } items[] = {
        {1110, "~Connect...", "Connect to a teletext generator", 21600},
        {1120, "~Disconnect", "Disconnect from the teletext generator", 21602},
        {1130, "~Logon...", "Logon to a teletext generator", 21604},
        {1140, "L~ogoff", "Logoff from the teletext generator", 21606},
        {1310, "~Refresh", "Refresh item list", 21608},
        {1200, "~Setup", "Setup communication parameters", 21616},
        {1410, "~Contents", "Help for this application", 0},
        {1420, "~Search", "Search for help", 0},
        {1430, "~About", "", 0},
    };
    // Items 1410 to 1430 carry help id 0, and About has an empty help text.
    for (const Item& i : items) {
        EXPECT_EQ(bar->GetItemText(i.id), i.text);
        EXPECT_EQ(bar->GetHelpText(i.id), i.help);
        EXPECT_EQ(bar->GetHelpId(i.id), i.helpId);
    }
    PopupMenu* help = bar->GetPopupMenu(1400);
    ASSERT_EQ(help->GetItemCount(), 4);
    // The help popup has four positions for its three items, so position 2, between Search and
    // About, is the separator.
    EXPECT_TRUE(help->IsSeparator(2));
    EXPECT_EQ(bar->GetAccelKey(1310), KeyCode(KEY_F5));
}

TEST_F(MenuTest, ChoosingAnItemRunsTheFourHandlers) {
    ASSERT_TRUE(headless::ChooseMenuItem(1110));
    ASSERT_TRUE(headless::ChooseMenuItem(1200));
    // Choosing 1110 in a popup gives activate, highlight, deactivate and then select with the
    // popup as the menu; choosing 1200 straight on the bar gives only highlight and select.
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "activate 1100", "highlight Connect to a teletext generator", "deactivate 1100",
                         "select 1100 1110", "highlight Setup communication parameters", "select bar 1200"}));
    // The bar's current item stays the last one chosen.
    EXPECT_EQ(bar->GetCurItemId(), 1200);
}

TEST_F(MenuTest, ActivateHandlerEnablesItemsBeforeTheChoice) {
    // As an application does: enable the items of the opened popup from its state.
    bool connected = false;
    // This replaces the fixture's activate handler and runs on each opening, before the choice, so
    // the enable state always reflects `connected` at that moment.
    bar->SetActivateHdl(Link([&] {
        PopupMenu* comm = bar->GetPopupMenu(1100);
        comm->EnableItem(1110, !connected);
        comm->EnableItem(1120, connected);
    }));
    // With connected false the handler disables 1120, so the choice fails, and the item stays
    // disabled afterwards.
    EXPECT_FALSE(headless::ChooseMenuItem(1120));
    EXPECT_FALSE(bar->IsItemEnabled(1120));
    connected = true;
    EXPECT_TRUE(headless::ChooseMenuItem(1120));
    EXPECT_FALSE(bar->IsItemEnabled(1110));
    // An id the menu does not contain is never chosen.
    EXPECT_FALSE(headless::ChooseMenuItem(9999));
}

TEST_F(MenuTest, MenuKeysSelectEnabledItemsOnly) {
    // F5 is the accelerator of 1310, so it selects that item through popup 1300.
    EXPECT_TRUE(headless::PressKey(KEY_F5));
    EXPECT_EQ(trace.back(), "select 1300 1310");
    bar->EnableItem(1310, false);
    trace.clear();
    EXPECT_FALSE(headless::PressKey(KEY_F5));
    EXPECT_TRUE(trace.empty());
}

TEST_F(MenuTest, AcceleratorsReachTheirHandlerUntilRemoved) {
    Accelerator accel;
    const struct {
        uint16_t id;
        KeyCode key;
    } keys[] = {{1000, KEY_RETURN}, {1001, KEY_ESCAPE}, {1002, KeyCode(KEY_A + 1, KEY_MOD2)},
                {1003, KeyCode('D', KEY_MOD2)}, {1004, KeyCode(KEY_A, KEY_MOD2)}, {1005, KeyCode('R', KEY_MOD2)}};
    for (const auto& k : keys)
        accel.InsertItem(k.id, k.key);
    std::vector<uint16_t> fired;
    // The handler reads the current item id, which tells which of the six keys matched.
    accel.SetSelectHdl(Link([&] { fired.push_back(accel.GetCurItemId()); }));
    app.InsertAccel(&accel);

    for (const auto& k : keys)
        EXPECT_TRUE(headless::PressKey(KeyEvent(0, k.key)));
    EXPECT_EQ(fired, (std::vector<uint16_t>{1000, 1001, 1002, 1003, 1004, 1005}));
    EXPECT_FALSE(headless::PressKey(KeyCode('B').GetCode()));  // B without Alt

    // While a modal dialog runs, its keys are its own.
    ModalDialog dlg(&win, ResId(23445));
    OKButton ok(&dlg, ResId(1));
    headless::OnDialog(23445, [](ModalDialog&) { headless::PressKey(KEY_RETURN); });
    // Return ends the dialog through its OK button, and accelerator 1000 does not fire, so the
    // count stays at six.
    EXPECT_EQ(dlg.Execute(), RET_OK);
    EXPECT_EQ(fired.size(), 6u);

    app.RemoveAccel(&accel);
    // Once removed, the accelerator no longer takes Escape, and nothing else uses it.
    EXPECT_FALSE(headless::PressKey(KEY_ESCAPE));
}

TEST_F(MenuTest, KeysReachTheFocusWindowLast) {
    struct KeyWindow : Window {
        using Window::Window;
        void KeyInput(const KeyEvent& e) override { keys.push_back(e.GetCharCode()); }
        std::string keys;
    } target(&win);
    target.Show();
    target.GrabFocus();
    EXPECT_TRUE(target.HasFocus());
    headless::PressKey(KeyEvent('x', KeyCode('X')));
    // The menu consumes F5 before the focus window sees it, so only "x" is recorded.
    headless::PressKey(KEY_F5);  // the menu takes it
    EXPECT_EQ(target.keys, "x");
    target.Hide();
    EXPECT_FALSE(target.HasFocus());
}

// A key that goes up to its top window unused is reported unused, so that a
// backend can hand it on (to the menu bar's mnemonics); a dialog's Return and
// Escape are its own.
TEST_F(MenuTest, KeysNothingUsesAreReportedUnused) {
    Edit field(&win, WB_BORDER);
    field.Show();
    field.GrabFocus();
    const KeyEvent altC(0, KeyCode('C', KEY_MOD2)), letter('x', KeyCode('X')), ret(0, KeyCode(KEY_RETURN));
    // With only the edit focused, Alt+C, a plain letter and Return go unused; F5 is used by the
    // menu.
    EXPECT_FALSE(headless::PressKey(altC));
    EXPECT_FALSE(headless::PressKey(letter));
    EXPECT_FALSE(headless::PressKey(ret));
    EXPECT_TRUE(headless::PressKey(KEY_F5));

    ModalDialog dlg(&win, ResId(23445));
    FixedText label(&dlg, ResId(1));
    ListBox generators(&dlg, ResId(34));
    OKButton ok(&dlg, ResId(1));
    std::vector<bool> used;
    bool focusedFirst = false;
    headless::OnDialog(23445, [&](ModalDialog&) {
        focusedFirst = generators.HasFocus();
        // Inside the dialog even F5 goes unused, because the menu does not see it; only Return,
        // which closes the dialog, is used.
        for (const KeyEvent& key : {altC, letter, KeyEvent(0, KeyCode(KEY_F5)), ret})
            used.push_back(headless::PressKey(key));
    });
    EXPECT_EQ(dlg.Execute(), RET_OK);
    EXPECT_TRUE(focusedFirst) << "the first control that takes the focus";
    EXPECT_EQ(used, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(field.HasFocus()) << "the focus goes back when the dialog ends";
}

}  // namespace
