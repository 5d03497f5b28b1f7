// SLIP byte sink and deframer: the escaping of the send path and the frame
// recognition of the receive path of the object transport.
#include "objio/slip.h"

#include <cstring>

IO_Buffer::Position SLIP_PutRaw(IO_Buffer::Position p, char byte) {
    *p.ptr = byte;
    IO_Buffer::Advance(p);
    return p;
}

IO_Buffer::Position SLIP_PutByte(IO_Buffer::Position p, char byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    if (b == SLIP_END) {
        p = SLIP_PutRaw(p, static_cast<char>(SLIP_ESC));
        return SLIP_PutRaw(p, static_cast<char>(SLIP_ESC_END));
    }
    if (b == SLIP_ESC) {
        p = SLIP_PutRaw(p, static_cast<char>(SLIP_ESC));
        return SLIP_PutRaw(p, static_cast<char>(SLIP_ESC_ESC));
    }
    return SLIP_PutRaw(p, byte);
}

namespace {

// The first byte b in [from, end), or end.
const char* Find(const char* from, const char* end, unsigned char b) {
    const void* at = std::memchr(from, b, static_cast<size_t>(end - from));
    return at != nullptr ? static_cast<const char*>(at) : end;
}

}  // namespace

IO_Buffer::Position SLIP_PutBytes(IO_Buffer::Position p, const char* data, uint32_t n) {
    if (n == 0)
        return p;
    // The runs between the bytes to escape are copied whole. The next C0 and
    // the next DB are each looked for again only once the one found is
    // written: each search passes over the bytes once, however many escapes
    // they hold.
    const char* at = data;
    const char* const end = data + n;
    const char* nextEnd = Find(at, end, SLIP_END);
    const char* nextEsc = Find(at, end, SLIP_ESC);
    for (;;) {
        const char* stop = nextEnd < nextEsc ? nextEnd : nextEsc;
        IO_Buffer::Write(p, at, static_cast<uint32_t>(stop - at));
        if (stop == end)
            return p;
        const char pair[2] = {static_cast<char>(SLIP_ESC),
                              static_cast<char>(stop == nextEnd ? SLIP_ESC_END : SLIP_ESC_ESC)};
        IO_Buffer::Write(p, pair, 2);
        at = stop + 1;
        if (stop == nextEnd)
            nextEnd = Find(at, end, SLIP_END);
        else
            nextEsc = Find(at, end, SLIP_ESC);
    }
}

void SLIP_Decoder::End() {
    // An empty frame (two C0 in a row) is not reported; the C0 that ends a
    // frame also starts the next.
    state = 1;
    if (count == 0)
        return;
    if (notify != nullptr)
        notify->FrameEnd();
    count = 0;
    // A notify that put the decoder back to hunting (the connection ended
    // inside FrameEnd) hears of no further frame until the next C0.
    if (state != 1)
        return;
    if (notify != nullptr)
        notify->FrameStart();
}

void SLIP_Decoder::Store(char b) {
    if (maximum != 0 && count >= maximum) {
        if (notify == nullptr || notify->Overflow() == 0) {
            state = 0;
            return;
        }
    }
    *output.ptr = b;
    IO_Buffer::Advance(output);
    if (output.buffer != nullptr && output.buffer->Failed()) {
        state = 0;  // no chunk for the byte: the frame cannot be whole
        return;
    }
    ++count;
}

// Stores the run of plain bytes that starts at p (up to the next escape, the
// end or the frame's maximum) in one go and returns the position after it.
// At the maximum, bytes go one at a time so that Overflow is asked exactly as
// for single bytes; the run is scanned no further than it is stored, so a long
// run costs its length once.
const char* SLIP_Decoder::StoreRun(const char* p, const char* end) {
    if (maximum != 0 && count >= maximum) {
        Store(*p);
        return p + 1;
    }
    if (maximum != 0 && static_cast<size_t>(end - p) > maximum - count)
        end = p + (maximum - count);
    const char* q = Find(p, end, SLIP_ESC);
    uint32_t k = static_cast<uint32_t>(q - p);
    IO_Buffer::Write(output, p, k);
    if (output.buffer != nullptr && output.buffer->Failed()) {
        state = 0;
        return q;
    }
    count += k;
    return q;
}

void SLIP_Decoder::PutFrameBytes(const char* p, const char* end) {
    while (p != end) {
        unsigned char b = static_cast<unsigned char>(*p);
        switch (state) {
        case 0:
            return;  // hunting: only a C0 counts
        case 1:
            if (b == SLIP_ESC) {
                state = 2;
                ++p;
            } else {
                p = StoreRun(p, end);
            }
            break;
        default:
            if (b == SLIP_ESC_END) {
                state = 1;
                Store(static_cast<char>(SLIP_END));
            } else if (b == SLIP_ESC_ESC) {
                state = 1;
                Store(static_cast<char>(SLIP_ESC));
            } else if (b != SLIP_ESC) {
                state = 1;  // a bad escape drops the byte
            }
            ++p;
            break;
        }
    }
}

const char* SLIP_Decoder::PutToFrameEnd(const char* begin, const char* end) {
    const char* mark = Find(begin, end, SLIP_END);
    PutFrameBytes(begin, mark);
    if (mark == end)
        return end;
    if (state == 0) {
        count = 0;
        state = 1;
        if (notify != nullptr)
            notify->FrameStart();
    } else {
        End();
    }
    return mark + 1;
}

void SLIP_Decoder::Put(const char* begin, const char* end) {
    while (begin != end)
        begin = PutToFrameEnd(begin, end);
}
