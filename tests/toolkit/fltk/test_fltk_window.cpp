// The FLTK backend under a virtual X server: a dialog from the resources shown in
// a real window, its model changes reaching the widgets, and a screenshot of it
// that has to show more than a blank window.
#include <FL/Fl.H>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "resources/resources.h"
#include "tests/toolkit/fltk/ppmimage.h"
#include "tests/toolkit/fltk/tablescroll.h"
#include "tests/toolkit/namegrid.h"
#include "toolkit/fltk/fltkbackend.h"
#include "toolkit/fltk/fltkprobes.h"
#include "toolkit/sv.h"

// Counts the openings of the X input method, FLTK's included, and passes them on.
int gInputMethodOpens = 0;
// (Xlib's types are all pointers; its headers' macros would meet the names here.)
extern "C" void* XOpenIM(void* display, void* db, char* name, char* cls) {
    ++gInputMethodOpens;
    using Open = void* (*)(void*, void*, char*, char*);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenIM"));
    return next(display, db, name, cls);
}

using namespace sv;

namespace {

// Without a display, the tests start their own virtual X server; it picks a free
// display number itself, so that test programs running side by side never meet.
class VirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        mnPid = fork();
        if (mnPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the tests, however they end
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override {
        if (mnPid > 0) {
            kill(mnPid, SIGTERM);
            waitpid(mnPid, nullptr, 0);
        }
    }

private:
    pid_t mnPid = -1;
};

[[maybe_unused]] ::testing::Environment* const gDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

struct TestApp : Application {
    void Main() override {}
};

class LogonDialog : public ModalDialog {
public:
    explicit LogonDialog(Window* parent)
        : ModalDialog(parent, ResId(23449)), user(this, ResId(1)), userField(this, ResId(32)), password(this, ResId(2)),
          passwordField(this, ResId(36)), remember(this, ResId(40)), ok(this, ResId(1)), cancel(this, ResId(1)),
          help(this, ResId(1)) {}
    FixedText user;
    Edit userField;
    FixedText password;
    Edit passwordField;
    CheckBox remember;
    OKButton ok;
    CancelButton cancel;
    HelpButton help;
};

TEST(FltkBackend, DialogFromResourcesIsShownAndCaptured) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X server";
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    EXPECT_STREQ(GetBackend().GetName(), "fltk");

    WorkWindow main;
    main.SetText("Orvik Remote Administration 1.0");
    main.SetIcon(Icon(ResId(500)));
    main.SetSizePixel(Size(400, 300));
    MenuBar bar(ResId(1000));
    app.SetAppMenu(&bar);
    main.Show();

    LogonDialog dlg(&main);
    ASSERT_TRUE(dlg.IsResourceLoaded());
    dlg.userField.SetText("operator");
    dlg.passwordField.SetText("secret");
    dlg.remember.Check(true);

    const std::string path = "logon_dialog.ppm";
    std::remove(path.c_str());
    bool saved = false;
    Timer shot;
    shot.SetTimeout(300);
    shot.SetTimeoutHdl(Link([&] {
        saved = SaveWindowImage(dlg, path.c_str());
        dlg.EndDialog(5);
    }));
    Timer guard;  // a test that cannot hang
    guard.SetTimeout(10000);
    guard.SetTimeoutHdl(Link([&] { dlg.EndDialog(-1); }));
    shot.Start();
    guard.Start();
    EXPECT_EQ(dlg.Execute(), 5);
    ASSERT_TRUE(saved);

    Image img;
    ASSERT_TRUE(ReadPpm(path, img));
    EXPECT_EQ(img.width, dlg.GetSizePixel().Width());
    EXPECT_EQ(img.height, dlg.GetSizePixel().Height());
    EXPECT_GT(img.width, 150);
    EXPECT_GT(img.height, 100);
    std::set<uint32_t> colours;
    size_t dark = 0;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3) {
        colours.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
        if (img.rgb[i] + img.rgb[i + 1] + img.rgb[i + 2] < 200)
            ++dark;
    }
    EXPECT_GE(colours.size(), 4u);  // face, fields, frames, text
    EXPECT_GT(dark, 100u);          // text was drawn
    EXPECT_LT(dark, img.rgb.size() / 3 / 2);

    app.SetAppMenu(nullptr);
}

