// The main window on the headless toolkit without a generator: its frame and
// layout, menu enabling and status-bar help, Help and About, the settings file,
// and the reset of the item tree.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/brivelselectdialog.h"
#include "app/commanddialog.h"
#include "app/communicationsetupdialog.h"
#include "app/connectdialog.h"
#include "app/controlgrid.h"
#include "app/logondialog.h"
#include "app/mainwindow.h"
#include "app/netbrivel.h"
#include "app/netsetupdialog.h"
#include "foundation/profiledata.h"
#include "app/serialsetupdialog.h"
#include "resources/resources.h"
#include "tests/app/dialogdriver.h"
#include "toolkit/help.h"
#include "toolkit/menu.h"

namespace {

// Each case gets a fresh temporary directory; dir ends in '/' because file names are appended to
// it directly.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        char tmpl[] = "/tmp/pelura-shell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    // The window goes first, since closing it saves the settings into dir; the app's menu and help
    // pointers are cleared before the menu bar is freed; Reset drops recorded dialogs and
    // messages.
    void TearDown() override {
        window.reset();
        sv::GetpApp()->SetAppMenu(nullptr);
        sv::GetpApp()->SetHelp(nullptr);
        menu.reset();
        std::remove((dir + "pelura.ini").c_str());
        rmdir(dir.c_str());
        sv::headless::Reset();
    }
    // Builds the window as the program does: title and icon from resources, the menu bar resource,
    // its handlers, then the menu made the application's.
    void Open() {
        window = std::make_unique<MainWindow>(dir.c_str());
        window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
        window->SetIcon(sv::Icon(sv::ResId(MainWindow::kIconRes)));
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        sv::GetpApp()->SetAppMenu(menu.get());
    }
    // Binary mode keeps the text's CRLF line ends byte for byte.
    void WriteSettings(const std::string& text) {
        std::ofstream out(dir + "pelura.ini", std::ios::binary);
        out << text;
    }
    std::string ReadSettings() const {
        std::ifstream in(dir + "pelura.ini", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Finds the popup that holds id and asks it, since items are enabled per popup.
    bool Enabled(uint16_t id) { return menu->FindItemMenu(id)->IsItemEnabled(id); }

    std::string dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<sv::MenuBar> menu;
};

// One NET generator, Studio, with no [System] default.
const char kOneGenerator[] =
    "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n\r\n"
    "[Studio]\r\nIPAddress=127.0.0.1\r\nPort=7000\r\n";

TEST_F(Shell, StatusBarAtTheBottomAndThePanelAboveIt) {
    Open();
    EXPECT_EQ(window->GetHelpId(), MainWindow::kHelpId);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
    EXPECT_FALSE(window->GetTimer().IsActive());
    EXPECT_EQ(window->GetTimer().GetTimeout(), 50u);

    window->SetOutputSizePixel(sv::Size(500, 400));
    sv::StatusBar& bar = window->GetStatusBar();
    // The bar keeps its own height h and takes the full width; with h of 20, for example, it would
    // start at y 380 in the 400-pixel output.
    const int32_t h = bar.CalcWindowSizePixel().Height();
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetPosPixel(), sv::Point(0, 400 - h));
    EXPECT_EQ(bar.GetSizePixel(), sv::Size(500, h));
    // The panel's button row ends R + 10 above the status bar.
    ControlControl& panel = window->GetPanel();
    const int32_t R = panel.GetRowHeight();
    EXPECT_EQ(panel.GetBackButton().GetPosPixel().Y() + R + 10, 400 - h);
    EXPECT_TRUE(panel.IsBackButtonVisible());
    EXPECT_TRUE(panel.IsDescriptionButtonVisible());

    const sv::Size min = panel.GetMinSize();
    // The minimum output size is the panel's minimum plus the status bar's height, with the width
    // unchanged.
    EXPECT_EQ(window->GetMinOutputSizePixel(), sv::Size(min.Width(), min.Height() + h));
}

TEST_F(Shell, CommunicationMenuFollowsTheListAndTheConnection) {
    Open();
    // Opening the popup runs its enabling, which sets the items by the list and the connection.
    sv::headless::OpenPopup(MainWindow::MenuCommunication);
    for (uint16_t id : {MainWindow::MenuConnect, MainWindow::MenuDisconnect, MainWindow::MenuLogon, MainWindow::MenuLogoff,
                        MainWindow::MenuCommand})
        EXPECT_FALSE(Enabled(id)) << id;

    // The window is closed before the file is written, because closing saves its empty list and
    // would otherwise overwrite kOneGenerator.
    window.reset();
    WriteSettings(kOneGenerator);
    Open();
    ASSERT_EQ(window->GetList().Count(), 1);
    sv::headless::OpenPopup(MainWindow::MenuCommunication);
    EXPECT_TRUE(Enabled(MainWindow::MenuConnect));
    EXPECT_FALSE(Enabled(MainWindow::MenuDisconnect));
    EXPECT_FALSE(Enabled(MainWindow::MenuLogon));
    EXPECT_FALSE(Enabled(MainWindow::MenuLogoff));
    EXPECT_FALSE(Enabled(MainWindow::MenuCommand));
}

TEST_F(Shell, HighlightedItemsShowTheirHelpInTheStatusBar) {
    Open();
    sv::PopupMenu* popup = menu->GetPopupMenu(MainWindow::MenuCommunication);
    menu->UserActivate(popup);
    menu->UserHighlight(MainWindow::MenuLogon);
    // Each highlighted item puts its help line in the status bar; deactivating the popup clears
    // it.
    EXPECT_EQ(window->GetStatusBar().GetText(), "Logon to a teletext generator");
    menu->UserHighlight(MainWindow::MenuCommand);
    EXPECT_EQ(window->GetStatusBar().GetText(), "Send a command line to the teletext generator");
    menu->UserHighlight(MainWindow::MenuRefresh);
    EXPECT_EQ(window->GetStatusBar().GetText(), "Refresh item list");
    menu->UserDeactivate(popup);
    EXPECT_EQ(window->GetStatusBar().GetText(), "");
}

TEST_F(Shell, CancelledConnectStartsTheTimerWithNothingToDo) {
    WriteSettings(kOneGenerator);
    Open();
    // Nothing answers the dialog, so it is cancelled, yet the timer starts.
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));  // no script: the dialog is cancelled
    EXPECT_EQ(sv::headless::ExecutedDialogs(), std::vector<uint32_t>{23445});
    EXPECT_TRUE(window->GetTimer().IsActive());
    // A tick with nothing connected leaves the mode at no tree and keeps the timer running.
    window->Tick();
    EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
    EXPECT_TRUE(window->GetTimer().IsActive());
    // Until a Disconnect stops it.
    menu->FindItemMenu(MainWindow::MenuDisconnect)->EnableItem(MainWindow::MenuDisconnect);
    ASSERT_TRUE(menu->UserSelect(MainWindow::MenuDisconnect));
    EXPECT_FALSE(window->GetTimer().IsActive());
}

