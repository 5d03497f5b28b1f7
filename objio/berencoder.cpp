// BER encoder of output objects: the length pass and the write pass walk the
// parts with one walker, so that both make the same calls in the same
// order; the write pass checks its output against what was measured.
#include "objio/berencoder.h"

#include <cstring>

namespace {

// A sub-object nested deeper than this is a part that contains itself.
constexpr uint16_t kMaxSubObjectDepth = 64;
// Measured sizes stay far below 2^32 so that sums cannot wrap.
constexpr uint64_t kMaxSize = 0x7FFFFFFFu;

// Number of content bytes of a minimal two's-complement INTEGER.
uint32_t IntegerSize(int64_t v) {
    uint64_t u = v >= 0 ? static_cast<uint64_t>(v) : ~static_cast<uint64_t>(v);
    uint32_t n = 1;
    while (n < 8 && (u >> (8 * n)) != 0)
        ++n;
    if ((u >> (8 * (n - 1))) & 0x80)
        ++n;
    return n;
}

// The most bytes PutLength and PutInteger write.
constexpr uint32_t kMaxLengthBytes = 5;
constexpr uint32_t kMaxIntegerBytes = 10;

// Writes the length octet and contents of an INTEGER at o, unescaped; returns
// the place after them.
char* PutInteger(char* o, int64_t v) {
    uint32_t n = IntegerSize(v);
    uint64_t u = v >= 0 ? static_cast<uint64_t>(v) : ~static_cast<uint64_t>(v);
    *o++ = static_cast<char>(n);
    for (uint32_t i = n; i-- > 0;) {
        unsigned char b = i < 8 ? static_cast<unsigned char>(u >> (8 * i)) : 0;
        if (v < 0)
            b = static_cast<unsigned char>(~b);
        *o++ = static_cast<char>(b);
    }
    return o;
}

// Writes the length octets at o, unescaped; returns the place after them.
char* PutLength(char* o, uint32_t length) {
    uint32_t n = BerLengthSize(length);
    if (n == 1) {
        *o++ = static_cast<char>(length);
    } else {
        *o++ = static_cast<char>(0x80 + (n - 1));
        for (uint32_t i = n - 1; i-- > 0;)
            *o++ = static_cast<char>(length >> (8 * i));
    }
    return o;
}

// The bytes of the write pass on their way into the send buffer: gathered in
// a block and escaped into the buffer a block at a time, so that the escaping
// copies whole runs. Octets too long for the block go through on their own.
class Sink {
public:
    explicit Sink(IO_Buffer::Position p) : out_(p) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for k more bytes (k at most kBlock) at the returned place; Commit
    // then takes the place after what was written there.
    char* Reserve(uint32_t k) {
        if (static_cast<uint32_t>(block_ + kBlock - at_) < k)
            Flush();
        return at_;
    }
    void Commit(char* end) { at_ = end; }

    void Put(const char* data, uint32_t n) {
        if (n == 0)
            return;
        if (n > static_cast<uint32_t>(block_ + kBlock - at_)) {
            Flush();
            if (n >= kBlock) {
                out_ = SLIP_PutBytes(out_, data, n);
                flushed_ += n;
                return;
            }
        }
        std::memcpy(at_, data, n);
        at_ += n;
    }

    // Escapes what the block holds into the buffer; returns the position after it.
    IO_Buffer::Position Flush() {
        uint32_t n = static_cast<uint32_t>(at_ - block_);
        out_ = SLIP_PutBytes(out_, block_, n);
        flushed_ += n;
        at_ = block_;
        return out_;
    }

    // Bytes put so far, before escaping.
    uint32_t Written() const { return flushed_ + static_cast<uint32_t>(at_ - block_); }

private:
    static constexpr uint32_t kBlock = 512;

