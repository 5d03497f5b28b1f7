// What an operator meets at the real window: the program on the FLTK backend under
// a virtual X server, against the test generator, driven by key presses and mouse
// clicks that the X server delivers (XTest) and FLTK routes as it routes an
// operator's. Pictures of the window show what the operator sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/adddialog.h"
#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "platform/tick.h"
#include "resources/resources.h"
#include "tests/toolkit/fltk/ppmimage.h"
#include "tests/toolkit/fltk/tablescroll.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/help.h"
#include "toolkit/fltk/fltkbackend.h"
#include "toolkit/fltk/fltkprobes.h"
#include "toolkit/lstbox.h"
#include "toolkit/menu.h"
#include "toolkit/msgbox.h"
#include "toolkit/timer.h"
#include "app/serialbrivel.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/serialgenerator.h"
#include "tools/testgen/ttxnetserver.h"

// X's own headers last: their macros would meet the names above.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The X and font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libXft\nleak:libX11\n";
}

namespace {

class TestApp : public sv::Application {
public:
    void Main() override {}
};

TestApp& App() {
    static TestApp app;
    return app;
}

// Rows of the root group: 0 Output, 1 Station, 2 City, 3 Standard, 4 Serial.
const char kTree[] =
    "Main                 | ga |            |     | Demo generator |\n"
    "Main.Output          | g  |            |     | Video output |\n"
    "Main.Output.Lines    |    | 625        |     | Lines |\n"
    "Main.Output.Mode     |  m | on         |     | Mode |\n"
    "Main.Station         |    | Studio One |     | Station name |\n"
    "Main.City            |    | Z\xFCrich     |     | City |\n"
    "Main.Standard        |    | PAL        | PAL | Line standard | PAL,NTSC\n"
    "Main.Serial          | r  | 12345      |     | Serial number |\n";
enum Row { RowOutput, RowStation, RowCity, RowStandard };

template <class T>
T* Find(sv::Window& parent, sv::WindowType type, uint16_t id) {
    for (uint16_t i = 0; i < parent.GetChildCount(); ++i)
        if (sv::Window* w = parent.GetChild(i); w->GetType() == type && w->GetId() == id) return static_cast<T*>(w);
    return nullptr;
}

class Operator : public ::testing::Test {
public:
    void TearDown() override {
        stepper.Stop();
        generator.Stop();
        window.reset();
        App().SetAppMenu(nullptr);
        menu.reset();
        serial.reset();
        server.reset();
        unsetenv("PELURA_COM2");
        if (!dir.empty()) {
            std::remove((dir + "pelura.ini").c_str());
            rmdir(dir.c_str());
        }
    }

    // The program with its main window, and a generator holding `treeText`:
    // "Studio" over TCP/IP, the first in the list, and "Line" on its serial
    // side as COM2.
    void Start(const std::string& treeText) {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        App();
        InstallProgramResources();
        ASSERT_TRUE(sv::UseFltkBackend());
        std::string error;
        ASSERT_TRUE(tree.Parse(treeText, &error)) << error;
        server = std::make_unique<testgen::TTXNetServer>(tree);
        ASSERT_TRUE(server->Listen(0));
        serial = std::make_unique<testgen::SerialGenerator>(tree, server->Pages());
        ASSERT_TRUE(serial->Open());
        setenv("PELURA_COM2", serial->DevicePath().c_str(), 1);
        char tmpl[] = "/tmp/pelura-operator-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        std::ofstream(dir + "pelura.ini", std::ios::binary)
            << "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nLine=ORVIK Brivel (ZORVAT)\r\n"
            << "[Studio]\r\nIPAddress=127.0.0.1\r\nPort=" << server->Port() << "\r\n"
            << "[Line]\r\nPort=2\r\nBaudRate=57600\r\n";
        window = std::make_unique<MainWindow>(dir.c_str());
        window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        App().SetAppMenu(menu.get());

        // The generator lives in this process: poll it often.
        generator.SetTimeout(2);
        generator.SetTimeoutHdl(sv::Link([this] {
            server->Poll();
            if (serial) serial->Poll();  // a test may take the line away
        }));
        generator.Start();
        stepper.SetTimeout(10);
        stepper.SetTimeoutHdl(sv::Link([this] { Step(); }));
        stepper.Start();

        dpy = fl_display;
        // Without a window manager the keyboard follows the pointer.
        XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
    }

    // --- steps: each waits for its condition in whatever loop runs (a dialog's
    // included), then acts ---
    void Then(std::string what, std::function<bool()> ready, std::function<void()> act = {}) {
        steps.push_back(Pending{std::move(what), std::move(ready), std::move(act)});
    }
    // Runs the steps; false (and a failure naming the step) when one never got ready.
    bool Run(uint32_t limitMs = 20000) {
        deadline = plat::GetTickCount() + limitMs;
        while (!steps.empty() && !stuck) App().Yield();
        return !stuck;
    }
    void Step() {
        if (steps.empty() || stuck) return;
        if (static_cast<int32_t>(plat::GetTickCount() - deadline) > 0) {
            stuck = true;
            ADD_FAILURE() << "never happened: " << steps.front().what;
            steps.clear();
            // Leave every dialog, so that the test ends.
            while (sv::Window* modal = App().GetModalWindow()) {
                if (modal->GetType() == sv::WindowType::MessBox)
                    static_cast<sv::MessBox*>(modal)->EndMessBox(sv::RET_CANCEL);
                else
                    static_cast<sv::ModalDialog*>(modal)->EndDialog(0);
                App().PopModal(modal);
            }
            return;
        }
        if (!steps.front().ready()) return;
        Pending s = std::move(steps.front());
        steps.pop_front();
        if (s.act) s.act();  // may run a dialog, whose loop runs the next steps
    }
    // Waits `ms` of real time.
    void Pause(uint32_t ms) {
        auto until = std::make_shared<uint32_t>(0);
        Then("a pause", [until, ms] {
            if (!*until) *until = plat::GetTickCount() + ms;
            return static_cast<int32_t>(plat::GetTickCount() - *until) >= 0;
        });
    }

