// Connect, logon, logoff and disconnect of the one open generator connection, and
// the reactions to the client's notifications.
#include "app/brivelcommunication.h"

#include <cstdio>

#include "app/brivelconnection.h"
#include "app/brivellist.h"
#include "app/commanddialog.h"
#include "app/connectdialog.h"
#include "app/extpageselectdialog.h"
#include "app/logondialog.h"
#include "app/pagesource.h"
#include "app/pagetarget.h"
#include "app/senddialog.h"
#include "toolkit/msgbox.h"
#include "toolkit/status.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxcoding.h"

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

// A page number given in the dialog is written into the pages only inside this
// range of its low 12 bits (the bounds themselves excluded).
bool AppliesToPages(int32_t number) {
    const int32_t low = number & 0xFFF;
    return low > 0x100 && low < 0x8FF;
}

// A page whose link control flag is 0 goes out without its editorial links
// (packet 27/0) and without row 24.
void DropUnlinkedPackets(TTXPacketPage& page) {
    if (page.LinkControlFlag() != 0) return;
    page.DeletePacket(27, 0);
    page.DeletePacket(24, 0);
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
    if (lostPending) {
        // The next poll closes a lost connection, outside its notification: a
        // network connection closes itself then. A serial connection keeps its
        // port until the operator disconnects, and its session ends here.
        lostPending = 0;
        if (connection) connection->Poll();
        loggedOn = 0;
    }
    if (sessionReply && replyDelay.Expired()) {
        sessionReply = 0;
        CloseUnanswered(kCommErrorBox, TTXCommErrorText(TTXCommTimeout));
    }
}

void BrivelCommunication::CloseUnanswered(uint32_t box, const char* reason) {
    // Everything is let go before the box runs its loop.
    if (connection) {
        if (TTXCommClient* client = connection->GetClient()) client->Abort();
        Disconnect();
    }
    sv::ErrorBox error(window, sv::ResId(box));
    error.SetMessText(error.GetMessText() + reason + "\n" + kClosedLine);
    error.Execute();
}

void BrivelCommunication::AwaitSessionReply() {
    sessionReply = 1;
    replyDelay.Set(kReplyTimeout);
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
        lostPending = 0;
        return 0;
    }
    // A loss reported while it was opening was its own.
    lostPending = 0;
    Logon();
    return 1;
}

int16_t BrivelCommunication::Logon() {
    if (!connection || !connection->GetClient()) return 0;
    VTEXT user = connection->userName;
    VTEXT password = connection->password;
    const uint32_t losses = lossesTold;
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
    // A loss was told over the open dialog: the operator has just been told,
    // and a logon on the line that has gone would only be refused, in a box of
    // its own. What the dialog set to be remembered is kept all the same.
    if (lossesTold != losses) return 0;
    int16_t code = connection->GetClient()->Logon(user.Text(), password.Text());
    if (code == 0) {
        connection->state = BrivelConnection::StateLogonPending;
        AwaitSessionReply();
        return 1;
    }
    ShowCodeBox(false, kLogonErrorBox, code);
    return 0;
}

int16_t BrivelCommunication::Logoff() {
    if (!connection) return 0;
    if (connection->GetClient() && connection->GetClient()->Logoff() == TTXCommOk) AwaitSessionReply();
    loggedOn = 0;
    return 1;
}

int16_t BrivelCommunication::Disconnect() {
    if (connection && !connection->Close()) return 0;
    loggedOn = 0;
    sessionReply = 0;
    lostPending = 0;
    connection = nullptr;
    receiveTarget = nullptr;
    return 1;
}

void BrivelCommunication::OnDisconnected() {
    if (statusBar) statusBar->SetText(sv::String());
    connection = nullptr;
    receiveTarget = nullptr;
    // The loop no longer waits on the descriptor that closed with it.
    watchHdl.Call(this);
    // A later connection must earn its own logon.
    loggedOn = 0;
    sessionReply = 0;
    lostPending = 0;
    if (commandDialog) commandDialog->EndDialog(0);
}

void BrivelCommunication::EndPageOperation() {
    receiveTarget = nullptr;
    if (connection) connection->state = BrivelConnection::StateIdle;
}

void BrivelCommunication::OnDone() {
    sessionReply = 0;
    if (!connection) return;
    if (connection->state == BrivelConnection::StateLogonPending) loggedOn = 1;
    if (connection->state == BrivelConnection::StatePageReadPending) receiveTarget = nullptr;
    connection->state = BrivelConnection::StateIdle;
}

void BrivelCommunication::OnError(int16_t code) {
    // The pending operation has ended: a later OnDone (of a logoff, say) must not
    // be taken for it, nor later pages for a failed read.
    EndPageOperation();
    sessionReply = 0;
    ShowCodeBox(false, kCommErrorBox, code);
}