TEST(FltkBackend, MainWindowWithMenuTableAndStatusBar) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());

    WorkWindow main;
    main.SetText("Orvik Remote Administration 1.0");
    main.SetSizePixel(Size(420, 320));
    main.SetBackgroundBrush(Brush(Color::ButtonFace()));
    MenuBar bar(ResId(1000));
    app.SetAppMenu(&bar);
    FixedText title(&main, WB_CENTER);
    title.SetFont(Font("Arial", Size(0, 18)));
    title.SetText("Main");
    title.SetPosSizePixel(Point(10, 10), Size(400, 24));
    title.Show();
    ImageButton ok(&main, ResId(8547));
    ImageButton cancel(&main, ResId(8548));
    ok.SetPosPixel(Point(10, 44));
    cancel.SetPosPixel(Point(30, 44));
    ok.Show();
    cancel.Show();
    NameGrid grid(&main, {"Audio", "Video", "Clock", "Network"}, 120, 160);
    grid.SetPosSizePixel(Point(10, 70), Size(400, 180));
    grid.Show();
    StatusBar status(&main);
    status.SetPosSizePixel(Point(0, 296), Size(420, 24));
    status.SetText("Receiving group Main ...");
    status.Show();
    main.Show();

    const std::string path = "main_window.ppm";
    std::remove(path.c_str());
    bool saved = false;
    // Scrollbars (horizontal, vertical) of the table once its last column fills
    // the output area: with all rows shown, and with too few rows of room.
    std::vector<std::pair<bool, bool>> bars;
    const auto fill = [&] {
        grid.SetColumnWidth(2, grid.GetOutputSizePixel().Width() - grid.GetColumnWidth(1));
        bool h = true, v = true;
        EXPECT_TRUE(GetTableScrollBars(grid, h, v));
        bars.emplace_back(h, v);
    };
    Timer shot;
    shot.SetTimeout(300);
    shot.SetTimeoutHdl(Link([&] {
        saved = SaveWindowImage(main, path.c_str());
        fill();
        grid.SetSizePixel(Size(400, 2 * grid.GetDataRowHeight()));
        fill();
        main.Close();
    }));
    shot.Start();
    app.Execute();  // ends when the window closes
    ASSERT_TRUE(saved);
    EXPECT_FALSE(main.IsVisible());

    // The table painted its rows through the hooks and learnt the row count.
    EXPECT_FALSE(grid.seeks.empty());
    EXPECT_GE(grid.paints, 8);
    EXPECT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(bars, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}}));

    Image img;
    ASSERT_TRUE(ReadPpm(path, img));
    EXPECT_EQ(img.width, 420);
    EXPECT_GT(img.height, 320);  // the menu bar sits above the output area
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        colours.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
    EXPECT_TRUE(colours.count(0x008000));  // the OK picture's green
    EXPECT_TRUE(colours.count(0xB00000));  // the Cancel picture's red
    EXPECT_GE(colours.size(), 6u);

    app.SetAppMenu(nullptr);
}

// A table grows from no rows to its whole length in one step (it knows its
// length from the start, so no seek makes it shrink and sync again): each row has
// the model's height at once, and rows that fit the output area need no scrollbar.
TEST(FltkBackend, RowsAddedToAnEmptyTableHaveTheModelsHeight) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(300, 240));
    const std::vector<std::string> names{"Audio", "Video", "Clock", "Network", "Teletext", "Subtitles"};
    NameGrid grid(&main, names, 100, 100);
    grid.KnowLength();
    grid.SetPosSizePixel(Point(10, 10), Size(260, 100));
    const int32_t frame = 100 - grid.GetOutputSizePixel().Height();
    const int32_t rows = static_cast<int32_t>(names.size());
    const int32_t fits = rows * grid.GetDataRowHeight() + 2;
    // FLTK's own height for a new row is 25 pixels: rows of that height would not fit.
    ASSERT_LT(fits, rows * 25);
    grid.SetSizePixel(Size(260, fits + frame));
    grid.Show();
    main.Show();

    bool horizontal = true, vertical = true, asked = false;
    Timer look;
    look.SetTimeout(300);
    look.SetTimeoutHdl(Link([&] {
        asked = GetTableScrollBars(grid, horizontal, vertical);
        main.Close();
    }));
    look.Start();
    app.Execute();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(vertical);
    EXPECT_FALSE(horizontal);
    EXPECT_EQ(grid.GetRowCount(), rows);
    EXPECT_GE(grid.paints, 2 * rows);  // every row was painted
}

