// BER decoder over the chunked receive buffer. Every length is bounded by the
// bytes that arrived, by the enclosing element and by a maximum; nesting is
// counted, and only bytes that arrived are ever copied.
#include "objio/berdecoder.h"

#include <cstring>
#include <new>

namespace {

// Restores the enclosing limit and nesting depth when a level ends.
struct Level {
    uint32_t& limit;
    uint16_t& depth;
    uint32_t saved;
    Level(uint32_t& l, uint16_t& d) : limit(l), depth(d), saved(l) {}
    ~Level() {
        limit = saved;
        --depth;
    }
};

}  // namespace

// Every header and integer byte comes through here: inside a chunk the
// position just moves on, and only a chunk's last byte steps to the next one.
inline bool BER_Decoder::ReadByte(unsigned char& b) {
    if (current == end || count >= limit_)
        return false;
    b = static_cast<unsigned char>(*current.ptr);
    ++count;
    if (current.ptr + 1 != current.chunk->data + IO_Buffer::kChunkSize)
        ++current.ptr;
    else
        IO_Buffer::Advance(current);
    return true;
}

void BER_Decoder::Start(BER_DecoderNotify* n, IO_Buffer::Position from, IO_Buffer::Position to) {
    notify = n;
    skipDepth = 0;
    current = from;
    end = to;
    count = 0;
    depth_ = 0;
    limit_ = IO_Buffer::Distance(from, to);
}

bool BER_Decoder::DecodeObject() {
    BER_Header h;
    return ReadHeader(h) && DecodeElement(h);
}

bool BER_Decoder::Enter() {
    if (depth_ >= maxDepth)
        return false;
    ++depth_;
    return true;
}

uint16_t BER_Decoder::Ask(uint16_t (BER_DecoderNotify::*slot)()) {
    if (skipDepth != 0 || notify == nullptr)
        return BER_SKIP;
    return (notify->*slot)();
}

bool BER_Decoder::ReadHeader(BER_Header& h) {
    unsigned char b;
    if (!ReadByte(b))
        return false;
    h.cls = b & 0xC0;
    h.constructed = b & 0x20;
    h.indefinite = 0;
    h.length = 0;
    if ((b & 0x1F) != 0x1F) {
        h.tag = b & 0x1F;
    } else {
        if (!ReadByte(b))
            return false;
        uint32_t tag = b & 0x7F;
        while (b & 0x80) {
            if (!ReadByte(b))
                return false;
            tag = (tag << 7) | (b & 0x7F);  // kept to 32 bits; the run is bounded by the data
        }
        h.tag = tag;
    }
    unsigned char l;
    if (!ReadByte(l))
        return false;
    if ((l & 0x80) == 0) {
        h.length = l;
    } else if (l == 0x80) {
        if (h.constructed == 0)
            return false;
        h.indefinite = 1;
        return true;
    } else {
        unsigned n = l & 0x7F;
        if (n == 127)
            return false;
        uint32_t len = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (!ReadByte(b))
                return false;
            if (len > (UINT32_MAX >> 8))
                return false;  // a significant byte would be dropped
            len = (len << 8) | b;
        }
        if (len == 0)
            return false;
        h.length = len;
    }
    // The contents must fit in what arrived and in the enclosing element.
    if (h.length > maxLength || h.length > limit_ - count)
        return false;
    return true;
}

bool BER_Decoder::DecodeElement(const BER_Header& h) {
    if (h.cls == 0) {
        switch (h.tag) {
        case 0:
            return false;
        case 2:
            return DecodeInteger(h, true);
        case 4:
            return DecodeOctets(h, true);
        case 16:
            return DecodeSequence(h, true);
        default:
            break;
        }
    }
    return DecodeOther(h);
}

bool BER_Decoder::DecodeInteger(const BER_Header& h, bool raise) {
    if (h.constructed != 0 || h.indefinite != 0 || h.length == 0)
        return false;
    uint16_t a = raise ? Ask(&BER_DecoderNotify::Integer) : BER_VALUE;
    if (a == BER_SKIP)
        return Skip(h.length);
    if (a == BER_VALUE)
        return ReadIntegerValue(h.length);
    return false;
}

bool BER_Decoder::ReadIntegerValue(uint32_t length) {
    unsigned char b;
    if (!ReadByte(b))
        return false;
    bool negative = (b & 0x80) != 0;
    uint32_t v = negative ? (0xFFFFFF00u | b) : b;
    // A value travels in at most 32 bits, unsigned ones with a leading zero byte.
    // Longer contents may only repeat the sign: a byte that would be dropped
    // otherwise (a reply code of 2^32 read as 0) fails the element.
    const uint32_t fill = negative ? 0xFFu : 0x00u;
    for (uint32_t i = 1; i < length; ++i) {
        if (!ReadByte(b))
            return false;
        if (i >= 4 && (v >> 24) != fill)
            return false;
        v = (v << 8) | b;
    }
    if (negative && length > 4 && (v & 0x80000000u) == 0)
        return false;
    int32_t value = static_cast<int32_t>(v);
    if (skipDepth != 0 || notify == nullptr)
        return true;
    uint16_t r = negative ? notify->NegativeIntegerValue(value) : notify->IntegerValue(value);
    return r == 1;
}

