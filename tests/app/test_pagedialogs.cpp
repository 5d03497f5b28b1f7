// The page dialogs and the hexadecimal field they share, and the command dialog
// against a client double, driven headless as an operator would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/brivelconnection.h"
#include "app/commanddialog.h"
#include "app/extpageselectdialog.h"
#include "app/hexedit.h"
#include "app/pageselectdialog.h"
#include "app/senddialog.h"
#include "dialogdriver.h"
#include "tests/common/attachedcommunication.h"
#include "tests/common/pagelessclient.h"
#include "toolkit/button.h"
#include "toolkit/lstbox.h"

namespace {

using sv::WindowType;

// The page dialogs hold their hex fields as Edit-type controls, the page under id 42 and the
// subpage under id 44.
HexEdit* Hex(sv::Window& d, uint16_t id) { return FindControl<HexEdit>(d, WindowType::Edit, id); }
sv::RadioButton* Radio(sv::Window& d, uint16_t id) { return FindControl<sv::RadioButton>(d, WindowType::RadioButton, id); }
sv::CheckBox* Check(sv::Window& d, uint16_t id) { return FindControl<sv::CheckBox>(d, WindowType::CheckBox, id); }
sv::FixedText* Label(sv::Window& d, uint16_t id) { return FindControl<sv::FixedText>(d, WindowType::FixedText, id); }
// Each dialog's OK and Cancel buttons are found under id 1 within their own button types.
void Ok(sv::Window& d) { FindControl<sv::OKButton>(d, WindowType::OKButton, 1)->UserClick(); }
void Cancel(sv::Window& d) { FindControl<sv::CancelButton>(d, WindowType::CancelButton, 1)->UserClick(); }

class PageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        window.Show();
    }
    sv::WorkWindow window;
};

}  // namespace

TEST_F(PageDialogs, HexFieldKeepsOnlyHexDigits) {
    // Shown, as while it runs: a hidden field takes no input.
    PageSelectDialog dialog(&window);
    dialog.Show();
    // The page field is found by id before any typing, so a missing control fails the test here
    // rather than crashing later.
    HexEdit* page = Hex(dialog, 42);
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* before;
        const char* typed;  // at the end of `before`
        const char* after;
    } cases[] = {
        {"", "1G2h", "12"},    // pasted: the letters that are no digits go
        {"", "8FF", "8FF"},    // three digits fit the page field
        {"8FF", "A", "8FF"},   // a fourth does not
        {"", "8ff", "8ff"},    // not upper-cased
        {"", " -x+", ""},
        {"1", "\xE9" "b", "1b"},  // an 8-bit character too
    };
    // The text is reset before each case, so every row starts from its own before value.
    for (const Case& c : cases) {
        page->SetText(c.before);
        page->UserType(c.typed);
        EXPECT_EQ(page->GetText(), c.after) << c.before << "+" << c.typed;
    }
    // The selection keeps its place rather than going to the end of the
    // shortened text, as a plain SetText would put it.
    page->SetText("");
    // The cursor is given at position 1; after the x is filtered out, the text is "12" and the
    // cursor stays at 1.
    page->UserSetText("x12", 1);
    EXPECT_EQ(page->GetText(), "12");
    EXPECT_EQ(page->GetSelection(), sv::Selection(1));

    ExtPageSelectDialog ext(&window);
    ext.Show();
    HexEdit* subpage = Hex(ext, 44);
    // Radio 48 enables the subpage field; without the click it stays disabled and would take no
    // typing.
    Radio(ext, 48)->UserClick();
    // Five digits are typed, but the subpage field holds at most four, so the trailing 1 is
    // dropped.
    subpage->UserType("FFFF1");
    EXPECT_EQ(subpage->GetText(), "FFFF");
}

TEST_F(PageDialogs, ReadPageNumberReadsHexToTheFirstNonDigit) {
    // A plain Edit is enough, because ReadPageNumber reads any field's text.
    sv::Edit field(&window);
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {
        {"100", 256}, {"8ff", 2303}, {"8FF", 2303}, {"0", 0},         {"  1a", 0x1A},
        {"12x4", 0x12}, {"7fffffff", 0x7FFFFFFF},   {"80000000", kNoPageNumber},
        {"", kNoPageNumber}, {"   ", kNoPageNumber}, {"x1", kNoPageNumber},
    };
    // Leading blanks are skipped and reading stops at the first non-digit. For example, "12x4"
    // gives 0x12, and "80000000" is past the int32 maximum and gives kNoPageNumber, as do empty,
    // blank or non-digit text.
    for (const Case& c : cases) {
        field.SetText(c.text);
        EXPECT_EQ(ReadPageNumber(field), c.number) << '"' << c.text << '"';
    }
}

