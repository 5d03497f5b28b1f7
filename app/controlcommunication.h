// The remote-control conversation with the connected generator: reads the item tree
// in the background with the command language, and lets the panel read a group
// again and change, add and remove items (ControlItemStorage), each change waiting
// for the generator's "Complete". Sits on BrivelCommunication, under the panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/controlcommand.h"
#include "app/remotectrlitem.h"
#include "foundation/timedelay.h"
#include "foundation/vec.h"
#include "foundation/vtext.h"

// What the panel reads and changes the tree through. Every operation answers a
// 16-bit truth value; the storage reports a refusal's reason itself (status bar
// or message box). The calls may run the message loop while they wait, so other
// handlers can run before they return. No virtual destructor: nothing is deleted
// through this interface.
class ControlItemStorage {
public:
    // Reads the group again (its children are deleted first) and waits until it
    // is complete; 0 when refused (a read or a change already runs, no logon) or
    // when the read could not finish.
    virtual int16_t ReceiveGroup(RemoteCtrlItem* item) = 0;
    // Gives the item a new value; an unchanged text sends nothing and answers 1.
    virtual int16_t SetValue(RemoteCtrlItem* item, const char* text) = 0;
    // Creates the item `name` in the group; value may be null. The tree is not
    // changed here: read the group again afterwards.
    virtual int16_t AddItem(RemoteCtrlItem* group, const char* name, const char* value) = 0;
    // Removes the item; read its group again afterwards.
    virtual int16_t RemoveItem(RemoteCtrlItem* item) = 0;
    // Whether all the panel needs to enter the item has arrived.
    virtual int16_t IsComplete(RemoteCtrlItem* item) { return 1; }

protected:
    ControlItemStorage() = default;
    ControlItemStorage(const ControlItemStorage&) = default;
    ControlItemStorage& operator=(const ControlItemStorage&) = default;
    ~ControlItemStorage() = default;
};

class ControlCommunication : public BrivelCommunication, public ControlItemStorage {
public:
    // Message boxes and their texts (message-box resources).
    static constexpr uint32_t kUpdateTimeoutBox = 2000;  // "Time-out while updating value"
    static constexpr uint32_t kReadTimeoutBox = 2001;    // "Time-out while reading items"
    static constexpr uint32_t kCommandErrorBox = 23448;  // "Could not execute command: "
    // Most items one read creates: the generator decides the tree's size, and
    // the read queue counts in 16 bits. Further names are not taken.
    static constexpr uint16_t kMaxReadItems = 60000;

    // window: parent of every box; statusBar may be null. Neither is owned.
    ControlCommunication(sv::Window* window, sv::StatusBar* statusBar);

    // The reply to the outstanding command; ignored when none is awaited. While
    // the tree is read, the next read command goes out from here.
    void OnReply(const char* text) override;
    // The client's log lines are not shown.
    void OnMessage(int16_t kind, const char* text) override;
    // A failed command ends the wait for its reply.
    void OnError(int16_t code) override;
    // Polls the connection once. While the tree is being read, a command goes
    // out first when none is awaited, and each reply that the poll brings sends
    // the next one, which the same poll hands to the socket.
    // Entered again from inside a notification it delivers, it does nothing.
    void Poll() override;
    // The reader lets go of the tree when the connection closes.
    void OnDisconnected() override;

    int16_t ReceiveGroup(RemoteCtrlItem* item) override;
    int16_t SetValue(RemoteCtrlItem* item, const char* text) override;
    int16_t AddItem(RemoteCtrlItem* group, const char* name, const char* value) override;
    int16_t RemoveItem(RemoteCtrlItem* item) override;
    int16_t IsComplete(RemoteCtrlItem* item) override;

    // Lets go of every item: background reading ends, the awaited reply is
    // forgotten, and a wait in progress ends with 0 without touching its item.
    // Happens by itself when the connection or the logon goes; the owner of the
    // tree calls it before it deletes a tree that may still be read.
    void ResetReading();
    // True while ReceiveGroup or a change waits in its nested loop: the caller up
    // the stack still holds an item, so a replaced tree must not be deleted yet.
    bool IsInWait() const { return waitDepth != 0; }
    // The tree is being read or a change waits: an operator's command line or
    // page operation would come between our commands and is refused.
    bool ClientInUse() const override;

