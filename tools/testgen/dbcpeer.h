// The far end of a DBC stream connection, for tests: a server on a loopback
// port that reads frames of header and payload with the object transport,
// answers open requests by handle, keeps track of the streams opened and
// closed on each connection, and can be told to misbehave. Polled.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "objio/dbcobjects.h"
#include "tools/testgen/listener.h"
#include "tools/testgen/rawframe.h"

namespace testgen {

// The open request the peer understands: type 2, one unsigned value (the
// service asked for). Streams under test send it as their request object.
class DbcOpenRequest : public DBC_Unsigned {
 public:
  static constexpr uint16_t kType = 2;
};

// A close message as the peer reads it.
class DbcClose : public DBC_Unsigned {
 public:
  static constexpr uint16_t kType = DBC_CloseStream::kType;
};

// Ways to answer the next open request wrongly.
enum class DbcFault {
  Silent,  // answer nothing
  Close,   // close the connection instead of answering
  Refuse,  // answer with a reply carrying `value` instead of the open reply
  Raw,     // send `raw` instead of the answer
};

struct DbcMisbehaviour {
  DbcFault fault;
  uint16_t value = 0;
  Bytes raw;
};

class DbcPeer {
 public:
  DbcPeer();
  ~DbcPeer();
  DbcPeer(const DbcPeer&) = delete;
  DbcPeer& operator=(const DbcPeer&) = delete;

  bool Listen(uint16_t port = 0) { return listener_.Listen(port); }
  uint16_t Port() const { return listener_.Port(); }
  // Stops accepting; connections made before stay.
  void StopListening() { listener_.Close(); }

  // Accepts, receives, answers and sends what is due. Never blocks.
  void Poll();

  // An open request is answered with an open reply carrying the request's
  // value plus this (default 0).
  void SetOpenOffset(uint16_t offset) { openOffset_ = offset; }
  // The given fault answers the next open request (queued in order).
  void Next(DbcMisbehaviour m) { faults_.push_back(std::move(m)); }

  // Unasked, to every connection: a frame of header and payload.
  void SendReply(uint16_t handle, uint16_t value);
  void SendOpenReply(uint16_t handle, uint16_t value);
  void SendRaw(const Bytes& raw);
  void DropConnections();

  size_t Connections() const;
  size_t Accepted() const { return accepted_; }
  // One line per frame received, over all connections: "open <handle>
  // <value>", "close <handle> <value>", or "bad frame" for anything else.
  const std::vector<std::string>& Received() const { return received_; }
  // Handles opened and not closed on the live connections, ascending.
  std::vector<uint16_t> OpenHandles() const;

  class Session;

 private:
  friend class Session;
  void Handle(Session& s, uint16_t handle, const IO_InputObject& payload);

  LoopbackListener listener_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::deque<DbcMisbehaviour> faults_;
  uint16_t openOffset_ = 0;
  size_t accepted_ = 0;
  std::vector<std::string> received_;
};

// One frame of header and payload as bytes on the wire.
Bytes DbcFrame(uint16_t handle, IO_OutputObject& payload);

}  // namespace testgen
