// TCP implementation of NetClient: a non-blocking socket driven entirely by
// polling. Below it the platform socket layer; above it the object transport.
#pragma once

#include <cstdint>

#include "objio/netclient.h"

class VTEXT;
class SSCPrivate;

// linger: 1 = abortive close (reset), anything else = graceful close.
// keepAlive: non-zero switches keep-alive on. minReceiveBuffer: 0 = none.
struct NetClientOptions {
    int16_t linger = 0;
    int16_t keepAlive = 1;
    int16_t minReceiveBuffer = 0;
};

// An already connected socket to take over (server side).
struct NetClientAcceptRecord {
    int socket = -1;
    const char* peerName = nullptr;
    NetClientOptions options;
};

// Stands for the start-up of the socket system. POSIX sockets need none, so
// start-up never fails here; a stored failure still refuses every connect.
class SocketSystem {
public:
    SocketSystem() = default;
    ~SocketSystem() = default;
    static NetError StartupError;
};

// Host text -> dotted numeric address text. 0 on success, -1 (0xFFFF) on failure.
// ownStartup is kept for callers that start the socket system themselves.
int16_t ResolveHost(const char* host, VTEXT& result, int16_t ownStartup);

class StreamSocketClient final : public NetClient {
public:
    // States as State() reports them.
    enum : int16_t { kClosed = 0, kConnecting = 1, kConnected = 2, kPending = 3 };

    StreamSocketClient(NetClientNotify& notify, int16_t owns);
    // May run inside one of its own notifications: the working state then
    // outlives this object until the poll that made the call has unwound.
    ~StreamSocketClient() override;

    // Starts a connection; the outcome is found by Poll. ms is the time-out.
    NetError Connect(const char* host, uint16_t port, int32_t ms,
                     const NetClientOptions* options = nullptr);
    // Takes over a connected socket; notifies Connected at once.
    NetError Attach(const NetClientAcceptRecord& record);

    // Reads at most 64 KiB per call; entered again from inside one of its own
    // notifications it returns {0, 0} at once and reports nothing.
    NetError Poll() override;
    NetError Send(const char* data, uint16_t length) override;
    NetError Close() override;
    bool IsReady() const override;
    bool IsConnected() const override;
    const char* PeerName() const override;

    int16_t State() const;
    // The socket, for an event loop that waits on it; -1 when closed. Wait
    // for it to be readable while connected, and also writable while
    // WantsWrite (a connect under way or a pending rest to send).
    int Handle() const;
    bool WantsWrite() const;
    // Size of the buffer each receive reads into (0 while closed).
    int16_t ReceiveSize() const;

private:
    SSCPrivate* d_;
};
