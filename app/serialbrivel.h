// A generator reached over a serial line: opening it opens and configures the
// COM port and attaches it to the serial client in the dialect the program uses.
#pragma once

#include <cstdint>

#include "app/brivelconnection.h"
#include "foundation/vtext.h"
#include "objio/serialgreenleaf.h"

// The port object of a serial connection.
class SerialWindows : public SerialGreenLeaf {};

class SerialBrivel : public BrivelConnection {
public:
    static constexpr int16_t kDefaultPort = 1;
    static constexpr int32_t kDefaultBaudRate = 9600;
    static constexpr uint16_t kReceiveQueue = 4096;
    static constexpr uint16_t kTransmitQueue = 2048;
    // While a page read is pending, one poll lets the client go on this often.
    static constexpr int kPagePolls = 10;

    SerialBrivel() = default;
    ~SerialBrivel() override;

    void Poll() override;
    int16_t Open(sv::Window* parent, BrivelCommunication* notify) override;
    int16_t Close() override;
    int16_t Setup(sv::Window* parent, const BrivelList* list = nullptr) override;
    void ReadSettings(ProfileFile& profile) override;
    bool WriteSettings(ProfileFile& profile) override;
    int16_t IsOpen() override { return serialPort != nullptr; }
    int WatchHandle(bool& outputWaits) const override;

    SerialWindows* GetPort() const { return serialPort; }

    int16_t port = kDefaultPort;
    int32_t baudRate = kDefaultBaudRate;
    int16_t fixedLine = 1;
    VTEXT phoneNumber;  // kept and edited; nothing dials

private:
    // The error box of a port that cannot be opened or configured.
    void ShowPortError(sv::Window* parent, int16_t code) const;

    SerialWindows* serialPort = nullptr;  // owned while open
    // The line's other end has gone and the client was told.
    bool lineGone = false;
};
