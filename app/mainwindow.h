// The program's main window: it owns the remote-control panel, the status bar, the
// root of the item tree, the generator list and the communication, runs the menu
// commands, and polls the communication from its idle handler and a 50 ms timer.
#pragma once

#include <cstdint>

#include "app/brivellist.h"
#include "app/controlcommunication.h"
#include "app/controlcontrol.h"
#include "app/remotectrlitem.h"
#include "foundation/vec.h"
#include "toolkit/menu.h"
#include "toolkit/status.h"
#include "toolkit/timer.h"
#include "toolkit/window.h"

class MainWindow : public sv::WorkWindow {
public:
    // Menu items of menu resource 1000.
    enum MenuId : uint16_t {
        MenuCommunication = 1100,
        MenuConnect = 1110,
        MenuDisconnect = 1120,
        MenuLogon = 1130,
        MenuLogoff = 1140,
        MenuCommand = 1150,
        MenuSetup = 1200,
        MenuView = 1300,
        MenuRefresh = 1310,
        MenuHelp = 1400,
        MenuHelpContents = 1410,
        MenuHelpSearch = 1420,
        MenuAbout = 1430
    };
    enum Mode : uint16_t { ModeNoTree = 0, ModeTreeShown = 2 };
    static constexpr uint32_t kHelpId = 21620;
    static constexpr uint32_t kTimerMs = 50;
    static constexpr uint32_t kTitleString = 510;
    static constexpr uint32_t kSettingsFileString = 550;
    static constexpr uint32_t kNetKindString = 23441;
    static constexpr uint32_t kIconRes = 500;

    // settingsDir: where the settings file lives; null for the program's own
    // directory (tests give a scratch directory).
    explicit MainWindow(const char* settingsDir = nullptr);
    ~MainWindow() override;

    void Resize() override;
    // Select, activate, deactivate and highlight of the application menu.
    void InstallMenuHandlers(sv::Menu* menu);

    // The idle handler and the timer's handler: polls the communication, reads
    // the tree once the connection is logged on, resets it when that ends.
    void Tick();

    uint16_t GetMode() const { return mode; }
    ControlControl& GetPanel() { return panel; }
    sv::StatusBar& GetStatusBar() { return statusBar; }
    RemoteCtrlItem& GetRoot() { return root; }
    BrivelList& GetList() { return list; }
    ControlCommunication& GetCommunication() { return communication; }
    sv::AutoTimer& GetTimer() { return timer; }
    // The settings file's path.
    VTEXT SettingsPath() const;
    // Trees replaced by a reset whose items are still waiting to be freed.
    uint16_t GetRetiredCount() const { return retired.Count(); }
    // The descriptor the loop wakes for: the connection's socket or serial
    // port (-1 for none).
    int GetWatchedSocket() const { return watchedFd; }

private:
    void Init(const char* settingsDir);
    long MenuSelect(sv::Menu* menu);
    long MenuActivate(sv::Menu* menu);
    long MenuDeactivate(sv::Menu* menu);
    long MenuHighlight(sv::Menu* menu);
    // Enables the Communication menu's items as the connection, the logon and
    // the communication's waits stand now.
    void EnableSessionItems(sv::Menu& menu);
    void Refresh();
    // Saves the list; a save that fails is shown in a warning box naming the
    // file and the reason (the list in memory stays as it is).
    void SaveList();
    // The root becomes a fresh item named "Main" and the panel shows it. The old
    // tree's items are kept until nothing can still refer to them.
    void ResetRoot();
    void FreeRetired();
    // Lets the message loop wake when the connection's descriptor has data, or
    // room while output waits.
    void WatchSocket();
    void SocketReady(int*);

    uint16_t mode = ModeNoTree;
    ControlControl panel;
    sv::StatusBar statusBar;
    RemoteCtrlItem root;
    BrivelList list;
    ControlCommunication communication;
    sv::AutoTimer timer;
    // The timer was started for a logon or logoff awaiting its answer.
    bool timedReply = false;
    // The Communication menu is open: its items follow the session while it is.
    bool sessionMenuOpen = false;
    PTR_VEC<RemoteCtrlItem*> retired;
    int watchedFd = -1;
    uint16_t watchedEvents = 0;
};

// The About box (dialog resource 2500): the program's name, icon, release and
// build date.
class AboutBox : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 2500;
    static constexpr uint32_t kTitleString = 540;

    explicit AboutBox(sv::Window* parent);
    ~AboutBox() override;

    // The compiler's build date and time with every run of blanks made one.
    static sv::String BuildDate();
};
