// Thin layer over POSIX TCP sockets for the socket client: non-blocking calls,
// zero-time-out readiness tests, and errors mapped to the classic socket codes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Error numbers as the socket client knows them (the classic Windows socket
// values, so its codes keep their meaning). LastSocketError() maps errno here.
enum SocketErrorCode : int32_t {
    kSockOk = 0,
    kSockInterrupted = 10004,
    kSockBadHandle = 10009,
    kSockAccess = 10013,
    kSockFault = 10014,
    kSockInvalid = 10022,
    kSockTooManyOpen = 10024,
    kSockWouldBlock = 10035,
    kSockInProgress = 10036,
    kSockAlready = 10037,
    kSockNotSocket = 10038,
    kSockAddrInUse = 10048,
    kSockAddrNotAvail = 10049,
    kSockNetDown = 10050,
    kSockNetUnreach = 10051,
    kSockNetReset = 10052,
    kSockConnAborted = 10053,
    kSockConnReset = 10054,
    kSockNoBuffers = 10055,
    kSockIsConnected = 10056,
    kSockNotConnected = 10057,
    kSockShutdown = 10058,
    kSockConnRefused = 10061,
    kSockHostUnreach = 10065,
    kSockOther = 10099,  // any errno without a counterpart above
};

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// The error of the last failing call of this layer (one thread, one value).
int32_t LastSocketError();
// errno -> the code above; exposed for tests of the mapping.
int32_t MapErrno(int err);

// Name lookup: the first IPv4 address of host, in network byte order.
// Returns false when the host does not resolve to a 4-byte address.
bool ResolveIPv4(const char* host, uint32_t& address);

// Test seam for the name lookup: while an object exists, only the names added
// to it resolve (the machine running the tests has no name service to rely on).
// Objects nest like TestClock: the most recent one wins.
class TestResolver {
public:
    TestResolver();
    ~TestResolver();
    TestResolver(const TestResolver&) = delete;
    TestResolver& operator=(const TestResolver&) = delete;

    // address in network byte order
    void Add(const char* host, uint32_t address);
    bool Lookup(const char* host, uint32_t& address) const;

private:
    std::vector<std::pair<std::string, uint32_t>> entries_;
    TestResolver* previous_;
};

// A TCP socket for IPv4, close-on-exec; kNoSocket on failure.
SocketHandle OpenStreamSocket();
// Each returns 0 on success, -1 on failure (see LastSocketError).
int SetNonBlocking(SocketHandle s);
int SetKeepAlive(SocketHandle s, bool on);
int GetReceiveBufferSize(SocketHandle s, int32_t& size);
int SetReceiveBufferSize(SocketHandle s, int32_t size);
int SetSendBufferSize(SocketHandle s, int32_t size);
int SetLinger(SocketHandle s, bool on, uint16_t seconds);
// Pending error of the socket (SO_ERROR), mapped; 0 when none.
int32_t PendingError(SocketHandle s);
// Non-blocking connect to address (network order) and port (host order).
int Connect(SocketHandle s, uint32_t address, uint16_t port);
// Byte counts, or -1 on failure. Send never raises SIGPIPE. Both retry on EINTR.
int32_t Receive(SocketHandle s, char* buffer, int32_t length);
int32_t Send(SocketHandle s, const char* data, int32_t length);
int CloseSocket(SocketHandle s);

// Readiness test with a zero time-out. Sets the flags that apply; returns 0, or
// -1 when the test itself failed.
struct Readiness {
    bool readable = false;   // data, end of stream or an error to collect by reading
    bool writable = false;   // a send would take bytes (or a connect completed)
    bool error = false;      // the socket has an error pending
    bool hangup = false;     // the peer has closed both directions
    bool urgent = false;     // out-of-band data
    bool invalid = false;    // not an open socket
};
int TestSocket(SocketHandle s, bool wantRead, bool wantWrite, Readiness& r);

// Server side, for tools and tests on this machine: a listening socket on
// 127.0.0.1 (port 0 picks a free one, reported in boundPort), non-blocking.
SocketHandle ListenLoopback(uint16_t port, int backlog, uint16_t& boundPort);
// A waiting connection, non-blocking; kNoSocket when none waits.
SocketHandle Accept(SocketHandle listener);

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();

// Dotted numeric address text -> address in network byte order; kAddressNone
// when the text is not one (255.255.255.255 gives kAddressNone as well).
constexpr uint32_t kAddressNone = 0xFFFFFFFFu;
uint32_t ParseIPv4(const char* text);

}  // namespace plat
