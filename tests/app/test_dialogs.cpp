// The connection dialogs driven headless: what they show, what OK stores, and the
// input that keeps them open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/brivellist.h"
#include "app/communicationsetupdialog.h"
#include "app/connectdialog.h"
#include "app/logondialog.h"
#include "app/netbrivel.h"
#include "app/netsetupdialog.h"
#include "app/serialbrivel.h"
#include "app/serialsetupdialog.h"
#include "dialogdriver.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fixed.h"
#include "toolkit/lstbox.h"

namespace {

using sv::WindowType;

// Helpers that find a dialog's control by window type and resource id. Ok and Cancel both press
// the button with id 1.
sv::ListBox* List(sv::Window& d, uint16_t id) { return FindControl<sv::ListBox>(d, WindowType::ListBox, id); }
sv::Edit* EditOf(sv::Window& d, uint16_t id) { return FindControl<sv::Edit>(d, WindowType::Edit, id); }
void Ok(sv::Window& d) { FindControl<sv::OKButton>(d, WindowType::OKButton, 1)->UserClick(); }
void Cancel(sv::Window& d) { FindControl<sv::CancelButton>(d, WindowType::CancelButton, 1)->UserClick(); }
void Push(sv::Window& d, uint16_t id) { FindControl<sv::PushButton>(d, WindowType::PushButton, id)->UserClick(); }

std::vector<std::string> Entries(sv::ListBox* box) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < box->GetEntryCount(); ++i) out.push_back(box->GetEntry(i));
    return out;
}

std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

// A network connection that reports itself open, as one being opened does.
class HeldOpen : public NetBrivel {
public:
    // Reporting open makes the setup dialog refuse to remove this connection.
    int16_t IsOpen() override { return 1; }
};

class Dialogs : public ::testing::Test {
protected:
    // Headless mode is switched on before the work window that parents every dialog is shown.
    void SetUp() override {
        UseHeadless();
        window.Show();
    }
    // Creates the connection through the factory by its kind label. The cast holds because the
    // label is the network one. The connection is appended to the shared list.
    NetBrivel* Add(const char* name) {
        NetBrivel* c = static_cast<NetBrivel*>(BrivelConnection::Create(kNetBrivelLabel));
        c->name = VTEXT(name);
        list.Append(c);
        return c;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Str(list[i]->name));
        return out;
    }
    sv::WorkWindow window;
    BrivelList list;
};

}  // namespace

// The default must match a name exactly. An unknown, empty or differently cased default ("b"
// against "B") falls back to the first entry, "A".
TEST_F(Dialogs, ConnectPreselectsTheDefaultOrTheFirst) {
    Add("A");
    Add("B");
    struct Case {
        const char* def;
        const char* selected;
    } cases[] = {{"B", "B"}, {"Nope", "A"}, {"", "A"}, {"b", "A"}};
    for (const Case& c : cases) {
        list.SetDefault(c.def);
        ConnectDialog dialog(&window, &list);
        std::string shown;
        // The handler runs when a dialog with this resource executes. Control 34 is the connection
        // list.
        sv::headless::OnDialog(ConnectDialog::kResource, [&](sv::ModalDialog& d) {
            shown = List(d, 34)->GetSelectEntry();
            EXPECT_EQ(Entries(List(d, 34)), (std::vector<std::string>{"A", "B"}));
            Ok(d);
        });
        ASSERT_EQ(dialog.Execute(), 1) << c.def;
        EXPECT_EQ(shown, c.selected);
        EXPECT_EQ(Str(dialog.GetSelected()->name), c.selected);
    }
}

// With nothing to choose, OK leaves the dialog running with result 0. Only Cancel ends it, and
// nothing is selected afterwards.
TEST_F(Dialogs, ConnectWithAnEmptyListOnlyCancels) {
    ConnectDialog dialog(&window, &list);
    bool stayed = false;
    sv::headless::OnDialog(ConnectDialog::kResource, [&](sv::ModalDialog& d) {
        Ok(d);
        stayed = d.IsInExecute() && d.GetResult() == 0;
        Cancel(d);
    });
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.GetSelected(), nullptr);
}

