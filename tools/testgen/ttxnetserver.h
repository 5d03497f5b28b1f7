// The test generator's TTX/Net side: a server on a loopback port that reads
// command objects with the object I/O decoder, answers them from its control
// tree and page store, and can be told to misbehave. Polled, like the client.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/testgen/controltree.h"
#include "tools/testgen/listener.h"
#include "tools/testgen/pagestore.h"
#include "tools/testgen/rawframe.h"

namespace testgen {

// Ways to answer the next command wrongly.
enum class Fault {
  Silent,          // answer nothing
  Close,           // close the connection instead of answering
  CloseMidReply,   // send the first half of the answer, then close
  ReplyCode,       // answer with a reply carrying `value` (any 32-bit number)
  ReplyWithoutCode,
  Raw,             // send `raw` instead of the answer
  ObjectOfType,    // an empty object of type `value`
  GenericText,     // a generic reply of `value` bytes (at most 65535)
  MergeFrames,     // every object of the answer in one frame
};

struct Misbehaviour {
  Fault fault;
  int64_t value = 0;
  Bytes raw;
};

class TTXNetServer {
 public:
  // The tree is not owned and must outlive the server.
  explicit TTXNetServer(ControlTree& tree);
  ~TTXNetServer();
  TTXNetServer(const TTXNetServer&) = delete;
  TTXNetServer& operator=(const TTXNetServer&) = delete;

  // Listens on 127.0.0.1; port 0 picks a free one (see Port).
  bool Listen(uint16_t port = 0);
  uint16_t Port() const { return listener_.Port(); }
  void SetCredentials(const std::string& user, const std::string& password);

  // Accepts, receives, answers and sends what is due. Never blocks.
  void Poll();

  // For a loop that waits: sockets to watch, and how long it may wait
  // before Poll has work again (-1: until a socket is ready).
  struct WaitFor {
    int fd;
    bool write;
  };
  std::vector<WaitFor> Waits() const;
  int32_t NextTimeout() const;

  // Misbehaviour: the given fault answers the next command (queued in order).
  void Next(Misbehaviour m) { faults_.push_back(std::move(m)); }
  // Answers go out in pieces of this many bytes, one piece per poll (0: whole).
  void SetSplit(size_t piece) { split_ = piece; }
  // Answers wait this long on the tick count before they go out.
  void SetDelay(uint32_t ms) { delay_ = ms; }
  // A logon's answer waits this much longer (a client that opens a session
  // again and again gets each one's answer late, and the others' in time).
  void SetLogonDelay(uint32_t ms) { logonDelay_ = ms; }
  // Sends bytes to every connection now, unasked.
  void SendToAll(const Bytes& raw);
  void DropConnections();

  size_t Connections() const;
  // One line per command received, e.g. "Logon op", "Generic GROUP Main".
  const std::vector<std::string>& Received() const { return received_; }
  PageStore& Pages() { return pages_; }
  ControlTree& Tree() { return *tree_; }

  class Session;
  struct Command;

 private:
  friend class Session;
  void Handle(Session& s, Command& c);
  void Respond(Session& s, Command& c);
  std::vector<Bytes> Answer(Session& s, Command& c);
  void Queue(Session& s, Bytes bytes, bool closeAfter);

  ControlTree* tree_;
  PageStore pages_;
  std::string user_ = "operator", password_ = "secret";
  LoopbackListener listener_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::deque<Misbehaviour> faults_;
  size_t split_ = 0;
  uint32_t delay_ = 0;
  uint32_t logonDelay_ = 0;
  std::vector<std::string> received_;
};

}  // namespace testgen
