// The testgen program as the demo runs it: a separate process serving the
// demo tree, found through the port it prints.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/ttxnet/conversation.h"

namespace {

using conversation::Lines;
using conversation::Trace;

// Loads the demo tree file the program itself serves; the expected description holds a real line
// break, so loading must turn the file's escape into one.
TEST(TestGeneratorProgram, DemoTreeLoads) {
  testgen::ControlTree tree;
  std::string error;
  ASSERT_TRUE(tree.Load(TESTGEN_DEMO_TREE, &error)) << error;
  auto* password = tree.Find({"Main", "Network", "Password"});
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->type, "p");
  EXPECT_EQ(password->description, "Password of the operator\nChanges apply at the next logon");
}

// Ends the program however the test ends.
struct Child {
  // Stays -1 when there is nothing to end; the test resets it after reaping the child itself, so
  // the destructor never signals or waits on a pid that is already gone.
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(TestGeneratorProgram, ServesTheTreeUntilKilled) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  Child child;
  // The pid goes into Child before any assertion can fail, so a failed ASSERT still kills and
  // reaps the program.
  pid_t pid = child.pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // In the child, stdout becomes the pipe's write end, so the "port N" line reaches the parent;
    // both original ends are then closed.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(TESTGEN_PROGRAM, TESTGEN_PROGRAM, "0", TESTGEN_DEMO_TREE, "op", "pw", nullptr);
    // Reached only when execl fails; _exit keeps the forked copy from running the test runner's
    // exit handlers.
    _exit(127);
  }
  // The parent drops its write end so the pipe ends when the child's stdout does.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  unsigned port = 0;
  // Port 0 is passed, and the program's first output must be "port " and a number, the port it
  // got.
  ASSERT_EQ(std::fscanf(f, "port %u", &port), 1);
  fclose(f);

  Trace trace;
  TTXNetClient client(trace);
  auto* socket = new StreamSocketClient(*client.GetNetClientNotify(), 1);
  ASSERT_EQ(socket->Connect("127.0.0.1", static_cast<uint16_t>(port), 10000).code, 0);
  // Polls only the client, since the server runs in another process; each pass waits up to 5 ms on
  // the client's socket.
  auto pump = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      client.Poll();
      pollfd p{socket->Handle(), static_cast<short>(POLLIN | (socket->WantsWrite() ? POLLOUT : 0)), 0};
      ::poll(&p, 1, 5);
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return client.IsReady() == 1; }));
  ASSERT_EQ(client.Logon("op", "pw"), TTXCommOk);
  ASSERT_TRUE(pump([&] { return trace.Ended(); }));
  ASSERT_EQ(client.Generic("GROUP Main.Magazines"), TTXCommOk);
  ASSERT_TRUE(pump([&] { return trace.Ended(); }));
  Lines lines = trace.Take();
  // The demo's Main.Magazines is a group with 'a' whose children are 1 and 2.
  EXPECT_EQ(lines.back(), "reply ga\r\nMagazines on air; add a magazine by its number\r\n\r\n\r\n\r\n1,2");

  kill(pid, SIGTERM);
  int status = 0;
  // WIFSIGNALED means the program was ended by SIGTERM rather than exiting by itself.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  child.pid = -1;
  EXPECT_TRUE(WIFSIGNALED(status));
  // The client then sees the dropped connection as a single "lost 0" line.
  EXPECT_TRUE(pump([&] { return trace.Ended(); }));
  EXPECT_EQ(trace.Take(), Lines{"lost 0"});
}

}  // namespace
