// TCP client state machine: connect with a time-out, receive into a reused
// buffer, send with one pending rest, report everything from inside Poll.
#include "objio/streamsocketclient.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/timedelay.h"
#include "foundation/vtext.h"
#include "platform/socket.h"

NetError SocketSystem::StartupError{0, 0};

namespace {

// The Received length travels in 16 signed bits, so the receive buffer never
// exceeds this whatever the system reports for the socket.
constexpr int32_t kMaxReceiveSize = 32767;
constexpr int32_t kMinReceiveSize = 4096;

// Most bytes one poll takes from the socket: a peer that floods the connection
// cannot hold the caller's loop. The rest stays queued in the socket and is
// read by the next poll.
constexpr int32_t kPollBudget = 65536;

bool IsResetError(int32_t e) {
    return e == plat::kSockNetDown || e == plat::kSockNetReset;
}

bool IsLostError(int32_t e) {
    return e == plat::kSockNetDown || e == plat::kSockNetReset ||
           e == plat::kSockConnAborted || e == plat::kSockConnReset;
}

}  // namespace

int16_t ResolveHost(const char* host, VTEXT& result, int16_t ownStartup) {
    (void)ownStartup;  // no start-up to do on this system
    uint32_t address = 0;
    if (!plat::ResolveIPv4(host, address)) return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    result = VTEXT(text);
    return 0;
}

class SocketPrivate : public NetGroup {
public:
    plat::SocketHandle socket = plat::kNoSocket;
    SocketSystem system;
};

class SSCPrivate : public SocketPrivate {
public:
    explicit SSCPrivate(StreamSocketClient* o) : owner(o), timer(0) {}
    ~SSCPrivate() { Close(); }

    // The facade; none once it has been destroyed while a poll was running.
    StreamSocketClient* owner;
    TIMEDELAYM timer;
    int16_t linger = 0;
    std::string peerName;
    int16_t state = StreamSocketClient::kClosed;
    std::unique_ptr<char[]> receive;
    int16_t receiveSize = 0;
    std::unique_ptr<char[]> pending;
    uint16_t pendingLength = 0;
    uint16_t pendingSent = 0;

    // Re-entrancy guards: polls running on the stack, the buffer a Received
    // handler is reading right now, and a count of closes so a poll can tell
    // that a handler closed (and maybe reopened) the connection under it.
    int busy = 0;
    const char* reading = nullptr;
    std::unique_ptr<char[]> retired;
    uint32_t closes = 0;

    NetClientNotify* Notify() const { return owner ? owner->Notify() : nullptr; }

    NetError Connect(const char* host, uint16_t port, int32_t ms, const NetClientOptions* options);
    NetError Attach(const NetClientAcceptRecord& record);
    NetError Poll();
    NetError Send(const char* data, uint16_t length);
    NetError Close();

private:
    bool SetOptions(const NetClientOptions& options);
    void DropReceiveBuffer();
    NetError PollConnecting();
    NetError PollConnected();
    NetError PollPending();
    NetError ReceiveLoop();
    NetError Flush();
    // Closes and notifies a lost connection; the poll then reports success.
    NetError Lost(NetError error);
};

void SSCPrivate::DropReceiveBuffer() {
    // A Received handler may close or reconnect while it still reads the bytes
    // it was given: keep that buffer until the handler has returned.
    if (reading && receive && receive.get() == reading) {
        retired = std::move(receive);
    }
    receive.reset();
    receiveSize = 0;
}

NetError SSCPrivate::Close() {
    state = StreamSocketClient::kClosed;
    NetError result{0, 0};
    if (socket != plat::kNoSocket) {
        plat::SetLinger(socket, linger == 1, 0);
        plat::CloseSocket(socket);
        socket = plat::kNoSocket;
    } else {
        result = NetFail(kNetNotConnected);
    }
    DropReceiveBuffer();
    pending.reset();
    pendingLength = 0;
    pendingSent = 0;
    ++closes;
    return result;
}

bool SSCPrivate::SetOptions(const NetClientOptions& options) {
    if (plat::SetNonBlocking(socket) < 0) return false;
    if (options.keepAlive != 0 && plat::SetKeepAlive(socket, true) < 0) return false;
    int32_t size = 0;
    if (plat::GetReceiveBufferSize(socket, size) < 0) return false;
    if (size > kMaxReceiveSize) size = kMaxReceiveSize;
    if (options.minReceiveBuffer != 0 && options.minReceiveBuffer > size) {
        if (plat::SetReceiveBufferSize(socket, options.minReceiveBuffer) < 0) return false;
        size = options.minReceiveBuffer;
    }
    if (size < kMinReceiveSize) size = kMinReceiveSize;
    DropReceiveBuffer();
    receive.reset(new char[static_cast<size_t>(size)]);
    receiveSize = static_cast<int16_t>(size);
    linger = options.linger;
    return true;
}

