// Client and test generator in one thread over loopback: the fixture polls
// both, waits on their sockets between passes, and records every
// notification of the client as one line.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objio/streamsocketclient.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"
#include "ttx/multittxtransmitpage.h"
#include "ttx/ttxnetclient.h"

namespace conversation {

using Lines = std::vector<std::string>;

struct Trace : TTXCommClient::TTXCommNotify {
  Lines lines;
  std::function<void(MultiTTXTransmitPage&)> onPage;
  // Runs inside every notification, after its line was recorded.
  std::function<void(const std::string&)> inside;

  void Add(std::string line) {
    lines.push_back(line);
    if (inside) inside(line);
  }
  void OnPage(MultiTTXTransmitPage& pages) override {
    if (onPage) onPage(pages);
    Add("page " + std::to_string(pages.Count()));
  }
  void OnDone() override { Add("done"); }
  void OnReply(const char* text) override { Add(std::string("reply ") + text); }
  void OnMessage(int16_t kind, const char* text) override {
    Add("msg " + std::to_string(kind) + " " + text);
  }
  void OnError(int16_t code) override { Add("error " + std::to_string(code)); }
  void OnWarning(int16_t code) override { Add("warning " + std::to_string(code)); }
  void OnConnectionLost(int16_t code) override { Add("lost " + std::to_string(code)); }
  Lines Take() {
    Lines out;
    out.swap(lines);
    return out;
  }
  // The command has ended (or the connection with it).
  bool Ended() const {
    if (lines.empty()) return false;
    const std::string& l = lines.back();
    return l == "done" || l.rfind("error ", 0) == 0 || l.rfind("reply ", 0) == 0 ||
           l.rfind("lost ", 0) == 0;
  }
};

const char kTree[] =
    "Main | ga | | | Demo generator |\n"
    "Main.Output | g | | | Output settings |\n"
    "Main.Output.Standard | d | PAL | PAL | Line standard | PAL,NTSC\n"
    "Main.Output.Level | | 5 | 3 | Signal level |\n"
    "Main.Serial | r | 0815 | | Serial number |\n";

class Conversation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tree.Parse(kTree, &error)) << error;
    ASSERT_TRUE(server.Listen(0));
    socket = new StreamSocketClient(*client.GetNetClientNotify(), 1);
    ASSERT_EQ(socket->Connect("127.0.0.1", server.Port(), 10000).code, 0);
    ASSERT_TRUE(Pump([&] { return client.IsReady() == 1; }));
    ASSERT_EQ(trace.Take(), Lines{"msg 4 Connection established"});
  }

  // Polls client and server until done() holds; between passes it waits on
  // the sockets (never for a fixed time). False when it never held.
  bool Pump(const std::function<bool()>& done, int passes = 2000) {
    for (int i = 0; i < passes; ++i) {
      client.Poll();
      server.Poll();
      if (done()) return true;
      WaitOnSockets(socket);
    }
    return done();
  }

  // Gives a client the test made itself a socket to the server; whether it
  // connected and became ready.
  bool ConnectOther(TTXNetClient& other) {
    auto* s = new StreamSocketClient(*other.GetNetClientNotify(), 1);
    return s->Connect("127.0.0.1", server.Port(), 10000).code == 0 &&
           PumpOther(other, [&] { return other.IsReady() == 1; });
  }

  // Polls a client the test made itself, beside the server, until done() holds.
  bool PumpOther(TTXNetClient& other, const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      other.Poll();
      server.Poll();
    }
    return done();
  }

  // Sleeps until the server's sockets or the client's socket can go on (at
  // most 5 ms, or until the server's next timed answer).
  void WaitOnSockets(const StreamSocketClient* client) {
    std::vector<pollfd> fds;
    for (const auto& w : server.Waits())
      fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
    if (client->Handle() >= 0)
      fds.push_back(pollfd{client->Handle(),
                           static_cast<short>(POLLIN | (client->WantsWrite() ? POLLOUT : 0)), 0});
    int32_t timeout = server.NextTimeout();
    ::poll(fds.data(), fds.size(), timeout < 0 || timeout > 5 ? 5 : timeout);
  }

  // Runs one command to its end and returns its whole trace.
  Lines Run(const std::function<TTXCommErrorCode()>& command) {
    TTXCommErrorCode r = command();
    if (r != TTXCommOk) return {"refused " + std::to_string(r)};
    Pump([&] { return trace.Ended(); });
    return trace.Take();
  }

  Lines LogOn() { return Run([&] { return client.Logon("operator", "secret"); }); }

  testgen::ControlTree tree;
  testgen::TTXNetServer server{tree};
  Trace trace;
  TTXNetClient client{trace};
  StreamSocketClient* socket = nullptr;  // owned by the client's transport
};

}  // namespace conversation