TEST_F(Shell, HelpContentsSearchAndAbout) {
    sv::Help help;
    sv::GetpApp()->SetHelp(&help);
    Open();
    sv::headless::ChooseMenuItem(MainWindow::MenuHelpContents);
    sv::headless::ChooseMenuItem(MainWindow::MenuHelpSearch);
    // Contents and Search are recorded in the order they were chosen.
    EXPECT_EQ(sv::headless::HelpShown(), (std::vector<sv::String>{"Contents", "Search"}));

    std::string title, name, release, date;
    uint32_t icon = 0;
    sv::headless::OnDialog(AboutBox::kResource, [&](sv::ModalDialog& d) {
        title = d.GetText();
        name = FindControl<sv::FixedText>(d, sv::WindowType::FixedText, 1)->GetText();
        release = FindControl<sv::FixedText>(d, sv::WindowType::FixedText, 100)->GetText();
        date = FindControl<sv::FixedText>(d, sv::WindowType::FixedText, 101)->GetText();
        icon = FindControl<sv::FixedIcon>(d, sv::WindowType::FixedIcon, 1)->GetIcon().GetResourceId();
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuAbout));
    EXPECT_EQ(title, "About Orvik Remote Administration");
    EXPECT_EQ(name, "Orvik Remote Administration 1.0");
    EXPECT_EQ(release, "Release:  1.1");
    // The date must read as a three-letter month, a day with no leading zero or padding, a
    // four-digit year and then hh:mm:ss.
    EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z][a-z] [1-9][0-9]? [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << date;
    EXPECT_EQ(icon, MainWindow::kIconRes);
}