NetError SSCPrivate::Connect(const char* host, uint16_t port, int32_t ms,
                             const NetClientOptions* options) {
    if (socket != plat::kNoSocket) return NetFail(kNetAlreadyConnected);
    if (SocketSystem::StartupError.code != 0) return SocketSystem::StartupError;

    VTEXT text;
    if (ResolveHost(host, text, 0) != 0) {
        Close();
        return NetFail(kNetInvalidHost);
    }
    uint32_t address = plat::ParseIPv4(text.Text());
    if (address == plat::kAddressNone) {
        Close();
        return NetFail(kNetInvalidHost);
    }
    socket = plat::OpenStreamSocket();
    if (socket == plat::kNoSocket) {
        Close();
        return NetFail(kNetNoResources);
    }
    const NetClientOptions defaults{0, 1, 0};
    if (!SetOptions(options ? *options : defaults)) {
        Close();
        return NetFail(kNetIoError);
    }
    if (plat::Connect(socket, address, port) < 0) {
        int32_t e = plat::LastSocketError();
        if (e != plat::kSockWouldBlock && e != plat::kSockInProgress) {
            Close();
            return NetFail(kNetConnectError);
        }
    }
    // Built in a growing string: a host text of any length fits.
    peerName.assign(host ? host : "");
    peerName += '/';
    peerName += std::to_string(static_cast<unsigned>(port));

    state = StreamSocketClient::kConnecting;
    timer.Set(static_cast<uint32_t>(ms));
    return NetError{0, 0};
}

NetError SSCPrivate::Attach(const NetClientAcceptRecord& record) {
    if (record.socket == plat::kNoSocket) return NetFail(kNetNotConnected);
    if (socket != plat::kNoSocket) return NetFail(kNetAlreadyConnected);
    socket = record.socket;
    if (!SetOptions(record.options)) {
        socket = plat::kNoSocket;  // still the caller's to close
        return NetFail(kNetIoError);
    }
    peerName.assign(record.peerName ? record.peerName : "");
    state = StreamSocketClient::kConnected;
    ++busy;
    if (NetClientNotify* n = Notify()) n->Connected();
    --busy;
    return NetError{0, 0};
}

NetError SSCPrivate::Poll() {
    switch (state) {
    case StreamSocketClient::kConnecting: return PollConnecting();
    case StreamSocketClient::kConnected: return PollConnected();
    case StreamSocketClient::kPending: return PollPending();
    default: return NetError{0, 0};
    }
}

NetError SSCPrivate::Lost(NetError error) {
    Close();
    if (NetClientNotify* n = Notify()) n->Error(error);
    return NetError{0, 0};
}

NetError SSCPrivate::PollConnecting() {
    if (timer.Expired()) {
        Close();
        return NetFail(kNetConnectTimeout);
    }
    plat::Readiness r;
    if (plat::TestSocket(socket, false, true, r) < 0) {
        Close();
        return NetFail(kNetConnectError);
    }
    if (r.writable || r.error || r.hangup || r.invalid) {
        // A refused connect also shows as writable here: ask the socket.
        if (r.writable && !r.invalid && plat::PendingError(socket) == 0) {
            state = StreamSocketClient::kConnected;
            if (NetClientNotify* n = Notify()) n->Connected();
            return NetError{0, 0};
        }
        Close();
        return NetFail(kNetConnectError);
    }
    return NetError{0, 0};
}

NetError SSCPrivate::PollConnected() {
    // The receive is the test: with nothing there the socket says it would
    // block, and data, a closed connection or an error each answer for
    // themselves, so no readiness test goes first and a poll that finds a
    // reply costs one call.
    return ReceiveLoop();
}

NetError SSCPrivate::ReceiveLoop() {
    int32_t taken = 0;
    for (;;) {
        int32_t n = plat::Receive(socket, receive.get(), receiveSize);
        if (n < 0) {
            int32_t e = plat::LastSocketError();
            if (e == plat::kSockWouldBlock) return NetError{0, 0};
            // A handle that is no longer a socket: the connection is gone.
            if (IsLostError(e) || e == plat::kSockBadHandle || e == plat::kSockNotSocket)
                return Lost(NetFail(kNetReset));
            return NetFail(kNetUnexpected);
        }
        if (n == 0) return Lost(NetError{0, 0});

        const uint32_t closesBefore = closes;
        const bool filled = n == receiveSize;
        NetClientNotify* notify = Notify();
        if (notify) {
            reading = receive.get();
            notify->Received(reading, static_cast<int16_t>(n));
            reading = nullptr;
            retired.reset();
        }
        // The handler closed, reconnected or deleted us: stop reading.
        if (!owner || closes != closesBefore) return NetError{0, 0};
        if (!filled) return NetError{0, 0};
        taken += n;
        if (taken >= kPollBudget) return NetError{0, 0};
    }
}

