// The main window: menu commands, their enabling and status-bar help, the tick that
// drives the communication and the tree, the About box.
#include "app/mainwindow.h"

#include <algorithm>
#include <memory>

#include "app/communicationsetupdialog.h"
#include "foundation/paths.h"
#include "foundation/profiledata.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/fixed.h"
#include "toolkit/help.h"
#include "toolkit/msgbox.h"

namespace {

const char* const kRootName = "Main";
constexpr sv::Size kInitialSize(520, 440);

}  // namespace

// The communication is built after the panel: the panel is handed its storage
// only once the communication exists.
MainWindow::MainWindow(const char* settingsDir)
    : sv::WorkWindow(nullptr, sv::WB_BORDER | sv::WB_SIZEABLE | sv::WB_MOVEABLE | sv::WB_CLOSEABLE),
      panel(this, nullptr),
      statusBar(this, sv::WB_BORDER),
      root(kRootName, nullptr),
      communication(this, &statusBar) {
    panel.SetStorage(&communication);
    // The nested waits of the communication sleep on the same watch as the loop.
    communication.SetWatchHdl(LINK(this, MainWindow, WatchSocket));
    Init(settingsDir);
    SetHelpId(kHelpId);
}

void MainWindow::Init(const char* settingsDir) {
    statusBar.Show();
    SetBaseDirectory(settingsDir ? VTEXT(settingsDir) : GetProgramDirectory());
    SetOutputSizePixel(kInitialSize);
    Show();
    panel.ShowDescriptionButton(true);
    panel.ShowBackButton(true);
    const sv::Size panelMin = panel.GetMinSize();
    const sv::Size min(panelMin.Width(), panelMin.Height() + statusBar.CalcWindowSizePixel().Height());
    ChangeMinOutputSizePixel(min);
    // The first size is never below the smallest one (wide fonts make the
    // button row wider than the usual first size).
    const sv::Size out = GetOutputSizePixel();
    if (out.Width() < min.Width() || out.Height() < min.Height())
        SetOutputSizePixel(sv::Size(std::max(out.Width(), min.Width()), std::max(out.Height(), min.Height())));
    Resize();
    list.Load(SettingsPath().Text());

    sv::GetpApp()->InsertIdleHdl(LINK(this, MainWindow, Tick), 1);
    timer.SetTimeoutHdl(LINK(this, MainWindow, Tick));
    timer.Stop();
    timer.SetTimeout(kTimerMs);
}

MainWindow::~MainWindow() {
    sv::GetpApp()->RemoveIdleHdl(LINK(this, MainWindow, Tick));
    timer.Stop();
    SaveList();
    // The connection closes now, while the window, the panel and the status bar
    // its notifications reach are still whole.
    if (communication.IsConnected())
        communication.Disconnect();
    communication.SetWatchHdl(sv::Link());
    if (watchedFd >= 0)
        sv::GetpApp()->UnwatchFd(watchedFd);
    communication.ResetReading();
    retired.DeleteAll();
}

VTEXT MainWindow::SettingsPath() const {
    VTEXT path = BaseDirectory;
    const sv::String name{sv::ResId(kSettingsFileString)};
    path.Append(name.data(), name.size());
    return path;
}

void MainWindow::SaveList() {
    const VTEXT path = SettingsPath();
    ProfileError error = 0;
    if (list.Save(path.Text(), &error))
        return;
    const char* reason;
    switch (ProfileErrorCode(error)) {
        case ProfileErrorOpen:
            reason = "It cannot be opened for writing: another program may hold it, or the folder cannot be written.";
            break;
        case ProfileErrorWrite:
            reason = "It could not be written completely: the disk may be full.";
            break;
        case ProfileErrorFull:
            reason = "It holds too many entries to take the generators, so it is not written over.";
            break;
        case ProfileErrorValue:
            reason = "A generator's setting holds a line break, which the file cannot keep, so it is not written over.";
            break;
        case ProfileErrorShadowed:
            reason = "A file it includes holds settings of the generators that would be read in place of the ones "
                     "saved, so it is not written over.";
            break;
        case ProfileErrorLineEnds:
            reason = "Its lines end in a carriage return alone, which is not read as the end of a line, so it is "
                     "not written over.";
            break;
        case ProfileErrorUnkeptLine:
            reason = "It holds a line too long to be read whole, so it is not written over.";
            break;
        default:
            reason = "The file there could not be read, so it is not written over.";
            break;
    }
    sv::WarningBox box(this, sv::WB_OK,
                       sv::String("The settings could not be saved to ") + path.Text() + ".\n" + reason);
    box.Execute();
}