bool BER_Decoder::SkipIndefinite() {
    ++skipDepth;
    bool ok = DecodeIndefiniteContents();
    --skipDepth;
    return ok;
}

bool BER_Decoder::DecodeOctets(const BER_Header& h, bool raise) {
    if (h.constructed != 0 && h.indefinite != 0) {
        uint16_t a = raise ? Ask(&BER_DecoderNotify::ConstructedOctetsIndefinite) : BER_DESCEND;
        if (a == BER_SKIP)
            return SkipIndefinite();
        if (a == BER_DESCEND)
            return DecodeIndefiniteContents();
        return false;
    }
    if (h.constructed != 0) {
        uint16_t a = raise ? Ask(&BER_DecoderNotify::ConstructedOctets) : BER_DESCEND;
        if (a == BER_SKIP)
            return Skip(h.length);
        if (a == BER_DESCEND)
            return DecodeContents(h.length);
        return false;
    }
    uint16_t a = raise ? Ask(&BER_DecoderNotify::PrimitiveOctets) : BER_OCTETS;
    if (a == BER_SKIP)
        return Skip(h.length);
    if (a != BER_OCTETS)
        return false;
    if (h.length >= 65536)
        return false;
    uint16_t n = static_cast<uint16_t>(h.length);
    // The header already checked that n bytes arrived. Contents that lie in
    // one chunk are handed over in place; others are gathered once.
    const char* data = current.ptr;
    char* block = nullptr;
    if (n != 0 && current.chunk->data + IO_Buffer::kChunkSize - current.ptr < n) {
        block = new (std::nothrow) char[n];
        if (block == nullptr)
            return false;
        if (!ReadOctets(block, n)) {
            delete[] block;
            return false;
        }
        data = block;
    } else if (!Skip(n)) {
        return false;
    }
    uint16_t r = 1;
    if (skipDepth == 0 && notify != nullptr)
        r = notify->Octets(n != 0 ? data : nullptr, n);
    delete[] block;
    return r == 1;
}

bool BER_Decoder::DecodeSequence(const BER_Header& h, bool raise) {
    if (h.constructed == 0)
        return false;
    if (h.indefinite != 0) {
        uint16_t a = raise ? Ask(&BER_DecoderNotify::SequenceIndefinite) : BER_DESCEND;
        if (a == BER_SKIP)
            return SkipIndefinite();
        if (a == BER_DESCEND)
            return DecodeIndefiniteContents();
        return false;
    }
    uint16_t a = raise ? Ask(&BER_DecoderNotify::BeginConstructed) : BER_DESCEND;
    if (a == BER_SKIP)
        return Skip(h.length);
    if (a != BER_DESCEND)
        return false;
    if (!DecodeContents(h.length))
        return false;
    if (skipDepth != 0 || notify == nullptr)
        return true;
    return notify->EndConstructed() == 1;
}

bool BER_Decoder::DecodeOther(const BER_Header& h) {
    uint16_t a = BER_SKIP;
    if (skipDepth == 0 && notify != nullptr)
        a = notify->OtherTag(&h);
    switch (a) {
    case BER_SKIP:
        return h.indefinite != 0 ? SkipIndefinite() : Skip(h.length);
    case BER_VALUE:
        return DecodeInteger(h, false);
    case BER_OCTETS:
        return DecodeOctets(h, false);
    case BER_DESCEND:
        return DecodeSequence(h, false);
    default:
        return false;
    }
}

bool BER_Decoder::DecodeContents(uint32_t length) {
    if (length > limit_ - count || !Enter())
        return false;
    Level level(limit_, depth_);
    uint32_t stop = count + length;
    limit_ = stop;
    while (count < stop) {
        BER_Header h;
        if (!ReadHeader(h) || !DecodeElement(h))
            return false;
    }
    return count == stop;
}

bool BER_Decoder::DecodeIndefiniteContents() {
    if (!Enter())
        return false;
    Level level(limit_, depth_);
    for (;;) {
        BER_Header h;
        if (!ReadHeader(h))
            return false;
        if (h.cls == 0 && h.constructed == 0 && h.tag == 0) {
            if (h.indefinite != 0 || h.length != 0)
                return false;
            if (skipDepth != 0 || notify == nullptr)
                return true;
            return notify->EndOfContents() == 1;
        }
        if (!DecodeElement(h))
            return false;
    }
}

bool BER_Decoder::Skip(uint32_t n) {
    return Take(nullptr, n);
}

bool BER_Decoder::ReadOctets(char* dest, uint16_t n) {
    return Take(dest, n);
}

bool BER_Decoder::Take(char* dest, uint32_t n) {
    if (n > limit_ - count)
        return false;
    count += n;
    while (n > 0) {
        if (current == end)
            return false;
        // The run inside this chunk goes at once; the chunk's last byte is
        // left to Advance, which steps to the next chunk.
        uint32_t inChunk = static_cast<uint32_t>(current.chunk->data + IO_Buffer::kChunkSize - current.ptr);
        uint32_t k = n < inChunk ? n : inChunk - 1;
        if (dest != nullptr) {
            std::memcpy(dest, current.ptr, k);
            dest += k;
        }
        current.ptr += k;
        n -= k;
        if (n > 0) {
            if (dest != nullptr)
                *dest++ = *current.ptr;
            IO_Buffer::Advance(current);
            --n;
        }
    }
    return true;
}