// A zero flag shows empty fields; a flag of 1 shows the stored user and password. One click on box
// 40 flips what comes back. The flag 0x100 still shows the stored logon but comes back as 0
// without a click.
TEST_F(Dialogs, LogonPresetsOnlyARememberedLogon) {
    struct Case {
        int16_t remember;
        bool tick;  // click the box once
        const char* shownUser;
        int16_t rememberAfter;
    } cases[] = {{0, false, "", 0}, {1, false, "stored", 1}, {1, true, "stored", 0}, {0, true, "", 1},
                 {0x100, false, "stored", 0}};
    for (const Case& c : cases) {
        VTEXT user("stored"), password("secret");
        int16_t remember = c.remember;
        std::string shownUser, shownPassword;
        bool masked = false;
        sv::headless::OnDialog(LogonDialog::kResource, [&](sv::ModalDialog& d) {
            shownUser = EditOf(d, 32)->GetText();
            shownPassword = EditOf(d, 36)->GetText();
            masked = EditOf(d, 36)->IsPassword();
            if (c.tick) FindControl<sv::CheckBox>(d, WindowType::CheckBox, 40)->UserClick();
            // The password is cleared before OK, so every case stores an empty password.
            EditOf(d, 36)->UserSetText("");
            Ok(d);
        });
        LogonDialog dialog(&window, &user, &password, &remember);
        ASSERT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(shownUser, c.shownUser) << c.remember;
        // The stored password is shown exactly when the stored user is shown.
        EXPECT_EQ(shownPassword, *c.shownUser ? "secret" : "") << c.remember;
        EXPECT_TRUE(masked);
        EXPECT_EQ(remember, c.rememberAfter) << c.remember;
        // The user field is never edited, so what was shown is what OK stores.
        EXPECT_EQ(Str(user), c.shownUser);
        EXPECT_EQ(password.Length(), 0);  // an empty password is accepted
    }
}