    // --- the operator's hands ---
    sv::ModalDialog* Dialog(uint32_t resId) {
        sv::Window* modal = App().GetModalWindow();
        auto* d = modal && modal->GetType() == sv::WindowType::ModalDialog ? static_cast<sv::ModalDialog*>(modal) : nullptr;
        sv::Rectangle shown;
        return d && d->GetResourceId() == resId && sv::GetScreenRect(*d, shown) ? d : nullptr;
    }
    // The command line of the Generator Command dialog once it is shown.
    sv::ComboBox* ShownCommandLine() {
        sv::ModalDialog* d = Dialog(23450);
        return d ? Find<sv::ComboBox>(*d, sv::WindowType::ComboBox, 56) : nullptr;
    }
    // Once the command dialog is ready: a line typed and sent with Return, its
    // answer in the status bar while the dialog stays open, then Escape.
    void ThenACommandLineIsAnswered(std::string ready, std::function<bool()> isReady) {
        Then(std::move(ready), std::move(isReady), [this] {
            ShownCommandLine()->UserSetText("GET Main.Serial");
            Key(XK_Return);
        });
        Then("the answer in the status bar, the dialog still open", [this] {
            return window->GetStatusBar().GetText().find("12345") != std::string::npos && Dialog(23450);
        }, [this] { Key(XK_Escape); });
        Then("the dialog closed", [] { return !App().GetModalWindow(); });
    }
    // The Add dialog (built in code, it has no resource) once it is shown.
    static AddDialog* ShownAddDialog() {
        auto* d = dynamic_cast<AddDialog*>(App().GetModalWindow());
        sv::Rectangle shown;
        return d && sv::GetScreenRect(*d, shown) ? d : nullptr;
    }
    // Moves the pointer into the window where the keys are to go (its corner,
    // where no control lies): the innermost dialog, else the main window.
    void PointAtTop() {
        sv::Window* top = App().GetModalWindow();
        sv::Rectangle r;
        if (!top || !sv::GetScreenRect(*top, r)) sv::GetScreenRect(*window, r);
        XTestFakeMotionEvent(dpy, -1, r.Left() + 2, r.Top() + r.GetHeight() - 3, 0);
    }
    KeyCode CodeOf(KeySym sym) {
        if (KeyCode code = XKeysymToKeycode(dpy, sym)) return code;
        // A character the keyboard has no key for gets a spare key, as a
        // keyboard of another country would have it.
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(dpy, &min, &max);
        KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min), max - min + 1, &per);
        KeyCode spare = 0;
        for (int k = max; k >= min && !spare; --k) {
            bool empty = true;
            for (int i = 0; i < per; ++i) empty &= map[(k - min) * per + i] == NoSymbol;
            if (empty) spare = static_cast<KeyCode>(k);
        }
        XFree(map);
        if (spare) {
            KeySym syms[1] = {sym};
            XChangeKeyboardMapping(dpy, spare, 1, syms, 1);
            XSync(dpy, False);
        }
        return spare;
    }
    void Key(KeySym sym, bool alt = false) {
        PointAtTop();
        KeyInPlace(sym, alt);
    }
    // A key pressed where the pointer is: in an open menu, a pointer moved away
    // would leave no item highlighted for Return to pick.
    void KeyInPlace(KeySym sym, bool alt = false) {
        const KeyCode altKey = XKeysymToKeycode(dpy, XK_Alt_L), code = CodeOf(sym);
        ASSERT_NE(code, 0);
        if (alt) XTestFakeKeyEvent(dpy, altKey, True, 0);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        if (alt) XTestFakeKeyEvent(dpy, altKey, False, 0);
        XFlush(dpy);
    }
    // Lower-case letters and digits.
    void Type(const std::string& text) {
        for (char c : text) Key(static_cast<KeySym>(c));
    }
    // Clicks (twice for a double click) at a point of the screen.
    void ClickAt(int x, int y, int clicks = 1) {
        XTestFakeMotionEvent(dpy, -1, x, y, 0);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(dpy, 1, True, 0);
            XTestFakeButtonEvent(dpy, 1, False, 0);
        }
        XFlush(dpy);
    }
    // Clicks (twice for a double click) into row `row` of the table.
    void ClickRow(int row, int clicks = 1) {
        ControlGrid& grid = *window->GetPanel().GetGrid();
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(grid, r));
        const int32_t h = grid.GetDataRowHeight();
        ClickAt(r.Left() + 20, r.Top() + 1 + row * h + h / 2, clicks);
    }
    // Clicks into the middle of a control.
    void ClickOn(sv::Window& control) {
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(control, r));
        ClickAt(r.Left() + r.GetWidth() / 2, r.Top() + r.GetHeight() / 2);
    }

    // The program with a small tree whose GROUP replies each fit one text
    // packet of the serial line, "Line" the default generator.
    void StartOnTheLine() {
        Start("Main         | g |     |     | Line gen |\n"
              "Main.Station |   | One | One | Name |\n"
              "Main.Level   |   | 5   | 3   | Level |\n");
        if (!HasFatalFailure()) window->GetList().SetDefault("Line");
    }

    // Connects and logs on through the menu's model (what the keys do is tested
    // on its own), answering both dialogs, until the tree is shown.
    void LogOn() {
        OpenSession();
        Then("the tree", [this] { return TreeShown(); });
    }
    // The same up to the logon's OK.
    void OpenSession() {
        Then("the main window", [this] {
            sv::Rectangle r;
            return sv::GetScreenRect(*window, r);
        }, [this] { menu->UserSelect(MainWindow::MenuConnect); });
        Then("the Connect dialog", [this] { return Dialog(23445) != nullptr; },
             [this] { Find<sv::OKButton>(*Dialog(23445), sv::WindowType::OKButton, 1)->UserClick(); });
        Then("the Logon dialog", [this] { return Dialog(23449) != nullptr; }, [this] {
            sv::ModalDialog& d = *Dialog(23449);
            Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
            Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
            Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    }
    bool TreeShown() {
        return window->GetMode() == MainWindow::ModeTreeShown && !window->GetCommunication().IsReading() &&
               !App().GetModalWindow();
    }
    ControlControl& Panel() { return window->GetPanel(); }
    bool RowIs(const char* name) {
        return Panel().GetRowItem() && std::string(Panel().GetRowItem()->GetName()) == name;
    }
    std::string GeneratorValue(const std::vector<std::string>& path) {
        const testgen::ControlNode* node = server->Tree().Find(path);
        return node ? node->value : "<none>";
    }
    size_t GroupReads() const {
        size_t n = 0;
        for (const std::string& r : server->Received()) n += r.find("GROUP") != std::string::npos;
        return n;
    }

    testgen::ControlTree tree;
    std::unique_ptr<testgen::TTXNetServer> server;
    std::unique_ptr<testgen::SerialGenerator> serial;
    std::string dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<sv::MenuBar> menu;
    sv::AutoTimer generator;
    sv::AutoTimer stepper;
    Display* dpy = nullptr;

    struct Pending {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::deque<Pending> steps;
    uint32_t deadline = 0;
    bool stuck = false;
};

// Keyboard only: Alt+C opens the Communication menu and C chooses Connect; Tab
// walks the Connect and Logon dialogs, a label's mnemonic moves to its field;
// Return ends them with OK.
TEST_F(Operator, ConnectsAndLogsOnWithTheKeyboard) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    std::string statusInDialog = "<not seen>";
    Then("the main window", [this] {
        sv::Rectangle r;
        return sv::GetScreenRect(*window, r);
    }, [this] {
        Key(XK_c, true);
        Key(XK_c);  // read by the open menu
    });
    const auto tabWalk = [this](uint32_t resId, std::vector<std::pair<sv::WindowType, uint16_t>> order) {
        for (size_t i = 0; i <= order.size(); ++i) {
            const auto [type, id] = order[i % order.size()];
            Then("dialog " + std::to_string(resId) + ": focus on control " + std::to_string(i), [this, resId, type, id] {
                sv::ModalDialog* d = Dialog(resId);
                return d && sv::HasKeyboardFocus(*Find<sv::Window>(*d, type, id));
            }, [this, i, n = order.size()] {
                if (i < n) Key(XK_Tab);
            });
        }
    };
    Then("the Connect dialog", [this] { return Dialog(23445) != nullptr; },
         [this, &statusInDialog] { statusInDialog = window->GetStatusBar().GetText(); });
    tabWalk(23445, {{sv::WindowType::ListBox, 34}, {sv::WindowType::OKButton, 1}, {sv::WindowType::CancelButton, 1},
                    {sv::WindowType::HelpButton, 1}});
    Then("Return", [] { return true; }, [this] { Key(XK_Return); });
    Then("the Logon dialog with the user name focused", [this] {
        sv::ModalDialog* d = Dialog(23449);
        return d && sv::HasKeyboardFocus(*Find<sv::Edit>(*d, sv::WindowType::Edit, 32));
    }, [this] { Type("operator"); });
    Then("the user name typed", [this] {
        return Find<sv::Edit>(*Dialog(23449), sv::WindowType::Edit, 32)->GetText() == "operator";
    }, [this] { Key(XK_p, true); });  // the mnemonic of "~Password"
    Then("the password focused", [this] {
        return sv::HasKeyboardFocus(*Find<sv::Edit>(*Dialog(23449), sv::WindowType::Edit, 36));
    }, [this] { Type("secret"); });
    Then("the password typed", [this] {
        return Find<sv::Edit>(*Dialog(23449), sv::WindowType::Edit, 36)->GetText() == "secret";
    }, [this] { Key(XK_Tab); });
    tabWalk(23449, {{sv::WindowType::CheckBox, 40}, {sv::WindowType::OKButton, 1}, {sv::WindowType::CancelButton, 1},
                    {sv::WindowType::HelpButton, 1}, {sv::WindowType::Edit, 32}, {sv::WindowType::Edit, 36}});
    Then("Return", [] { return true; }, [this] { Key(XK_Return); });
    // Alt+S is Setup, a command on the bar itself; in its dialog Alt+A presses Add.
    Then("the tree", [this] { return TreeShown(); }, [this] { Key(XK_s, true); });
    Then("the Setup dialog with the list focused", [this] {
        sv::ModalDialog* d = Dialog(23441);
        return d && sv::HasKeyboardFocus(*Find<sv::ListBox>(*d, sv::WindowType::ListBox, 16));
    }, [this] { Key(XK_a, true); });
    Then("the new generator's dialog with the name focused", [this] {
        sv::ModalDialog* d = Dialog(23443);
        return d && sv::HasKeyboardFocus(*Find<sv::Edit>(*d, sv::WindowType::Edit, 24));
    }, [this] { Key(XK_Escape); });
    Then("back in the Setup dialog", [this] { return Dialog(23441) != nullptr; }, [this] { Key(XK_Escape); });
    Then("the dialogs closed", [this] { return !App().GetModalWindow() && TreeShown(); });
    ASSERT_TRUE(Run());
    EXPECT_EQ(window->GetList().Count(), 2) << "nothing added";
    EXPECT_EQ(statusInDialog, "") << "the menu's help text is gone when its command runs";
    EXPECT_EQ(window->GetRoot().ChildCount(), 5);
    bool loggedOn = false;
    for (const std::string& r : server->Received()) loggedOn |= r == "Logon operator";
    EXPECT_TRUE(loggedOn);
}

// In the panel: a letter typed into the table goes to the value field, a typed
// "ä" reaches the generator as the byte 0xE4 when Return commits, Escape puts the
// stored value back, a generator's 0xFC shows as "ü", F2 moves to the choice
// list, F5 reads the group again, Alt+D opens and closes the description.
TEST_F(Operator, EditsValuesWithTheKeyboard) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    sv::Edit& field = Panel().GetPlainValueField();
    Then("the tree", [] { return true; }, [this] { ClickRow(RowStation); });
    Then("the station's row, the table focused", [this] {
        return RowIs("Station") && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this] { Type("x"); });
    Then("the letter in the value field, which has the focus", [this, &field] {
        return field.GetText() == "Studio Onex" && sv::HasKeyboardFocus(field);
    }, [this] { Key(XK_adiaeresis); });
    Then("the umlaut typed", [&field] { return field.GetText() == "Studio Onex\xE4"; }, [this, &field] {
        EXPECT_EQ(sv::GetShownText(field), "Studio Onex\xC3\xA4");
        Key(XK_Return);
    });
    Then("the generator holds the value", [this] { return GeneratorValue({"Main", "Station"}) == "Studio Onex\xE4"; },
         [this] { Type("zz"); });
    Then("more typed", [&field] { return field.GetText() == "Studio Onex\xE4zz"; }, [this] { Key(XK_Escape); });
    Then("Escape restored the stored value", [&field] { return field.GetText() == "Studio Onex\xE4"; },
         [this] { ClickRow(RowCity); });
    Then("the city's row", [this] { return RowIs("City"); }, [&field] {
        EXPECT_EQ(sv::GetShownText(field), "Z\xC3\xBCrich");
        EXPECT_EQ(field.GetText(), "Z\xFCrich");
    });
    Then("-", [] { return true; }, [this] { ClickRow(RowStandard); });
    Then("the standard's row, the table focused", [this] {
        return RowIs("Standard") && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this] { Key(XK_F2); });
    size_t reads = 0;
    Then("F2 moved the focus to the choice list", [this] { return sv::HasKeyboardFocus(Panel().GetChoiceList()); },
         [this, &reads] {
             reads = GroupReads();
             Key(XK_F5);
         });
    Then("F5 read the group again", [this, &reads] { return GroupReads() > reads && TreeShown(); },
         [this] { Key(XK_d, true); });
    Then("Alt+D opened the description", [this] { return Panel().GetDescriptionButton().GetState(); },
         [this] { Key(XK_d, true); });
    Then("Alt+D closed it", [this] { return !Panel().GetDescriptionButton().GetState(); });
    ASSERT_TRUE(Run());
}

// Alt+C and G choose Generator Command: its line has the focus; a typed e with an acute
// accent reaches the generator as the byte 0xE9, and the generator's answer shows in
// the status bar while the dialog stays open for the next line.
TEST_F(Operator, SendsACommandLineFromTheMenu) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    const auto line = [this] { return Find<sv::ComboBox>(*Dialog(23450), sv::WindowType::ComboBox, 56); };
    Then("-", [] { return true; }, [this] {
        Key(XK_c, true);
        Key(XK_g);  // read by the open menu
    });
    Then("the command dialog with its line focused", [this, line] {
        return Dialog(23450) && sv::HasKeyboardFocus(*line());
    }, [this, line] {
        line()->UserSetText("SET Main.Station=Caf", 20);
        Key(XK_eacute);
    });
    Then("the accented letter typed", [line] { return line()->GetText() == "SET Main.Station=Caf\xE9"; },
         [this] { Key(XK_Return); });
    Then("the generator holds the value", [this] { return GeneratorValue({"Main", "Station"}) == "Caf\xE9"; });
    Then("the answer in the status bar, the dialog still open", [this] {
        return window->GetStatusBar().GetText().find("Complete") != std::string::npos && Dialog(23450);
    }, [this, line] {
        EXPECT_EQ(line()->GetEntryCount(), 1);
        Key(XK_Escape);
    });
    Then("the dialog closed", [this] { return !App().GetModalWindow(); });
    ASSERT_TRUE(Run());
}

// A double click opens a group with nothing selected in it: no editor, Remove
// disabled, so a stray Remove deletes nothing. Alt+B goes back.
TEST_F(Operator, DoubleClickOpensAGroupWithNothingSelected) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    Then("-", [] { return true; }, [this] { ClickRow(RowOutput, 2); });
    Then("the Output group", [this] {
        return Panel().GetCurrentGroup() && std::string(Panel().GetCurrentGroup()->GetName()) == "Output";
    });
    Pause(300);  // anything FLTK still had to deliver
    int32_t selected = -1;
    ControlItem* row = nullptr;
    bool editor = true, remove = true;
    Then("-", [] { return true; }, [&] {
        selected = Panel().GetGrid()->GetSelectRowCount();
        row = Panel().GetRowItem();
        editor = Panel().IsValueFieldVisible() || Panel().GetChoiceList().IsVisible();
        remove = Panel().GetRemoveButton().IsEnabled();
        Key(XK_b, true);  // the table has the focus
    });
    Then("Alt+B went back", [this] { return Panel().GetCurrentGroup() == &window->GetRoot(); });
    ASSERT_TRUE(Run());
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(row, nullptr);
    EXPECT_FALSE(editor);
    EXPECT_FALSE(remove);
}

// Whenever a group is shown (after the logon, Return on a group's row, Alt+B,
// a click on Back) the table has the keyboard with no row selected: Down
// selects the first row, and Return on a group's row opens the group.
TEST_F(Operator, AShownGroupLeavesTheKeyboardInTheTable) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    const auto fresh = [this](const char* group) {
        ControlItem* shown = Panel().GetCurrentGroup();
        return shown && std::string(shown->GetName()) == group && !Panel().GetRowItem() &&
               Panel().GetGrid()->GetSelectRowCount() == 0 && sv::HasKeyboardFocus(*Panel().GetGrid());
    };
    const auto selected = [this](const char* name) {
        return RowIs(name) && Panel().GetGrid()->IsRowSelected(0) && sv::HasKeyboardFocus(*Panel().GetGrid());
    };
    Then("the root after the logon, the table focused", [fresh] { return fresh("Main"); }, [this] { Key(XK_Down); });
    Then("Down selected the first row", [selected] { return selected("Output"); }, [this] { Key(XK_Return); });
    Then("Return opened the group", [fresh] { return fresh("Output"); }, [this] { Key(XK_Down); });
    Then("Down selected the group's first row", [selected] { return selected("Lines"); }, [this] { Key(XK_b, true); });
    Then("Alt+B went back", [fresh] { return fresh("Main"); }, [this] { Key(XK_Down); });
    Then("Down selected the first row again", [selected] { return selected("Output"); }, [this] { Key(XK_Return); });
    Then("the group opened again", [fresh] { return fresh("Output"); },
         [this] { ClickOn(Panel().GetBackButton()); });
    Then("the Back button went back", [fresh] { return fresh("Main"); }, [this] { Key(XK_Down); });
    Then("Down after the Back button selected the first row", [selected] { return selected("Output"); });
    ASSERT_TRUE(Run());
}

