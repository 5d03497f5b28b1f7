// SLIP framing (C0 ends a frame, DB escapes C0 and DB) over the chunked buffer.
// The BER encoder writes objects through SLIP_PutBytes into the send buffer; the
// SLIP decoder deframes received bytes into the receive buffer for the BER decoder.
#pragma once

#include <cstdint>

#include "objio/largebuffer.h"

constexpr unsigned char SLIP_END = 0xC0;
constexpr unsigned char SLIP_ESC = 0xDB;
constexpr unsigned char SLIP_ESC_END = 0xDC;
constexpr unsigned char SLIP_ESC_ESC = 0xDD;

// A frame bound for a transport facing an untrusted peer: far above any object
// of the system, low enough that a peer that never ends its frame cannot
// exhaust memory. 0 in SLIP_Decoder::maximum means no bound.
constexpr uint32_t SLIP_MAX_FRAME = 4u * 1024u * 1024u;

class SLIP_Group {};

// Frame events of the SLIP decoder. Called from inside SLIP_Decoder::Put; the
// notify may move the decoder's output position (FrameStart normally clears the
// receive buffer and puts output at its start) but must not destroy the decoder.
class SLIP_DecoderNotify : public SLIP_Group {
public:
    virtual ~SLIP_DecoderNotify() = default;
    virtual void FrameStart() {}
    // The frame's bytes lie in the receive buffer from where FrameStart put the
    // output up to the output position.
    virtual void FrameEnd() {}
    // The frame reached the decoder's maximum: not 0 keeps storing, 0 drops the
    // frame (no FrameEnd; the next C0 starts a new one).
    virtual uint16_t Overflow() { return 0; }
};

// Writes one data byte at p, escaped, and returns the position after it.
IO_Buffer::Position SLIP_PutByte(IO_Buffer::Position p, char byte);

// Writes n data bytes at p, escaped, and returns the position after them.
IO_Buffer::Position SLIP_PutBytes(IO_Buffer::Position p, const char* data, uint32_t n);

// Writes one byte unescaped (the frame marks) and returns the position after it.
IO_Buffer::Position SLIP_PutRaw(IO_Buffer::Position p, char byte);

struct SLIP_Decoder {
    SLIP_DecoderNotify* notify = nullptr;
    uint16_t state = 0;  // 0 hunting, 1 in a frame, 2 in a frame after DB
    IO_Buffer::Position output;
    uint32_t maximum = 0;  // bytes per frame, 0 no limit
    uint32_t count = 0;    // bytes stored for the current frame

    SLIP_Decoder() = default;
    SLIP_Decoder(SLIP_DecoderNotify* n, IO_Buffer::Position out) : notify(n), output(out) {}

    // Runs received bytes through the decoder; blocks may split a frame or an
    // escape pair anywhere.
    void Put(const char* begin, const char* end);

    // The same for the bytes up to and including the first C0 (all of them
    // when there is none); returns the position after those it took, so that
    // a caller can stop between frames.
    const char* PutToFrameEnd(const char* begin, const char* end);

    // Back to hunting for a frame start (after a disconnect).
    void Reset() {
        state = 0;
        count = 0;
    }

    void SetMaximum(uint32_t m) { maximum = m; }

private:
    void Store(char b);
    // Runs bytes that hold no C0 through the decoder.
    void PutFrameBytes(const char* p, const char* end);
    const char* StoreRun(const char* p, const char* end);
    void End();
};
