// The remote-control conversation: one command line at a time through the client's
// generic command, replies applied to the item tree breadth first, and the nested
// waits of re-reading a group and of changing an item.
#include "app/controlcommunication.h"

#include <cstring>
#include <string>
#include <utility>

#include "app/brivelconnection.h"
#include "app/controlreply.h"
#include "foundation/timedelay.h"
#include "objio/io_netclient.h"
#include "toolkit/application.h"
#include "toolkit/msgbox.h"
#include "toolkit/status.h"

namespace {

// The code shown for a command that makes no line: the one the network client
// gives for a command it cannot write.
constexpr TTXCommErrorCode kUnsendable = TTXCommNetBase + kIONetInvalidObject;

// Set while a change waits for its reply: a second change, or a re-read that
// would delete items under it, is refused meanwhile.
int16_t gBusy = 0;

}  // namespace

ControlCommunication::ControlCommunication(sv::Window* window_, sv::StatusBar* statusBar_)
    : BrivelCommunication(window_, statusBar_) {}

bool ControlCommunication::SessionUp() const { return IsConnected() && IsLoggedOn(); }

void ControlCommunication::SetStatus(const char* text) {
    if (statusBar) statusBar->SetText(sv::String(text));
}

void ControlCommunication::SetPath(const RemoteCtrlItem* item) {
    // The path is written over in its storage, kept from command to command.
    command.keyword = CtlNone;
    command.index = 0;
    command.value.Release();
    // An empty path would address another item: such a command is not sent.
    pathOk = item->GetPath(command.path) ? 1 : 0;
}

void ControlCommunication::ResetReading() {
    background = 0;
    waiting = 0;
    deferred = 0;
    failed = 0;
    current = nullptr;
    queue.clear();
    queueHead = 0;
    itemIndex = 0;
    choiceIndex = 0;
    ++resets;
}

void ControlCommunication::EndRead() {
    // The progress line would otherwise claim a read that no longer runs.
    if (background) SetStatus("");
    ResetReading();
}

ControlCommunication::SendResult ControlCommunication::SendCommand() {
    if (!SessionUp()) return SendNot;
    if (!pathOk) return SendEmpty;
    if (!command.FormatTo(commandLine)) return SendEmpty;
    TTXCommClient* client = connection->GetClient();
    if (!client) return SendNot;
    int16_t code = client->Generic(commandLine.c_str());
    if (code != 0) {
        // Nothing went out, so no reply will come: the caller must not wait for one.
        lastCode = code;
        return SendRefused;
    }
    waiting = 1;
    failed = 0;
    return SendDone;
}

void ControlCommunication::ShowRefusal() {
    sv::ErrorBox box(window, sv::ResId(kCommandErrorBox));
    box.SetMessText(box.GetMessText() + TTXCommErrorText(lastCode));
    box.Execute();
}

void ControlCommunication::SendNextRead() {
    // The operator's own command still awaits its answer, and the client would
    // refuse the read's command as busy: the read goes on once that answer is in,
    // within the time a reply may take.
    if (background && !waiting && connection) {
        TTXCommClient* client = connection->GetClient();
        if (client && !client->IsReady()) {
            if (!deferred) {
                deferred = 1;
                readDelay.Set(kReplyTimeout);
            }
            return;
        }
    }
    deferred = 0;
    // An item that makes no line is settled here at once: go on with the next.
    while (background && !waiting) {
        if (!current) {
            ResetReading();
            return;
        }
        RemoteCtrlItem* item = current;
        SetPath(item);
        uint8_t known = item->known;
        if (groupMode && !(known & RemoteCtrlItem::KnownType)) {
            command.keyword = CtlGroup;
        } else if (!(known & RemoteCtrlItem::KnownType)) {
            command.keyword = CtlType;
        } else if (!(known & RemoteCtrlItem::KnownValue)) {
            command.keyword = CtlGet;
        } else if (!(known & RemoteCtrlItem::KnownDefault)) {
            command.keyword = CtlDefault;
        } else if (!(known & RemoteCtrlItem::KnownDescription)) {
            command.keyword = CtlDescr;
        } else if (!(known & RemoteCtrlItem::KnownChoices)) {
            command.keyword = CtlChoice;
            command.index = choiceIndex;
        } else {
            command.keyword = CtlItem;
            command.index = itemIndex;
            choiceIndex = 0;
        }
        switch (SendCommand()) {
        case SendDone:
            readDelay.Set(kReplyTimeout);
            return;
        case SendNot:
            SetStatus("Could not send command");
            return;
        case SendEmpty:
            // An item too deep to be addressed is read as one without properties or
            // children, so that the read of the rest goes on and ends.
            ApplyReply("");
            break;
        case SendRefused:
            // Retrying would refuse again, box after box: the read ends here, before
            // the box runs its loop, and a later re-read starts afresh. Inside a
            // reply's notification the box waits until the connection's poll is over.
            ResetReading();
            SetStatus("Could not send command");
            if (replying)
                refusalPending = 1;
            else
                ShowRefusal();
            return;
        }
    }
}

