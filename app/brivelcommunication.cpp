// Connect, logon, logoff and disconnect of the one open generator connection, and
// the reactions to the client's notifications.
#include "app/brivelcommunication.h"

#include "app/brivelconnection.h"
#include "app/brivellist.h"
#include "app/connectdialog.h"
#include "app/logondialog.h"
#include "toolkit/msgbox.h"
#include "toolkit/status.h"

namespace {

// Status-bar prefix of a log kind; 0 for kinds without one.
uint32_t PrefixOf(int16_t kind) {
    switch (kind) {
    case TTXMsgSent: return 23444;      // "Command: "
    case TTXMsgReply: return 23445;     // "Reply: "
    case TTXMsgProgress: return 23446;  // "Progress: "
    case TTXMsgComm: return 23447;      // "Communication: "
    case TTXMsgWarning: return 23448;   // "Warning: "
    default: return 0;
    }
}

}  // namespace

BrivelCommunication::BrivelCommunication(sv::Window* window_, sv::StatusBar* statusBar_)
    : window(window_), statusBar(statusBar_) {}

BrivelCommunication::~BrivelCommunication() {
    // Not through the table: a derived part is already gone here.
    if (IsConnected()) BrivelCommunication::Disconnect();
}

bool BrivelCommunication::IsConnected() const { return connection && connection->IsOpen(); }

void BrivelCommunication::Poll() {
    if (pollDepth) return;
    ++pollDepth;
    PollConnection();
    --pollDepth;
}

void BrivelCommunication::PollConnection() {
    if (connection) connection->Poll();
}

int16_t BrivelCommunication::Connect(BrivelList* list) {
    if (connection) return 0;
    BrivelConnection* chosen = nullptr;
    {
        ConnectDialog dialog(window, list);
        if (!dialog.Execute()) return 1;
        chosen = dialog.GetSelected();
    }
    if (!chosen) return 1;
    connection = chosen;
    list->SetDefault(chosen->name.Text());
    if (!chosen->Open(window, this)) {
        connection = nullptr;
        return 0;
    }
    Logon();
    return 1;
}

int16_t BrivelCommunication::Logon() {
    if (!connection || !connection->GetClient()) return 0;
    VTEXT user = connection->userName;
    VTEXT password = connection->password;
    {
        LogonDialog dialog(window, &user, &password, &connection->remember);
        if (!dialog.Execute()) return 0;
    }
    // The dialog ran a nested loop: the connection may have closed meanwhile.
    if (!connection || !connection->GetClient()) return 0;
    if (connection->remember) {
        connection->userName = user;
        connection->password = password;
    }
    int16_t code = connection->GetClient()->Logon(user.Text(), password.Text());
    if (code == 0) {
        connection->state = BrivelConnection::StateLogonPending;
        return 1;
    }
    ShowCodeBox(false, kLogonErrorBox, code);
    return 0;
}

int16_t BrivelCommunication::Logoff() {
    if (!connection) return 0;
    if (connection->GetClient()) connection->GetClient()->Logoff();
    loggedOn = 0;
    return 1;
}

int16_t BrivelCommunication::Disconnect() {
    if (connection && !connection->Close()) return 0;
    loggedOn = 0;
    connection = nullptr;
    return 1;
}

void BrivelCommunication::OnDisconnected() {
    if (statusBar) statusBar->SetText(sv::String());
    connection = nullptr;
    // A later connection must earn its own logon.
    loggedOn = 0;
}

void BrivelCommunication::OnDone() {
    if (!connection) return;
    if (connection->state == BrivelConnection::StateLogonPending) loggedOn = 1;
    connection->state = BrivelConnection::StateIdle;
}

void BrivelCommunication::OnError(int16_t code) {
    // The pending operation has ended: a later OnDone (of a logoff, say) must not
    // be taken for it.
    if (connection) connection->state = BrivelConnection::StateIdle;
    ShowCodeBox(false, kCommErrorBox, code);
}

void BrivelCommunication::OnWarning(int16_t code) { ShowCodeBox(true, kWarningBox, code); }

void BrivelCommunication::OnConnectionLost(int16_t code) {
    if (connection) connection->Cancel();
    if (code != 0) ShowCodeBox(false, kCommErrorBox, code);
}

void BrivelCommunication::OnReply(const char* text) {
    if (statusBar) statusBar->SetText(sv::String(sv::ResId(kReplyPrefix)) + (text ? text : ""));
}

void BrivelCommunication::OnMessage(int16_t kind, const char* text) {
    if (!statusBar) return;
    uint32_t prefix = PrefixOf(kind);
    sv::String line = prefix ? sv::String(sv::ResId(prefix)) : sv::String();
    statusBar->SetText(line + (text ? text : ""));
}

void BrivelCommunication::ShowCodeBox(bool warning, uint32_t resource, int16_t code) {
    if (warning) {
        sv::WarningBox box(window, sv::ResId(resource));
        box.SetMessText(box.GetMessText() + TTXCommErrorText(code));
        box.Execute();
    } else {
        sv::ErrorBox box(window, sv::ResId(resource));
        box.SetMessText(box.GetMessText() + TTXCommErrorText(code));
        box.Execute();
    }
}
