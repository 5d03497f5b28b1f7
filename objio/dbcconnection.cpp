// DBC connection: sends open requests and close messages one frame per run,
// checks the order of header and payload in every received frame, hands the
// payload to the stream registered under the header's handle, and over
// TCP/IP reconnects after a failure.
#include "objio/dbcprivate.h"

#include <memory>

#include "objio/streamsocketclient.h"
#include "platform/tick.h"

namespace {

// Pending notifications of a reset under way.
enum : int16_t { kNoReset = 0, kResetReply = 1, kResetFailure = 2 };

}  // namespace

DBC_CC_Private::IOG::IOG() {
    Register(header_);
    Register(reply_);
    Register(openReply_);
}

DBC_CC_Private::DBC_CC_Private(DBC_ConnectionNotify* notify) : notify_(notify), transport_(*this) {}

DBC_CC_Private::~DBC_CC_Private() { CloseAll(); }

void DBC_CC_Private::CloseAll() {
    for (uint16_t i = 0; i < handles_.Count(); ++i) {
        DBC_SCB_Private* s = handles_.At(i).value;
        s->state_ = kDBCStreamClosed;
        s->pendingReset_ = kNoReset;
        // Its deletion must not reach back into this connection.
        s->connection_ = nullptr;
    }
    handles_.Clear();
}

void DBC_CC_Private::Release() {
    CloseAll();
    notify_ = nullptr;
    if (!busy_) {
        delete this;
        return;
    }
    // Inside a notification of this connection: stop now, free on the way out.
    orphaned_ = true;
    transport_.Disconnect();
}

void DBC_CC_Private::Run() {
    if (busy_) return;
    busy_ = true;
    Step();
    busy_ = false;
    if (orphaned_) delete this;
}

void DBC_CC_Private::Step() {
    transport_.Poll();
    if (orphaned_) return;
    if (receiveState_ == kFailed) {
        ResetConnection();
        return;
    }
    if (closes_.Count() != 0 && transport_.IsIdle()) {
        CloseSpec c = closes_.PopFront();
        closeBinding_.value = c.closeValue;
        SendFrame(c.handle, closeBinding_);
    }
    SendStreams();
}

void DBC_CC_Private::ResetConnection() {
    transport_.Disconnect();
    receiveState_ = kReset;
    Reconnect();
    ResetStreams();
    // Closes queued by the streams' handlers concern the connection just lost.
    closes_.Clear();
}

void DBC_CC_Private::ResetStreams() {
    // Every state first, then the notifications, so that a handler finds all
    // streams reset whatever it does.
    for (uint16_t i = 0; i < handles_.Count(); ++i) {
        DBC_SCB_Private* s = handles_.At(i).value;
        s->pendingReset_ = s->state_ == kDBCStreamQueued ? kResetReply : kResetFailure;
        s->state_ = kDBCStreamToSend;
    }
    // A handler may open and close streams: find the next handle afresh each
    // time; streams opened meanwhile owe nothing, closed ones are gone.
    uint16_t pos = 0;
    while (pos < handles_.Count()) {
        const uint16_t handle = handles_.At(pos).handle;
        DBC_SCB_Private* s = handles_.At(pos).value;
        const int16_t owed = s->pendingReset_;
        s->pendingReset_ = kNoReset;
        if (owed != kNoReset && s->notify) {
            if (owed == kResetReply)
                s->notify->ReplyValue(kDBCReset);
            else
                s->notify->Failure(kDBCReset);
            if (orphaned_) return;
        }
        if (handles_.Search(handle, pos)) ++pos;
    }
}

bool DBC_CC_Private::SendFrame(uint16_t handle, IO_OutputObject& payload) {
    headerBinding_.value = handle;
    return transport_.BeginFrame() != 0 && transport_.AddObject(headerBinding_) != 0 &&
           transport_.AddObject(payload) != 0 && transport_.EndFrame() != 0;
}

