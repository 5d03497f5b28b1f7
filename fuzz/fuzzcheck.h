// Stops a fuzz run at a promise the code under test broke, saying where, so
// that the saved input and the log point at the same check.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void FuzzCheckAt(bool ok, const char* file, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}
#define Check(ok) FuzzCheckAt((ok), __FILE__, __LINE__)
