// Events of the BER decoder: the decoder asks its notify what to do with each
// element and reports the values it was told to read. The object generator is
// the notify that turns these events into received objects.
#pragma once

#include <cstdint>

class BER_Group {};

struct BER_Header;

// Answers to the announcing slots.
constexpr uint16_t BER_FAIL = 0;
constexpr uint16_t BER_SKIP = 1;
constexpr uint16_t BER_VALUE = 2;    // read the INTEGER's value and report it
constexpr uint16_t BER_OCTETS = 3;   // read the OCTET STRING's bytes and report them
constexpr uint16_t BER_DESCEND = 4;  // decode the constructed element's contents

// No virtual destructor: notifies are never deleted through this interface.
// Pointers handed to a slot are valid only during the call.
class BER_DecoderNotify : public BER_Group {
public:
    virtual uint16_t ConstructedOctetsIndefinite() { return BER_SKIP; }  // 1, 4
    virtual uint16_t ConstructedOctets() { return BER_SKIP; }            // 1, 4
    virtual uint16_t PrimitiveOctets() { return BER_SKIP; }              // 1, 3
    virtual uint16_t Octets(const char* data, uint16_t length) { return 1; }
    virtual uint16_t SequenceIndefinite() { return BER_SKIP; }  // 1, 4
    virtual uint16_t BeginConstructed() { return BER_SKIP; }    // 1, 4
    virtual uint16_t EndConstructed() { return 1; }
    virtual uint16_t OtherTag(const BER_Header* header) { return BER_SKIP; }  // 1-4
    virtual uint16_t EndOfContents() { return 1; }
    virtual uint16_t Integer() { return BER_SKIP; }  // 1, 2
    virtual uint16_t NegativeIntegerValue(int32_t value) { return 1; }
    virtual uint16_t IntegerValue(int32_t value) { return 1; }

protected:
    ~BER_DecoderNotify() = default;
};
