// A small BER builder written apart from the encoder, for the expected bytes
// of the object I/O and TTX/Net tests: elements with definite lengths, minimal
// INTEGERs, and the SLIP frame around an object.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace objio_test {

using Bytes = std::vector<unsigned char>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An element with its length in the short form below 128, else the long form
// with as few length bytes as the length needs.
inline Bytes Tlv(unsigned char tag, const Bytes& content) {
    Bytes out{tag};
    size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        Bytes length;
        for (; n != 0; n >>= 8)
            length.insert(length.begin(), static_cast<unsigned char>(n));
        out.push_back(static_cast<unsigned char>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Minimal two's-complement INTEGER.
inline Bytes Int(int64_t v) {
    Bytes c;
    for (;;) {
        c.insert(c.begin(), static_cast<unsigned char>(v & 0xFF));
        int64_t rest = v >> 8;
        bool signOk = (rest == 0 && !(c.front() & 0x80)) || (rest == -1 && (c.front() & 0x80));
        if (signOk)
            break;
        v = rest;
    }
    return Tlv(0x02, c);
}

// The bytes between two frame marks, C0 and DB escaped.
inline Bytes Frame(const Bytes& ber) {
    Bytes out{0xC0};
    for (unsigned char b : ber) {
        if (b == 0xC0) {
            out.insert(out.end(), {0xDB, 0xDC});
        } else if (b == 0xDB) {
            out.insert(out.end(), {0xDB, 0xDD});
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0xC0);
    return out;
}

}  // namespace objio_test