TEST_F(PageDialogs, PageSelectNeedsAPageNumber) {
    PageSelectDialog dialog(&window);
    bool stayed = false;
    // The handler runs inside Execute while the dialog is modal, so clicks made in it act on the
    // running dialog.
    sv::headless::OnDialog(PageSelectDialog::kResource, [&](sv::ModalDialog& d) {
        EXPECT_EQ(d.GetText(), "Select Page");
        EXPECT_EQ(d.GetHelpId(), 23445u);
        EXPECT_EQ(Label(d, 1)->GetText(), "~Page Number:");
        EXPECT_EQ(Hex(d, 42)->GetMaxTextLen(), 3);
        Ok(d);  // empty: stays open
        stayed = d.IsInExecute();
        Hex(d, 42)->UserType("1a0");
        Ok(d);
    });
    // Execute returns 1 only after the second OK; "1a0" reads as 0x1A0, that is 416.
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.PageNumber(), 0x1A0);

    // A typed number does not matter when the dialog is cancelled: Execute returns 0.
    sv::headless::OnDialog(PageSelectDialog::kResource, [](sv::ModalDialog& d) {
        Hex(d, 42)->UserType("100");
        Cancel(d);
    });
    PageSelectDialog cancelled(&window);
    EXPECT_EQ(cancelled.Execute(), 0);
}

TEST_F(PageDialogs, SubpageControlsFollowTheRadioButtons) {
    // Both dialogs share the page, subpage and radio controls. Each pass builds both dialogs but
    // shows only the one named by the resource.
    for (uint32_t resource : {ExtPageSelectDialog::kResource, SendDialog::kResource}) {
        ExtPageSelectDialog ext(&window);
        SendDialog send(&window);
        // The static_cast gives both branches of the conditional the same type, so d can refer to
        // either dialog.
        sv::ModalDialog& d = resource == ExtPageSelectDialog::kResource ? static_cast<sv::ModalDialog&>(ext) : send;
        d.Show();
        // At opening, radio 46 is selected, the subpage field and its label 2 are disabled, and
        // the page field is enabled.
        EXPECT_TRUE(Radio(d, 46)->IsChecked()) << resource;
        EXPECT_FALSE(Radio(d, 48)->IsChecked()) << resource;
        EXPECT_FALSE(Hex(d, 44)->IsEnabled()) << resource;
        EXPECT_FALSE(Label(d, 2)->IsEnabled()) << resource;
        EXPECT_TRUE(Hex(d, 42)->IsEnabled()) << resource;
        // A disabled field takes no typing.
        Hex(d, 44)->UserType("5");
        EXPECT_EQ(Hex(d, 44)->GetText(), "") << resource;

        Radio(d, 48)->UserClick();
        EXPECT_FALSE(Radio(d, 46)->IsChecked()) << resource;
        EXPECT_TRUE(Hex(d, 44)->IsEnabled()) << resource;
        EXPECT_TRUE(Label(d, 2)->IsEnabled()) << resource;
        // Clicking the selected radio again changes nothing, and the subpage field stays enabled.
        Radio(d, 48)->UserClick();  // clicked again: stays single
        EXPECT_TRUE(Hex(d, 44)->IsEnabled()) << resource;
        Radio(d, 46)->UserClick();
        EXPECT_FALSE(Hex(d, 44)->IsEnabled()) << resource;
        EXPECT_FALSE(Label(d, 2)->IsEnabled()) << resource;
    }
}