// The generator goes away while the operator is in a dialog: the tree is reset
// under it, but the dialog keeps the keyboard; the table has it once the
// dialog is closed.
TEST_F(Operator, ATreeResetUnderADialogLeavesTheKeyboardInTheDialog) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    const auto setupList = [this] { return Find<sv::ListBox>(*Dialog(23441), sv::WindowType::ListBox, 16); };
    Then("-", [] { return true; }, [this] { ClickRow(RowStation); });
    Then("the station's row", [this] { return RowIs("Station"); }, [this] { Type("x"); });
    Then("the value field focused", [this] { return sv::HasKeyboardFocus(Panel().GetPlainValueField()); },
         [this] { Key(XK_s, true); });
    bool listKept = false, modelKept = false;
    Then("the Setup dialog with the list focused", [this, setupList] { return Dialog(23441) && sv::HasKeyboardFocus(*setupList()); },
         [this] { server->DropConnections(); });
    Then("the tree reset under the dialog", [this] { return window->GetMode() == MainWindow::ModeNoTree; });
    Pause(300);  // what FLTK still had to show
    Then("-", [] { return true; }, [&, setupList] {
        listKept = sv::HasKeyboardFocus(*setupList());
        modelKept = App().GetFocusWindow() == setupList();
        Key(XK_Escape);
    });
    Then("the dialog closed, the table focused", [this] {
        return !App().GetModalWindow() && sv::HasKeyboardFocus(*Panel().GetGrid());
    });
    ASSERT_TRUE(Run());
    EXPECT_TRUE(listKept) << "the reset took the keyboard out of the dialog";
    EXPECT_TRUE(modelKept);
    EXPECT_FALSE(Panel().IsValueFieldVisible());
}

// Rows of a menu's picture that are a divider line, mostly one dark grey (the
// menu's frame, a few pixels at each edge, left out).
std::vector<int> DividerRows(const Image& img) {
    std::vector<int> rows;
    for (int y = 4; y < img.height - 4; ++y) {
        int grey = 0;
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* p = &img.rgb[(size_t(y) * img.width + x) * 3];
            grey += p[0] == p[1] && p[1] == p[2] && p[0] >= 0x30 && p[0] <= 0x98;
        }
        if (grey * 10 >= img.width * 6) rows.push_back(y);
    }
    return rows;
}

// Opens a menu with Alt and its letter, takes the picture of its list once it
// has been open a while (drawn), however long a slow machine takes to open it,
// and closes it with Escape. A key that found no window ready for it (nothing
// opened within two seconds) is pressed again, as an operator would.
struct MenuShot {
    Operator* self;
    bool* saved;
    const char* path;
    KeySym letter;
    int openTicks = 0;
    int closedTicks = 0;
    int presses = 0;
    int failedSaves = 0;
    static bool ListShown() {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w->menu_window() && w->visible()) return true;
        return false;
    }
    void Press() {
        ++presses;
        self->Key(letter, true);
    }
    static void Tick(void* data) {
        auto* s = static_cast<MenuShot*>(data);
        if (ListShown()) {
            s->closedTicks = 0;
            ++s->openTicks;
        } else {
            s->openTicks = 0;
            if (++s->closedTicks == 40) {
                s->closedTicks = 0;
                s->Press();
            }
        }
        if (s->openTicks < 6) {
            Fl::repeat_timeout(0.05, Tick, data);
            return;
        }
        *s->saved = sv::SaveOpenMenuImage(s->path);
        if (!*s->saved && ++s->failedSaves < 20) {
            Fl::repeat_timeout(0.05, Tick, data);
            return;
        }
        s->self->Key(XK_Escape);
    }
};

// The Help menu shows a separator before About; the Communication menu has none.
TEST_F(Operator, HelpMenuShowsItsSeparatorBeforeAbout) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    bool saved[2] = {false, false};
    MenuShot shots[2] = {{this, nullptr, nullptr, 0}, {this, nullptr, nullptr, 0}};
    const char* paths[2] = {"help_menu.ppm", "communication_menu.ppm"};
    const KeySym letters[2] = {XK_h, XK_c};
    for (int i = 0; i < 2; ++i) {
        std::remove(paths[i]);
        Then(std::string("menu ") + paths[i], [this] {
            sv::Rectangle r;
            return sv::GetScreenRect(*window, r) && !Fl::grab();
        }, [this, i, &saved, &shots, paths, letters] {
            // The popup runs FLTK's own loop: the picture is taken from there.
            shots[i] = MenuShot{this, &saved[i], paths[i], letters[i]};
            Fl::add_timeout(0.05, MenuShot::Tick, &shots[i]);
            shots[i].Press();
        });
        Then(std::string("menu ") + paths[i] + " taken and closed", [&saved, i] { return saved[i] && !Fl::grab(); });
    }
    const bool ran = Run();
    Fl::remove_timeout(MenuShot::Tick);
    ASSERT_TRUE(ran) << "Alt+H pressed " << shots[0].presses << " times, Alt+C " << shots[1].presses
                     << " times; pictures that failed: " << shots[0].failedSaves << " and " << shots[1].failedSaves
                     << "; a menu open: " << MenuShot::ListShown();
    Image help, comm;
    ASSERT_TRUE(saved[0] && ReadPpm(paths[0], help));
    ASSERT_TRUE(saved[1] && ReadPpm(paths[1], comm));
    const std::vector<int> dividers = DividerRows(help);
    ASSERT_FALSE(dividers.empty()) << "no separator in the Help menu";
    // Contents, Search, the separator, About: it lies in the lower half, above About.
    EXPECT_GT(dividers.front(), help.height / 2);
    EXPECT_LT(dividers.back(), help.height * 5 / 6);
    EXPECT_TRUE(DividerRows(comm).empty());
}

// White cells of the table in a picture of the main window (the table's rectangle
// in window coordinates), and whether its cells reach the right inner edge.
struct TableLook {
    size_t white = 0;
    bool reachesRightEdge = false;
};
TableLook LookAtTable(const Image& img, const sv::Rectangle& table, int32_t rowHeight) {
    TableLook look;
    auto at = [&](int x, int y) { return &img.rgb[(size_t(y) * img.width + x) * 3]; };
    for (int y = table.Top() + 1; y < table.Top() + table.GetHeight() - 1 && y < img.height; ++y)
        for (int x = table.Left() + 1; x < table.Left() + table.GetWidth() - 1 && x < img.width; ++x) {
            const unsigned char* p = at(x, y);
            look.white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    // Inside the frame at the right, in the middle of the first row: a cell, or
    // the last cell's border line.
    const unsigned char* p = at(table.Left() + table.GetWidth() - 3, table.Top() + 1 + rowHeight / 2);
    look.reachesRightEdge = p[0] > 0xD0 && p[1] > 0xD0 && p[2] > 0xD0;
    return look;
}

// The value column fills the table (no scrollbar takes its width when the rows
// fit), and when the connection is lost the table is empty at once, before any
// further X event, and the Description button is disabled.
TEST_F(Operator, ValueColumnFillsTheTableAndALostConnectionEmptiesItAtOnce) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    Pause(300);
    bool savedTree = false, savedLost = false;
    std::pair<bool, bool> barsTree{true, true};
    Then("-", [] { return true; }, [&] {
        savedTree = sv::SaveWindowImage(*window, "tree_shown.ppm");
        sv::GetTableScrollBars(*Panel().GetGrid(), barsTree.first, barsTree.second);
        server->DropConnections();
        // Nothing but the connection's socket wakes the loop now (no timer of
        // the test's, no X event): the picture is taken from an FLTK time-out
        // once the loop has noticed the loss and gone back to sleep.
        stepper.Stop();
        generator.Stop();
        struct Shot {
            Operator* self;
            bool* saved;
            int looks;
            static void Take(void* data) {
                auto* s = static_cast<Shot*>(data);
                // A slow machine may not have noticed the loss yet: look again
                // (for ten seconds at most; the test then fails on the picture).
                if (s->self->window->GetMode() != MainWindow::ModeNoTree && ++s->looks < 100) {
                    Fl::repeat_timeout(0.1, Take, data);
                    return;
                }
                *s->saved = sv::SaveWindowImage(*s->self->window, "connection_lost.ppm");
                s->self->stepper.Start();
                // The wait this runs in knows nothing of that timer: end it soon.
                Fl::add_timeout(0.005, [](void*) {}, nullptr);
            }
        };
        static Shot shot;
        shot = Shot{this, &savedLost, 0};
        Fl::add_timeout(0.5, Shot::Take, &shot);
    });
    Then("the loss noticed and the picture taken",
         [&] { return savedLost && window->GetMode() == MainWindow::ModeNoTree; });
    ASSERT_TRUE(Run());
    Image shown, lost;
    ASSERT_TRUE(savedTree && ReadPpm("tree_shown.ppm", shown));
    ASSERT_TRUE(savedLost && ReadPpm("connection_lost.ppm", lost));
    // The picture has the menu bar above the output area.
    ControlGrid& grid = *Panel().GetGrid();
    const int32_t menuHeight = shown.height - window->GetSizePixel().Height();
    const sv::Rectangle table(sv::Point(grid.GetPosPixel().X(), grid.GetPosPixel().Y() + menuHeight), grid.GetSizePixel());
    EXPECT_EQ(barsTree, (std::pair<bool, bool>{false, false}));
    const TableLook withTree = LookAtTable(shown, table, grid.GetDataRowHeight());
    EXPECT_GT(withTree.white, 1000u);
    EXPECT_TRUE(withTree.reachesRightEdge) << "the value column stops short of the table's edge";
    const TableLook afterLoss = LookAtTable(lost, table, grid.GetDataRowHeight());
    EXPECT_EQ(afterLoss.white, 0u) << "empty rows still shown";

    // With the tree gone there is nothing to describe: neither a click on the
    // Description button nor Alt+D opens an empty box.
    bool openedByClick = true;
    Then("-", [] { return true; }, [this] { ClickOn(Panel().GetDescriptionButton()); });
    Pause(300);
    Then("-", [] { return true; }, [&] {
        openedByClick = Panel().GetDescriptionButton().GetState();
        Key(XK_d, true);
    });
    Pause(300);
    ASSERT_TRUE(Run());
    EXPECT_FALSE(openedByClick);
    EXPECT_FALSE(Panel().GetDescriptionButton().GetState()) << "opened by Alt+D";
}

// A tree of 200 groups needs the vertical scrollbar, and the columns still fit
// beside it.
TEST_F(Operator, ManyGroupsShowNoHorizontalScrollBar) {
    std::string text = "Main | ga | | | Root |\n";
    for (int i = 0; i < 200; ++i) text += "Main.Group" + std::to_string(i) + " | g | | | Group |\n";
    Start(text);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    Pause(300);
    std::pair<bool, bool> bars{true, false};
    Then("-", [] { return true; }, [&] { sv::GetTableScrollBars(*Panel().GetGrid(), bars.first, bars.second); });
    ASSERT_TRUE(Run());
    EXPECT_EQ(window->GetRoot().ChildCount(), 200);
    EXPECT_EQ(bars, (std::pair<bool, bool>{false, true}));
}

