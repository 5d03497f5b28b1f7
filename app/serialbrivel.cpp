// Opens a serial generator: the COM port, opened and set to the baud rate with
// no parity, 8 data bits and 1 stop bit, under the serial client. The port
// goes with the connection when it closes.
#include "app/serialbrivel.h"

#include <string>

#include "app/brivelcommunication.h"
#include "app/serialsetupdialog.h"
#include "foundation/profilefile.h"
#include "toolkit/msgbox.h"
#include "ttx/quorvanezorvatprotocol.h"

namespace {
constexpr uint32_t kPortErrorBox = 23442;
}

SerialBrivel::~SerialBrivel() {
    if (IsOpen()) Close();
}

int16_t SerialBrivel::Open(sv::Window* parent, BrivelCommunication* notify_) {
    if (!BrivelConnection::Open(parent, notify_)) return 0;
    // A port that fails to open or to take the settings is let go at once:
    // held, it would refuse every later attempt.
    auto* opened = new SerialWindows;
    int16_t code = opened->Open(port, kReceiveQueue, kTransmitQueue);
    if (code == kSerialOk) code = opened->Configure(baudRate, 'N', 8, 1);
    if (code != kSerialOk) {
        delete opened;
        state = StateIdle;
        ShowPortError(parent, code);
        return 0;
    }
    serialPort = opened;
    auto* serial = new QuorvaneZorvatProtocol(*notify_);
    serial->AttachPort(*serialPort);
    client = serial;
    lineGone = false;
    return 1;
}

void SerialBrivel::ShowPortError(sv::Window* parent, int16_t code) const {
    sv::ErrorBox box(parent, sv::ResId(kPortErrorBox));
    box.SetMessText(box.GetMessText() + "COM" + std::to_string(port) + ":" + Serial::ErrorText(code));
    box.Execute();
}

int16_t SerialBrivel::Close() {
    // The client goes before the port it reads, and both before the notify
    // hears that the connection has closed.
    delete client;
    client = nullptr;
    delete serialPort;
    serialPort = nullptr;
    BrivelConnection::Close();
    return 1;
}

void SerialBrivel::Poll() {
    // A page arrives row by row, each under its own ACK: the client goes on
    // several times per poll so that a page does not take one wake-up per row.
    const int passes = state == StatePageReadPending ? kPagePolls : 1;
    const uint32_t read = serialPort ? serialPort->BytesRead() : 0;
    for (int i = 0; i < passes && client; ++i) BrivelConnection::Poll();
    // A line whose other end has gone reports a hang-up at every wait. The
    // port then stops offering its descriptor to the loop, and the client
    // ends its session with it and reports the loss, as it does when the port
    // fails a write; the port stays open until the operator disconnects.
    // A hung-up line has nothing to read, so the line is asked only after
    // passes that took no byte; a port that failed on the way knows already.
    if (serialPort && !lineGone) {
        const bool gone = serialPort->BytesRead() == read ? serialPort->HungUp() : serialPort->Handle() < 0;
        if (gone) {
            lineGone = true;
            if (auto* serial = dynamic_cast<ZorvatClient*>(client)) serial->LineGone();
        }
    }
}

int SerialBrivel::WatchHandle(bool& outputWaits) const {
    outputWaits = serialPort && serialPort->WantsWrite();
    return serialPort ? serialPort->Handle() : -1;
}

int16_t SerialBrivel::Setup(sv::Window* parent, const BrivelList* list) {
    SerialSetupDialog dialog(parent, this, list);
    return int16_t(dialog.Execute());
}

void SerialBrivel::ReadSettings(ProfileFile& profile) {
    BrivelConnection::ReadSettings(profile);
    profile.GetInt(name.Text(), "Port", port);
    profile.GetLong(name.Text(), "BaudRate", baudRate);
    profile.GetInt(name.Text(), "FixedLine", fixedLine);
    profile.GetString(name.Text(), "PhoneNum", phoneNumber);
}

bool SerialBrivel::WriteSettings(ProfileFile& profile) {
    return BrivelConnection::WriteSettings(profile) && Store(profile, "Port", port) &&
           Store(profile, "BaudRate", baudRate) && Store(profile, "FixedLine", fixedLine) &&
           Store(profile, "PhoneNum", phoneNumber.Text());
}
