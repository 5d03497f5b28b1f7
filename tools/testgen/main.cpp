// The test generator as a program: serves a control tree file over TTX/Net on
// a loopback port, and as a serial generator on a pseudo-terminal, until it
// is killed. The demo and the benchmarks run it.
//
//   testgen <port> <tree file> [<user> <password>]
//
// Port 0 picks a free port. The port in use is printed as "port N" on the
// first line of standard output, the device of the serial side as
// "serial <path>" on the second (set PELURA_COM1 to it to reach it as COM1).
// Both sides share one page store.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/testgen/controltree.h"
#include "tools/testgen/pollset.h"
#include "tools/testgen/serialgenerator.h"
#include "tools/testgen/ttxnetserver.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s <port> <tree file> [<user> <password>]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  unsigned long port = std::strtoul(argv[1], &end, 10);
  if (*end != '\0' || port > 65535) {
    std::fprintf(stderr, "bad port: %s\n", argv[1]);
    return 2;
  }
  testgen::ControlTree tree;
  std::string error;
  if (!tree.Load(argv[2], &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  testgen::TTXNetServer server(tree);
  if (argc == 5) server.SetCredentials(argv[3], argv[4]);
  if (!server.Listen(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "cannot listen on port %lu\n", port);
    return 1;
  }
  testgen::SerialGenerator serial(tree, server.Pages());
  if (argc == 5) serial.SetCredentials(argv[3], argv[4]);
  if (!serial.Open()) {
    std::fprintf(stderr, "cannot open a pseudo-terminal\n");
    return 1;
  }
  std::printf("port %u\nserial %s\n", server.Port(), serial.DevicePath().c_str());
  std::fflush(stdout);

  std::vector<pollfd> fds;
  for (;;) {
    server.Poll();
    serial.Poll();
    // Sleeps until a socket or the line is ready or timed output is due; never spins.
    const int32_t timeout = testgen::CollectWaits(fds, server, serial);
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      std::perror("poll");
      return 1;
    }
  }
}
