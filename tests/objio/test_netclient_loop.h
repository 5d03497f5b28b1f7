// Loopback helpers for the socket client and transport tests: a peer socket on
// 127.0.0.1 driven by hand, and bounded polling without sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/socket.h"

namespace nettest {

// Polls until done() holds, at most `passes` times; each pass runs step().
// Loopback traffic needs no waiting in time, only passes.
inline bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      int passes = 200000) {
    for (int i = 0; i < passes; ++i) {
        if (done()) return true;
        step();
    }
    return done();
}

// A listening socket on 127.0.0.1 with a free port.
struct Listener {
    plat::SocketHandle fd = plat::kNoSocket;
    uint16_t port = 0;

    explicit Listener(int backlog = 8) { fd = plat::ListenLoopback(0, backlog, port); }
    ~Listener() { Close(); }
    void Close() {
        if (fd != plat::kNoSocket) plat::CloseSocket(fd);
        fd = plat::kNoSocket;
    }
    // Accepts one connection within a bounded number of passes.
    plat::SocketHandle AcceptOne(const std::function<void()>& step = [] {}) {
        plat::SocketHandle s = plat::kNoSocket;
        PollUntil([&] { return s != plat::kNoSocket; },
                  [&] {
                      step();
                      s = plat::Accept(fd);
                  });
        return s;
    }
};

// The far end of a connection, read and written by the test directly.
struct Peer {
    plat::SocketHandle fd = plat::kNoSocket;

    explicit Peer(plat::SocketHandle s = plat::kNoSocket) : fd(s) {}
    ~Peer() { Close(); }
    void Close() {
        if (fd != plat::kNoSocket) plat::CloseSocket(fd);
        fd = plat::kNoSocket;
    }
    // Closing with a zero linger time sends a reset instead of an orderly end.
    void Reset() {
        plat::SetLinger(fd, true, 0);
        Close();
    }
    // Sends all of data, polling step() while the socket is full.
    bool SendAll(const std::string& data, const std::function<void()>& step = [] {}) {
        size_t done = 0;
        PollUntil([&] { return done == data.size(); },
                  [&] {
                      int32_t n = plat::Send(fd, data.data() + done,
                                             static_cast<int32_t>(data.size() - done));
                      if (n > 0) done += static_cast<size_t>(n);
                      step();
                  });
        return done == data.size();
    }
    // Sends what the socket takes now; returns the count.
    size_t SendSome(const std::string& data) {
        int32_t n = plat::Send(fd, data.data(), static_cast<int32_t>(data.size()));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    // Reads what has arrived; returns false at end of stream or on an error.
    bool ReadSome(std::string& into, int32_t* error = nullptr) {
        char buf[8192];
        for (;;) {
            int32_t n = plat::Receive(fd, buf, sizeof buf);
            if (n > 0) {
                into.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) {
                if (error) *error = 0;
                return false;
            }
            int32_t e = plat::LastSocketError();
            if (e == plat::kSockWouldBlock) return true;
            if (error) *error = e;
            return false;
        }
    }
};

// Bytes waiting to be read on a socket.
inline int Unread(plat::SocketHandle s) {
    int n = 0;
    ioctl(s, FIONREAD, &n);
    return n;
}

// Bytes 0, 1, ... 250, 0, 1, ...: a pattern that shows a lost, doubled or
// reordered stretch of a long transfer.
inline std::string Pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
    return s;
}

}  // namespace nettest