// Help Contents name each topic once, and each topic belongs to a menu command,
// the main window or a dialog the program has.
TEST_F(Shell, HelpContentsHoldOneEntryPerTopicOfWhatExists) {
    // Owners are every help id the program can show: the main window, each menu-bar item and each
    // popup item.
    std::set<uint32_t> owners{MainWindow::kHelpId};
    sv::MenuBar bar(sv::ResId(1000));
    for (uint16_t i = 0; i < bar.GetItemCount(); ++i) {
        const uint16_t id = bar.GetItemId(i);
        owners.insert(bar.GetHelpId(id));
        if (sv::PopupMenu* popup = bar.GetPopupMenu(id))
            for (uint16_t j = 0; j < popup->GetItemCount(); ++j) owners.insert(popup->GetHelpId(popup->GetItemId(j)));
    }
    std::set<uint32_t> topics;
    for (const sv::res::HelpTopic& topic : ProgramResources().helpTopics) topics.insert(topic.id);
    for (uint32_t dialog : {CommunicationSetupDialog::kResource, BrivelSelectDialog::kResource, NetSetupDialog::kResource,
                            SerialSetupDialog::kResource, ConnectDialog::kResource, LogonDialog::kResource,
                            CommandDialog::kResource}) {
        // Each dialog's help topic is taken as its resource id minus one, and that topic must
        // exist.
        owners.insert(dialog - 1);
        EXPECT_TRUE(topics.count(dialog - 1)) << "dialog " << dialog << " has no help topic";
    }
    // Zero is dropped so that items without a help id cannot count as owning a topic.
    owners.erase(0);

    std::istringstream contents(sv::Help::GetTopicText(sv::HELP_INDEX));
    std::multiset<std::string> titles;
    // A multiset, so a title listed twice counts twice.
    for (std::string line; std::getline(contents, line);) titles.insert(line);
    for (const sv::res::HelpTopic& topic : ProgramResources().helpTopics) {
        EXPECT_TRUE(owners.count(topic.id)) << topic.title << " is the topic of nothing the program has";
        EXPECT_EQ(titles.count(topic.title), 1u) << topic.title;
    }
    // Equal sizes mean the index holds no line beyond the topics.
    EXPECT_EQ(titles.size(), ProgramResources().helpTopics.size());
}

TEST_F(Shell, BuildDateLosesTheDayPadding) {
    const std::string date = AboutBox::BuildDate();
    // __DATE__ pads a one-digit day with a space; BuildDate leaves no double space, and the month
    // stays first.
    EXPECT_EQ(date.find("  "), std::string::npos);
    EXPECT_EQ(date.substr(0, 3), std::string(__DATE__).substr(0, 3));
}

TEST_F(Shell, SetupAndClosingSaveTheList) {
    WriteSettings(kOneGenerator);
    Open();
    // The file is removed after loading, so only Setup's save can bring it back.
    std::remove((dir + "pelura.ini").c_str());
    sv::headless::OnDialog(23441, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuSetup));
    EXPECT_NE(ReadSettings().find("Studio=ORVIK Brivel (NET)"), std::string::npos);

    std::remove((dir + "pelura.ini").c_str());
    // The file is removed again; closing the window writes it once more.
    window.reset();
    EXPECT_NE(ReadSettings().find("[Studio]"), std::string::npos);
}