void ControlCommunication::Poll() {
    if (pollDepth) return;
    ++pollDepth;
    // A logoff or a lost connection ends the read: nothing will answer it.
    if (!SessionUp() && (background || waiting || current)) EndRead();
    // A read with nothing on its way (just begun, or going on after a change)
    // sends its next command now, so that the poll below hands it over.
    if (background && !waiting) SendNextRead();
    // Each reply sends the next command from its notification, and this same
    // poll hands it to the socket: nothing more can arrive before the generator
    // has answered that, so the loop may sleep on the socket until it has.
    PollConnection();
    if (!SessionUp() && (background || waiting || current)) EndRead();
    if (refusalPending) {
        refusalPending = 0;
        ShowRefusal();
    } else if (background && (waiting || deferred) && readDelay.Expired()) {
        SetStatus("");
        GiveUpConnection(kReadTimeoutBox);
    } else {
        // The change's bound is kept here as the read's is: a popup held open
        // over its wait keeps the wait's loop from running, but not the
        // timer's tick, which polls.
        GiveUpOverdueChange();
    }
    --pollDepth;
}

bool ControlCommunication::GiveUpOverdueChange() {
    if (!changeWaits || !waiting || !changeDelay.Expired()) return false;
    changeWaits = 0;
    GiveUpConnection(kUpdateTimeoutBox);
    return true;
}

void ControlCommunication::GiveUpConnection(uint32_t box) {
    ResetReading();
    CloseUnanswered(box, "");
}

void ControlCommunication::OnMessage(int16_t, const char*) {}

void ControlCommunication::OnError(int16_t code) {
    if (waiting) {
        // The outstanding command has ended without a reply.
        waiting = 0;
        failed = 1;
        // A read would ask the same again and fail again: it ends here.
        if (background) EndRead();
    }
    BrivelCommunication::OnError(code);
}

void ControlCommunication::OnDisconnected() {
    BrivelCommunication::OnDisconnected();
    if (background || waiting || current) ResetReading();
}

void ControlCommunication::OnReply(const char* text) {
    if (!text) text = "";
    if (waiting != 1) {
        // One line: a late GROUP reply would otherwise put a masked item's value,
        // four lines down, in the clear on the status bar.
        if (statusBar) {
            size_t end = strcspn(text, "\r\n");
            statusBar->SetText(sv::String("Unexpected reply received: ") + std::string(text, end));
        }
        return;
    }
    ApplyReply(text);
    // The read goes on at once: the connection's poll that brought this reply
    // hands the next command to the socket before it returns.
    if (background && !replying) {
        replying = 1;
        SendNextRead();
        replying = 0;
    }
}

