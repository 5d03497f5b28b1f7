// The serial client and the test generator's serial side in one thread over a
// pseudo-terminal: the fixture polls both, waits on the line between passes,
// and records every notification of the client as one line. The client's port
// counts what passes, so that the fixture knows when the line is quiet.
#pragma once

#include <poll.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "objio/serialgreenleaf.h"
#include "tests/serial/serialconversation.h"
#include "tests/ttxnet/conversation.h"
#include "tests/zorvat/clienttrace.h"
#include "tools/testgen/serialgenerator.h"
#include "ttx/quorvanezorvatprotocol.h"

namespace zorvat_conversation {

using conversation::Lines;

using Trace = zorvat_test::Trace;

class ZorvatConversation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tree.Parse(conversation::kTree, &error)) << error;
    ASSERT_TRUE(generator.Open());
    ASSERT_EQ(port.OpenDevice(generator.DevicePath().c_str(), 4096, 2048), 0);
    ASSERT_EQ(port.Configure(9600, 'N', 8, 1), 0);
    client.AttachPort(line);
  }

  // Polls client and generator until done() holds; between passes it waits
  // on the line (never for a fixed time). False when it never held.
  bool Pump(const std::function<bool()>& done, int passes = 4000) {
    for (int i = 0; i < passes; ++i) {
      client.Poll();
      generator.Poll();
      if (done()) return true;
      std::vector<pollfd> fds;
      for (const auto& w : generator.Waits())
        fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
      if (port.Handle() >= 0)
        fds.push_back(pollfd{port.Handle(), static_cast<short>(POLLIN | (port.WantsWrite() ? POLLOUT : 0)), 0});
      int32_t timeout = generator.NextTimeout();
      ::poll(fds.data(), fds.size(), timeout < 0 || timeout > 5 ? 5 : timeout);
    }
    return done();
  }

  // Polls until the line is quiet: every byte either side wrote has been read
  // by the other, and neither has more to write; then one more pass of both.
  void Settle() {
    EXPECT_TRUE(Pump([&] {
      return generator.Link().OutputDone() && generator.Link().BytesWritten() == line.consumed &&
             line.written == generator.Link().BytesRead() && !port.WantsWrite();
    }, 2000));
    client.Poll();
    generator.Poll();
  }

  // Runs one command to its end and returns its whole trace.
  Lines Run(const std::function<TTXCommErrorCode()>& command) {
    TTXCommErrorCode r = command();
    if (r != TTXCommOk) return {"refused " + std::to_string(r)};
    EXPECT_TRUE(Pump([&] { return trace.Ended(); }));
    return trace.Take();
  }

  Lines LogOn() { return Run([&] { return client.Logon("operator", "secret"); }); }

  testgen::ControlTree tree;
  testgen::PageStore store;
  testgen::SerialGenerator generator{tree, store};
  SerialGreenLeaf port;
  serialconversation::CountingSerial line{port};
  Trace trace;
  QuorvaneZorvatProtocol client{trace};
};

}  // namespace zorvat_conversation