void DBC_CC_Private::SendStreams() {
    if (closes_.Count() != 0 || !transport_.IsIdle()) return;
    for (uint16_t i = 0; i < handles_.Count(); ++i) {
        const uint16_t handle = handles_.At(i).handle;
        DBC_SCB_Private* s = handles_.At(i).value;
        if (s->state_ != kDBCStreamToSend) continue;
        s->state_ = kDBCStreamQueued;
        SendFrame(handle, *s->request);
        // The request's parts are the owner's code: the stream may be gone.
        if (Registered(*s, handle) && s->state_ == kDBCStreamQueued) s->state_ = kDBCStreamWaiting;
        return;
    }
}

bool DBC_CC_Private::Registered(const DBC_SCB_Private& stream, uint16_t handle) const {
    DBC_SCB_Private* s = nullptr;
    return handles_.Find(handle, s) == Handles::kOk && s == &stream;
}

int16_t DBC_CC_Private::OpenStream(DBC_SCB_Private& stream) {
    // A second record would outlive the stream's close and deletion.
    if (stream.connection_) return kDBCRegistered;
    unsigned int handle = 0;
    if (handles_.Allocate(&stream, handle) != Handles::kOk) return kDBCNoHandle;
    stream.handle_ = static_cast<uint16_t>(handle);
    stream.connection_ = this;
    stream.pendingReset_ = kNoReset;
    stream.state_ = kDBCStreamToSend;
    return 0;
}

int16_t DBC_CC_Private::CloseStream(DBC_SCB_Private& stream) {
    if (!Registered(stream, stream.handle_)) return kDBCNotRegistered;
    DBC_SCB_Private* unused;
    handles_.Remove(stream.handle_, unused);
    stream.connection_ = nullptr;
    stream.state_ = kDBCStreamClosed;
    stream.pendingReset_ = kNoReset;
    closes_.Append(CloseSpec{stream.handle_, stream.closeValue});
    return 0;
}

void DBC_CC_Private::Fail(int16_t code) {
    receiveState_ = kFailed;
    // Nothing more of this connection is read: one failure, one notification.
    transport_.Disconnect();
    if (notify_) notify_->Failure(code);
}

void DBC_CC_Private::Connected() {
    receiveState_ = kConnected;
    if (notify_) notify_->Connected();
}

void DBC_CC_Private::FrameBegin() {
    if (receiveState_ != kConnected) {
        Fail(kDBCUnexpected);
        return;
    }
    receiveState_ = kFrameBegun;
}

void DBC_CC_Private::ObjectReceived(IO_InputObject* object) {
    std::unique_ptr<IO_InputObject> hold(object);
    if (receiveState_ == kFrameBegun) {
        if (auto* header = dynamic_cast<DBC_IO_Header*>(object)) {
            currentHandle_ = header->value;
            receiveState_ = kHeaderRead;
            return;
        }
    } else if (receiveState_ == kHeaderRead) {
        receiveState_ = kPayloadRead;
        DBC_SCB_Private* stream = nullptr;
        // The payload of a handle not registered (a stream closed meanwhile)
        // is dropped.
        if (handles_.Find(currentHandle_, stream) == Handles::kOk) Dispatch(*stream, hold.release());
        return;
    }
    hold.reset();
    Fail(kDBCUnexpected);
}

void DBC_CC_Private::FrameEnd() {
    if (receiveState_ != kPayloadRead) {
        Fail(kDBCUnexpected);
        return;
    }
    receiveState_ = kConnected;
}

void DBC_CC_Private::Error(uint16_t code) {
    receiveState_ = kFailed;
    if (notify_) notify_->Failure(static_cast<int16_t>(kDBCTransportBase + code));
}

