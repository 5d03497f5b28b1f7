// The application's side of the generator client: holds the open connection, runs
// Connect and Logon, and turns the client's notifications into the logged-on state,
// status-bar lines and message boxes. The remote-control communication builds on it.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/timedelay.h"
#include "toolkit/tools.h"
#include "ttx/ttxcommclient.h"

class BrivelConnection;
class BrivelList;
class CommandDialog;
class PageSource;
class PageTarget;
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
    static constexpr uint32_t kSendErrorBox = 23445;     // "Could not send page: "
    static constexpr uint32_t kReceiveErrorBox = 23446;  // "Could not receive page: "
    static constexpr uint32_t kDeleteErrorBox = 23447;   // "Could not delete page: "
    // Status-bar prefixes of the log kinds (string resources).
    static constexpr uint32_t kCommandPrefix = 23444;  // "Command: "
    static constexpr uint32_t kReplyPrefix = 23445;    // "Reply: "
    // How long a command waits for the generator's answer (ms): a logon or
    // logoff here, a change or a read in the remote-control conversation.
    static constexpr uint32_t kReplyTimeout = 10000;
    // The line added to the box of a command left unanswered: the connection
    // is closed by then.
    static constexpr const char* kClosedLine = "The generator did not answer: the connection was closed.";

    // window: parent of every dialog and box; statusBar may be null. Neither is owned.
    BrivelCommunication(sv::Window* window, sv::StatusBar* statusBar);
    ~BrivelCommunication() override;
    BrivelCommunication(const BrivelCommunication&) = delete;
    BrivelCommunication& operator=(const BrivelCommunication&) = delete;

    // The client's notifications; each arrives from inside Poll. A lost connection
    // is only cancelled here: the poll that delivered the loss polls it once
    // more, which closes a network connection; a serial one keeps its port until
    // the operator disconnects, and the logon ends with that poll either way.
    // The pages of a read go to the receive target, which is then let go: a read
    // over the serial link ends with its pages alone.
    void OnPage(MultiTTXTransmitPage& pages) override;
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
    // Called by the connection when it has closed; also ends a running command
    // dialog with 0, as a loss told by the client does.
    virtual void OnDisconnected();

    // 1 when the logon went out; its outcome follows through OnDone or OnError.
    // A loss told while the Logon dialog is open ends the logon without a box
    // of its own: nothing goes out when the dialog is confirmed.
    // A logon or logoff that the generator leaves unanswered for longer than
    // kReplyTimeout closes the connection, with a box that says so.
    int16_t Logon();
    int16_t Logoff();
    // A logon or logoff went out and its answer has not come yet.
    bool AwaitsSessionReply() const { return sessionReply != 0; }

    // The page operations, each through its dialog (parent: the window); page and
    // subpage numbers come from the dialog, and a subpage n is passed on as n - 1.
    // Each answers 0 without a connection, and shows a refusal in its error box
    // with the code's text.
    // Writes the source's page at `index` (one subpage, with subcode n + 1) or
    // all its pages (renumbered); 1 when the client took the command, 0 when it
    // refused or the dialog was cancelled.
    int16_t SendPage(PageSource* source, uint16_t index);
    // Reads one subpage or the whole set into the target, whose window is hidden
    // until the pages arrive; 1 also when the dialog was cancelled (the window is
    // hidden then too), 0 when the client refused.
    int16_t ReceivePage(PageTarget* target);
    // Deletes one subpage or the whole set; 1 also when cancelled.
    int16_t DeletePage();
    // Runs the command dialog, built on first use and kept for the communication's
    // life; 0 without a connection, else 1 when it has closed.
    int16_t ExecuteCommand();
    // Hands an operator's command line to the client, under the same guard as the
    // page operations; 0 when it went out (its answer arrives as OnReply), else
    // the code that refused it.
    TTXCommErrorCode SendCommandLine(const char* line);
    PageTarget* GetReceiveTarget() const { return receiveTarget; }
    // Null until ExecuteCommand first ran.
    CommandDialog* GetCommandDialog() const { return commandDialog.get(); }

    // Called when the connection has closed, and by a nested wait after each
    // poll before the pass may sleep: the owner of the loop's watch on the
    // connection's descriptor brings it up to date (output that waits for room).
    void SetWatchHdl(const sv::Link& link) { watchHdl = link; }

    bool IsConnected() const;
    bool IsLoggedOn() const { return loggedOn != 0; }
    BrivelConnection* GetConnection() const { return connection; }
    sv::Window* GetWindow() const { return window; }
    sv::StatusBar* GetStatusBar() const { return statusBar; }

protected:
    // Polls the open connection without the re-entry test (for a derived poll
    // that made the test itself), and once more after it reported its loss;
    // then gives up a logon or logoff left unanswered too long.
    void PollConnection();
    // The generator left a command unanswered past its bound. A late answer
    // could not be told from the answer to the next command, so the command is
    // aborted and the connection closed, as if lost; then the box `box` says
    // so, its own text followed by `reason` and kClosedLine.
    void CloseUnanswered(uint32_t box, const char* reason);
    // Loads the message box, appends the code's text and runs it.
    void ShowCodeBox(bool warning, uint32_t resource, int16_t code);
    // The client, when an operator's command may go out now; else null, with
    // code Busy: no connection or client, or a conversation of our own holds it.
    TTXCommClient* CommandClient(TTXCommErrorCode& code);
    // Whether a conversation of a derived layer is using the client now, so that
    // a command of the operator's would come between its commands.
    virtual bool ClientInUse() const { return false; }
    // The pending page operation is over: no state, no target.
    void EndPageOperation();
    // A logon or logoff has gone out: its answer is awaited within kReplyTimeout.
    void AwaitSessionReply();

    sv::Window* window;
    sv::StatusBar* statusBar;
    BrivelConnection* connection = nullptr;  // owned by the connection list
    int16_t loggedOn = 0;
    // The target of the read on its way, or null. Not owned.
    PageTarget* receiveTarget = nullptr;
    std::unique_ptr<CommandDialog> commandDialog;
    // Polls on the stack (0 or 1: a nested poll goes no further than its test).
    uint16_t pollDepth = 0;
    // A logon or logoff awaits its answer, within replyDelay.
    int16_t sessionReply = 0;
    TIMEDELAYM replyDelay;
    // The connection reported its loss; the next poll closes it.
    int16_t lostPending = 0;
    // Losses told so far: a dialog's loop may tell one under the dialog.
    uint32_t lossesTold = 0;
    sv::Link watchHdl;
};