// A real popup: opening it lets the model enable its items first, moving over its
// items shows their help texts, closing it is reported. Pointer and keys are fed
// to FLTK as the X server would deliver them.
TEST(FltkBackend, PopupReportsActivationHighlightAndDeactivation) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(400, 200));
    MenuBar bar(ResId(1000));
    StatusBar status(&main);
    status.SetPosSizePixel(Point(0, 176), Size(400, 24));
    status.Show();
    std::vector<std::string> trace;
    bar.SetActivateHdl(Link([&] {
        trace.push_back("activate");
        bar.GetPopupMenu(1100)->EnableItem(1120, false);
    }));
    bar.SetHighlightHdl(Link([&] { trace.push_back(bar.GetHelpText(bar.GetCurItemId())); }));
    bar.SetDeactivateHdl(Link([&] { trace.push_back("deactivate"); }));
    app.SetAppMenu(&bar);
    main.Show();

    Timer open;
    open.SetTimeout(300);
    open.SetTimeoutHdl(Link([&] {
        // Once the popup runs its own loop: move over the first two items, then Escape.
        Fl::add_timeout(0.3, [](void*) {
            Fl_Window* popup = Fl::first_window();
            for (int y : {8, 30}) {
                Fl::e_x = 20;
                Fl::e_y = y;
                Fl::e_x_root = popup->x() + 20;
                Fl::e_y_root = popup->y() + y;
                Fl::handle(FL_MOVE, popup);
            }
            Fl::e_keysym = FL_Escape;
            Fl::handle(FL_KEYBOARD, popup);
        });
        Fl_Window* win = Fl::first_window();
        Fl::e_x = 20;
        Fl::e_y = 10;
        Fl::e_x_root = win->x() + 20;
        Fl::e_y_root = win->y() + 10;
        Fl::e_keysym = FL_Button + 1;
        Fl::e_state = FL_BUTTON1;
        Fl::handle(FL_PUSH, win);  // returns when the popup closed
        Fl::e_state = 0;
        main.Close();
    }));
    Timer guard;
    guard.SetTimeout(10000);
    guard.SetTimeoutHdl(Link([&] { main.Close(); }));
    open.Start();
    guard.Start();
    app.Execute();
    EXPECT_EQ(trace, (std::vector<std::string>{"activate", "Connect to a teletext generator",
                                               "Disconnect from the teletext generator", "deactivate"}));
    EXPECT_FALSE(bar.IsItemEnabled(1120));
    app.SetAppMenu(nullptr);
}

// Keys typed into the table reach the application's accelerators first, then the
// table's own cursor keys.
TEST(FltkBackend, TableKeysReachAcceleratorsAndTheCursor) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(300, 200));
    NameGrid grid(&main, {"Audio", "Video", "Clock"}, 120, 160);
    grid.SetPosSizePixel(Point(10, 10), Size(280, 150));
    grid.Show();
    Accelerator accel;
    accel.InsertItem(1002, KeyCode('B', KEY_MOD2));
    std::vector<uint16_t> fired;
    accel.SetSelectHdl(Link([&] { fired.push_back(accel.GetCurItemId()); }));
    app.InsertAccel(&accel);
    main.Show();
    grid.GrabFocus();

    auto press = [](int key, int state, const char* text) {
        Fl::e_keysym = key;
        Fl::e_state = state;
        Fl::e_text = const_cast<char*>(text);
        Fl::e_length = static_cast<int>(std::strlen(text));
        Fl::handle(FL_KEYBOARD, Fl::first_window());
        Fl::e_state = 0;
    };
    Timer keys;
    keys.SetTimeout(300);
    keys.SetTimeoutHdl(Link([&] {
        press(FL_Down, 0, "");
        press(FL_Down, 0, "");
        press('b', FL_ALT, "b");
        main.Close();
    }));
    keys.Start();
    app.Execute();
    EXPECT_EQ(grid.GetCurRow(), 1);
    EXPECT_EQ(fired, (std::vector<uint16_t>{1002}));
    app.RemoveAccel(&accel);
}

std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("Row" + std::to_string(i));
    return names;
}