// A root of forty rows whose last row is a group of sixty, both taller than the
// table. Every move of the selected row (Down, Page Down, End, Page Up, Up, Home,
// and the rows the program chooses: a group opened, Back, Refresh) scrolls the
// table so that the row shows whole, and the model's top row is the first row
// shown; a double click stays on the row its first click chose; the wheel and the
// scroll bar scroll without touching the selection, and the next key brings the
// selected row back into view. Throughout, the scroll bar's thumb matches the
// rows shown: as long against its trough as the rows shown against the group's
// rows, and where the top row is.
TEST_F(Operator, TheTableFollowsTheSelectedRow) {
    std::string text = "Main | ga | | | Root |\n";
    for (int i = 0; i < 39; ++i) text += "Main.Top" + std::to_string(i) + " | | t" + std::to_string(i) + " | | Top |\n";
    text += "Main.Many | g | | | Sixty items |\n";
    for (int i = 0; i < 60; ++i) text += "Main.Many.Item" + std::to_string(i) + " | | v" + std::to_string(i) + " | | Item |\n";
    Start(text);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    ControlGrid& grid = *Panel().GetGrid();
    // How the scroll bar stood when it last did not match, for the step that
    // then never came.
    std::string scrollBar;
    const auto shown = [this, &grid, &scrollBar](int32_t& first, int32_t& last) {
        first = last = -1;
        if (!sv::GetTableRowsShown(grid, first, last) || first < 0 || grid.GetTopRow() != first) return false;
        ControlItem* group = Panel().GetCurrentGroup();
        int32_t rows = 0;
        while (group && group->GetChild(static_cast<uint16_t>(rows))) ++rows;
        const testing::AssertionResult matches = ScrollBarMatches(grid, rows);
        if (!matches) scrollBar = matches.message();
        return bool(matches);
    };
    // The selected row `row` named `name` shows whole, where the model has its top row.
    const auto showsRow = [this, &grid, shown](int32_t row, std::string name) {
        int32_t first, last;
        return RowIs(name.c_str()) && grid.GetCurRow() == row && grid.IsRowSelected(row) && shown(first, last) &&
               first <= row && row <= last && sv::HasKeyboardFocus(grid);
    };
    // A group just shown, from its first row, nothing selected.
    const auto freshGroup = [this, &grid, shown](const char* group) {
        int32_t first, last;
        ControlItem* g = Panel().GetCurrentGroup();
        return g && std::string(g->GetName()) == group && TreeShown() && grid.GetCurRow() < 0 && shown(first, last) &&
               first == 0;
    };
    int32_t page = 0, bottomRow = -1;
    Then("the root", [freshGroup] { return freshGroup("Main"); }, [&] {
        page = grid.GetVisibleRows();
        EXPECT_GT(page, 3);
        EXPECT_LT(page, 39) << "the rows must not all fit";
        // A double click at the table's bottom edge, where a row may show only
        // in part: the first click scrolls it into view, and the double click
        // stays on that row, not the one scrolled under the pointer.
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(grid, r));
        const int y = r.GetHeight() - 4;  // below the frame's top line
        bottomRow = (y - 1) / grid.GetDataRowHeight();
        ClickAt(r.Left() + 20, r.Top() + y, 2);
    });
    Then("the double click kept the row at the bottom edge", [showsRow, &bottomRow] {
        return showsRow(bottomRow, "Top" + std::to_string(bottomRow));
    }, [this] { Key(XK_End); });
    Then("End: the group's row, the last of the root", [showsRow] { return showsRow(39, "Many"); },
         [this] { Key(XK_Return); });
    Then("Return opened the group at its top", [freshGroup] { return freshGroup("Many"); });
    // The row each key leaves selected: `row` plus `pages` times the rows of a page.
    struct Move {
        KeySym key;
        int presses;
        int32_t row;
        int32_t pages;
    };
    bool saved = false;
    const std::vector<Move> moves{{XK_Down, 1, 0, 0},      {XK_Down, 20, 20, 0}, {XK_End, 1, 59, 0},
                                  {XK_Page_Up, 1, 59, -1}, {XK_Up, 1, 58, -1},   {XK_Home, 1, 0, 0},
                                  {XK_Page_Down, 1, 0, 1}};
    for (const Move& m : moves) {
        Then("-", [] { return true; }, [this, m] {
            for (int i = 0; i < m.presses; ++i) Key(m.key);
        });
        Then(std::string(XKeysymToString(m.key)) + " x" + std::to_string(m.presses) + ": its row shown whole",
             [showsRow, m, &page] {
                 const int32_t row = m.row + m.pages * page;
                 return showsRow(row, "Item" + std::to_string(row));
             },
             [this, m, &saved] {
                 if (m.key == XK_End) saved = sv::SaveWindowImage(*window, "table_at_end.ppm");
             });
    }
    // Scrolling by the wheel and by a click into the scroll bar's trough below
    // its thumb: the rows move, the selection stays.
    const auto scrolledAway = [this, &grid, shown, &page] {
        int32_t first, last;
        return shown(first, last) && first > page && grid.GetCurRow() == page && grid.IsRowSelected(page) &&
               RowIs(("Item" + std::to_string(page)).c_str());
    };
    Then("-", [] { return true; }, [this, &grid] {
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(grid, r));
        XTestFakeMotionEvent(dpy, -1, r.Left() + 40, r.Top() + r.GetHeight() / 2, 0);
        for (int i = 0; i < 20; ++i) {
            XTestFakeButtonEvent(dpy, 5, True, 0);
            XTestFakeButtonEvent(dpy, 5, False, 0);
        }
        XFlush(dpy);
    });
    Then("the wheel scrolled past the selected row, which stays selected", scrolledAway, [this] { Key(XK_Down); });
    Then("Down: the next row shown whole", [showsRow, &page] { return showsRow(page + 1, "Item" + std::to_string(page + 1)); },
         [this] { Key(XK_Up); });
    Then("Up", [showsRow, &page] { return showsRow(page, "Item" + std::to_string(page)); }, [this, &grid] {
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(grid, r));
        const int bar = Fl::scrollbar_size();
        ClickAt(r.Left() + r.GetWidth() - 1 - bar / 2, r.Top() + r.GetHeight() - 2 - bar - 3);
    });
    Then("the scroll bar scrolled past the selected row, which stays selected", scrolledAway,
         [this] { Key(XK_b, true); });
    Then("Alt+B: the root from its top", [freshGroup] { return freshGroup("Main"); }, [this] { Key(XK_End); });
    Then("End in the root", [showsRow] { return showsRow(39, "Many"); }, [this] { Key(XK_F5); });
    Then("F5: the root again from its top", [freshGroup] { return freshGroup("Main"); });
    ASSERT_TRUE(Run()) << "the scroll bar: " << scrollBar;

    // The picture at the end of the group: the selected row's colour fills one
    // whole row inside the table's frame, nowhere cut off.
    Image img;
    ASSERT_TRUE(saved && ReadPpm("table_at_end.ppm", img));
    const int32_t menuHeight = img.height - window->GetSizePixel().Height();
    const int32_t top = grid.GetPosPixel().Y() + menuHeight, height = grid.GetSizePixel().Height();
    const int x = grid.GetPosPixel().X() + grid.GetColumnWidth(1) - 4;
    uchar red, green, blue;
    Fl::get_color(fl_lighter(FL_SELECTION_COLOR), red, green, blue);
    int selectedRows = 0, firstSelected = -1;
    for (int y = top; y < top + height; ++y) {
        const unsigned char* p = &img.rgb[(size_t(y) * img.width + x) * 3];
        if (p[0] == red && p[1] == green && p[2] == blue) {
            ++selectedRows;
            if (firstSelected < 0) firstSelected = y;
        }
    }
    EXPECT_EQ(selectedRows, grid.GetDataRowHeight() - 1) << "the selected row is cut off or not shown";
    EXPECT_GT(firstSelected, top);
    EXPECT_LE(firstSelected + grid.GetDataRowHeight(), top + height - 1);
}

// The serial generator at the real window: the operator connects to it, the
// tree arrives over the line, a value typed and committed with Return reaches
// the generator, and F5 reads the group back; the loop sleeps on the port.
TEST_F(Operator, WorksASerialGeneratorFromTheWindow) {
    StartOnTheLine();
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    sv::Edit& field = Panel().GetPlainValueField();
    Then("the tree", [] { return true; }, [this] {
        auto* line = static_cast<SerialBrivel*>(window->GetList().Find("Line"));
        ASSERT_EQ(window->GetCommunication().GetConnection(), line);
        EXPECT_EQ(window->GetWatchedSocket(), line->GetPort()->Handle());
        EXPECT_TRUE(server->Received().empty());
        ClickRow(1);
    });
    Then("the level's row, the table focused", [this] {
        return RowIs("Level") && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this] { Type("7"); });
    Then("the digit in the value field", [&field] { return field.GetText() == "57"; }, [this] { Key(XK_Return); });
    Then("the generator holds the value", [this] { return GeneratorValue({"Main", "Level"}) == "57"; }, [this] {
        EXPECT_EQ(serial->Received().back(), "SET Main.Level=57");
        server->Tree().Find({"Main", "Level"})->value = "58";
        Key(XK_F5);
    });
    Then("F5 read the value back", [this] {
        return TreeShown() && window->GetRoot().ChildCount() == 2 && window->GetRoot().Child(1)->GetValue() &&
               std::string(window->GetRoot().Child(1)->GetValue()) == "58";
    });
    ASSERT_TRUE(Run());
    EXPECT_EQ(serial->Received().front(), "LOGON operator secret");
}

// The serial line goes while a dialog is open over the window: the window's
// tick in the dialog's loop finds the loss and tells it in one box, "No port".
// The Logon dialog, confirmed after that box, sends nothing and brings no box
// of its own; Generator Command closes with the session. Nothing more comes.
class SerialLineGoes : public Operator {
public:
    // Logged on over the line.
    void LogOnOverTheLine() {
        StartOnTheLine();
        if (!HasFatalFailure()) LogOn();
    }
    sv::MessBox* Box() {
        sv::Window* modal = App().GetModalWindow();
        return modal && modal->GetType() == sv::WindowType::MessBox ? static_cast<sv::MessBox*>(modal) : nullptr;
    }
    // The operator reads the box and closes it with Return.
    void ReadTheBox() {
        Then("a box", [this] { return Box() != nullptr; }, [this] {
            boxes.push_back(Box()->GetMessText().GetStr());
            Key(XK_Return);
        });
    }
    // A while later: any box that came meanwhile is kept and closed, so that
    // the steps end either way.
    void NoMoreBoxes() {
        Pause(1000);
        Then("-", [] { return true; }, [this] {
            if (sv::MessBox* box = Box()) {
                boxes.push_back(box->GetMessText().GetStr());
                box->EndMessBox(sv::RET_OK);
            }
        });
        Then("no dialog", [] { return !App().GetModalWindow(); });
    }
    void ExpectTheLossAlone() {
        EXPECT_EQ(boxes, std::vector<std::string>{"A communication error has occurred:\nNo port"});
        EXPECT_FALSE(window->GetCommunication().IsLoggedOn());
        EXPECT_FALSE(window->GetCommunication().AwaitsSessionReply());
        EXPECT_TRUE(window->GetCommunication().IsConnected());
        EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
        EXPECT_EQ(window->GetRoot().ChildCount(), 0);
    }

    std::vector<std::string> boxes;
};

TEST_F(SerialLineGoes, UnderTheLogonDialog) {
    LogOnOverTheLine();
    ASSERT_FALSE(HasFatalFailure());
    Then("-", [] { return true; }, [this] { menu->UserSelect(MainWindow::MenuLogoff); });
    Then("logged off", [this] {
        return window->GetMode() == MainWindow::ModeNoTree && !window->GetCommunication().AwaitsSessionReply();
    }, [this] {
        Key(XK_c, true);
        Key(XK_l);
    });
    Then("the Logon dialog", [this] { return Dialog(23449) != nullptr; }, [this] { serial.reset(); });
    ReadTheBox();
    Then("the Logon dialog, the box gone", [this] { return !Box() && Dialog(23449); }, [this] {
        sv::ModalDialog& d = *Dialog(23449);
        Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
        Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
        Key(XK_Return);
    });
    NoMoreBoxes();
    ASSERT_TRUE(Run());
    ExpectTheLossAlone();
}

