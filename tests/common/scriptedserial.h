// A serial port in memory: bytes fed by the test wait in its receive queue,
// everything written is kept for comparison. For the packet layer's unit
// tests and fuzz target, where the exact bytes and their order matter.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "objio/serial.h"

class ScriptedSerial : public Serial {
public:
    std::deque<uint8_t> input;
    std::vector<uint8_t> output;
    int inputFlushes = 0;
    int outputFlushes = 0;
    // How many more bytes the port takes (a line whose far end has gone takes
    // none); -1 for no end.
    int32_t writable = -1;

    void Feed(const std::vector<uint8_t>& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> o;
        o.swap(output);
        return o;
    }

    int16_t ReadChar() override {
        if (input.empty()) return -1;
        uint8_t b = input.front();
        input.pop_front();
        return b;
    }
    uint16_t Read(char* buffer, uint16_t size) override {
        if (size == 0) return 0;
        uint16_t n = 0;
        while (n + 1 < size && !input.empty()) {
            buffer[n++] = static_cast<char>(input.front());
            input.pop_front();
        }
        buffer[n] = '\0';
        return n;
    }
    bool WriteChar(uint8_t byte) override { return Accept(reinterpret_cast<const char*>(&byte), 1) == 1; }
    uint16_t Write(const char* buffer, uint16_t length) override { return Accept(buffer, length); }
    int16_t Status() override { return 0; }
    int32_t InputCount() override { return static_cast<int32_t>(input.size()); }
    int32_t OutputCount() override { return 0; }
    int32_t OutputFree() override { return 2048; }
    bool OutputEmpty() override { return true; }
    void FlushInput() override {
        input.clear();
        ++inputFlushes;
    }
    void FlushOutput() override { ++outputFlushes; }
    int16_t Configure(int32_t, char, int16_t, int16_t) override { return 0; }
    void GetConfig(int32_t& baud, char& parity, int16_t& dataBits, int16_t& stopBits) override {
        baud = 9600;
        parity = 'N';
        dataBits = 8;
        stopBits = 1;
    }

private:
    // Keeps what the port takes of the bytes; how many it took.
    uint16_t Accept(const char* buffer, uint16_t length) {
        if (writable >= 0 && length > writable) length = static_cast<uint16_t>(writable);
        if (writable >= 0) writable -= length;
        output.insert(output.end(), buffer, buffer + length);
        return length;
    }
};
