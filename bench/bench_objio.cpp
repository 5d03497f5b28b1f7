// Throughput of the object wire path: encoding objects as BER into SLIP frames
// and deframing and decoding them back through the object generator, for a page
// set of 100 pages of 26 rows and for 10,000 short text commands.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "objio/berdecoder.h"
#include "objio/berencoder.h"
#include "objio/objectgenerator.h"
#include "objio/slip.h"
#include "tests/common/heldcollector.h"

namespace {

using K = IO_PartKind;

// A page set is 100 pages of 26 rows of 40 bytes, so 2,600 rows and 104,000 row bytes in each
// frame before escaping.
constexpr int kPages = 100;
constexpr int kRows = 26;
constexpr int kRowBytes = 40;
constexpr int kCommands = 10000;

// Tags 1 to 6 in order: tag 2 repeats a group opened and closed by tag 3, and each group holds a
// subcode (4) and a repeat (5) of octet rows (6).
IO_Layout PageSetLayout() {
    IO_Layout l;
    IO_AddSpec(l, K::UShort, 1);  // page number
    IO_AddSpec(l, K::Repeat, 2);  // pages
    IO_AddSpec(l, K::GroupBegin, 3);
    IO_AddSpec(l, K::UShort, 4);  // subcode
    IO_AddSpec(l, K::Repeat, 5);  // rows
    IO_AddSpec(l, K::Octets, 6);
    IO_AddSpec(l, K::GroupEnd, 3);
    return l;
}

IO_Layout TextLayout() {
    IO_Layout l;
    IO_AddSpec(l, K::Octets, 1);
    return l;
}

// Kept at namespace scope because every part holds a pointer to its layout, so the layouts must
// outlive all parts and sinks.
const IO_Layout g_pageSet = PageSetLayout();
const IO_Layout g_text = TextLayout();

// 100 pages of 26 rows of 40 bytes, teletext-like (parity bytes above 0x7F
// included, so that some bytes need escaping).
class PageSetOut : public IO_OutputPart, public IO_OutputObject {
public:
    // Object type 16; the generator's page sink registers the same number. Row i byte j is (i*31 +
    // j*7) & 0xFF: for i=5, j=3 that is 176 (0xB0).
    PageSetOut() : IO_OutputPart(&g_pageSet), IO_OutputObject(16) {
        AddPart(this);
        rows.resize(kPages * kRows);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].resize(kRowBytes);
            for (int j = 0; j < kRowBytes; ++j)
                rows[i][j] = static_cast<char>((i * 31 + j * 7) & 0xFF);
        }
    }
    // Tag 1 always reports page number 0x100; every other UShort tag gets the part's index.
    uint16_t GetUShort(const IO_PartId& id) override { return id.tag == 1 ? 0x100 : static_cast<uint16_t>(id.index); }
    // The bool result becomes 0 or 1: tag 2 continues while index < 100, and any other repeat tag
    // continues while index < 26.
    uint16_t HasNext(const IO_PartId& id) override { return id.tag == 2 ? id.index < kPages : id.index < kRows; }
    IO_Octets GetOctets(const IO_PartId& id) override {
        // Takes the second path entry as the page index: page 3, row 4 gives rows[3*26 + 4] =
        // rows[82]. The returned octets point into `rows`, which must stay unchanged while
        // encoding.
        const std::string& r = rows[(*id.path)[1] * kRows + id.index];
        return IO_Octets{r.data(), static_cast<uint16_t>(r.size())};
    }

    std::vector<std::string> rows;
};

class TextOut : public IO_OutputPart, public IO_OutputObject {
public:
    TextOut() : IO_OutputPart(&g_text), IO_OutputObject(14) { AddPart(this); }
    // Points into `text`, so `text` may only change between appended frames.
    IO_Octets GetOctets(const IO_PartId&) override { return IO_Octets{text.data(), static_cast<uint16_t>(text.size())}; }
    std::string text;
};

struct Received : IO_InputObject {
    std::vector<std::string> rows;
    size_t bytes = 0;
};

// Collects rows (or the text) into a received object.
class Sink : public HeldCollector<Received>, public IO_PartCollector {
public:
    // Type and layout must match the output object's, or the generator has no sink for the frame;
    // every octet part arrives as one more row.
    Sink(uint16_t type, const IO_Layout* l) : HeldCollector(type), IO_PartCollector(l) { AddPart(this); }
    void SetOctets(const IO_PartId&, const char* d, uint16_t n) override {
        held->rows.emplace_back(d, n);
        held->bytes += n;
    }
};

struct Gen : IO_ObjectGenerator {
    Sink pages{16, &g_pageSet};
    Sink text{14, &g_text};
    Gen() {
        Register(pages);
        Register(text);
    }
};

// Deframes and decodes every frame, as the transport's receive side does.
struct Receiver : SLIP_DecoderNotify {
    // `buf` is declared before `dec` because `dec` is initialised from `buf.Begin()`.
    IO_Buffer buf;
    SLIP_Decoder dec{this, buf.Begin()};
    Gen gen;
    size_t objects = 0;
    size_t payload = 0;