TEST_F(SerialLineGoes, UnderTheGeneratorCommandDialog) {
    LogOnOverTheLine();
    ASSERT_FALSE(HasFatalFailure());
    bool openAfterBox = false;
    Then("-", [] { return true; }, [this] {
        Key(XK_c, true);
        Key(XK_g);
    });
    Then("the command dialog with its line focused", [this] {
        return ShownCommandLine() && sv::HasKeyboardFocus(*ShownCommandLine());
    }, [this] {
        ShownCommandLine()->UserSetText("GET Main.Level");
        serial.reset();
    });
    ReadTheBox();
    Then("the box gone", [this] { return !Box(); }, [this, &openAfterBox] {
        // Still open, Execute would send its line to the dead port.
        sv::ModalDialog* d = Dialog(23450);
        openAfterBox = d && d->IsInExecute();
        if (openAfterBox) Key(XK_Escape);
    });
    NoMoreBoxes();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(openAfterBox) << "the dialog stayed open after the session ended";
    ExpectTheLossAlone();
}

// Acts once FLTK's list of a drop-down list has been open a while (drawn). The
// open list runs FLTK's own loop, so the act comes from one of FLTK's time-outs.
struct InOpenMenu {
    std::function<void()> act;
    int ticks = 0;
    bool done = false;
    static void Tick(void* data) {
        auto* s = static_cast<InOpenMenu*>(data);
        if (!MenuShot::ListShown() || ++s->ticks < 4) {
            Fl::repeat_timeout(0.05, Tick, data);
            return;
        }
        s->done = true;
        s->act();
    }
    void Start() { Fl::add_timeout(0.05, Tick, this); }
};

// One key pressed in a list with the focus, and what it shows after: the entry
// selected and how often the select handler has run in all.
struct ListKey {
    KeySym key;
    uint16_t selected;
    int selects;
};
// Presses the keys one after the other, each once the list shows what the one
// before should have left (a key that left the list would leave the next key
// nothing to move). The list keeps the focus throughout.
void WalkList(Operator& op, const std::string& what, std::function<sv::ListBox*()> list, const int& selects,
              const std::vector<ListKey>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        const ListKey k = keys[i];
        op.Then(what + ": key " + std::to_string(i), [list] { return list() != nullptr; }, [&op, k] { op.Key(k.key); });
        op.Then(what + ": after key " + std::to_string(i) + " entry " + std::to_string(k.selected) + " selected, " +
                    std::to_string(k.selects) + " selects",
                [list, k, &selects] {
                    sv::ListBox* l = list();
                    return l && l->GetSelectEntryPos() == k.selected && selects == k.selects && sv::HasKeyboardFocus(*l);
                });
    }
}

// The editor row's choice list: Up and Down pick the choice before or after
// without opening the list, and stay in the list at either end; each pick runs
// the list's select handler once. Alt+Down opens the list, where a pick by key
// counts as well; Space opens it too, and Escape closes it unchanged.
TEST_F(Operator, ChoiceListPicksWithUpAndDownAndOpensWithAltDown) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    int selects = 0;
    Then("the tree", [] { return true; }, [this] { ClickRow(RowStandard); });
    Then("the standard's row, the table focused", [this] {
        return RowIs("Standard") && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this, &selects] {
        Panel().GetChoiceList().SetSelectHdl(sv::Link([&selects] { ++selects; }));
        Key(XK_F2);
    });
    const auto list = [this]() -> sv::ListBox* {
        sv::ListBox& l = Panel().GetChoiceList();
        return l.IsVisible() && l.GetEntryCount() == 2 ? &l : nullptr;
    };
    Then("the choice list focused, PAL selected", [this, list] {
        return sv::HasKeyboardFocus(*list()) && list()->GetSelectEntry() == "PAL";
    });
    // PAL, NTSC.
    WalkList(*this, "choices", list, selects, {{XK_Down, 1, 1}, {XK_Down, 1, 1}, {XK_Up, 0, 2}, {XK_Up, 0, 2}, {XK_Down, 1, 3}});
    InOpenMenu pick{[this] {
        KeyInPlace(XK_Up);
        KeyInPlace(XK_Return);
    }};
    Then("-", [] { return true; }, [this, &pick] {
        pick.Start();
        Key(XK_Down, true);
    });
    Then("Alt+Down opened the list, Up and Return picked PAL", [&pick, list, &selects] {
        return pick.done && !MenuShot::ListShown() && list()->GetSelectEntryPos() == 0 && selects == 4;
    });
    InOpenMenu close{[this] { KeyInPlace(XK_Escape); }};
    Then("-", [] { return true; }, [this, &close] {
        close.Start();
        Key(XK_space);
    });
    Then("Space opened the list, Escape closed it", [&close] { return close.done && !MenuShot::ListShown(); });
    Pause(200);
    const bool ran = Run();
    Fl::remove_timeout(InOpenMenu::Tick);
    ASSERT_TRUE(ran);
    EXPECT_EQ(selects, 4);
    EXPECT_EQ(Panel().GetChoiceList().GetSelectEntry(), "PAL");
    EXPECT_TRUE(sv::HasKeyboardFocus(Panel().GetChoiceList()));
}

// The Connect dialog's generator list and the serial setup dialog's port and
// baud-rate lists pick with Up and Down and keep the focus at either end.
TEST_F(Operator, DialogDropDownListsPickWithUpAndDown) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    int generators = 0, ports = 0, rates = 0;
    const auto listOf = [this](uint32_t dialog, uint16_t id) {
        return [this, dialog, id]() -> sv::ListBox* {
            sv::ModalDialog* d = Dialog(dialog);
            return d ? Find<sv::ListBox>(*d, sv::WindowType::ListBox, id) : nullptr;
        };
    };
    Then("the main window", [this] {
        sv::Rectangle r;
        return sv::GetScreenRect(*window, r);
    }, [this] { menu->UserSelect(MainWindow::MenuConnect); });
    const auto generatorList = listOf(23445, 34);
    Then("the Connect dialog with the generator list focused", [generatorList] {
        return generatorList() && sv::HasKeyboardFocus(*generatorList());
    }, [generatorList, &generators] { generatorList()->SetSelectHdl(sv::Link([&generators] { ++generators; })); });
    // Studio, Line.
    WalkList(*this, "generators", generatorList, generators,
             {{XK_Down, 1, 1}, {XK_Down, 1, 1}, {XK_Up, 0, 2}, {XK_Up, 0, 2}, {XK_Down, 1, 3}});
    Then("-", [] { return true; }, [this] { Key(XK_Escape); });
    // The serial generator's settings: Setup, then Settings on "Line".
    Then("the Connect dialog closed", [this] { return !App().GetModalWindow(); }, [this] { Key(XK_s, true); });
    Then("the Setup dialog", [this] { return Dialog(23441) != nullptr; }, [this] {
        sv::ModalDialog& d = *Dialog(23441);
        auto* names = Find<sv::ListBox>(d, sv::WindowType::ListBox, 16);
        names->UserSelect(names->GetEntryPos("Line"));
        Find<sv::PushButton>(d, sv::WindowType::PushButton, 14)->UserClick();
    });
    const auto portList = listOf(23444, 18), rateList = listOf(23444, 20);
    Then("the serial dialog", [this] { return Dialog(23444) != nullptr; }, [this, portList, rateList, &ports, &rates] {
        portList()->SetSelectHdl(sv::Link([&ports] { ++ports; }));
        rateList()->SetSelectHdl(sv::Link([&rates] { ++rates; }));
        Key(XK_p, true);
    });
    Then("the port list focused on COM2", [portList] {
        return sv::HasKeyboardFocus(*portList()) && portList()->GetSelectEntry() == "COM2";
    });
    WalkList(*this, "ports", portList, ports,
             {{XK_Down, 2, 1}, {XK_Up, 1, 2}, {XK_Up, 0, 3}, {XK_Up, 0, 3}, {XK_Down, 1, 4}});
    Then("-", [] { return true; }, [this] { Key(XK_b, true); });
    Then("the baud-rate list focused on its last entry", [rateList] {
        return sv::HasKeyboardFocus(*rateList()) && rateList()->GetSelectEntry() == "57600";
    });
    WalkList(*this, "rates", rateList, rates, {{XK_Down, 6, 0}, {XK_Up, 5, 1}, {XK_Down, 6, 2}, {XK_Down, 6, 2}, {XK_Up, 5, 3}});
    Then("-", [] { return true; }, [this] { Key(XK_Escape); });
    Then("back in the Setup dialog", [this] { return Dialog(23441) != nullptr; }, [this] { Key(XK_Escape); });
    Then("the dialogs closed", [this] { return !App().GetModalWindow(); });
    ASSERT_TRUE(Run());
    EXPECT_EQ(generators, 3);
    EXPECT_EQ(ports, 4);
    EXPECT_EQ(rates, 3);
}

// The command line's list: a click on the arrow opens it, a click on a line takes
// the line into the field and leaves the list open, a double click runs the line.
// Escape closes the list and leaves the focus in the field, where typing goes on
// and Return runs what was typed. The dialog, kept from one opening to the next,
// opens with the focus in its line each time.
TEST_F(Operator, CommandLineListTakesRunsAndClosesOnEscape) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    const auto line = [this] { return ShownCommandLine(); };
    const auto listOpen = [line] {
        sv::Rectangle r;
        return line() && sv::GetOpenListEntryRect(*line(), 0, r);
    };
    const auto lineFocused = [line] { return line() && sv::HasKeyboardFocus(*line()); };
    const auto clickEntry = [this, line](uint16_t pos, int clicks) {
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetOpenListEntryRect(*line(), pos, r));
        ClickAt(r.Left() + r.GetWidth() / 2, r.Top() + r.GetHeight() / 2, clicks);
    };
    const char kOne[] = "SET Main.City=one", kTwo[] = "SET Main.City=two";
    Then("-", [] { return true; }, [this] {
        Key(XK_c, true);
        Key(XK_g);
    });
    Then("the command dialog with its line focused", lineFocused, [this, line, kOne] {
        line()->UserSetText(kOne, 17);
        Key(XK_Return);
    });
    Then("the first line ran", [this] { return GeneratorValue({"Main", "City"}) == "one"; }, [this, line, kTwo] {
        line()->UserSetText(kTwo, 17);
        Key(XK_Return);
    });
    Then("the second line ran", [this, line] {
        return GeneratorValue({"Main", "City"}) == "two" && line()->GetEntryCount() == 2;
    }, [this] {
        // Closed with the mouse: the focus is on Close as the dialog goes.
        ClickOn(*Find<sv::CancelButton>(*Dialog(23450), sv::WindowType::CancelButton, 1));
    });
    Then("the dialog closed", [this] { return !App().GetModalWindow(); }, [this] {
        Key(XK_c, true);
        Key(XK_g);
    });
    Then("the dialog again, with the focus in its line", lineFocused, [this, line] {
        sv::Rectangle r;
        ASSERT_TRUE(sv::GetScreenRect(*line(), r));
        ClickAt(r.Left() + r.GetWidth() - 4, r.Top() + r.GetHeight() / 2);  // the arrow
    });
    Then("the list opened", listOpen, [clickEntry] { clickEntry(0, 1); });
    Then("a click took the first line, the list still open", [line, listOpen, kOne] {
        return line()->GetText() == kOne && listOpen();
    }, [clickEntry] { clickEntry(0, 2); });
    Then("the double click ran it and closed the list", [this, listOpen, lineFocused] {
        return GeneratorValue({"Main", "City"}) == "one" && !listOpen() && lineFocused();
    }, [this] { Key(XK_Down, true); });
    Then("Alt+Down opened the list", listOpen, [this] { Key(XK_Escape); });
    Then("Escape closed the list, the dialog open, the line focused", [listOpen, lineFocused] {
        return !listOpen() && lineFocused();
    }, [this] {
        sv::SaveWindowImage(*Dialog(23450), "command_dialog.ppm");
        Key(XK_End);  // the line ran, so its text is selected
        Type("x");
    });
    Then("typing goes on in the line", [line] { return line() && line()->GetText() == "SET Main.City=onex"; },
         [this] { Key(XK_Return); });
    Then("Return ran the typed line", [this] { return GeneratorValue({"Main", "City"}) == "onex"; }, [this] {
        EXPECT_EQ(sv::GetShownText(*Find<sv::ComboBox>(*Dialog(23450), sv::WindowType::ComboBox, 56)), "SET Main.City=onex");
        Key(XK_Escape);
    });
    Then("the dialog closed", [this] { return !App().GetModalWindow(); });
    ASSERT_TRUE(Run());
    size_t ones = 0;
    for (const std::string& r : server->Received()) ones += r.find("Main.City=one") != std::string::npos;
    EXPECT_GE(ones, 2u) << "the double click sent the first line again";
}

