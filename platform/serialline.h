// Thin layer over POSIX terminals for the serial port class: raw, non-blocking,
// exclusive lines, their settings, queue counts, modem lines and error counters,
// and the pseudo-terminal pairs that stand in for a cable in tests and the demo.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

using SerialHandle = int;
constexpr SerialHandle kNoSerial = -1;

// Opens a terminal device for a serial line: read and write, not as the
// controlling terminal, non-blocking, close-on-exec, taken exclusively
// (TIOCEXCL), raw (no echo, no CR/LF translation, no XON/XOFF), receiver on,
// modem lines ignored, 9600 baud, 8 data bits, no parity, 1 stop bit.
// kNoSerial when the device cannot be opened or is not a terminal.
SerialHandle OpenSerialLine(const char* path);
void CloseSerialLine(SerialHandle h);

// What SetSerialSettings refused.
enum class SerialSettingError { None, Baud, Parity, StopBits, DataBits, System };

// parity: 'N', 'E', 'O', 'M' or 'S' (either case); data bits 5-8; stop bits 1 or 2;
// baud one of the rates the terminal interface names (50 to 4000000). The
// settings are read back: a value the driver did not keep counts as refused,
// and the line keeps its settings from before the call.
SerialSettingError SetSerialSettings(SerialHandle h, int32_t baud, char parity, int16_t dataBits,
                                     int16_t stopBits);
// False when the settings cannot be read.
bool GetSerialSettings(SerialHandle h, int32_t& baud, char& parity, int16_t& dataBits,
                       int16_t& stopBits);

// Bytes waiting to be read / still to go out of the driver; -1 on failure.
int32_t SerialInputWaiting(SerialHandle h);
int32_t SerialOutputWaiting(SerialHandle h);
void FlushSerialInput(SerialHandle h);
void FlushSerialOutput(SerialHandle h);

// Results of reads and writes: a byte count, kSerialWouldBlock when the line
// has nothing to give or takes nothing now, kSerialFailed on an error (a
// pseudo-terminal whose other end has gone answers with an error for good).
constexpr int32_t kSerialWouldBlock = -1;
constexpr int32_t kSerialFailed = -2;
int32_t ReadSerial(SerialHandle h, uint8_t* buffer, int32_t length);
int32_t WriteSerial(SerialHandle h, const uint8_t* data, int32_t length);

// Zero-time readiness of the line.
struct SerialReadiness {
    bool readable = false;
    bool writable = false;
    bool hangup = false;  // the other end has gone (a pseudo-terminal's master closed)
    bool failed = false;  // error or not an open descriptor
};
SerialReadiness TestSerial(SerialHandle h, bool wantWrite);

// Line error counters of the driver. False when the device keeps none
// (pseudo-terminals, for one).
struct SerialErrorCounts {
    uint32_t parity = 0, framing = 0, overrun = 0, bufferOverrun = 0, breaks = 0;
};
bool ReadSerialErrorCounts(SerialHandle h, SerialErrorCounts& counts);

// Modem lines as a bit set of the kSerialLine values; false when the device has none.
enum : uint16_t {
    kSerialLineDTR = 1, kSerialLineRTS = 2, kSerialLineCTS = 4, kSerialLineDSR = 8,
    kSerialLineRI = 16, kSerialLineCD = 32,
};
bool GetModemLines(SerialHandle h, uint16_t& lines);
bool SetModemLine(SerialHandle h, uint16_t line, bool on);

// Flow control: 0 none, 1 XON/XOFF, 2 RTS/CTS. False when refused.
bool SetSerialFlowControl(SerialHandle h, int16_t kind);
// -1 when the settings cannot be read.
int16_t GetSerialFlowControl(SerialHandle h);

// Holds a break on the line for the given time (blocks for it).
bool SendSerialBreak(SerialHandle h, uint32_t ms);
// Whether the line is exclusive (TIOCEXCL in force); false when unknown.
bool IsSerialExclusive(SerialHandle h);

// A pseudo-terminal pair standing in for a cable: the master end (raw,
// non-blocking, close-on-exec), the path of the slave end that a port opens,
// and a descriptor on the slave that the master's owner holds, so that the
// master does not hang up each time the port is closed. The line is made raw
// before anyone opens the slave, so nothing written early is echoed or
// translated. False, nothing held, on failure.
struct PseudoTerminal {
    SerialHandle master = kNoSerial;
    SerialHandle heldSlave = kNoSerial;
    std::string slavePath;
};
bool OpenPseudoTerminal(PseudoTerminal& pty);
// Closes both descriptors and forgets the path.
void ClosePseudoTerminal(PseudoTerminal& pty);

}  // namespace plat