// OK waits for a page number, and with "~Single Subpage" for a subpage other than
// 0; whatever stands in the disabled subpage field does not count.
TEST_F(PageDialogs, PageDialogsRefuseOkWithoutUsableNumbers) {
    // The single flag says whether the dialog is left on radio 48 for OK; ends says whether OK
    // closes it; subpageRead is the subpage number expected afterwards.
    struct Case {
        const char* page;
        const char* subpage;  // typed while single
        bool single;
        bool ends;
        int32_t subpageRead;
    } cases[] = {
        {"", "", false, false, 0},       {"100", "", false, true, 0},     {"100", "7", false, true, 0},
        {"", "1", true, false, 0},       {"100", "", true, false, 0},     {"100", "0", true, false, 0},
        {"100", "000", true, false, 0},  {"100", "1", true, true, 1},     {"8ff", "3f7f", true, true, 0x3F7F},
    };
    for (uint32_t resource : {ExtPageSelectDialog::kResource, SendDialog::kResource}) {
        for (const Case& c : cases) {
            bool stayed = false;
            sv::headless::OnDialog(resource, [&](sv::ModalDialog& d) {
                Hex(d, 42)->UserType(c.page);
                // Radio 48 is always clicked first so the subpage field takes the typing. Cases
                // with single false then switch back to 46. That is why "100" with "7" still ends:
                // the disabled 7 is ignored.
                Radio(d, 48)->UserClick();
                Hex(d, 44)->UserType(c.subpage);
                if (!c.single) Radio(d, 46)->UserClick();
                Ok(d);
                stayed = d.IsInExecute();
                // A dialog that refused OK is cancelled, so Execute still returns, with 0.
                if (stayed) Cancel(d);
            });
            // Both dialogs are built for each case, but only the one matching the resource is
            // executed.
            ExtPageSelectDialog ext(&window);
            SendDialog send(&window);
            const bool isExt = resource == ExtPageSelectDialog::kResource;
            const short result = isExt ? ext.Execute() : send.Execute();
            // Fields are read after Execute has returned, so they hold the values the dialog
            // accepted on OK.
            const PageNumberFields& f = isExt ? ext.Fields() : send.Fields();
            // A refused "000" with single subpage reads as 0 and keeps the dialog open, just like
            // an empty subpage.
            EXPECT_EQ(result, c.ends ? 1 : 0) << resource << " " << c.page << "/" << c.subpage << " " << c.single;
            EXPECT_EQ(stayed, !c.ends) << resource << " " << c.page << "/" << c.subpage;
            if (c.ends) {
                EXPECT_EQ(f.IsSingleSubpage(), c.single);
                if (c.single) {
                    EXPECT_EQ(f.SubpageNumber(), c.subpageRead);
                }
            }
        }
    }
}

TEST_F(PageDialogs, SendOptionsComeFromTheFourBoxes) {
    // Each click toggles one box. The expected value is the OR of the bits of the checked boxes:
    // 50 gives 0x01, 51 gives 0x02, 52 gives 0x20 and 54 gives 0x80. With all four clicked, 50 is
    // unchecked, giving 0x02|0x20|0x80 = 0xA2.
    struct Case {
        std::vector<uint16_t> clicks;
        int16_t options;
    } cases[] = {
        {{}, 0x01},  // "~Include" is checked at opening
        {{50}, 0x00},
        {{51}, 0x03},
        {{52}, 0x21},
        {{54}, 0x81},
        {{50, 51, 52, 54}, 0xA2},
        {{51, 52, 54}, 0xA3},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case keeps clicks from building up across rows.
        SendDialog dialog(&window);
        dialog.Show();
        EXPECT_TRUE(Check(dialog, 50)->IsChecked());
        for (uint16_t id : {51, 52, 54}) EXPECT_FALSE(Check(dialog, id)->IsChecked()) << id;
        for (uint16_t id : c.clicks) Check(dialog, id)->UserClick();
        EXPECT_EQ(dialog.WriteOptions(), c.options);
    }
}

