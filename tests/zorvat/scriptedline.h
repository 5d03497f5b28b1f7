// A serial port whose other end is a script: every packet or control byte the
// client sends is written down as one token and answered by the next scripted
// reply, queued only after the send (which flushes the input first), as a
// generator answers what it has received.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/common/scriptedserial.h"
#include "tools/testgen/seriallink.h"

namespace zorvat_test {

using Bytes = std::vector<uint8_t>;

// Packets as the generator codes them.
using testgen::serialwire::RowPacket;
using testgen::serialwire::TextPacket;

inline Bytes Ack() { return {0x86}; }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ScriptedLine : public ScriptedSerial {
 public:
  // Replies in order, one per token sent; a token past the script gets none.
  std::deque<Bytes> script;
  // What the client sent: "TEXT <line>", "ROW <n>", "LAST <n>", "ACK", "NAK";
  // "LOST" for a write that the port did not take whole.
  std::vector<std::string> wire;

  bool WriteChar(uint8_t byte) override {
    if (!ScriptedSerial::WriteChar(byte)) {
      wire.push_back("LOST");
      return false;
    }
    Sent(byte == 0x86 ? "ACK" : byte == 0x15 ? "NAK" : "BYTE " + std::to_string(byte));
    return true;
  }
  uint16_t Write(const char* buffer, uint16_t length) override {
    const uint16_t taken = ScriptedSerial::Write(buffer, length);
    if (taken != length) {
      wire.push_back("LOST");
      return taken;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buffer);
    if (length == 43 && (p[0] & 0x7F) == 0x0F) {
      std::string text;
      for (int i = 2; i < 42; ++i) text += static_cast<char>(p[i] & 0x7F);
      text.erase(text.find_last_not_of(' ') + 1);
      Sent("TEXT " + text);
    } else if (length == 43) {
      Sent(std::string((p[0] & 0x7F) == 0x1F ? "LAST " : "ROW ") + std::to_string(p[1] & 0x7F));
    } else {
      Sent("BYTES " + std::to_string(length));
    }
    return length;
  }

  std::vector<std::string> TakeWire() {
    std::vector<std::string> w;
    w.swap(wire);
    return w;
  }

 private:
  void Sent(const std::string& token) {
    wire.push_back(token);
    if (script.empty()) return;
    Feed(script.front());
    script.pop_front();
  }
};

}  // namespace zorvat_test