void MainWindow::Resize() {
    const sv::Size out = GetOutputSizePixel();
    const int32_t barHeight = statusBar.CalcWindowSizePixel().Height();
    statusBar.SetPosSizePixel(sv::Point(0, out.Height() - barHeight), sv::Size(out.Width(), barHeight));
    const int32_t panelHeight = out.Height() > barHeight ? out.Height() - barHeight : 0;
    panel.Arrange(sv::Rectangle(sv::Point(0, 0), sv::Size(out.Width(), panelHeight)));
}

void MainWindow::InstallMenuHandlers(sv::Menu* menu) {
    menu->SetSelectHdl(LINK(this, MainWindow, MenuSelect));
    menu->SetActivateHdl(LINK(this, MainWindow, MenuActivate));
    menu->SetDeactivateHdl(LINK(this, MainWindow, MenuDeactivate));
    menu->SetHighlightHdl(LINK(this, MainWindow, MenuHighlight));
}

long MainWindow::MenuSelect(sv::Menu* menu) {
    switch (menu->GetCurItemId()) {
        case MenuConnect:
            if (communication.Connect(&list) == 1)
                timer.Start();
            else
                timer.Stop();
            // The logon is on its way: send it and watch for its answer now.
            Tick();
            break;
        case MenuDisconnect:
            communication.Disconnect();
            timer.Stop();
            ResetRoot();
            break;
        case MenuLogon:
            communication.Logon();
            Tick();
            break;
        case MenuLogoff:
            communication.Logoff();
            ResetRoot();
            break;
        case MenuCommand:
            communication.ExecuteCommand();
            break;
        case MenuSetup: {
            CommunicationSetupDialog dialog(this, &list, sv::String(sv::ResId(kNetKindString)).c_str());
            if (dialog.Execute())
                SaveList();
            break;
        }
        case MenuRefresh:
            Refresh();
            break;
        case MenuHelpContents:
            if (sv::Help* help = sv::GetpApp()->GetHelp())
                help->Start(sv::HELP_INDEX);
            break;
        case MenuHelpSearch:
            if (sv::Help* help = sv::GetpApp()->GetHelp())
                help->Start(sv::String());
            break;
        case MenuAbout: {
            AboutBox about(this);
            about.Execute();
            break;
        }
        default:
            break;
    }
    return 0;
}

void MainWindow::Refresh() {
    ControlItem* shown = panel.GetCurrentGroup();
    RemoteCtrlItem* group = shown ? static_cast<RemoteCtrlItem*>(shown) : &root;
    // The read deletes the group's children: the panel lets go of its row first,
    // unless the read is bound to be refused because the tree is still arriving
    // or a change is waiting for its reply.
    if (!communication.IsReading() && !communication.IsInWait())
        panel.DropRow();
    if (communication.ReceiveGroup(group) == 1)
        panel.ShowGroup(group);
}

long MainWindow::MenuActivate(sv::Menu* menu) {
    if (menu->GetItemPos(MenuConnect) == sv::MENU_ITEM_NOTFOUND)
        return 0;
    sessionMenuOpen = true;
    EnableSessionItems(*menu);
    return 0;
}

void MainWindow::EnableSessionItems(sv::Menu& menu) {
    const bool connected = communication.IsConnected();
    const bool loggedOn = connected && communication.IsLoggedOn();
    menu.EnableItem(MenuConnect, !list.IsEmpty() && !connected);
    menu.EnableItem(MenuDisconnect, connected);
    menu.EnableItem(MenuLogon, connected);
    menu.EnableItem(MenuLogoff, loggedOn);
    // A command line needs the client to itself. A change or a read of a group
    // waiting for its answer sits beneath whatever opens now, and would keep
    // every line of the dialog refused until the dialog closed.
    menu.EnableItem(MenuCommand, loggedOn && !communication.IsInWait());
}

long MainWindow::MenuDeactivate(sv::Menu* menu) {
    if (menu->GetItemPos(MenuConnect) != sv::MENU_ITEM_NOTFOUND)
        sessionMenuOpen = false;
    statusBar.SetText(sv::String());
    return 0;
}

long MainWindow::MenuHighlight(sv::Menu* menu) {
    const uint16_t id = menu->GetCurItemId();
    sv::Menu* holder = menu->FindItemMenu(id);
    statusBar.SetText(holder ? holder->GetHelpText(id) : sv::String());
    return 0;
}

