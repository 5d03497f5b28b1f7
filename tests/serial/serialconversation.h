// The packet layer and the test generator's serial link in one thread over a
// real pseudo-terminal, on the test clock: the fixture polls both, waits on
// the line between passes, lets time pass only when the line is quiet, and
// records every notification of the layer as one line.
#pragma once

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objio/serialgreenleaf.h"
#include "platform/tick.h"
#include "tests/common/zorvattrace.h"
#include "tools/testgen/seriallink.h"
#include "ttx/zorvatprotocol.h"

namespace serialconversation {

using Lines = std::vector<std::string>;

// The port as the layer sees it, counting what passes, so that the fixture
// knows when every byte on the line has been taken by its reader.
class CountingSerial : public Serial {
public:
    explicit CountingSerial(SerialGreenLeaf& port) : port_(port) {}

    uint64_t consumed = 0;  // read, or flushed unread
    uint64_t written = 0;

    int16_t ReadChar() override {
        int16_t c = port_.ReadChar();
        if (c >= 0) ++consumed;
        return c;
    }
    uint16_t Read(char* buffer, uint16_t size) override {
        uint16_t n = port_.Read(buffer, size);
        consumed += n;
        return n;
    }
    bool WriteChar(uint8_t byte) override {
        bool ok = port_.WriteChar(byte);
        written += ok ? 1 : 0;
        return ok;
    }
    uint16_t Write(const char* buffer, uint16_t length) override {
        uint16_t n = port_.Write(buffer, length);
        written += n;
        return n;
    }
    int16_t Status() override { return port_.Status(); }
    int32_t InputCount() override { return port_.InputCount(); }
    int32_t OutputCount() override { return port_.OutputCount(); }
    int32_t OutputFree() override { return port_.OutputFree(); }
    bool OutputEmpty() override { return port_.OutputEmpty(); }
    void FlushInput() override {
        consumed += static_cast<uint64_t>(port_.InputCount());
        port_.FlushInput();
    }
    void FlushOutput() override { port_.FlushOutput(); }
    int16_t Configure(int32_t baud, char parity, int16_t dataBits, int16_t stopBits) override {
        return port_.Configure(baud, parity, dataBits, stopBits);
    }
    void GetConfig(int32_t& baud, char& parity, int16_t& dataBits, int16_t& stopBits) override {
        port_.GetConfig(baud, parity, dataBits, stopBits);
    }

private:
    SerialGreenLeaf& port_;
};

class SerialConversation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(generator.Open());
        ASSERT_EQ(port.OpenDevice(generator.DevicePath().c_str(), 4096, 2048), kSerialOk);
        layer.Attach(line);
    }

    // Every byte written has been read on the other side, and the generator
    // has nothing more to write now.
    bool Quiet() {
        return generator.BytesWritten() == line.consumed && line.written == generator.BytesRead() &&
               !port.WantsWrite();
    }

    // Polls both ends until done() holds. Between passes it waits on the
    // line; when the line is quiet and the generator has a piece waiting for
    // its pause, the clock moves on to it (a slow line, in no real time).
    bool Pump(const std::function<bool()>& done, int passes = 3000) {
        for (int i = 0; i < passes; ++i) {
            layer.Poll();
            generator.Poll();
            if (done()) return true;
            int32_t timed = generator.NextTimeout();
            if (Quiet() && timed > 0) {
                clock.Advance(static_cast<uint32_t>(timed));
                continue;
            }
            if (Quiet() && generator.OutputDone()) continue;
            std::vector<pollfd> fds;
            for (const auto& w : generator.Waits())
                fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
            if (port.Handle() >= 0)
                fds.push_back(pollfd{port.Handle(),
                                     static_cast<short>(POLLIN | (port.WantsWrite() ? POLLOUT : 0)), 0});
            ::poll(fds.data(), fds.size(), 5);
        }
        return done();
    }

    // Runs until the line is quiet and the generator has nothing left to send.
    void Settle() {
        ASSERT_TRUE(Pump([&] { return Quiet() && generator.OutputDone() && port.InputCount() == 0; }));
        // A last pass for what the final bytes set off.
        layer.Poll();
        generator.Poll();
    }

    // Lets ms pass on the clock, then polls until quiet.
    void Wait(uint32_t ms) {
        clock.Advance(ms);
        Settle();
    }

    plat::TestClock clock{100000};
    testgen::SerialLink generator;
    SerialGreenLeaf port;
    CountingSerial line{port};
    ZorvatTrace trace;
    ZorvatProtocol layer{trace};
};

}  // namespace serialconversation
