// The test generator's listening socket on 127.0.0.1: its servers accept
// their connections from it, never blocking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/socket.h"

class IO_NetClient;
class StreamSocketClient;

namespace testgen {

// Attaches an accepted socket to a transport as the network client the
// transport owns. None when that failed; the socket is then still the
// caller's.
StreamSocketClient* AttachAccepted(IO_NetClient& transport, plat::SocketHandle fd);

class LoopbackListener {
 public:
  LoopbackListener() = default;
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Port 0 picks a free one (see Port). False when already listening or the
  // socket could not be had.
  bool Listen(uint16_t port = 0) {
    if (fd_ != plat::kNoSocket) return false;
    fd_ = plat::ListenLoopback(port, 8, port_);
    return fd_ != plat::kNoSocket;
  }
  // A waiting connection, or kNoSocket.
  plat::SocketHandle Accept() { return fd_ != plat::kNoSocket ? plat::Accept(fd_) : plat::kNoSocket; }

  // Takes every waiting connection: make(fd) gives a session that has taken
  // the socket over, or none (the socket is then closed here).
  template <class Session, class Make>
  size_t AcceptAll(std::vector<std::unique_ptr<Session>>& into, Make make) {
    size_t n = 0;
    for (plat::SocketHandle fd; (fd = Accept()) != plat::kNoSocket;) {
      std::unique_ptr<Session> s = make(fd);
      if (!s) {
        plat::CloseSocket(fd);
        continue;
      }
      into.push_back(std::move(s));
      ++n;
    }
    return n;
  }
  void Close() {
    if (fd_ != plat::kNoSocket) plat::CloseSocket(fd_);
    fd_ = plat::kNoSocket;
  }

  bool Listening() const { return fd_ != plat::kNoSocket; }
  plat::SocketHandle Handle() const { return fd_; }
  uint16_t Port() const { return port_; }

 private:
  plat::SocketHandle fd_ = plat::kNoSocket;
  uint16_t port_ = 0;
};

}  // namespace testgen
