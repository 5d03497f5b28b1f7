// Byte-stream network client interface: the polled client (NetClient) and the
// side that receives its events (NetClientNotify). The object transport sits on
// top of it; StreamSocketClient is the TCP implementation below it.
#pragma once

#include <cstdint>

// Common base of the network layer's interfaces; no members.
class NetGroup {};

// Result of the client's operations: {0, 0} success; class 1000 a network error
// with one of the codes below.
struct NetError {
    int16_t cls = 0;
    int16_t code = 0;

    friend bool operator==(const NetError& a, const NetError& b) {
        return a.cls == b.cls && a.code == b.code;
    }
};

enum : int16_t {
    kNetErrorClass = 1000,
    kNetOk = 0,
    kNetAlreadyConnected = 1,
    kNetBufferDeadlock = 2,
    kNetConnectError = 3,
    kNetConnectTimeout = 4,
    kNetInvalidHost = 5,
    kNetInvalidSubsystem = 6,
    kNetIoError = 7,
    kNetReset = 8,
    kNetNoResources = 9,
    kNetNotConnected = 10,
    kNetNotReady = 11,
    kNetSendError = 12,
    kNetListenError = 13,
    kNetResourceError = 14,
    kNetNotifyHasClient = 15,
    kNetUnexpected = 100,
};

inline NetError NetFail(int16_t code) { return NetError{kNetErrorClass, code}; }

class NetClient;

// Receives a client's events, all from inside NetClient::Poll. Holds the client
// attached to it; when that client was attached as owned, destroying the notify
// deletes it.
class NetClientNotify : public NetGroup {
public:
    NetClientNotify() = default;
    NetClientNotify(const NetClientNotify&) = delete;
    NetClientNotify& operator=(const NetClientNotify&) = delete;
    virtual ~NetClientNotify();

    // The connection is up. The handler may send, close or delete the client.
    virtual void Connected() {}
    // Received bytes; valid only during the call. The handler may close the
    // client (reading then stops for this poll) or delete it.
    virtual void Received(const char* data, int16_t length) {}
    // The connection ended: {0, 0} when the peer closed it in order, else a
    // network error. The client is closed already.
    virtual void Error(NetError error) {}

    NetClient* AttachedClient() const { return client_; }
    int16_t OwnsClient() const { return owns_; }

private:
    friend class NetClient;
    NetClient* client_ = nullptr;
    int16_t owns_ = 0;
};

// A polled, non-blocking byte-stream client. Nothing happens by itself: every
// event is found and notified inside Poll.
class NetClient : public NetGroup {
public:
    // Attaches itself to notify and copies the owns flag there. A client
    // attached before is replaced: it is detached from the notify (and
    // reports nothing more), and deleted when the notify owned it.
    NetClient(NetClientNotify& notify, int16_t owns);
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;
    // Detaches from the notify when it is still the client attached there.
    virtual ~NetClient();

    virtual NetError Poll() = 0;
    virtual NetError Send(const char* data, uint16_t length) = 0;
    virtual NetError Close() = 0;
    virtual bool IsReady() const = 0;
    virtual bool IsConnected() const = 0;
    virtual const char* PeerName() const = 0;

    // The fixed text of an error pair.
    static const char* ErrorText(NetError error);

    // The notify to report to; none once that notify has been destroyed.
    NetClientNotify* Notify() const { return notify_; }

private:
    friend class NetClientNotify;
    NetClientNotify* notify_;
};