// A logon to be remembered must come back from the settings file as typed: the
// dialog refuses it otherwise and gives the field to mend the focus, its text
// selected. Not remembered, anything goes. The user name has the focus first.
TEST_F(Dialogs, LogonRefusesWhatTheSettingsFileCannotHoldWhenRemembered) {
    // When remembered, a leading or trailing blank or a tab in the user name, or a trailing blank
    // in the password, is refused. Inner blanks pass, and without remembering even surrounding
    // blanks pass.
    struct Case {
        bool remember;
        const char* user;
        const char* password;
        int refusedField;  // 0: accepted
    } cases[] = {
        {true, " op", "secret", 32},    {true, "op ", "secret", 32},  {true, "o\tp", "secret", 32},
        {true, "op", "abc ", 36},       {true, "op", "secret", 0},    {true, "o p", "a long one ", 0},
        {false, " op ", "abc ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        VTEXT user, password;
        int16_t remember = 0;
        bool firstFocused = false, stayed = false;
        sv::Window* focused = nullptr;
        sv::Selection selected;
        sv::headless::OnDialog(LogonDialog::kResource, [&](sv::ModalDialog& d) {
            // Read before any input, so this checks the focus the dialog sets at opening.
            firstFocused = EditOf(d, 32)->HasFocus();
            EditOf(d, 32)->UserSetText(c.user);
            EditOf(d, 36)->UserSetText(c.password);
            if (c.remember) FindControl<sv::CheckBox>(d, WindowType::CheckBox, 40)->UserClick();
            Ok(d);
            stayed = d.IsInExecute();
            focused = sv::GetpApp()->GetFocusWindow();
            // The selection is captured before Cancel, while the refused field still has the
            // focus.
            if (focused && focused->GetType() == WindowType::Edit) selected = static_cast<sv::Edit*>(focused)->GetSelection();
            if (stayed) Cancel(d);
        });
        LogonDialog dialog(&window, &user, &password, &remember);
        const short result = dialog.Execute();
        EXPECT_TRUE(firstFocused);
        EXPECT_EQ(result, c.refusedField ? 0 : 1);
        EXPECT_EQ(stayed, c.refusedField != 0);
        // A refusal leaves the focus on the offending field with its whole text selected. The
        // dialog was then cancelled, so neither user nor remember was written.
        if (c.refusedField) {
            EXPECT_EQ(focused, EditOf(dialog, static_cast<uint16_t>(c.refusedField)));
            // A selection as long as the field's text means all of it is selected.
            EXPECT_EQ(selected.Len(), focused ? focused->GetText().size() : 0u);
            EXPECT_EQ(user.Length(), 0);
            EXPECT_EQ(remember, 0);
        } else {
            EXPECT_EQ(Str(user), c.user);
            EXPECT_EQ(remember, c.remember ? 1 : 0);
        }
    }
}

// Refused are: an empty name or address; the names "System" and "Teletext Generators"; names with
// ], =, [, ;, # or a leading or trailing blank; "Other", which another connection carries; and a
// blank or multi-line address. "Mine" is the edited connection's own name and passes. An address
// with blanks around it passes too and is stored trimmed.
TEST_F(Dialogs, NetSetupRefusesNamesTheFileCannotHold) {
    NetBrivel* edited = Add("Mine");
    Add("Other");
    edited->ipAddress = VTEXT("10.0.0.1");
    edited->port = 7000;
    struct Case {
        const char* name;
        const char* address;
        bool accepted;
    } cases[] = {
        {"", "h", false},       {"N", "", false},          {"System", "h", false},
        {"Teletext Generators", "h", false},               {"a]b", "h", false},
        {"a=b", "h", false},    {"[a", "h", false},        {";a", "h", false},
        {"#a", "h", false},     {" a", "h", false},        {"a ", "h", false},
        {"Other", "h", false},  {"N", "   ", false},       {"N", "a\nb", false},   {"N", "a\rb", false},
        {"Mine", "gen.local", true}, {"Renamed", "1.2.3.4", true}, {"Spaced", " gen.sp ", true},
    };
    for (const Case& c : cases) {
        bool stayed = false;
        std::string shownPort;
        sv::headless::OnDialog(NetSetupDialog::kResource, [&](sv::ModalDialog& d) {
            // Read before typing, so this is the port the dialog was opened with.
            shownPort = FindControl<sv::NumericField>(d, WindowType::NumericField, 18)->GetText();
            EditOf(d, 24)->UserSetText(c.name);
            EditOf(d, 22)->UserSetText(c.address);
            // 65535, the top of the port range, is accepted in every case that gets past the name
            // and address.
            FindControl<sv::NumericField>(d, WindowType::NumericField, 18)->UserSetText("65535");
            Ok(d);
            stayed = d.IsInExecute();
            if (stayed) Cancel(d);
        });
        VTEXT before = edited->name;
        // Passing the list lets Setup check the new name against the other connections.
        int16_t result = edited->Setup(&window, &list);
        EXPECT_EQ(result, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(stayed, !c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(Str(edited->name), c.name);
            std::string address = c.address;  // kept without the blanks around it
            address.erase(0, address.find_first_not_of(' '));
            address.erase(address.find_last_not_of(' ') + 1);
            EXPECT_EQ(Str(edited->ipAddress), address);
            EXPECT_EQ(edited->port, 65535);
        } else {
            EXPECT_EQ(edited->name.Compare(before.Text()), 0) << c.name;
        }
        // The port goes back to 7000 so each round opens with the same preset as the first, which
        // shownPort checks.
        edited->port = 7000;
        EXPECT_NE(shownPort.find("7000"), std::string::npos);
    }
}

TEST_F(Dialogs, SetupAddsRemovesAndRenames) {
    Add("A");
    Add("B");
    Add("C");
    CommunicationSetupDialog dialog(&window, &list, kNetBrivelLabel);
    std::vector<std::string> afterFill, afterAdd, afterRemove, afterRename;
    std::string selectedAfterRename;
    uint16_t selectedAfterRemove = 9;
    // The network setup handler tells a new connection from an existing one by the empty name
    // field. A new one becomes "D"; an existing one is renamed "Z".
    sv::headless::OnDialog(NetSetupDialog::kResource, [](sv::ModalDialog& d) {
        if (EditOf(d, 24)->GetText().empty()) {  // a new connection
            EditOf(d, 24)->UserSetText("D");
            EditOf(d, 22)->UserSetText("gen.d");
        } else {
            EditOf(d, 24)->UserSetText("Z");
            EditOf(d, 22)->UserSetText("gen.z");
        }
        Ok(d);
    });
    sv::headless::OnDialog(CommunicationSetupDialog::kResource, [&](sv::ModalDialog& d) {
        sv::ListBox* box = List(d, 16);
        afterFill = Entries(box);
        EXPECT_EQ(box->GetSelectEntry(), "A");
        // With the network kind given to the dialog, Add goes straight to the network setup
        // without asking for a kind. The new entry is appended, and the selection stays on "A".
        Push(d, 10);  // Add
        afterAdd = Entries(box);
        EXPECT_EQ(box->GetSelectEntry(), "A");
        box->UserSelect(1);
        // Removing the selected entry leaves no entry selected, so the second Remove has nothing
        // to act on.
        Push(d, 12);  // Remove "B"
        afterRemove = Entries(box);
        selectedAfterRemove = box->GetSelectEntryCount();
        Push(d, 12);  // nothing selected: nothing happens
        Push(d, 14);
        // A double click opens the settings of that entry. The handler renames it, and the list
        // shows the new name in the same place, selected.
        box->UserDoubleClick(0);  // Settings of "A": renamed to "Z"
        afterRename = Entries(box);
        selectedAfterRename = box->GetSelectEntry();
        FindControl<sv::OKButton>(d, WindowType::OKButton, 1)->UserClick();  // "Close"
    });
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(afterFill, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(afterAdd, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(afterRemove, (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(selectedAfterRemove, 0);
    EXPECT_EQ(afterRename, (std::vector<std::string>{"Z", "C", "D"}));
    EXPECT_EQ(selectedAfterRename, "Z");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Z", "C", "D"}));
    // Entry 2 is the connection added as "D". It holds the typed address and the network kind
    // label.
    EXPECT_EQ(Str(static_cast<NetBrivel*>(list[2])->ipAddress), "gen.d");
    EXPECT_EQ(Str(list[2]->kindLabel), kNetBrivelLabel);
}

// Without a kind, each Add first asks for one in dialog 23442. The first pick (network) has its
// setup cancelled, an OK with no pick opens nothing, and the serial pick's setup ends without
// adding. So the list keeps only "A".
TEST_F(Dialogs, SetupAddOfAChosenKindAndCancelledSetups) {
    Add("A");
    CommunicationSetupDialog dialog(&window, &list, nullptr);
    std::vector<std::string> kinds;
    int selectRuns = 0;
    sv::headless::OnDialog(23442, [&](sv::ModalDialog& d) {
        ++selectRuns;
        kinds = Entries(List(d, 16));
        EXPECT_EQ(List(d, 16)->GetSelectEntryCount(), 0);
        if (selectRuns == 1) List(d, 16)->UserDoubleClick(0);  // network
        else if (selectRuns == 2) Ok(d);                          // nothing selected
        else { List(d, 16)->UserSelect(1); Ok(d); }               // serial, its setup cancelled
    });
    sv::headless::OnDialog(NetSetupDialog::kResource, [](sv::ModalDialog& d) { Cancel(d); });
    sv::headless::OnDialog(CommunicationSetupDialog::kResource, [&](sv::ModalDialog& d) {
        Push(d, 10);
        Push(d, 10);
        Push(d, 10);
        EXPECT_EQ(Entries(List(d, 16)), (std::vector<std::string>{"A"}));
        // Ending with 0 makes Execute return 0; the additions were already refused.
        d.EndDialog(0);  // closed by other means than its Close button
    });
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(selectRuns, 3);
    EXPECT_EQ(kinds, (std::vector<std::string>{kNetBrivelLabel, kSerialBrivelLabel}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    // The order shows the setup dialog, then the three kind choices. A setup dialog (23443, then
    // 23444) follows only the first and third choice.
    EXPECT_EQ(sv::headless::ExecutedDialogs(),
              (std::vector<uint32_t>{23441, 23442, 23443, 23442, 23442, 23444}));
}

TEST_F(Dialogs, RemovingAnOpenConnectionIsRefused) {
    // Allocated and appended like the connections from Add.
    HeldOpen* held = new HeldOpen;
    held->name = VTEXT("Busy");
    list.Append(held);
    CommunicationSetupDialog dialog(&window, &list, kNetBrivelLabel);
    sv::headless::OnDialog(CommunicationSetupDialog::kResource, [&](sv::ModalDialog& d) {
        // No entry is clicked, so Remove acts on the entry the dialog preselected, "Busy".
        Push(d, 12);
        Ok(d);
    });
    EXPECT_EQ(dialog.Execute(), 1);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].text, "Disconnect from teletext generator before removing it");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Busy"}));
}

namespace {

// Box 30 is the fixed-line switch; text 28 is the phone field's label.
sv::CheckBox* FixedLineBox(sv::Window& d) { return FindControl<sv::CheckBox>(d, WindowType::CheckBox, 30); }
sv::FixedText* PhoneLabel(sv::Window& d) { return FindControl<sv::FixedText>(d, WindowType::FixedText, 28); }

class SerialDialog : public Dialogs {
protected:
    SerialBrivel* AddSerial(const char* name) {
        auto* c = static_cast<SerialBrivel*>(BrivelConnection::Create(kSerialBrivelLabel));
        c->name = VTEXT(name);
        list.Append(c);
        return c;
    }
};

}  // namespace

// Port 3 shows as "COM3" and 19200 baud is selected in its list. The phone field and its label are
// enabled together, and only while the fixed-line box is unchecked.
TEST_F(SerialDialog, PresetsItsListsAndThePhoneFollowsTheFixedLine) {
    SerialBrivel* line = AddSerial("Line");
    line->port = 3;
    line->baudRate = 19200;
    line->phoneNumber = VTEXT("555 01");
    std::vector<std::string> ports, rates;
    std::vector<bool> phoneEnabled;
    sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
        // The dialog opens with an empty caption and help id 23443.
        EXPECT_EQ(d.GetText(), "");
        EXPECT_EQ(d.GetHelpId(), 23443u);
        EXPECT_EQ(EditOf(d, 24)->GetText(), "Line");
        ports = Entries(List(d, 18));
        rates = Entries(List(d, 20));
        EXPECT_EQ(List(d, 18)->GetSelectEntryCount(), 1);
        EXPECT_EQ(List(d, 18)->GetSelectEntry(), "COM3");
        EXPECT_EQ(List(d, 20)->GetSelectEntry(), "19200");
        EXPECT_TRUE(FixedLineBox(d)->IsChecked());
        EXPECT_EQ(EditOf(d, 26)->GetText(), "555 01");
        // Each state is recorded before its click. Checked means disabled, so three clicks give
        // disabled, enabled, disabled.
        for (int click = 0; click < 3; ++click) {
            EXPECT_EQ(EditOf(d, 26)->IsEnabled(), PhoneLabel(d)->IsEnabled());
            phoneEnabled.push_back(EditOf(d, 26)->IsEnabled());
            FixedLineBox(d)->UserClick();
        }
        Cancel(d);
    });
    EXPECT_EQ(line->Setup(&window, &list), 0);
    EXPECT_EQ(ports, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(rates, (std::vector<std::string>{"300", "1200", "4800", "9600", "19200", "38400", "57600"}));
    EXPECT_EQ(phoneEnabled, (std::vector<bool>{false, true, false}));
    // Cancel keeps everything; the dial-up preset shows the phone field enabled.
    EXPECT_EQ(line->port, 3);
    // Three clicks leave the box unchecked, yet Cancel keeps the stored fixed-line flag of 1.
    EXPECT_EQ(line->fixedLine, 1);
    line->fixedLine = 0;
    bool enabled = false;
    sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
        EXPECT_FALSE(FixedLineBox(d)->IsChecked());
        enabled = EditOf(d, 26)->IsEnabled() && PhoneLabel(d)->IsEnabled();
        Cancel(d);
    });
    line->Setup(&window, &list);
    EXPECT_TRUE(enabled);
}

TEST_F(SerialDialog, OkStoresTheFieldsAndThePhoneNumberWhileDisabled) {
    SerialBrivel* line = AddSerial("Line");
    sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
        EditOf(d, 24)->UserSetText("Dial");
        // List entries map to one-based values: port entry 1 stores port 2, and baud entry 6
        // stores 57600.
        List(d, 18)->UserSelect(1);
        List(d, 20)->UserSelect(6);
        FixedLineBox(d)->UserClick();
        EditOf(d, 26)->UserSetText("+41 61 555");
        Ok(d);
    });
    ASSERT_EQ(line->Setup(&window, &list), 1);
    EXPECT_EQ(Str(line->name), "Dial");
    EXPECT_EQ(line->port, 2);
    EXPECT_EQ(line->baudRate, 57600);
    EXPECT_EQ(line->fixedLine, 0);
    EXPECT_EQ(Str(line->phoneNumber), "+41 61 555");

    // Back to a fixed line with a new number typed before: kept although disabled.
    sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
        // The number is typed while the field is still enabled, then the box disables it. OK still
        // stores the typed number.
        EditOf(d, 26)->UserSetText("0 800");
        FixedLineBox(d)->UserClick();
        EXPECT_FALSE(EditOf(d, 26)->IsEnabled());
        // Port entry 3 stores 4, and baud entry 0 stores 300.
        List(d, 18)->UserSelect(3);
        List(d, 20)->UserSelect(0);
        Ok(d);
    });
    ASSERT_EQ(line->Setup(&window, &list), 1);
    EXPECT_EQ(line->port, 4);
    EXPECT_EQ(line->baudRate, 300);
    EXPECT_EQ(line->fixedLine, 1);
    EXPECT_EQ(Str(line->phoneNumber), "0 800");
}

