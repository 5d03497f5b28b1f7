// The serial port interface: non-blocking character and block I/O, queue
// counts, flushes, line settings and the serial error codes with their texts.
// The packet layer of the serial generator client works only through Serial;
// SerialGreenLeaf (serialgreenleaf.h) implements it on a terminal device.
#pragma once

#include <cstdint>

class SerialLineStatus;

// Serial error codes, as Serial::Status, Serial::Configure and the opening
// of a port report them.
constexpr int16_t kSerialOk = 0;
constexpr int16_t kSerialLineError = 1;
constexpr int16_t kSerialBreakError = 2;
constexpr int16_t kSerialOpenFailed = 3;
constexpr int16_t kSerialCloseFailed = 4;
constexpr int16_t kSerialFlowControlFailed = 5;
constexpr int16_t kSerialReadOnlyLine = 6;
constexpr int16_t kSerialInternalError = 7;
constexpr int16_t kSerialSystemCallFailed = 8;
constexpr int16_t kSerialWriteError = 9;
constexpr int16_t kSerialReadError = 10;
constexpr int16_t kSerialNoMemory = 11;
constexpr int16_t kSerialAlreadyOpen = 12;
constexpr int16_t kSerialUnsupportedPort = 13;
constexpr int16_t kSerialBadBaudRate = 14;
constexpr int16_t kSerialBadParity = 15;
constexpr int16_t kSerialBadStopBits = 16;
constexpr int16_t kSerialBadWordLength = 17;
constexpr int16_t kSerialBufferFull = 32;
constexpr int16_t kSerialUnknownError = 99;

class Serial {
public:
    Serial() = default;
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;
    virtual ~Serial() = default;

    // None of these waits.
    // The next received byte (0-255), or -1 when none is waiting.
    virtual int16_t ReadChar() = 0;
    // Reads at most size - 1 waiting bytes and puts a NUL behind them; the
    // count read. Size 0 leaves no room even for the NUL: nothing is written.
    virtual uint16_t Read(char* buffer, uint16_t size) = 0;
    // True when the byte was queued for sending.
    virtual bool WriteChar(uint8_t byte) = 0;
    // The number of bytes queued for sending.
    virtual uint16_t Write(const char* buffer, uint16_t length) = 0;
    // 0 when all is well; else the pending serial error code, or 1 for a
    // line error (parity, framing, overrun, receive overflow, break).
    virtual int16_t Status() = 0;
    // Bytes waiting to be read / still to be sent.
    virtual int32_t InputCount() = 0;
    virtual int32_t OutputCount() = 0;
    // Transmit queue size minus OutputCount.
    virtual int32_t OutputFree() = 0;
    virtual bool OutputEmpty() = 0;
    virtual void FlushInput() = 0;
    virtual void FlushOutput() = 0;
    // parity: 'N', 'E', 'O', 'M', 'S'. 0 when the line took the settings,
    // else the code of what it refused (14 baud rate to 17 word length).
    virtual int16_t Configure(int32_t baud, char parity, int16_t dataBits, int16_t stopBits) = 0;
    virtual void GetConfig(int32_t& baud, char& parity, int16_t& dataBits, int16_t& stopBits) = 0;

    // The fixed text of a serial error code; empty for a code without one.
    static const char* ErrorText(int16_t code);

    // The port's modem lines and line errors; null until the port is open.
    SerialLineStatus* LineStatus() const { return lineStatus_; }

protected:
    SerialLineStatus* lineStatus_ = nullptr;
};

// Modem lines, line errors, break and flow control of an open port. Flags are
// 0 or 1. A port creates one when it opens; nothing in the program calls it.
class SerialLineStatus {
public:
    SerialLineStatus() = default;
    SerialLineStatus(const SerialLineStatus&) = delete;
    SerialLineStatus& operator=(const SerialLineStatus&) = delete;
    virtual ~SerialLineStatus() = default;

    // Reads the line state again; the delta and error flags describe what
    // changed since the previous Refresh.
    virtual void Refresh() = 0;
    virtual void SetDTR(int16_t on) = 0;
    virtual void SetRTS(int16_t on) = 0;
    virtual int16_t CTS() = 0;
    virtual int16_t DSR() = 0;
    virtual int16_t DeltaCTS() = 0;
    virtual int16_t DeltaDSR() = 0;
    virtual int16_t RI() = 0;
    virtual int16_t CD() = 0;
    virtual int16_t DeltaRI() = 0;
    virtual int16_t DeltaCD() = 0;
    virtual int16_t ParityError() = 0;
    virtual int16_t FramingError() = 0;
    virtual int16_t BufferOverflow() = 0;
    virtual int16_t OverrunError() = 0;
    // Holds a break for ms milliseconds; 0.
    virtual int16_t SendBreak(uint16_t ms) = 0;
    // Whether a break is being sent / was detected.
    virtual int16_t Break() = 0;
    virtual int16_t BreakDetected() = 0;
    // kind: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR. 0, or 5 when refused.
    virtual int16_t SetFlowControl(int16_t kind) = 0;
    virtual int16_t GetFlowControl() = 0;
};
