// Frames as the test generator writes them: objects encoded by the object
// encoder into plain bytes, so that a server can split, merge, delay or break
// them before they reach the socket.
#pragma once

#include <cstdint>
#include <vector>

#include "objio/iopart.h"

namespace testgen {

using Bytes = std::vector<uint8_t>;

// One object as SLIP-escaped BER, without frame marks; empty when it could
// not be written.
Bytes Escaped(IO_OutputObject& object);

// The objects framed by SLIP END bytes: each in its own frame, or all of
// them in one.
Bytes Framed(const std::vector<Bytes>& objects, bool oneFrame);

}  // namespace testgen