void MainWindow::Tick() {
    // A tick from the loop of a box shown inside a poll: the connection cannot
    // move on until that poll has returned, and a read started now could only
    // run out. The outer tick does the work.
    if (communication.IsPolling())
        return;
    communication.Poll();
    const bool up = communication.IsConnected() && communication.IsLoggedOn();
    if (mode == ModeNoTree) {
        if (up) {
            // The logon's reply starts the root read: its nested passes sleep
            // on the socket, so the loop must watch it before the read begins.
            WatchSocket();
            // Waits until the root's children are known; a tick inside that wait
            // finds the read running, has its own read refused and gets here too.
            communication.ReceiveGroup(&root);
            panel.ShowGroup(&root);
            mode = ModeTreeShown;
        }
    } else if (!up) {
        timer.Stop();
        ResetRoot();
        mode = ModeNoTree;
    }
    // Nothing on the line wakes the loop for a logon or logoff that stays
    // unanswered: the timer runs until its answer or its time-out, and stops
    // again then if it ran for that alone.
    if (communication.AwaitsSessionReply()) {
        if (!timer.IsActive()) {
            timer.Start();
            timedReply = true;
        }
    } else if (timedReply) {
        timedReply = false;
        if (mode == ModeNoTree)
            timer.Stop();
    }
    // A Communication menu held open while the session changes offers what
    // the session allows now, not what it allowed when the menu opened.
    if (sessionMenuOpen)
        if (sv::MenuBar* bar = sv::GetpApp()->GetAppMenu())
            if (sv::Menu* items = bar->FindItemMenu(MenuConnect))
                EnableSessionItems(*items);
    WatchSocket();
    FreeRetired();
}

void MainWindow::ResetRoot() {
    // The old tree moves under a stand-in root of the same name; its items stay
    // valid for whoever up the stack still holds one.
    if (!root.children.IsEmpty()) {
        auto* old = new RemoteCtrlItem(kRootName, nullptr);
        for (RemoteCtrlItem* child : root.children) {
            child->parent = old;
            old->AddChild(child);
        }
        root.children.Clear();
        retired.Append(old);
    }
    const RemoteCtrlItem fresh(kRootName, nullptr);
    root.value = fresh.value;
    root.defaultValue = fresh.defaultValue;
    root.description = fresh.description;
    root.choices.Clear();
    root.type = fresh.type;
    root.complete = fresh.complete;
    root.known = fresh.known;
    // Nothing may go on reading into the old tree.
    communication.ResetReading();
    panel.ShowGroup(&root);
    FreeRetired();
}

void MainWindow::FreeRetired() {
    // A wait in progress may still hold an item of an old tree further up the stack.
    if (!retired.IsEmpty() && !communication.IsInWait())
        retired.DeleteAll();
}

void MainWindow::SocketReady(int*) {
    // A connection that went away closed its descriptor inside a poll, perhaps
    // under a message box whose loop now wakes for it again and again: follow
    // the connection's descriptor at once.
    WatchSocket();
}

void MainWindow::WatchSocket() {
    int fd = -1;
    uint16_t events = 0;
    if (BrivelConnection* connection = communication.GetConnection()) {
        bool outputWaits = false;
        fd = connection->WatchHandle(outputWaits);
        if (fd >= 0) events = sv::FD_READ | (outputWaits ? sv::FD_WRITE : 0);
    }
    if (fd == watchedFd && events == watchedEvents)
        return;
    sv::Application* app = sv::GetpApp();
    if (watchedFd >= 0)
        app->UnwatchFd(watchedFd);
    watchedFd = fd;
    watchedEvents = events;
    if (fd >= 0)
        app->WatchFd(fd, events, LINK(this, MainWindow, SocketReady));
}

// --- About box ---

AboutBox::AboutBox(sv::Window* parent) : sv::ModalDialog(parent, sv::ResId(kResource)) {
    SetText(sv::String(sv::ResId(kTitleString)));
    // The controls belong to the dialog and go with it.
    auto* name = new sv::FixedText(this, sv::ResId(1));
    new sv::FixedText(this, sv::ResId(2));
    new sv::FixedText(this, sv::ResId(3));
    auto* release = new sv::FixedText(this, sv::ResId(100));
    auto* date = new sv::FixedText(this, sv::ResId(101));
    auto* icon = new sv::FixedIcon(this, sv::ResId(1));
    new sv::OKButton(this, sv::ResId(1));
    name->SetText(parent ? parent->GetText() : sv::String());
    if (parent && parent->GetType() == sv::WindowType::WorkWindow)
        if (const sv::Icon* mainIcon = static_cast<sv::WorkWindow*>(parent)->GetIcon())
            icon->SetIcon(*mainIcon);
    release->SetText(release->GetText() + " 1.1");
    date->SetText(BuildDate());
    for (uint16_t i = 0; i < GetChildCount(); ++i)
        GetChild(i)->Show();
}

AboutBox::~AboutBox() {
    while (GetChildCount())
        delete GetChild(GetChildCount() - 1);
}

sv::String AboutBox::BuildDate() {
    const sv::String raw = sv::String(__DATE__) + " " + __TIME__;
    sv::String out;
    for (char c : raw)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out += c;
    return out;
}
