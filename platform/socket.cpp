// POSIX implementation of the socket layer used by the socket client: every call
// non-blocking, readiness by poll() with a zero time-out, errno mapped to codes.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

// Set only by Fail; a call that succeeds leaves the previous failure's code in place.
int32_t g_lastError = 0;
// The innermost live TestResolver, or null when none exists.
TestResolver* g_resolver = nullptr;

// Maps errno as the failing call left it and returns -1, so callers can return Fail() directly.
int Fail() {
    g_lastError = MapErrno(errno);
    return -1;
}

}  // namespace

int32_t LastSocketError() { return g_lastError; }

int32_t MapErrno(int err) {
    switch (err) {
    case 0: return kSockOk;
    case EINTR: return kSockInterrupted;
    case EBADF: return kSockBadHandle;
    case EACCES: case EPERM: return kSockAccess;
    case EFAULT: return kSockFault;
    case EINVAL: return kSockInvalid;
    case EMFILE: case ENFILE: return kSockTooManyOpen;
#if EAGAIN != EWOULDBLOCK
    // Listed separately only where the two values differ; where they are equal a second label
    // would be a duplicate case.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kSockWouldBlock;
    case EINPROGRESS: return kSockInProgress;
    case EALREADY: return kSockAlready;
    case ENOTSOCK: return kSockNotSocket;
    case EADDRINUSE: return kSockAddrInUse;
    case EADDRNOTAVAIL: return kSockAddrNotAvail;
    case ENETDOWN: return kSockNetDown;
    case ENETUNREACH: return kSockNetUnreach;
    case ENETRESET: return kSockNetReset;
    case ECONNABORTED: return kSockConnAborted;
    // A send after the peer reset the connection gives EPIPE here; the classic
    // stack reports the reset itself.
    case ECONNRESET: case EPIPE: return kSockConnReset;
    case ENOBUFS: case ENOMEM: return kSockNoBuffers;
    case EISCONN: return kSockIsConnected;
    case ENOTCONN: return kSockNotConnected;
    case ESHUTDOWN: return kSockShutdown;
    // On an established connection this is a connection dropped after
    // retransmissions or keep-alive probes went unanswered, which the classic
    // stack reports as an aborted connection. (A connect that times out is
    // read from the socket's pending error and fails as a connect error.)
    case ETIMEDOUT: return kSockConnAborted;
    case ECONNREFUSED: return kSockConnRefused;
    case EHOSTUNREACH: case EHOSTDOWN: return kSockHostUnreach;
    default: return kSockOther;
    }
}

// Each object pushes itself and its destructor restores the one it replaced, so objects must end
// in reverse order of construction.
TestResolver::TestResolver() : previous_(g_resolver) { g_resolver = this; }

TestResolver::~TestResolver() { g_resolver = previous_; }

void TestResolver::Add(const char* host, uint32_t address) {
    // A null host is stored as an empty name; Lookup refuses null, so such an entry answers only
    // to "".
    entries_.emplace_back(host ? host : "", address);
}

bool TestResolver::Lookup(const char* host, uint32_t& address) const {
    if (!host) return false;
    for (const auto& e : entries_) {
        // Names compare exactly, and the first entry added for a name wins over later duplicates.
        if (e.first == host) {
            address = e.second;
            return true;
        }
    }
    return false;
}

bool ResolveIPv4(const char* host, uint32_t& address) {
    // With a test resolver installed the system lookup is never reached, not even for a name the
    // resolver lacks.
    if (g_resolver) return g_resolver->Lookup(host, address);
    if (!host || !*host) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    bool ok = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // Only an AF_INET entry long enough to hold a sockaddr_in is taken; its s_addr is already
        // in network order and is copied unchanged.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(list);
    return ok;
}

SocketHandle OpenStreamSocket() {
    // The socket starts in blocking mode; non-blocking needs a separate SetNonBlocking call.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Fail();
        return kNoSocket;
    }
    return s;
}

int SetNonBlocking(SocketHandle s) {
    int flags = ::fcntl(s, F_GETFL, 0);
    // Reading the flags first keeps any others already set on the descriptor.
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return Fail();
    return 0;
}

int SetKeepAlive(SocketHandle s, bool on) {
    int v = on ? 1 : 0;
    if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) < 0) return Fail();
    return 0;
}