NetError SSCPrivate::Send(const char* data, uint16_t length) {
    if (state != StreamSocketClient::kConnected) return NetFail(kNetNotReady);
    if (length == 0) return NetError{0, 0};

    // The socket does not block: a full one takes nothing and the rest waits,
    // and a broken one says so itself, so no readiness test goes first.
    int32_t sent = plat::Send(socket, data, length);
    if (sent < 0) {
        if (plat::LastSocketError() != plat::kSockWouldBlock) {
            Close();
            return NetFail(kNetSendError);
        }
        sent = 0;
    }
    if (sent < length) {
        pendingLength = static_cast<uint16_t>(length - sent);
        pending.reset(new char[pendingLength]);
        std::memcpy(pending.get(), data + sent, pendingLength);
        pendingSent = 0;
        state = StreamSocketClient::kPending;
    }
    return NetError{0, 0};
}

NetError SSCPrivate::PollPending() {
    plat::Readiness r;
    if (plat::TestSocket(socket, false, true, r) < 0) {
        if (IsResetError(plat::LastSocketError())) return Lost(NetFail(kNetReset));
        return NetFail(kNetUnexpected);
    }
    if (r.error || r.invalid) return Lost(NetFail(kNetReset));
    if (!r.writable) return PollConnected();
    const uint32_t closesBefore = closes;
    NetError flushed = Flush();
    if (!owner || closes != closesBefore) return flushed;
    if (flushed.code == 0 &&
        (state == StreamSocketClient::kConnected || state == StreamSocketClient::kPending)) {
        return PollConnected();
    }
    return flushed;
}

NetError SSCPrivate::Flush() {
    int32_t n = plat::Send(socket, pending.get() + pendingSent, pendingLength - pendingSent);
    if (n >= 0) {
        pendingSent = static_cast<uint16_t>(pendingSent + n);
        if (pendingSent >= pendingLength) {
            pending.reset();
            pendingLength = 0;
            pendingSent = 0;
            state = StreamSocketClient::kConnected;
        }
        return NetError{0, 0};
    }
    int32_t e = plat::LastSocketError();
    if (e == plat::kSockWouldBlock) return NetError{0, 0};
    if (IsLostError(e)) return Lost(NetFail(kNetReset));
    if (e == plat::kSockNoBuffers) return Lost(NetFail(kNetBufferDeadlock));
    return NetFail(kNetUnexpected);
}

StreamSocketClient::StreamSocketClient(NetClientNotify& notify, int16_t owns)
    : NetClient(notify, owns), d_(new SSCPrivate(this)) {}

StreamSocketClient::~StreamSocketClient() {
    if (d_->busy > 0) {
        // Destroyed from inside a notification: close now without a word and
        // let the running poll free the working state when it unwinds.
        d_->owner = nullptr;
        d_->Close();
    } else {
        delete d_;
    }
}

NetError StreamSocketClient::Connect(const char* host, uint16_t port, int32_t ms,
                                     const NetClientOptions* options) {
    return d_->Connect(host, port, ms, options);
}

NetError StreamSocketClient::Attach(const NetClientAcceptRecord& record) {
    SSCPrivate* d = d_;
    NetError e = d->Attach(record);
    if (!d->owner && d->busy == 0) delete d;
    return e;
}

NetError StreamSocketClient::Poll() {
    SSCPrivate* d = d_;  // this object may be gone when the notifications return
    // Entered again from one of its own notifications: the outer poll is still
    // handing out the receive buffer, so this one does nothing.
    if (d->busy > 0) return NetError{0, 0};
    ++d->busy;
    NetError e = d->Poll();
    if (--d->busy == 0 && !d->owner) {
        delete d;
        return NetError{0, 0};
    }
    return e;
}

NetError StreamSocketClient::Send(const char* data, uint16_t length) { return d_->Send(data, length); }
NetError StreamSocketClient::Close() { return d_->Close(); }
bool StreamSocketClient::IsReady() const { return d_->state == kConnected; }
bool StreamSocketClient::IsConnected() const {
    return d_->state == kConnected || d_->state == kPending;
}
const char* StreamSocketClient::PeerName() const { return d_->peerName.c_str(); }
int16_t StreamSocketClient::State() const { return d_->state; }
int StreamSocketClient::Handle() const { return d_->socket; }
bool StreamSocketClient::WantsWrite() const { return d_->state == kConnecting || d_->state == kPending; }
int16_t StreamSocketClient::ReceiveSize() const { return d_->receiveSize; }
