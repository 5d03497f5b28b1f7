// Fuzz target for the SLIP deframer: arbitrary received bytes, split into two
// blocks anywhere, must give exactly the frames of a plain reference deframer,
// within the frame bound, and every frame must survive re-escaping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "objio/slip.h"

namespace {

using Frame = std::string;

// Collects each frame the decoder finishes. FrameStart points the decoder's output at what
// buf.Clear() returns, and FrameEnd copies the bytes from the buffer start up to that output
// position into a new frame.
struct Collect : SLIP_DecoderNotify {
    IO_Buffer buf;
    SLIP_Decoder dec{this, buf.Begin()};
    std::vector<Frame> frames;
    void FrameStart() override { dec.output = buf.Clear(); }
    void FrameEnd() override {
        Frame f;
        for (IO_Buffer::Position p = buf.Begin(); p != dec.output; IO_Buffer::Advance(p))
            f += *p.ptr;
        frames.push_back(f);
    }
};

// The deframing rules written out plainly.
std::vector<Frame> Reference(const uint8_t* d, size_t n, uint32_t maximum) {
    std::vector<Frame> out;
    // State 0 skips bytes until the first 0xC0, state 1 is inside a frame, and state 2 follows a
    // 0xDB escape byte.
    int state = 0;
    Frame cur;
    auto store = [&](char c) {
        // A byte past the bound drops back to state 0, so the whole frame is lost up to the next
        // 0xC0. For example, with maximum 33 the 34th byte discards the frame.
        if (maximum != 0 && cur.size() >= maximum) {
            state = 0;
            return;
        }
        cur += c;
    };
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = d[i];
        if (state == 0) {
            if (b == 0xC0) {
                cur.clear();
                state = 1;
            }
        } else if (b == 0xC0) {
            // Back-to-back 0xC0 bytes make empty frames, which are never reported.
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
            state = 1;
        } else if (state == 1) {
            if (b == 0xDB)
                state = 2;
            else
                store(static_cast<char>(b));
        } else if (b == 0xDC) {
            state = 1;
            store(static_cast<char>(0xC0));
        } else if (b == 0xDD) {
            state = 1;
            store(static_cast<char>(0xDB));
        } else if (b != 0xDB) {
            state = 1;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Taken modulo the full size, then clamped after the header is removed. For example, size 10
    // with data[0] 9 gives 9, then clamped to 8.
    size_t split = data[0] % size;
    // A multiple of 4 means no bound. Otherwise data[1] 5 gives 165.
    uint32_t maximum = data[1] % 4 == 0 ? 0 : data[1] * 33u;
    data += 2;
    size -= 2;
    if (split > size)
        split = size;

    Collect c;
    c.dec.SetMaximum(maximum);
    const char* p = reinterpret_cast<const char*>(data);
    // The second Put checks that decoder state carries across the cut.
    c.dec.Put(p, p + split);
    c.dec.Put(p + split, p + size);

    if (c.frames != Reference(data, size, maximum))
        std::abort();
    for (const Frame& f : c.frames) {
        if (f.empty() || (maximum != 0 && f.size() > maximum))
            std::abort();
        // Escaped again and deframed, the frame comes back unchanged.
        IO_Buffer b;
        IO_Buffer::Position w = SLIP_PutRaw(b.End(), static_cast<char>(SLIP_END));
        for (char ch : f)
            w = SLIP_PutByte(w, ch);
        SLIP_PutRaw(w, static_cast<char>(SLIP_END));
        Collect again;
        for (IO_Buffer::Position q = b.Begin(); q != b.End(); IO_Buffer::Advance(q))
            again.dec.Put(q.ptr, q.ptr + 1);
        if (again.frames.size() != 1 || again.frames[0] != f)
            std::abort();
    }
    return 0;
}