    char block_[kBlock];
    char* at_ = block_;
    uint32_t flushed_ = 0;
    IO_Buffer::Position out_;
};

// Reading state of one part in one pass.
struct PartState {
    IO_OutputPart& part;
    const IO_Layout* layout;
    uint16_t pos = 0;
    uint16_t end = 0;
    uint16_t index = 0;
    IO_Path path;

    explicit PartState(IO_OutputPart& p) : part(p), layout(p.layout), end(p.layout ? p.layout->Count() : 0) {}
    IO_PartId Id(uint16_t idx, uint16_t tag) const { return IO_PartId{idx, tag, &path}; }
};

// One pass over an object: measuring (W false) appends to lengths and returns
// sizes; writing (W true) puts bytes into the sink and checks them against the
// cursor.
template <bool W>
class Pass {
public:
    IO_Lengths* lengths = nullptr;
    IO_LengthCursor* cursor = nullptr;
    Sink* sink = nullptr;
    bool bad = false;

    struct Seq {
        uint32_t slot = 0;  // measuring: entry; writing: expected length
        uint32_t start = 0;
    };

    Seq Open() {
        Seq s;
        if constexpr (W) {
            s.slot = cursor->Take();
            char* o = sink->Reserve(1 + kMaxLengthBytes);
            *o++ = 0x30;
            sink->Commit(PutLength(o, s.slot));
            s.start = sink->Written();
        } else {
            s.slot = lengths->Count();
            if (!lengths->Append(0))
                bad = true;
        }
        return s;
    }

    // Returns the element's whole size (measuring) given its content size.
    uint64_t Close(const Seq& s, uint64_t contents) {
        if constexpr (W) {
            if (sink->Written() - s.start != s.slot)
                bad = true;
            return 0;
        } else {
            if (contents > kMaxSize || bad) {
                bad = true;
                return 0;
            }
            (*lengths)[static_cast<uint16_t>(s.slot)] = static_cast<uint32_t>(contents);
            return 1 + BerLengthSize(static_cast<uint32_t>(contents)) + contents;
        }
    }

    uint64_t Integer(int64_t v) {
        if constexpr (W) {
            char* o = sink->Reserve(1 + kMaxIntegerBytes);
            *o++ = 0x02;
            sink->Commit(PutInteger(o, v));
            return 0;
        } else {
            return 2 + IntegerSize(v);
        }
    }

    uint64_t Octets(const IO_Octets& o) {
        if constexpr (W) {
            char* h = sink->Reserve(1 + kMaxLengthBytes);
            *h++ = 0x04;
            sink->Commit(PutLength(h, o.length));
            sink->Put(o.data, o.length);
            return 0;
        } else {
            return 1 + BerLengthSize(o.length) + o.length;
        }
    }

    // The part SEQUENCEs of a body or sub-object; returns their total size.
    uint64_t Parts(IO_PartContainer<IO_OutputPart>& c) {
        if (++depth_ > kMaxSubObjectDepth)
            bad = true;
        uint64_t sum = 0;
        for (uint16_t i = 0; i < c.parts.Count() && !bad; ++i) {
            IO_OutputPart* p = c.parts[i];
            if (p == nullptr)
                continue;
            Seq s = Open();
            uint64_t size = Part(*p);
            sum += Close(s, size);
            if (sum > kMaxSize)
                bad = true;
        }
        --depth_;
        return sum;
    }

