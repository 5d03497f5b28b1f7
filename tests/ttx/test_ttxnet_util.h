// Helpers of the TTX/Net tests: the BER builder of the object I/O tests with
// the elements TTX/Net objects are made of, frame encoding of output objects,
// and decoding of frames through an object generator as the transport does it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "objio/berdecoder.h"
#include "objio/berencoder.h"
#include "objio/objectgenerator.h"
#include "objio/slip.h"
#include "tests/objio/berbuilder.h"

namespace ttxnet_test {

using objio_test::Bytes;
using objio_test::Cat;
using objio_test::Frame;
using objio_test::Int;
using objio_test::Tlv;

inline Bytes Oct(const Bytes& b) { return Tlv(0x04, b); }
inline Bytes Oct(const std::string& s) { return Oct(Bytes(s.begin(), s.end())); }
inline Bytes Oct(size_t n, uint8_t fill) { return Oct(Bytes(n, fill)); }
inline Bytes Seq(std::initializer_list<Bytes> items) { return Tlv(0x30, Cat(items)); }
inline Bytes SeqOf(const std::vector<Bytes>& items) {
  Bytes c;
  for (const auto& i : items) c.insert(c.end(), i.begin(), i.end());
  return Tlv(0x30, c);
}

// An object in the structured form: type, flag 1, one SEQUENCE per part.
inline Bytes Obj(uint16_t type, std::initializer_list<Bytes> parts) {
  return Seq({Int(type), Int(1), Seq(parts)});
}

inline Bytes Contents(IO_Buffer& b) {
  Bytes out;
  for (IO_Buffer::Position p = b.Begin(); p != b.End(); IO_Buffer::Advance(p))
    out.push_back(static_cast<uint8_t>(*p.ptr));
  return out;
}

// The object as the transport frames it.
inline Bytes EncodeFrame(IO_OutputObject& object) {
  IO_Buffer buf;
  if (!IO_AppendFrame(buf, object)) return {};
  return Contents(buf);
}

inline std::string Hex(const Bytes& b) {
  std::string s;
  char h[4];
  for (uint8_t c : b) {
    std::snprintf(h, sizeof h, "%02X ", c);
    s += h;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Decodes one BER object (unescaped) with the generator; the object the
// chosen collector hands over, or null where the transport would end the
// connection as invalid.
inline IO_InputObject* Decode(IO_ObjectGenerator& generator, const Bytes& ber) {
  IO_Buffer buf;
  IO_Buffer::Position p = buf.Begin();
  for (uint8_t b : ber) p = SLIP_PutRaw(p, static_cast<char>(b));
  generator.Reset();
  BER_Decoder dec;
  dec.Start(&generator, buf.Begin(), buf.End());
  if (!dec.DecodeObject()) return nullptr;
  IO_ObjectCollector* c = generator.CurrentCollector();
  return c ? c->TakeObject() : nullptr;
}

}  // namespace ttxnet_test
