// What the test generator's servers wait for, as one poll() set: their
// descriptors, and the time until the first timed answer is due.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace testgen {

// Fills fds with what each server waits for; returns the milliseconds until
// the first of them has timed output due, or -1 when none has.
template <class... Servers>
int32_t CollectWaits(std::vector<pollfd>& fds, const Servers&... servers) {
  fds.clear();
  int32_t timeout = -1;
  const auto add = [&](const auto& server) {
    for (const auto& w : server.Waits())
      fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
    const int32_t t = server.NextTimeout();
    if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
  };
  (add(servers), ...);
  return timeout;
}

}  // namespace testgen
