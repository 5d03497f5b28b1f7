// SLIP byte sink and deframer: the escaping of the send path and the frame
// recognition of the receive path of the object transport.
#include "objio/slip.h"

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

void SLIP_Decoder::End() {
    // An empty frame (two C0 in a row) is not reported; the C0 that ends a
    // frame also starts the next.
    state = 1;
    if (count == 0)
        return;
    if (notify != nullptr)
        notify->FrameEnd();
    count = 0;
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
    ++count;
}

void SLIP_Decoder::Put(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p) {
        unsigned char b = static_cast<unsigned char>(*p);
        switch (state) {
        case 0:
            if (b == SLIP_END) {
                count = 0;
                state = 1;
                if (notify != nullptr)
                    notify->FrameStart();
            }
            break;
        case 1:
            if (b == SLIP_END)
                End();
            else if (b == SLIP_ESC)
                state = 2;
            else
                Store(static_cast<char>(b));
            break;
        default:
            if (b == SLIP_ESC_END) {
                state = 1;
                Store(static_cast<char>(SLIP_END));
            } else if (b == SLIP_ESC_ESC) {
                state = 1;
                Store(static_cast<char>(SLIP_ESC));
            } else if (b == SLIP_END) {
                End();
            } else if (b != SLIP_ESC) {
                state = 1;  // a bad escape drops the byte
            }
            break;
        }
    }
}