int GetReceiveBufferSize(SocketHandle s, int32_t& size) {
    int v = 0;
    socklen_t len = sizeof v;
    if (::getsockopt(s, SOL_SOCKET, SO_RCVBUF, &v, &len) < 0) return Fail();
    size = v;
    return 0;
}

int SetReceiveBufferSize(SocketHandle s, int32_t size) {
    int v = size;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &v, sizeof v) < 0) return Fail();
    return 0;
}

int SetSendBufferSize(SocketHandle s, int32_t size) {
    int v = size;
    if (::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &v, sizeof v) < 0) return Fail();
    return 0;
}

int SetLinger(SocketHandle s, bool on, uint16_t seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0) return Fail();
    return 0;
}

int32_t PendingError(SocketHandle s) {
    int v = 0;
    socklen_t len = sizeof v;
    // Reading SO_ERROR also clears it. The result is a code, not -1, and g_lastError is left
    // alone.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &v, &len) < 0) return MapErrno(errno);
    return MapErrno(v);
}

int Connect(SocketHandle s, uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    // A non-blocking connect normally fails with EINPROGRESS, recorded as kSockInProgress;
    // completion shows as writable in TestSocket, and PendingError then tells success from
    // failure.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // An interrupted non-blocking connect goes on in the background.
    if (errno == EINTR) errno = EINPROGRESS;
    return Fail();
}

int32_t Receive(SocketHandle s, char* buffer, int32_t length) {
    for (;;) {
        ssize_t n = ::recv(s, buffer, static_cast<size_t>(length), 0);
        // Zero is the peer's orderly end of stream; a non-blocking socket with nothing queued
        // fails with kSockWouldBlock.
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return Fail();
    }
}

int32_t Send(SocketHandle s, const char* data, int32_t length) {
    for (;;) {
        // MSG_NOSIGNAL turns a send on a closed connection into EPIPE instead of a SIGPIPE.
        ssize_t n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return Fail();
    }
}

int CloseSocket(SocketHandle s) {
    // Retrying close on EINTR could close a descriptor reused meanwhile.
    if (::close(s) < 0 && errno != EINTR) return Fail();
    return 0;
}

int TestSocket(SocketHandle s, bool wantRead, bool wantWrite, Readiness& r) {
    r = Readiness{};
    pollfd p{};
    p.fd = s;
    // poll reports POLLERR, POLLHUP and POLLNVAL whether asked for or not, so with both wants
    // false the test still finds a broken socket.
    p.events = static_cast<short>((wantRead ? POLLIN | POLLPRI : 0) | (wantWrite ? POLLOUT : 0));
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail();
    // No descriptor ready: every flag stays false.
    if (n == 0) return 0;
    r.readable = (p.revents & POLLIN) != 0;
    r.writable = (p.revents & POLLOUT) != 0;
    r.error = (p.revents & POLLERR) != 0;
    r.hangup = (p.revents & POLLHUP) != 0;
    r.urgent = (p.revents & POLLPRI) != 0;
    r.invalid = (p.revents & POLLNVAL) != 0;
    return 0;
}

SocketHandle ListenLoopback(uint16_t port, int backlog, uint16_t& boundPort) {
    SocketHandle s = OpenStreamSocket();
    if (s == kNoSocket) return kNoSocket;
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = LoopbackAddress();
    socklen_t len = sizeof sa;
    // getsockname reads back the port the kernel chose when port was 0. Fail runs before close so
    // that errno still belongs to the step that failed.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0 ||
        ::listen(s, backlog) < 0 || SetNonBlocking(s) < 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
        Fail();
        ::close(s);
        return kNoSocket;
    }
    boundPort = ntohs(sa.sin_port);
    return s;
}

SocketHandle Accept(SocketHandle listener) {
    for (;;) {
        // accept4 makes the new socket non-blocking and close-on-exec in the same call; with none
        // waiting errno is EAGAIN, kept as kSockWouldBlock.
        int s = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0) return s;
        if (errno != EINTR) {
            Fail();
            return kNoSocket;
        }
    }
}

uint32_t LoopbackAddress() { return htonl(INADDR_LOOPBACK); }

uint32_t ParseIPv4(const char* text) {
    if (!text) return kAddressNone;
    // inet_addr returns INADDR_NONE, all bits set and equal to kAddressNone, for text it cannot
    // parse.
    return ::inet_addr(text);
}

}  // namespace plat