void ControlCommunication::ApplyReply(const char* text) {
    // No reply is awaited after this one until a command goes out, which sets
    // the read's bound afresh.
    switch (command.keyword) {
    case CtlGet:
        ReplyGet(text);
        break;
    case CtlDefault:
        if (current) {
            current->defaultValue = VTEXT(text);
            current->known |= RemoteCtrlItem::KnownDefault;
        }
        break;
    case CtlDescr:
        if (current) {
            current->description = VTEXT(text);
            current->known |= RemoteCtrlItem::KnownDescription;
        }
        break;
    case CtlType:
        if (current) {
            current->type = ControlGroup::ParseType(text);
            current->known |= RemoteCtrlItem::KnownType;
            choiceIndex = 0;
        }
        break;
    case CtlChoice:
        ReplyChoice(text);
        break;
    case CtlItem:
        ReplyItem(text);
        break;
    case CtlGroup:
        ReplyGroup(text);
        break;
    default:
        // SET, ADD, REMOVE and anything else: the caller looks at it.
        lastReply = VTEXT(text);
        break;
    }
    waiting = 0;
}

void ControlCommunication::ReplyGet(const char* text) {
    if (!current) return;
    if (*text == '\0' && (current->type & ControlTypeGroup))
        current->value = VTEXT("...");
    else
        current->value = VTEXT(text);
    current->known |= RemoteCtrlItem::KnownValue;
}

void ControlCommunication::ReplyChoice(const char* text) {
    if (!current) return;
    if (!IsChoiceReply(text)) {
        current->known |= RemoteCtrlItem::KnownChoices;
    } else if (choiceIndex == current->choices.Count() && current->choices.Append(VTEXT(text))) {
        ++choiceIndex;
    } else {
        SetStatus("Illegal choice index");
    }
}

bool ControlCommunication::AdoptChild(RemoteCtrlItem* parent, VTEXT name) {
    if (created >= kMaxReadItems) return false;
    RemoteCtrlItem* child = new RemoteCtrlItem(std::move(name), parent);
    if (!parent->children.Append(child)) {
        delete child;
        return false;
    }
    ++created;
    queue.push_back(child);
    return true;
}

void ControlCommunication::ReplyItem(const char* text) {
    if (!current) return;
    if (IsChildNameReply(text) && AdoptChild(current, text)) {
        ++itemIndex;
        return;
    }
    current->complete = 1;
    NextQueued();
}

void ControlCommunication::ReplyGroup(const char* text) {
    if (!current) return;
    RemoteCtrlItem* item = current;
    ControlGroupReply reply;
    if (reply.Parse(text) != ControlReplyOk) {
        // An unreadable reply still ends this item's read, so that the tree's
        // completeness does not hang on it; it shows no properties and no children.
        reply.Clear();
    }
    // The children and then the item take their texts over from the reply.
    for (uint16_t i = 0; i < reply.children.Count(); ++i)
        if (!AdoptChild(item, std::move(reply.children[i]))) break;
    item->Apply(std::move(reply));
    RemoteCtrlItem* parent = item->parent;
    if (parent && parent->ChildCount() && parent->Child(uint16_t(parent->ChildCount() - 1)) == item)
        parent->complete = 1;
    if (!(item->type & ControlTypeGroup) || item->ChildCount() == 0) item->complete = 1;
    NextQueued();
}

void ControlCommunication::NextQueued() {
    if (queueHead < queue.size()) {
        current = queue[queueHead++];
        itemIndex = 0;
    } else {
        queue.clear();
        queueHead = 0;
        background = 0;
        current = nullptr;
        SetStatus("");
    }
}

void ControlCommunication::WaitPass() {
    Poll();
    watchHdl.Call(this);
    // Whatever the poll sent is on the socket: the pass may sleep until the
    // answer makes it readable.
    if (sv::Application* app = sv::GetpApp()) app->Reschedule();
}

int16_t ControlCommunication::ReceiveGroup(RemoteCtrlItem* item) {
    // Inside a poll's notification the connection cannot move on: the wait
    // would only run out.
    if (background || receiving || pollDepth) return 0;
    // A change is waiting: re-reading would delete items that it still holds.
    if (gBusy || !item) return 0;
    // Nothing could answer: keep the tree as it is shown.
    if (!SessionUp()) return 0;

    queue.clear();
    queueHead = 0;
    current = item;
    item->complete = 0;
    item->known &= uint8_t(~RemoteCtrlItem::KnownType);
    // A GROUP reply appends its choices: start the list afresh.
    item->choices.Clear();
    item->DeleteChildren();
    background = 1;
    waiting = 0;
    itemIndex = 0;
    choiceIndex = 0;
    created = 0;
    if (statusBar)
        statusBar->SetText(sv::String("Receiving group ") + item->name.Text() + " ...");

    const uint32_t epoch = resets;
    ++waitDepth;
    receiving = 1;
    // Ends when the item is complete, when the read stops (refused, failed,
    // timed out) and when the tree is let go (connection or logon lost).
    while (resets == epoch && background && !item->complete) WaitPass();
    receiving = 0;
    --waitDepth;

    if (resets != epoch || !item->complete) return 0;
    if (background) SetStatus("Background reception ...");
    return 1;
}