// However Execute is given (a click on the button, Alt+E, Return, a double click
// in the list), the keyboard is back in the command line with its text selected,
// so the next letters typed replace the line. The kept dialog opens again with
// its line selected: Return runs it once more, typing replaces it.
TEST_F(Operator, ExecuteLeavesTheCommandLineSelectedForTheNextLine) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    const auto line = [this] { return ShownCommandLine(); };
    const auto typedOver = [line](const char* text) {
        return [line, text] { return line() && line()->GetText() == text && sv::HasKeyboardFocus(*line()); };
    };
    struct Way {
        const char* name;
        const char* value;  // the line runs "SET Main.City=" with it
        std::function<void()> run;
    };
    const std::vector<Way> ways{
        {"a click on Execute", "one",
         [this] { ClickOn(*Find<sv::PushButton>(*Dialog(23450), sv::WindowType::PushButton, 58)); }},
        {"Alt+E", "two", [this] { Key(XK_e, true); }},
        {"Return", "three", [this] { Key(XK_Return); }},
        // Opens the list at its arrow; the double click follows once it is open.
        {"a double click in the list", "one", [this, line] {
             sv::Rectangle r;
             ASSERT_TRUE(sv::GetScreenRect(*line(), r));
             ClickAt(r.Left() + r.GetWidth() - 4, r.Top() + r.GetHeight() / 2);
         }},
    };
    Then("-", [] { return true; }, [this] {
        Key(XK_c, true);
        Key(XK_g);
    });
    for (const Way& way : ways) {
        const std::string what = way.name;
        Then(what + ": the line focused", [line] { return line() && sv::HasKeyboardFocus(*line()); }, [line, way] {
            if (std::string(way.name).find("list") == std::string::npos)
                line()->UserSetText(std::string("SET Main.City=") + way.value);
            way.run();
        });
        if (what.find("list") != std::string::npos)
            Then(what + ": the list open", [line] {
                sv::Rectangle r;
                return line() && sv::GetOpenListEntryRect(*line(), 0, r);
            }, [this, line] {
                sv::Rectangle r;
                ASSERT_TRUE(sv::GetOpenListEntryRect(*line(), 0, r));
                ClickAt(r.Left() + r.GetWidth() / 2, r.Top() + r.GetHeight() / 2, 2);
            });
        Then(what + ": the line ran", [this, way] { return GeneratorValue({"Main", "City"}) == way.value; },
             [this] { Type("q"); });
        Then(what + ": typing replaced the line", typedOver("q"));
    }
    Then("-", [] { return true; }, [this] {
        server->Tree().Find({"Main", "City"})->value = "elsewhere";
        Key(XK_Escape);
    });
    // Each time the dialog closes with the cursor at the end of the line.
    const auto reopen = [this, line](const std::string& what, std::function<void()> act) {
        Then(what + ": closed", [] { return !App().GetModalWindow(); }, [this] {
            Key(XK_c, true);
            Key(XK_g);
        });
        Then(what + ": open, its line focused", [line] { return line() && sv::HasKeyboardFocus(*line()); }, act);
    };
    const auto closeAtTheEnd = [this, line] {
        line()->UserSetText("SET Main.City=four");
        Key(XK_Escape);
    };
    reopen("a new line", closeAtTheEnd);
    reopen("Return", [this] { Key(XK_Return); });
    Then("Return ran the kept line", [this] { return GeneratorValue({"Main", "City"}) == "four"; }, closeAtTheEnd);
    reopen("typing", [this] { Type("z"); });
    Then("typing replaced the kept line", typedOver("z"), [this] { Key(XK_Escape); });
    Then("the dialog closed at the end", [] { return !App().GetModalWindow(); });
    ASSERT_TRUE(Run());
}

// The Add dialog, built in code, shows its controls inside it and its buttons'
// texts whole at the program's font.
TEST_F(Operator, AddDialogShowsItsButtonsWhole) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    bool saved = false;
    Then("the tree", [] { return true; }, [this] { Key(XK_a, true); });
    Then("the Add dialog", [] { return ShownAddDialog() != nullptr; }, [this, &saved] {
        AddDialog& d = *ShownAddDialog();
        sv::Rectangle area;
        ASSERT_TRUE(sv::GetScreenRect(d, area));
        for (sv::Window* c : std::initializer_list<sv::Window*>{&d.GetEntry(), &d.GetOkButton(), &d.GetCancelButton()}) {
            sv::Rectangle r;
            ASSERT_TRUE(sv::GetScreenRect(*c, r));
            EXPECT_GE(r.Left(), area.Left()) << c->GetText();
            EXPECT_LE(r.Left() + r.GetWidth(), area.Left() + area.GetWidth()) << c->GetText() << " cut off at the right";
            EXPECT_LE(r.Top() + r.GetHeight(), area.Top() + area.GetHeight()) << c->GetText() << " cut off at the bottom";
        }
        for (sv::Window* b : std::initializer_list<sv::Window*>{&d.GetOkButton(), &d.GetCancelButton()}) {
            sv::Size label, room;
            ASSERT_TRUE(sv::GetLabelRoom(*b, label, room));
            EXPECT_LE(label.Width(), room.Width()) << b->GetText();
        }
        saved = sv::SaveWindowImage(d, "add_dialog.ppm");
        Key(XK_Escape);
    });
    Then("the dialog closed", [] { return !App().GetModalWindow(); });
    ASSERT_TRUE(Run());
    EXPECT_TRUE(saved);
}

// Help Contents opens over the main window, centred on it, wherever that window
// is; its text fills it, as the status bar fills the main window's bottom.
TEST_F(Operator, HelpContentsOpensOverTheMainWindow) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    sv::Help help;
    App().SetHelp(&help);
    const auto find = [](const std::string& label) -> Fl_Window* {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w->shown() && w->label() && label == w->label()) return w;
        return nullptr;
    };
    Fl_Window* main = nullptr;
    Then("the main window", [&] { return (main = find(window->GetText())) != nullptr; },
         [&] { main->position(200, 150); });
    Then("the main window moved", [&] { return main->x() == 200 && main->y() == 150; }, [this] {
        Key(XK_h, true);
        Key(XK_c);
    });
    Fl_Window* shown = nullptr;
    Then("the help window", [&] { return (shown = find("Contents")) != nullptr; });
    Pause(200);
    ASSERT_TRUE(Run());
    App().SetHelp(nullptr);
    ASSERT_NE(shown, nullptr);
    // Where the main window was moved to, the help window fits on the screen
    // centred on it: the middles meet (to the pixel a halving rounds off).
    EXPECT_LE(std::abs(shown->x() + shown->w() / 2 - (main->x() + main->w() / 2)), 1) << "help at x " << shown->x();
    EXPECT_LE(std::abs(shown->y() + shown->h() / 2 - (main->y() + main->h() / 2)), 1) << "help at y " << shown->y();
    // No strip of the window's face shows below the help text or the status bar:
    // each reaches its window's bottom edge, and its sides.
    ASSERT_EQ(shown->children(), 1);
    const Fl_Widget* text = shown->child(0);
    EXPECT_EQ(sv::Rectangle(sv::Point(text->x(), text->y()), sv::Size(text->w(), text->h())),
              sv::Rectangle(sv::Point(0, 0), sv::Size(shown->w(), shown->h())));
    sv::Rectangle bar, mainArea;
    ASSERT_TRUE(sv::GetScreenRect(window->GetStatusBar(), bar));
    ASSERT_TRUE(sv::GetScreenRect(*window, mainArea));
    EXPECT_EQ(bar.Top() + bar.GetHeight(), mainArea.Top() + mainArea.GetHeight());
    EXPECT_EQ(bar.Left(), mainArea.Left());
    EXPECT_EQ(bar.GetWidth(), mainArea.GetWidth());
    shown->hide();
}

// The View menu shows Refresh's shortcut apart from its label, at the right edge
// of the menu: in its picture the text's columns have a wide gap between "Refresh"
// and "F5", and "F5" ends near the right edge.
TEST_F(Operator, ViewMenuShowsTheShortcutApartFromTheLabel) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    bool saved = false;
    MenuShot shot{this, &saved, "view_menu.ppm", XK_v};
    std::remove(shot.path);
    Then("the main window", [this] {
        sv::Rectangle r;
        return sv::GetScreenRect(*window, r) && !Fl::grab();
    }, [&shot] {
        Fl::add_timeout(0.05, MenuShot::Tick, &shot);
        shot.Press();
    });
    Then("the menu's picture taken and the menu closed", [&saved] { return saved && !Fl::grab(); });
    const bool ran = Run();
    Fl::remove_timeout(MenuShot::Tick);
    ASSERT_TRUE(ran);
    Image img;
    ASSERT_TRUE(ReadPpm(shot.path, img));
    // Columns with text (dark pixels) inside the menu's frame.
    std::vector<bool> text(static_cast<size_t>(img.width), false);
    for (int y = 3; y < img.height - 3; ++y)
        for (int x = 3; x < img.width - 3; ++x) {
            const unsigned char* p = &img.rgb[(size_t(y) * img.width + x) * 3];
            if (p[0] + p[1] + p[2] < 200) text[static_cast<size_t>(x)] = true;
        }
    int first = -1, last = -1, gap = 0, run = 0;
    for (int x = 0; x < img.width; ++x) {
        if (!text[static_cast<size_t>(x)]) {
            ++run;
            continue;
        }
        if (first >= 0) gap = std::max(gap, run);
        if (first < 0) first = x;
        last = x;
        run = 0;
    }
    ASSERT_GE(first, 0) << "no text in the menu's picture";
    EXPECT_GE(gap, 12) << "the shortcut runs into the label";
    EXPECT_GE(last, img.width - 12) << "the shortcut is not at the right edge";
}

// From the table, with a row's value shown: the Add dialog, which puts the
// keyboard in its entry before it opens, gives it back to the table when Escape
// closes it; Alt+C then opens the Communication menu and types nothing into the
// value; Down moves on to the next row.
TEST_F(Operator, TheTableKeepsTheKeyboardThroughADialogAndAMenuKey) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    sv::Edit& field = Panel().GetPlainValueField();
    const auto tableFocused = [this] { return !App().GetModalWindow() && sv::HasKeyboardFocus(*Panel().GetGrid()); };
    InOpenMenu menu{[this] { Key(XK_Escape); }};
    Then("-", [] { return true; }, [this] { ClickRow(RowStation); });
    Then("the station's row, the table focused", [this, tableFocused] { return RowIs("Station") && tableFocused(); },
         [this] { Key(XK_a, true); });
    Then("the Add dialog, its entry focused", [] {
        return ShownAddDialog() && sv::HasKeyboardFocus(ShownAddDialog()->GetEntry());
    }, [this] { Key(XK_Escape); });
    Then("the dialog closed, the table focused", tableFocused, [this, &menu] {
        menu.Start();
        Key(XK_c, true);
    });
    sv::String value;
    Then("the menu opened and closed again", [&menu] { return menu.done && !MenuShot::ListShown() && !Fl::grab(); },
         [this, &field, &value] {
             value = field.GetText();
             Key(XK_Down);
         });
    Then("Down selected the next row", [this, tableFocused] { return RowIs("City") && tableFocused(); });
    const bool ran = Run();
    Fl::remove_timeout(InOpenMenu::Tick, &menu);
    ASSERT_TRUE(ran);
    EXPECT_EQ(value, "Studio One") << "Alt+C typed into the value";
}

// FLTK's popups run a loop of their own; while one is held open the program goes
// on as with none. A logon answered a second late is taken and the tree is read
// under the open menu; a logon whose answer breaks off as the generator closes
// the connection ends the session, and its box comes after the menu has closed.
enum class Opener { AltC, AltV, ClickOnBar };
struct HeldMenu {
    const char* name;
    Opener opener;
    bool cutOff;  // the logon's answer breaks off and the connection closes
};