// Sends the FLTK window under the pointer `notches` turns of the mouse wheel
// (downwards when positive) with the pointer in the middle of `win`'s widget.
void Wheel(Window& win, int notches) {
    Fl_Window* top = Fl::first_window();
    Rectangle r;
    ASSERT_TRUE(GetScreenRect(win, r));
    Fl::e_x_root = r.Left() + r.GetWidth() / 2;
    Fl::e_y_root = r.Top() + r.GetHeight() / 2;
    Fl::e_x = Fl::e_x_root - top->x();
    Fl::e_y = Fl::e_y_root - top->y();
    Fl::e_dx = 0;
    Fl::e_dy = notches;
    Fl::handle(FL_MOUSEWHEEL, top);
    Fl::e_dy = 0;
}

// A window with a table of sixty names that does not know its length.
class FltkTable : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProgramResources();
        ASSERT_TRUE(UseFltkBackend());
        main = std::make_unique<WorkWindow>();
        main->SetSizePixel(Size(300, 300));
        grid = std::make_unique<NameGrid>(main.get(), Names(60), 100, 100);
        grid->SetPosSizePixel(Point(10, 10), Size(260, 240));
    }
    void TearDown() override {
        grid.reset();
        main.reset();
    }
    void Show() {
        grid->Show();
        main->Show();
    }
    TestApp app;
    std::unique_ptr<WorkWindow> main;
    std::unique_ptr<NameGrid> grid;
};

// The scroll bar of a table that does not know its length (it learns it from
// seeks) matches the rows shown: when the rows are first shown, after the wheel,
// after keys, after the program selects a row, and when other rows are shown
// anew from the top.
TEST_F(FltkTable, TheScrollBarMatchesTheRowsShown) {
    Show();
    grid->GrabFocus();

    const auto press = [](int key) {
        Fl::e_keysym = key;
        Fl::e_state = 0;
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::handle(FL_KEYBOARD, Fl::first_window());
    };
    struct Step {
        std::string what;
        std::function<void()> act;
        int32_t rows;
    };
    const std::vector<Step> steps{
        {"shown", [] {}, 60},
        {"the wheel", [&] { Wheel(*grid, 3); }, 60},
        {"Down", [&] { press(FL_Down); }, 60},
        {"the wheel again", [&] { Wheel(*grid, 2); }, 60},
        {"Page Down", [&] { press(FL_Page_Down); }, 60},
        {"the program's row", [&] { grid->GoToRow(45); }, 60},
        {"End", [&] { press(FL_End); }, 60},
        {"shown anew", [&] { grid->ShowNames(Names(60)); }, 60},
        {"fewer rows shown anew", [&] { grid->ShowNames(Names(25)); }, 25},
        {"Down in them", [&] { press(FL_Down); }, 25},
        {"the wheel in them", [&] { Wheel(*grid, 1); }, 25},
        {"rows that all fit shown anew", [&] { grid->ShowNames(Names(5)); }, 5},
        {"many rows shown anew", [&] { grid->ShowNames(Names(1200)); }, 1000},
        {"the program's row in them", [&] { grid->GoToRow(700); }, 1000},
    };
    // Each step acts, and the loop syncs and draws the window before the next
    // looks at the scroll bar.
    size_t next = 0;
    Timer tick;
    tick.SetTimeout(50);
    tick.SetTimeoutHdl(Link([&] {
        if (next > 0) {
            EXPECT_TRUE(ScrollBarMatches(*grid, steps[next - 1].rows)) << "after " << steps[next - 1].what;
        }
        if (next == steps.size()) {
            main->Close();
            return;
        }
        steps[next++].act();
        tick.Start();
    }));
    tick.Start();
    app.Execute();
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(grid->GetCurRow(), 700);
}

