// DBC stream layer: numbered streams multiplexed over one object transport.
// Every message is one SLIP frame holding a header object (the stream's
// handle) and the payload object. The owner of a connection drives it with
// Run; streams are the owner's objects, derived from DBC_SCB_Private.
#pragma once

#include <cstdint>

#include "objio/iopart.h"

class DBC_CC_Private;
class DBC_TCPIP_CC_Private;

// Codes reported through the notifications and returned by the connection.
enum : int16_t {
    kDBCReset = 15,             // stream: the connection was reset
    kDBCUnexpected = 16,        // connection: frame out of order; stream: object its state does not expect
    kDBCNotRegistered = 121,    // CloseStream: the handle is not registered to this stream
    kDBCNoHandle = 122,         // OpenStream: no free handle
    kDBCRegistered = 123,       // OpenStream: the stream is registered already
    kDBCTransportBase = 200,    // connection Failure: 200 + the transport's code
    kDBCConnectBase = 210,      // ConnectFailed: 210 + the socket client's code
};

// Stream states.
enum : int16_t {
    kDBCStreamClosed = 0,
    kDBCStreamToSend = 1,   // its open request goes out on the next chance
    kDBCStreamWaiting = 2,  // waiting for the open reply
    kDBCStreamOpen = 3,
    kDBCStreamQueued = 4,   // its frame is being queued
};

// Events of the connection, all from inside DBC_ClientConnection::Run. A
// handler may open and close streams and may destroy the connection (its
// working state is then freed when Run returns). Run called from inside a
// handler returns at once.
class DBC_ConnectionNotify {
public:
    virtual ~DBC_ConnectionNotify() = default;
    virtual void Connected() {}
    // A connection attempt could not start; another follows 3 s later.
    virtual void ConnectFailed(int16_t code) {}
    // The connection failed; the next Run resets every stream and reconnects.
    virtual void Failure(int16_t code) {}
};

// Events of one stream, from inside Run, with the stream's state already set.
// A handler may close or delete its stream, open, close or delete others, or
// destroy the connection.
class DBC_StreamNotify {
public:
    virtual ~DBC_StreamNotify() = default;
    virtual void Opened() {}
    virtual void ReplyZero() {}
    virtual void ReplyValue(int16_t value) {}
    virtual void Failure(int16_t code) {}
};

// A stream, as the layer sees it. The owner's class derives from it and gives
// the open request to send, the close value and what to do with the value of
// the open reply. A stream is registered with one connection at a time.
// Deleting a registered stream closes it (its close message is queued, no
// notification); destroying the connection closes every stream, which may be
// deleted afterwards.
class DBC_SCB_Private {
public:
    virtual ~DBC_SCB_Private();
    DBC_SCB_Private(const DBC_SCB_Private&) = delete;
    DBC_SCB_Private& operator=(const DBC_SCB_Private&) = delete;

    // The value of the open reply, just before Opened.
    virtual void SetOpenValue(int16_t value) = 0;

    uint16_t Handle() const { return handle_; }
    // The connection the stream is registered with, or null.
    DBC_CC_Private* Connection() const { return connection_; }
    int16_t State() const { return state_; }

protected:
    // request is sent as the payload of the stream's open frame, each time the
    // stream is (re)opened; it must live as long as the stream.
    DBC_SCB_Private(DBC_StreamNotify* notify, IO_OutputObject& request, uint16_t closeValue)
        : notify(notify), request(&request), closeValue(closeValue) {}

    // The layer sets state 4 only while the open frame is being queued; a
    // stream whose own class puts itself in state 4 (a request of its own
    // under way) gets the next reply as ReplyZero or ReplyValue.
    void SetState(int16_t state) { state_ = state; }

    DBC_StreamNotify* notify;
    IO_OutputObject* request;
    uint16_t closeValue;

private:
    friend class DBC_CC_Private;

    uint16_t handle_ = 0;
    DBC_CC_Private* connection_ = nullptr;
    int16_t state_ = kDBCStreamClosed;
    int16_t pendingReset_ = 0;  // notification still owed by a reset under way
};

// A connection as its owner holds it.
class DBC_ClientConnection {
public:
    DBC_ClientConnection(const DBC_ClientConnection&) = delete;
    DBC_ClientConnection& operator=(const DBC_ClientConnection&) = delete;
    virtual ~DBC_ClientConnection() = default;

    // The polling step: receives and dispatches, resets after a failure,
    // sends at most one frame, reconnects. Call it repeatedly.
    void Run();
    // Registers the stream under a new handle (state 1): 0, 122 when no
    // handle is free, or 123 when the stream is registered already (here or
    // with another connection; it is left as it is).
    int16_t OpenStream(DBC_SCB_Private& stream);
    // Unregisters the stream (state 0) and queues its close message: 0, or
    // 121 when its handle is not registered to this very stream.
    int16_t CloseStream(DBC_SCB_Private& stream);

    DBC_CC_Private* Private() const { return d_; }

protected:
    explicit DBC_ClientConnection(DBC_CC_Private* d) : d_(d) {}

    DBC_CC_Private* d_;
};

// Over TCP/IP: connects to the address given, and after a failure again,
// at most once every 3 seconds.
class DBC_TCPIP_ClientConnection : public DBC_ClientConnection {
public:
    // notify is not owned and may be null.
    explicit DBC_TCPIP_ClientConnection(DBC_ConnectionNotify* notify);
    // Closes every registered stream (state 0, no notification) without
    // deleting the streams. Allowed inside a notification of this connection.
    ~DBC_TCPIP_ClientConnection() override;

    // The first attempt is made by the next Run.
    void SetAddress(const char* host, uint16_t port);

private:
    DBC_TCPIP_CC_Private* tcp_;
};