    uint64_t Part(IO_OutputPart& p) {
        PartState st(p);
        p.Begin();
        uint64_t sum = 0;
        while (st.pos < st.end && !bad)
            sum += Element(st);
        p.End();
        return sum;
    }

private:
    uint64_t Element(PartState& st) {
        const IO_PartSpec e = (*st.layout)[st.pos++];
        IO_PartId id = st.Id(st.index, e.tag);
        IO_OutputPart& p = st.part;
        switch (static_cast<IO_PartKind>(e.kind)) {
        case IO_PartKind::Char: ++st.index; return Integer(static_cast<int8_t>(p.GetChar(id)));
        case IO_PartKind::UChar: ++st.index; return Integer(p.GetUChar(id));
        case IO_PartKind::SChar: ++st.index; return Integer(p.GetSChar(id));
        case IO_PartKind::Short: ++st.index; return Integer(p.GetShort(id));
        case IO_PartKind::UShort: ++st.index; return Integer(p.GetUShort(id));
        case IO_PartKind::Int: ++st.index; return Integer(p.GetInt(id));
        case IO_PartKind::UInt: ++st.index; return Integer(p.GetUInt(id));
        case IO_PartKind::Long: ++st.index; return Integer(p.GetLong(id));
        case IO_PartKind::ULong: ++st.index; return Integer(p.GetULong(id));
        case IO_PartKind::Octets: {
            IO_Octets o = p.GetOctets(id);
            ++st.index;
            if (o.data == nullptr)
                o.length = 0;
            return Octets(o);
        }
        case IO_PartKind::GroupBegin: {
            Seq s = Open();
            st.path.Append(static_cast<int16_t>(st.index));
            st.index = 0;
            uint64_t sum = 0;
            // A group without its end closes at the layout's end.
            while (st.pos < st.end && (*st.layout)[st.pos].kind != static_cast<uint16_t>(IO_PartKind::GroupEnd) &&
                   !bad)
                sum += Element(st);
            if (st.pos < st.end)
                ++st.pos;
            st.index = static_cast<uint16_t>(st.path.PopBack() + 1);
            return Close(s, sum);
        }
        case IO_PartKind::Repeat: {
            p.BeginRepeat(id);
            Seq s = Open();
            st.path.Append(static_cast<int16_t>(st.index));
            st.index = 0;
            const uint16_t first = st.pos;
            uint64_t sum = 0;
            while (!bad && p.HasNext(st.Id(st.index, e.tag))) {
                uint16_t i = st.index;
                if (first < st.end)  // a repeat with no element repeats nothing
                    sum += Element(st);
                if (sum > kMaxSize)
                    bad = true;
                st.index = static_cast<uint16_t>(i + 1);
                p.NextRepeat(st.Id(i, e.tag));
                st.pos = first;
            }
            st.pos = IO_SkipElement(*st.layout, first, true);
            st.index = static_cast<uint16_t>(st.path.PopBack() + 1);
            return Close(s, sum);
        }
        case IO_PartKind::SubObject: {
            Seq s = Open();
            IO_PartContainer<IO_OutputPart>* c = p.GetSubObject(id);
            ++st.index;
            uint64_t sum = c != nullptr ? Parts(*c) : 0;
            return Close(s, sum);
        }
        default:  // a stray group end, or an unknown kind: nothing
            return 0;
        }
    }

    uint16_t depth_ = 0;
};

// Runs write(pass) with a write pass over the cursor into the send buffer at
// p; returns the position after what it wrote. The cursor turns bad when the
// pass does; `written`, when given, receives the number of BER bytes.
template <class Write>
IO_Buffer::Position WritePass(IO_LengthCursor* cursor, IO_Buffer::Position p, uint32_t* written, Write write) {
    Sink sink(p);
    Pass<true> w;
    w.cursor = cursor;
    w.sink = &sink;
    write(w);
    if (w.bad)
        cursor->bad = true;
    IO_Buffer::Position end = sink.Flush();
    if (written != nullptr)
        *written = sink.Written();
    return end;
}

}  // namespace

bool IO_Lengths::AppendMore(uint32_t length) {
    if (count_ >= kMax || !more_.Append(length))
        return false;
    ++count_;
    return true;
}

void IO_Lengths::Clear() {
    count_ = 0;
    more_.Clear();
}

uint32_t IO_LengthCursor::Take() {
    if (lengths == nullptr || next >= lengths->Count()) {
        bad = true;
        return 0;
    }
    return (*lengths)[next++];
}