namespace {

// A client that takes or refuses command lines as told and records them.
class LineClient : public PagelessClient {
public:
    // The client holds references to the fixture's vector and result, so a test can change the
    // result between lines and read the lines afterwards.
    LineClient(TTXCommNotify& n, std::vector<std::string>& lines, TTXCommErrorCode& result)
        : PagelessClient(n), lines(lines), result(result) {}
    // Each command line is stored exactly as received, and the fixture's current result is
    // returned.
    TTXCommErrorCode Generic(const char* line) override {
        lines.push_back(line);
        return result;
    }

private:
    std::vector<std::string>& lines;
    TTXCommErrorCode& result;
};

class CommandLine : public PageDialogs {
protected:
    void SetUp() override {
        PageDialogs::SetUp();
        // The communication object is built after the headless setup and reset in TearDown, while
        // the window and connection it refers to still exist.
        comm = std::make_unique<AttachedCommunication>(&window, nullptr);
    }
    void TearDown() override { comm.reset(); }
    // The history is copied in the combo box's entry order.
    std::vector<std::string> History(CommandDialog& d) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < d.Line().GetEntryCount(); ++i) out.push_back(d.Line().GetEntry(i));
        return out;
    }
    // Push button 58 is the dialog's Execute button.
    void Execute(sv::ModalDialog& d) { FindControl<sv::PushButton>(d, WindowType::PushButton, 58)->UserClick(); }

    std::vector<std::string> lines;
    TTXCommErrorCode result = 0;
    // The connection builds a LineClient for each notify it is given, wired to this fixture's
    // lines and result.
    DoubleConnection connection{[this](TTXCommClient::TTXCommNotify& n) { return new LineClient(n, lines, result); }};
    std::unique_ptr<AttachedCommunication> comm;
};

}  // namespace

TEST_F(CommandLine, ExecuteSendsTheLineAsTypedAndKeepsItOnce) {
    comm->Attach(&connection);
    bool openAfterExecute = false;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        auto& dialog = static_cast<CommandDialog&>(d);
        EXPECT_EQ(d.GetText(), "Generator Command");
        EXPECT_EQ(d.GetHelpId(), 23449u);
        EXPECT_TRUE(FindControl<sv::PushButton>(d, WindowType::PushButton, 58)->IsDefault());
        // The leading and trailing spaces are kept both in what the client receives and in the
        // history.
        dialog.Line().UserSetText(" GET Main.Volume ");
        Execute(d);
        openAfterExecute = d.IsInExecute();
        Execute(d);  // the same line again
        dialog.Line().UserSetText("");
        Execute(d);  // an empty line goes too
        // A double click on entry 0 sends that entry, the fourth line in the list below, without
        // adding a new history entry.
        dialog.Line().UserDoubleClick(0);
        Cancel(d);   // "~Close"
    });
    // ExecuteCommand returns 1 after the operator closes the dialog, and the dialog object is kept
    // afterwards.
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    EXPECT_TRUE(openAfterExecute);
    EXPECT_EQ(lines, (std::vector<std::string>{" GET Main.Volume ", " GET Main.Volume ", "",
                                                          " GET Main.Volume "}));
    ASSERT_NE(comm->GetCommandDialog(), nullptr);
    EXPECT_EQ(History(*comm->GetCommandDialog()), (std::vector<std::string>{" GET Main.Volume ", ""}));
    EXPECT_TRUE(sv::headless::Messages().empty());
}

TEST_F(CommandLine, RefusedLineShowsTheCodeAndStillJoinsTheHistory) {
    comm->Attach(&connection);
    // The client now refuses every line with Busy; the dialog must stay open and report the code
    // in a box.
    result = TTXCommBusy;
    bool open = false;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        static_cast<CommandDialog&>(d).Line().UserSetText("STATUS");
        Execute(d);
        open = d.IsInExecute();
        Cancel(d);
    });
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    EXPECT_TRUE(open);
    // Each box is listed as its resource id, a colon, then its text.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"23448: Could not execute command: Busy"}));
    EXPECT_EQ(History(*comm->GetCommandDialog()), (std::vector<std::string>{"STATUS"}));
}

TEST_F(CommandLine, DialogIsBuiltOnceAndItsHistoryLasts) {
    // Without an attached connection, ExecuteCommand returns 0 and neither builds nor runs a
    // dialog.
    EXPECT_EQ(comm->ExecuteCommand(), 0);  // no connection: no dialog
    EXPECT_EQ(comm->GetCommandDialog(), nullptr);
    EXPECT_TRUE(sv::headless::ExecutedDialogs().empty());

    comm->Attach(&connection);
    std::vector<std::vector<std::string>> shown;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        auto& dialog = static_cast<CommandDialog&>(d);
        shown.push_back(History(dialog));
        // The text is numbered by opening, so the second opening must show LINE1 from the first in
        // its history.
        dialog.Line().UserSetText("LINE" + std::to_string(shown.size()));
        Execute(d);
        Cancel(d);
    });
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    CommandDialog* first = comm->GetCommandDialog();
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    // The same pointer after the second run shows the dialog is built once and reused.
    EXPECT_EQ(comm->GetCommandDialog(), first);
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{}, {"LINE1"}}));
    EXPECT_EQ(sv::headless::ExecutedDialogs(), (std::vector<uint32_t>{23450, 23450}));
}

