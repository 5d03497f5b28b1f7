// The test generator's server loop when a client stops reading: answers wait
// in the server, and the loop waits for the socket instead of spinning.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "objio/berencoder.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"
#include "ttx/ttxnetmsg.h"

namespace {

std::string FrameOf(IO_OutputObject& object) {
  IO_Buffer buf;
  std::string out;
  if (!IO_AppendFrame(buf, object)) return out;
  for (IO_Buffer::Position p = buf.Begin(); p != buf.End(); IO_Buffer::Advance(p)) out += *p.ptr;
  return out;
}

TEST(TestGeneratorServer, StalledClientIsAwaitedOnItsSocket) {
  testgen::ControlTree tree;
  std::string error;
  ASSERT_TRUE(tree.Parse("Main.Big | | x |\n", &error)) << error;
  tree.Find({"Main", "Big"})->value.assign(60000, 'x');
  testgen::TTXNetServer server(tree);
  ASSERT_TRUE(server.Listen(0));

  // A client with a small receive buffer that sends its commands and then
  // reads nothing: far more answers than the two sockets can hold.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(server.Port());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  IO_TTXLogonCmd_NS_::OObj logon;
  ASSERT_TRUE(logon.Fill("operator", "secret"));
  IO_TTXGenericCmd_NS_::OObj get;
  ASSERT_TRUE(get.Fill("GET Main.Big"));
  std::string bytes = FrameOf(logon);
  const int kCommands = 160;  // about 9.6 MB of answers
  for (int i = 0; i < kCommands; ++i) bytes += FrameOf(get);
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));

  bool stalled = false;
  for (int i = 0; i < 100000 && !stalled; ++i) {
    server.Poll();
    stalled = server.Received().size() == kCommands + 1u && server.NextTimeout() != 0;
  }
  ASSERT_TRUE(stalled) << "the server loop never stops polling";
  EXPECT_EQ(server.NextTimeout(), -1);
  EXPECT_EQ(server.Connections(), 1u);
  bool waitsToWrite = false;
  for (const auto& w : server.Waits()) waitsToWrite = waitsToWrite || w.write;
  EXPECT_TRUE(waitsToWrite);
  close(fd);
}

}  // namespace