void DBC_CC_Private::Dispatch(DBC_SCB_Private& stream, IO_InputObject* object) {
    std::unique_ptr<IO_InputObject> hold(object);
    DBC_StreamNotify* n = stream.notify;
    const uint16_t handle = stream.handle_;

    if (auto* reply = dynamic_cast<DBC_Reply*>(object)) {
        const auto value = static_cast<int16_t>(reply->value);
        hold.reset();
        if (stream.state_ == kDBCStreamWaiting) {
            // The open was refused: report it and send the request again.
            stream.state_ = kDBCStreamToSend;
            if (n) n->Failure(value);
        } else if (stream.state_ == kDBCStreamQueued) {
            stream.state_ = kDBCStreamOpen;
            if (!n) return;
            if (value != 0)
                n->ReplyValue(value);
            else
                n->ReplyZero();
        } else if (n) {
            n->Failure(kDBCUnexpected);
        }
        return;
    }
    if (auto* open = dynamic_cast<DBC_OpenStreamReply*>(object); open && stream.state_ == kDBCStreamWaiting) {
        const auto value = static_cast<int16_t>(open->value);
        hold.reset();
        stream.state_ = kDBCStreamOpen;
        stream.SetOpenValue(value);
        // SetOpenValue is the owner's code: it may have closed the stream.
        if (n && !orphaned_ && Registered(stream, handle) && stream.state_ == kDBCStreamOpen) n->Opened();
        return;
    }
    hold.reset();
    if (n) n->Failure(kDBCUnexpected);
}

// A stream deleted while registered is closed, so that no record is left to
// point at it. Only the layer's part of it is left: no notification.
DBC_SCB_Private::~DBC_SCB_Private() {
    if (connection_) connection_->CloseStream(*this);
}

// ---------------------------------------------------------------- TCP/IP

DBC_TCPIP_CC_Private::DBC_TCPIP_CC_Private(DBC_ConnectionNotify* notify) : DBC_CC_Private(notify) {}

DBC_TCPIP_CC_Private::~DBC_TCPIP_CC_Private() { delete client_; }

void DBC_TCPIP_CC_Private::SetAddress(const char* host, uint16_t port) {
    host_ = VTEXT(host ? host : "");
    port_ = port;
    connectWanted_ = 1;
}

bool DBC_TCPIP_CC_Private::DelayExpired() {
    if (delay_.Expired()) return true;
    // A calendar clock set back leaves the deadline far ahead: the delay
    // would not end until the clock had caught up. No deadline lies more
    // than one interval ahead, so such a one counts as expired.
    const auto now = static_cast<uint32_t>(plat::CalendarTime());
    const auto ahead = static_cast<int32_t>(static_cast<uint32_t>(delay_.Deadline()) - now);
    if (ahead <= delay_.Interval()) return false;
    delay_ = TIMEDELAY(kReconnectSeconds);  // expired from the start
    return delay_.Expired();                // and restarted from now
}

void DBC_TCPIP_CC_Private::Step() {
    DBC_CC_Private::Step();
    if (Orphaned() || connectWanted_ == 0 || !DelayExpired()) return;
    // A new address while connected: the streams go again on the new one.
    if (ReceiveState() != kReset) {
        ResetConnection();
        if (Orphaned()) return;
    }
    delete client_;
    client_ = new StreamSocketClient(*Transport().GetNetClientNotify(), 0);
    const NetError e = client_->Connect(host_.Text(), port_, kConnectTimeoutMs, nullptr);
    if (e.code == 0) {
        connectWanted_ = 0;
        return;
    }
    if (DBC_ConnectionNotify* n = Notify()) n->ConnectFailed(static_cast<int16_t>(kDBCConnectBase + e.code));
}

// ---------------------------------------------------------------- facades

void DBC_ClientConnection::Run() { d_->Run(); }
int16_t DBC_ClientConnection::OpenStream(DBC_SCB_Private& stream) { return d_->OpenStream(stream); }
int16_t DBC_ClientConnection::CloseStream(DBC_SCB_Private& stream) { return d_->CloseStream(stream); }

DBC_TCPIP_ClientConnection::DBC_TCPIP_ClientConnection(DBC_ConnectionNotify* notify)
    : DBC_ClientConnection(nullptr), tcp_(new DBC_TCPIP_CC_Private(notify)) {
    d_ = tcp_;
}

DBC_TCPIP_ClientConnection::~DBC_TCPIP_ClientConnection() { tcp_->Release(); }

void DBC_TCPIP_ClientConnection::SetAddress(const char* host, uint16_t port) { tcp_->SetAddress(host, port); }