// The kept dialog opens with the focus in its line and the line's text selected
// each time, wherever the focus and the cursor were when it closed.
TEST_F(CommandLine, OpensWithTheFocusInTheLineEachTime) {
    comm->Attach(&connection);
    std::vector<bool> lineFocused;
    std::vector<sv::Selection> selected;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        sv::ComboBox& line = static_cast<CommandDialog&>(d).Line();
        lineFocused.push_back(line.HasFocus());
        selected.push_back(line.GetSelection());
        // The cursor is left at 3 in "GET Main" and the focus is moved to the Execute button
        // before closing. Even so, the next opening shows the focus in the line and selects all 8
        // characters, (0, 8).
        line.UserSetText("GET Main", 3);
        FindControl<sv::PushButton>(d, WindowType::PushButton, 58)->GrabFocus();
        Cancel(d);
    });
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    EXPECT_EQ(lineFocused, (std::vector<bool>{true, true}));
    EXPECT_EQ(selected, (std::vector<sv::Selection>{sv::Selection(0, 0), sv::Selection(0, 8)}));
}

// However the line runs (the Execute button, Return, a double click in the list),
// and also when the generator refuses it, the keyboard is back in the line with
// its text selected, so that the next line typed replaces it.
TEST_F(CommandLine, ExecuteLeavesTheLineFocusedWithItsTextSelected) {
    comm->Attach(&connection);
    // The three ways are each given as a function on the running dialog.
    const std::vector<std::pair<const char*, std::function<void(sv::ModalDialog&)>>> ways{
        {"button", [this](sv::ModalDialog& d) { Execute(d); }},
        {"Return", [](sv::ModalDialog&) { sv::headless::PressKey(sv::KEY_RETURN); }},
        {"double click", [](sv::ModalDialog& d) { static_cast<CommandDialog&>(d).Line().UserDoubleClick(0); }},
    };
    // Every way is tried with both an accepted result and a Busy refusal.
    for (TTXCommErrorCode code : {TTXCommErrorCode(0), TTXCommBusy}) {
        result = code;
        for (const auto& [way, run] : ways) {
            bool focused = false;
            sv::Selection selected;
            // The init-capture copies the function from the structured binding into the handler.
            sv::headless::OnDialog(CommandDialog::kResource, [&, run = run](sv::ModalDialog& d) {
                sv::ComboBox& line = static_cast<CommandDialog&>(d).Line();
                line.UserSetText("GET Main.Name", 4);
                // An entry is added only when the history is empty, so the double click on entry 0
                // always has a line to send.
                if (line.GetEntryCount() == 0) line.InsertEntry("GET Main.Name");
                FindControl<sv::PushButton>(d, WindowType::PushButton, 58)->GrabFocus();
                run(d);
                focused = line.HasFocus();
                selected = line.GetSelection();
                Cancel(d);
            });
            EXPECT_EQ(comm->ExecuteCommand(), 1);
            EXPECT_TRUE(focused) << way << ", code " << code;
            // Selection(0, 13) covers all 13 characters of "GET Main.Name", so the cursor set at 4
            // no longer counts.
            EXPECT_EQ(selected, sv::Selection(0, 13)) << way << ", code " << code;
        }
    }
    // 2 results times 3 ways gives 6 lines; refused lines still reach the client.
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(CommandLine, DisconnectEndsTheRunningDialogWithZero) {
    comm->Attach(&connection);
    long result = -1;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        // The result is read right after Disconnect: -2 would mean the dialog was still running,
        // so 0 shows that Disconnect ended it with zero.
        comm->Disconnect();
        result = d.IsInExecute() ? -2 : d.GetResult();
    });
    EXPECT_EQ(comm->ExecuteCommand(), 1);
    EXPECT_EQ(result, 0);
    // Without a connection nothing reaches a client, and the refusal says so.
    EXPECT_EQ(comm->SendCommandLine("GET Main"), TTXCommBusy);
    EXPECT_TRUE(lines.empty());
}