void BrivelCommunication::OnPage(MultiTTXTransmitPage& pages) {
    PageTarget* target = receiveTarget;
    if (!target) return;
    // The read is over once its pages are handed over (the serial link sends no
    // OnDone after them), so the target's owner may start the next one.
    EndPageOperation();
    MultiTTXTransmitPage& holder = target->PageHolder();
    holder.Reset();
    holder.AppendTransmitCopies(pages);
    target->Update();
    target->GetWindow().Show();
    if (PageTargetOwner* owner = target->GetOwner()) owner->PagesArrived(*target);
}

TTXCommClient* BrivelCommunication::CommandClient(TTXCommErrorCode& code) {
    TTXCommClient* client = IsConnected() ? connection->GetClient() : nullptr;
    if (!client || ClientInUse()) {
        code = TTXCommBusy;
        return nullptr;
    }
    code = TTXCommOk;
    return client;
}

int16_t BrivelCommunication::SendPage(PageSource* source, uint16_t index) {
    if (!IsConnected() || !source) return 0;
    PageChoice choice;
    int16_t options;
    {
        SendDialog dialog(window);
        if (!dialog.Execute()) return 0;
        choice = dialog.Fields().Choice();
        options = dialog.WriteOptions();
    }
    const int32_t number = choice.page;
    TTXCommErrorCode code;
    if (TTXCommClient* client = CommandClient(code)) {
        if (choice.single) {
            TTXTransmitPage page;
            if (!source->GetPage(index, page)) {
                code = TTXCommNoPage;
            } else {
                if (AppliesToPages(number)) page.SetPageNumber(uint16_t(number & 0xFFF));
                TTXPageHeader::SetSubcode(page.EditHeader(), uint16_t(choice.subpage + 1));
                DropUnlinkedPackets(page);
                code = client->WritePage(page, number, int16_t(choice.subpage - 1), options);
            }
        } else {
            MultiTTXTransmitPage set;
            source->GetPages(set);
            set.RenumberSubpages();
            if (AppliesToPages(number)) set.SetPageNumber(uint16_t(number & 0xFFF));
            for (uint16_t i = 0; i < set.Count(); ++i) DropUnlinkedPackets(*set.TransmitPage(i));
            code = client->WritePageSet(set, number, options);
        }
    }
    if (code != TTXCommOk) {
        ShowCodeBox(false, kSendErrorBox, code);
        return 0;
    }
    return 1;
}

int16_t BrivelCommunication::ReceivePage(PageTarget* target) {
    if (!IsConnected() || !target) return 0;
    PageChoice choice;
    if (!ExtPageSelectDialog::Run(window, choice)) {
        target->GetWindow().Hide();
        return 1;
    }
    char caption[16];
    std::snprintf(caption, sizeof caption, "Page %X", unsigned(choice.page));
    target->GetWindow().SetText(sv::String(caption));
    TTXCommErrorCode code;
    if (TTXCommClient* client = CommandClient(code))
        code = choice.single ? client->ReadPage(choice.page, int16_t(choice.subpage - 1))
                             : client->ReadPageSet(choice.page);
    if (code != TTXCommOk) {
        ShowCodeBox(false, kReceiveErrorBox, code);
        return 0;
    }
    // Only a read that went out is pending: a refused one leaves the state and
    // the target of any other operation as they were.
    connection->state = BrivelConnection::StatePageReadPending;
    receiveTarget = target;
    target->GetWindow().Hide();
    return 1;
}

int16_t BrivelCommunication::DeletePage() {
    if (!IsConnected()) return 0;
    PageChoice choice;
    if (!ExtPageSelectDialog::Run(window, choice)) return 1;
    TTXCommErrorCode code;
    if (TTXCommClient* client = CommandClient(code))
        code = choice.single ? client->DeletePage(choice.page, int16_t(choice.subpage - 1), true)
                             : client->DeletePageSet(choice.page);
    if (code != TTXCommOk) {
        ShowCodeBox(false, kDeleteErrorBox, code);
        return 0;
    }
    connection->state = BrivelConnection::StateDeletePending;
    return 1;
}

int16_t BrivelCommunication::ExecuteCommand() {
    if (!IsConnected()) return 0;
    if (!commandDialog) commandDialog = std::make_unique<CommandDialog>(window, this);
    commandDialog->Execute();
    return 1;
}

TTXCommErrorCode BrivelCommunication::SendCommandLine(const char* line) {
    TTXCommErrorCode code;
    if (TTXCommClient* client = CommandClient(code)) code = client->Generic(line ? line : "");
    return code;
}

void BrivelCommunication::OnWarning(int16_t code) { ShowCodeBox(true, kWarningBox, code); }

void BrivelCommunication::OnConnectionLost(int16_t code) {
    // Whatever was pending has ended with the connection.
    EndPageOperation();
    sessionReply = 0;
    lostPending = 1;
    ++lossesTold;
    if (connection) connection->Cancel();
    // The session has ended: a command dialog open on it closes, as it does
    // when the connection closes, before the box tells why.
    if (commandDialog) commandDialog->EndDialog(0);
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
