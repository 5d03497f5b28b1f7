// SLIP framing and the chunked buffer: escaping, frame recognition over split
// blocks, the frame bound, and chunk growth at the 4096-byte boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "berbuilder.h"
#include "objio/slip.h"

namespace {

using objio_test::Bytes;
using objio_test::Frame;

Bytes Contents(IO_Buffer& b, IO_Buffer::Position from, IO_Buffer::Position to) {
    Bytes out;
    for (IO_Buffer::Position p = from; p != to; IO_Buffer::Advance(p))
        out.push_back(static_cast<unsigned char>(*p.ptr));
    return out;
}

// Records frame events and the bytes of every completed frame, the way the
// transport does: FrameStart clears the buffer and restarts the output.
struct Recorder : SLIP_DecoderNotify {
    IO_Buffer buf;
    SLIP_Decoder dec;
    std::string trace;
    std::vector<Bytes> frames;
    uint16_t overflowAnswer = 0;

    Recorder() : dec(this, buf.Begin()) {}
    void FrameStart() override {
        trace += "S";
        dec.output = buf.Clear();
    }
    void FrameEnd() override {
        trace += "E";
        frames.push_back(Contents(buf, buf.Begin(), dec.output));
    }
    uint16_t Overflow() override {
        trace += "O";
        return overflowAnswer;
    }
    void Put(const Bytes& b) {
        dec.Put(reinterpret_cast<const char*>(b.data()), reinterpret_cast<const char*>(b.data() + b.size()));
    }
};

TEST(Slip, PutByteEscapesOnlyEndAndEscape) {
    IO_Buffer b;
    IO_Buffer::Position p = b.End();
    for (unsigned char c : {0x00, 0xC0, 0xDB, 0xDC, 0xDD})
        p = SLIP_PutByte(p, static_cast<char>(c));
    EXPECT_EQ(Contents(b, b.Begin(), b.End()), (Bytes{0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD}));
}

TEST(Slip, PutBytesWritesWhatPutByteWrites) {
    // Escapes first, last and side by side, runs around them, and every start
    // just before a chunk's end, so that runs and escape pairs straddle it.
    Bytes mixed;
    for (int i = 0; i < 600; ++i)
        mixed.push_back(static_cast<unsigned char>(i * 7));
    const std::vector<Bytes> payloads = {
        {},
        {'a', 'b', 'c'},
        {0xC0},
        {0xDB},
        {0xC0, 'a'},
        {'a', 0xDB},
        {0xC0, 0xC0, 0xDB, 0xDB, 0xC0, 0xDB, 0xC0},
        {'x', 'x', 'x', 0xC0, 'y', 'y', 0xDB, 'z', 0xDC, 0xDD},
        mixed,
    };
    for (size_t k = 0; k < payloads.size(); ++k) {
        for (uint32_t before : {0u, 4093u, 4094u, 4095u, 4096u}) {
            IO_Buffer runs, single;
            IO_Buffer::Position r = runs.End(), s = single.End();
            for (uint32_t i = 0; i < before; ++i) {
                r = SLIP_PutRaw(r, 'p');
                s = SLIP_PutRaw(s, 'p');
            }
            const Bytes& data = payloads[k];
            r = SLIP_PutBytes(r, reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()));
            for (unsigned char c : data)
                s = SLIP_PutByte(s, static_cast<char>(c));
            EXPECT_TRUE(r == runs.End()) << k << " after " << before;
            EXPECT_EQ(Contents(runs, runs.Begin(), runs.End()), Contents(single, single.Begin(), single.End()))
                << k << " after " << before;
        }
    }
}

TEST(Slip, DecoderFrameTable) {
    struct Case {
        const char* name;
        Bytes in;
        const char* trace;
        std::vector<Bytes> frames;
    };
    const Case cases[] = {
        {"noise before the first frame", {0x41, 0xC0, 0x30, 0x00, 0xC0}, "SES", {{0x30, 0x00}}},
        {"repeated ends raise nothing", {0xC0, 0xC0, 0xC0, 0x30, 0x00, 0xC0}, "SES", {{0x30, 0x00}}},
        {"bad escape drops the byte", {0xC0, 0xDB, 0x41, 0xC0}, "S", {}},
        {"double escape stays open", {0xC0, 0xDB, 0xDB, 0xDC, 0xC0}, "SES", {{0xC0}}},
        {"unfinished escape forgotten", {0xC0, 0x30, 0xDB, 0xC0}, "SES", {{0x30}}},
        {"both escapes", {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, "SES", {{0xC0, 0xDB}}},
        {"two frames", {0xC0, 0x01, 0xC0, 0x02, 0x03, 0xC0}, "SESES", {{0x01}, {0x02, 0x03}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.Put(c.in);
        EXPECT_EQ(r.trace, c.trace) << c.name;
        EXPECT_EQ(r.frames, c.frames) << c.name;
    }
}

TEST(Slip, EscapeSplitAcrossBlocks) {
    Recorder r;
    r.Put({0xC0, 0x10, 0xDB});
    r.Put({0xDC, 0x20, 0xC0});
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], (Bytes{0x10, 0xC0, 0x20}));
}

TEST(Slip, ResetInsideFrameEndHuntsForTheNextStart) {
    // A receiver that ends its connection on every frame: the C0 that closed
    // the frame starts nothing, and bytes up to the next C0 are dropped.
    struct Stopper : Recorder {
        void FrameEnd() override {
            Recorder::FrameEnd();
            dec.Reset();
        }
    } r;
    r.Put({0xC0, 0x01, 0xC0, 0x02, 0xC0, 0x03, 0xC0});
    EXPECT_EQ(r.trace, "SESE");
    EXPECT_EQ(r.frames, (std::vector<Bytes>{{0x01}, {0x03}}));
    EXPECT_EQ(r.dec.state, 0);
}

TEST(Slip, MaximumDropsOverlongFrameUntilNextEnd) {
    Recorder r;
    r.dec.SetMaximum(3);
    r.Put({0xC0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.trace, "SO");
    // Hunting now: the rest of the frame is dropped, the next C0 starts anew.
    r.Put({7, 0xC0, 8, 9, 0xC0});
    EXPECT_EQ(r.trace, "SOSES");
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], (Bytes{8, 9}));
    // A frame of exactly the maximum passes.
    r.Put({1, 2, 3, 0xC0});
    EXPECT_EQ(r.frames.back(), (Bytes{1, 2, 3}));
}