class MenuHeld : public Operator, public ::testing::WithParamInterface<HeldMenu> {
public:
    void Open(Opener opener) {
        sv::Rectangle r;
        switch (opener) {
            case Opener::AltC: Key(XK_c, true); break;
            case Opener::AltV: Key(XK_v, true); break;
            case Opener::ClickOnBar:
                ASSERT_TRUE(sv::GetScreenRect(*window, r));
                ClickAt(r.Left() + 20, r.Top() + 12);  // "Communication"
                break;
        }
    }
};

// A popup still open after this long is closed, so that a program that waits
// for it fails the test instead of hanging it.
void EndHeldPopup(void* data) {
    if (Fl::grab() && Fl::grab()->menu_window()) static_cast<Operator*>(data)->KeyInPlace(XK_Escape);
}

TEST_P(MenuHeld, TheLogonAndTheReadGoOnUnderIt) {
    const HeldMenu c = GetParam();
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    server->SetDelay(1000);
    if (c.cutOff) server->Next({testgen::Fault::CloseMidReply, 0, {}});
    OpenSession();
    Then("the logon sent, the dialogs gone", [this] { return !App().GetModalWindow() && !server->Received().empty(); },
         [this, c] {
             server->SetDelay(0);  // the logon's answer keeps its second
             Open(c.opener);
             Fl::add_timeout(20.0, EndHeldPopup, this);
         });
    Then("the menu open", [] { return MenuShot::ListShown() && Fl::grab(); });
    bool openAtEnd = false;
    sv::String box;
    if (c.cutOff) {
        Then("the loss's box", [] { return App().GetModalWindow() && App().GetModalWindow()->GetType() == sv::WindowType::MessBox; },
             [&] {
                 openAtEnd = MenuShot::ListShown() || Fl::grab();
                 box = static_cast<sv::MessBox*>(App().GetModalWindow())->GetMessText();
                 Key(XK_Return);
             });
        Then("the session ended", [this] { return !App().GetModalWindow() && !window->GetCommunication().IsConnected(); });
    } else {
        Then("the tree read", [this] {
            return window->GetMode() == MainWindow::ModeTreeShown && !window->GetCommunication().IsReading();
        }, [&] {
            openAtEnd = MenuShot::ListShown() && Fl::grab();
            KeyInPlace(XK_Escape);
        });
        Then("the menu closed", [] { return !MenuShot::ListShown() && !Fl::grab(); });
    }
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    if (c.cutOff) {
        EXPECT_FALSE(openAtEnd) << "the box came over the open menu";
        EXPECT_EQ(std::string(box.GetStr()).rfind("A communication error has occurred:\n", 0), 0u) << box.GetStr();
        EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
        EXPECT_EQ(window->GetRoot().ChildCount(), 0);
    } else {
        EXPECT_TRUE(openAtEnd) << "the read waited for the menu to close";
        ASSERT_EQ(window->GetRoot().ChildCount(), 5);
        EXPECT_EQ(window->GetRoot().Child(0)->ChildCount(), 2);
        EXPECT_EQ(GeneratorValue({"Main", "Station"}), "Studio One");
    }
    EXPECT_FALSE(MenuShot::ListShown());
}

INSTANTIATE_TEST_SUITE_P(Popups, MenuHeld,
                         ::testing::Values(HeldMenu{"CommunicationByAltC", Opener::AltC, false},
                                           HeldMenu{"CommunicationByAClick", Opener::ClickOnBar, false},
                                           HeldMenu{"ViewByAltV", Opener::AltV, false},
                                           HeldMenu{"CommunicationByAltCCutOff", Opener::AltC, true},
                                           HeldMenu{"CommunicationByAClickCutOff", Opener::ClickOnBar, true}),
                         [](const ::testing::TestParamInfo<HeldMenu>& i) { return std::string(i.param.name); });