// The wheel leaves the rows between two row lines: the rows at the table's edges
// show in part. A partly shown row that the program selects is scrolled into view
// whole, at the bottom edge (where the model still counts it among the rows it
// shows, so that its top row does not move) as at the top edge.
TEST_F(FltkTable, APartlyShownRowThatTheProgramSelectsIsScrolledIntoViewWhole) {
    const int32_t frame = grid->GetSizePixel().Height() - grid->GetOutputSizePixel().Height(), rows = 8;
    grid->SetSizePixel(Size(260, frame + rows * grid->GetDataRowHeight()));  // room for 8 rows exactly
    Show();

    struct Case {
        const char* edge;
        int32_t below;  // the row selected: 1 below the last row shown whole, or -1: above the first
    };
    const Case cases[]{{"bottom", 1}, {"top", -1}};
    size_t next = 0;
    bool scrolled = false;
    int32_t row = -1;
    Timer tick;
    tick.SetTimeout(50);
    tick.SetTimeoutHdl(Link([&] {
        if (next == std::size(cases)) {
            main->Close();
            return;
        }
        const Case& c = cases[next];
        int32_t first = -1, last = -1;
        ASSERT_TRUE(GetTableRowsShown(*grid, first, last));
        if (!scrolled) {
            Wheel(*grid, 2);
            scrolled = true;
        } else if (row < 0) {
            TableScroll s;
            ASSERT_TRUE(GetTableScroll(*grid, s));
            ASSERT_NE(static_cast<int32_t>(s.value) % grid->GetDataRowHeight(), 0) << "the wheel left the rows on a line";
            ASSERT_EQ(last - first + 1, rows - 1) << "a row at each edge shows in part";
            ASSERT_EQ(grid->GetTopRow(), first);
            row = c.below > 0 ? last + 1 : first - 1;
            ASSERT_TRUE(grid->GoToRow(row));
            if (c.below > 0) {
                EXPECT_EQ(grid->GetTopRow(), first) << "the model counts the row among the rows shown";
            }
        } else {
            EXPECT_TRUE(first <= row && row <= last) << c.edge << ": row " << row << ", rows " << first << " to " << last
                                                     << " shown whole";
            EXPECT_EQ(c.below > 0 ? last : first, row) << c.edge << ": scrolled by more than the row";
            EXPECT_EQ(last - first + 1, rows) << c.edge;
            EXPECT_TRUE(ScrollBarMatches(*grid, 60)) << c.edge;
            ++next;
            scrolled = false;
            row = -1;
        }
        tick.Start();
    }));
    Timer guard;  // a failed step stops the ticks
    guard.SetTimeout(10000);
    guard.SetTimeoutHdl(Link([&] { main->Close(); }));
    tick.Start();
    guard.Start();
    app.Execute();
    EXPECT_EQ(next, std::size(cases));
}

// Every dialog of the resources as FLTK shows it at the program's font: each
// control lies inside the dialog, and each button's, check box's and label's text
// fits the room its widget gives it (measured with the real font).
TEST(FltkBackend, EveryResourceDialogShowsItsControlsWhole) {
    InstallProgramResources();
    TestApp app;
    Font font("MS Sans Serif", Size(0, 10));
    font.SetFamily(FontFamily::Swiss);
    app.SetAppFont(font);
    ASSERT_TRUE(UseFltkBackend());
    const res::ResourceSet* set = ResMgr::Get();
    ASSERT_NE(set, nullptr);
    size_t labels = 0;
    for (const res::Dialog& d : set->dialogs) {
        ModalDialog dlg(nullptr, ResId(d.id));
        ASSERT_TRUE(dlg.IsResourceLoaded());
        std::vector<std::unique_ptr<Window>> controls;
        for (const res::Control& c : d.controls) {
            using K = res::ControlKind;
            const ResId id(c.id);
            switch (c.kind) {
                case K::FixedText: controls.push_back(std::make_unique<FixedText>(&dlg, id)); break;
                case K::FixedIcon: controls.push_back(std::make_unique<FixedIcon>(&dlg, id)); break;
                case K::GroupBox: controls.push_back(std::make_unique<GroupBox>(&dlg, id)); break;
                case K::Edit: controls.push_back(std::make_unique<Edit>(&dlg, id)); break;
                case K::MultiLineEdit: controls.push_back(std::make_unique<MultiLineEdit>(&dlg, id)); break;
                case K::NumericField: controls.push_back(std::make_unique<NumericField>(&dlg, id)); break;
                case K::ListBox: controls.push_back(std::make_unique<ListBox>(&dlg, id)); break;
                case K::ComboBox: controls.push_back(std::make_unique<ComboBox>(&dlg, id)); break;
                case K::CheckBox: controls.push_back(std::make_unique<CheckBox>(&dlg, id)); break;
                case K::RadioButton: controls.push_back(std::make_unique<RadioButton>(&dlg, id)); break;
                case K::PushButton: controls.push_back(std::make_unique<PushButton>(&dlg, id)); break;
                case K::OKButton: controls.push_back(std::make_unique<OKButton>(&dlg, id)); break;
                case K::CancelButton: controls.push_back(std::make_unique<CancelButton>(&dlg, id)); break;
                case K::HelpButton: controls.push_back(std::make_unique<HelpButton>(&dlg, id)); break;
                default: ADD_FAILURE() << "dialog " << d.id << ": a control of a kind this test cannot build";
            }
        }
        dlg.Show();
        Rectangle area;
        ASSERT_TRUE(GetScreenRect(dlg, area)) << "dialog " << d.id;
        for (size_t i = 0; i < controls.size(); ++i) {
            Window& c = *controls[i];
            const std::string what = "dialog " + std::to_string(d.id) + ", control " + std::to_string(c.GetId()) +
                                     " \"" + c.GetText() + "\"";
            Rectangle r;
            ASSERT_TRUE(GetScreenRect(c, r)) << what;
            EXPECT_GE(r.Left(), area.Left()) << what;
            EXPECT_GE(r.Top(), area.Top()) << what;
            EXPECT_LE(r.Left() + r.GetWidth(), area.Left() + area.GetWidth()) << what << " sticks out at the right";
            EXPECT_LE(r.Top() + r.GetHeight(), area.Top() + area.GetHeight()) << what << " sticks out at the bottom";
            Size label, room;
            if (!GetLabelRoom(c, label, room))
                continue;
            ++labels;
            EXPECT_LE(label.Width(), room.Width()) << what << ": its text is cut off";
            EXPECT_LE(label.Height(), room.Height()) << what << ": its text is cut off";
        }
        dlg.Hide();
    }
    EXPECT_GT(labels, 40u);  // the texts were measured, not skipped
    app.SetAppFont(Font());
}