    Receiver() { dec.SetMaximum(SLIP_MAX_FRAME); }
    // Each frame starts writing at the buffer's start again.
    void FrameStart() override { dec.output = buf.Clear(); }
    // A frame that fails to decode, or that has no collector, is dropped and not counted. The
    // benchmarks then see too few objects and report "decode failed".
    void FrameEnd() override {
        gen.Reset();
        BER_Decoder d;
        d.Start(&gen, buf.Begin(), dec.output);
        if (!d.DecodeObject() || gen.CurrentCollector() == nullptr)
            return;
        // The object taken from the collector is owned here and deleted after its bytes are added.
        IO_InputObject* o = gen.CurrentCollector()->TakeObject();
        payload += static_cast<Received*>(o)->bytes;
        ++objects;
        delete o;
    }
};

// The i-th of the short text commands.
std::string Command(int i) { return "SET Main.Output.Level" + std::to_string(i % 50) + "=" + std::to_string(i); }

// Copies the buffer position by position into one contiguous block, so `Put` can take a plain
// pointer range.
std::vector<char> Flatten(IO_Buffer& b) {
    std::vector<char> out;
    out.reserve(b.Size());
    for (IO_Buffer::Position p = b.Begin(); p != b.End(); IO_Buffer::Advance(p))
        out.push_back(*p.ptr);
    return out;
}

void BM_EncodePageSet(benchmark::State& state) {
    PageSetOut set;
    IO_Buffer buf;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Clearing first makes `Size` one frame, escapes included.
        buf.Clear();
        if (!IO_AppendFrame(buf, set))
            state.SkipWithError("encode failed");
        bytes += buf.Size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodePageSet);

void BM_DecodePageSet(benchmark::State& state) {
    PageSetOut set;
    IO_Buffer out;
    IO_AppendFrame(out, set);
    std::vector<char> wire = Flatten(out);
    Receiver r;
    for (auto _ : state) {
        // Each pass feeds exactly one whole frame, so `objects` must end equal to the iteration
        // count.
        r.dec.Put(wire.data(), wire.data() + wire.size());
        benchmark::DoNotOptimize(r.payload);
    }
    if (r.objects != static_cast<size_t>(state.iterations()))
        state.SkipWithError("decode failed");
    state.SetBytesProcessed(static_cast<int64_t>(wire.size()) * state.iterations());
}
BENCHMARK(BM_DecodePageSet);

void BM_EncodeCommands(benchmark::State& state) {
    TextOut cmd;
    IO_Buffer buf;
    int64_t bytes = 0;
    for (auto _ : state) {
        buf.Clear();
        // All 10,000 frames go into one buffer, back to back.
        for (int i = 0; i < kCommands; ++i) {
            cmd.text = Command(i);
            IO_AppendFrame(buf, cmd);
        }
        bytes += buf.Size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeCommands);

// Command 123, for example, is "SET Main.Output.Level23=123".
void BM_DecodeCommands(benchmark::State& state) {
    TextOut cmd;
    IO_Buffer out;
    for (int i = 0; i < kCommands; ++i) {
        cmd.text = Command(i);
        IO_AppendFrame(out, cmd);
    }
    std::vector<char> wire = Flatten(out);
    Receiver r;
    for (auto _ : state) {
        // Blocks of at most 4096 bytes, as the socket delivers them.
        for (size_t at = 0; at < wire.size(); at += 4096)
            r.dec.Put(wire.data() + at, wire.data() + std::min(wire.size(), at + 4096));
        benchmark::DoNotOptimize(r.payload);
    }
    if (r.objects != static_cast<size_t>(kCommands) * state.iterations())
        state.SkipWithError("decode failed");
    state.SetBytesProcessed(static_cast<int64_t>(wire.size()) * state.iterations());
}
BENCHMARK(BM_DecodeCommands);

// A peer's frame that runs on past the bound in large blocks, with a receiver
// that keeps storing: the cost must stay linear in the bytes received.
void BM_DeframePastTheBound(benchmark::State& state) {
    struct Keep : SLIP_DecoderNotify {
        IO_Buffer buf;
        SLIP_Decoder dec{this, buf.Begin()};
        void FrameStart() override { dec.output = buf.Clear(); }
        uint16_t Overflow() override { return 1; }
    };
    // The frame runs on past the 1 MiB bound. 30,000-byte blocks are sent until at least 2 MiB has
    // gone: 70 blocks, 2,100,000 bytes.
    const uint32_t bound = 1u << 20;
    std::vector<char> block(30000, 0x55);
    // A single END byte opens the frame that the blocks then extend.
    const char start = static_cast<char>(SLIP_END);
    int64_t bytes = 0;
    for (auto _ : state) {
        // A fresh receiver each pass, so every run starts with an empty buffer.
        Keep k;
        k.dec.SetMaximum(bound);
        k.dec.Put(&start, &start + 1);
        for (uint32_t sent = 0; sent < 2 * bound; sent += static_cast<uint32_t>(block.size()))
            k.dec.Put(block.data(), block.data() + block.size());
        // The decoder's own count is the byte total reported, not the bytes sent.
        bytes += k.dec.count;
        benchmark::DoNotOptimize(k.dec.count);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DeframePastTheBound);

}  // namespace

BENCHMARK_MAIN();
