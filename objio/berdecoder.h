// BER decoder: reads one element (and what it contains) from a received frame
// in the chunked receive buffer and raises events on a BER_DecoderNotify.
// Only INTEGER, OCTET STRING and SEQUENCE are interpreted; the notify decides
// for every element whether it is skipped, read or descended into.
#pragma once

#include <cstdint>

#include "objio/berdecodernotify.h"
#include "objio/largebuffer.h"

struct BER_Header {
    uint16_t cls = 0;          // identifier bits 0xC0 kept in place
    uint16_t constructed = 0;  // 0 or 0x20
    uint32_t tag = 0;
    uint32_t length = 0;  // not set for the indefinite form
    uint16_t indefinite = 0;
};

// Nesting beyond this fails the element: a peer must not drive the recursion
// (or the skipping of indefinite elements) as deep as it likes.
constexpr uint16_t BER_MAX_DEPTH = 64;
// No single element may claim more content than this.
constexpr uint32_t BER_MAX_LENGTH = 16u * 1024u * 1024u;

class BER_Decoder {
public:
    BER_DecoderNotify* notify = nullptr;  // none: every question answered skip
    uint16_t skipDepth = 0;  // indefinite elements being skipped around this one
    IO_Buffer::Position end;
    IO_Buffer::Position current;
    uint32_t count = 0;  // bytes read or skipped so far

    uint16_t maxDepth = BER_MAX_DEPTH;
    uint32_t maxLength = BER_MAX_LENGTH;

    // Prepares to decode from current up to end.
    void Start(BER_DecoderNotify* n, IO_Buffer::Position from, IO_Buffer::Position to);

    // One element from the current position: header, then the element. The
    // position then stands after it (taken back with `current`).
    bool DecodeObject();

    bool ReadHeader(BER_Header& h);
    bool DecodeElement(const BER_Header& h);

    bool DecodeInteger(const BER_Header& h, bool raise);
    bool DecodeOctets(const BER_Header& h, bool raise);
    bool DecodeSequence(const BER_Header& h, bool raise);
    bool DecodeOther(const BER_Header& h);
    bool DecodeContents(uint32_t length);
    bool DecodeIndefiniteContents();
    bool ReadIntegerValue(uint32_t length);
    bool ReadOctets(char* dest, uint16_t n);
    bool Skip(uint32_t n);

private:
    bool ReadByte(unsigned char& b);
    bool Enter();
    uint16_t Ask(uint16_t (BER_DecoderNotify::*slot)());
    bool SkipIndefinite();
    // Moves current n bytes on, copying them to dest unless it is none.
    bool Take(char* dest, uint32_t n);

    uint32_t limit_ = 0;  // count at which the innermost enclosing element ends
    uint16_t depth_ = 0;
};