// A message box is sized to its text: the text, wrapped as FLTK draws it, fits
// the room above the OK button, whose whole lies inside the box, for one short
// line, a text that wraps, lines of its own and a word wider than the box.
TEST(FltkBackend, MessageBoxIsSizedToItsText) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(300, 200));
    main.Show();
    struct Case {
        std::string text;
        int lines;  // at least, as drawn
    };
    const std::vector<Case> cases{
        {"Could not logon: No port", 1},
        {"The settings could not be saved to /home/operator/pelura/pelura.ini.\nIts lines end in a carriage return "
         "alone, which is not read as the end of a line, so it is not written over.",
         4},
        {"one\ntwo\nthree\nfour\nfive\nsix\nseven", 7},
        {"/" + std::string(60, 'x') + "/pelura.ini", 1},
    };
    for (const Case& c : cases) {
        WarningBox box(&main, WB_OK, c.text);
        bool shown = false;
        Rectangle window, text, button;
        Size label;
        Timer look;
        look.SetTimeout(200);
        look.SetTimeoutHdl(Link([&] {
            shown = GetMessBoxParts(box, window, text, label, button);
            box.EndMessBox(RET_OK);
        }));
        look.Start();
        box.Execute();
        ASSERT_TRUE(shown) << c.text;
        const auto bottom = [](const Rectangle& r) { return r.Top() + r.GetHeight(); };
        const auto right = [](const Rectangle& r) { return r.Left() + r.GetWidth(); };
        EXPECT_GE(label.Height(), c.lines * 14) << c.text;  // FLTK's labels are 14 pixels high
        EXPECT_LE(label.Height(), text.GetHeight()) << c.text;
        EXPECT_LE(label.Width(), text.GetWidth() - 6) << c.text;
        EXPECT_LE(bottom(text), button.Top()) << c.text << ": the text runs into the button";
        EXPECT_LE(right(text), right(window)) << c.text;
        EXPECT_GE(button.Left(), window.Left()) << c.text;
        EXPECT_LE(right(button), right(window)) << c.text;
        EXPECT_LE(bottom(button), bottom(window)) << c.text;
    }
}

