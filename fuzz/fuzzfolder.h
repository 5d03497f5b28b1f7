// A private folder for a fuzz target's files, under $TMPDIR (default /tmp),
// that is gone once the target has ended, however it ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// Makes the folder pelura_<name>_<random> once per process. libFuzzer ends a
// run without running destructors when it is interrupted, finds a fault or is
// killed, so a watcher process, which holds the read end of a pipe that only
// the target writes to, removes the folder when the pipe closes: at the
// target's end. The watcher is there before the folder, so that no moment of
// the target's life leaves a folder that nobody removes, and it ignores the
// stop signals a whole group may get.
inline std::string FuzzFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelura_" + name + "_";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) std::abort();
  for (unsigned char r : random) path += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[r % 62];
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) std::abort();
  // Everything the watcher needs is made before the fork: a fuzz target has
  // threads, so the child does nothing but system calls until it execs.
  const char* argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
  const pid_t watcher = ::fork();
  if (watcher < 0) std::abort();
  if (watcher == 0) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &ignore, nullptr);
    ::close(pipeEnds[1]);
    ::dup2(pipeEnds[0], 0);
    ::close_range(1, ~0U, 0);
    char byte;
    ssize_t got;
    do {
      got = ::read(0, &byte, 1);
    } while (got > 0 || (got < 0 && errno == EINTR));
    // Only the end of the target closes the pipe; on an error the folder stays.
    if (got == 0) ::execv("/bin/rm", const_cast<char* const*>(argv));
    ::_exit(1);
  }
  ::close(pipeEnds[0]);
  if (::mkdir(path.c_str(), 0700) != 0) {
    // Not ours to remove: the watcher goes first.
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
    std::abort();
  }
  return path;
}
