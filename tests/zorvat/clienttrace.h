// Every notification of a serial client as one line: the trace of the TTX/Net
// conversations, where a read ends with its pages.
#pragma once

#include <string>

#include "tests/ttxnet/conversation.h"

namespace zorvat_test {

struct Trace : conversation::Trace {
  // The command has ended.
  bool Ended() const {
    return conversation::Trace::Ended() || (!lines.empty() && lines.back().rfind("page ", 0) == 0);
  }
};

}  // namespace zorvat_test