// A save that fails is shown, naming the file and the reason, and what Setup
// changed stays in the running program; closing tries again.
TEST_F(Shell, FailedSaveIsShownAndTheChangesStay) {
    WriteSettings(kOneGenerator);
    Open();
    const std::string path = dir + "pelura.ini";
    // Another holder's lock on the file.
    const int holder = ::open(path.c_str(), O_RDONLY);
    // flock takes an exclusive lock even on a descriptor opened read-only; it is held until close
    // below.
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string before = ReadSettings();

    sv::headless::OnDialog(23441, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    // Set directly on the list, standing for a change made in Setup.
    window->GetList().SetDefault("Changed in Setup");
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuSetup));
    const std::string warning = "The settings could not be saved to " + path +
                                ".\nIt cannot be opened for writing: another program may hold it, or the folder "
                                "cannot be written.";
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].kind, sv::res::MessKind::Warning);
    EXPECT_EQ(sv::headless::Messages()[0].text, warning);
    // The failed save left the file byte for byte as it was.
    EXPECT_EQ(ReadSettings(), before);
    EXPECT_STREQ(window->GetList().GetDefault(), "Changed in Setup");
    EXPECT_EQ(window->GetList().Count(), 1);

    // Closing saves again: still held, so shown again; once let go, it saves.
    window.reset();
    ASSERT_EQ(sv::headless::Messages().size(), 2u);
    EXPECT_EQ(sv::headless::Messages()[1].text, warning);
    ::close(holder);
    Open();
    window->GetList().SetDefault("Changed in Setup");
    window.reset();
    // With the lock released, the same change saves at close and no new box appears.
    EXPECT_EQ(sv::headless::Messages().size(), 2u);
    EXPECT_NE(ReadSettings().find("Changed in Setup"), std::string::npos);
}

// Each file the save at exit must not write over, with the reason the box gives;
// the file stays as it was.
TEST_F(Shell, SaveAtExitThatWouldLoseDataIsRefusedWithItsReason) {
    std::string full = std::string(kOneGenerator) + "[Filler]\r\n";
    // Filler keys from k6 up to kMaxProfileEntries - 1 bring the file to its entry limit, so the
    // generators have no room.
    for (int i = 6; i < kMaxProfileEntries; ++i) full += "k" + std::to_string(i) + "=\r\n";
    const struct {
        // Names the case in failure output.
        const char* what;
        // The whole settings file the case starts from.
        std::string text;
        // The sentence the warning must end with, after the path.
        const char* reason;
        // Changed in Setup before the exit: a file that cannot take the change.
        const char* address = nullptr;
    } cases[] = {
        {"unreadable at start", "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n[Studio\r\n",
         "The file there could not be read, so it is not written over."},
        {"lines ending in CR alone", "[Teletext Generators]\rStudio=ORVIK Brivel (NET)\r[Studio]\rPort=7000\r",
         "Its lines end in a carriage return alone, which is not read as the end of a line, so it is not written "
         "over."},
        {"a long line no entry keeps", std::string(kOneGenerator) + std::string(520, ' ') + "Kept=1\r\n",
         "It holds a line too long to be read whole, so it is not written over."},
        {"no room for the generators", full,
         "It holds too many entries to take the generators, so it is not written over."},
        // [Studio] would take Note from [Display] above the include line.
        {"a generator's section in an included file", "[Display]\r\nFont=Arial\r\n#include \"" + dir +
             "part.ini\"\r\n[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n",
         "A file it includes holds settings of the generators that would be read in place of the ones saved, so it "
         "is not written over.",
         "10.0.0.1"},
    };
    // The included part holds Note before its own [Studio] section with another address.
    std::ofstream(dir + "part.ini", std::ios::binary) << "Note=x\r\n[Studio]\r\nIPAddress=9.9.9.9\r\n";
    const std::string path = dir + "pelura.ini";
    for (const auto& c : cases) {
        WriteSettings(c.text);
        Open();
        if (c.address) {
            ASSERT_EQ(window->GetList().Count(), 1) << c.what;
            // The only entry is the NET generator Studio; changing its address gives the exit a
            // change to save that the included section would override.
            static_cast<NetBrivel*>(window->GetList()[0])->ipAddress = VTEXT(c.address);
        }
        window.reset();
        ASSERT_EQ(sv::headless::Messages().size(), 1u) << c.what;
        EXPECT_EQ(sv::headless::Messages()[0].kind, sv::res::MessKind::Warning) << c.what;
        EXPECT_EQ(sv::headless::Messages()[0].text,
                  "The settings could not be saved to " + path + ".\n" + c.reason)
            << c.what;
        EXPECT_TRUE(ReadSettings() == c.text) << c.what;  // the full file is too long for a diff
        // Headless state is reset so each case counts only its own message.
        sv::headless::Reset();
        UseHeadless();
    }
    std::remove((dir + "part.ini").c_str());
}