// The editor row's choice list held open: the program's timer and idle work go
// on under it, so a lost connection ends the session at once, and the reset
// takes the row and with it the open list away (a clean close shows no box).
TEST_F(Operator, ALostConnectionEndsTheSessionUnderAnOpenChoiceList) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    Then("-", [] { return true; }, [this] { ClickRow(RowStandard); });
    Then("the standard's row with its choices", [this] {
        sv::ListBox& l = Panel().GetChoiceList();
        return RowIs("Standard") && l.IsVisible() && l.GetEntryCount() == 2 && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this] { Key(XK_F2); });
    Then("the choice list focused", [this] { return sv::HasKeyboardFocus(Panel().GetChoiceList()); }, [this] {
        Key(XK_Down, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    bool openAtLoss = false;
    Then("the list open", [] { return MenuShot::ListShown() && Fl::grab(); }, [&] {
        openAtLoss = true;
        server->DropConnections();
    });
    Then("the session ended", [this] {
        return window->GetMode() == MainWindow::ModeNoTree && !window->GetCommunication().IsConnected();
    });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(openAtLoss);
    EXPECT_FALSE(MenuShot::ListShown() || Fl::grab()) << "the list stayed open over the reset row";
    EXPECT_FALSE(App().GetModalWindow());
    EXPECT_EQ(window->GetRoot().ChildCount(), 0);
}

// A change waits for its answer in a loop of its own, and a menu opened
// meanwhile runs FLTK's loop on top of it, where that wait cannot go on. When
// the late answer comes the menu gives way: the change is taken without a box,
// and the table goes on with the next keys.
TEST_F(Operator, AMenuOpenedWhileAChangeWaitsGivesWayToItsAnswer) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    sv::Edit& field = Panel().GetPlainValueField();
    const auto waiting = [this] {
        return window->GetCommunication().IsInWait() && window->GetCommunication().IsAwaitingReply();
    };
    const auto stationValue = [this] { return std::string(window->GetRoot().Child(RowStation)->GetValue()); };
    const auto tableFocused = [this] { return !App().GetModalWindow() && sv::HasKeyboardFocus(*Panel().GetGrid()); };
    Then("-", [] { return true; }, [this] { ClickRow(RowStation); });
    Then("the station's row, the table focused", [this, tableFocused] { return RowIs("Station") && tableFocused(); },
         [this] { Type("x"); });
    Then("the letter in the value field", [&field] { return field.GetText() == "Studio Onex"; }, [this] {
        server->SetDelay(1500);
        Key(XK_Return);
    });
    Then("the change awaiting its answer", waiting, [this] {
        server->SetDelay(0);  // the change's answer keeps its delay
        Key(XK_c, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    bool openWhileWaiting = false;
    Then("the menu open", [] { return MenuShot::ListShown() && Fl::grab(); },
         [&] { openWhileWaiting = waiting() && stationValue() == "Studio One"; });
    Then("the answer taken, the menu closed", [&] {
        return !waiting() && !MenuShot::ListShown() && !Fl::grab() && !App().GetModalWindow();
    }, [this] { Key(XK_Down); });
    Then("Down selected the next row", [this] { return RowIs("City"); }, [this] { Key(XK_Up); });
    Then("Up went back to the station", [this] { return RowIs("Station"); });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(openWhileWaiting) << "the menu opened only after the answer";
    EXPECT_EQ(stationValue(), "Studio Onex");
    EXPECT_EQ(field.GetText(), "Studio Onex") << "the row shows another value than the one stored";
    EXPECT_EQ(GeneratorValue({"Main", "Station"}), "Studio Onex");
    EXPECT_TRUE(window->GetCommunication().IsLoggedOn());
    EXPECT_EQ(window->GetMode(), MainWindow::ModeTreeShown);
}

// A change or a read that the generator leaves unanswered is given up at its
// bound of 10 seconds, also while a menu or the choice list is held open over
// its wait: the popup closes, the time-out box comes, and the connection is
// closed then, not when the operator lets go of the popup.
enum class Unanswered { ChangeUnderAMenu, ChangeUnderTheChoiceList, ReadUnderAMenu };
struct HeldOverAWait {
    const char* name;
    Unanswered what;
    const char* box;
};

class HeldPastTheBound : public Operator, public ::testing::WithParamInterface<HeldOverAWait> {};

TEST_P(HeldPastTheBound, TheBoundClosesThePopupTheConnectionAndShowsTheBox) {
    const HeldOverAWait c = GetParam();
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    ControlCommunication& comm = window->GetCommunication();
    // Ready: the change's new value is in its editor, or the table has the keys.
    std::function<bool()> ready = [this] { return sv::HasKeyboardFocus(*Panel().GetGrid()); };
    switch (c.what) {
        case Unanswered::ChangeUnderAMenu:
            Then("-", [] { return true; }, [this] { ClickRow(RowStation); });
            Then("the station's row", [this] { return RowIs("Station") && sv::HasKeyboardFocus(*Panel().GetGrid()); },
                 [this] { Type("x"); });
            ready = [this] { return Panel().GetPlainValueField().GetText() == "Studio Onex"; };
            break;
        case Unanswered::ChangeUnderTheChoiceList:
            Then("-", [] { return true; }, [this] { ClickRow(RowStandard); });
            Then("the standard's row", [this] { return RowIs("Standard") && sv::HasKeyboardFocus(*Panel().GetGrid()); },
                 [this] { Key(XK_F2); });
            Then("the choice list focused", [this] { return sv::HasKeyboardFocus(Panel().GetChoiceList()); },
                 [this] { Key(XK_Down); });
            ready = [this] {
                sv::ListBox& list = Panel().GetChoiceList();
                return list.GetSelectEntry() == "NTSC" && sv::HasKeyboardFocus(list);
            };
            break;
        case Unanswered::ReadUnderAMenu:
            break;
    }
    uint32_t sent = 0, opened = 0, shown = 0;
    Then("ready to send", ready, [&] {
        server->Next({testgen::Fault::Silent, 0, {}});
        sent = plat::GetTickCount();
        Key(c.what == Unanswered::ReadUnderAMenu ? XK_F5 : XK_Return);
    });
    Then("the wait for the answer", [&comm] { return comm.IsInWait() && comm.IsAwaitingReply(); }, [&] {
        if (c.what == Unanswered::ChangeUnderTheChoiceList)
            Key(XK_Down, true);
        else
            Key(c.what == Unanswered::ReadUnderAMenu ? XK_v : XK_c, true);
        // Well past the bound, so that a bound that waits for the popup fails
        // the test rather than hanging it.
        Fl::add_timeout(30.0, EndHeldPopup, this);
    });
    Then("the popup open over the wait", [] { return MenuShot::ListShown() && Fl::grab(); },
         [&] { opened = plat::GetTickCount(); });
    bool openAtBox = true, connectedAtBox = true;
    std::string text;
    Then("the time-out box", [] {
        return App().GetModalWindow() && App().GetModalWindow()->GetType() == sv::WindowType::MessBox;
    }, [&] {
             shown = plat::GetTickCount();
             openAtBox = MenuShot::ListShown() || Fl::grab();
             connectedAtBox = comm.IsConnected();
             text = static_cast<sv::MessBox*>(App().GetModalWindow())->GetMessText().GetStr();
             Key(XK_Return);
         });
    Then("the session ended", [this, &comm] {
        return !App().GetModalWindow() && !comm.IsConnected() && window->GetMode() == MainWindow::ModeNoTree;
    });
    Then("the generator saw the close", [this] { return server->Connections() == 0; });
    const bool ran = Run(60000);
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    ASSERT_LT(static_cast<int32_t>(opened - sent), 10000) << "the popup opened only after the bound";
    EXPECT_FALSE(openAtBox) << "the box came over the open popup";
    EXPECT_FALSE(connectedAtBox) << "the connection was still open under the box";
    EXPECT_EQ(text, std::string(c.box) + "\n" + BrivelCommunication::kClosedLine);
    // The bound is 10 s from the command; the popup would have held it 30 s.
    const int32_t after = static_cast<int32_t>(shown - sent);
    EXPECT_GE(after, 10000);
    EXPECT_LT(after, 20000) << "the box waited for the popup";
    EXPECT_EQ(window->GetRoot().ChildCount(), 0);
    EXPECT_FALSE(MenuShot::ListShown() || Fl::grab());
}

INSTANTIATE_TEST_SUITE_P(
    Popups, HeldPastTheBound,
    ::testing::Values(HeldOverAWait{"ChangeUnderAMenu", Unanswered::ChangeUnderAMenu, "Time-out while updating value"},
                      HeldOverAWait{"ChangeUnderTheChoiceList", Unanswered::ChangeUnderTheChoiceList,
                                    "Time-out while updating value"},
                      HeldOverAWait{"ReadUnderAMenu", Unanswered::ReadUnderAMenu, "Time-out while reading items"}),
    [](const ::testing::TestParamInfo<HeldOverAWait>& i) { return std::string(i.param.name); });

// The Communication menu held open while the logon is answered offers what the
// session allows now: Logoff, disabled as the menu opened, is chosen in the same
// open menu by its mnemonic.
TEST_F(Operator, AHeldCommunicationMenuFollowsTheSession) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    server->SetDelay(1000);
    OpenSession();
    const auto logoffEnabled = [this] {
        return menu->FindItemMenu(MainWindow::MenuLogoff)->IsItemEnabled(MainWindow::MenuLogoff);
    };
    Then("the logon sent, the dialogs gone", [this] { return !App().GetModalWindow() && !server->Received().empty(); },
         [this] {
             server->SetDelay(0);  // the logon's answer keeps its second
             Key(XK_c, true);
             Fl::add_timeout(20.0, EndHeldPopup, this);
         });
    bool offAtOpen = false;
    Then("the menu open", [] { return MenuShot::ListShown() && Fl::grab(); },
         [&] { offAtOpen = !logoffEnabled() && !window->GetCommunication().IsLoggedOn(); });
    Then("the tree read under the open menu", [this] {
        return window->GetMode() == MainWindow::ModeTreeShown && !window->GetCommunication().IsReading();
    }, [this] { KeyInPlace(XK_o); });
    Then("Logoff chosen in the menu", [this] {
        return !MenuShot::ListShown() && !Fl::grab() && !window->GetCommunication().IsLoggedOn();
    });
    Then("the generator logged off", [this] {
        return std::find(server->Received().begin(), server->Received().end(), "Logoff") != server->Received().end();
    });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(offAtOpen) << "the menu opened after the logon";
}

// A change or a read of a group waits for its answer in a loop of its own, and
// whatever opens meanwhile runs on top of that wait, where every command line
// would be refused as busy until it closed. Generator Command is not offered
// then, nor chosen by its letter in the open menu; once the answer is in, the
// menu opened again offers it, and a line given there reaches the generator and
// its answer shows.
struct WaitBeneath {
    const char* name;
    KeySym key;  // starts the wait: Return commits a change, F5 reads the group again
};

class CommandOverAWait : public Operator, public ::testing::WithParamInterface<WaitBeneath> {};

TEST_P(CommandOverAWait, IsOfferedOnceTheAnswerIsIn) {
    const WaitBeneath c = GetParam();
    const bool change = c.key == XK_Return;
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    ControlCommunication& comm = window->GetCommunication();
    const auto offered = [this] {
        return menu->FindItemMenu(MainWindow::MenuCommand)->IsItemEnabled(MainWindow::MenuCommand);
    };
    const auto menuOpen = [] { return MenuShot::ListShown() && Fl::grab(); };
    Then("-", [] { return true; }, [this] { ClickRow(RowStation); });
    Then("the station's row, the table focused", [this] {
        return RowIs("Station") && sv::HasKeyboardFocus(*Panel().GetGrid());
    }, [this, change] {
        if (change) Type("x");
    });
    Then("ready to start the wait", [this, change] {
        return !change || Panel().GetPlainValueField().GetText() == "Studio Onex";
    }, [this, c] {
        server->SetDelay(1500);
        Key(c.key);
    });
    Then("the wait for the answer", [&comm] { return comm.IsInWait() && comm.IsAwaitingReply(); }, [this] {
        server->SetDelay(0);  // the awaited answer keeps its delay
        Key(XK_c, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    bool offeredInWait = true;
    Then("the menu open over the wait", menuOpen, [&] {
        offeredInWait = offered();
        KeyInPlace(XK_g);
    });
    bool openedInWait = true, offeredAfter = false;
    Then("the answer taken, the menu closed", [&] {
        return !comm.IsInWait() && !MenuShot::ListShown() && !Fl::grab();
    }, [&] {
        openedInWait = App().GetModalWindow() != nullptr;
        Key(XK_c, true);
    });
    Then("the menu open again", menuOpen, [&] {
        offeredAfter = offered();
        KeyInPlace(XK_g);
    });
    ThenACommandLineIsAnswered("the command dialog with its line focused", [this] {
        return ShownCommandLine() && sv::HasKeyboardFocus(*ShownCommandLine());
    });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(offeredInWait) << "Generator Command offered over the wait";
    EXPECT_FALSE(openedInWait) << "its letter opened the dialog over the wait";
    EXPECT_TRUE(offeredAfter);
    EXPECT_EQ(std::count(server->Received().begin(), server->Received().end(), "Generic GET Main.Serial"), 1);
    EXPECT_EQ(std::string(window->GetRoot().Child(RowStation)->GetValue()), change ? "Studio Onex" : "Studio One");
}

INSTANTIATE_TEST_SUITE_P(Popups, CommandOverAWait,
                         ::testing::Values(WaitBeneath{"Change", XK_Return}, WaitBeneath{"ReadOfAGroup", XK_F5}),
                         [](const ::testing::TestParamInfo<WaitBeneath>& i) { return std::string(i.param.name); });

// The Communication menu held open while the logon is answered: the first read
// of the tree then waits beneath the open menu, which does not offer Generator
// Command until the root's items are in; then it does, and the command line
// chosen in the same open menu works once the rest of the tree is read.
TEST_F(Operator, AHeldCommunicationMenuOffersGeneratorCommandOnceTheTreeShows) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    server->SetDelay(1000);
    OpenSession();
    ControlCommunication& comm = window->GetCommunication();
    const auto offered = [this] {
        return menu->FindItemMenu(MainWindow::MenuCommand)->IsItemEnabled(MainWindow::MenuCommand);
    };
    Then("the logon sent, the dialogs gone", [this] { return !App().GetModalWindow() && !server->Received().empty(); },
         [this] {
             // The logon's answer keeps its second; each of the read's takes
             // a while, so that the first read lasts seconds.
             server->SetDelay(300);
             Key(XK_c, true);
             Fl::add_timeout(20.0, EndHeldPopup, this);
         });
    const auto menuOpen = [] { return MenuShot::ListShown() && Fl::grab(); };
    bool offeredInRead = true, offeredAfter = false;
    // The mode is set by a tick inside the read's wait, which also brought the
    // open menu up to date.
    Then("the first read waiting under the open menu", [&] {
        return menuOpen() && comm.IsInWait() && window->GetMode() == MainWindow::ModeTreeShown;
    }, [&] { offeredInRead = offered(); });
    Then("the root's items in, the menu still open", [&] { return menuOpen() && !comm.IsInWait(); },
         [&] { offeredAfter = offered(); });
    Then("the rest of the tree read", [&] { return !comm.IsReading(); }, [this] { KeyInPlace(XK_g); });
    ThenACommandLineIsAnswered("the command dialog", [this] { return ShownCommandLine() != nullptr; });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(offeredInRead) << "Generator Command offered over the first read";
    EXPECT_TRUE(offeredAfter) << "the open menu did not follow the end of the read";
    EXPECT_EQ(std::count(server->Received().begin(), server->Received().end(), "Generic GET Main.Serial"), 1);
    EXPECT_EQ(window->GetRoot().ChildCount(), 5);
}

// The bar's items made anew (an item added) while one of its popups is open:
// FLTK's popup runs on the items themselves, so it closes first, with nothing
// chosen, and the new items work as the old ones did.
TEST_F(Operator, MenuItemsMadeAnewCloseTheOpenPopupFirst) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    size_t reads = 0;
    uint32_t added = 0, closed = 0;
    Then("the tree", [] { return true; }, [this] {
        Key(XK_v, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    Then("the View menu open", [] { return MenuShot::ListShown() && Fl::grab(); }, [&] {
        reads = GroupReads();
        added = plat::GetTickCount();
        menu->GetPopupMenu(MainWindow::MenuView)->InsertItem(1390, "~Extra", "An item added under the open menu");
    });
    bool nothingChosen = false;
    Then("the menu closed", [] { return !MenuShot::ListShown() && !Fl::grab(); }, [&] {
        closed = plat::GetTickCount();
        nothingChosen = GroupReads() == reads && !App().GetModalWindow();
        Key(XK_v, true);
    });
    Then("the View menu open again", [] { return MenuShot::ListShown() && Fl::grab(); }, [this] { KeyInPlace(XK_r); });
    Then("Refresh read the group", [&] { return GroupReads() > reads && TreeShown() && !Fl::grab(); });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_LT(static_cast<int32_t>(closed - added), 10000) << "the popup stayed open on the replaced items";
    EXPECT_TRUE(nothingChosen);
    EXPECT_EQ(window->GetRoot().ChildCount(), 5);
}

// The menu bar destroyed while one of its popups is open: FLTK's popup runs on
// the bar's items, so it closes at once, with nothing chosen.
TEST_F(Operator, ADestroyedMenuBarClosesItsOpenPopupFirst) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    size_t reads = 0;
    bool closedAtOnce = false;
    Then("the tree", [] { return true; }, [this] {
        Key(XK_v, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    Then("the View menu open", [] { return MenuShot::ListShown() && Fl::grab(); }, [&] {
        reads = GroupReads();
        menu.reset();
        closedAtOnce = !MenuShot::ListShown() && !Fl::grab();
    });
    Then("the menu closed", [] { return !MenuShot::ListShown() && !Fl::grab(); });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    EXPECT_TRUE(closedAtOnce) << "the popup stayed open on the destroyed bar's items";
    ASSERT_TRUE(ran);
    EXPECT_EQ(GroupReads(), reads);
    EXPECT_FALSE(App().GetModalWindow());
}

// The choice list held open while its control is hidden or disabled, with its
// entries as they were: the open list goes out of the operator's reach with it.
struct OutOfReach {
    const char* name;
    bool hide;  // else disable
};

class ChoiceListHeld : public Operator, public ::testing::WithParamInterface<OutOfReach> {};

TEST_P(ChoiceListHeld, ClosesWhenItsControlGoesOutOfReach) {
    Start(kTree);
    ASSERT_FALSE(HasFatalFailure());
    LogOn();
    sv::ListBox& list = Panel().GetChoiceList();
    uint32_t taken = 0, closed = 0;
    Then("-", [] { return true; }, [this] { ClickRow(RowStandard); });
    Then("the standard's row", [this] { return RowIs("Standard") && sv::HasKeyboardFocus(*Panel().GetGrid()); },
         [this] { Key(XK_F2); });
    Then("the choice list focused", [&list] { return sv::HasKeyboardFocus(list); }, [this] {
        Key(XK_Down, true);
        Fl::add_timeout(20.0, EndHeldPopup, this);
    });
    Then("the list open", [] { return MenuShot::ListShown() && Fl::grab(); }, [&] {
        taken = plat::GetTickCount();
        if (GetParam().hide)
            list.Hide();
        else
            list.Disable();
    });
    Then("the list closed", [] { return !MenuShot::ListShown() && !Fl::grab(); },
         [&] { closed = plat::GetTickCount(); });
    const bool ran = Run();
    Fl::remove_timeout(EndHeldPopup, this);
    ASSERT_TRUE(ran);
    EXPECT_LT(static_cast<int32_t>(closed - taken), 10000) << "the list stayed open";
    EXPECT_EQ(list.GetEntryCount(), 2);
    EXPECT_EQ(list.GetSelectEntry(), "PAL") << "closing chose an entry";
    EXPECT_FALSE(App().GetModalWindow());
}

INSTANTIATE_TEST_SUITE_P(Popups, ChoiceListHeld,
                         ::testing::Values(OutOfReach{"Hidden", true}, OutOfReach{"Disabled", false}),
                         [](const ::testing::TestParamInfo<OutOfReach>& i) { return std::string(i.param.name); });

}  // namespace