int16_t ControlCommunication::SendAndWait() {
    if (!IsLoggedOn() || gBusy || pollDepth) return 0;
    gBusy = 1;
    ++waitDepth;
    const int16_t wasBackground = background;
    const uint32_t epoch = resets;
    int16_t result = 0;
    background = 0;

    // Waits for the awaited reply; 1 when it came, 0 when the wait was given up
    // (the tree was let go, the command failed, or the answer was overdue:
    // each showed its own box).
    auto awaitReply = [&]() -> int16_t {
        changeWaits = 1;
        changeDelay.Set(kReplyTimeout);
        while (waiting && resets == epoch && !GiveUpOverdueChange()) WaitPass();
        changeWaits = 0;
        return resets == epoch && !failed ? 1 : 0;
    };

    bool go = true;
    if (wasBackground && waiting) {
        // A read command that failed has ended as surely as an answered one: the
        // change goes out all the same, and the read asks for that item again.
        go = awaitReply() != 0 || (failed && resets == epoch);
    }
    if (go && resets == epoch) {
        lastReply.Release();
        failed = 0;
        switch (SendCommand()) {
        case SendDone:
            if (waiting && awaitReply()) {
                if (IsCompleteReply(lastReply.Text())) {
                    result = 1;
                } else {
                    // The generator's message alone, in the style of the program's own boxes.
                    sv::ErrorBox box(window, sv::WB_OK, sv::String(lastReply.Text()));
                    box.Execute();
                }
            }
            break;
        case SendEmpty:
            // Refused as the client refuses a command too long for its object.
            lastCode = kUnsendable;
            ShowRefusal();
            break;
        case SendRefused:
            ShowRefusal();
            break;
        case SendNot:
            break;
        }
    }

    // A tree let go meanwhile stays let go; otherwise reading goes on where it was,
    // with a fresh bound for a reply that is still on its way.
    if (resets == epoch) {
        background = wasBackground;
        if (background && waiting) readDelay.Set(kReplyTimeout);
    } else {
        result = 0;
    }
    --waitDepth;
    gBusy = 0;
    return result;
}

int16_t ControlCommunication::SetValue(RemoteCtrlItem* item, const char* text) {
    if (!item) return 0;
    // The text may lie in the item or in a field that changes while we wait.
    VTEXT value(text ? text : "");
    if (item->value.Compare(value) == 0) return 1;
    // Refused before the command is touched: an outer wait may still send it.
    if (gBusy || !IsLoggedOn()) return 0;
    const uint32_t epoch = resets;
    SetPath(item);
    command.keyword = CtlSet;
    command.value = value;
    if (!SendAndWait() || resets != epoch) return 0;
    item->value = value;
    return 1;
}

int16_t ControlCommunication::AddItem(RemoteCtrlItem* group, const char* name, const char* value) {
    if (!group || gBusy || !IsLoggedOn()) return 0;
    SetPath(group);
    command.keyword = CtlAdd;
    if (!command.path.Append(VTEXT(name ? name : ""))) pathOk = 0;
    if (value) command.value = VTEXT(value);
    return SendAndWait();
}

int16_t ControlCommunication::RemoveItem(RemoteCtrlItem* item) {
    if (!item || gBusy || !IsLoggedOn()) return 0;
    SetPath(item);
    command.keyword = CtlRemove;
    return SendAndWait();
}

bool ControlCommunication::ClientInUse() const { return background || waiting || gBusy || waitDepth; }

int16_t ControlCommunication::IsComplete(RemoteCtrlItem* item) { return item ? item->complete : 1; }
