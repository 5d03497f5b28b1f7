// Objects to SLIP-framed bytes for the test generator's servers.
#include "tools/testgen/rawframe.h"

#include "objio/berencoder.h"
#include "objio/slip.h"

namespace testgen {

// Copies the encoder's buffer position by position into a plain byte vector.
Bytes Escaped(IO_OutputObject& object) {
  IO_Buffer buf;
  Bytes out;
  // If the append fails, whatever the buffer holds is dropped and the result is empty.
  if (!IO_AppendObject(buf, object)) return out;
  for (IO_Buffer::Position p = buf.Begin(); p != buf.End(); IO_Buffer::Advance(p))
    out.push_back(static_cast<uint8_t>(*p.ptr));
  return out;
}

Bytes Framed(const std::vector<Bytes>& objects, bool oneFrame) {
  Bytes out;
  for (size_t i = 0; i < objects.size(); ++i) {
    // With objects a and b, separate frames give END a END END b END, while one frame gives END a
    // b END.
    if (!oneFrame || i == 0) out.push_back(SLIP_END);
    out.insert(out.end(), objects[i].begin(), objects[i].end());
    if (!oneFrame || i + 1 == objects.size()) out.push_back(SLIP_END);
  }
  return out;
}

}  // namespace testgen
