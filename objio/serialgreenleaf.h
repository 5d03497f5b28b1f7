// The serial port of the program: Serial on a terminal device, opened by COM
// port number. Below it the platform's serial line layer; above it the packet
// layer of the serial generator client. The application derives its port
// class from this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objio/serial.h"

class SerialGreenLeafPort;
class SerialGreenLeafLink;

class SerialGreenLeaf : public Serial {
public:
    SerialGreenLeaf();
    // Closes the port.
    ~SerialGreenLeaf() override;

    // Opens COM port n (1 to 32): the device that the environment variable
    // PELURA_COM<n> names, else /dev/ttyS<n-1>. The receive queue is the
    // driver's; the transmit queue, of transmitSize bytes, keeps what the
    // driver cannot take yet. 0, or: 12 when a port is held already, 13 for a
    // number outside 1 to 32, 3 when the device cannot be opened, or what the
    // status check of the new port answers. A failed open holds nothing.
    int16_t Open(int16_t port, uint16_t receiveSize, uint16_t transmitSize);
    // The same on a device given by its path.
    int16_t OpenDevice(const char* path, uint16_t receiveSize, uint16_t transmitSize);
    // Deletes line status, port and link, in that order, each if present.
    virtual void Close();
    bool IsOpen() const { return link_ != nullptr; }

    // Port n (1 to 32) -> n - 1; any other number -> 0.
    static uint16_t PortIndex(int16_t port);
    // The device that COM port n opens (n in 1 to 32).
    static std::string DevicePath(int16_t port);

    int16_t ReadChar() override;
    uint16_t Read(char* buffer, uint16_t size) override;
    bool WriteChar(uint8_t byte) override;
    uint16_t Write(const char* buffer, uint16_t length) override;
    int16_t Status() override;
    int32_t InputCount() override;
    int32_t OutputCount() override;
    int32_t OutputFree() override;
    bool OutputEmpty() override;
    void FlushInput() override;
    void FlushOutput() override;
    int16_t Configure(int32_t baud, char parity, int16_t dataBits, int16_t stopBits) override;
    void GetConfig(int32_t& baud, char& parity, int16_t& dataBits, int16_t& stopBits) override;

    // For an event loop that waits on the line: the descriptor, -1 while
    // closed and once the line has failed for good (a loop must not wait on
    // a hung-up terminal: it reports ready for ever). Wait for it to be
    // readable, and writable while WantsWrite.
    int Handle() const;
    bool WantsWrite() const;
    // Whether the line's far end has hung up: one readiness test of the line,
    // none once it is known to be gone. A line found hung up is no longer
    // waited on, and Status answers the read error for good.
    bool HungUp();
    // Bytes handed out by ReadChar and Read since the port was opened
    // (counting on past 2^32). A line that hands out bytes has not hung up.
    uint32_t BytesRead() const;
    // Size of the port's own transmit queue, as given at opening.
    uint16_t TransmitQueueSize() const { return transmitSize_; }

private:
    uint16_t transmitSize_ = 0;
    SerialGreenLeafPort* port_ = nullptr;  // owned
    SerialGreenLeafLink* link_ = nullptr;  // owned
};