    // The program reads every item with one GROUP command; with group mode off
    // the properties are asked one at a time (tests and the fuzzer use it).
    void SetGroupMode(int16_t on) { groupMode = on ? 1 : 0; }
    bool IsReading() const { return background != 0; }
    bool IsAwaitingReply() const { return waiting != 0; }
    const VTEXT& GetLastReply() const { return lastReply; }
    RemoteCtrlItem* GetCurrent() const { return current; }

private:
    // SendEmpty: the command makes no line (its path is too long or too deep to carry).
    enum SendResult : int16_t { SendNot = 0, SendDone = 1, SendRefused = 2, SendEmpty = 3 };

    // Clears the command and fills its path from the root down to the item.
    void SetPath(const RemoteCtrlItem* item);
    // ResetReading, and the progress line goes when a read was running.
    void EndRead();
    SendResult SendCommand();
    // Error box 23448 with the text of the code that refused the last command.
    void ShowRefusal();
    int16_t SendAndWait();
    // Sends the next read command of the current item, settling items that
    // make no line on the way.
    void SendNextRead();
    // Applies the reply to the outstanding command; no reply is awaited after.
    void ApplyReply(const char* text);
    void ReplyGet(const char* text);
    void ReplyChoice(const char* text);
    void ReplyItem(const char* text);
    void ReplyGroup(const char* text);
    // The current item's read is over: the next queued item, or the end.
    void NextQueued();
    // A child joins the item and the read queue; false once a read has created
    // all it may.
    bool AdoptChild(RemoteCtrlItem* parent, VTEXT name);
    void SetStatus(const char* text);
    // Whether the link can carry the conversation (connected and logged on).
    bool SessionUp() const;
    // One pass of a nested wait: poll, then let the window loop dispatch.
    void WaitPass();
    // A change or a read left unanswered past its bound (kReplyTimeout): the
    // reading lets go, and the connection is closed with the time-out box `box`.
    void GiveUpConnection(uint32_t box);
    // A change's answer (or the read's before it) overdue: the connection is
    // given up with box 2000, and true. Asked by the change's wait before each
    // pass and by every poll, so that the bound holds while the wait's own
    // loop cannot run.
    bool GiveUpOverdueChange();

    int16_t waiting = 0;
    RemoteCtrlItem* current = nullptr;  // not owned
    uint16_t itemIndex = 0;
    uint16_t choiceIndex = 0;
    ControlCommand command;
    // The command's line as it goes out; its storage is kept from command to command.
    std::string commandLine;
    // The command's path names its item (the item was not too deep to address).
    int16_t pathOk = 1;
    int16_t background = 0;
    int16_t groupMode = 1;
    VTEXT lastReply;
    // Not owned; first in, first out. Its storage grows geometrically and is
    // kept from read to read, so that a read of many items stays linear.
    std::vector<RemoteCtrlItem*> queue;
    // The next item to take from the queue: taking moves nothing. The queue
    // empties when all are taken.
    uint16_t queueHead = 0;
    // Counts resets; a wait that sees it change lets go of its item.
    uint32_t resets = 0;
    // The outstanding command failed (OnError) rather than being answered.
    int16_t failed = 0;
    // Why the client refused the last command.
    int16_t lastCode = 0;
    // A reply's notification is sending the next read command.
    int16_t replying = 0;
    // A read command refused inside a notification: its box follows the poll.
    int16_t refusalPending = 0;
    // The read waits for an answer to a command it did not send.
    int16_t deferred = 0;
    // Bounds the wait for each reply while the tree is read: it runs from the
    // last command (each reply sends the next), so a long read that keeps
    // answering goes on.
    TIMEDELAYM readDelay;
    // A change (or the read's answer before it) is awaited within changeDelay.
    int16_t changeWaits = 0;
    TIMEDELAYM changeDelay;
    uint16_t waitDepth = 0;
    // A ReceiveGroup is on the stack: another one (from a tick inside one of
    // its boxes, say) is refused even once the read itself has ended.
    int16_t receiving = 0;
    // Items created since the read began.
    uint32_t created = 0;
};