TEST(Slip, OverflowAnsweredKeepStoresOn) {
    Recorder r;
    r.overflowAnswer = 1;
    r.dec.SetMaximum(2);
    r.Put({0xC0, 1, 2, 3, 0xC0});
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], (Bytes{1, 2, 3}));
}

TEST(Slip, BoundedDecoderKeepsMemoryFlatAgainstEndlessFrame) {
    Recorder r;
    r.dec.SetMaximum(SLIP_MAX_FRAME);
    std::vector<char> block(64 * 1024, 0x55);
    block[0] = static_cast<char>(0xC0);
    r.dec.Put(block.data(), block.data() + block.size());
    block[0] = 0x55;
    for (int i = 0; i < 80; ++i)  // 5 MiB without an end
        r.dec.Put(block.data(), block.data() + block.size());
    EXPECT_LE(r.buf.ChunkCount(), SLIP_MAX_FRAME / 4096 + 1);
    EXPECT_EQ(r.dec.state, 0);
}

TEST(Slip, FrameWithoutMemoryIsDropped) {
    Recorder r;
    r.buf.SetChunkLimit(2);
    Bytes big(10000, 0x41);
    big.insert(big.begin(), 0xC0);
    big.push_back(0xC0);
    r.Put(big);
    EXPECT_EQ(r.trace, "SS");  // no FrameEnd; its closing C0 starts the next frame
    r.Put({0xC0, 0x01, 0x02, 0xC0});
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], (Bytes{0x01, 0x02}));
}

TEST(Slip, FramesAroundTheChunkSizeInAnyBlocks) {
    // Frames that end, or hold an escape, at the receive buffer's chunk
    // boundary and at their last byte, delivered whole, in odd blocks and byte
    // by byte; with a maximum of one chunk the longer ones are dropped.
    std::vector<Bytes> frames;
    for (uint32_t n : {4095u, 4096u, 4097u, 8193u}) {
        Bytes plain(n);
        for (uint32_t i = 0; i < n; ++i)
            plain[i] = static_cast<unsigned char>('a' + i % 26);
        frames.push_back(plain);
        Bytes escaped = plain;
        for (uint32_t i : {4094u, 4095u, 4096u, n - 1})
            if (i < n)
                escaped[i] = i % 2 != 0 ? 0xC0 : 0xDB;
        frames.push_back(escaped);
    }
    // The frames share their marks: each one's end mark starts the next.
    Bytes wire = {0xC0};
    for (const Bytes& f : frames) {
        Bytes framed = Frame(f);
        wire.insert(wire.end(), framed.begin() + 1, framed.end());
    }
    for (uint32_t maximum : {0u, 4096u}) {
        std::vector<Bytes> kept;
        for (const Bytes& f : frames)
            if (maximum == 0 || f.size() <= maximum)
                kept.push_back(f);
        for (size_t block : {wire.size(), size_t{4096}, size_t{1000}, size_t{7}, size_t{1}}) {
            Recorder r;
            r.dec.SetMaximum(maximum);
            for (size_t at = 0; at < wire.size(); at += block)
                r.Put(Bytes(wire.begin() + at, wire.begin() + std::min(at + block, wire.size())));
            EXPECT_EQ(r.frames, kept) << "maximum " << maximum << ", blocks of " << block;
        }
    }
}

TEST(LargeBuffer, ChunkBoundaryAndClear) {
    IO_Buffer b;
    IO_Buffer::Position p = b.End();
    for (int i = 0; i < 4096; ++i)
        p = SLIP_PutByte(p, static_cast<char>(i & 0x7F));
    EXPECT_EQ(b.ChunkCount(), 2u);
    EXPECT_EQ(b.End().ptr, b.Begin().chunk->next->data);
    EXPECT_EQ(b.Size(), 4096u);
    EXPECT_EQ(IO_Buffer::Distance(b.Begin(), p), 4096u);
    b.Clear();
    EXPECT_EQ(b.ChunkCount(), 1u);
    EXPECT_EQ(b.Size(), 0u);
}

TEST(LargeBuffer, TruncateTakesDataBackAcrossChunks) {
    IO_Buffer b;
    IO_Buffer::Position p = b.End();
    for (int i = 0; i < 100; ++i)
        p = SLIP_PutByte(p, 'a');
    IO_Buffer::Position mark = b.End();
    for (int i = 0; i < 9000; ++i)
        p = SLIP_PutByte(p, 'b');
    EXPECT_EQ(b.ChunkCount(), 3u);
    b.Truncate(mark);
    EXPECT_EQ(b.ChunkCount(), 1u);
    EXPECT_EQ(b.Size(), 100u);
    p = SLIP_PutByte(b.End(), 'c');
    EXPECT_EQ(b.Size(), 101u);
}

}  // namespace
