// Fuzz target for the serial packet layer's receive path: arbitrary bytes
// from the generator, cut into arbitrary blocks with time passing between the
// polls, while the layer is idle, awaits a reply, sends a page or receives
// one. Handlers acknowledge, poll again and start new work from inside the
// notifications. Nothing may crash, no row outside 0-28 may be reported or
// stored, the NAK count stays within its limit, and after a failure the layer
// is idle with its flags cleared.
//
// Input: byte 0 what the layer does first, byte 1 how handlers act, bytes
// 2-5 the seed of the cuts and pauses, then the received stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzcheck.h"
#include "platform/tick.h"
#include "tests/common/scriptedserial.h"
#include "ttx/zorvatprotocol.h"

namespace {

struct Notify : ZorvatProtocol::ZorvatNotify {
    ZorvatProtocol* layer = nullptr;
    uint8_t actions = 0;

    void CheckPage(const TTXPacketPage& page) {
        SeqPacketIterator it(&page);
        for (it.First(); it.IsValid(); it.Next()) Check(it.Row() >= 0 && it.Row() <= 28);
    }
    void PageReceived(TTXPacketPage& page) override {
        CheckPage(page);
        if (actions & 1) layer->SendAck();
        if (actions & 2) layer->StartReceive();
        layer->Poll();  // returns at once
    }
    void TextReceived(const char* text) override {
        Check(layer->State() == ZorvatProtocol::kIdle);
        if (actions & 1) layer->SendAck();
        if (actions & 4) layer->SendCommand(text);
        layer->Poll();
    }
    void Failed(int16_t code) override {
        Check(code == 12 || code == 1001 || code == 1002);
        Check(layer->State() == ZorvatProtocol::kIdle && !layer->Sending() && !layer->Receiving());
        Check(layer->NakCount() == 0);
        if (actions & 8) layer->StartReceive();
        layer->Poll();
    }
    void Warning(int16_t code) override {
        Check(code >= 2001 && code <= 2004);
        Check(layer->State() == ZorvatProtocol::kAwaiting || layer->State() == ZorvatProtocol::kIdle);
        Check(layer->NakCount() <= ZorvatProtocol::kNakLimit);
        layer->Poll();
    }
    void RowProgress(bool received, int16_t row) override { Check(row >= 0 && row <= 28); }
    void ReadyForNext() override {
        if (actions & 16) layer->SendCommand("NEXT");
    }
};

TTXPacketPage SamplePage() {
    TTXPacketPage page;
    uint8_t row[40];
    for (int i = 0; i < 40; ++i) row[i] = static_cast<uint8_t>(0x20 + i);
    page.SetPacket(row, 0);
    page.SetPacket(row, 1);
    page.SetPacket(row, 24);
    row[0] = 0x15;  // designation code 0
    page.SetPacket(row, 27);
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    plat::TestClock clock(0xFFFFF000u);  // the tick count wraps during the run
    ScriptedSerial port;
    Notify notify;
    ZorvatProtocol layer(notify);
    notify.layer = &layer;
    notify.actions = data[1];
    layer.Attach(port);
    TTXPacketPage page = SamplePage();
    switch (data[0] & 3) {
    case 1: layer.SendCommand("GROUP Main"); break;
    case 2: layer.SendPage(page); break;
    case 3: layer.StartReceive(); break;
    default: break;
    }
    uint32_t seed = static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 |
                    static_cast<uint32_t>(data[4]) << 16 | static_cast<uint32_t>(data[5]) << 24;
    size_t at = 6;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        size_t block = 1 + (seed >> 16) % 64;
        if (block > size - at) block = size - at;
        port.Feed(std::vector<uint8_t>(data + at, data + at + block));
        at += block;
        for (int i = 0; i < 4; ++i) layer.Poll();
        // Up to 9 s between blocks: both time-outs come into play.
        clock.Advance((seed >> 8) % 9000);
        layer.Poll();
        Check(layer.NakCount() <= ZorvatProtocol::kNakLimit);
        Check(layer.State() >= ZorvatProtocol::kIdle && layer.State() <= ZorvatProtocol::kInPacket);
        for (uint16_t row = 29; row < 32; ++row) Check(!layer.Page().HasPacket(row));
        notify.CheckPage(layer.Page());
    }
    return 0;
}
