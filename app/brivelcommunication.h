// The application's side of the generator client: holds the open connection, runs
// Connect and Logon, and turns the client's notifications into the logged-on state,
// status-bar lines and message boxes. The remote-control communication builds on it.
#pragma once

#include <cstdint>

#include "ttx/ttxcommclient.h"

class BrivelConnection;
class BrivelList;
namespace sv {
class StatusBar;
class Window;
}  // namespace sv

class BrivelCommunication : public TTXCommClient::TTXCommNotify {
public:
    // Message boxes of this layer (message-box resources).
    static constexpr uint32_t kCommErrorBox = 23441;   // "A communication error has occurred:\n"
    static constexpr uint32_t kLogonErrorBox = 23444;  // "Could not logon: "
    static constexpr uint32_t kWarningBox = 23441;     // a warning box with no text of its own
    // Status-bar prefixes of the log kinds (string resources).
    static constexpr uint32_t kCommandPrefix = 23444;  // "Command: "
    static constexpr uint32_t kReplyPrefix = 23445;    // "Reply: "

    // window: parent of every dialog and box; statusBar may be null. Neither is owned.
    BrivelCommunication(sv::Window* window, sv::StatusBar* statusBar);
    ~BrivelCommunication() override;
    BrivelCommunication(const BrivelCommunication&) = delete;
    BrivelCommunication& operator=(const BrivelCommunication&) = delete;

    // The client's notifications; each arrives from inside Poll. A lost connection
    // is only cancelled here: it closes itself at the next poll.
    void OnDone() override;
    void OnReply(const char* text) override;
    void OnMessage(int16_t kind, const char* text) override;
    void OnError(int16_t code) override;
    void OnWarning(int16_t code) override;
    void OnConnectionLost(int16_t code) override;

    // Polls the open connection. Entered again from inside one of the
    // notifications it delivers (a message box's loop runs the timer), it
    // returns at once: nothing below may be polled twice at once.
    virtual void Poll();
    // True while a poll is delivering notifications: a wait that needs the
    // connection to move on must not start now.
    bool IsPolling() const { return pollDepth != 0; }
    // 0 when already connected or the connection failed to open; 1 when the
    // dialog was cancelled or the connection is open (the logon then runs).
    virtual int16_t Connect(BrivelList* list);
    // 0 (nothing changed) when the connection refuses to close.
    virtual int16_t Disconnect();
    // Called by the connection when it has closed.
    virtual void OnDisconnected();

    // 1 when the logon went out; its outcome follows through OnDone or OnError.
    int16_t Logon();
    int16_t Logoff();

    bool IsConnected() const;
    bool IsLoggedOn() const { return loggedOn != 0; }
    BrivelConnection* GetConnection() const { return connection; }
    sv::Window* GetWindow() const { return window; }
    sv::StatusBar* GetStatusBar() const { return statusBar; }

protected:
    // Polls the open connection without the re-entry test (for a derived poll
    // that made the test itself).
    void PollConnection();
    // Loads the message box, appends the code's text and runs it.
    void ShowCodeBox(bool warning, uint32_t resource, int16_t code);

    sv::Window* window;
    sv::StatusBar* statusBar;
    BrivelConnection* connection = nullptr;  // owned by the connection list
    int16_t loggedOn = 0;
    // Polls on the stack (0 or 1: a nested poll goes no further than its test).
    uint16_t pollDepth = 0;
};
