// A private folder for a fuzz target's files, on memory-backed storage where
// there is one (/dev/shm), else under $TMPDIR (default /tmp), that is gone
// once the target has ended, however it ended. The targets save files the way
// the program does, syncing each to disk: in memory that sync costs next to
// nothing, and the save path under test stays the program's own.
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

// Where the private folders go: memory where it can be written, else $TMPDIR.
inline std::string FuzzFolderRoot() {
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Makes the folder pelura_<name>_<process number>_<random> once per process.
// libFuzzer ends a run without running destructors when it is interrupted,
// finds a fault or is killed, so a watcher process, which holds the read end
// of a pipe that only the target writes to, removes the folder when the pipe
// closes: at the target's end. The watcher is there before the folder, so
// that no moment of the target's life leaves a folder that nobody removes, and
// it ignores the stop signals a whole group may get. The target never changes
// its working folder, where libFuzzer writes the input that failed it: it
// names its files by their full paths.
inline std::string FuzzFolder(const char* name) {
  std::string path = FuzzFolderRoot() + "/pelura_" + name + "_" + std::to_string(::getpid()) + "_";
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

// The descriptor on which HoldFuzzFolder holds a target's private folder.
constexpr int kFuzzFolderFd = 200;

// Holds the folder at path open on descriptor kFuzzFolderFd, so that inputs can
// name its files the same way in every run (/proc/self/fd/200/<name>) while the
// working folder stays where the target was started, where libFuzzer writes a
// failing input (include names are opened relative to the working folder). A
// descriptor already there was inherited from whoever started the target (a
// script that holds a lock on it, say): it is no use to the target, and the
// folder replaces it; the starter's own descriptor stays as it was.
inline void HoldFuzzFolder(const std::string& path) {
  const int held = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) std::abort();
  if (held == kFuzzFolderFd) return;
  if (::dup3(held, kFuzzFolderFd, O_CLOEXEC) != kFuzzFolderFd) std::abort();
  ::close(held);
}