// A file size limit (ulimit -f) makes the save at exit fail like a full disk:
// the box says so and the old file stays whole. Run in a child process, which
// the limit's signal would otherwise end.
TEST_F(Shell, FileSizeLimitAtExitIsAFailedWrite) {
    WriteSettings(kOneGenerator);
    // The child carries a copy of the fixture, with the same dir and settings file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IgnoreFileSizeSignal();
        Open();
        // Twenty more NET entries make the saved file larger than the 1024-byte limit set below.
        for (int i = 0; i < 20; ++i) {
            auto* c = static_cast<NetBrivel*>(BrivelConnection::Create(kNetBrivelLabel));
            c->name = VTEXT(("Added " + std::to_string(i)).c_str());
            c->ipAddress = VTEXT("192.168.100.100");
            window->GetList().Append(c);
        }
        // Soft and hard limits of 1024 bytes on any file this process writes.
        struct rlimit small {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        window.reset();
        const auto& messages = sv::headless::Messages();
        const std::string expected = "The settings could not be saved to " + dir +
                                     "pelura.ini.\nIt could not be written completely: the disk may be full.";
        // _exit skips gtest's and static teardown in the child; each exit code names the check
        // that failed, for the parent to report.
        if (messages.size() != 1) ::_exit(2);
        if (messages[0].text != expected) ::_exit(3);
        if (ReadSettings() != kOneGenerator) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ending by signal would mean the size signal reached the child and killed it.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no box or more than one, 3: another text, 4: the file changed";
    // The parent reads the file again, since the child's checks are seen only as an exit code.
    EXPECT_EQ(ReadSettings(), kOneGenerator);
}

// The tree is built by hand, a group with one child under the root, and the panel is shown inside
// it before the reset.
TEST_F(Shell, ResettingTheRootFreesTheOldTreeAndShowsTheFreshRoot) {
    Open();
    RemoteCtrlItem& root = window->GetRoot();
    root.type = ControlTypeGroup;
    root.complete = 1;
    auto* group = new RemoteCtrlItem("Video", &root);
    root.AddChild(group);
    group->AddChild(new RemoteCtrlItem("Lines", group));
    ControlControl& panel = window->GetPanel();
    panel.ShowGroup(&root);
    EXPECT_TRUE(panel.GetDescriptionButton().IsEnabled());
    panel.ShowGroup(group);
    // Clicking the first row gives the panel a row item, which the reset must clear.
    panel.GetGrid()->UserClickRow(0);
    ASSERT_NE(panel.GetRowItem(), nullptr);

    // Disconnect, as if the connection were open (the popup would enable it).
    menu->FindItemMenu(MainWindow::MenuDisconnect)->EnableItem(MainWindow::MenuDisconnect);
    ASSERT_TRUE(menu->UserSelect(MainWindow::MenuDisconnect));
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.type, 0);
    EXPECT_EQ(root.complete, 0);
    EXPECT_STREQ(root.GetName(), "Main");
    // No retired tree is kept, so the old items were freed at once.
    EXPECT_EQ(window->GetRetiredCount(), 0) << "nothing holds the old tree any more";
    EXPECT_EQ(panel.GetCurrentGroup(), &root);
    EXPECT_EQ(panel.GetPathCount(), 1);
    EXPECT_EQ(panel.GetRowItem(), nullptr);
    EXPECT_FALSE(panel.GetDescriptionButton().IsEnabled()) << "the fresh root has nothing to describe";
    // Disconnect also stops the timer.
    EXPECT_FALSE(window->GetTimer().IsActive());
}

}  // namespace