uint32_t BerLengthSize(uint32_t length) {
    if (length < 128)
        return 1;
    uint32_t n = 1;
    while (n < 4 && (length >> (8 * n)) != 0)
        ++n;
    return 1 + n;
}

uint32_t BerTagSize(uint32_t tag) {
    if (tag < 31)
        return 1;
    uint32_t n = 1;
    while (n < 5 && (tag >> (7 * n)) != 0)
        ++n;
    return 1 + n;
}

IO_Buffer::Position BER_WriteLength(IO_Buffer::Position p, uint32_t length) {
    char b[kMaxLengthBytes];
    return SLIP_PutBytes(p, b, static_cast<uint32_t>(PutLength(b, length) - b));
}

IO_Buffer::Position BER_WriteUnsigned(IO_Buffer::Position p, uint16_t value) {
    char b[kMaxIntegerBytes];
    return SLIP_PutBytes(p, b, static_cast<uint32_t>(PutInteger(b, value) - b));
}

uint32_t IO_PartLength(IO_OutputPart& part, IO_Lengths& lengths) {
    Pass<false> m;
    m.lengths = &lengths;
    uint64_t n = m.Part(part);
    return m.bad || n > kMaxSize ? 0 : static_cast<uint32_t>(n);
}

uint32_t IO_ObjectLength(IO_OutputObject& object, IO_Lengths& lengths) {
    lengths.Clear();
    Pass<false> m;
    m.lengths = &lengths;
    Pass<false>::Seq obj = m.Open();
    Pass<false>::Seq body = m.Open();
    uint64_t b = m.Parts(object);
    uint64_t bodySize = m.Close(body, b);
    // flag 02 01 01, type number 02 n ..., body
    uint64_t o = 3 + 2 + IntegerSize(object.type) + bodySize;
    uint64_t total = m.Close(obj, o);
    if (m.bad)
        return 0;
    return static_cast<uint32_t>(total);
}

IO_Buffer::Position IO_WriteParts(IO_PartContainer<IO_OutputPart>& container, IO_LengthCursor* cursor,
                                  IO_Buffer::Position p, uint32_t* written) {
    return WritePass(cursor, p, written, [&](Pass<true>& w) { w.Parts(container); });
}

IO_Buffer::Position IO_WriteObject(IO_OutputObject& object, IO_LengthCursor* cursor, IO_Buffer::Position p,
                                   uint32_t* written) {
    return WritePass(cursor, p, written, [&](Pass<true>& w) {
        Pass<true>::Seq obj = w.Open();
        w.Integer(object.type);
        w.Integer(1);
        Pass<true>::Seq body = w.Open();
        w.Parts(object);
        w.Close(body, 0);
        w.Close(obj, 0);
    });
}

namespace {

bool Append(IO_Buffer& buffer, IO_OutputObject& object, bool frame) {
    IO_Buffer::Position mark = buffer.End();
    IO_Lengths lengths;
    uint32_t total = IO_ObjectLength(object, lengths);
    if (total == 0)
        return false;
    IO_Buffer::Position p = mark;
    if (frame)
        p = SLIP_PutRaw(p, static_cast<char>(SLIP_END));
    IO_LengthCursor cursor(&lengths);
    uint32_t written = 0;
    p = IO_WriteObject(object, &cursor, p, &written);
    if (frame)
        p = SLIP_PutRaw(p, static_cast<char>(SLIP_END));
    if (cursor.bad || cursor.next != lengths.Count() || written != total || buffer.Failed()) {
        buffer.Truncate(mark);
        return false;
    }
    return true;
}

}  // namespace

bool IO_AppendObject(IO_Buffer& buffer, IO_OutputObject& object) {
    return Append(buffer, object, false);
}

bool IO_AppendFrame(IO_Buffer& buffer, IO_OutputObject& object) {
    return Append(buffer, object, true);
}