// Ports 5, 0 and -1 lie outside COM1 to COM4, and 2400 and 115200 are not offered. Such a value
// selects nothing in its list, and every case has at least one such list. The first OK is
// therefore always refused, and picking port entry 0 and baud entry 3 stores 1 and 9600.
TEST_F(SerialDialog, APortOrBaudRateNotInTheListsSelectsNothingUntilPicked) {
    struct Case {
        int16_t port;
        int32_t baud;
        int16_t portEntries, baudEntries;  // selected at opening
    } cases[] = {
        {5, 9600, 0, 1},
        {1, 2400, 1, 0},
        {0, 115200, 0, 0},
        {-1, 300, 0, 1},
    };
    for (const Case& c : cases) {
        // A connection outside any list, set up with Setup(&window) and so with no list of other
        // connections.
        SerialBrivel line;
        line.name = VTEXT("Line");
        line.port = c.port;
        line.baudRate = c.baud;
        bool stayedOpen = false;
        sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
            EXPECT_EQ(List(d, 18)->GetSelectEntryCount(), c.portEntries) << c.port;
            EXPECT_EQ(List(d, 20)->GetSelectEntryCount(), c.baudEntries) << c.baud;
            Ok(d);
            stayedOpen = d.IsInExecute();
            if (c.portEntries == 0) List(d, 18)->UserSelect(0);
            if (c.baudEntries == 0) List(d, 20)->UserSelect(3);
            Ok(d);
        });
        EXPECT_EQ(line.Setup(&window), 1) << c.port << " " << c.baud;
        EXPECT_TRUE(stayedOpen) << c.port << " " << c.baud;
        EXPECT_EQ(line.port, c.portEntries ? c.port : 1);
        EXPECT_EQ(line.baudRate, c.baudEntries ? c.baud : 9600);
    }
}

TEST_F(SerialDialog, RefusesNamesTheFileCannotHoldOrAnotherCarries) {
    SerialBrivel* line = AddSerial("Line");
    Add("Studio");
    // Refused are an empty name, the reserved "System", an "=", a leading blank, and "Studio",
    // which the network connection carries. Names are checked against connections of either kind.
    for (const char* name : {"", "System", "a=b", " a", "Studio"}) {
        bool stayedOpen = false;
        sv::headless::OnDialog(SerialSetupDialog::kResource, [&](sv::ModalDialog& d) {
            EditOf(d, 24)->UserSetText(name);
            Ok(d);
            stayedOpen = d.IsInExecute();
            if (stayedOpen) Cancel(d);
        });
        EXPECT_EQ(line->Setup(&window, &list), 0) << name;
        EXPECT_TRUE(stayedOpen) << name;
        EXPECT_EQ(Str(line->name), "Line");
    }
    // Its own name is its own.
    sv::headless::OnDialog(SerialSetupDialog::kResource, [](sv::ModalDialog& d) { Ok(d); });
    EXPECT_EQ(line->Setup(&window, &list), 1);
}