// While FLTK has nothing to do, the loop sleeps on the display and the watched
// descriptors itself: a descriptor is dispatched, a model change made in its
// handler still reaches the window, and FLTK's own timers still fire.
TEST(FltkBackend, TheLoopWakesForDescriptorsAndKeepsFltksTimers) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(200, 100));
    main.SetText("Waiting");
    main.Show();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int reads = 0;
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        if (++reads == 3)
            main.SetText("Three reads");
    }));
    // A byte every 20 ms from the program's timer; FLTK's own timer once.
    AutoTimer writer;
    writer.SetTimeout(20);
    writer.SetTimeoutHdl(Link([&] {
        if (reads < 3) {
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        }
    }));
    writer.Start();
    bool fltkTimer = false;
    Fl::add_timeout(
        0.03, [](void* flag) { *static_cast<bool*>(flag) = true; }, &fltkTimer);
    Timer stop;
    stop.SetTimeout(400);
    stop.SetTimeoutHdl(Link([&] { app.Quit(); }));
    stop.Start();
    app.Execute();

    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(fltkTimer);
    ASSERT_NE(Fl::first_window(), nullptr);
    EXPECT_STREQ(Fl::first_window()->label(), "Three reads");
    app.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// A timer of the program's started from one of FLTK's own time-outs, with
// nothing else to wake the loop: FLTK runs that time-out inside a wait that was
// given no end, which must still end for the timer. A byte on a watched pipe,
// written by another thread after three seconds unless the timer fired first,
// is the only other way out.
TEST(FltkBackend, ATimerStartedFromAnFltkTimeOutEndsTheWait) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    std::vector<std::string> order;
    Timer started;
    started.SetTimeout(10);
    started.SetTimeoutHdl(Link([&] {
        order.push_back("timer");
        app.Quit();
    }));
    Fl_Timeout_Handler start = [](void* timer) { static_cast<Timer*>(timer)->Start(); };
    Fl::add_timeout(0.02, start, &started);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        order.push_back("watchdog");
    }));
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(3), [&] { return done; }))
            (void)!write(fds[1], "w", 1);
    });
    app.Execute();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    app.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(order, std::vector<std::string>{"timer"});
}

// The quick wait went to sleep until a timer due late; a watched descriptor's
// handler starts one due much sooner, which must end the next sleep on its own
// time rather than at the late one's.
TEST(FltkBackend, ATimerStartedFromADescriptorsHandlerEndsTheNextSleep) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    std::vector<std::string> order;
    Timer late;
    late.SetTimeout(3000);
    late.SetTimeoutHdl(Link([&] {
        order.push_back("late");
        app.Quit();
    }));
    late.Start();
    Timer early;
    early.SetTimeout(20);
    early.SetTimeoutHdl(Link([&] {
        order.push_back("early");
        app.Quit();
    }));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    app.WatchFd(fds[0], FD_READ, Link([&] {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        order.push_back("read");
        early.Start();
    }));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    app.Execute();
    writer.join();
    app.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"read", "early"}));
}

// Closing a dialog opens the input method no more: its window's end is no sign
// that the input method's server has gone (each opening parses the locale's
// compose table anew, milliseconds of CPU).
TEST(FltkBackend, ClosingADialogDoesNotOpenTheInputMethodAgain) {
    InstallProgramResources();
    TestApp app;
    ASSERT_TRUE(UseFltkBackend());
    WorkWindow main;
    main.SetSizePixel(Size(300, 200));
    main.Show();
    // Closed by the operator, or at once: before any of its window's events
    // have come in, FLTK has forgotten the window they are for.
    const auto runDialog = [&](uint32_t shownMs) {
        LogonDialog dlg(&main);
        Timer end;
        end.SetTimeout(shownMs);
        end.SetTimeoutHdl(Link([&] { dlg.EndDialog(1); }));
        end.Start();
        EXPECT_EQ(dlg.Execute(), 1);
    };
    const auto settle = [&] {  // the X server's notices of the closed window
        Timer stop;
        stop.SetTimeout(300);
        stop.SetTimeoutHdl(Link([&] { app.Quit(); }));
        stop.Start();
        app.Execute();
    };
    runDialog(150);  // the first dialog of the run may set the input method up
    settle();
    for (const uint32_t shownMs : {150u, 0u}) {
        const int before = gInputMethodOpens;
        runDialog(shownMs);
        runDialog(shownMs);
        settle();
        EXPECT_EQ(gInputMethodOpens, before) << "dialogs shown for " << shownMs << " ms";
    }
}

}  // namespace

// The X font libraries keep caches for the life of the process; the leak checker
// of the sanitizer build is told so, and still checks everything else.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n"
           "leak:libX11.so\n";
}
